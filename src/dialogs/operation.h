#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QuorelProject;

// Placeholder until the vehicle operation editor is built: the window is titled
// and sized, exec() shows nothing and returns at once.
class VehicleOperationEditorDialog : public QDialog {
    Q_OBJECT
public:
    VehicleOperationEditorDialog(QWidget* parent, QuorelProject& project, const std::string& diagram_id,
                                 const std::optional<std::string>& initial_group_id = std::nullopt,
                                 const std::optional<std::string>& initial_operation_id = std::nullopt);

    int exec() override;
};
