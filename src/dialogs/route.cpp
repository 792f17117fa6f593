#include "dialogs/route.h"

RouteEditorDialog::RouteEditorDialog(QWidget* parent, QuorelProject&, const std::optional<std::string>&) : QDialog(parent) {}

int RouteEditorDialog::exec() {
    return QDialog::Rejected;
}
