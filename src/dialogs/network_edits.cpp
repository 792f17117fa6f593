/*
 * Changes the project's JSON records in place: it creates lines, stations and tracks, imports
 * lines from another project, deletes records together with what refers to them, and derives
 * standard running times from the timetables. The functions keep no state between calls. What they
 * share is the project's web of ids: lines list station entries, entries name stations, and the
 * stops of the trains name entries, segments and tracks. Deletion therefore has to walk the routes
 * as well as the lines. Estimating running times only reads the project, and storing the values is
 * a separate call.
 */
#include "dialogs/network_edits.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/json_util.h"
#include "core/project.h"
#include "core/stop_map.h"
#include "timetable/time_text.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::find_string;
using jsonutil::text_of;

namespace network_edits {

namespace {

constexpr std::string_view kDirectionKeys[] = {"inbound_trains", "outbound_trains"};

// Calls `fn(Json& m_train)` for every master train of the route, both directions.
template <class Fn>
void for_each_route_train(Json& route, Fn&& fn) {
    // A route without one of the two keys just has no trains in that direction, and the other
    // direction is still visited.
    for (std::string_view key : kDirectionKeys) {
        Json* trains = find_object(route, key);
        if (!trains)
            continue;
        for (auto& [train_id, m_train] : trains->items()) {
            (void)train_id;
            fn(m_train);
        }
    }
}

// The same for every route.
template <class Fn>
void for_each_master_train(QuorelProject& project, Fn&& fn) {
    if (!project.routes.is_object())
        return;
    for (auto& [route_id, route] : project.routes.items()) {
        (void)route_id;
        for_each_route_train(route, fn);
    }
}

// Drops the stops for which `drop(stop)` holds, rewriting the list only when
// one goes, and keeps the train's position map in step.
template <class Pred>
void drop_stops(Json& m_train, Pred&& drop) {
    Json* stops = find_array(m_train, "stops");
    if (!stops)
        return;
    auto& list = stops->get_ref<Json::array_t&>();
    // Looks for the first match before touching anything, so a train that loses no stop keeps its
    // list and its map as they are. The removal then starts from that match. `drop` is copied into
    // both algorithms and sees the first match twice, so it must answer from the stop alone.
    const auto first = std::find_if(list.begin(), list.end(), drop);
    if (first == list.end())
        return;
    list.erase(std::remove_if(first, list.end(), drop), list.end());
    // Erasing shifts the positions of the later stops, so an existing map would point at the wrong
    // ones. A train without a map is not given one here.
    if (m_train.contains("_stop_map"))
        rebuild_stop_map(m_train);
}

// Removes every element equal to the string, so a value listed twice disappears completely.
// Elements that are not strings stay, and a value that is not an array is left alone.
void erase_from_array(Json& array, const std::string& value) {
    if (!array.is_array())
        return;
    auto& list = array.get_ref<Json::array_t&>();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Json& v) { return v.is_string() && v == value; }),
               list.end());
}

// A null station and a track id that is not a string, JSON null included, both count as "no such
// track", so callers can pass an unset main track without testing it first.
bool station_has_track(const Json* station, const Json& track_id) {
    if (!station || !track_id.is_string())
        return false;
    const Json* tracks = find_object(*station, "tracks");
    return tracks && find(*tracks, track_id.get_ref<const std::string&>());
}

// Turns a missing key into JSON null, so that a record built from the result has the key in either
// case.
Json copy_or_null(const Json& record, std::string_view key) {
    const Json* value = find(record, key);
    return value ? *value : Json(nullptr);
}

// Draws until the id is free both in the project and in `also_taken`. The second set is for
// callers that draw several ids before storing any of them, because the project does not know
// those ids yet.
std::string draw_entry_id(const QuorelProject& project, const std::unordered_set<std::string>& also_taken) {
    std::string id;
    do {
        id = generate_random_id(12);
    } while (find(project.station_entry_to_station_id, id) || also_taken.count(id));
    return id;
}

} // namespace

// --- New records --------------------------------------------------------------

