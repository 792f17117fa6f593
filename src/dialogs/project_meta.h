#pragma once

#include <QDialog>

class QuorelProject;

// Placeholder until the project properties editor is built: exec() shows nothing and returns at once.
class ProjectPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    ProjectPropertiesDialog(QWidget* parent, QuorelProject& project);

    int exec() override;
};
