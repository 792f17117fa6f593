#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/json.h"

class QComboBox;
class QLabel;
class QPushButton;
class QuorelProject;

namespace segment_checks {

// The station of an entry: its id in `station_entry_to_station_id`, else the entry id itself.
std::string station_of_entry(const QuorelProject& project, const std::string& entry_id);

// The stations at which the route's segments start or end, leaving out the
// segment at `skip_index`.
std::vector<std::string> end_stations(const QuorelProject& project, const Json& segments,
                                      std::optional<std::size_t> skip_index = std::nullopt);

// The intermediate entries of the stretch (all but its first and last) whose
// station is an end station of another segment, in the stretch's order.
std::vector<std::string> branch_entries_inside(const QuorelProject& project, const std::vector<std::string>& entries,
                                               const std::vector<std::string>& end_station_ids);

// True when another segment of the list (not `skip_index`) lies on the same
// line in the same direction and shares a stretch between neighbouring entries.
bool overlaps_other_segment(const QuorelProject& project, const std::string& line_id, const std::string& start,
                            const std::string& end, const Json& segments, std::optional<std::size_t> skip_index);

} // namespace segment_checks

// Chooses a line and a start and an end entry on it, for a new segment or to
// change an existing one.
class SelectSegmentDialog : public QDialog {
    Q_OBJECT
public:
    SelectSegmentDialog(QWidget* parent, const QuorelProject& project, bool is_add = true,
                        const std::optional<std::string>& initial_line = std::nullopt,
                        const std::optional<std::string>& initial_start = std::nullopt,
                        const std::optional<std::string>& initial_end = std::nullopt,
                        const Json& existing_segments = Json::array(),
                        std::optional<std::size_t> editing_segment_index = std::nullopt);

    // The chosen segment; when editing it keeps the edited segment's id.
    Json get_data() const;

    void _on_line_changed();
    void _invert_stations();
    void _validate_segment();
    void _on_ok_clicked();

    QComboBox* line_combo;
    QComboBox* start_combo;
    QComboBox* end_combo;
    QPushButton* invert_button;
    QLabel* warning_label;
    QPushButton* ok_button;
    QPushButton* cancel_button;

    // A copy of the route's segments when the dialog was made.
    const Json existing_segments;
    const std::optional<std::size_t> editing_segment_index;

private:
    const QuorelProject& m_project;
    std::string m_editing_id;
};

// Chooses the entry at which a segment is split.
class SplitSegmentDialog : public QDialog {
    Q_OBJECT
public:
    SplitSegmentDialog(QWidget* parent, const QuorelProject& project, const std::string& line_id,
                       const std::string& start_eid, const std::string& end_eid);

    // Rejected at once when an end of the segment is not on its line.
    int exec() override;

    std::string get_selected_station_entry_id() const;
    std::string get_selected_station_id() const { return get_selected_station_entry_id(); }

    QComboBox* station_combo;
    QPushButton* split_button;
    QPushButton* cancel_button;
    bool ends_on_line = false;
};

// The station's shown name: its `station_name`, else its id.
QString station_display_name(const QuorelProject& project, const std::string& station_id);