Json make_line(const std::string& line_id, const std::string& line_name) {
    Json line = Json::object();
    line["line_id"] = line_id;
    line["line_name"] = line_name;
    // "rail" is one of the codes of LINE_TYPES. A code outside that table would have no label
    // there.
    line["line_type"] = "rail";
    line["line_color"] = "#333333";
    line["line_symbol"] = nullptr;
    line["inbound_direction_is_forward_direction"] = true;
    line["station_entries"] = Json::array();
    line["agency_ids"] = Json::array();
    return line;
}

// Both track containers are present from the start, empty and in agreement with each other. Values
// not known yet are written as null instead of being left out, so a new record has its full set of
// keys.
Json make_station(const std::string& station_id, const std::string& name, const std::string& kana) {
    Json station = Json::object();
    station["station_id"] = station_id;
    station["station_name"] = name;
    station["station_name_kana"] = kana;
    station["station_initial"] = nullptr;
    station["is_major_station"] = false;
    station["is_signal_station"] = false;
    station["show_arrival_time"] = false;
    station["show_track_name"] = false;
    station["latitude"] = nullptr;
    station["longitude"] = nullptr;
    station["tracks"] = Json::object();
    station["tracks_order"] = Json::array();
    return station;
}

// Both ends are included: 1 to 3 with the suffix "番" gives the ids "1", "2" and "3" with the names
// "1番", "2番" and "3番", and the bare number as the short name. If `first` is greater than `last`,
// nothing is added.
void add_numbered_tracks(Json& station, int first, int last, const std::string& suffix) {
    for (int i = first; i <= last; ++i) {
        const std::string number = std::to_string(i);
        add_track(station, number, number + suffix, number);
    }
}

// Keeps `tracks` and `tracks_order` in step and creates either one if it is missing. For an id
// that already exists, the record is replaced and the id moves to the end of the order, where it
// stands once, because the old mention is erased before the new one is added.
void add_track(Json& station, const std::string& track_id, const std::string& name, const std::string& short_name) {
    if (!find_object(station, "tracks"))
        station["tracks"] = Json::object();
    if (!find_array(station, "tracks_order"))
        station["tracks_order"] = Json::array();
    Json track = Json::object();
    track["track_id"] = track_id;
    track["track_name"] = name;
    track["track_short_name"] = short_name;
    station["tracks"][track_id] = std::move(track);
    erase_from_array(station["tracks_order"], track_id);
    station["tracks_order"].push_back(track_id);
}

// The id is compared only with those stored in the project. Store it before asking for the next
// one, as append_station_entry() does.
std::string new_station_entry_id(const QuorelProject& project) {
    return draw_entry_id(project, {});
}

// Gives back the id of the new entry, or nothing when the line does not exist, in which case the
// project is unchanged. A station id without a record is still appended, with both main tracks
// null.
std::optional<std::string> append_station_entry(QuorelProject& project, const std::string& line_id,
                                                const std::string& station_id) {
    Json* line = find_object(project.lines, line_id);
    if (!line)
        return std::nullopt;
    Json inbound = nullptr;
    Json outbound = nullptr;
    if (const Json* station = find_object(project.stations, station_id)) {
        const Json* order = find_array(*station, "tracks_order");
        if (order && !order->empty()) {
            // The first track in the order becomes the outbound main track and the last one the
            // inbound. With the order "1", "2", "3" that is "1" and "3", and a single track serves
            // both directions.
            outbound = order->front();
            inbound = order->back();
        }
    }
    const std::string entry_id = new_station_entry_id(project);
    Json entry = Json::object();
    entry["station_entry_id"] = entry_id;
    entry["station_id"] = station_id;
    entry["station_number"] = nullptr;
    entry["operating_kilometers"] = nullptr;
    entry["inbound_main_track"] = std::move(inbound);
    entry["outbound_main_track"] = std::move(outbound);
    entry["absolute_standard_running_time"] = nullptr;
    if (!find_array(*line, "station_entries"))
        (*line)["station_entries"] = Json::array();
    (*line)["station_entries"].push_back(std::move(entry));
    // The map has to learn each new entry, since new_station_entry_id() looks there for ids in use
    // and estimate_running_times() finds an entry's station through it.
    project.station_entry_to_station_id[entry_id] = station_id;
    return entry_id;
}

