/*
 * Drives the whole grid view as a user would, through header presses, keys, the wheel, column
 * drags, the cell menu and mouse clicks. A test installs on_dialog or on_menu before the event
 * that needs an answer; the hook inspects the dialog or menu and returns the result or the chosen
 * action. Afterwards the test reads the recorded dialog names, the cursor and selection, the
 * stored trains and the undo stack. Column moves and commits that rebuild the grid need
 * next_turn() before their outcome is checked.
 */
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "dialogs/line_station.h"
#include "grid_fixture.h"
#include "timetable/dialogs.h"

using grid_fixture::add_train;
using grid_fixture::master_train;
using grid_fixture::GridView;
using grid_fixture::network;
using grid_fixture::next_turn;
using grid_fixture::stop;

namespace {

// r1 outbound rows: 7 甲[発] 8 乙[着] 9 乙[発] 10 丙 11 丁[着] 12 丁[発] 13 戊 14 己[着], footers 15, 16.
constexpr int kRowA = 7, kRowBArr = 8, kRowC = 10, kRowDArr = 11, kRowDDep = 12, kRowLast = 14, kContinuing = 15,
              kNote = 16;

// Three timed trains of r1 outbound in d1, then the placeholders.
Json three_trains() {
    // The trains take columns 0 to 2, so column 3 is the first placeholder. t1 starts with track
    // "1" at 甲 and is the one train that also stops at 丙; the track and stop type tests build on
    // this.
    Json file = network();
    add_train(file, "r1", "outbound", "t1",
              master_train({stop("s1", "e_a", nullptr, "06:00:00", 1, "1"), stop("s1", "e_c", "06:10:00", "06:11:00")}, "101"),
              {"d1"});
    add_train(file, "r1", "outbound", "t2", master_train({stop("s1", "e_a", nullptr, "07:00:00")}, "201"), {"d1"});
    add_train(file, "r1", "outbound", "t3", master_train({stop("s1", "e_a", nullptr, "08:00:00")}, "301"), {"d1"});
    return file;
}

// This helper does not let the event loop turn, so a test whose key causes a rebuild calls
// next_turn() itself.
void press_key(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
}

// Gives (row, column), or (-1, -1) when there is no current cell.
std::pair<int, int> current(GridView& g) {
    const QModelIndex i = g.view->currentIndex();
    return {i.row(), i.column()};
}

// --- Headers -----------------------------------------------------------------------

TEST(GridView, RowHeightsAreSetAgainAfterEveryReset) {
    GridView g(three_trains());
    auto check = [&g](const char* when) {
        // The count is read at each check because the footers are found from the end: with the 17
        // rows of r1 outbound, row 15 is 72 high and row 16 is 96, but another route may have them
        // elsewhere.
        const int rows = g.model->rowCount();
        for (int r = 0; r < rows; ++r) {
            int expected = 24;
            if (r == 6)
                expected = 48;
            else if (r == rows - 2)
                expected = 72;
            else if (r == rows - 1)
                expected = 96;
            EXPECT_EQ(g.view->rowHeight(r), expected) << when << ": row " << r;
        }
    };
    check("first load");
    // A height changed by hand must not survive the switch to another route, where row 3 is
    // expected at 24 again.
    g.view->setRowHeight(3, 80);
    g.show("r2", "d1", "inbound");
    check("another route");
    g.show();
    check("back");
}

TEST(GridView, ARouteWithoutStationsHasItsFootersAtRowsSevenAndEight) {
    Json file = network();
    file["entities"]["routes"][0]["line_segments"] = Json::array();
    GridView g(file);
    ASSERT_EQ(g.model->rowCount(), 9);
    EXPECT_EQ(g.view->rowHeight(7), 72);
    EXPECT_EQ(g.view->rowHeight(8), 96);
    auto* header = qobject_cast<TimetableVerticalHeader*>(g.view->verticalHeader());
    // Row 7 is 甲 when the route has stations. Here it is a footer, so the click has to be judged
    // by the kind of row, not by a number of 7 or more.
    header->_on_section_clicked(7, Qt::RightButton);
    EXPECT_EQ(g.menus, 0) << "a footer row opens no station menu";
    EXPECT_TRUE(g.view->selectionModel()->isRowSelected(7, QModelIndex()));
}

TEST(GridView, RowHeaderPressesActByRowKind) {
    GridView g(three_trains());
    auto* header = qobject_cast<TimetableVerticalHeader*>(g.view->verticalHeader());
    ASSERT_NE(header, nullptr);
    // The row's position is read anew for each press, since it depends on how far the view is
    // scrolled.
    auto press = [&](int row, Qt::MouseButton button) {
        const QPoint at(20, header->sectionViewportPosition(row) + 5);
        QTest::mousePress(header->viewport(), button, Qt::NoModifier, at);
        QTest::mouseRelease(header->viewport(), button, Qt::NoModifier, at);
    };

    // Header and footer rows: either button selects the row, no menu.
    press(3, Qt::RightButton);
    EXPECT_TRUE(g.view->selectionModel()->isRowSelected(3, QModelIndex()));
    press(kNote, Qt::LeftButton);
    EXPECT_TRUE(g.view->selectionModel()->isRowSelected(kNote, QModelIndex()));
    EXPECT_EQ(g.menus, 0);
    EXPECT_TRUE(g.dialogs.isEmpty());

    // A left press on a station row opens its timetable, for the top-level window; nothing is selected.
    g.view->clearSelection();
    // The dialog is gone once the press returns, so the hook copies what the checks need.
    QWidget* preview_parent = nullptr;
    QString preview_title;
    g.on_dialog = [&](QDialog& d) {
        preview_parent = d.parentWidget();
        preview_title = d.windowTitle();
        return int(QDialog::Rejected);
    };
    // The press runs the dialog to its end before returning, which is why the results can be
    // checked on the next lines.
    press(kRowC, Qt::LeftButton);
    EXPECT_EQ(g.dialogs, QStringList{"StationTimetablePreviewDialog"});
    EXPECT_EQ(preview_parent, &g.window);
    EXPECT_EQ(preview_title, "丙の時刻表");
    EXPECT_FALSE(g.view->selectionModel()->hasSelection());

    // A right press opens the menu of three; its last entry selects the row.
    QStringList entries;
    // Returning the third action makes the menu behave as if "この行を選択" had been clicked; the texts
    // are gathered on the way.
    g.on_menu = [&](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions())
            entries << a->text();
        return menu.actions().at(2);
    };
    press(kRowC, Qt::RightButton);
    EXPECT_EQ(entries, (QStringList{"駅情報を編集", "この駅の時刻表を表示", "この行を選択"}));
    EXPECT_TRUE(g.view->selectionModel()->isRowSelected(kRowC, QModelIndex()));
    EXPECT_EQ(g.dialogs.size(), 1);
}

