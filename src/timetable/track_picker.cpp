#include "timetable/dialogs.h"

#include <algorithm>

#include <QListWidgetItem>
#include <QVBoxLayout>

#include "core/json_util.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

constexpr int kTrackRowHeight = 28;

} // namespace

TrackPicker::TrackPicker(QWidget* parent, const Json& station_data, const std::optional<std::string>& current_track_id)
    : QDialog(parent, Qt::Popup) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_widget = new QListWidget(this);
    list_widget->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid #dddddd; }"));
    layout->addWidget(list_widget);

    auto add_row = [this](const QString& text, const QVariant& id) {
        auto* item = new QListWidgetItem(text, list_widget);
        item->setData(Qt::UserRole, id);
        item->setSizeHint(QSize(0, kTrackRowHeight));
        return item;
    };
    QListWidgetItem* unset = add_row(QStringLiteral("設定しない"), QVariant());
    QListWidgetItem* current = current_track_id ? nullptr : unset;
    const Json* tracks = find_object(station_data, "tracks");
    if (const Json* order = find_array(station_data, "tracks_order")) {
        for (const Json& id_value : *order) {
            if (!id_value.is_string())
                continue;
            const std::string& id = id_value.get_ref<const std::string&>();
            const Json* track = tracks ? find_object(*tracks, id) : nullptr;
            const QString name = track && is_nonempty_str(*track, "track_name")
                                     ? QString::fromStdString(text_of(jsonutil::find(*track, "track_name")))
                                     : QString::fromStdString(id);
            QListWidgetItem* item = add_row(name, QString::fromStdString(id));
            if (current_track_id && *current_track_id == id)
                current = item;
        }
    }
    setFixedSize(150, std::min(300, kTrackRowHeight * list_widget->count() + 2));
    if (current) {
        list_widget->setCurrentItem(current);
        list_widget->scrollToItem(current);
    } else {
        list_widget->setCurrentRow(-1);
    }
    connect(list_widget, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QVariant id = item->data(Qt::UserRole);
        selected_id = id.isValid() ? std::optional<std::string>(id.toString().toStdString()) : std::nullopt;
        accept();
    });
}
