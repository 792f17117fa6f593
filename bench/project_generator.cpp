/*
 * Builds a synthetic railway project as JSON from a few size parameters, for benchmarks that need
 * large but regular data. A tree of lines comes first, then the routes over it, then for each
 * route its trains in both directions and, per diagram, the operations that chain those trains
 * together. Random ids, run times and coordinates come from one seeded generator, so equal
 * parameters give an equal project. Making a route's trains also fills the operations of the
 * diagrams and the totals, so the diagrams can be written only after the routes.
 */
#include "project_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <unordered_set>
#include <utility>

#include "core/project.h"

namespace bench {
namespace {

// 62 characters; random_id() takes its remainder by that number, so the two have to change
// together.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Names and kana readings are matched by index, here and in the suffixes below: entry i of one
// list is the reading of entry i of the other. Adding or removing one means doing the same in its
// partner, as the counts are taken from the name lists.
const char* const kNamePrefixes[] = {"北", "南", "東", "西", "中", "新", "上", "下", "本", "大", "小", "高"};
const char* const kKanaPrefixes[] = {"きた", "みなみ", "ひがし", "にし", "なか", "しん",
                                     "かみ", "しも", "もと", "おお", "こ", "たか"};
const char* const kNameSuffixes[] = {"山", "川", "田", "野", "原", "町", "浜", "橋", "台", "沢", "崎", "谷", "森", "島", "岡"};
const char* const kKanaSuffixes[] = {"やま", "かわ", "た", "の", "はら", "まち", "はま", "はし",
                                     "だい", "さわ", "さき", "や", "もり", "しま", "おか"};
const char* const kLineColors[] = {"#e60012", "#0079c2", "#009944", "#f39800", "#9b7cb6", "#00a7db", "#d7003a", "#8f7e00"};

constexpr int kPrefixCount = static_cast<int>(std::size(kNamePrefixes));
constexpr int kSuffixCount = static_cast<int>(std::size(kNameSuffixes));

template <class... Args>
std::string format(const char* pattern, Args... args) {
    // Room for 63 characters and the terminator; snprintf cuts off what goes beyond, so this is
    // for short ids, times and numbers.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// "HH:MM:SS"; the hours go on past 24 after midnight.
std::string clock_text(int seconds) {
    // 88200 seconds give 24 hours, 1470 % 60 = 30 minutes and 0 seconds: "24:30:00".
    return format("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Nearest multiple of 15, but at least 15, so that a run between two stations can't shrink to
// nothing. A run of 105 s at 0.92 is 96.6 s, 6.44 quarters of a minute, and becomes 90.
int round_to_15(double seconds) {
    return std::max(15, static_cast<int>(std::lround(seconds / 15.0)) * 15);
}

// Starts as a plain station with two tracks. make_major() gives it four and takes the signal mark
// away, so no station is both major and a signal station.
struct Station {
    std::string id, name, kana;
    bool major = false;
    bool signal = false;
    int tracks = 2;
    double latitude = 0, longitude = 0;
};

// One place on a line. Two entries of different lines can refer to the same station, which is how
// a junction is expressed.
struct Entry {
    std::string entry_id;
    int station = 0;
    // To the next entry of the line, for a local train.
    int run_seconds = 0;
    // Whole tenths, so that lines_json() adds up distances without rounding errors and divides
    // once per entry.
    int tenths_of_km = 0;
};

struct Line {
    std::string id, name;
    std::vector<Entry> entries;
    // Index into the lines, -1 for the first line. A parent has a smaller index than its child, so
    // it is complete when the child looks up the junction.
    int parent = -1;
    int junction = -1; // the parent's entry at which this line starts
};

struct Segment {
    std::string id;
    int line = 0;
};

// Indices into the route's segments, the network's lines and that line's entries. They stay valid
// when the vectors grow, which pointers would not.
struct Position {
    int segment = 0;
    int line = 0;
    int entry = 0;
};

// A through route holds its junction station twice in a row, once as the last position of the
// first segment and once as the first of the second. Code that walks positions has to expect this
// pair.
struct Route {
    std::string id, name;
    std::vector<Segment> segments;
    std::vector<Position> positions; // in outbound order
};

enum class Kind { Local, Rapid, Express };

// What the trains of one route share: their ids, extents and kinds.
struct TrainSet {
    // These vectors run in parallel: element i belongs to train pair i. route_json() fills the
    // starts and ends while it makes the stops, and diagram_block() relies on them.
    std::vector<std::string> outbound_ids, inbound_ids;
    std::vector<Kind> kinds;
    std::vector<int> last_position; // an outbound train runs positions 0..last
    std::vector<int> outbound_start, inbound_start, inbound_end;
    int cycle = 1; // a set that works outbound i next works outbound i + cycle
};

// Good for one run(), which moves its results out. Numbers are drawn from m_rng in the order of
// the calls, so an added or moved draw changes the ids, times and places that come after it.
class Builder {
public:
    explicit Builder(const ProjectGeneratorParams& p)
        : m_p(p), m_rng(p.seed), m_stations_per_line(std::max(4, p.stations_per_line)) {}

    // The order of the first four steps and the routes is fixed by what they read: routes need the
    // lines, master trains need the train type ids, and the diagram blocks need the diagram ids
    // and the operation lists sized to them.
    GeneratedProject run() {
        build_network();
        build_routes();
        make_train_types();
        make_diagram_ids();

        Json& data = m_out.data;
        data = Json::object();
        data["metadata"] = metadata();
        Json& entities = data["entities"] = Json::object();
        Json agency = Json::object();
        agency["agency_id"] = "bench_agency";
        agency["agency_name"] = "ベンチ鉄道株式会社";
        entities["agencies"] = Json::array({std::move(agency)});
        entities["lines"] = lines_json();
        Json& stations = entities["stations"] = Json::object();
        Json& routes = entities["routes"] = Json::array();
        // Operations per diagram, filled while the routes' trains are made.
        m_operations.assign(m_diagram_ids.size(), Json::object());
        m_operation_groups.assign(m_diagram_ids.size(), Json::array());
        for (std::size_t r = 0; r < m_routes.size(); ++r)
            routes.push_back(route_json(r));
        // Stations last: the junctions became major stations on the way.
        for (const Station& s : m_stations)
            stations[s.id] = station_json(s);
        entities["train_types"] = m_train_types;
        entities["diagrams"] = diagrams_json();
        entities["calendar_periods"] = calendar_json();
        entities["date_exceptions"] = date_exceptions_json();

        m_out.stations = static_cast<long long>(m_stations.size());
        m_out.diagram_ids = m_diagram_ids;
        return std::move(m_out);
    }

private:
    // Draws again if the id was given before, so an id is unique among the random ids of the whole
    // project, whatever it names.
    std::string random_id(int length) {
        for (;;) {
            std::string id;
            id.reserve(static_cast<std::size_t>(length));
            for (int i = 0; i < length; ++i)
                id.push_back(kAlphabet[m_rng() % 62]);
            if (m_used_ids.insert(id).second)
                return id;
        }
    }
    // Both ends are included: uniform(-3, 3) takes a remainder by 7 and gives -3 to 3. `hi` must
    // not be below `lo`. A plain remainder is used instead of a standard distribution, whose
    // results may differ between libraries.
    int uniform(int lo, int hi) { return lo + static_cast<int>(m_rng() % static_cast<unsigned>(hi - lo + 1)); }

    int new_station() {
        const int n = static_cast<int>(m_stations.size());
        // 12 prefixes and 15 suffixes give 180 names before a number is needed. Station 16 has
        // prefix 16 / 15 = 1 and suffix 16 % 15 = 1, 南川; station 180 starts over as 北山2.
        const int combo = n % (kPrefixCount * kSuffixCount);
        const int repeat = n / (kPrefixCount * kSuffixCount);
        Station s;
        s.id = format("st%04d", n + 1);
        s.name = std::string(kNamePrefixes[combo / kSuffixCount]) + kNameSuffixes[combo % kSuffixCount];
        s.kana = std::string(kKanaPrefixes[combo / kSuffixCount]) + kKanaSuffixes[combo % kSuffixCount];
        if (repeat > 0) {
            s.name += std::to_string(repeat + 1);
            s.kana += std::to_string(repeat + 1);
        }
        s.latitude = std::round((35.0 + uniform(0, 999999) / 1e6 * 1.5) * 1e6) / 1e6;
        s.longitude = std::round((139.0 + uniform(0, 999999) / 1e6 * 1.5) * 1e6) / 1e6;
        m_stations.push_back(std::move(s));
        return n;
    }

    void make_major(int station) {
        m_stations[static_cast<std::size_t>(station)].major = true;
        m_stations[static_cast<std::size_t>(station)].signal = false;
        m_stations[static_cast<std::size_t>(station)].tracks = 4;
    }

    void build_network() {
        const int n = m_stations_per_line;
        for (int k = 0; k < std::max(1, m_p.lines); ++k) {
            Line line;
            line.id = format("L%03d", k + 1);
            if (k > 0) {
                line.parent = (k - 1) / 2;
                line.junction = k % 2 == 1 ? n / 3 : (2 * n) / 3;
            }
            for (int e = 0; e < n; ++e) {
                Entry entry;
                entry.entry_id = random_id(12);
                if (e == 0 && line.parent >= 0) {
                    const Line& parent = m_lines[static_cast<std::size_t>(line.parent)];
                    // The branch takes over the parent's station and makes no new one, but keeps
                    // an entry id of its own.
                    entry.station = parent.entries[static_cast<std::size_t>(line.junction)].station;
                } else {
                    entry.station = new_station();
                    if (e % 12 == 7)
                        m_stations.back().signal = true;
                }
                // Comes after the signal mark, which it overrides. On a line of 60, entry 55 is
                // marked as a signal station (55 % 12 = 7) and then becomes major (55 % 5 = 0),
                // while 7, 19, 31 and 43 stay signal stations. Entry 0 of a branch makes the
                // parent's junction major too.
                if (e == 0 || e == n - 1 || e % 5 == 0)
                    make_major(entry.station);
                // 90 to 240 seconds in steps of 15.
                entry.run_seconds = uniform(6, 16) * 15;
                // About one tenth of a kilometre per 6 seconds: 120 s give 17 to 23 tenths. The
                // least is 90 / 6 - 3 = 12, so the distance grows from entry to entry.
                entry.tenths_of_km = entry.run_seconds / 6 + uniform(-3, 3);
                line.entries.push_back(std::move(entry));
            }
            line.name = m_stations[static_cast<std::size_t>(line.entries.back().station)].name + "線";
            m_lines.push_back(std::move(line));
        }
    }

    void build_routes() {
        for (int k = 0; k < static_cast<int>(m_lines.size()); ++k) {
            const Line& line = m_lines[static_cast<std::size_t>(k)];
            Route own;
            own.id = format("R%03d", k + 1);
            own.name = line.name;
            own.segments.push_back({random_id(12), k});
            for (int e = 0; e < static_cast<int>(line.entries.size()); ++e)
                own.positions.push_back({0, k, e});
            m_routes.push_back(std::move(own));
            if (!m_p.through_routes || line.parent < 0)
                continue;
            const Line& parent = m_lines[static_cast<std::size_t>(line.parent)];
            Route through;
            through.id = format("T%03d", k + 1);
            through.name = parent.name + "・" + line.name + "直通";
            through.segments.push_back({random_id(12), line.parent});
            through.segments.push_back({random_id(12), k});
            // The junction is included here and comes again as entry 0 of the branch, so positions
            // 20 and 21 are the same station on different lines.
            for (int e = 0; e <= line.junction; ++e)
                through.positions.push_back({0, line.parent, e});
            for (int e = 0; e < static_cast<int>(line.entries.size()); ++e)
                through.positions.push_back({1, k, e});
            m_routes.push_back(std::move(through));
        }
    }

    const Station& station_at(const Position& p) const {
        const Line& line = m_lines[static_cast<std::size_t>(p.line)];
        return m_stations[static_cast<std::size_t>(line.entries[static_cast<std::size_t>(p.entry)].station)];
    }
    const Entry& entry_at(const Position& p) const {
        return m_lines[static_cast<std::size_t>(p.line)].entries[static_cast<std::size_t>(p.entry)];
    }

    void make_train_types() {
        struct Type {
            const char *name, *short_name, *train_name;
            bool in_service;
            const char *main, *background, *weight, *style;
        };
        // The order counts: master_train() picks ids by index, 0 for locals, 1 for rapids and 2
        // for expresses. The fourth type is in the project but no generated train uses it.
        const Type types[] = {
            {"普通", "普通", nullptr, true, "#333333", "#ffffff", "normal", "solid"},
            {"快速", "快速", nullptr, true, "#e60012", "#ffffff", "normal", "solid"},
            {"特急", "特急", "あおば", true, "#0079c2", "#fff4e0", "bold", "solid"},
            {"回送", "回送", nullptr, false, "#777777", "#f0f0f0", "thin", "dotted"},
        };
        m_train_types = Json::array();
        for (const Type& t : types) {
            Json type = Json::object();
            type["train_type_id"] = random_id(12);
            type["train_type_name"] = t.name;
            type["train_type_short_name"] = t.short_name;
            // The null pointer is tested first because a JSON string can't be made from one.
            type["train_name"] = t.train_name ? Json(t.train_name) : Json(nullptr);
            type["is_in_service"] = t.in_service;
            type["main_color"] = t.main;
            type["background_color"] = t.background;
            type["line_weight"] = t.weight;
            type["line_style"] = t.style;
            // Read before the type is moved into the list on the next line, which leaves `type`
            // without its contents.
            m_train_type_ids.push_back(type["train_type_id"].get<std::string>());
            m_train_types.push_back(std::move(type));
        }
    }

    void make_diagram_ids() {
        for (int d = 0; d < std::max(1, m_p.diagrams); ++d)
            m_diagram_ids.push_back(d == 0 ? "weekday" : d == 1 ? "holiday" : format("special%d", d));
    }

    // Diagram d runs the sets (chains of trains) for which this holds.
    static bool chain_runs(int diagram, int chain) { return diagram == 0 || (chain + diagram) % 4 != 0; }

    Json metadata() const {
        Json m = Json::object();
        m["railroad_id"] = "bench_railway";
        m["railroad_name"] = "ベンチ鉄道";
        m["timetable_revision_date"] = "2026-10-01";
        m["description"] = "性能測定用の合成データ";
        m["license_text"] = "";
        m["timezone"] = "Asia/Tokyo";
        Json publisher = Json::object();
        publisher["publisher_name"] = "Quorel";
        publisher["publisher_url"] = nullptr;
        m["publishers"] = Json::array({std::move(publisher)});
        m["project_schema_version"] = PROJECT_SCHEMA_VERSION;
        return m;
    }

    // The outer tracks 1 and 4 of a four-track station are left to stopping locals. The numbers
    // must be among the track ids that station_json() writes, 1 up to the number of tracks.
    static std::string main_track(const Station& s, bool outbound) {
        if (s.tracks == 4)
            return outbound ? "2" : "3";
        return outbound ? "1" : "2";
    }

    Json lines_json() const {
        Json lines = Json::array();
        for (std::size_t k = 0; k < m_lines.size(); ++k) {
            const Line& line = m_lines[k];
            Json l = Json::object();
            l["line_id"] = line.id;
            l["line_name"] = line.name;
            l["line_type"] = "rail";
            l["line_color"] = kLineColors[k % std::size(kLineColors)];
            l["line_symbol"] = format("%c", 'A' + static_cast<int>(k % 26));
            l["inbound_direction_is_forward_direction"] = true;
            Json& entries = l["station_entries"] = Json::array();
            // Running totals, written before the entry's own values are added, because those lead
            // to the next entry. Entry 0 stands at 0; if it holds 21 tenths and 120 s, entry 1
            // stands at 2.1 km and 120 s. The last entry's values go unused.
            int tenths = 0, seconds = 0;
            for (std::size_t e = 0; e < line.entries.size(); ++e) {
                const Entry& entry = line.entries[e];
                const Station& s = m_stations[static_cast<std::size_t>(entry.station)];
                Json j = Json::object();
                j["station_entry_id"] = entry.entry_id;
                j["station_id"] = s.id;
                // Signal stations get no number, yet they count: the station after entry 7 is
                // number 09, not 08.
                j["station_number"] = s.signal ? Json(nullptr) : Json(format("%c%02d", 'A' + static_cast<int>(k % 26),
                                                                             static_cast<int>(e) + 1));
                j["operating_kilometers"] = tenths / 10.0;
                j["inbound_main_track"] = main_track(s, false);
                j["outbound_main_track"] = main_track(s, true);
                j["absolute_standard_running_time"] = seconds;
                entries.push_back(std::move(j));
                tenths += entry.tenths_of_km;
                seconds += entry.run_seconds;
            }
            l["agency_ids"] = Json::array({"bench_agency"});
            lines.push_back(std::move(l));
        }
        return lines;
    }

    static Json station_json(const Station& s) {
        Json j = Json::object();
        j["station_id"] = s.id;
        j["station_name"] = s.name;
        j["station_name_kana"] = s.kana;
        j["station_initial"] = nullptr;
        j["is_major_station"] = s.major;
        j["is_signal_station"] = s.signal;
        j["show_arrival_time"] = s.major;
        j["show_track_name"] = s.major;
        j["latitude"] = s.latitude;
        j["longitude"] = s.longitude;
        Json& tracks = j["tracks"] = Json::array();
        for (int t = 1; t <= s.tracks; ++t) {
            Json track = Json::object();
            track["track_id"] = std::to_string(t);
            track["track_name"] = std::to_string(t) + "番線";
            track["track_short_name"] = std::to_string(t);
            tracks.push_back(std::move(track));
        }
        return j;
    }

    // Seconds from position p to position q (neighbours, either way) for a
    // local train; the junction of a through route costs nothing.
    int run_between(const Route& route, int p, int q) const {
        // The time is kept with the earlier entry in outbound order. Sorting p and q makes the
        // inbound way find the same entry, so both directions take equally long.
        const Position& a = route.positions[static_cast<std::size_t>(std::min(p, q))];
        const Position& b = route.positions[static_cast<std::size_t>(std::max(p, q))];
        if (a.segment != b.segment)
            return 0;
        return entry_at(a).run_seconds;
    }

    // True for both positions of the junction pair, 20 and 21 in a route of 81, and for no
    // position of a route with one segment.
    static bool is_junction_end(const Route& route, int p) {
        const int n = static_cast<int>(route.positions.size());
        return (p + 1 < n && route.positions[static_cast<std::size_t>(p + 1)].segment != route.positions[static_cast<std::size_t>(p)].segment) ||
               (p > 0 && route.positions[static_cast<std::size_t>(p - 1)].segment != route.positions[static_cast<std::size_t>(p)].segment);
    }

    bool train_stops(const Route& route, Kind kind, int p, int first, int last) const {
        // Ends and junctions come before the kind of train, so even an express stops where it
        // starts, ends or changes line.
        if (p == first || p == last || is_junction_end(route, p))
            return true;
        const Station& s = station_at(route.positions[static_cast<std::size_t>(p)]);
        switch (kind) {
        case Kind::Local: return true;
        case Kind::Rapid: return s.major;
        // Counts entries along the line, not positions of the route. On a line of 60, an express
        // passes major entry 5 and stops at 10.
        case Kind::Express: return s.major && route.positions[static_cast<std::size_t>(p)].entry % 10 == 0;
        }
        return true;
    }

    // The stops of one train over positions `first` to `last` (either order),
    // starting at `start`; returns the time of the last arrival.
    int make_stops(const Route& route, Kind kind, bool outbound, int first, int last, int start, int train_index,
                   Json& stops) {
        const double speed = kind == Kind::Local ? 1.0 : kind == Kind::Rapid ? 0.92 : 0.85;
        const int dwell = kind == Kind::Local ? 30 : kind == Kind::Rapid ? 45 : 60;
        // An inbound train passes a `first` above `last` and walks the positions backwards. The
        // loop has no condition of its own and ends at `last`, after that stop is written.
        const int step = first <= last ? 1 : -1;
        int t = start;
        stops = Json::array();
        stops.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(std::abs(last - first) + 1));
        for (int p = first;; p += step) {
            if (p != first) {
                const int run = run_between(route, p - step, p);
                // A junction change has a run of 0 and must skip the rounding, which would raise
                // it to 15 seconds.
                if (run > 0)
                    t += round_to_15(run * speed);
            }
            const Position& pos = route.positions[static_cast<std::size_t>(p)];
            const Station& s = station_at(pos);
            const bool stops_here = train_stops(route, kind, p, first, last);
            // At a junction the train arrives on one line and leaves on the other.
            const bool junction_arrival = p != last && is_junction_end(route, p) &&
                                          route.positions[static_cast<std::size_t>(p + step)].segment != pos.segment;
            const bool junction_departure = p != first && is_junction_end(route, p) &&
                                            route.positions[static_cast<std::size_t>(p - step)].segment != pos.segment;
            Json arrival = nullptr, departure = nullptr;
            int stop_type = 1;
            if (p == first) {
                // The branches are tried in order, and the ends and the junction must come before
                // the kinds of station, since those stops have one time alone: a departure at the
                // start, an arrival at the end or on entering a junction.
                departure = clock_text(t);
            } else if (p == last || junction_arrival) {
                arrival = clock_text(t);
            } else if (junction_departure) {
                // The waiting time falls between the two junction stops. A local that arrives at
                // 05:40:00 on one line leaves at 05:40:30 on the other.
                t += dwell;
                departure = clock_text(t);
            } else if (s.signal && kind == Kind::Local) {
                // A local waits at a signal station now and then.
                stop_type = train_index % 4 == 0 ? -1 : 0;
                if (stop_type == -1)
                    t += dwell;
                departure = clock_text(t);
            } else if (!stops_here) {
                // A train that passes has its passing time as departure, no arrival and stop type
                // 0.
                departure = clock_text(t);
                stop_type = 0;
            } else if (s.major) {
                arrival = clock_text(t);
                t += dwell;
                departure = clock_text(t);
            } else {
                // A short halt at a lesser station takes 15 seconds and is written with its
                // departure alone.
                t += 15;
                departure = clock_text(t);
            }
            // Four-track stations keep the inner tracks for fast trains.
            const char* track = outbound ? "1" : "2";
            // Outbound locals take 1 and inbound ones 4; rapids and expresses take 2 and 3, the
            // tracks main_track() names as the line's main ones.
            if (s.tracks == 4)
                track = kind == Kind::Local && stop_type == 1 ? (outbound ? "1" : "4") : (outbound ? "2" : "3");

            Json stop = Json::object();
            stop["segment_id"] = route.segments[static_cast<std::size_t>(pos.segment)].id;
            stop["station_entry_id"] = entry_at(pos).entry_id;
            stop["track_id"] = track;
            stop["arrival_time"] = std::move(arrival);
            stop["departure_time"] = std::move(departure);
            stop["stop_type"] = stop_type;
            stops.push_back(std::move(stop));
            ++m_out.stops;
            if (p == last)
                break;
        }
        return t;
    }

    Json route_json(std::size_t r) {
        const Route& route = m_routes[r];
        const int n_positions = static_cast<int>(route.positions.size());
        const int trains = std::max(0, m_p.trains_per_direction);
        // Spreads the departures over 70200 seconds, with 30 seconds as the least distance. 200
        // trains are 351 s apart, rounded to 345; 2000 would be 35.1 s apart and get 30. With no
        // trains, the inner max keeps the division valid.
        const int headway = std::max(30, round_to_15(70200.0 / std::max(1, trains)));

        TrainSet set;
        for (int i = 0; i < trains; ++i) {
            // Six trains make one pattern: 0 is an express, or a rapid on routes under 12
            // positions, 2 and 5 are rapids, 1, 3 and 4 locals. Train 4 is the short working,
            // which turns two thirds of the way along, at position 40 of 60.
            // trains_per_direction_for() depends on this length of six.
            const int pattern = i % 6;
            Kind kind = Kind::Local;
            if (pattern == 0)
                kind = n_positions >= 12 ? Kind::Express : Kind::Rapid;
            else if (pattern == 2 || pattern == 5)
                kind = Kind::Rapid;
            set.kinds.push_back(kind);
            int last = pattern == 4 ? std::max(1, (2 * n_positions) / 3) : n_positions - 1;
            // A short working ends at a station, not between the two lines of a junction.
            while (last < n_positions - 1 && is_junction_end(route, last))
                ++last;
            set.last_position.push_back(last);
            set.outbound_ids.push_back(random_id(16));
            set.inbound_ids.push_back(random_id(16));
        }
        // The longest round trip decides when a set can leave again.
        int full_run = 0;
        for (int p = 1; p < n_positions; ++p)
            full_run += run_between(route, p - 1, p) + 30;
        // The round trip plus the longest turn of 600 + 240 seconds and 300 more, divided by the
        // headway and rounded up. For a full run of 6000 s and a headway of 345 s that is 13140 /
        // 345, so 39: the set of outbound 0 works outbound 39 next.
        set.cycle = std::max(1, (2 * full_run + 600 + 240 + 300 + headway - 1) / headway);
        // Takes the place of the computed cycle. The cycle is also the number of chains and so of
        // operations in the first diagram's group, unless there are fewer trains than that.
        if (m_p.operations_per_group > 0)
            set.cycle = m_p.operations_per_group;

        Json out = Json::object();
        out["route_id"] = route.id;
        out["route_name"] = route.name;
        Json& segments = out["line_segments"] = Json::array();
        for (std::size_t s = 0; s < route.segments.size(); ++s) {
            // The first and last positions of the segment in outbound order give its start and end
            // entries. build_routes() gives each segment at least one position, so both are set
            // after the loop.
            int first = -1, last = -1;
            for (int p = 0; p < n_positions; ++p)
                if (route.positions[static_cast<std::size_t>(p)].segment == static_cast<int>(s)) {
                    if (first < 0)
                        first = p;
                    last = p;
                }
            Json seg = Json::object();
            seg["segment_id"] = route.segments[s].id;
            seg["line_id"] = m_lines[static_cast<std::size_t>(route.segments[s].line)].id;
            seg["start_station_entry"] = entry_at(route.positions[static_cast<std::size_t>(first)]).entry_id;
            seg["end_station_entry"] = entry_at(route.positions[static_cast<std::size_t>(last)]).entry_id;
            segments.push_back(std::move(seg));
        }

        Json& inbound = out["inbound_trains"] = Json::object();
        Json& outbound = out["outbound_trains"] = Json::object();
        set.outbound_start.resize(static_cast<std::size_t>(trains));
        set.inbound_start.resize(static_cast<std::size_t>(trains));
        set.inbound_end.resize(static_cast<std::size_t>(trains));
        for (int i = 0; i < trains; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            const int start = 5 * 3600 + i * headway;
            set.outbound_start[u] = start;
            Json out_stops, in_stops;
            // The outbound train is made first because its arrival fixes when the inbound one
            // leaves, 600, 720 or 840 seconds later by i % 3. The inbound train starts where the
            // outbound one ended, so a short working also comes back from its turning point.
            const int arrival = make_stops(route, set.kinds[u], true, 0, set.last_position[u], start, i, out_stops);
            const int turn = 600 + (i % 3) * 120;
            set.inbound_start[u] = arrival + turn;
            set.inbound_end[u] =
                make_stops(route, set.kinds[u], false, set.last_position[u], 0, arrival + turn, i, in_stops);
            outbound[set.outbound_ids[u]] = master_train(set, i, true, std::move(out_stops), r);
            inbound[set.inbound_ids[u]] = master_train(set, i, false, std::move(in_stops), r);
        }
        // One outbound and one inbound train for each i.
        m_out.master_trains += 2LL * trains;
        m_out.routes.push_back({route.id, static_cast<int>(route.segments.size()), n_positions});

        Json& blocks = out["trains_by_diagram"] = Json::object();
        // Follows the loop over the trains, since the operations take their start and end times
        // from the set. The master trains are shared by the diagrams; a block just lists the ones
        // that run.
        for (std::size_t d = 0; d < m_diagram_ids.size(); ++d)
            blocks[m_diagram_ids[d]] = diagram_block(route, set, static_cast<int>(d), r);
        return out;
    }

    Json master_train(const TrainSet& set, int i, bool outbound, Json stops, std::size_t route_index) const {
        const std::size_t u = static_cast<std::size_t>(i);
        const Kind kind = set.kinds[u];
        const char* suffix = kind == Kind::Express ? "D" : kind == Kind::Rapid ? "F" : "M";
        Json t = Json::object();
        // Odd numbers are outbound, even ones inbound: on the first route, pair 0 gets 1001 and
        // 1002, pair 1 gets 1003 and 1004. Trains are keyed by their random ids, not by this
        // number.
        t["train_number"] = std::to_string((route_index + 1) * 1000 + 2 * u + (outbound ? 1 : 2)) + suffix;
        t["train_type_id"] = m_train_type_ids[kind == Kind::Express ? 2 : kind == Kind::Rapid ? 1 : 0];
        // Expresses are trains 0, 6, 12 and so on, which are numbered 1, 2, 3; the inbound train
        // has the number of its outbound partner.
        t["named_train_number"] = kind == Kind::Express ? Json(i / 6 + 1) : Json(nullptr);
        t["note"] = i % 50 == 7 ? "土曜・休日は一部区間運休" : "";
        t["stops"] = std::move(stops);
        return t;
    }

    // 4, 6, 8 or 10 cars, by the chain alone. The operation and its trains both take their count
    // from here and so agree.
    static int cars_of_chain(int chain) { return 4 + 2 * (chain % 4); }

    // Writes one route's part of one diagram in two passes: first an operation for each chain that
    // runs, then the trains, which refer to those operations. The block is returned, while the
    // operations and their group are left in the members for diagrams_json().
    Json diagram_block(const Route& route, const TrainSet& set, int d, std::size_t route_index) {
        const int trains = static_cast<int>(set.kinds.size());
        const int chains = std::min(set.cycle, trains);
        Json& operations = m_operations[static_cast<std::size_t>(d)];
        // Indexed by chain, with an empty text where the chain does not run in this diagram. The
        // second pass skips the same chains by the same test, so it does not read the empty ones.
        std::vector<std::string> op_ids(static_cast<std::size_t>(chains));
        Json group_ops = Json::array();
        const std::string& origin = station_at(route.positions.front()).name;
        for (int j = 0; j < chains; ++j) {
            if (!chain_runs(d, j))
                continue;
            const std::string id = random_id(16);
            op_ids[static_cast<std::size_t>(j)] = id;
            // Finds the chain's last train, whose inbound arrival ends the operation. With 200
            // trains and a cycle of 39, chain 3 works 3, 42, 81, 120, 159 and 198.
            int last = j;
            while (last + set.cycle < trains)
                last += set.cycle;
            const int cars = cars_of_chain(j);
            Json op = Json::object();
            op["operation_number"] = format("%d%02d", static_cast<int>(route_index) + 1, j + 1);
            op["car_count"] = cars;
            op["min_car_count"] = cars;
            op["max_car_count"] = cars;
            op["main_color"] = "#ffffff";
            op["start_location"] = origin + "車両センター";
            op["start_track"] = format("%d", j % 8 + 1);
            // Ten minutes before the first departure, cut down to the full minute: a train at
            // 05:05:45 gives 04:55:00. The end time below is ten minutes after the last arrival,
            // rounded up, so the operation encloses its trains.
            op["start_time"] = clock_text((set.outbound_start[static_cast<std::size_t>(j)] - 600) / 60 * 60);
            op["end_location"] = origin + "車両センター";
            op["end_track"] = format("%d", j % 8 + 1);
            op["end_time"] = clock_text((set.inbound_end[static_cast<std::size_t>(last)] + 600 + 59) / 60 * 60);
            op["note"] = "";
            Json& stabling = op["temporary_stabling_events"] = Json::array();
            for (int k = 0; k < m_p.stabling_periods_per_operation; ++k) {
                // Period k follows the k-th round trip of the chain. A chain with fewer round
                // trips than periods asked for gets fewer periods.
                const int member = j + k * set.cycle;
                if (member >= trains)
                    break;
                // One minute after the arrival, rounded up to the full minute: 10:00:10 gives
                // 10:02:00. The period lasts 1200 seconds.
                const int start = (set.inbound_end[static_cast<std::size_t>(member)] + 119) / 60 * 60;
                Json period = Json::object();
                period["stabled_location"] = origin + "留置線";
                period["start_time"] = clock_text(start);
                period["end_time"] = clock_text(start + 1200);
                period["formations_can_changed"] = k % 2 == 1;
                period["note"] = "";
                stabling.push_back(std::move(period));
            }
            // The operation is stored under its id, and the group keeps just the id, in chain
            // order.
            operations[id] = std::move(op);
            group_ops.push_back(id);
            ++m_out.operations;
        }
        Json group = Json::object();
        group["operation_group_id"] = random_id(12);
        group["operation_group_name"] = route.name;
        group["main_color"] = kLineColors[route_index % std::size(kLineColors)];
        group["operations"] = std::move(group_ops);
        m_operation_groups[static_cast<std::size_t>(d)].push_back(std::move(group));

        Json block = Json::object();
        Json& inbound = block["inbound_trains"] = Json::array();
        Json& outbound = block["outbound_trains"] = Json::array();
        const std::string& last_name = station_at(route.positions.back()).name;
        for (int i = 0; i < trains; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            // Trains a cycle apart belong to the same chain. The result stays below `chains`, as
            // there are either `cycle` chains or one per train.
            const int chain = i % set.cycle;
            if (!chain_runs(d, chain))
                continue;
            const bool short_working = set.last_position[u] != static_cast<int>(route.positions.size()) - 1;
            const std::string& op_id = op_ids[static_cast<std::size_t>(chain)];
            for (bool is_out : {true, false}) {
                Json t = Json::object();
                t["train_id"] = is_out ? set.outbound_ids[u] : set.inbound_ids[u];
                Json op = Json::object();
                op["operation_id"] = op_id;
                op["formation_is_reversed"] = false;
                t["operations"] = Json::array({std::move(op)});
                t["car_count"] = cars_of_chain(chain);
                // A short working names the station where it turns. Of the others, outbound trains
                // with i % 9 == 4, such as train 13, name the route's last station outright, and
                // the rest have null, so both forms occur in the data.
                if (is_out && short_working)
                    t["destination"] =
                        station_at(route.positions[static_cast<std::size_t>(set.last_position[u])]).name;
                else
                    t["destination"] = is_out && i % 9 == 4 ? Json(last_name) : Json(nullptr);
                Json& subs = t["subsequent_trains"] = Json::array();
                // Links the chain: outbound i goes on as inbound i, and inbound i as outbound i +
                // cycle, if there is such a train. Both are in the same chain and so run in the
                // same diagram, which keeps the link from pointing to a train the diagram lacks.
                if (is_out || i + set.cycle < trains) {
                    Json next = Json::object();
                    next["route_id"] = route.id;
                    next["direction"] = is_out ? "inbound" : "outbound";
                    next["train_id"] = is_out ? set.inbound_ids[u] : set.outbound_ids[u + static_cast<std::size_t>(set.cycle)];
                    subs.push_back(std::move(next));
                }
                (is_out ? outbound : inbound).push_back(std::move(t));
                ++m_out.diagram_trains;
            }
        }
        return block;
    }

    Json diagrams_json() {
        static const char* const names[] = {"平日", "土休日"};
        static const char* const initials[] = {"平", "休"};
        static const char* const colors[] = {"#cccccc", "#ffd0d0"};
        Json diagrams = Json::array();
        for (std::size_t d = 0; d < m_diagram_ids.size(); ++d) {
            Json j = Json::object();
            j["diagram_id"] = m_diagram_ids[d];
            // The tables hold two diagrams; further ones get a name made from their index, so the
            // third is 臨時2.
            j["diagram_name"] = d < 2 ? std::string(names[d]) : format("臨時%d", static_cast<int>(d));
            j["diagram_initial"] = d < 2 ? initials[d] : "臨";
            j["background_color"] = d < 2 ? colors[d] : "#d0e0ff";
            // Moved out, not copied, so this works once and after the routes have filled both
            // lists.
            j["operations"] = std::move(m_operations[d]);
            j["operation_groups"] = std::move(m_operation_groups[d]);
            diagrams.push_back(std::move(j));
        }
        return diagrams;
    }

    Json calendar_json() const {
        const std::string& weekday = m_diagram_ids.front();
        // A project with one diagram uses it at the weekend as well.
        const std::string& holiday = m_diagram_ids.size() > 1 ? m_diagram_ids[1] : weekday;
        Json period = Json::object();
        period["start_date"] = "2026-10-01";
        period["end_date"] = nullptr;
        period["sunday"] = holiday;
        for (const char* day : {"monday", "tuesday", "wednesday", "thursday", "friday"})
            period[day] = weekday;
        period["saturday"] = holiday;
        return Json::array({std::move(period)});
    }

    Json date_exceptions_json() const {
        Json j = Json::object();
        // The listed dates run the second diagram. Without one the object stays empty.
        if (m_diagram_ids.size() > 1)
            for (const char* date : {"2026-11-03", "2026-11-23", "2026-12-31", "2027-01-02"})
                j[date] = m_diagram_ids[1];
        return j;
    }

    ProjectGeneratorParams m_p;
    std::mt19937 m_rng;
    // At least 4, whatever the parameters ask for, so a line has two distinct ends and its thirds
    // fall on valid entries.
    int m_stations_per_line;
    std::unordered_set<std::string> m_used_ids;
    std::vector<Station> m_stations;
    std::vector<Line> m_lines;
    std::vector<Route> m_routes;
    std::vector<std::string> m_diagram_ids;
    std::vector<std::string> m_train_type_ids;
    Json m_train_types;
    // One element per diagram, in the order of m_diagram_ids. The routes add to them in turn.
    std::vector<Json> m_operations, m_operation_groups;
    // The totals grow while the stops, trains and operations are made, so they count what was
    // really written.
    GeneratedProject m_out;
};

} // namespace

GeneratedProject generate_project(const ProjectGeneratorParams& params) {
    GeneratedProject out = Builder(params).run();
    return out;
}

int trains_per_direction_for(ProjectGeneratorParams params, long long target_stops) {
    // The stops of a train depend on its place in a pattern of six.
    params.trains_per_direction = 24;
    // Four whole patterns, so the average is exact for any multiple of six. A route with 60
    // positions has 5 x 60 + 41 = 341 stops per pattern and direction; alone in the project it
    // gives 2728 / 24 = 113.67 stops per train pair, and a target of 1000000 becomes 8798 trains.
    const GeneratedProject probe = generate_project(params);
    const double per_train = static_cast<double>(probe.stops) / params.trains_per_direction;
    return std::max(1, static_cast<int>(std::llround(static_cast<double>(target_stops) / per_train)));
}

ProjectGeneratorParams grid_bench_params() {
    ProjectGeneratorParams params;
    // One line without through routes gives a single route of 60 positions.
    params.lines = 1;
    params.stations_per_line = 60;
    params.trains_per_direction = 2000;
    params.diagrams = 2;
    params.through_routes = false;
    return params;
}

} // namespace bench
