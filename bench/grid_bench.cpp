/*
 * Times the reload of a timetable model and the painting of a 1200 x 700 view of it, beside a bare
 * walk over the same stops. One generated route is put into a project; plain_pass walks its
 * outbound trains as the yardstick, then the same route goes through update_data, a table view,
 * direct data() calls and last a snapshot of the cells in sight. The order matters: a model has
 * just one first load to time, and the block in sight is read from a view that has already been
 * laid out. Progress goes to stderr, the figures to stdout.
 */
#include "bench_registry.h"
#include "bench_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include "core/json_util.h"
#include "core/project.h"
#include "project_generator.h"
#include "snapshot_model.h"
#include "timetable/model.h"

namespace bench {
namespace {

// Keeps the compiler from dropping a pass whose result nobody reads.
volatile long long g_sink = 0;

// What any reader of the stops has to do at least: visit each stop of the
// trains and look at the members the grid keys and shows.
long long plain_pass(const Json& masters, const Json* only_ids = nullptr) {
    long long seen = 0;
    auto visit = [&seen](const Json& m_train) {
        const Json* stops = jsonutil::find_array(m_train, "stops");
        if (!stops)
            return;
        for (const Json& stop : *stops) {
            const std::string* entry = jsonutil::find_string(stop, "station_entry_id");
            const std::string* segment = jsonutil::find_string(stop, "segment_id");
            const Json* arrival = jsonutil::find(stop, "arrival_time");
            const Json* departure = jsonutil::find(stop, "departure_time");
            // Each lookup feeds the sum, a missing member counting 0, so that none of them is work
            // without a result. A stop with an 8-character entry id, no segment and both times as
            // strings adds 8 + 0 + 1 + 1 = 10.
            seen += (entry ? entry->size() : 0) + (segment ? segment->size() : 0) + (arrival && arrival->is_string()) +
                    (departure && departure->is_string());
        }
    };
    // With a list of ids, each train is looked up by its key and an id that masters lacks is
    // passed over. The ids must be strings, since get_ref throws on another type.
    if (only_ids) {
        for (const Json& id : *only_ids)
            if (const Json* m = jsonutil::find_object(masters, id.get_ref<const std::string&>()))
                visit(*m);
    } else {
        for (const Json& m_train : masters)
            visit(m_train);
    }
    return seen;
}

void run_grid_benchmark(bool quick) {
    const int reps = quick ? 3 : 10;
    const ProjectGeneratorParams params = grid_bench_params();
    std::fprintf(stderr, "[grid] generating (60 positions, 2000 trains per direction)...\n");
    GeneratedProject generated = generate_project(params);
    const std::string route_id = generated.routes.at(0).route_id;
    const std::string diagram_id = generated.diagram_ids.at(0);
    // The ids above are copied out first, because generated.data is given away here and must not
    // be read afterwards. masters below refers into the project, not to a copy.
    QuorelProject project(std::move(generated.data));
    const Json& masters = project.routes.at(route_id).at("outbound_trains");
    long long stops = 0;
    for (const Json& m : masters)
        stops += static_cast<long long>(m.at("stops").size());

    std::fprintf(stderr, "[grid] update_data...\n");
    const double plain = best_of(reps, [&] { g_sink = g_sink + plain_pass(masters); });
    TimetableModel model(&project, nullptr);
    // Timed by hand and once: a repetition would no longer be the first load of this model. The
    // repeated reloads are measured separately as warm.
    const Clock::time_point first_start = Clock::now();
    model.update_data(route_id, diagram_id, "outbound");
    const double first = seconds_since(first_start);
    const double warm = best_of(reps, [&] { model.update_data(route_id, diagram_id, "outbound"); });

    std::fprintf(stderr, "[grid] painting...\n");
    QTableView view;
    view.setModel(&model);
    view.resize(1200, 700);
    view.show();
    QCoreApplication::processEvents();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&image); // lays the view out once

    // The cells in sight, for the passes beside the painting.
    const CellsInSight sight = cells_in_sight(view);
    const int first_col = sight.first_col, first_row = sight.first_row;
    const int last_col = sight.last_col, last_row = sight.last_row;
    // Both ends of the range are in sight, hence the + 1: columns 0 to 19 are 20 columns.
    const int cols = last_col - first_col + 1, rows = last_row - first_row + 1;
    // A column stands for one train, so the ids of the columns in sight let plain_pass walk just
    // those trains. It still walks all stops of each, whichever rows are in sight.
    Json visible_ids = Json::array();
    for (int c = first_col; c <= last_col; ++c)
        visible_ids.push_back(*model.train_id_at(c));

