#include "bench_registry.h"
#include "bench_timing.h"

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "dialogs/route_stops.h"

namespace bench {
namespace {

volatile long long g_sink = 0;

std::string two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string clock_time(int minutes) {
    return two(minutes / 60) + ":" + two(minutes % 60) + ":00";
}

// One line of 58 entries and a route of three segments over it (20 + 20 + 20
// positions, the junctions twice), with `trains` trains per direction that run
// the whole route and stop everywhere.
QuorelProject three_segment_route(int trains) {
    Json data = Json::parse(R"({"metadata": {"project_schema_version": "2026.10.001"},
        "entities": {"lines": [], "stations": {}, "routes": []}})");
    Json line = Json::parse(R"({"line_id": "L", "station_entries": []})");
    for (int i = 0; i < 58; ++i) {
        const std::string id = "e" + std::to_string(i);
        line["station_entries"].push_back(Json{{"station_entry_id", id}, {"station_id", "S" + std::to_string(i)}});
        data["entities"]["stations"]["S" + std::to_string(i)] = Json{{"station_id", "S" + std::to_string(i)}};
    }
    data["entities"]["lines"].push_back(line);
    Json route = Json::parse(R"({"route_id": "r", "line_segments": [
        {"segment_id": "s1", "line_id": "L", "start_station_entry": "e0", "end_station_entry": "e19"},
        {"segment_id": "s2", "line_id": "L", "start_station_entry": "e19", "end_station_entry": "e38"},
        {"segment_id": "s3", "line_id": "L", "start_station_entry": "e38", "end_station_entry": "e57"}],
        "inbound_trains": {}, "outbound_trains": {}, "trains_by_diagram": {}})");
    const char* segments[] = {"s1", "s2", "s3"};
    for (const bool inbound : {false, true}) {
        Json& masters = route[inbound ? "inbound_trains" : "outbound_trains"];
        for (int t = 0; t < trains; ++t) {
            Json stops = Json::array();
            int idx = 0;
            for (int k = 0; k < 3; ++k) {
                const int seg = inbound ? 2 - k : k;
                for (int i = 0; i < 20; ++i) {
                    const int entry = inbound ? 19 * (seg + 1) - i : 19 * seg + i;
                    const int minute = 300 + t % 600 + idx * 2;
                    Json stop = Json::object();
                    stop["segment_id"] = segments[seg];
                    stop["station_entry_id"] = "e" + std::to_string(entry);
                    stop["track_id"] = nullptr;
                    stop["arrival_time"] = i == 0 ? Json(nullptr) : Json(clock_time(minute));
                    stop["departure_time"] = i == 19 ? Json(nullptr) : Json(clock_time(minute + 1));
                    stop["stop_type"] = 1;
                    ++idx;
                    stops.push_back(std::move(stop));
                }
            }
            masters["t" + std::to_string(t)] = Json{{"train_number", std::to_string(t)}, {"stops", std::move(stops)}};
        }
    }
    data["entities"]["routes"].push_back(route);
    QuorelProject project(std::move(data));
    // Positions as the grid numbers them when it loads the route.
    for (const char* key : {"inbound_trains", "outbound_trains"})
        for (auto& [id, train] : project.routes["r"][key].items()) {
            int idx = 0;
            for (Json& stop : train["stops"])
                stop["stop_idx"] = idx++;
        }
    return project;
}

// Rebuilds every train's stops by moving them into a new list: what any
// rewriting has to do at least.
void plain_pass(QuorelProject& project) {
    Json& route = project.routes["r"];
    for (const char* key : {"inbound_trains", "outbound_trains"})
        for (auto& [id, train] : route[key].items()) {
            Json& stops = train["stops"];
            Json rebuilt = Json::array();
            for (Json& stop : stops)
                rebuilt.push_back(std::move(stop));
            g_sink = g_sink + static_cast<long long>(rebuilt.size());
            stops = std::move(rebuilt);
        }
}

// The fastest run of the work on fresh copies of the project.
// The same, reading each stop's entry id on the way: the least that any
// rewriting that matches stops to positions has to do.
void reading_pass(QuorelProject& project) {
    Json& route = project.routes["r"];
    for (const char* key : {"inbound_trains", "outbound_trains"})
        for (auto& [id, train] : route[key].items()) {
            Json& stops = train["stops"];
            Json rebuilt = Json::array();
            for (Json& stop : stops) {
                const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
                g_sink = g_sink + static_cast<long long>(entry ? entry->size() : 0);
                rebuilt.push_back(std::move(stop));
            }
            stops = std::move(rebuilt);
        }
}

