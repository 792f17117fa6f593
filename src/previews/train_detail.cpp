#include "previews/train_detail.h"

#include <utility>

TrainDetailPreviewDialog::TrainDetailPreviewDialog(QWidget* parent, const QuorelProject&, std::string route_id,
                                                   std::string direction, std::string train_id)
    : QDialog(parent), route_id(std::move(route_id)), direction(std::move(direction)), train_id(std::move(train_id)) {}

int TrainDetailPreviewDialog::exec() {
    return QDialog::Rejected;
}
