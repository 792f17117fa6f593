/*
 * Builds the list from which one of a station's tracks, or none, is picked. Rows follow the order
 * list rather than the track map, and the row to start on is settled while they are added, then
 * handed to finish() last.
 */
#include "timetable/dialogs.h"

#include <QListWidgetItem>

#include "core/json_util.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

TrackPicker::TrackPicker(QWidget* parent, const Json& station_data, const std::optional<std::string>& current_track_id)
    : IdListPicker(parent, 28) {
    list_widget->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid #dddddd; }"));
    QListWidgetItem* unset = add_row(QStringLiteral("設定しない"), QVariant());
    QListWidgetItem* current = current_track_id ? nullptr : unset;
    const Json* tracks = find_object(station_data, "tracks");
    if (const Json* order = find_array(station_data, "tracks_order")) {
        for (const Json& id_value : *order) {
            if (!id_value.is_string())
                continue;
            // An id without a track record or a track name still gets a row, labelled with the id
            // itself.
            const std::string& id = id_value.get_ref<const std::string&>();
            const Json* track = tracks ? find_object(*tracks, id) : nullptr;
            const QString name = track && is_nonempty_str(*track, "track_name")
                                     ? QString::fromStdString(text_of(jsonutil::find(*track, "track_name")))
                                     : QString::fromStdString(id);
            QListWidgetItem* item = add_row(name, QString::fromStdString(id));
            // When the current id matches no row, no row is current, not even the unset one.
            if (current_track_id && *current_track_id == id)
                current = item;
        }
    }
    finish(150, 300, current);
}
