#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "core/project.h"
#include "core/reclaimer.h"
#include "dialogs/operation_edits.h"
#include "project_generator.h"

namespace bench {
namespace {

// Deleting a group of operations: one pass over the diagram's trains and one
// lookup rebuild, however many operations the group holds.
void run_operation_group_benchmark(bool quick) {
    const int reps = quick ? 2 : 5;
    ProjectGeneratorParams params;
    params.lines = 1;
    params.stations_per_line = 25;
    params.trains_per_direction = 2000;
    params.diagrams = 1;
    params.through_routes = false;
    params.operations_per_group = 200;
    std::fprintf(stderr, "[operation_group] generating (2000 trains per direction)...\n");
    GeneratedProject generated = generate_project(params);
    const std::string diagram_id = generated.diagram_ids.at(0);
    QuorelProject base(std::move(generated.data));

    const Json& diagram = base.diagrams.at(diagram_id);
    const std::string group_id = diagram.at("operation_groups_order").at(0).get<std::string>();
    const std::size_t group_size = diagram.at("operation_groups").at(group_id).at("operations").size();

    std::unique_ptr<QuorelProject> project;
    const double lookup = best_after(reps, [] {}, [&] { base._build_operation_train_lookup(); });
    // The removed entries are destroyed on the reclaimer's thread, which the
    // window does not wait for: each delete starts once it is idle, and the
    // worker's own time is reported beside.
    double remove = std::numeric_limits<double>::infinity();
    double worker = 0;
    for (int i = 0; i < reps; ++i) {
        project = std::make_unique<QuorelProject>(base);
        reclaimer::wait_idle();
        const double worker_before = reclaimer::busy_seconds();
        const Clock::time_point start = Clock::now();
        operation_edits::delete_operation_group(*project, diagram_id, group_id);
        remove = std::min(remove, seconds_since(start));
        reclaimer::wait_idle();
        worker = std::max(worker, reclaimer::busy_seconds() - worker_before);
    }

    std::printf("\nOperation editor: group of %zu operations in a diagram of %d trains per route and direction; "
                "best of %d\n",
                group_size, params.trains_per_direction, reps);
    std::printf("  _build_operation_train_lookup            %8.2f ms\n", lookup * 1e3);
    std::printf("  deleting the group                       %8.2f ms  %5.2f x lookup\n", remove * 1e3,
                remove / lookup);
    std::printf("    the reclaimer destroying the removed entries on its thread, not waited for: %8.2f ms\n",
                worker * 1e3);
    std::printf("Target\n  delete group <= 3 x lookup: %5.2f %s\n", remove / lookup, verdict(remove / lookup <= 3.0));
}

} // namespace

QUOREL_BENCH_SECTION("operation_group", 64, run_operation_group_benchmark);

} // namespace bench
