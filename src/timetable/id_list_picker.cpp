/*
 * Shows a popup list for picking one id. Rows go in through add_row, then finish sizes the popup
 * to them and marks the current one; a click stores the row's id in selected_id and accepts the
 * dialog.
 */
#include "timetable/dialogs.h"

#include <algorithm>

#include <QListWidgetItem>
#include <QVBoxLayout>

IdListPicker::IdListPicker(QWidget* parent, int row_height) : QDialog(parent, Qt::Popup), m_row_height(row_height) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_widget = new QListWidget(this);
    layout->addWidget(list_widget);
    connect(list_widget, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant id = item->data(Qt::UserRole);
        // A row added without an id is a valid choice and yields nullopt.
        selected_id = id.isValid() ? std::optional<std::string>(id.toString().toStdString()) : std::nullopt;
        accept();
    });
}

QListWidgetItem* IdListPicker::add_row(const QString& text, const QVariant& id) {
    auto* item = new QListWidgetItem(text, list_widget);
    item->setData(Qt::UserRole, id);
    item->setSizeHint(QSize(0, m_row_height));
    return item;
}

void IdListPicker::finish(int width, int max_height, QListWidgetItem* current) {
    // Rows must be added before: 5 rows of 20 give 102.
    setFixedSize(width, std::min(max_height, m_row_height * list_widget->count() + 2));
    if (current) {
        list_widget->setCurrentItem(current);
        list_widget->scrollToItem(current);
    } else {
        list_widget->setCurrentRow(-1);
    }
}
