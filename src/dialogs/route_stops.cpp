#include "dialogs/route_stops.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/json_util.h"
#include "core/project.h"
#include "core/stop_map.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::str_or;

namespace route_stops {

namespace {

Json as_route(const Json& segments) {
    Json route = Json::object();
    route["line_segments"] = segments;
    return route;
}

bool has_time(const Json& stop, const char* key) {
    return jsonutil::is_nonempty_str(stop, key);
}

// Calls `rewrite(stops, matched) -> bool` for every master train of the
// direction; it builds the train's new stops (moving the kept ones) and tells
// whether anything changed.
template <class Rewrite>
bool rewrite_trains(QuorelProject& project, Json& route, bool inbound, const Json& segments, Rewrite&& rewrite) {
    Json* trains = find_object(route, inbound ? "inbound_trains" : "outbound_trains");
    if (!trains)
        return false;
    const PositionIndex positions = index_positions(_get_expected_route_sequence(project, segments, inbound));
    bool changed = false;
    for (auto& [train_id, m_train] : trains->items()) {
        (void)train_id;
        Json* stops = find_array(m_train, "stops");
        if (!stops || stops->empty())
            continue;
        if (!rewrite(*stops, match_stops(*stops, positions)))
            continue;
        // No index into the old list may survive.
        if (m_train.contains("_stop_map"))
            rebuild_stop_map(m_train);
        changed = true;
    }
    return changed;
}

// The route's segment list when it has a segment at `index`.
Json* segment_list_with(Json* route, std::size_t index) {
    Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    return segments && index < segments->size() ? segments : nullptr;
}

// Rebuilds the list once from the stops not marked, moving them.
void keep_stops(Json& stops, const std::vector<bool>& dropped) {
    Json kept = Json::array();
    auto& list = kept.get_ref<Json::array_t&>();
    list.reserve(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (!dropped[i])
            list.push_back(std::move(stops[i]));
    stops = std::move(kept);
}

bool clear_time(Json& stop, const char* key) {
    Json* value = find(stop, key);
    if (!value || value->is_null())
        return false;
    *value = nullptr;
    return true;
}

std::unordered_set<std::string> segment_ids_of(const Json& segments) {
    std::unordered_set<std::string> ids;
    for (const Json& segment : segments)
        if (const std::string* id = jsonutil::find_string(segment, "segment_id"))
            ids.insert(*id);
    return ids;
}

} // namespace

std::vector<route_layout::Position> _get_expected_route_sequence(const QuorelProject& project, const Json& segments,
                                                                 bool is_inbound) {
    return route_layout::route_positions(project, as_route(segments), is_inbound);
}

std::pair<long long, long long> _get_segment_range_in_sequence(const QuorelProject& project, const Json& segments,
                                                               std::size_t index, bool is_inbound) {
    long long first = 0;
    long long own = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto run = route_layout::segment_run(project, segments[i], is_inbound);
        const long long n = run ? static_cast<long long>(run->size()) : 0;
        if (i == index)
            own = n;
        else if (is_inbound ? i > index : i < index)
            first += n;
    }
    return {first, first + own - 1};
}

PositionIndex index_positions(const std::vector<route_layout::Position>& sequence) {
    PositionIndex positions_of;
    for (std::size_t p = 0; p < sequence.size(); ++p)
        positions_of[sequence[p].station_entry_id].push_back(static_cast<long long>(p));
    return positions_of;
}

std::vector<long long> match_stops(const Json& stops, const std::vector<route_layout::Position>& sequence) {
    return match_stops(stops, index_positions(sequence));
}

std::vector<long long> match_stops(const Json& stops, const PositionIndex& positions_of) {
    std::vector<long long> matched;
    matched.reserve(stops.size());
    long long cursor = 0;
    for (const Json& stop : stops) {
        const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
        const auto it = entry ? positions_of.find(*entry) : positions_of.end();
        long long found = -1;
        if (it != positions_of.end()) {
            const auto at = std::lower_bound(it->second.begin(), it->second.end(), cursor);
            if (at != it->second.end())
                found = *at;
        }
        matched.push_back(found);
        if (found >= 0)
            cursor = found + 1;
    }
    return matched;
}

bool edit_segment(QuorelProject& project, const std::string& route_id, std::size_t index, const Json& new_segment) {
    Json* route = find_object(project.routes, route_id);
    Json* segments_ptr = segment_list_with(route, index);
    if (!segments_ptr)
        return false;
    // The positions are worked out from the list as it stood before the change.
    const Json segments = *segments_ptr;
    const Json& old = segments[index];
    const std::string old_id = str_or(old, "segment_id");
    const bool same_line = str_or(old, "line_id") == str_or(new_segment, "line_id");
    std::unordered_set<std::string> new_entries;
    for (const std::string& id : route_layout::segment_entries(project, new_segment))
        new_entries.insert(id);
    // Stops of the other segments that the matching finds here (at a junction
    // of two segments of one line) belong to those segments and stay.
    std::unordered_set<std::string> others = segment_ids_of(segments);
    others.erase(old_id);

    bool changed = !jsonutil::equal_by_value(old, new_segment);
    for (const bool inbound : {true, false}) {
        const auto [first, last] = _get_segment_range_in_sequence(project, segments, index, inbound);
        const std::string travel_start = str_or(new_segment, inbound ? "end_station_entry" : "start_station_entry");
        const std::string travel_end = str_or(new_segment, inbound ? "start_station_entry" : "end_station_entry");
        changed |= rewrite_trains(project, *route, inbound, segments,
                                  [&](Json& stops, const std::vector<long long>& matched) {
            // Times are cleared in place; the list is rebuilt only when a stop goes.
            bool touched = false;
            std::vector<bool> dropped;
            for (std::size_t i = 0; i < stops.size(); ++i) {
                const long long p = matched[i];
                if (p < first || p > last)
                    continue;
                Json& stop = stops[i];
                const std::string* segment_id = jsonutil::find_string(stop, "segment_id");
                if (segment_id && others.count(*segment_id))
                    continue;
                const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
                if (!same_line || !entry || !new_entries.count(*entry)) {
                    dropped.resize(stops.size(), false);
                    dropped[i] = true;
                    continue;
                }
                if (*entry == travel_start)
                    touched |= clear_time(stop, "arrival_time");
                if (*entry == travel_end)
                    touched |= clear_time(stop, "departure_time");
            }
            if (dropped.empty())
                return touched;
            keep_stops(stops, dropped);
            return true;
        });
    }
    (*segments_ptr)[index] = new_segment;
    return changed;
}

bool split_segment(QuorelProject& project, const std::string& route_id, std::size_t index,
                   const std::string& split_entry_id, const std::string& first_id, const std::string& second_id) {
    Json* route = find_object(project.routes, route_id);
    Json* segments_ptr = segment_list_with(route, index);
    if (!segments_ptr)
        return false;
    // The positions are worked out from the list as it stood before the change.
    const Json segments = *segments_ptr;
    const Json& old = segments[index];
    const std::vector<std::string> entries = route_layout::segment_entries(project, old);
    const auto at = std::find(entries.begin(), entries.end(), split_entry_id);
    if (at == entries.end())
        return false;
    const long long k = at - entries.begin();
    std::unordered_map<std::string, long long> place_in_segment;
    for (std::size_t i = 0; i < entries.size(); ++i)
        place_in_segment.emplace(entries[i], static_cast<long long>(i));
    const std::string old_id = str_or(old, "segment_id");

    for (const bool inbound : {true, false}) {
        const long long r = _get_segment_range_in_sequence(project, segments, index, inbound).first;
        const long long t = inbound ? r + (static_cast<long long>(entries.size()) - 1 - k) : r + k;
        const std::string& travelled_first = inbound ? second_id : first_id;
        const std::string& travelled_second = inbound ? first_id : second_id;
        rewrite_trains(project, *route, inbound, segments,
                       [&](Json& stops, const std::vector<long long>& matched) {
            const auto split_at = std::find(matched.begin(), matched.end(), t);
            const std::size_t split = static_cast<std::size_t>(split_at - matched.begin());
            const bool has_split = split_at != matched.end();
            bool relabelled = false;
            for (std::size_t i = 0; i < stops.size(); ++i) {
                if (has_split && i == split)
                    continue;
                Json& stop = stops[i];
                Json* segment_id = jsonutil::find(stop, "segment_id");
                if (!segment_id || !segment_id->is_string() || segment_id->get_ref<const std::string&>() != old_id)
                    continue;
                relabelled = true;
                if (has_split) {
                    *segment_id = i < split ? travelled_first : travelled_second;
                    continue;
                }
                const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
                const auto place = entry ? place_in_segment.find(*entry) : place_in_segment.end();
                if (place != place_in_segment.end() && place->second < k)
                    *segment_id = first_id;
                else if (place != place_in_segment.end() && place->second > k)
                    *segment_id = second_id;
                else
                    *segment_id = travelled_first;
            }
            if (!has_split)
                return relabelled;
            // The split stop becomes the junction pair, in its place.
            auto& list = stops.get_ref<Json::array_t&>();
            Json arrival = list[split];
            arrival["departure_time"] = nullptr;
            arrival["segment_id"] = travelled_first;
            list[split]["arrival_time"] = nullptr;
            list[split]["segment_id"] = travelled_second;
            list.insert(list.begin() + static_cast<long>(split), std::move(arrival));
            return true;
        });
    }

    Json first = Json::object();
    first["segment_id"] = first_id;
    first["line_id"] = old.contains("line_id") ? old["line_id"] : Json(nullptr);
    first["start_station_entry"] = old.contains("start_station_entry") ? old["start_station_entry"] : Json(nullptr);
    first["end_station_entry"] = split_entry_id;
    Json second = Json::object();
    second["segment_id"] = second_id;
    second["line_id"] = first["line_id"];
    second["start_station_entry"] = split_entry_id;
    second["end_station_entry"] = old.contains("end_station_entry") ? old["end_station_entry"] : Json(nullptr);
    auto& list = segments_ptr->get_ref<Json::array_t&>();
    list[index] = std::move(first);
    list.insert(list.begin() + static_cast<long>(index) + 1, std::move(second));
    return true;
}

bool delete_segment(QuorelProject& project, const std::string& route_id, std::size_t index) {
    Json* route = find_object(project.routes, route_id);
    Json* segments_ptr = segment_list_with(route, index);
    if (!segments_ptr)
        return false;
    // The positions are worked out from the list as it stood before the change.
    const Json segments = *segments_ptr;
    const Json& old = segments[index];
    for (const bool inbound : {true, false}) {
        const auto [first, last] = _get_segment_range_in_sequence(project, segments, index, inbound);
        const std::string travel_start = str_or(old, inbound ? "end_station_entry" : "start_station_entry");
        const std::string travel_end = str_or(old, inbound ? "start_station_entry" : "end_station_entry");
        rewrite_trains(project, *route, inbound, segments,
                       [&](Json& stops, const std::vector<long long>& matched) {
            std::vector<bool> dropped;
            for (std::size_t i = 0; i < stops.size(); ++i) {
                const long long p = matched[i];
                if (p < first || p > last)
                    continue;
                const Json& stop = stops[i];
                const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
                const bool junction_record =
                    entry && ((*entry == travel_start && has_time(stop, "arrival_time")) ||
                              (*entry == travel_end && has_time(stop, "departure_time")));
                if (!junction_record) {
                    dropped.resize(stops.size(), false);
                    dropped[i] = true;
                }
            }
            if (dropped.empty())
                return false;
            keep_stops(stops, dropped);
            return true;
        });
    }
    segments_ptr->erase(segments_ptr->begin() + static_cast<long>(index));
    return true;
}

} // namespace route_stops
