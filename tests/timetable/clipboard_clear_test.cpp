/*
 * Clears and cuts cells of a timetable grid holding two trains, and checks both the stored
 * document and the undo history. Tests select cells by row and column, call the view directly or
 * through keys and the context menu, and then read the project back. Clearing a time can remove
 * the whole stop, so the checks look at the stops as well as at the cleared values.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include "clipboard_fixture.h"

using namespace clipboard_fixture;
using grid_fixture::GridView;
using grid_fixture::count_of;

namespace {

// Positions of stops along the route, as stop_at() and time() take them. They differ from grid
// rows because a station can have two: B is position 1 but has the rows kBArr = 8 and kBDep = 9.
enum Pos { pA = 0, pB = 1, pC = 2, pDEnd = 3 };

// Replaces the selection with exactly these cells, which need not be adjacent. The current index
// is left as it was.
void select(GridView& g, const std::vector<std::pair<int, int>>& positions) {
    g.view->selectionModel()->clearSelection();
    for (const auto& [row, column] : positions)
        g.view->selectionModel()->select(g.model->index(row, column), QItemSelectionModel::Select);
}

TEST(ClipboardClear, AnyChangeInAColumnDropsItsStopsWithoutTimes) {
    GridView g(two_trains());
    const Json before = g.project->to_dict();
    // Only the number of t2 is selected, yet its stop at C, which has neither arrival nor
    // departure, must go as part of the same change.
    select(g, {{kNumber, 1}});
    // Compared as a difference, so signals sent while the grid was built do not count.
    const int changed_before = g.data_changed;
    ASSERT_TRUE(g.view->clear_selected_cells());
    EXPECT_EQ(g.master("t2")["train_number"], "");
    EXPECT_FALSE(g.stop_at("t2", pC)) << "the passing stop without times goes too";
    // Both changes have to be in this one step, so that a single undo brings back the number and
    // the stop together.
    const EventList& step = g.history.undo_stack().back();
    EXPECT_EQ(count_of<ChangeTrainNumberEvent>(step), 1);
    EXPECT_EQ(count_of<RemoveTrainStopEvent>(step), 1);
    EXPECT_EQ(g.data_changed, changed_before + 1);
    expect_undo_redo(g, before, "number cleared");
    // expect_undo_redo() ends with a redo, so the clear is in force again and has to be undone
    // once more before the old values can be read.
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(g.master("t2")["train_number"], "103");
    EXPECT_EQ(g.stop_at("t2", pC)->at("stop_type"), 0);
}

TEST(ClipboardClear, TheSingleRowOfAStationClearsBothTimes) {
    GridView g(two_trains());
    // C and A have one row each here, B has two. Clearing C therefore empties its arrival and
    // departure together, while kBArr takes only the arrival of B and leaves 08:12:00 as its
    // departure.
    select(g, {{kC, 0}, {kBArr, 0}, {kA, 0}});
    ASSERT_TRUE(g.view->clear_selected_cells());
    EXPECT_FALSE(g.stop_at("t1", pC));
    EXPECT_FALSE(g.stop_at("t1", pA)) << "without times a stop goes, whatever its track";
    ASSERT_TRUE(g.stop_at("t1", pB));
    EXPECT_TRUE(g.stop_at("t1", pB)->at("arrival_time").is_null());
    EXPECT_EQ(g.stop_at("t1", pB)->at("departure_time"), "08:12:00");
    EXPECT_EQ(g.stop_at("t1", pB)->at("track_id"), "b1") << "clearing keeps track and stop type";
}

TEST(ClipboardClear, HeaderFooterListsAndTheirDerivedData) {
    Json file = two_trains();
    // Set in the file before loading, so that t1 starts with t2 as a preceding train. Clearing the
    // continuing train of t2 must then empty that reverse link on t1.
    file["entities"]["routes"][0]["trains_by_diagram"]["d1"]["outbound_trains"][1]["subsequent_trains"] =
        Json::array({make_train_ref("r1", "outbound", "t1")});
    GridView g(file);
    const Json before = g.project->to_dict();
    // Eight cells over two columns in a single clear. The operating days are among them to show
    // that they are passed over without stopping the others from being cleared.
    select(g, {{kOps, 0}, {kCars, 0}, {kType, 0}, {kNamed, 0}, {kDest, 1}, {kContinuing, 1}, {kNote, 0}, {kDays, 0}});
    ASSERT_TRUE(g.view->clear_selected_cells());
    EXPECT_EQ(g.d_train("t1")["operations"], Json::array());
    EXPECT_EQ(g.d_train("t1")["car_count"], nullptr);
    EXPECT_EQ(g.master("t1")["train_type_id"], nullptr);
    EXPECT_EQ(g.master("t1")["named_train_number"], nullptr);
    EXPECT_EQ(g.master("t1")["note"], "");
    EXPECT_EQ(g.d_train("t2")["destination"], nullptr);
    EXPECT_EQ(g.d_train("t2")["subsequent_trains"], Json::array());
    EXPECT_EQ(g.master("t1")["_diagram_ids"], Json::parse(R"(["d1"])")) << "operating days are never cleared";
    // The lookup is derived from the trains' operations, so op4 must leave it when t1 gives the
    // operation up.
    EXPECT_FALSE(jsonutil::find(g.project->operation_train_lookup.to_json()["d1"], "op4"));
    EXPECT_TRUE(grid_fixture::canonical(g.master("t1")["_preceding_trains"]).empty());
    const EventList& step = g.history.undo_stack().back();
    EXPECT_EQ(count_of<RemoveTrainOperationEvent>(step), 1);
    EXPECT_EQ(count_of<RemoveSubsequentTrainEvent>(step), 1);
    expect_undo_redo(g, before, "fields cleared");
}

TEST(ClipboardClear, NothingToClearFallsThroughAndCutWithoutSelectionOnlyCopies) {
    GridView g(two_trains());
    select(g, {{kDays, 0}, {kDays, 1}});
    EXPECT_FALSE(g.view->clear_selected_cells()) << "operating days only";
    // The first train has no stop at E and column 3 is still a placeholder without a number. False
    // tells the caller that nothing was handled, and no undo step is made.
    select(g, {{kE, 0}, {kNumber, 3}});
    EXPECT_FALSE(g.view->clear_selected_cells()) << "empty cells";
    EXPECT_TRUE(g.history.undo_stack().empty());

    g.view->selectionModel()->clearSelection();
    // NoUpdate moves the current cell without selecting it. Copying falls back on the current
    // cell, whereas clearing needs a selection, so cutting here reports success but changes
    // nothing.
    g.view->selectionModel()->setCurrentIndex(g.model->index(kA, 0), QItemSelectionModel::NoUpdate);
    ASSERT_FALSE(g.view->selectionModel()->hasSelection());
    EXPECT_TRUE(g.view->cut_selection());
    EXPECT_EQ(clipboard()->text(), "08:00");
    EXPECT_EQ(g.time("t1", pA, "departure_time"), "08:00:00") << "nothing selected, nothing cleared";
    EXPECT_TRUE(g.history.undo_stack().empty());
}

TEST(ClipboardClear, KeysAndTheCellMenuReachCopyCutPasteAndClear) {
    GridView g(two_trains());
    auto press = [&g](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        QTest::keyClick(g.view, key, modifiers);
    };
    select(g, {{kA, 0}, {kBArr, 0}});
    press(Qt::Key_C);
    EXPECT_EQ(clipboard()->text(), "08:00\n08:10");
    // Column 3 is a placeholder. Pasting the two copied rows from kA downwards turns it into a
    // train, and id_at(3) names that train from then on.
    select(g, {{kA, 3}});
    press(Qt::Key_V);
    EXPECT_EQ(g.time(g.id_at(3), pA, "departure_time"), "08:00:00");
    EXPECT_EQ(g.time(g.id_at(3), pB, "arrival_time"), "08:10:00");
    select(g, {{kA, 3}});
    press(Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(g.time(g.id_at(3), pA, "departure_time").is_null());
    select(g, {{kBArr, 3}});
    press(Qt::Key_X);
    EXPECT_EQ(clipboard()->text(), "08:10");
    EXPECT_TRUE(g.time(g.id_at(3), pB, "arrival_time").is_null());
    // Paste, delete and cut make one step each; the copy makes none.
    EXPECT_EQ(g.history.undo_stack().size(), 3u);

    auto menu = [&g](const char* entry, int row, int column) {
        // Chooses the menu entry by its visible text, as a user would. If no entry has that text
        // the result is null and nothing is triggered.
        g.on_menu = [entry](QMenu& m) -> QAction* {
            for (QAction* a : m.actions())
                if (a->text() == QString::fromUtf8(entry))
                    return a;
            return nullptr;
        };
        // The event goes to the viewport, so the cell's centre is given in viewport coordinates
        // and mapped from there to the screen.
        const QPoint at = g.centre(row, column);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, g.view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g.view->viewport(), &event);
    };
    select(g, {{kNumber, 0}});
    menu("コピー", kNumber, 0);
    EXPECT_EQ(clipboard()->text(), "101");
    select(g, {{kNumber, 4}});
    menu("貼り付け", kNumber, 4);
    EXPECT_EQ(g.master(g.id_at(4))["train_number"], "101");
    select(g, {{kNumber, 4}});
    menu("切り取り", kNumber, 4);
    EXPECT_EQ(g.master(g.id_at(4))["train_number"], "");
}

} // namespace
