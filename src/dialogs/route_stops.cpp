#include "dialogs/route_stops.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/json_util.h"
#include "core/project.h"
#include "core/reclaimer.h"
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

// The stop matching for one train: each call takes the train's next stop.
class StopMatcher {
public:
    StopMatcher(const std::vector<route_layout::Position>& sequence, const PositionIndex& positions)
        : m_sequence(sequence), m_positions(positions) {}

    long long next(const std::string* entry) {
        if (!entry)
            return -1;
        // A train usually stops at one of the next few positions; looking there
        // first spares most stops the index. Past them the index takes over.
        const long long probe_end = std::min(m_cursor + probe, static_cast<long long>(m_sequence.size()));
        for (long long p = m_cursor; p < probe_end; ++p)
            if (m_sequence[static_cast<std::size_t>(p)].station_entry_id == *entry)
                return take(p);
        const auto it = m_positions.find(*entry);
        if (it == m_positions.end())
            return -1;
        const auto at = std::lower_bound(it->second.begin(), it->second.end(), probe_end);
        return at == it->second.end() ? -1 : take(*at);
    }

private:
    static constexpr long long probe = 4;

    long long take(long long p) {
        m_cursor = p + 1;
        return p;
    }

    const std::vector<route_layout::Position>& m_sequence;
    const PositionIndex& m_positions;
    long long m_cursor = 0;
};

// The keys the passes read of a stop; `J` is Json or const Json.
template <class J>
struct StopKeys {
    const std::string* entry = nullptr;
    J* segment_id = nullptr;
};

// Whether `name` is the key `key`; with the length known at compile time the
// comparison is a few instructions rather than a call.
template <std::size_t N>
bool is_key(std::string_view name, const char (&key)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), key, N - 1) == 0;
}

// Which keys `keys_of` looks for.
enum Wanted { entry_key = 1, segment_key = 2, both_keys = 3 };

// The wanted keys of a stop, found in one walk over its keys that ends as soon
// as they are found: each key further is another record in memory to wait for.
template <int wanted, class J>
StopKeys<J> keys_of(J& stop) {
    StopKeys<J> keys;
    if (!stop.is_object())
        return keys;
    int seen = 0;
    using Object = std::conditional_t<std::is_const_v<J>, const Json::object_t, Json::object_t>;
    for (auto& [key, value] : stop.template get_ref<Object&>()) {
        const std::string_view name(key);
        if ((wanted & entry_key) && is_key(name, "station_entry_id")) {
            seen |= entry_key;
            if (value.is_string())
                keys.entry = value.template get_ptr<const std::string*>();
        } else if ((wanted & segment_key) && is_key(name, "segment_id")) {
            seen |= segment_key;
            keys.segment_id = &value;
        }
        if (seen == wanted)
            break;
    }
    return keys;
}

// Asks for cache lines `from` to `to` (exclusive) of the memory from the map
// of the stop at `i`. A stop that was loaded or copied in one go has its keys
// and values allocated right after its map, so these lines hold what the passes
// read. Walking a stop is a chain of dependent loads (map, node, key, value);
// asking for its lines ahead of time lets the waits of several stops overlap,
// which halves a pass over a large route. Only a hint: nothing is read through it.
void prefetch_stop(const Json::array_t& list, std::size_t i, int from = 0, int to = 6) {
    if (i >= list.size() || !list[i].is_object())
        return;
    const char* map = reinterpret_cast<const char*>(list[i].get_ptr<const Json::object_t*>());
    for (int line = from; line < to; ++line)
        __builtin_prefetch(map + 64 * line);
}

// How many stops ahead of the one being read `prefetch_stop` asks for.
constexpr std::size_t prefetch_distance = 8;

void prefetch_first_stops(const Json::array_t& list) {
    for (std::size_t i = 0; i < prefetch_distance; ++i)
        prefetch_stop(list, i);
}