// --- Import -------------------------------------------------------------------

void import_lines(QuorelProject& project, const QuorelProject& other, const std::vector<std::string>& line_ids) {
    // Works in two phases. Everything is first gathered in these local containers while the
    // project is only read, and is written at the end. An exception during the gathering therefore
    // leaves the project as it was.
    std::vector<std::pair<std::string, Json>> new_stations;
    // Holds positions in `new_stations` and not pointers, because the vector may move its elements
    // as it grows. For the same reason a pointer from local_station() is good only until the next
    // station is added.
    std::unordered_map<std::string, std::size_t> new_station_at;
    std::vector<std::pair<std::string, Json>> new_lines;
    std::unordered_set<std::string> chosen;
    std::unordered_set<std::string> drawn_ids;

    const auto local_station = [&](const std::string& id) -> const Json* {
        if (const Json* station = find_object(project.stations, id))
            return station;
        const auto it = new_station_at.find(id);
        return it == new_station_at.end() ? nullptr : &new_stations[it->second].second;
    };
    // Asks only whether the id is taken. A key whose value is not an object counts as present
    // although local_station() gives null for it, so that value is not overwritten and the entry
    // loses its main tracks.
    const auto present = [&](const std::string& id) {
        return find(project.stations, id) || new_station_at.count(id);
    };

    for (const std::string& line_id : line_ids) {
        const Json* source = find_object(other.lines, line_id);
        // The dialog offers no line the project has; a line named twice is taken once.
        if (!source || find(project.lines, line_id) || !chosen.insert(line_id).second)
            continue;
        Json entries = Json::array();
        if (const Json* source_entries = find_array(*source, "station_entries")) {
            for (const Json& source_entry : *source_entries) {
                const std::string station_id = text_of(find(source_entry, "station_id"));
                Json inbound = copy_or_null(source_entry, "inbound_main_track");
                Json outbound = copy_or_null(source_entry, "outbound_main_track");
                // A station the project already has, or one gathered earlier in this call, is kept
                // and the other project's record is not used. A main track survives only if that
                // station has a track of the same id: an entry naming "3" at a station with just
                // "1" and "2" gets null.
                if (present(station_id)) {
                    const Json* station = local_station(station_id);
                    if (!station_has_track(station, inbound))
                        inbound = nullptr;
                    if (!station_has_track(station, outbound))
                        outbound = nullptr;
                } else if (const Json* other_station = find_object(other.stations, station_id)) {
                    Json copy = *other_station;
                    if (!find_object(copy, "tracks"))
                        copy["tracks"] = Json::object();
                    if (!find_array(copy, "tracks_order")) {
                        Json order = Json::array();
                        // The order is rebuilt from the keys as the object yields them, so each
                        // track is listed once and the copied station has both containers, as
                        // add_track() would leave them.
                        for (const auto& [track_id, track] : copy["tracks"].items()) {
                            (void)track;
                            order.push_back(track_id);
                        }
                        copy["tracks_order"] = std::move(order);
                    }
                    // The size is read before the station is appended, so it is the index the new
                    // element will get.
                    new_station_at[station_id] = new_stations.size();
                    new_stations.emplace_back(station_id, std::move(copy));
                }
                // Entries get new ids because those of the other project may clash with ids here.
                // `drawn_ids` covers the ones drawn in this call, which reach the project's map
                // only in the second phase.
                const std::string entry_id = draw_entry_id(project, drawn_ids);
                drawn_ids.insert(entry_id);
                Json entry = Json::object();
                entry["station_entry_id"] = entry_id;
                entry["station_id"] = station_id;
                entry["station_number"] = copy_or_null(source_entry, "station_number");
                entry["operating_kilometers"] = nullptr;
                entry["inbound_main_track"] = std::move(inbound);
                entry["outbound_main_track"] = std::move(outbound);
                entry["absolute_standard_running_time"] = copy_or_null(source_entry, "absolute_standard_running_time");
                entries.push_back(std::move(entry));
            }
        }
        // Copies the whole line, so that its other fields come along unchanged, and then swaps in
        // the entries built above.
        Json line = *source;
        line["station_entries"] = std::move(entries);
        new_lines.emplace_back(line_id, std::move(line));
    }

    for (auto& [station_id, station] : new_stations)
        project.stations[station_id] = std::move(station);
    for (auto& [line_id, line] : new_lines) {
        // The map is filled from the line while it is still whole, as the line is moved into the
        // project right after. An entry without a station id gets no place in the map.
        for (const Json& entry : line["station_entries"]) {
            const std::string station_id = text_of(find(entry, "station_id"));
            if (!station_id.empty())
                project.station_entry_to_station_id[entry.at("station_entry_id").get<std::string>()] = station_id;
        }
        project.lines[line_id] = std::move(line);
        project.lines_order.push_back(line_id);
    }
}

