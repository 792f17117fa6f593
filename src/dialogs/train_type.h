#pragma once

#include <QDialog>

class QuorelProject;

// Placeholder until the train type editor is built: exec() shows nothing and returns at once.
class TrainTypeEditorDialog : public QDialog {
    Q_OBJECT
public:
    TrainTypeEditorDialog(QWidget* parent, QuorelProject& project);

    int exec() override;
};
