#include "dialogs/train_type.h"

TrainTypeEditorDialog::TrainTypeEditorDialog(QWidget* parent, QuorelProject&) : QDialog(parent) {}

int TrainTypeEditorDialog::exec() {
    return QDialog::Rejected;
}
