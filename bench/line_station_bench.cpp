/*
 * Times two kinds of work on a generated network, the running-time estimate of a line and the
 * deletion of a station entry or a line, and sets both against a bare read of the stops. The
 * project is built before the clock starts. The printed ratio to the plain pass, more than the
 * milliseconds, tells how much an edit costs beyond reading its data, since machine speed mostly
 * cancels out. Results of the read-only work go into one volatile sink so that the timed work is
 * not optimised away.
 */
#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/network_edits.h"
#include "project_generator.h"

namespace bench {
namespace {

// Volatile, so that the compiler has to carry out the additions and with them the work that yields
// the added values.
volatile long long g_sink = 0;

// What any reader of every stop has to do at least: visit each stop of every
// master train and look at the members the network edits key on.
long long plain_pass(const QuorelProject& project) {
    long long seen = 0;
    for (const auto& [route_id, route] : project.routes.items()) {
        (void)route_id;
        for (const char* key : {"inbound_trains", "outbound_trains"}) {
            const Json* trains = jsonutil::find_object(route, key);
            if (!trains)
                continue;
            for (const auto& [train_id, m_train] : trains->items()) {
                (void)train_id;
                const Json* stops = jsonutil::find_array(m_train, "stops");
                if (!stops)
                    continue;
                for (const Json& stop : *stops) {
                    const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
                    const std::string* segment = jsonutil::find_string(stop, "segment_id");
                    const Json* arrival = jsonutil::find(stop, "arrival_time");
                    const Json* departure = jsonutil::find(stop, "departure_time");
                    // Sums lengths and flags so that the members found are really read. A
                    // generated first stop has two ids of 12 characters, a null arrival and a
                    // departure text, and adds 12 + 12 + 0 + 1 = 25.
                    seen += (entry ? entry->size() : 0) + (segment ? segment->size() : 0) +
                            (arrival && arrival->is_string()) + (departure && departure->is_string());
                }
            }
        }
    }
    return seen;
}


struct EstimateTiming {
    double plain = 0;
    double estimate = 0;
    long long stops = 0;
};

// One line without through routes gives a single route, so the stops grow with `trains` alone.
// Both timings use the same project, which keeps their ratio meaningful. A failing estimate prints
// its error and the measurement goes on.
EstimateTiming time_estimate(int trains, int reps) {
    ProjectGeneratorParams params;
    params.lines = 1;
    params.stations_per_line = 60;
    params.trains_per_direction = trains;
    params.diagrams = 1;
    params.through_routes = false;
    GeneratedProject generated = generate_project(params);
    const QuorelProject project(Json(generated.data));
    const std::string line_id = project.lines_order.at(0).get<std::string>();
    EstimateTiming t;
    t.stops = generated.stops;
    t.plain = best_of(reps, [&] { g_sink = g_sink + plain_pass(project); });
    t.estimate = best_of(reps, [&] {
        const auto estimate = network_edits::estimate_running_times(project, line_id);
        g_sink = g_sink + static_cast<long long>(estimate.values.size());
        if (!estimate.error.empty())
            std::printf("  estimate failed: %s\n", estimate.error.c_str());
    });
    return t;
}

void run_estimate(bool quick) {
    const int reps = quick ? 2 : 5;
    // The small case stays at 200 trains in both modes, as the base of the growth figure. It has
    // 22746 stops; 2000 trains have 227346, so an estimate linear in the stops shows a growth near
    // 10, and near 3 in quick mode with 600 trains.
    const EstimateTiming small = time_estimate(200, reps);
    const EstimateTiming large = time_estimate(quick ? 600 : 2000, reps);
    std::printf("\nRunning-time estimate: line of 60 entries; best of %d\n", reps);
    std::printf("  %5lld stops: plain pass %8.2f ms, estimate %8.2f ms  %5.2f x plain\n", small.stops,
                small.plain * 1e3, small.estimate * 1e3, small.estimate / small.plain);
    std::printf("  %5lld stops: plain pass %8.2f ms, estimate %8.2f ms  %5.2f x plain\n", large.stops,
                large.plain * 1e3, large.estimate * 1e3, large.estimate / large.plain);
    std::printf("  growth of the estimate from 200 trains: %.2f x\n", large.estimate / small.estimate);
}

void run_deletions(bool quick) {
    ProjectGeneratorParams params;
    params.trains_per_direction = trains_per_direction_for(params, quick ? 100'000 : 1'000'000);
    GeneratedProject generated = generate_project(params);
    const QuorelProject base(Json(generated.data));
    const int reps = quick ? 2 : 3;
    const double plain = best_of(reps, [&] { g_sink = g_sink + plain_pass(base); });

    const std::string trunk = base.lines_order.at(0).get<std::string>();
    const std::string branch = base.lines_order.at(base.lines_order.size() - 1).get<std::string>();
    // Runs the edit on a fresh copy of `base` each time, because a deletion can't be repeated on
    // the project it has changed. The copy is made before the clock starts and destroyed after the
    // time is taken, so neither counts.
    const auto timed = [&](auto&& edit) {
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < reps; ++i) {
            QuorelProject copy = base;
            const Clock::time_point start = Clock::now();
            edit(copy);
            best = std::min(best, seconds_since(start));
        }
        return best;
    };
    const double entry = timed([&](QuorelProject& p) { network_edits::delete_station_entry(p, trunk, 5); });
    const double line = timed([&](QuorelProject& p) { network_edits::delete_line(p, branch); });
    std::printf("\nNetwork deletions: %lld stops; best of %d\n", generated.stops, reps);
    std::printf("  plain pass over all stops                %8.2f ms\n", plain * 1e3);
    std::printf("  delete an intermediate entry             %8.2f ms  %5.2f x plain\n", entry * 1e3, entry / plain);
    std::printf("  delete a line                            %8.2f ms  %5.2f x plain\n", line * 1e3, line / plain);
}

} // namespace

QUOREL_BENCH_SECTION("running_time_estimate", 60, run_estimate);
QUOREL_BENCH_SECTION("network_deletions", 61, run_deletions);

} // namespace bench
