#include "previews/operation_detail.h"

#include "core/json_util.h"

OperationDetailPreviewDialog::OperationDetailPreviewDialog(QWidget* parent, QuorelProject&, const std::string&,
                                                           const Json& operation, const std::optional<std::string>&,
                                                           const std::optional<std::string>&)
    : QDialog(parent) {
    // The number may be stored as a number; it is shown as its decimal text.
    setWindowTitle(QString::fromStdString(jsonutil::text_of(jsonutil::find(operation, "operation_number"))) +
                   QStringLiteral(" 運用の詳細情報"));
    setFixedSize(480, 640);
}

int OperationDetailPreviewDialog::exec() {
    return QDialog::Rejected;
}
