// Times typed into the grid come back in the same cells after the project went
// through a file: saved plain or compressed, or written as the automatic backup
// and restored from it.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "grid_fixture.h"
#include "quorel.h"
#include "test_support.h"

using grid_fixture::Grid;
using grid_fixture::network;

namespace {

// The texts of every station row of column `col`, labelled by row.
QStringList station_cells(TimetableModel& model, int col) {
    // Entries follow row order and carry the row's label, so a time that slips from an arrival row
    // to the departure row of the same station changes the list even when its text is the same.
    QStringList cells;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.get_row_info(r).value("kind", "") == "station_time")
            cells << model.headerData(r, Qt::Vertical).toString() + QStringLiteral("=") +
                         model.data(model.index(r, col), Qt::DisplayRole).toString();
    return cells;
}

struct Typed {
    const char* row;
    const char* text;
};

// The `typed` entries go into column 0 in the order given; `first_station_shows_arrival` changes
// the file before the grid is built from it.
struct Case {
    const char* name;
    std::vector<Typed> typed;
    bool first_station_shows_arrival = false;
};

enum class Road { Plain, Compressed, Backup };

QString road_name(Road road) {
    switch (road) {
    case Road::Plain: return QStringLiteral("plain");
    case Road::Compressed: return QStringLiteral("compressed");
    case Road::Backup: return QStringLiteral("backup");
    }
    // No named road gets here; the line gives the function a result on the path after a switch
    // that has no default.
    return {};
}

} // namespace

TEST(GridFileRoundTrip, OneStopTrainsShowTheSameTimesAfterSavingAndLoading) {
    const Case cases[] = {
        {"departure at the first station", {{"甲 [発]", "1000"}}},
        {"departure at a first station shown with arrival times", {{"甲 [発]", "1000"}}, true},
        {"arrival row of an intermediate station", {{"乙 [着]", "1000"}}},
        {"departure row of an intermediate station", {{"乙 [発]", "1000"}}},
        {"both rows of an intermediate station", {{"乙 [着]", "0958"}, {"乙 [発]", "1000"}}},
        {"a station of one row", {{"丙", "1000"}}},
        {"arrival at the end of a segment", {{"丁 [着]", "1000"}}},
    };
    dialog_hooks::ScopedHooks hooks;
    // Accepts the offer that load_project_offering_backup makes on the backup road;
    // `start.restored` is asserted there.
    dialog_hooks::hooks().question = [](const dialog_hooks::QuestionRequest&) { return QMessageBox::Ok; };
    // One directory serves all cases, and the plain and backup roads share the name
    // one_stop.quorel, so each save replaces what an earlier run left.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        for (Road road : {Road::Plain, Road::Compressed, Road::Backup}) {
            SCOPED_TRACE(std::string(c.name) + " / " + road_name(road).toStdString());
            Json file = network();
            if (c.first_station_shows_arrival)
                file["entities"]["stations"]["A"]["show_arrival_time"] = true;
            Grid g(std::move(file));
            g.show();
            for (const Typed& t : c.typed)
                ASSERT_TRUE(g.edit(t.row, 0, QString::fromUtf8(t.text)));
            // Read from the grid before saving: shown text is compared with shown text, so the
            // cases need not spell out how "1000" is displayed.
            const QStringList before = station_cells(*g.model, 0);

            // The ending is all that sets the compressed road apart from the plain one; both make
            // the same calls.
            const QString path =
                dir.filePath(QStringLiteral("one_stop") + (road == Road::Compressed ? ".qrlz" : ".quorel"));
            std::unique_ptr<QuorelProject> loaded;
            if (road == Road::Backup) {
                // The backup tick writes the document beside the file; opening
                // the file offers it and the answer restores it.
                QuorelProject().save_project(path);
                // The file itself was just saved as an empty project, so the typed times can come
                // back from the backup alone.
                g.project->save_project(autobackup_path(path));
                StartupProject start = load_project_offering_backup(path, nullptr, [](const QString&, bool) {});
                ASSERT_TRUE(start.restored);
                loaded = std::move(start.project);
            } else {
                g.project->save_project(path);
                loaded = load_project(path);
            }
            ASSERT_TRUE(loaded);
            // A fresh model and history over the loaded project, so nothing shown can be left over
            // from the grid that was typed into.
            HistoryManager history;
            TimetableModel reloaded(loaded.get(), &history);
            reloaded.update_data(std::string("r1"), std::string("d1"), "outbound");
            EXPECT_EQ(station_cells(reloaded, 0), before);
        }
    }
}
