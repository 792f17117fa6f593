/*
 * Times duplicating one train many times over, with the undo and redo of that step, against one
 * reload of the resulting grid. The benchmark first shifts the train of column 0 to start at
 * 06:00, so that the time limit alone sets how many copies fit, then calls run_copies for 108 and
 * for 1080 minutes. Both calls share one project, history and model, which works because
 * run_copies undoes each duplication before it goes on.
 */
#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "project_generator.h"
#include "timetable/dialogs.h"
#include "timetable/model.h"

namespace bench {
namespace {

// Times are in seconds, each the fastest of its repetitions, and so may come from different ones.
struct Figures {
    double duplicate = 0, undo = 0, redo = 0;
    // update_data of the grid that the duplication left.
    double reload = 0;
    std::size_t copies = 0;
};

// Duplicates the first train once a minute for `minutes` minutes after 06:00
// (the train is moved to start at 06:00 first), undoes and redoes it, and
// leaves the grid as it was. Each figure is the best of `reps`.
Figures run_copies(QuorelProject& project, HistoryManager& history, TimetableModel& model, const std::string& route_id,
                   const std::string& diagram_id, int minutes, int reps) {
    Figures f;
    // Infinity lets the first repetition's time win every std::min; the default of 0 would never
    // be replaced.
    f.duplicate = f.undo = f.redo = f.reload = std::numeric_limits<double>::infinity();
    // The limit is in seconds of the day: 108 minutes give 21600 + 6480 = 28080, which is 07:48,
    // and 1080 minutes give 86400, which is midnight.
    const long long limit = 6 * 3600 + static_cast<long long>(minutes) * 60;
    for (int i = 0; i < reps; ++i) {
        model.update_data(route_id, diagram_id, "outbound");
        const std::size_t columns = model.train_ids().size();
        Clock::time_point start = Clock::now();
        duplicate_trains(model, {0}, 1, false, 1, 0, limit);
        f.duplicate = std::min(f.duplicate, seconds_since(start));
        // Counted from the columns before and after, so the printed number is what was really
        // added and not what was asked for.
        f.copies = model.train_ids().size() - columns;
        start = Clock::now();
        // Timed while the copies are still in the grid, since this reload is the yardstick for a
        // grid of that size. After the undo it would measure the smaller one.
        model.update_data(route_id, diagram_id, "outbound");
        f.reload = std::min(f.reload, seconds_since(start));
        // The model reloads itself on the history's signals.
        start = Clock::now();
        history.undo(project);
        f.undo = std::min(f.undo, seconds_since(start));
        start = Clock::now();
        history.redo(project);
        f.redo = std::min(f.redo, seconds_since(start));
        // Takes out what the redo put back, untimed. Without it the next repetition would start
        // from a grid that already holds the copies, and so would the larger run.
        history.undo(project);
    }
    return f;
}

void run_grid_duplicate_benchmark(bool quick) {
    const int reps = quick ? 2 : 5;
    const ProjectGeneratorParams params = grid_bench_params();
    std::fprintf(stderr, "[grid_duplicate] generating (60 positions, 2000 trains per direction)...\n");
    GeneratedProject generated = generate_project(params);
    const std::string route_id = generated.routes.at(0).route_id;
    const std::string diagram_id = generated.diagram_ids.at(0);
    QuorelProject project(std::move(generated.data));
    // Declared before the model, which is given its address, so that it is destroyed after it.
    HistoryManager history;
    TimetableModel model(&project, &history);
    model.update_data(route_id, diagram_id, "outbound");

    // The first column's train is made to start at 06:00.
    Json& first = *project.find_master_train(route_id, "outbound", *model.train_id_at(0));
    // Stays empty if no stop has a readable time; value_or then makes the shift 0.
    std::optional<long long> earliest;
    for (const Json& stop : first.at("stops"))
        for (const char* key : {"departure_time", "arrival_time"})
            if (const std::string* t = jsonutil::find_string(stop, key))
                if (const auto s = duplication::_time_to_seconds(*t))
                    earliest = earliest ? std::min(*earliest, *s) : *s;
    // Whole minutes, negative for a train that starts later: 05:12 is 18720 s, so (21600 - 18720)
    // / 60 = 48, while 07:00 gives -60. The division drops odd seconds, so a start at 05:10:30
    // moves by 49 minutes to 05:59:30.
    const long long move = (6 * 3600 - earliest.value_or(6 * 3600)) / 60;
    // All times move by the same amount, which keeps the running and waiting times. The change is
    // written straight into the project, past the history, so no undo reverts it; the model picks
    // it up at the update_data that opens run_copies.
    for (Json& stop : first.at("stops"))
        for (const char* key : {"departure_time", "arrival_time"})
            if (Json* t = jsonutil::find(stop, key); t && t->is_string())
                *t = *duplication::_shift_time_str(t->get<std::string>(), move);

    std::fprintf(stderr, "[grid_duplicate] 108 copies...\n");
    const Figures small = run_copies(project, history, model, route_id, diagram_id, 108, reps);
    std::fprintf(stderr, "[grid_duplicate] 1080 copies...\n");
    const Figures big = run_copies(project, history, model, route_id, diagram_id, 18 * 60, reps);

    std::printf("\nDuplicating one train every minute on the grid's route (%zu trains outbound); best of %d\n",
                project.routes.at(route_id).at("outbound_trains").size(), reps);
    for (const Figures* f : {&small, &big}) {
        std::printf("  %zu copies: update_data of the result      %8.2f ms\n", f->copies, f->reload * 1e3);
        std::printf("    duplicating                              %8.2f ms  %5.2f x update_data\n", f->duplicate * 1e3,
                    f->duplicate / f->reload);
        std::printf("    undo                                     %8.2f ms  %5.2f x update_data\n", f->undo * 1e3,
                    f->undo / f->reload);
        std::printf("    redo                                     %8.2f ms  %5.2f x update_data\n", f->redo * 1e3,
                    f->redo / f->reload);
    }
    // Ten times the copies should cost about ten times as much, and 12 leaves some room: 5 ms
    // growing to 55 ms is 11.00 and passes.
    const double growth = big.duplicate / small.duplicate;
    // One verdict covers all three steps of the larger run, so a single one above 4 reloads misses
    // the target.
    std::printf("Target\n  1080 copies: duplicate, undo, redo <= 4 x update_data: %5.2f %5.2f %5.2f %s\n",
                big.duplicate / big.reload, big.undo / big.reload, big.redo / big.reload,
                verdict(big.duplicate <= 4 * big.reload && big.undo <= 4 * big.reload && big.redo <= 4 * big.reload));
    std::printf("  108 -> 1080 copies <= 12 x: %5.2f %s\n", growth, verdict(growth <= 12.0));
}

} // namespace

QUOREL_BENCH_SECTION("grid_duplicate", 12, run_grid_duplicate_benchmark);

} // namespace bench