TEST(GridView, EditingAStationFromEitherJunctionRowPreselectsThatRowsLineAndEntryThenRebuilds) {
    GridView g(three_trains());
    auto* header = qobject_cast<TimetableVerticalHeader*>(g.view->verticalHeader());
    struct Case {
        int row;
        const char* line;
        const char* entry;
    };
    // 丁 is one station to the reader but two entries in the data: the arrival row belongs to e_d
    // on L1 and the departure row to e_d2 on L2. The editor has to open on the entry of the row
    // that was pressed.
    const Case cases[] = {{kRowDArr, "L1", "e_d"}, {kRowDDep, "L2", "e_d2"}};
    for (const Case& c : cases) {
        QString line, entry;
        QWidget* parent = nullptr;
        // The hook refers to variables of this pass through the loop, so it is installed again for
        // each case.
        g.on_dialog = [&](QDialog& d) {
            auto* editor = dynamic_cast<LineStationEditorDialog*>(&d);
            // ASSERT_NE cannot be used here, as it returns without a value and the lambda must
            // return an int. The if below guards the pointer instead.
            EXPECT_NE(editor, nullptr);
            if (editor) {
                line = editor->line_list_widget->currentItem()->data(Qt::UserRole).toString();
                entry = editor->station_list_widget->currentItem()->data(Qt::UserRole).toString();
                parent = editor->parentWidget();
            }
            return int(QDialog::Rejected);
        };
        g.on_menu = [](QMenu& menu) { return menu.actions().at(0); };
        // The count is taken before the click, so that the check is for one more run per case,
        // even though the dialog was rejected.
        const int hub_before = g.window.hub_runs;
        header->_on_section_clicked(c.row, Qt::RightButton);
        EXPECT_EQ(line, c.line) << "row " << c.row;
        EXPECT_EQ(entry, c.entry) << "row " << c.row;
        EXPECT_EQ(parent, &g.window);
        EXPECT_EQ(g.window.hub_runs, hub_before + 1) << "rebuilt even when nothing was changed";
    }
}

