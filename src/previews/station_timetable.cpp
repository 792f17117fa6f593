#include "previews/station_timetable.h"

StationTimetablePreviewDialog::StationTimetablePreviewDialog(QWidget* parent, QuorelProject&, const std::string&,
                                                             const std::optional<std::string>&,
                                                             const std::optional<std::string>&, const std::string&)
    : QDialog(parent) {}

int StationTimetablePreviewDialog::exec() {
    return QDialog::Rejected;
}
