#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "core/json.h"

class QuorelProject;

// Placeholder until the operation preview is built: the window is titled and
// sized, exec() shows nothing and returns at once.
class OperationDetailPreviewDialog : public QDialog {
    Q_OBJECT
public:
    OperationDetailPreviewDialog(QWidget* parent, QuorelProject& project, const std::string& diagram_id,
                                 const Json& operation, const std::optional<std::string>& operation_id = std::nullopt,
                                 const std::optional<std::string>& group_id = std::nullopt);

    int exec() override;
};
