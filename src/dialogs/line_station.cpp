#include "dialogs/line_station.h"

#include <QListWidget>

LineStationEditorDialog::LineStationEditorDialog(QWidget* parent, QuorelProject&)
    : QDialog(parent), line_list_widget(new QListWidget(this)), station_list_widget(new QListWidget(this)) {}

int LineStationEditorDialog::exec() {
    return QDialog::Rejected;
}