// --- Deletion -----------------------------------------------------------------

bool is_segment_end(const QuorelProject& project, const std::string& line_id, const std::string& entry_id) {
    if (!project.routes.is_object())
        return false;
    for (const auto& [route_id, route] : project.routes.items()) {
        (void)route_id;
        const Json* segments = find_array(route, "line_segments");
        if (!segments)
            continue;
        for (const Json& segment : *segments) {
            // The line is compared first, so only segments running on this line can match. A
            // station strictly inside a segment is not reported, only the entries at its two ends.
            if (text_of(find(segment, "line_id")) != line_id)
                continue;
            if (text_of(find(segment, "start_station_entry")) == entry_id ||
                text_of(find(segment, "end_station_entry")) == entry_id)
                return true;
        }
    }
    return false;
}

// `index` names the one entry to overlook, and only on `line_id`. A loop line with the same
// station at entries 0 and 5 therefore still answers true for index 0, because entry 5 is found.
bool station_used_elsewhere(const QuorelProject& project, const std::string& station_id,
                            const std::string& line_id, int index) {
    if (!project.lines.is_object())
        return false;
    for (const auto& [id, line] : project.lines.items()) {
        const Json* entries = find_array(line, "station_entries");
        if (!entries)
            continue;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            if (id == line_id && static_cast<int>(i) == index)
                continue;
            if (text_of(find((*entries)[i], "station_id")) == station_id)
                return true;
        }
    }
    return false;
}

// The order of the steps matters: note the line's stations, take its segments and their stops out
// of the routes, remove the line, and only then decide which of the noted stations are no longer
// on any line.
void delete_line(QuorelProject& project, const std::string& line_id) {
    Json* line = find_object(project.lines, line_id);
    if (!line)
        return;
    // The ids are copied because `line` points into the record that is erased further down.
    std::vector<std::string> station_ids;
    if (const Json* entries = find_array(*line, "station_entries"))
        for (const Json& entry : *entries)
            station_ids.push_back(text_of(find(entry, "station_id")));

    if (project.routes.is_object()) {
        for (auto& [route_id, route] : project.routes.items()) {
            (void)route_id;
            // Holds the segment ids that survive in this route, so it is filled after the removal.
            // A stop stays only if its segment_id is in this set, and one without a segment_id
            // goes too.
            std::unordered_set<std::string> kept_segments;
            if (Json* segments = find_array(route, "line_segments")) {
                auto& list = segments->get_ref<Json::array_t&>();
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const Json& segment) {
                                              return text_of(find(segment, "line_id")) == line_id;
                                          }),
                           list.end());
                for (const Json& segment : list)
                    if (const std::string* id = find_string(segment, "segment_id"))
                        kept_segments.insert(*id);
            }
            for_each_route_train(route, [&](Json& m_train) {
                drop_stops(m_train, [&](const Json& stop) {
                    const std::string* segment_id = find_string(stop, "segment_id");
                    return !segment_id || !kept_segments.count(*segment_id);
                });
            });
        }
    }

    project.lines.erase(line_id);
    erase_from_array(project.lines_order, line_id);

    // Built after the line is gone, so the line's own entries do not keep its stations alive. One
    // pass over the remaining lines then answers for all the noted stations.
    std::unordered_set<std::string> still_listed;
    for (const auto& [id, other] : project.lines.items()) {
        (void)id;
        if (const Json* entries = find_array(other, "station_entries"))
            for (const Json& entry : *entries)
                still_listed.insert(text_of(find(entry, "station_id")));
    }
    // A station that the deleted line listed twice comes up twice here, and the lookup turns the
    // second round into a no-op.
    for (const std::string& station_id : station_ids)
        if (!still_listed.count(station_id) && find(project.stations, station_id))
            project.stations.erase(station_id);
}

