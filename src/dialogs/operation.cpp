#include "dialogs/operation.h"

VehicleOperationEditorDialog::VehicleOperationEditorDialog(QWidget* parent, QuorelProject&, const std::string&,
                                                           const std::optional<std::string>&,
                                                           const std::optional<std::string>&)
    : QDialog(parent) {}

int VehicleOperationEditorDialog::exec() {
    return QDialog::Rejected;
}
