/*
 * Times painting the timetable view with its own header and delegate, and building and filtering
 * the train picker, each against a plain Qt widget that shows the same content. The view is
 * painted at its first and at its last cells, then a snapshot of the first ones is painted by an
 * ordinary table. time_picker runs on projects of its own with 200 and 2000 trains, to show how
 * the picker's cost grows. Setups such as reloading, scrolling back or clearing the search run
 * before each clock starts, so a figure holds just the step it names.
 */
#include "bench_registry.h"

#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>

#include "bench_timing.h"
#include "core/project.h"
#include "project_generator.h"
#include "snapshot_model.h"
#include "timetable/delegate.h"
#include "timetable/dialogs.h"
#include "timetable/model.h"
#include "timetable/view.h"

namespace bench {
namespace {

// The train count is the one thing that varies, so that a difference between two sizes comes from
// the number of trains alone.
ProjectGeneratorParams grid_params(int trains) {
    ProjectGeneratorParams params;
    params.lines = 1;
    params.stations_per_line = 60;
    params.trains_per_direction = trains;
    params.diagrams = 2;
    params.through_routes = false;
    return params;
}

// Best times in seconds; the plain ones belong to the QListWidget that the picker is compared
// with.
struct PickerTimes {
    double build = 0, build_plain = 0, filter = 0, filter_plain = 0;
};

// The train picker over every train of a route, built and painted once, and
// one keystroke into its search; beside a plain list of the same texts.
PickerTimes time_picker(int trains, int reps) {
    GeneratedProject generated = generate_project(grid_params(trains));
    const std::string route_id = generated.routes.at(0).route_id;
    const std::string diagram_id = generated.diagram_ids.at(0);
    QuorelProject project(std::move(generated.data));
    QImage image(300, 240, QImage::Format_ARGB32_Premultiplied);

    QStringList texts;
    {
        // A throwaway picker supplies the texts, read from the item role Qt::UserRole + 1, so that
        // the plain list gets the same number of rows with the same strings. It is gone before
        // anything is timed.
        TrainPicker probe(nullptr, project, diagram_id, route_id, "outbound", {});
        for (int r = 0; r < probe.list_widget->count(); ++r)
            texts << probe.list_widget->item(r)->data(Qt::UserRole + 1).toString();
    }
    PickerTimes t;
    // The picker lives inside the timed function, so its destruction counts too, as does the
    // list's in the plain counterpart. Neither widget is shown; render() lays it out and paints it
    // into the image.
    t.build = best_of(reps, [&] {
        TrainPicker picker(nullptr, project, diagram_id, route_id, "outbound", {});
        picker.render(&image);
    });
    t.build_plain = best_of(reps, [&] {
        QListWidget list;
        list.resize(300, 220);
        list.addItems(texts);
        list.render(&image);
    });

    // Filtering is timed on one picker that stays alive and has been painted once, so no building
    // falls into those figures.
    TrainPicker picker(nullptr, project, diagram_id, route_id, "outbound", {});
    picker.render(&image);
    QListWidget plain;
    plain.resize(300, 220);
    plain.addItems(texts);
    plain.render(&image);
    // The search is emptied and painted before each timed keystroke. QLineEdit reports a change
    // just when the text differs, so setting "1" over "1" would filter nothing and the later
    // repetitions would time a bare repaint.
    t.filter = best_after(
        reps, [&] { picker.search_edit->setText(QString()); picker.render(&image); },
        [&] {
            picker.search_edit->setText(QStringLiteral("1"));
            picker.render(&image);
        });
    t.filter_plain = best_after(
        reps,
        [&] {
            // The list's counterpart of emptying the search: all rows come back and are painted
            // before the clock runs.
            for (int r = 0; r < plain.count(); ++r)
                plain.item(r)->setHidden(false);
            plain.render(&image);
        },
        [&] {
            // The same filter done by hand, hiding each row whose text has no "1". It sets every
            // row, hidden or not, so the cost follows the length of the list.
            for (int r = 0; r < plain.count(); ++r)
                plain.item(r)->setHidden(!plain.item(r)->text().contains(QLatin1Char('1')));
            plain.render(&image);
        });
    return t;
}

void run_grid_view_benchmark(bool quick) {
    const int reps = quick ? 3 : 10;
    std::fprintf(stderr, "[grid view] generating (60 positions, 2000 trains per direction)...\n");
    GeneratedProject generated = generate_project(grid_params(2000));
    const std::string route_id = generated.routes.at(0).route_id;
    const std::string diagram_id = generated.diagram_ids.at(0);
    QuorelProject project(std::move(generated.data));
    TimetableModel model(&project, nullptr);
    model.update_data(route_id, diagram_id, "outbound");

    std::fprintf(stderr, "[grid view] painting...\n");
    TimetableView view;
    view.setModel(&model);
    view.setVerticalHeader(new TimetableVerticalHeader(&view));
    view.setItemDelegate(new TimetableDelegate(&view));
    model.update_data(route_id, diagram_id, "outbound");
    view.resize(1200, 700);
    view.show();
    QCoreApplication::processEvents();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    // An untimed first paint, so that the layout it brings does not count in the first figure.
    view.render(&image);
    auto paint = [&] { view.render(&image); };
    // Each paint follows a reload, so it cannot profit from values that the paint before it
    // fetched.
    const double first = best_after(reps, [&] { model.update_data(route_id, diagram_id, "outbound"); }, paint);
    // The maximum of a scroll bar depends on the layout, so this comes after the view has been
    // shown and painted.
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const double last = best_after(reps, [&] { model.update_data(route_id, diagram_id, "outbound"); }, paint);
    // Back to the first cells before the range in sight is read: the snapshot must hold the block
    // that was painted for the first figure, or their ratio would compare different cells.
    view.horizontalScrollBar()->setValue(0);
    view.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();

    // The same cells' values taken once, painted by a plain table.
    const CellsInSight sight = cells_in_sight(view);
    SnapshotModel snapshot(model, sight.first_row, sight.last_row, sight.first_col, sight.last_col);
    // A table with Qt's own headers and delegate at the same size. Its values are already taken,
    // so the gap to the real view is the cost of the model, header and delegate.
    QTableView plain;
    plain.setModel(&snapshot);
    plain.resize(1200, 700);
    plain.show();
    QCoreApplication::processEvents();
    plain.render(&image);
    const double taken_once = best_of(reps, [&] { plain.render(&image); });

    std::fprintf(stderr, "[grid view] train picker...\n");
    const PickerTimes small = time_picker(200, reps);
    const PickerTimes large = time_picker(2000, reps);

    std::printf("\nTimetable grid view: %d x %d cells, viewport 1200 x 700; best of %d\n", model.rowCount(),
                model.columnCount(), reps);
    std::printf("  paint with headers and delegate           %8.2f ms\n", first * 1e3);
    std::printf("  the same, scrolled to the last cells       %8.2f ms\n", last * 1e3);
    std::printf("  paint of the same values, taken once       %8.2f ms\n", taken_once * 1e3);
    std::printf("Train picker                          200 candidates   2000 candidates\n");
    std::printf("  build and first paint               %8.2f ms      %8.2f ms\n", small.build * 1e3, large.build * 1e3);
    std::printf("  QListWidget of the same texts       %8.2f ms      %8.2f ms\n", small.build_plain * 1e3,
                large.build_plain * 1e3);
    std::printf("  one filter keystroke                %8.2f ms      %8.2f ms\n", small.filter * 1e3, large.filter * 1e3);
    std::printf("  QListWidget, the same filter        %8.2f ms      %8.2f ms\n", small.filter_plain * 1e3,
                large.filter_plain * 1e3);
    std::printf("Target\n");
    // The target applies to the unscrolled paint: 9 ms against 5 ms for the snapshot is 1.80 and
    // passes.
    std::printf("  viewport paint <= 2 x taken once: %5.2f %s\n", first / taken_once, verdict(first / taken_once <= 2.0));
    std::printf("  last cells <= 1.3 x first: %5.2f %s\n", last / first, verdict(last / first <= 1.3));
    // Judged at 2000 candidates alone; the small size serves the growth figures below.
    std::printf("  picker build <= 3 x list: %5.2f %s; filter <= 3 x list: %5.2f %s\n",
                large.build / large.build_plain, verdict(large.build / large.build_plain <= 3.0),
                large.filter / large.filter_plain, verdict(large.filter / large.filter_plain <= 3.0));
    // Ten times the candidates may cost up to 12 times as much: 4 ms growing to 44 ms is 11.00 and
    // passes, while work that grows with the square would come near 100.
    std::printf("  200 -> 2000 candidates <= 12 x: build %5.2f %s, filter %5.2f %s\n", large.build / small.build,
                verdict(large.build / small.build <= 12.0), large.filter / small.filter,
                verdict(large.filter / small.filter <= 12.0));
}

} // namespace

QUOREL_BENCH_SECTION("grid_view", 11, run_grid_view_benchmark);

} // namespace bench