TEST(GridView, RowsAreNotResizedByDraggingTheirHeader) {
    GridView g(three_trains());
    QHeaderView* header = g.view->verticalHeader();
    // This is the last pixel of the row's header section, where a resizable header would start a
    // resize. A drag of 40 from there would turn 24 into 64.
    const int edge = header->sectionViewportPosition(kRowC) + header->sectionSize(kRowC) - 1;
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, edge));
    QTest::mouseMove(header->viewport(), QPoint(30, edge + 40));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, edge + 40));
    EXPECT_EQ(g.view->rowHeight(kRowC), 24);
}

// --- Keys and the wheel --------------------------------------------------------------

TEST(GridView, EnterOpensThePickerOfItsRowOrMovesDownAndEdits) {
    GridView g(three_trains());
    g.view->setFocus();
    struct Case {
        int row;
        const char* dialog;  // nullptr: moves down
        int lands_on;
        bool edits;
    };
    // Rows with a picker keep the cursor and open their dialog. The others move down one row, and
    // an editor opens just when the landing row is a station: from 6 to 7 it does, from 14 to
    // footer 15 it does not.
    const Case cases[] = {
        {0, nullptr, 1, false},
        {1, "DiagramPicker", 1, false},
        {2, "OperationPickerDialog", 2, false},
        {3, nullptr, 4, false},
        {4, "TrainTypePicker", 4, false},
        {5, nullptr, 6, false},
        {6, nullptr, kRowA, true},
        {kRowA, nullptr, kRowBArr, true},
        {kRowLast, nullptr, kContinuing, false},
        {kContinuing, "SubsequentTrainDialog", kContinuing, false},
        {kNote, "NotePopup", kNote, false},
    };
    for (const Case& c : cases) {
        g.dialogs.clear();
        // The cases for row 6 and row 7 leave an editor open. It has to be closed first, or the
        // next Return would go on from that state.
        if (g.editing())
            press_key(g.keyboard(), Qt::Key_Escape);
        g.view->setCurrentIndex(g.model->index(c.row, 0));
        press_key(g.view, Qt::Key_Return);
        // No hook is installed in this test; the names of opened dialogs are recorded all the
        // same.
        EXPECT_EQ(g.dialogs, c.dialog ? QStringList{c.dialog} : QStringList{}) << "row " << c.row;
        EXPECT_EQ(current(g), std::make_pair(c.lands_on, 0)) << "row " << c.row;
        EXPECT_EQ(g.editing(), c.edits) << "row " << c.row;
    }
}

