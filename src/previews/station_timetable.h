#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/json.h"
#include "previews/train_key.h"

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabBar;
class QTextBrowser;
class QUrl;
class QuorelProject;

// True when the station lies on one of the route's segments (between the
// segment's two ends, both included).
bool is_station_in_route(const QuorelProject& project, const std::string& route_id, const std::string& station_id);
// True when one of the line's entries places the station.
bool is_station_in_line(const QuorelProject& project, const std::string& line_id, const std::string& station_id);
// The one-character destination mark of a train in a diagram: its destination,
// else that of its first continuing train, else its terminal station's
// initial; empty when none. `visited` holds the trains already met on the way
// (a cycle ends there); none starts an empty set.
QString get_train_destination_char(const QuorelProject& project, const std::string& route_id,
                                   const std::string& direction, const std::string& train_id,
                                   const std::string& diagram_id, std::set<TrainKey>* visited = nullptr);

// The read-only departure board of one station in one diagram, by hour, for
// one route or line and one direction at a time.
class StationTimetablePreviewDialog : public QDialog {
    Q_OBJECT
public:
    StationTimetablePreviewDialog(QWidget* parent, const QuorelProject& project, const std::string& station_id,
                                  const std::optional<std::string>& diagram_id = std::nullopt,
                                  const std::optional<std::string>& initial_route_id = std::nullopt,
                                  const std::string& initial_direction = "outbound");

    struct Departure {
        TrainKey key;
        const Json* master_train = nullptr;
        // As stored, less surrounding blanks.
        QString time_text;
        long long hour = 0;
        long long minute = 0;
        long long second = 0;
        std::string train_number;
        QString type_color;
        QString destination;
    };

    void _populate_target_combo();
    // The departures of the chosen target, direction and filter, sorted.
    std::vector<Departure> _collect_trains() const;
    void _update_preview();
    // The board for these departures.
    QString _build_html(const std::vector<Departure>& departures) const;
    void _on_anchor_clicked(const QUrl& url);

    QRadioButton* radio_route = nullptr;
    QRadioButton* radio_line = nullptr;
    QComboBox* combo_target = nullptr;
    QTabBar* tab_bar = nullptr;
    QCheckBox* chk_non_in_service = nullptr;
    QTextBrowser* text_browser = nullptr;

private:
    const QuorelProject& m_project;
    std::string m_station_id;
    std::optional<std::string> m_diagram_id;
    std::optional<std::string> initial_target_id;
};
