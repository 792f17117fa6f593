/*
 * Types into the grid through simulated key events and checks where the cursor lands, whether an
 * editor is open and which times reach the stored trains. The first test walks through placeholder
 * columns, where a commit turns the column into a train and rebuilds the grid under the cursor.
 * The others cover rows whose values are chosen instead of typed, and the ways an open editor is
 * committed without a key. Helpers let the event loop take a turn after a key, so checks see the
 * settled state.
 */
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "grid_fixture.h"

using grid_fixture::add_train;
using grid_fixture::GridView;
using grid_fixture::network;
using grid_fixture::next_turn;
using grid_fixture::stop;

namespace {

constexpr int kRowA = 7, kRowBArr = 8, kRowBDep = 9, kRowC = 10;

// The trains take columns 0 and 1, so the placeholders begin at column 2. Each number equals its
// id, which makes it visible if typed text lands in the wrong train.
Json two_trains() {
    Json file = network();
    for (const char* id : {"t1", "t2"}) {
        Json m = Json::object();
        m["train_number"] = id;
        m["stops"] = Json::array({stop("s1", "e_a", nullptr, "06:00:00")});
        add_train(file, "r1", "outbound", id, m, {"d1"});
    }
    return file;
}

// The receiver is asked for at each key because it changes when an editor opens or closes. The
// extra turn lets work queued by the key finish before the caller checks anything.
void key(GridView& g, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(g.keyboard(), k, modifiers);
    next_turn();
}

struct Landing {
    int row, col;
    bool editing;
};

// Besides the position, the selection must be exactly the current cell; a rebuild that kept the
// cursor but left an old selection behind would fail here.
void expect_at(GridView& g, Landing expected, const char* after) {
    const QModelIndex current = g.view->currentIndex();
    EXPECT_EQ(current.row(), expected.row) << after;
    EXPECT_EQ(current.column(), expected.col) << after;
    EXPECT_EQ(g.editing(), expected.editing) << after;
    const QModelIndexList selected = g.view->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1) << after;
    EXPECT_EQ(selected.front(), current) << after;
}

// The first commit in a placeholder column rebuilds the grid; every key after
// it still lands where it sends the cursor.
TEST(GridTyping, KeysIntoPlaceholderColumnsLandWhereTheySendTheCursor) {
    GridView g(two_trains());
    g.view->setFocus();
    g.view->setCurrentIndex(g.model->index(kRowA, 2));
    // The digits stay in the editor until Tab commits them, and 0900 is then stored as 09:00:00.
    g.type("0900");
    key(g, Qt::Key_Tab);
    expect_at(g, {kRowA, 3, true}, "Tab");
    g.type("0910");
    // Qt reports Shift+Tab as Key_Backtab, so a plain Key_Tab with the modifier would not be the
    // same key.
    key(g, Qt::Key_Backtab, Qt::ShiftModifier);
    expect_at(g, {kRowA, 2, true}, "Shift+Tab");
    key(g, Qt::Key_Escape);
    expect_at(g, {kRowA, 2, false}, "Escape");
    key(g, Qt::Key_Down);
    expect_at(g, {kRowBArr, 2, false}, "Down");
    key(g, Qt::Key_Right);
    key(g, Qt::Key_Right);
    expect_at(g, {kRowBArr, 4, false}, "Right, Right");
    g.type("0915");
    key(g, Qt::Key_Return);
    expect_at(g, {kRowBDep, 4, true}, "Enter");
    key(g, Qt::Key_Escape);
    key(g, Qt::Key_Down);
    expect_at(g, {kRowC, 4, false}, "Down after the rebuild");
    key(g, Qt::Key_Left);
    expect_at(g, {kRowC, 3, false}, "Left");

    // Ids are looked up by column after the rebuilds. The number is the station position: 0 is 甲
    // and 1 is 乙, whose arrival row took 0915.
    EXPECT_EQ(g.time(g.id_at(2), 0, "departure_time"), "09:00:00");
    EXPECT_EQ(g.time(g.id_at(3), 0, "departure_time"), "09:10:00");
    EXPECT_EQ(g.time(g.id_at(4), 1, "arrival_time"), "09:15:00");
    EXPECT_EQ(g.master("t1")["train_number"], "t1") << "no other train was renamed";
    EXPECT_EQ(g.master("t2")["train_number"], "t2");
    // Three placeholders became trains, yet 20 remain, because the grid tops them up again.
    EXPECT_EQ(g.placeholders(), 20);
}

TEST(GridTyping, ChosenRowsOpenNoTextEditorAndOnlyTypesAreWrittenAsTypes) {
    GridView g(two_trains());
    g.view->setFocus();
    // Both ways in are tried: typing a character, and a direct call to edit().
    for (int row : {1, 2, 4}) {
        g.view->setCurrentIndex(g.model->index(row, 0));
        g.type("x");
        EXPECT_FALSE(g.editing()) << "row " << row;
        g.view->edit(g.model->index(row, 0));
        EXPECT_FALSE(g.editing()) << "row " << row << ", asked to edit";
    }
    // The type row takes an id and not a display name. A refused value returns false and leaves
    // the train without the key.
    EXPECT_FALSE(g.model->setData(g.model->index(4, 0), QStringLiteral("普通")));
    EXPECT_FALSE(g.master("t1").contains("train_type_id")) << "a text naming no type is refused";
    EXPECT_TRUE(g.model->setData(g.model->index(4, 0), QStringLiteral("tx")));
    EXPECT_EQ(g.master("t1")["train_type_id"], "tx");
    // An invalid QVariant is the way to clear the type, which then reads back as null.
    EXPECT_TRUE(g.model->setData(g.model->index(4, 0), QVariant()));
    EXPECT_TRUE(g.master("t1")["train_type_id"].is_null());
}

TEST(GridTyping, AnOpenEditorCommitsWhenAMenuTakesTheFocusAndWhenAskedTo) {
    GridView g(two_trains());
    g.view->setFocus();
    g.view->setCurrentIndex(g.model->index(kRowBArr, 0));
    g.type("0605");
    QLineEdit* editor = g.editor();
    ASSERT_NE(editor, nullptr);
    // The event is sent straight to the editor with the focus reason Qt uses for a popup, so no
    // real menu has to open.
    QFocusEvent to_menu(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(editor, &to_menu);
    EXPECT_EQ(g.time("t1", 1, "arrival_time"), "06:05:00");
    EXPECT_EQ(g.editor(), editor) << "a menu leaves the editor open";
    key(g, Qt::Key_Escape);

    g.view->setCurrentIndex(g.model->index(kRowBArr, 1));
    g.type("0615");
    // The return value tells whether there was an editor to commit. Unlike the menu case, this
    // commit also closes it.
    EXPECT_TRUE(g.view->commit_open_editor());
    EXPECT_EQ(g.time("t2", 1, "arrival_time"), "06:15:00");
    EXPECT_FALSE(g.editing());
    EXPECT_FALSE(g.view->commit_open_editor()) << "nothing open";
}

} // namespace
