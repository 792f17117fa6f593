/*
 * Times the duplication and the deletion of a whole diagram in a project of about a million stops.
 * One rebuild of the operation lookup on the same project is the yardstick, and the targets are
 * stated as multiples of it. A missed target is printed and does not stop the run.
 */
#include "bench_registry.h"
#include "bench_timing.h"

#include <cstdio>
#include <string>

#include "core/project.h"
#include "dialogs/diagram_edits.h"
#include "project_generator.h"

namespace bench {
namespace {

const char* verdict(bool ok) {
    return ok ? "ok" : "MISSED";
}

void run_master_data_benchmark(bool quick) {
    const int reps = quick ? 2 : 5;
    ProjectGeneratorParams params;
    params.diagrams = 3;
    params.trains_per_direction = trains_per_direction_for(params, 1'000'000);
    std::fprintf(stderr, "[master_data] generating (about 1M stops, 3 diagrams)...\n");
    GeneratedProject generated = generate_project(params);
    const std::string source = generated.diagram_ids.at(0);
    const long long stops = generated.stops;
    const long long d_trains = generated.diagram_trains;
    QuorelProject project(std::move(generated.data));

    const double lookup = best_after(reps, [] {}, [&] { project._build_operation_train_lookup(); });
    const std::string copy_id = "bench_copy";
    bool copied = false;
    // Deletes the copy if there is one. `copied` has to follow each duplicate and delete below, or
    // a setup would delete a missing diagram or duplicate onto an id in use.
    auto drop_copy = [&] {
        if (copied)
            diagram_edits::delete_diagram(project, copy_id);
        copied = false;
    };
    const double duplicate = best_after(reps, drop_copy, [&] {
        diagram_edits::duplicate_diagram(project, source, copy_id, "copy", "c");
        copied = true;
    });
    // Drops first because the duplicate measurement leaves its last copy behind.
    auto make_copy = [&] {
        drop_copy();
        diagram_edits::duplicate_diagram(project, source, copy_id, "copy", "c");
        copied = true;
    };
    const double remove = best_after(reps, make_copy, [&] {
        diagram_edits::delete_diagram(project, copy_id);
        copied = false;
    });

    std::printf("\nDiagram editor: %lld stops, %lld diagram trains in 3 diagrams; best of %d\n", stops, d_trains, reps);
    std::printf("  _build_operation_train_lookup            %8.2f ms\n", lookup * 1e3);
    std::printf("  duplicating the first diagram            %8.2f ms  %5.2f x lookup\n", duplicate * 1e3,
                duplicate / lookup);
    std::printf("  deleting a diagram                       %8.2f ms  %5.2f x lookup\n", remove * 1e3, remove / lookup);
    // A ratio right at the limit passes. With a lookup of 50 ms, a duplicate of 180 ms gives 3.60
    // and is ok; 210 ms gives 4.20 and is MISSED.
    std::printf("Target\n  duplicate <= 4 x lookup: %5.2f %s\n  delete <= 2 x lookup: %5.2f %s\n",
                duplicate / lookup, verdict(duplicate / lookup <= 4.0), remove / lookup,
                verdict(remove / lookup <= 2.0));
}

} // namespace

QUOREL_BENCH_SECTION("master_data", 60, run_master_data_benchmark);

} // namespace bench