// An index outside the list, negative ones included, changes nothing, and neither does an unknown
// line.
void delete_station_entry(QuorelProject& project, const std::string& line_id, int index) {
    Json* line = find_object(project.lines, line_id);
    Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries || index < 0 || static_cast<std::size_t>(index) >= entries->size())
        return;
    const std::string entry_id = text_of(find((*entries)[static_cast<std::size_t>(index)], "station_entry_id"));
    const std::string station_id = text_of(find((*entries)[static_cast<std::size_t>(index)], "station_id"));
    // Has to be asked before the entry is erased. Afterwards `index` would stand for the following
    // entry, and that one would be overlooked instead.
    const bool used_elsewhere = station_used_elsewhere(project, station_id, line_id, index);

    entries->erase(entries->begin() + index);
    if (!entry_id.empty()) {
        for_each_master_train(project, [&](Json& m_train) {
            // Stops are matched by entry and not by station, so a station that occurs twice on a
            // line keeps the stops of its other entry.
            drop_stops(m_train, [&](const Json& stop) {
                const std::string* id = find_string(stop, "station_entry_id");
                return id && *id == entry_id;
            });
        });
    }
    if (!used_elsewhere && find(project.stations, station_id))
        project.stations.erase(station_id);
}

// Removes the track from the station and sets references to it to null. The stops themselves stay
// in their trains and lose only the track.
void delete_track(QuorelProject& project, const std::string& station_id, const std::string& track_id) {
    Json* station = find_object(project.stations, station_id);
    if (!station)
        return;
    if (Json* tracks = find_object(*station, "tracks"); tracks && find(*tracks, track_id))
        tracks->erase(track_id);
    if (Json* order = find_array(*station, "tracks_order"))
        erase_from_array(*order, track_id);

    // A stop names its station entry and not the station, so the entries of this station are
    // gathered from all lines first. Without this set, a track with the same id at another station
    // would be cleared too.
    std::unordered_set<std::string> entry_ids;
    for (auto& [line_id, line] : project.lines.items()) {
        (void)line_id;
        Json* entries = find_array(line, "station_entries");
        if (!entries)
            continue;
        for (Json& entry : *entries) {
            if (text_of(find(entry, "station_id")) != station_id)
                continue;
            entry_ids.insert(text_of(find(entry, "station_entry_id")));
            for (const char* key : {"inbound_main_track", "outbound_main_track"})
                if (const Json* main = find(entry, key); main && text_of(main) == track_id && !main->is_null())
                    entry[key] = nullptr;
        }
    }
    for_each_master_train(project, [&](Json& m_train) {
        Json* stops = find_array(m_train, "stops");
        if (!stops)
            return;
        for (Json& stop : *stops) {
            const std::string* entry_id = find_string(stop, "station_entry_id");
            if (!entry_id || !entry_ids.count(*entry_id))
                continue;
            if (const Json* track = find(stop, "track_id"); track && !track->is_null() && text_of(track) == track_id)
                stop["track_id"] = nullptr;
        }
    });
}

// --- Running times --------------------------------------------------------------

