#include "dialogs/project_meta.h"

ProjectPropertiesDialog::ProjectPropertiesDialog(QWidget* parent, QuorelProject&) : QDialog(parent) {}

int ProjectPropertiesDialog::exec() {
    return QDialog::Rejected;
}
