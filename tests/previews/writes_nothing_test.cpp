/*
 * Opens the train, operation and timetable previews on a project full of gaps, works their
 * controls and checks that the project is unchanged. sparse_project builds the data; the test
 * copies four views of it, runs the dialogs and compares. The copies must be taken before the
 * first dialog, or a write made on opening would already be in them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QRadioButton>
#include <QTabBar>

#include "common/dialog_hooks.h"
#include "core/json_util.h"
#include "core/project.h"
#include "preview_fixture.h"
#include "previews/operation_detail.h"
#include "previews/station_timetable.h"
#include "previews/train_detail.h"
#include "test_support.h"

namespace {

using preview_fixture::Builder;
using preview_fixture::stop;
using preview_fixture::TrainSpec;
using test_support::parse;

// Records that lack every key a preview falls back on: no names, numbers,
// colours, types, destinations, car counts, stop types, kilometres; links and
// operations that name nothing.
std::unique_ptr<QuorelProject> sparse_project() {
    Builder b;
    // The second entry has no station_entry_id, and no station record is added for its S8. The
    // segment added below ends on that station id in place of an entry id.
    b.data["entities"]["lines"].push_back(parse(R"({"line_id": "L9", "station_entries": [
        {"station_entry_id": "e9", "station_id": "S9"}, {"station_id": "S8"}]})"));
    b.data["entities"]["stations"]["S9"] = parse(R"({"station_id": "S9"})");
    b.data["entities"]["routes"][0]["line_segments"].push_back(
        parse(R"({"segment_id": "s9", "line_id": "L9", "start_station_entry": "e9", "end_station_entry": "S8"})"));
    b.data["entities"]["train_types"].push_back(parse(R"({"train_type_id": "bare"})"));
    b.diagram("d2")["operations"]["opb"] = Json::object();
    b.diagram("d2")["operations"]["opb"]["temporary_stabling_events"] = Json::array({Json::object()});
    // The type "bare" has a record with nothing but its id; none is added for "missing".
    for (const char* type : {"bare", "missing"}) {
        TrainSpec spec;
        spec.train_id = std::string("sparse_") + type;
        spec.master = Json{{"train_type_id", type}};
        spec.master["stops"] = Json::array({parse(R"({"station_entry_id": "e9", "departure_time": "06:00:00"})"),
                                            parse(R"({"segment_id": "s9", "station_id": "S8"})"),
                                            parse(R"({"station_entry_id": "nowhere", "arrival_time": "x"})")});
        spec.diagrams = {"d1", "d2"};
        // sparse_bare names itself as a successor, so following the links has to cope with a
        // cycle.
        spec.diagram_train = parse(R"({"operations": ["opb", {"operation_id": "ghost"}],
            "subsequent_trains": [{"route_id": "R1", "direction": "outbound", "train_id": "sparse_bare"},
                                  {"route_id": "", "direction": null}, {"route_id": "R7", "direction": "inbound",
                                   "train_id": "none"}]})");
        b.train(spec);
    }
    auto project = b.build();
    for (const char* type : {"bare", "missing"}) {
        // The pointer leads into the built project, so the keys vanish from its d1 records; those
        // in d2 stay as built.
        Json* d_train = project->find_diagram_train("R1", "d1", "outbound", std::string("sparse_") + type);
        d_train->erase("car_count");
        d_train->erase("destination");
    }
    return project;
}

TEST(PreviewsWriteNothing, DocumentAndLookupsStayAsTheyWere) {
    auto project = sparse_project();
    const Json dict = project->to_dict();
    const Json routes = project->routes;
    const Json lookup = project->operation_train_lookup.to_json();
    const Json entries = project->station_entry_to_station_id;
    dialog_hooks::ScopedHooks scoped;
    // Answers Rejected at once, so a dialog run through this hook from _open_editor neither waits
    // for input nor counts as accepted.
    dialog_hooks::hooks().exec_dialog = [](QDialog&) { return int(QDialog::Rejected); };
    {
        // The inner scope destroys these dialogs before the comparison, so closing them is covered
        // too.
        TrainDetailPreviewDialog train(nullptr, *project, "R1", "outbound", "sparse_bare");
        train.chk_show_pass->setChecked(true);
        train.chk_show_seconds->setChecked(true);
        TrainDetailPreviewDialog gone(nullptr, *project, "R5", "inbound", "none");
    }
    // sparse_project adds neither d9 nor ghost, so unknown ids reach both the preview and its
    // editor call.
    for (const char* diagram : {"d1", "d2", "d9"})
        for (const char* op : {"opb", "ghost"}) {
            OperationDetailPreviewDialog preview(nullptr, *project, diagram, Json::object(), std::string(op));
            preview._open_editor();
        }
    for (const char* station : {"S9", "S8", "A", "none"}) {
        StationTimetablePreviewDialog board(nullptr, *project, station, std::nullopt, std::string("R1"), "inbound");
        board.chk_non_in_service->setChecked(true);
        board.tab_bar->setCurrentIndex(0);
        // Set between the two tab changes, so the second one runs with the line option on.
        board.radio_line->setChecked(true);
        board.tab_bar->setCurrentIndex(1);
        StationTimetablePreviewDialog other_diagram(nullptr, *project, station, std::string("d9"));
    }
    EXPECT_TRUE(jsonutil::equal_by_value(project->to_dict(), dict));
    EXPECT_EQ(project->routes, routes) << "memory-only keys too";
    EXPECT_EQ(project->operation_train_lookup.to_json(), lookup);
    EXPECT_EQ(project->station_entry_to_station_id, entries);
}

} // namespace