namespace {

const char kNoEntries[] = "基準運転時分を計算すべき駅が登録されていません";
const char kMissingTimes[] = "基準運転時分の算出に必要な時刻が入力されていない区間が存在します";

// The fastest runs between the stations of one line that lie at most two
// entries apart, in both directions, gathered in one walk over every train.
class PairRuns {
public:
    // Numbers the stations by first appearance, so a repeated station shares one index: A, B, C, A
    // becomes 0, 1, 2, 0. Each entry is then paired with the next one and the one after that, in
    // both directions.
    explicit PairRuns(const std::vector<std::string>& station_ids) {
        for (const std::string& id : station_ids) {
            if (m_index.emplace(id, static_cast<int>(m_index.size())).second) {
                m_out.emplace_back();
                m_in.emplace_back();
            }
            m_entry_station.push_back(m_index.at(id));
        }
        const int n = static_cast<int>(station_ids.size());
        for (int i = 0; i < n; ++i)
            for (int d = 1; d <= 2 && i + d < n; ++d) {
                add_pair(m_entry_station[i], m_entry_station[i + d]);
                add_pair(m_entry_station[i + d], m_entry_station[i]);
            }
        // Pair numbers index both vectors, so they can be sized only after the last pair has been
        // added.
        m_fastest.assign(m_pairs.size(), std::nullopt);
        m_remembered.assign(m_pairs.size(), nullptr);
    }

    // The station index of a station id, or -1 when it is not on the line.
    int station_index(const std::string& station_id) const {
        const auto it = m_index.find(station_id);
        return it == m_index.end() ? -1 : it->second;
    }

    // Forgets the stops of the previous train, as otherwise a run could begin in one train and end
    // in another.
    void start_train() { std::fill(m_remembered.begin(), m_remembered.end(), nullptr); }

    // A stop that counts as a stop at the station `s`.
    void stop_at(int s, const Json& stop) {
        // Ends the runs that were waiting for this station. The two stops need not be neighbours,
        // so a run from the first to the third station counts whether or not the train also
        // stopped at the one between.
        for (int p : m_in[s]) {
            const Json* from = m_remembered[p];
            if (!from)
                continue;
            // Cleared before the times are looked at. A remembered stop is measured only against
            // the first later stop at the other station, even when its times turn out to be
            // unusable.
            m_remembered[p] = nullptr;
            // Each end prefers its own time and falls back on the other one of the same stop. With
            // a departure of 10:00:00 and an arrival of 10:03:00 the run is 180 seconds. A run of
            // zero or less is discarded.
            auto departure = timetable::_time_to_seconds(find(*from, "departure_time"));
            if (!departure)
                departure = timetable::_time_to_seconds(find(*from, "arrival_time"));
            auto arrival = timetable::_time_to_seconds(find(stop, "arrival_time"));
            if (!arrival)
                arrival = timetable::_time_to_seconds(find(stop, "departure_time"));
            if (!departure || !arrival || *arrival - *departure <= 0)
                continue;
            const long long run = *arrival - *departure;
            if (!m_fastest[p] || run < *m_fastest[p])
                m_fastest[p] = run;
        }
        // A later stop at the same station replaces the earlier one, so runs start from the latest
        // visit. The pointers refer into the project's JSON, which must not change while a train
        // is being walked.
        for (int p : m_out[s])
            m_remembered[p] = &stop;
    }

    // fastest(entry i → entry j) by the entries' stations.
    std::optional<long long> fastest(int i, int j) const {
        // Looks up by station, so entries that repeat a station share their runs. The result is
        // empty for two entries of the same station, for a pair never set up, and for one no train
        // has run.
        const auto it = m_pair_of.find(key(m_entry_station[i], m_entry_station[j]));
        return it == m_pair_of.end() ? std::nullopt : m_fastest[it->second];
    }
    bool linked(int i, int j) const { return fastest(i, j) || fastest(j, i); }
    // The shorter of the two directions, or the only known one, or nothing if neither is known.
    std::optional<long long> fastest_either(int i, int j) const {
        const auto a = fastest(i, j);
        const auto b = fastest(j, i);
        if (a && b)
            return std::min(*a, *b);
        return a ? a : b;
    }

private:
    // Packs two indices into one number, the first in the upper 32 bits. The cast to unsigned
    // keeps a sign from spreading into the upper half.
    static long long key(int a, int b) { return (static_cast<long long>(a) << 32) | static_cast<unsigned>(b); }

