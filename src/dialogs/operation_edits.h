#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class QuorelProject;

// The vehicle operation editor's work on the document, kept apart from its
// widgets. Nothing here records an undo step.
namespace operation_edits {

// One train that an operation works, with the times and stations it starts
// and ends with.
struct OperationTrainInfo {
    std::string route_id;
    std::string direction;
    std::string train_id;
    int first_dep_sec = 0;
    std::string first_dep_str;
    int last_arr_sec = 0;
    std::string last_arr_str;
    std::string first_station_id;
    std::string last_station_id;
};

// Seconds of a time text: hours, minutes and seconds, a missing or unreadable
// part counting 0 (the grid's reader refuses such texts instead).
int time_text_seconds(const std::string& text);

// Hours and minutes of a stored operation time; -1 for both when the text is
// empty or unreadable, -1 for the minute alone when it has no minute part.
std::pair<int, int> _parse_time(const QString& text);

// The trains of the diagram that the operation works, in scan order: routes in
// map order, inbound before outbound, each block in its column order.
std::vector<OperationTrainInfo> _get_operation_trains_info(const QuorelProject& project,
                                                            const std::string& diagram_id,
                                                            const std::string& operation_id);

// The train with the earliest first departure and the one with the latest last
// arrival; the first in scan order among equals. None for no trains.
std::optional<OperationTrainInfo> first_train(const std::vector<OperationTrainInfo>& trains);
std::optional<OperationTrainInfo> last_train(const std::vector<OperationTrainInfo>& trains);

// Removes the operation record of the diagram and every entry naming it from
// the diagram's trains (this diagram only), then rebuilds the operation lookup.
void _delete_operation_data(QuorelProject& project, const std::string& diagram_id, const std::string& operation_id);

// Deletes a group with every operation it lists: the records, the trains'
// entries of all of them in one pass, one rebuild of the lookup, then the
// group itself. Other groups listing those ids keep their lists.
void delete_operation_group(QuorelProject& project, const std::string& diagram_id, const std::string& group_id);

// Which box of a time pair changed.
enum class TimeBox { Hour, Minute };

// The rules that couple an hour box and a minute box: the values after `changed`
// became its value, `by_step` when that change was a step of the box (not typed).
// -1 is unset; a typed "--" or an emptied minute unsets the whole time, while a
// step down from 00 carries into the hour.
std::pair<int, int> apply_time_pair_rule(int hour, int minute, TimeBox changed, bool by_step);

// The stored form of a pair: "HH:MM:00", or none when either is unset.
std::optional<std::string> time_pair_text(int hour, int minute);

} // namespace operation_edits