const std::string* string_of(const Json* value) {
    return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// What a rewriting pass does with a train's stop.
enum class Verdict {
    keep,
    changed,        // kept, with a field changed in place
    drop,
    rest_unchanged, // kept, and every stop after it too, unread
};

// Calls `rewrite(stops) -> bool` for every master train of the direction that
// has stops; it changes the train's list and tells whether anything changed.
template <class Rewrite>
bool for_each_train(Json& route, bool inbound, Rewrite&& rewrite) {
    Json* trains = find_object(route, inbound ? "inbound_trains" : "outbound_trains");
    if (!trains)
        return false;
    // The lists are gathered first, so that the next train's first stops can
    // be asked for while a train is rewritten.
    std::vector<std::pair<Json*, Json::array_t*>> lists;
    lists.reserve(trains->size());
    for (auto& [train_id, m_train] : trains->items()) {
        (void)train_id;
        if (Json* stops = find_array(m_train, "stops"); stops && !stops->empty())
            lists.emplace_back(&m_train, &stops->get_ref<Json::array_t&>());
    }
    bool changed = false;
    if (!lists.empty())
        prefetch_first_stops(*lists.front().second);
    for (std::size_t j = 0; j < lists.size(); ++j) {
        if (j + 1 < lists.size())
            prefetch_first_stops(*lists[j + 1].second);
        if (!rewrite(*lists[j].second))
            continue;
        // No index into the old list may survive.
        if (lists[j].first->contains("_stop_map"))
            rebuild_stop_map(*lists[j].first);
        changed = true;
    }
    return changed;
}

// Runs `decide(stop, matched position) -> Verdict` over the stops of
// every master train of the direction, in list order. Once a stop goes, the
// train's new list is built by moving the kept stops into it; the removed
// stops are moved to `removed`, for the reclaimer to destroy (freeing them is
// most of the cost of a large removal). The passes that only change a range of
// positions answer `rest_unchanged` once the matching is past it: the cursor
// never comes back.
template <class Decide>
bool rewrite_trains(Json& route, bool inbound, const std::vector<route_layout::Position>& sequence,
                    std::vector<Json>& removed, Decide&& decide) {
    const PositionIndex positions = index_positions(sequence);
    return for_each_train(route, inbound, [&](Json::array_t& list) {
        StopMatcher matcher(sequence, positions);
        bool touched = false;
        bool rebuilt = false;
        Json::array_t kept;
        std::size_t i = 0;
        for (; i < list.size(); ++i) {
            prefetch_stop(list, i + prefetch_distance);
            const std::string* entry = keys_of<entry_key>(std::as_const(list[i])).entry;
            const Verdict verdict = decide(list[i], matcher.next(entry));
            if (verdict == Verdict::drop) {
                if (!rebuilt) {
                    kept.reserve(list.size() - 1);
                    for (std::size_t j = 0; j < i; ++j)
                        kept.push_back(std::move(list[j]));
                    rebuilt = true;
                }
                removed.push_back(std::move(list[i]));
                continue;
            }
            touched |= verdict == Verdict::changed;
            if (rebuilt)
                kept.push_back(std::move(list[i]));
            if (verdict == Verdict::rest_unchanged)
                break;
        }
        if (!rebuilt)
            return touched;
        for (++i; i < list.size(); ++i)
            kept.push_back(std::move(list[i]));
        list.swap(kept);
        return true;
    });
}

// The route's segment list when it has a segment at `index`.
Json* segment_list_with(Json* route, std::size_t index) {
    Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    return segments && index < segments->size() ? segments : nullptr;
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

// For each position of first..last, whether its entry is `entry`.
std::vector<bool> positions_at(const std::vector<route_layout::Position>& sequence, long long first, long long last,
                               const std::string& entry) {
    std::vector<bool> at;
    for (long long p = first; p <= last; ++p)
        at.push_back(sequence[static_cast<std::size_t>(p)].station_entry_id == entry);
    return at;
}

// Sets a segment id. A string keeps its own storage: assigning a new value
// would allocate one and free the old, a wait on cold memory for each of the
// thousands of stops a split relabels.
void relabel(Json& segment_id, const std::string& id) {
    if (segment_id.is_string())
        segment_id.get_ref<std::string&>() = id;
    else
        segment_id = id;
}

// The arriving half of a junction pair made of `stop`: a copy without its
// departure time, on segment `segment_id`. Built key by key, so that the two
// values it replaces are not copied first.
Json arrival_copy(const Json& stop, const std::string& segment_id) {
    if (!stop.is_object()) {
        Json arrival = stop;
        arrival["departure_time"] = nullptr;
        arrival["segment_id"] = segment_id;
        return arrival;
    }
    Json arrival = Json::object();
    auto& fields = arrival.get_ref<Json::object_t&>();
    for (const auto& [key, value] : stop.get_ref<const Json::object_t&>()) {
        if (key == "departure_time")
            fields.emplace(key, nullptr);
        else if (key == "segment_id")
            fields.emplace(key, segment_id);
        else
            fields.emplace(key, value);
    }
    fields.emplace("departure_time", nullptr);
    fields.emplace("segment_id", segment_id);
    return arrival;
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
    const PositionIndex positions = index_positions(sequence);
    StopMatcher matcher(sequence, positions);
    std::vector<long long> matched;
    matched.reserve(stops.size());
    for (const Json& stop : stops)
        matched.push_back(matcher.next(keys_of<entry_key>(stop).entry));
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
    std::vector<Json> removed;
    for (const bool inbound : {true, false}) {
        const auto [first, last] = _get_segment_range_in_sequence(project, segments, index, inbound);
        const std::vector<route_layout::Position> sequence = _get_expected_route_sequence(project, segments, inbound);
        // A stop matched at a position has that position's entry, so what
        // happens to it is known per position.
        std::vector<bool> stays;
        for (long long p = first; p <= last; ++p)
            stays.push_back(same_line && new_entries.count(sequence[static_cast<std::size_t>(p)].station_entry_id));
        const std::vector<bool> at_start = positions_at(
            sequence, first, last, str_or(new_segment, inbound ? "end_station_entry" : "start_station_entry"));
        const std::vector<bool> at_end = positions_at(
            sequence, first, last, str_or(new_segment, inbound ? "start_station_entry" : "end_station_entry"));
        changed |= rewrite_trains(*route, inbound, sequence, removed, [&](Json& stop, long long p) {
            if (p > last)
                return Verdict::rest_unchanged;
            if (p < first)
                return Verdict::keep;
            const std::string* segment_id = string_of(keys_of<segment_key>(std::as_const(stop)).segment_id);
            if (segment_id && *segment_id != old_id && others.count(*segment_id))
                return Verdict::keep;
            const std::size_t at = static_cast<std::size_t>(p - first);
            if (!stays[at])
                return Verdict::drop;
            // Times are cleared in place.
            bool cleared = false;
            if (at_start[at])
                cleared |= clear_time(stop, "arrival_time");
            if (at_end[at])
                cleared |= clear_time(stop, "departure_time");
            return cleared ? Verdict::changed : Verdict::keep;
        });
    }
    (*segments_ptr)[index] = new_segment;
    reclaimer::dispose(std::move(removed));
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
        const std::vector<route_layout::Position> sequence = _get_expected_route_sequence(project, segments, inbound);
        const PositionIndex positions = index_positions(sequence);
        // The label of a stop of the old segment when no stop of the train is
        // matched at the split position.
        const auto label_by_place = [&](const std::string* entry) -> const std::string& {
            const auto place = entry ? place_in_segment.find(*entry) : place_in_segment.end();
            if (place != place_in_segment.end() && place->second < k)
                return first_id;
            if (place != place_in_segment.end() && place->second > k)
                return second_id;
            return travelled_first;
        };
        // Shared by the trains, so that its room is allocated once.
        std::vector<std::pair<Json*, const std::string*>> undecided;
        for_each_train(*route, inbound, [&](Json::array_t& list) {
            // One walk: the matching runs until the split stop (matched at t)
            // or a stop past t; the stops of the old segment met until then
            // wait for that answer, the later ones are relabelled at once.
            StopMatcher matcher(sequence, positions);
            bool matching = true;
            std::size_t split = list.size();
            bool relabelled = false;
            for (std::size_t i = 0; i < list.size(); ++i) {
                prefetch_stop(list, i + prefetch_distance);
                // Past the split stop only the segment is read.
                const StopKeys<Json> keys =
                    split < list.size() ? keys_of<segment_key>(list[i]) : keys_of<both_keys>(list[i]);
                if (matching) {
                    const long long p = matcher.next(keys.entry);
                    if (p == t) {
                        split = i;
                        matching = false;
                        for (const auto& pending : undecided)
                            relabel(*pending.first, travelled_first);
                        undecided.clear();
                        continue;
                    }
                    if (p > t) {
                        matching = false;
                        for (const auto& [segment_id, entry] : undecided)
                            relabel(*segment_id, label_by_place(entry));
                        undecided.clear();
                    }
                }
                const std::string* id = string_of(keys.segment_id);
                if (!id || *id != old_id)
                    continue;
                relabelled = true;
                if (matching)
                    undecided.emplace_back(keys.segment_id, keys.entry);
                else if (split < list.size())
                    relabel(*keys.segment_id, travelled_second);
                else
                    relabel(*keys.segment_id, label_by_place(keys.entry));
            }
            // The list ended before the matching reached t.
            for (const auto& [segment_id, entry] : undecided)
                relabel(*segment_id, label_by_place(entry));
            undecided.clear();
            if (split == list.size())
                return relabelled;
            // The split stop becomes the junction pair, in its place: a copy
            // that arrives on the first part, then the stop itself, departing
            // on the second.
            Json::array_t rebuilt;
            rebuilt.reserve(list.size() + 1);
            for (std::size_t i = 0; i < split; ++i)
                rebuilt.push_back(std::move(list[i]));
            rebuilt.push_back(arrival_copy(list[split], travelled_first));
            list[split]["arrival_time"] = nullptr;
            relabel(list[split]["segment_id"], travelled_second);
            for (std::size_t i = split; i < list.size(); ++i)
                rebuilt.push_back(std::move(list[i]));
            list.swap(rebuilt);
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
    const std::pair<long long, long long> ranges[2] = {
        _get_segment_range_in_sequence(project, segments, index, true),
        _get_segment_range_in_sequence(project, segments, index, false)};
    // A train has at most one stop matched at each position of the segment.
    std::vector<Json> removed;
    std::size_t most_removed = 0;
    for (const bool inbound : {true, false}) {
        const auto [first, last] = ranges[inbound ? 0 : 1];
        if (const Json* trains = find_object(*route, inbound ? "inbound_trains" : "outbound_trains"))
            most_removed += trains->size() * static_cast<std::size_t>(std::max(0LL, last - first + 1));
    }
    removed.reserve(most_removed);
    for (const bool inbound : {true, false}) {
        const auto [first, last] = ranges[inbound ? 0 : 1];
        const std::vector<route_layout::Position> sequence = _get_expected_route_sequence(project, segments, inbound);
        const std::vector<bool> at_start =
            positions_at(sequence, first, last, str_or(old, inbound ? "end_station_entry" : "start_station_entry"));
        const std::vector<bool> at_end =
            positions_at(sequence, first, last, str_or(old, inbound ? "start_station_entry" : "end_station_entry"));
        rewrite_trains(*route, inbound, sequence, removed, [&](Json& stop, long long p) {
            if (p > last)
                return Verdict::rest_unchanged;
            if (p < first)
                return Verdict::keep;
            // The junction records of the neighbouring segments stay.
            const std::size_t at = static_cast<std::size_t>(p - first);
            const bool junction_record = (at_start[at] && has_time(stop, "arrival_time")) ||
                                         (at_end[at] && has_time(stop, "departure_time"));
            return junction_record ? Verdict::keep : Verdict::drop;
        });
    }
    segments_ptr->erase(segments_ptr->begin() + static_cast<long>(index));
    reclaimer::dispose(std::move(removed));
    return true;
}

} // namespace route_stops