template <class Work>
double timed_on_copy(const QuorelProject& base, int reps, Work&& work) {
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        QuorelProject copy = base;
        const Clock::time_point start = Clock::now();
        work(copy);
        best = std::min(best, seconds_since(start));
    }
    return best;
}

struct RewriteTimes {
    double plain, reading, edit, split, erase;
};

RewriteTimes time_rewrites(int trains, int reps) {
    const QuorelProject base = three_segment_route(trains);
    RewriteTimes t;
    t.plain = timed_on_copy(base, reps, [](QuorelProject& p) { plain_pass(p); });
    t.reading = timed_on_copy(base, reps, [](QuorelProject& p) { reading_pass(p); });
    const Json middle = base.routes.at("r").at("line_segments").at(1);
    t.edit = timed_on_copy(base, reps, [&](QuorelProject& p) { route_stops::edit_segment(p, "r", 1, middle); });
    t.split = timed_on_copy(base, reps,
                            [](QuorelProject& p) { route_stops::split_segment(p, "r", 0, "e10", "P", "Q"); });
    t.erase = timed_on_copy(base, reps, [](QuorelProject& p) { route_stops::delete_segment(p, "r", 1); });
    return t;
}

void run_rewriting(bool quick) {
    const int reps = quick ? 2 : 3;
    const RewriteTimes small = time_rewrites(200, reps);
    const RewriteTimes large = time_rewrites(quick ? 600 : 2000, reps);
    std::printf("\nSegment stop rewriting: route of 3 segments, 60 positions; best of %d\n", reps);
    for (const auto& [label, s, l] : {std::tuple{"no-op edit of the middle segment", small.edit, large.edit},
                                      std::tuple{"split of the first segment", small.split, large.split},
                                      std::tuple{"delete of the middle segment", small.erase, large.erase}})
        std::printf("  %-34s %8.2f ms  %5.2f x plain  %5.2f x reading  (200 trains: %6.2f ms, growth %5.2f x)\n",
                    label, l * 1e3, l / large.plain, l / large.reading, s * 1e3, l / s);
    std::printf("  plain pass (moves only)            %8.2f ms  (200 trains: %6.2f ms)\n", large.plain * 1e3,
                small.plain * 1e3);
    std::printf("  reading pass (moves + entry id)    %8.2f ms  (200 trains: %6.2f ms)\n", large.reading * 1e3,
                small.reading * 1e3);
}

double time_undo_redo(const QuorelProject& base, int events) {
    QuorelProject project = base;
    EventList step;
    const Json& masters = project.routes.at("r").at("outbound_trains");
    for (const auto& [id, train] : masters.items()) {
        for (const Json& stop : train.at("stops")) {
            if (static_cast<int>(step.size()) >= events)
                break;
            Json changed = stop;
            changed["track_id"] = "1";
            step.push_back(std::make_shared<ChangeTrainStopEvent>("r", "outbound", id, stop.at("stop_idx").get<int>(),
                                                                  stop, changed));
        }
        if (static_cast<int>(step.size()) >= events)
            break;
    }
    HistoryManager history;
    history.push_events(std::move(step));
    const Clock::time_point start = Clock::now();
    const bool ok = history.undo(project) && history.redo(project);
    const double elapsed = seconds_since(start);
    if (!ok)
        std::printf("  undo or redo failed\n");
    return elapsed;
}

void run_undo_check(bool quick) {
    const auto previous = message_hooks::set_message_hook({});
    const QuorelProject base = three_segment_route(quick ? 200 : 600);
    const int large_count = quick ? 6000 : 30000;
    const double small = time_undo_redo(base, large_count / 10);
    const double large = time_undo_redo(base, large_count);
    std::printf("\nUndo check of stop steps on that route\n");
    std::printf("  undo + redo of %5d ChangeTrainStopEvents %8.2f ms\n", large_count / 10, small * 1e3);
    std::printf("  undo + redo of %5d ChangeTrainStopEvents %8.2f ms  %5.2f x\n", large_count, large * 1e3,
                large / small);
    message_hooks::set_message_hook(previous);
}

} // namespace

QUOREL_BENCH_SECTION("segment_rewriting", 62, run_rewriting);
QUOREL_BENCH_SECTION("stop_undo_check", 63, run_undo_check);

} // namespace bench
