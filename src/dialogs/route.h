#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QuorelProject;

// Placeholder until the route editor is built: exec() shows nothing and returns at once.
class RouteEditorDialog : public QDialog {
    Q_OBJECT
public:
    RouteEditorDialog(QWidget* parent, QuorelProject& project, const std::optional<std::string>& initial_route_id = std::nullopt);

    int exec() override;
};
