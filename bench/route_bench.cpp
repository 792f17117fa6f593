#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/reclaimer.h"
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

// Frees the stops that deleting the middle segment removes (the middle 20 of
// every train), without matching, on this thread: what the deletion would cost
// at least if the window freed them itself (every stop is a map of separately
// allocated keys and values); the deletion hands them to the reclaimer.
void freeing_pass(QuorelProject& project) {
    Json& route = project.routes["r"];
    for (const char* key : {"inbound_trains", "outbound_trains"})
        for (auto& [id, train] : route[key].items()) {
            auto& stops = train["stops"].get_ref<Json::array_t&>();
            stops.erase(stops.begin() + 20, stops.begin() + 40);
        }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum Work { plain, reading, freeing, edit, split, erase, work_count };

// Reads through a buffer well past the size of a last-level cache. Copying
// the project just before a timed run leaves most of a small project in the
// cache and little of a large one, so without this the growth from 200 to 2000
// trains measured the cache rather than the work. The user's project is not in
// the cache either when the editor's button is pressed.
void clear_caches() {
    static std::vector<long long> buffer(std::size_t{96} << 17, 1); // 96 MiB
    long long sum = 0;
    for (std::size_t i = 0; i < buffer.size(); i += 8)
        sum += buffer[i];
    g_sink = g_sink + sum;
}

using Rounds = std::vector<std::array<double, work_count>>;

// Seconds of each work per round, every work on a fresh copy of the project
// and with cleared caches: the time the calling thread (the window's) spends
// in it, and apart from that the reclaimer's time destroying what the work
// handed to it. Each work starts once the reclaimer is idle, so that no
// leftover of an earlier one runs beside it.
// The works take turns within a round, so that a change of the machine's load
// falls on all of them alike and each is compared with the plain pass of its
// own round.
std::pair<Rounds, Rounds> time_rewrites(int trains, int rounds) {
    const QuorelProject base = three_segment_route(trains);
    const Json& segments = base.routes.at("r").at("line_segments");
    const Json middle = segments.at(1);
    std::size_t longest = 0;
    for (std::size_t i = 1; i < segments.size(); ++i)
        if (route_layout::segment_entries(base, segments[i]).size() >
            route_layout::segment_entries(base, segments[longest]).size())
            longest = i;
    const std::vector<std::string> longest_entries = route_layout::segment_entries(base, segments[longest]);
    const std::string split_at = longest_entries.at(longest_entries.size() / 2);
    const std::function<void(QuorelProject&)> works[work_count] = {
        plain_pass,
        reading_pass,
        freeing_pass,
        [&](QuorelProject& p) { route_stops::edit_segment(p, "r", 1, middle); },
        [&](QuorelProject& p) { route_stops::split_segment(p, "r", longest, split_at, "P", "Q"); },
        [](QuorelProject& p) { route_stops::delete_segment(p, "r", 1); },
    };
    Rounds times(static_cast<std::size_t>(rounds));
    Rounds worker_times(static_cast<std::size_t>(rounds));
    for (std::size_t r = 0; r < times.size(); ++r)
        for (std::size_t w = 0; w < work_count; ++w) {
            QuorelProject copy = base;
            reclaimer::wait_idle();
            clear_caches();
            const double worker_before = reclaimer::busy_seconds();
            const Clock::time_point start = Clock::now();
            works[w](copy);
            times[r][w] = seconds_since(start);
            reclaimer::wait_idle();
            worker_times[r][w] = reclaimer::busy_seconds() - worker_before;
        }
    return {times, worker_times};
}

double median_of(const Rounds& times, Work w) {
    std::vector<double> values;
    for (const auto& round : times)
        values.push_back(round[w]);
    return median(values);
}

// The median over the rounds of the work's time against the plain pass of its round.
double median_ratio(const Rounds& times, Work w) {
    std::vector<double> values;
    for (const auto& round : times)
        values.push_back(round[w] / round[plain]);
    return median(values);
}

void run_rewriting(bool quick) {
    const int rounds = quick ? 3 : 9;
    const int many = quick ? 600 : 2000;
    const auto [small, small_worker] = time_rewrites(200, rounds);
    const auto [large, large_worker] = time_rewrites(many, rounds);
    std::printf("\nSegment stop rewriting: route of 3 segments, 60 positions; medians of %d rounds\n", rounds);
    std::printf("  (x plain: against the plain pass of the same round, bound 4; growth from 200 to %d trains%s)\n",
                many, quick ? "" : ", bound 12");
    for (const auto& [label, w] : {std::pair{"no-op edit of the middle segment", edit},
                                   std::pair{"split of the longest segment", split},
                                   std::pair{"delete of the middle segment", erase}}) {
        const double ratio = median_ratio(large, w);
        const double growth = median_of(large, w) / median_of(small, w);
        std::printf("  %-34s %8.2f ms  %5.2f x plain %-6s  %5.2f x reading  (200 trains: %6.2f ms, growth %5.2f x %s)\n",
                    label, median_of(large, w) * 1e3, ratio, verdict(ratio <= 4),
                    ratio / median_ratio(large, reading), median_of(small, w) * 1e3, growth,
                    quick ? "" : verdict(growth <= 12));
    }
    std::printf("  plain pass (moves only)            %8.2f ms  (200 trains: %6.2f ms)\n", median_of(large, plain) * 1e3,
                median_of(small, plain) * 1e3);
    std::printf("  reading pass (moves + entry id)    %8.2f ms  %5.2f x plain  (200 trains: %6.2f ms)\n",
                median_of(large, reading) * 1e3, median_ratio(large, reading), median_of(small, reading) * 1e3);
    std::printf("  freeing the deleted stops here     %8.2f ms  %5.2f x plain  (200 trains: %6.2f ms)\n",
                median_of(large, freeing) * 1e3, median_ratio(large, freeing), median_of(small, freeing) * 1e3);
    std::printf("  the reclaimer destroying the stops the delete removed, on its thread, not waited for:\n"
                "                                     %8.2f ms  (200 trains: %6.2f ms)\n",
                median_of(large_worker, erase) * 1e3, median_of(small_worker, erase) * 1e3);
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
    // Building the step left the small one's events and stops in the cache and
    // little of the large one's; the user's undo comes long after the edit.
    clear_caches();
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
    const int rounds = quick ? 3 : 7;
    // The two sizes take turns, so that a change of the machine's load falls on both.
    std::vector<double> small, large, ratios;
    for (int r = 0; r < rounds; ++r) {
        small.push_back(time_undo_redo(base, large_count / 10));
        large.push_back(time_undo_redo(base, large_count));
        ratios.push_back(large.back() / small.back());
    }
    const double ratio = median(ratios);
    std::printf("\nUndo check of stop steps on that route; medians of %d rounds\n", rounds);
    std::printf("  undo + redo of %5d ChangeTrainStopEvents %8.2f ms\n", large_count / 10, median(small) * 1e3);
    std::printf("  undo + redo of %5d ChangeTrainStopEvents %8.2f ms  %5.2f x %s\n", large_count, median(large) * 1e3,
                ratio, quick ? "" : verdict(ratio <= 12));
    message_hooks::set_message_hook(previous);
}

} // namespace

QUOREL_BENCH_SECTION("segment_rewriting", 62, run_rewriting);
QUOREL_BENCH_SECTION("stop_undo_check", 63, run_undo_check);

} // namespace bench
