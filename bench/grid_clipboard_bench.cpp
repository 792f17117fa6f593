#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>

#include "core/history_manager.h"
#include "core/project.h"
#include "core/reclaimer.h"
#include "project_generator.h"
#include "timetable/model.h"

// Copying a block of the grid and pasting it behind the last real train, with
// the paste's undo and redo, each beside one reload of the grid it leaves.
namespace bench {
namespace {

struct ClipboardFigures {
    double copy = 0, paste = 0, undo = 0, redo = 0;
    double reload_after_copy = 0, reload_after_paste = 0, reload_after_undo = 0, reload_after_redo = 0;
    // The reclaimer's time destroying on its thread what one paste (its read
    // block) and one undo (the stops it took out) handed over, the slowest of
    // the timed repetitions; neither waits for it.
    double paste_worker = 0, undo_worker = 0;
};

QModelIndexList station_block(const TimetableModel& model, int columns) {
    const int first_station_row = TimetableModel::kHeaderRows;
    const int station_rows = static_cast<int>(model.station_rows.size());
    QModelIndexList block;
    for (int c = 0; c < columns; ++c)
        for (int r = first_station_row; r < first_station_row + station_rows; ++r)
            block.push_back(model.index(r, c));
    return block;
}

struct CopyFigures {
    double copy = std::numeric_limits<double>::infinity();
    double reload = std::numeric_limits<double>::infinity();
};

// Copies the station rows of the first `sizes[i]` columns, figures[i] being
// the best copy and reload. A copy changes nothing, so all sizes run in one
// loop, taking turns, each copy followed by a reload of the same grid: a
// change of the machine's load falls on every figure alike, and no copy runs
// on caches warmed by a copy just before it. The clipboard is emptied
// untimed before each copy, so that no copy pays for freeing the block that
// the one before it (of another size) left there.
std::vector<CopyFigures> measure_copies(QuorelProject& project, const std::string& route_id,
                                        const std::string& diagram_id, const std::vector<int>& sizes, int reps) {
    HistoryManager history;
    TimetableModel model(&project, &history);
    auto reload = [&] { model.update_data(route_id, diagram_id, "outbound"); };
    reload();
    std::vector<QModelIndexList> blocks;
    for (int columns : sizes)
        blocks.push_back(station_block(model, columns));
    std::vector<CopyFigures> f(sizes.size());
    for (int i = 0; i < reps; ++i) {
        for (std::size_t s = 0; s < sizes.size(); ++s) {
            QGuiApplication::clipboard()->clear();
            Clock::time_point start = Clock::now();
            model.copy_cells(blocks[s]);
            f[s].copy = std::min(f[s].copy, seconds_since(start));
            start = Clock::now();
            reload();
            f[s].reload = std::min(f[s].reload, seconds_since(start));
        }
    }
    QGuiApplication::clipboard()->clear();
    return f;
}

ClipboardFigures measure(QuorelProject& project, const std::string& route_id, const std::string& diagram_id,
                         int columns, int reps) {
    HistoryManager history;
    TimetableModel model(&project, &history);
    auto reload = [&] { model.update_data(route_id, diagram_id, "outbound"); };
    reload();

    const int first_station_row = TimetableModel::kHeaderRows;
    // The column behind the last real train, found again for each paste: an
    // undo leaves the placeholders that the paste turned into trains as empty
    // trains, so the next paste goes behind those. Pasting at the first
    // column found would land on them, and from the third repetition on a
    // block of 50 columns would append no train and reload nothing.
    auto behind_last_real = [&] {
        int real = 0;
        while (real < model.columnCount() && !is_placeholder_train(*project.find_diagram_train(
                                                 route_id, diagram_id, "outbound", *model.train_id_at(real))))
            ++real;
        return real;
    };

    // What the pastes paste (the copy is timed apart, in measure_copies).
    model.copy_cells(station_block(model, columns));
    ClipboardFigures f;

    // Each paste starts from the grid before it, with the empty trains of the
    // repetitions before it in front. Each work starts once the reclaimer has
    // destroyed what the work before it handed over, so that no work shares
    // the machine with it.
    bool pasted = false;
    int target = 0;
    auto to_before = [&] {
        if (pasted)
            history.undo(project);
        pasted = false;
        target = behind_last_real();
        reclaimer::wait_idle();
    };
    auto to_after = [&] {
        if (!pasted)
            model.paste_cells(model.index(first_station_row, behind_last_real()), std::nullopt, nullptr);
        pasted = true;
        reclaimer::wait_idle();
    };
    double worker_before = -1;
    auto note_worker = [&](double& slowest) {
        reclaimer::wait_idle();
        if (worker_before >= 0)
            slowest = std::max(slowest, reclaimer::busy_seconds() - worker_before);
        worker_before = -1;
    };
    // The undo leaves the last paste on the redo stack, and a new step drops
    // it: that is the last repetition's work, which the first one does not
    // pay, so it is dropped before the clock runs.
    f.paste = best_after(reps, [&] {
        note_worker(f.paste_worker);
        to_before();
        history.clear();
        worker_before = reclaimer::busy_seconds();
    }, [&] {
        model.paste_cells(model.index(first_station_row, target), std::nullopt, nullptr);
        pasted = true;
    });
    note_worker(f.paste_worker);
    f.reload_after_paste = best_of(reps, reload);
    f.undo = best_after(reps, [&] {
        note_worker(f.undo_worker);
        to_after();
        worker_before = reclaimer::busy_seconds();
    }, [&] {
        history.undo(project);
        pasted = false;
    });
    note_worker(f.undo_worker);
    f.reload_after_undo = best_of(reps, reload);
    f.redo = best_after(reps, [&] { to_before(); }, [&] {
        history.redo(project);
        pasted = true;
    });
    f.reload_after_redo = best_of(reps, reload);
    to_before();
    return f;
}

void run_grid_clipboard_benchmark(bool quick) {
    const int reps = quick ? 3 : 7;
    const ProjectGeneratorParams params = grid_bench_params();
    std::fprintf(stderr, "[grid-clipboard] generating (60 positions, 2000 trains per direction)...\n");
    GeneratedProject generated = generate_project(params);
    const std::string route_id = generated.routes.at(0).route_id;
    const std::string diagram_id = generated.diagram_ids.at(0);
    QuorelProject project(std::move(generated.data));

    // The copies first, on the grid as generated.
    std::fprintf(stderr, "[grid-clipboard] copies of 50 and 500 columns...\n");
    const std::vector<CopyFigures> copies = measure_copies(project, route_id, diagram_id, {50, 500}, reps);
    std::fprintf(stderr, "[grid-clipboard] 50 columns...\n");
    ClipboardFigures small = measure(project, route_id, diagram_id, 50, reps);
    std::fprintf(stderr, "[grid-clipboard] 500 columns...\n");
    ClipboardFigures large = measure(project, route_id, diagram_id, 500, reps);
    small.copy = copies[0].copy, small.reload_after_copy = copies[0].reload;
    large.copy = copies[1].copy, large.reload_after_copy = copies[1].reload;

    auto line = [](const char* what, double t, double reload) {
        std::printf("  %-40s %8.2f ms  reload %8.2f ms  %5.2f x\n", what, t * 1e3, reload * 1e3, t / reload);
    };
    std::printf("\nTimetable grid clipboard: 60 positions, 2000 trains outbound; best of %d\n", reps);
    for (const auto& [cols, f] : {std::pair{50, small}, std::pair{500, large}}) {
        std::printf(" block of the station rows by %d columns\n", cols);
        line("copy", f.copy, f.reload_after_copy);
        line("paste behind the last real train", f.paste, f.reload_after_paste);
        std::printf("    the reclaimer destroying the read block on its thread, not waited for: %8.2f ms\n",
                    f.paste_worker * 1e3);
        line("undo of the paste", f.undo, f.reload_after_undo);
        std::printf("    the reclaimer destroying the stops it took out, not waited for: %8.2f ms\n",
                    f.undo_worker * 1e3);
        line("redo of the paste", f.redo, f.reload_after_redo);
    }
    const double copy_ratio = large.copy / large.reload_after_copy;
    const double paste_ratio = large.paste / large.reload_after_paste;
    const double undo_ratio = large.undo / large.reload_after_undo;
    const double redo_ratio = large.redo / large.reload_after_redo;
    std::printf("Targets (500 columns)\n");
    std::printf("  copy <= 2 x reload: %5.2f %s\n", copy_ratio, verdict(copy_ratio <= 2.0));
    std::printf("  paste <= 4 x reload: %5.2f %s\n", paste_ratio, verdict(paste_ratio <= 4.0));
    std::printf("  undo <= 4 x reload: %5.2f %s\n", undo_ratio, verdict(undo_ratio <= 4.0));
    std::printf("  redo <= 4 x reload: %5.2f %s\n", redo_ratio, verdict(redo_ratio <= 4.0));
    for (const auto& [what, a, b] : {std::tuple{"copy", small.copy, large.copy}, std::tuple{"paste", small.paste, large.paste},
                                     std::tuple{"undo", small.undo, large.undo}, std::tuple{"redo", small.redo, large.redo}}) {
        const double growth = b / a;
        std::printf("  %s from 50 to 500 columns <= 12 x: %5.2f %s\n", what, growth, verdict(growth <= 12.0));
    }
}

} // namespace

QUOREL_BENCH_SECTION("grid-clipboard", 12, run_grid_clipboard_benchmark);

} // namespace bench