    // The new pair is filed under its start station and its end station, which is how stop_at()
    // finds the runs to begin and to finish. A pair that comes up again keeps its first number.
    void add_pair(int a, int b) {
        // A train never runs from a station to itself: the stop there is remembered instead.
        if (a == b || m_pair_of.count(key(a, b)))
            return;
        const int p = static_cast<int>(m_pairs.size());
        m_pairs.emplace_back(a, b);
        m_pair_of.emplace(key(a, b), p);
        m_out[a].push_back(p);
        m_in[b].push_back(p);
    }

    // From station id to station index. The vector below goes from entry position to that same
    // index, so a repeated station appears there more than once.
    std::unordered_map<std::string, int> m_index;
    std::vector<int> m_entry_station;
    std::vector<std::pair<int, int>> m_pairs;
    std::unordered_map<long long, int> m_pair_of;
    // For each station index, the numbers of the pairs that start there. `m_in` holds those that
    // end there.
    std::vector<std::vector<int>> m_out;
    std::vector<std::vector<int>> m_in;
    // Per pair, the shortest run so far in seconds, empty until a train has made one.
    std::vector<std::optional<long long>> m_fastest;
    // Per pair, the stop of the current train at the start station that is still waiting for its
    // end, or null.
    std::vector<const Json*> m_remembered;
};

// nearbyint follows the current rounding mode, which by default sends a half to the even
// neighbour: 5 gives 2 and 7 gives 4.
long long half_to_even(long long value) {
    return static_cast<long long>(std::nearbyint(static_cast<double>(value) / 2.0));
}

// Only an explicit 0 excludes a stop. A stop_type that yields no integer counts as a stop.
bool counts_as_stop(const Json& stop) {
    const auto type = jsonutil::int_value(find(stop, "stop_type"));
    return !type || *type != 0;
}

} // namespace

