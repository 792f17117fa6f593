#include "previews/operation_detail.h"

OperationDetailPreviewDialog::OperationDetailPreviewDialog(QWidget* parent, QuorelProject&, const std::string&,
                                                           const Json&, const std::optional<std::string>&,
                                                           const std::optional<std::string>&)
    : QDialog(parent) {}

int OperationDetailPreviewDialog::exec() {
    return QDialog::Rejected;
}