TEST(GridView, EnterDownThePlaceholderColumnRebuildsFirstAndStillOpensTheEditorBelow) {
    GridView g(three_trains());
    const int col = 3; // the first placeholder
    ASSERT_EQ(g.placeholders(), 20);
    g.view->setFocus();
    // The time typed here turns the placeholder into a train. The rebuild that follows must not
    // lose the move to 乙[着] or the editor that opens there.
    g.view->setCurrentIndex(g.model->index(kRowA, col));
    g.type("0900");
    ASSERT_TRUE(g.editing());
    press_key(g.keyboard(), Qt::Key_Return);
    next_turn();
    EXPECT_EQ(g.placeholders(), 20) << "the column became a train and the grid was topped up";
    EXPECT_EQ(current(g), std::make_pair(kRowBArr, col));
    EXPECT_TRUE(g.editing());
    g.type("0905");
    press_key(g.keyboard(), Qt::Key_Return);
    next_turn();
    EXPECT_EQ(current(g), std::make_pair(kRowBArr + 1, col));
    // The id is looked up by column after the rebuild, as the column had no train of its own when
    // the typing began.
    EXPECT_EQ(g.time(g.id_at(col), 0, "departure_time"), "09:00:00");
    EXPECT_EQ(g.time(g.id_at(col), 1, "arrival_time"), "09:05:00");

    // The last station row: the time goes in, the cursor moves to the footer and no editor opens.
    press_key(g.keyboard(), Qt::Key_Escape);
    g.view->setCurrentIndex(g.model->index(kRowLast, col));
    g.type("1000");
    press_key(g.keyboard(), Qt::Key_Return);
    next_turn();
    EXPECT_EQ(current(g), std::make_pair(kContinuing, col));
    EXPECT_FALSE(g.editing());
    // 丁 counts twice, once for each segment, so the positions run 甲 0, 乙 1, 丙 2, 丁 3 and 4, 戊 5, 己
    // 6.
    EXPECT_EQ(g.time(g.id_at(col), 6, "arrival_time"), "10:00:00");
}

TEST(GridView, ShiftAloneWithTheWheelScrollsSideways) {
    GridView g(three_trains());
    QScrollBar* bar = g.view->horizontalScrollBar();
    // There must be room to scroll: with a range of 120 or less, the second wheel turn could not
    // show a wrong move because the bar would already be at its end.
    ASSERT_GT(bar->maximum(), 200);
    auto wheel = [&g](Qt::KeyboardModifiers modifiers) {
        const QPointF at = g.view->viewport()->rect().center();
        // The event carries a purely vertical angle of -120, one notch towards the user, so a
        // sideways movement can come only from the handling of Shift.
        QWheelEvent event(at, g.view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.view->viewport(), &event);
    };
    wheel(Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), 120);
    wheel(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 120) << "Shift with another modifier is the standard wheel";
}

// --- Column drags ------------------------------------------------------------------

TEST(GridView, AColumnDragIsOneMoveAndOneStepAndANewHeader) {
    GridView g(three_trains());
    QHeaderView* before = g.view->horizontalHeader();
    // Moving visual section 0 to place 2 turns the order t1 t2 t3 into t2 t3 t1.
    before->moveSection(0, 2);
    EXPECT_EQ(g.history.undo_stack().size(), 0u) << "the reorder waits for the next turn";
    next_turn();
    EXPECT_EQ(g.id_at(0), "t2");
    EXPECT_EQ(g.id_at(2), "t1");
    ASSERT_EQ(g.history.undo_stack().size(), 1u);
    // The step holds a single entry: the drag is recorded as one move, not as a change for each
    // shifted column.
    EXPECT_EQ(g.history.undo_stack().back().size(), 1u);
    // The header is fetched again because the reorder replaces it; the old pointer serves just for
    // the comparison. The new header shows its sections in plain order, since the model's columns
    // now carry the new order themselves.
    QHeaderView* after = g.view->horizontalHeader();
    EXPECT_NE(after, before);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(after->visualIndex(c), c);

    // The slot is called directly, as QHeaderView reports no move when a section is put back in
    // its own place.
    g.view->_on_section_moved(1, 1, 1);
    next_turn();
    EXPECT_EQ(g.history.undo_stack().size(), 1u) << "a drag onto its own place changes nothing";
}

// --- Context menu ------------------------------------------------------------------

struct MenuRecord {
    // Separators are recorded as "-", so their place in the menu is checked too. The stop types
    // come from the submenu, and checked stays empty if none of them is ticked.
    QStringList entries;
    QStringList stop_entries;
    QString checked;
};

