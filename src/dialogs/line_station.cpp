#include "dialogs/line_station.h"

#include <string>
#include <utility>

#include <QListWidget>
#include <QSignalBlocker>

#include "core/json_util.h"
#include "core/project.h"

namespace {
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The text of `key` in the record `id` of `records`; empty when either is missing.
std::string field_of(const Json& records, const std::string& id, const char* key) {
    const Json* record = jsonutil::find(records, id);
    return jsonutil::text_of(record ? jsonutil::find(*record, key) : nullptr);
}
} // namespace

LineStationEditorDialog::LineStationEditorDialog(QWidget* parent, QuorelProject& project)
    : QDialog(parent), line_list_widget(new QListWidget(this)), station_list_widget(new QListWidget(this)),
      m_project(project) {
    setWindowTitle(QStringLiteral("路線・駅情報"));
    resize(960, 640);
    {
        const QSignalBlocker blocker(line_list_widget);
        for (const Json& id : std::as_const(m_project.lines_order)) {
            const std::string line_id = jsonutil::text_of(id);
            auto* item = new QListWidgetItem(qs(field_of(m_project.lines, line_id, "line_name")));
            item->setData(Qt::UserRole, qs(line_id));
            line_list_widget->addItem(item);
        }
    }
    connect(line_list_widget, &QListWidget::currentRowChanged, this, &LineStationEditorDialog::fill_station_list);
    line_list_widget->setCurrentRow(0);
}

int LineStationEditorDialog::exec() {
    return QDialog::Rejected;
}

void LineStationEditorDialog::fill_station_list() {
    {
        const QSignalBlocker blocker(station_list_widget);
        station_list_widget->clear();
        // The line is looked up again each time: the editor may have changed the document.
        const QListWidgetItem* current = line_list_widget->currentItem();
        const Json* line =
            current ? jsonutil::find(std::as_const(m_project.lines), current->data(Qt::UserRole).toString().toStdString())
                    : nullptr;
        const Json* entries = line ? jsonutil::find_array(*line, "station_entries") : nullptr;
        if (entries) {
            for (const Json& entry : *entries) {
                const std::string station_id = jsonutil::text_of(jsonutil::find(entry, "station_id"));
                auto* item = new QListWidgetItem(qs(field_of(m_project.stations, station_id, "station_name")));
                item->setData(Qt::UserRole, qs(jsonutil::text_of(jsonutil::find(entry, "station_entry_id"))));
                station_list_widget->addItem(item);
            }
        }
    }
    station_list_widget->setCurrentRow(0);
}
