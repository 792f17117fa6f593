#include "previews/station_timetable.h"

#include <utility>

#include "core/json_util.h"
#include "core/project.h"

StationTimetablePreviewDialog::StationTimetablePreviewDialog(QWidget* parent, QuorelProject& project,
                                                             const std::string& station_id,
                                                             const std::optional<std::string>&,
                                                             const std::optional<std::string>&, const std::string&)
    : QDialog(parent) {
    const Json* station = jsonutil::find(std::as_const(project.stations), station_id);
    setWindowTitle(
        QString::fromStdString(jsonutil::text_of(station ? jsonutil::find(*station, "station_name") : nullptr)) +
        QStringLiteral("の時刻表"));
    resize(720, 720);
}

int StationTimetablePreviewDialog::exec() {
    return QDialog::Rejected;
}