// Opens the cell menu on (row, col), records it and picks the stop type `choose` (or nothing).
MenuRecord context_menu(GridView& g, int row, int col, const char* choose = nullptr) {
    MenuRecord record;
    // Both menu levels are walked, but only a stop type can be picked. Without a match the hook
    // returns nullptr, which leaves the menu with nothing chosen.
    g.on_menu = [&record, choose](QMenu& menu) -> QAction* {
        QAction* picked = nullptr;
        for (QAction* a : menu.actions()) {
            record.entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
            if (QMenu* sub = a->menu())
                for (QAction* s : sub->actions()) {
                    record.stop_entries << s->text();
                    if (s->isChecked())
                        record.checked = s->text();
                    if (choose && s->text() == QString::fromUtf8(choose))
                        picked = s;
                }
        }
        return picked;
    };
    // sendEvent() does not return until the event is handled, so the record is complete when it is
    // handed back.
    const QPoint at = g.centre(row, col);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, g.view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(g.view->viewport(), &event);
    return record;
}

TEST(GridView, TheCellMenuHasTheStationEntriesOnStationRowsOnly) {
    GridView g(three_trains());
    const MenuRecord header = context_menu(g, 0, 0);
    EXPECT_EQ(header.entries, (QStringList{"コピー", "切り取り", "貼り付け", "-", "左に列車を追加", "右に列車を追加",
                                           "この列車を複製", "条件を指定して列車を複製", "この列車を削除"}));
    const MenuRecord station = context_menu(g, kRowBArr, 0);
    // The nine entries of the header menu, separator included, come first on a station row too, so
    // what follows from index 9 is the station part.
    EXPECT_EQ(station.entries.mid(9), (QStringList{"-", "客扱い情報", "この駅で列車を分割"}));
    EXPECT_EQ(station.stop_entries, (QStringList{"停車", "通過", "運転停車"}));
    EXPECT_EQ(station.checked, "停車") << "a cell without a stop counts as stopping";
}

TEST(GridView, AStopTypeGoesToTheSelectedStationCellsAsOneStepOrToTheClickedCellAlone) {
    GridView g(three_trains());
    QItemSelection selection;
    selection.select(g.model->index(0, 0), g.model->index(0, 2));        // header cells of three columns
    selection.select(g.model->index(kRowC, 0), g.model->index(kRowC, 1));  // two station cells
    g.view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);

    // The clicked cell is in the selection, so both selected cells of 丙 get the type. The header
    // cells are passed over: column 2 is selected in row 0 alone, and its 丙 cell keeps no stop
    // type.
    context_menu(g, kRowC, 1, "通過");
    ASSERT_EQ(g.history.undo_stack().size(), 1u) << "one step for both station cells";
    EXPECT_EQ(g.model->data(g.model->index(kRowC, 0), StopTypeRole).toInt(), 0);
    EXPECT_EQ(g.model->data(g.model->index(kRowC, 1), StopTypeRole).toInt(), 0);
    EXPECT_FALSE(g.model->data(g.model->index(kRowC, 2), StopTypeRole).isValid());

    // Outside the selection: the clicked cell alone.
    const MenuRecord passed = context_menu(g, kRowC, 0);
    EXPECT_EQ(passed.checked, "通過");
    context_menu(g, kRowBArr, 2, "運転停車");
    // Two steps in all: opening the menu just to read its tick added none.
    EXPECT_EQ(g.history.undo_stack().size(), 2u);
    // 乙 in column 2 was not selected, so it alone changes, and the selected cells keep their 通過.
    EXPECT_EQ(g.model->data(g.model->index(kRowBArr, 2), StopTypeRole).toInt(), -1);
    EXPECT_FALSE(g.model->data(g.model->index(kRowBArr, 0), StopTypeRole).isValid());
}

// --- Mouse -------------------------------------------------------------------------