// Gathers the fastest runs from the trains, settles one time for each pair of neighbouring
// entries, and adds these up from the first entry. On success there is one value per entry, in
// seconds and starting with 0. On failure only `error` is set.
RunningTimeEstimate estimate_running_times(const QuorelProject& project, const std::string& line_id) {
    RunningTimeEstimate result;
    const Json* line = find_object(project.lines, line_id);
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries || entries->empty()) {
        result.error = kNoEntries;
        return result;
    }
    std::vector<std::string> station_ids;
    for (const Json& entry : *entries)
        station_ids.push_back(text_of(find(entry, "station_id")));
    PairRuns runs(station_ids);

    // The segments of any route that lie on this line. They filter the stops below, so a train
    // calling at a shared station while running on another line does not count.
    std::unordered_set<std::string> segments;
    std::unordered_map<std::string, int> entry_station;
    if (project.routes.is_object())
        for (const auto& [route_id, route] : project.routes.items()) {
            (void)route_id;
            if (const Json* list = find_array(route, "line_segments"))
                for (const Json& segment : *list)
                    if (text_of(find(segment, "line_id")) == line_id)
                        if (const std::string* id = find_string(segment, "segment_id"))
                            segments.insert(*id);
        }
    // Built from the project's whole map and not just this line's entries, so any entry that
    // belongs to one of the line's stations resolves. Which line a stop belongs to is decided by
    // its segment.
    if (project.station_entry_to_station_id.is_object())
        for (const auto& [entry_id, station_id] : project.station_entry_to_station_id.items())
            if (station_id.is_string())
                if (const int s = runs.station_index(station_id.get_ref<const std::string&>()); s >= 0)
                    entry_station.emplace(entry_id, s);

    if (!segments.empty() && project.routes.is_object()) {
        for (const auto& [route_id, route] : project.routes.items()) {
            (void)route_id;
            for (std::string_view key : kDirectionKeys) {
                const Json* trains = find_object(route, key);
                if (!trains)
                    continue;
                for (const auto& [train_id, m_train] : trains->items()) {
                    (void)train_id;
                    const Json* stops = find_array(m_train, "stops");
                    if (!stops)
                        continue;
                    runs.start_train();
                    for (const Json& stop : *stops) {
                        const std::string* segment_id = find_string(stop, "segment_id");
                        if (!segment_id || !segments.count(*segment_id) || !counts_as_stop(stop))
                            continue;
                        const std::string* entry_id = find_string(stop, "station_entry_id");
                        const auto it = entry_id ? entry_station.find(*entry_id) : entry_station.end();
                        if (it != entry_station.end())
                            runs.stop_at(it->second, stop);
                    }
                }
            }
        }
    }

    const int n = static_cast<int>(entries->size());
    // Element i is the time between entries i and i + 1. A line with a single entry has no pairs,
    // skips both loops and gets the one value 0.
    std::vector<std::optional<long long>> pair_time(n > 0 ? n - 1 : 0);
    for (int i = 0; i + 1 < n; ++i) {
        const auto there = runs.fastest(i, i + 1);
        const auto back = runs.fastest(i + 1, i);
        // With both directions known, their mean is used: 120 and 125 seconds give 122.5, which is
        // rounded to 122. A single known direction is taken as it is.
        if (there && back)
            pair_time[i] = half_to_even(*there + *back);
        else if (there || back)
            pair_time[i] = there ? there : back;
    }
    // Second pass, for neighbours that no train links directly. Here a and b are the two entries,
    // c is the one before them and d the one after. The exact differences are tried before the
    // halves.
    for (int i = 0; i + 1 < n; ++i) {
        if (pair_time[i])
            continue;
        const int a = i;
        const int b = i + 1;
        const bool has_c = i > 0;
        const bool has_d = i + 2 < n;
        const int c = i - 1;
        const int d = i + 2;
        if (has_c && runs.linked(c, a) && runs.fastest(c, b) && runs.fastest(c, a)) {
            // The run from c passes through a, so the difference is what is left for a to b: 300
            // seconds to b less 180 to a gives 120.
            pair_time[i] = *runs.fastest(c, b) - *runs.fastest(c, a);
        } else if (has_d && runs.linked(b, d) && runs.fastest(a, d) && runs.fastest(b, d)) {
            // The mirror case at the other side: the run from a to d less the run from b to d.
            pair_time[i] = *runs.fastest(a, d) - *runs.fastest(b, d);
        } else if (has_c && runs.fastest_either(c, b)) {
            // Only the whole span from c to b is known, so half of it is assumed for this pair:
            // 240 seconds give 120.
            pair_time[i] = half_to_even(*runs.fastest_either(c, b));
        } else if (has_d && runs.fastest_either(a, d)) {
            pair_time[i] = half_to_even(*runs.fastest_either(a, d));
            // The other half goes to the following pair if that is still open, so the two together
            // cover the span, and the loop then finds that pair filled. A time already known there
            // is kept.
            if (!pair_time[i + 1])
                pair_time[i + 1] = pair_time[i];
        } else {
            // One pair that cannot be settled fails the whole estimate, since every later sum
            // would depend on it. No values have been added at this point.
            result.error = kMissingTimes;
            return result;
        }
    }

    // Each pair has a time by now, because the loop above either filled it or returned. Pair times
    // of 120 and 90 give the values 0, 120 and 210.
    long long sum = 0;
    result.values.push_back(0);
    for (const auto& time : pair_time) {
        sum += *time;
        result.values.push_back(sum);
    }
    return result;
}

// Matches values to entries by position, so the list must come from the line as it stands now. If
// the lengths differ, only the common part is written and further entries keep what they had.
void write_running_times(QuorelProject& project, const std::string& line_id, const std::vector<long long>& values) {
    Json* line = find_object(project.lines, line_id);
    Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return;
    for (std::size_t k = 0; k < entries->size() && k < values.size(); ++k)
        (*entries)[k]["absolute_standard_running_time"] = values[k];
}

} // namespace network_edits
