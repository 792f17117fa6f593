#pragma once

#include <optional>
#include <string>

#include <QDialog>

class QuorelProject;

// Placeholder until the station timetable preview is built: the window is titled
// and sized, exec() shows nothing and returns at once.
class StationTimetablePreviewDialog : public QDialog {
    Q_OBJECT
public:
    StationTimetablePreviewDialog(QWidget* parent, QuorelProject& project, const std::string& station_id,
                                  const std::optional<std::string>& diagram_id = std::nullopt,
                                  const std::optional<std::string>& initial_route_id = std::nullopt,
                                  const std::string& initial_direction = "outbound");

    int exec() override;
};