TEST(GridView, TheTrackBoxOpensTheTrackPickerOnlyWhereTracksAreShown) {
    GridView g(three_trains());
    std::vector<std::string> offered;
    g.on_dialog = [&offered](QDialog& d) {
        // The same hook also meets the popup of the footer row, where the cast gives nullptr and
        // the dialog is simply rejected.
        auto* picker = dynamic_cast<TrackPicker*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        for (int r = 0; r < picker->list_widget->count(); ++r)
            offered.push_back(picker->list_widget->item(r)->text().toStdString());
        // Emitting itemClicked stands in for a click on "2番線", the third item. The picker's own
        // handler then sets the result that the hook passes on.
        Q_EMIT picker->list_widget->itemClicked(picker->list_widget->item(2));
        return picker->result();
    };
    auto click_left_edge = [&g](int row, int col) {
        const QRect rect = g.view->visualRect(g.model->index(row, col));
        // The point lies 5 px inside the cell's left edge, where the track box is; the rectangle
        // is asked for at each click.
        QTest::mouseClick(g.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(rect.left() + 5, rect.center().y()));
    };
    click_left_edge(kRowC, 0);
    EXPECT_TRUE(g.dialogs.isEmpty()) << "丙 shows no tracks";
    click_left_edge(kRowA, 0);
    EXPECT_EQ(g.dialogs, QStringList{"TrackPicker"});
    EXPECT_EQ(offered, (std::vector<std::string>{"設定しない", "1番線", "2番線"}));
    // t1 began with track "1", so the value shows that the choice replaced an existing track.
    EXPECT_EQ(g.time("t1", 0, "track_id"), "2");
    // A release in the left 15 px of a footer cell opens the footer's popup.
    click_left_edge(kNote, 0);
    EXPECT_EQ(g.dialogs.last(), "NotePopup");
}

TEST(GridView, TheTypePickerSetsThreeSelectedColumnsAsOneStep) {
    GridView g(three_trains());
    // The selection spans row 4 of all three trains, and the click below lands on its middle cell.
    // One choice therefore has to reach the columns on both sides as well.
    g.view->selectionModel()->select(QItemSelection(g.model->index(4, 0), g.model->index(4, 2)),
                                     QItemSelectionModel::ClearAndSelect);
    g.on_dialog = [](QDialog& d) {
        auto* picker = dynamic_cast<TrainTypePicker*>(&d);
        Q_EMIT picker->list_widget->itemClicked(picker->list_widget->item(2)); // 快速
        return picker->result();
    };
    QTest::mouseClick(g.view->viewport(), Qt::LeftButton, Qt::NoModifier, g.centre(4, 1));
    EXPECT_EQ(g.dialogs, QStringList{"TrainTypePicker"});
    for (const char* id : {"t1", "t2", "t3"})
        EXPECT_EQ(g.master(id)["train_type_id"], "ty") << id;
    ASSERT_EQ(g.history.undo_stack().size(), 1u);
    // One undo step with three entries, one for each train, so a single undo takes back the whole
    // choice.
    EXPECT_EQ(g.history.undo_stack().back().size(), 3u);

    // An unselected cell: its column alone; "設定しない" clears the type.
    g.view->clearSelection();
    g.on_dialog = [](QDialog& d) {
        auto* picker = dynamic_cast<TrainTypePicker*>(&d);
        Q_EMIT picker->list_widget->itemClicked(picker->list_widget->item(0));
        return picker->result();
    };
    // Column 0 is selected while the click goes to column 2. A cell outside the selection must act
    // alone, so t1 keeps "ty" and t3 loses its type.
    g.view->selectionModel()->select(g.model->index(4, 0), QItemSelectionModel::ClearAndSelect);
    QTest::mouseClick(g.view->viewport(), Qt::LeftButton, Qt::NoModifier, g.centre(4, 2));
    EXPECT_TRUE(g.master("t3")["train_type_id"].is_null());
    EXPECT_EQ(g.master("t1")["train_type_id"], "ty");
    EXPECT_EQ(g.history.undo_stack().size(), 2u);
}

} // namespace
