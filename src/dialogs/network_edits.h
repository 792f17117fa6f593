#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

class QuorelProject;

// The changes that the line and station editor makes to the network, as plain
// functions over the document so that they can be tested without widgets. The
// editor's slots ask the user, call one of these, refill and report the change.
namespace network_edits {

// --- New records --------------------------------------------------------------

// A new line with the defaults of a freshly typed one.
Json make_line(const std::string& line_id, const std::string& line_name);
// A new station without initial, flags, coordinates or tracks.
Json make_station(const std::string& station_id, const std::string& name, const std::string& kana);
// Adds the tracks first..last (id and short name the number, name the number
// followed by `suffix`); nothing when first > last.
void add_numbered_tracks(Json& station, int first, int last, const std::string& suffix);
// Adds one track to a station, creating `tracks` and `tracks_order` when missing.
void add_track(Json& station, const std::string& track_id, const std::string& name, const std::string& short_name);

// A random entry id that `station_entry_to_station_id` does not know yet. The
// map also holds the ids of deleted entries, so an id is never given twice
// before the next load.
std::string new_station_entry_id(const QuorelProject& project);
// Appends a new entry of `station_id` to the line (main tracks from the
// station's first and last track) and records it in the lookup. Returns the
// new entry's id, or none when the line does not exist.
std::optional<std::string> append_station_entry(QuorelProject& project, const std::string& line_id,
                                                const std::string& station_id);

// --- Import -------------------------------------------------------------------

// Copies the chosen lines of `other` with new entries, and the stations that
// the project lacks, into `project`. Every new record is built first and the
// project is changed only at the end.
void import_lines(QuorelProject& project, const QuorelProject& other, const std::vector<std::string>& line_ids);

// --- Deletion -----------------------------------------------------------------

// True when a segment of any route starts or ends at the entry of this line.
bool is_segment_end(const QuorelProject& project, const std::string& line_id, const std::string& entry_id);
// True when an entry of any line other than the one at (`line_id`, `index`)
// names the station.
bool station_used_elsewhere(const QuorelProject& project, const std::string& station_id,
                            const std::string& line_id, int index);

// Removes the line, its segments from every route, the stops on those segments
// and the stations that no other line lists. The entries' ids stay in
// `station_entry_to_station_id` until the next load.
void delete_line(QuorelProject& project, const std::string& line_id);
// Removes the entry at `index` of the line, every stop at its id, and its
// station when no other entry names it (and it has a record). The id stays in
// `station_entry_to_station_id`, as a deleted line's do, so that an older undo
// step that puts a stop back there is refused.
void delete_station_entry(QuorelProject& project, const std::string& line_id, int index);
// Removes the track from the station and from the stops and main tracks at
// every entry of that station.
void delete_track(QuorelProject& project, const std::string& station_id, const std::string& track_id);

// --- Running times --------------------------------------------------------------

struct RunningTimeEstimate {
    // The new `absolute_standard_running_time` of every entry, in line order;
    // empty when `error` is set.
    std::vector<long long> values;
    std::string error;
};

// Works out the standard running times of the line from the timetables.
RunningTimeEstimate estimate_running_times(const QuorelProject& project, const std::string& line_id);
// Writes the values of an estimate into the line's entries, in order.
void write_running_times(QuorelProject& project, const std::string& line_id, const std::vector<long long>& values);

} // namespace network_edits
