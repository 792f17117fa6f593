// The timeline's train assignment dialog: a keystroke in its filter, and a
// toggle of its show-assigned box, against the collection it runs once when
// it opens.

#include <cstdio>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include "bench_registry.h"
#include "bench_timing.h"
#include "core/project.h"
#include "project_generator.h"
#include "timeline/add_train_to_operation_dialog.h"

namespace bench {
namespace {

void run_assignment_benchmark(bool quick) {
    const int reps = quick ? 3 : 10;
    std::fprintf(stderr, "[timeline_assignment] generating (40 stations, 2000 trains)...\n");
    GeneratedProject generated = generate_project({.lines = 1,
                                                   .stations_per_line = 40,
                                                   .trains_per_direction = 1000,
                                                   .diagrams = 1,
                                                   .through_routes = false});
    const long long trains = generated.diagram_trains;
    const std::string diagram_id = generated.diagram_ids.front();
    QuorelProject project(std::move(generated.data));
    const Json& diagram = project.diagrams[diagram_id];
    const std::string group_id = diagram["operation_groups_order"][0].get<std::string>();
    const std::string op_id = diagram["operation_groups"][group_id]["operations"][0].get<std::string>();

    // A blank space at 00:00 with no preceding train: every train of the
    // diagram is read, and every one is a candidate once assigned trains show.
    std::unique_ptr<AddTrainToOperationDialog> dialog;
    const double open = best_of(reps, [&] {
        dialog = std::make_unique<AddTrainToOperationDialog>(nullptr, &project, diagram_id, op_id, 0);
    });
    const double collection = best_of(reps, [&] { dialog->_prepare_candidates(); });
    dialog->chk_show_assigned->setChecked(true);
    // The number every train's begins with: the list fills to its limit.
    const QString first = dialog->list_trains->item(0)->data(Qt::UserRole).toMap().value("train_number").toString().left(1);
    const double keystroke = best_after(
        reps, [&] { dialog->txt_search->setText(QString()); }, [&] { dialog->txt_search->setText(first); });
    const int rows = dialog->list_trains->count();
    // A narrowing keystroke that leaves a few rows.
    const QString narrow = dialog->list_trains->item(0)->data(Qt::UserRole).toMap().value("train_number").toString();
    const double narrowing = best_after(
        reps, [&] { dialog->txt_search->setText(first); }, [&] { dialog->txt_search->setText(narrow); });
    const int narrow_rows = dialog->list_trains->count();
    dialog->txt_search->setText(QString());
    const double toggle = best_after(
        reps, [&] { dialog->chk_show_assigned->setChecked(false); }, [&] { dialog->chk_show_assigned->setChecked(true); });

    std::printf("\nTimeline assignment dialog: %lld diagram trains, %zu prepared; best of %d\n", trains,
                dialog->prepared.size(), reps);
    std::printf("  opening (dialog built, list filled)      %8.3f ms\n", open * 1e3);
    std::printf("  opening collection                       %8.3f ms\n", collection * 1e3);
    std::printf("  keystroke (%2d rows listed)               %8.3f ms\n", rows, keystroke * 1e3);
    std::printf("  narrowing keystroke (%2d rows listed)     %8.3f ms\n", narrow_rows, narrowing * 1e3);
    std::printf("  show-assigned toggle                     %8.3f ms\n", toggle * 1e3);
    const double r1 = keystroke / collection, r2 = toggle / collection;
    std::printf("Target\n");
    std::printf("  keystroke <= 0.3 x the opening collection:  %5.3f %s\n", r1, verdict(r1 <= 0.3));
    std::printf("  toggle <= 0.3 x the opening collection:     %5.3f %s\n", r2, verdict(r2 <= 0.3));
}

} // namespace

QUOREL_BENCH_SECTION("timeline_assignment", 41, run_assignment_benchmark);

} // namespace bench