    // Right after a reload every cache of the model is empty: the usual case.
    auto reload = [&] { model.update_data(route_id, diagram_id, "outbound"); };
    auto paint = [&] { view.render(&image); };
    const double paint_after_reload = best_after(reps, reload, paint);
    // The empty setup leaves the model as the paint before left it, so the gap to
    // paint_after_reload is what the emptied caches cost.
    const double paint_again = best_after(reps, [] {}, paint);
    const double visible_plain = best_of(reps, [&] { g_sink = g_sink + plain_pass(masters, &visible_ids); });

    // The roles asked of each cell. The printed label says 5 roles, and the times per cell cover
    // all of them together, so a change here changes what the figures mean.
    const int roles[] = {Qt::DisplayRole, Qt::ForegroundRole, Qt::BackgroundRole, Qt::TextAlignmentRole, StopTypeRole};
    auto read_cells = [&](int r0, int r1, int c0, int c1) {
        long long n = 0;
        for (int c = c0; c <= c1; ++c)
            for (int r = r0; r <= r1; ++r)
                for (int role : roles)
                    n += model.data(model.index(r, c), role).isValid();
        g_sink = g_sink + n;
    };
    const double visible_cells = best_after(reps, reload, [&] { read_cells(first_row, last_row, first_col, last_col); });
    const int all_rows = model.rowCount(), all_cols = model.columnCount();
    // No reload comes between these runs, unlike the cells in sight above, and there are fewer of
    // them because each one asks every cell of the grid for every role.
    const double all_cells = best_of(quick ? 1 : 3, [&] { read_cells(0, all_rows - 1, 0, all_cols - 1); });

    // The view now shows the values taken from the model for the block in sight. The paint lambda
    // holds the view by reference, so it paints the snapshot from here on, and the render below
    // does the new layout before the clock runs. Any measurement of the real model through this
    // view has to come earlier.
    SnapshotModel snapshot(model, first_row, last_row, first_col, last_col);
    view.setModel(&snapshot);
    view.render(&image);
    const double paint_snapshot = best_after(reps, [] {}, paint);

    // Seconds per cell, all roles included: 0.5 ms over 50 rows x 20 columns is 0.0005 / 1000 s,
    // printed as 500 ns.
    const double per_cell_visible = visible_cells / (static_cast<double>(rows) * cols);
    const double per_cell_all = all_cells / (static_cast<double>(all_rows) * all_cols);
    std::printf("\nTimetable grid: route of %d positions, %zu trains outbound (%lld stops), %d x %d cells; best of %d\n",
                static_cast<int>(model.full_stop_configs.size()), masters.size(), stops, all_rows, all_cols, reps);
    std::printf("  plain pass over the route's stops        %8.2f ms\n", plain * 1e3);
    std::printf("  update_data, first after loading         %8.2f ms  %5.2f x plain\n", first * 1e3, first / plain);
    std::printf("  update_data, again                       %8.2f ms  %5.2f x plain\n", warm * 1e3, warm / plain);
    std::printf("  viewport 1200 x 700: %d rows x %d columns in sight\n", rows, cols);
    std::printf("  plain pass over the stops in sight       %8.3f ms\n", visible_plain * 1e3);
    std::printf("  data() of the cells in sight, 5 roles    %8.3f ms  (%.0f ns per cell, whole grid %.0f ns per cell)\n",
                visible_cells * 1e3, per_cell_visible * 1e9, per_cell_all * 1e9);
    std::printf("  paint right after update_data            %8.2f ms\n", paint_after_reload * 1e3);
    std::printf("  paint again                              %8.2f ms\n", paint_again * 1e3);
    std::printf("  paint of the same values, taken once     %8.2f ms\n", paint_snapshot * 1e3);
    // Just the repeated reload is judged; the first load is printed for information. With a plain
    // pass of 3 ms and a reload of 12 ms the ratio is 4.00, within the target of 5.
    std::printf("Target\n  update_data <= 5 x plain pass: %5.2f %s (first after loading %5.2f)\n", warm / plain,
                verdict(warm / plain <= 5.0), first / plain);
}

} // namespace

QUOREL_BENCH_SECTION("grid", 10, run_grid_benchmark);

} // namespace bench
