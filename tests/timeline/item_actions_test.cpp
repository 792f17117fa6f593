/*
 * Sends real right-clicks and double-clicks to timeline items and checks what reaches the project
 * data, the undo history and the main window. The fixture replaces the blocking menu and dialog
 * calls with hooks: a test names a menu entry, may give a callback that plays the user inside the
 * dialog, and then reads what the hooks recorded. Data must be added before show(), which builds
 * the rows that the lookups search. An accepted change can rebuild those rows, so items are
 * fetched again by id afterwards instead of being held across it.
 */
#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

#include "previews/train_detail.h"
#include "timeline/add_deadhead_dialog.h"
#include "timeline/add_train_to_operation_dialog.h"
#include "timeline/temporary_stabling_dialog.h"
#include "timeline_fixture.h"

namespace {

using namespace timeline_test;

// Rows op1 (t1 06:00-07:00, c1 coupled with op2 09:00-10:00, two stabling
// periods) and op2, shown in a view that reaches every item.
class TimelineItemActions : public TimelineFixture {
protected:
    TimelineItemActions() {
        view.resize(1900, 500);
        window.resize(1900, 500);
        window.setCentralWidget(&view);
        scene().set_history_manager(&history);
        // Stands in for the popup loop, which would otherwise wait for a user. It records the
        // entries offered and returns the one whose text equals menu_choice. Without a match it
        // returns null, which is also how a dismissed menu looks to the caller.
        dialog_hooks::hooks().exec_menu = [this](QMenu& menu, const QPoint&) -> QAction* {
            menu_entries.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                menu_entries.push_back(action->text());
                menu_enabled.push_back(action->isEnabled());
                if (action->text() == menu_choice)
                    chosen = action;
            }
            return chosen;
        };
        // The class name is recorded before the dialog is filled in, so a cancelled dialog still
        // shows up in executed. Without a fill_dialog callback the dialog counts as cancelled, so
        // a test that forgets to set one changes no data.
        dialog_hooks::hooks().exec_dialog = [this](QDialog& dialog) {
            executed.push_back(dialog.metaObject()->className());
            return fill_dialog ? fill_dialog(dialog) : int(QDialog::Rejected);
        };
        add_operation("op1", "101", "05:00:00", "23:00:00",
                      Json::array({stabling("東留置", "10:30:00", "11:00:00"), stabling("西留置", "12:00:00", "12:30:00")}));
        add_operation("op2", "102", "05:00:00", nullptr);
        add_simple_train("t1", "1", "06:00:00", "07:00:00", Json::array({op_entry("op1")}));
        // op1 is listed twice, through op_entry and again as a bare string. Taking the train off
        // op1 therefore has to remove both forms, and undo has to bring both back in this order.
        add_simple_train("c1", "3", "09:00:00", "10:00:00", Json::array({op_entry("op1"), op_entry("op2"), "op1"}));
        show();
    }
    // setCentralWidget made the window the owner of view, and a QMainWindow deletes its central
    // widget. Here view is passed by address and has a lifetime of its own, so it must be taken
    // back before the window is destroyed.
    ~TimelineItemActions() override { window.takeCentralWidget(); }

    // Finds a stabling box by its location text. The null result for a missing one is relied on by
    // the tests that check a box has gone, but choose() needs an item that exists.
    TemporaryStablingItem* box(const std::string& op_id, const std::string& location) {
        for (TemporaryStablingItem* b : row_of<TemporaryStablingItem>(op_id))
            if (b->event_data["stabled_location"] == location)
                return b;
        return nullptr;
    }
    // Calls back() on the row's list, so the row must hold at least one blank space.
    BlankSpaceItem* last_blank(const std::string& op_id) { return row_of<BlankSpaceItem>(op_id).back(); }

    // Right-clicks the item, chooses `entry`, lets the queued action run.
    void choose(const QGraphicsItem* item, const QString& entry) {
        menu_choice = entry;
        // Cleared here because the menu hook empties menu_entries but only appends to
        // menu_enabled. Without this, the flags of two successive menus would run together.
        menu_enabled.clear();
        // The click lands on the centre of the item's bounding rectangle, converted from scene to
        // viewport coordinates. Whatever lies on top at that point receives the event, so an item
        // covered at its centre cannot be reached this way.
        const QPoint p = view.mapFromScene(item->sceneBoundingRect().center());
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, view.viewport()->mapToGlobal(p));
        QCoreApplication::sendEvent(view.viewport(), &event);
        QCoreApplication::processEvents();
    }

    QString menu_choice;
    QStringList menu_entries;
    std::vector<bool> menu_enabled;
    QStringList executed;
    // Plays the user in the next dialog: it may read and set the widgets and returns the result
    // code that exec would have given.
    std::function<int(QDialog&)> fill_dialog;
};

TEST_F(TimelineItemActions, ExcludingACoupledTrainTakesOnlyThisOperationInOneStep) {
    answer_questions(QMessageBox::Yes);
    choose(bar("op1", "c1"), "この列車を除外");
    EXPECT_EQ(menu_entries, (QStringList{"列車の詳細", "この列車を除外"}));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "この列車を運用から除外しますか？\nこの操作で列車そのものが削除されることはありません。");
    EXPECT_EQ(questions[0].default_button, QMessageBox::No);
    // Both op1 entries are gone and the op2 entry is left. The single undo step checked below has
    // to restore the three-element list, not just one entry.
    EXPECT_EQ(d_train("c1")["operations"], Json::array({op_entry("op2")}));
    EXPECT_FALSE(bar("op1", "c1"));
    EXPECT_TRUE(bar("op2", "c1")) << "its other row keeps it";
    ASSERT_EQ(history.undo_stack().size(), 1u);
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});
    ASSERT_TRUE(history.undo(project));
    EXPECT_EQ(d_train("c1")["operations"], Json::array({op_entry("op1"), op_entry("op2"), "op1"}));
    EXPECT_TRUE(bar("op1", "c1"));
}

TEST_F(TimelineItemActions, NoAndCancelChangeAndRebuildNothing) {
    answer_questions(QMessageBox::No);
    // Copies taken before the first action, so the comparison at the end covers the whole diagrams
    // and routes data and not just the records that were clicked.
    const Json before = project.diagrams;
    const Json routes = project.routes;
    // The pointer is kept on purpose. It is used again after several refused actions and compared
    // at the end, which holds only while no action rebuilds the row.
    TrainTimelineItem* t1 = bar("op1", "t1");
    choose(t1, "この列車を除外");
    choose(box("op1", "東留置"), "この一時入庫を削除");
    choose(box("op1", "東留置"), "一時入庫の設定を変更");
    choose(last_blank("op1"), "ここへ一時入庫を追加");
    choose(t1, "");  // the menu dismissed
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].text, "この一時入庫(東留置)を削除しますか？");
    EXPECT_EQ(executed, (QStringList{"TemporaryStablingDialog", "TemporaryStablingDialog"}));
    EXPECT_EQ(bar("op1", "t1"), t1) << "nothing rebuilt";
    EXPECT_TRUE(jsonutil::equal_by_value(project.diagrams, before));
    EXPECT_TRUE(jsonutil::equal_by_value(project.routes, routes));
    EXPECT_TRUE(history.undo_stack().empty());
    EXPECT_TRUE(window.modified_calls.empty());
}

TEST_F(TimelineItemActions, AResortedStablingPeriodIsUndoneAndRedoneOnItself) {
    TimetableModel model(&project);
    int resets = 0;
    // Counts model resets, the sign of a full grid reload. Changing a stabling period must leave
    // this at zero, unlike adding a deadhead or registering a train.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    window.model = &model;
    Json& list = operation("op1")["temporary_stabling_events"];
    // An additional key on the record, which must survive the edit as well as undo and redo.
    // Replacing the record with just the dialog's fields would lose it.
    list[1]["extra"] = "kept";
    show();
    fill_dialog = [](QDialog& d) {
        // Casting to a reference throws std::bad_cast if another kind of dialog opens, so a wrong
        // dialog cannot pass unnoticed.
        auto& dialog = dynamic_cast<TemporaryStablingDialog&>(d);
        EXPECT_EQ(dialog.spin_start_hour->value(), 12);
        // Moves the 12:00 period to 09:00, ahead of its neighbour at 10:30. Sorting then shifts it
        // from index 1 to index 0, the case that undo has to cope with.
        dialog.spin_start_hour->setValue(9);
        return int(QDialog::Accepted);
    };
    // The double-click opens the dialog, as the menu entry does.
    const QPoint p = view.mapFromScene(box("op1", "西留置")->sceneBoundingRect().center());
    send_mouse(view.viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(executed, QStringList{"TemporaryStablingDialog"});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["stabled_location"], "西留置") << "sorted by start";
    EXPECT_EQ(list[0]["start_time"], "09:00:00");
    EXPECT_EQ(list[0]["extra"], "kept");
    EXPECT_EQ(resets, 0) << "the grid is not reloaded";
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});
    ASSERT_EQ(history.undo_stack().size(), 1u);

    ASSERT_TRUE(history.undo(project));
    // Undo puts the values back on the record where it now lies, at index 0, and does not restore
    // the old order: the list reads 12:00, then 10:30. Writing to the former index 1 would have
    // overwritten the neighbour.
    EXPECT_EQ(list[0]["stabled_location"], "西留置");
    EXPECT_EQ(list[0]["start_time"], "12:00:00");
    EXPECT_EQ(list[1]["start_time"], "10:30:00") << "the neighbour is untouched";
    ASSERT_TRUE(history.redo(project));
    EXPECT_EQ(list[0]["start_time"], "09:00:00");
    EXPECT_EQ(list[0]["extra"], "kept");
    EXPECT_EQ(list[1]["stabled_location"], "東留置");
    // The model is a local that dies when the test body ends, while the window belongs to the
    // fixture and lives longer, so the pointer must be cleared.
    window.model = nullptr;
}

TEST_F(TimelineItemActions, StablingDeletedAndAddedInOneStepEach) {
    answer_questions(QMessageBox::Yes);
    choose(box("op1", "東留置"), "この一時入庫を削除");
    EXPECT_EQ(operation("op1")["temporary_stabling_events"].size(), 1u);
    EXPECT_FALSE(box("op1", "東留置"));
    ASSERT_TRUE(history.undo(project));
    EXPECT_EQ(operation("op1")["temporary_stabling_events"][0]["stabled_location"], "東留置");

    // op2 has no end time: its last blank space runs to 36:00.
    fill_dialog = [](QDialog& d) {
        auto& dialog = dynamic_cast<TemporaryStablingDialog&>(d);
        // c1 is the last train of op2 and ends at 10:00, so the form opens with the whole
        // remaining span from 10:00 to 36:00 filled in.
        EXPECT_EQ(dialog.get_data()["start_time"], "10:00:00");
        EXPECT_EQ(dialog.get_data()["end_time"], "36:00:00");
        dialog.txt_location->setText("北");
        return int(QDialog::Accepted);
    };
    choose(last_blank("op2"), "ここへ一時入庫を追加");
    EXPECT_EQ(menu_entries, (QStringList{"ここへ列車を登録", "ここへ時刻表にない回送を追加", "ここへ一時入庫を追加"}));
    ASSERT_EQ(operation("op2")["temporary_stabling_events"].size(), 1u);
    EXPECT_TRUE(box("op2", "北"));
    // One entry and not two: undoing the deletion took that step off the stack before this
    // addition was recorded.
    EXPECT_EQ(history.undo_stack().size(), 1u);
    ASSERT_TRUE(history.undo(project));
    EXPECT_TRUE(operation("op2")["temporary_stabling_events"].empty());
    EXPECT_FALSE(box("op2", "北"));
}

TEST_F(TimelineItemActions, ADeadheadAddedHereEndsWithTheClosingSteps) {
    TimetableModel model(&project);
    // Loaded before the counter is connected, so that a reset caused by this call is not counted.
    model.update_data("r1", "d1", "outbound");
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    window.model = &model;
    // The space between t1 (to 07:00) and c1 (from 09:00) is the form's time span.
    const auto between = [this] {
        for (BlankSpaceItem* b : row_of<BlankSpaceItem>("op1"))
            if (b->start_m == 7 * 60)
                return b;
        // The cast gives both return statements the same type. A bare nullptr would have type
        // std::nullptr_t, and the lambda's return type could not be deduced.
        return static_cast<BlankSpaceItem*>(nullptr);
    };
    ASSERT_TRUE(between());
    std::vector<int> shown;
    fill_dialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<AddDeadheadDialog&>(d);
        EXPECT_EQ(dialog.parentWidget(), &window);
        // The values are copied out because the dialog belongs to the action and may be gone by
        // the time they are compared.
        shown = {dialog.spin_start_hour->value(), dialog.spin_start_min->value(), dialog.spin_end_hour->value(),
                 dialog.spin_end_min->value()};
        return int(QDialog::Accepted);
    };
    choose(between(), "ここへ時刻表にない回送を追加");
    ASSERT_EQ(executed, QStringList{"AddDeadheadDialog"});
    EXPECT_EQ(shown, (std::vector<int>{7, 0, 9, 0}));
    EXPECT_EQ(resets, 1) << "the grid reloads";
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});

    // Cancel leaves everything as it was.
    fill_dialog = [](QDialog&) { return int(QDialog::Rejected); };
    // The space is looked up again, since the accepted run above may have replaced the row's
    // items. The counters must keep their earlier values, which shows that a cancelled form
    // triggers neither a reload nor a modified call.
    choose(between(), "ここへ時刻表にない回送を追加");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});
    window.model = nullptr;
}

TEST_F(TimelineItemActions, ARowWithoutRecordOffersNothingToAdd) {
    add_operation("ghost", "9");
    // Removes the record but leaves the row itself listed, so show() still draws a blank space for
    // an operation that has no data behind it.
    diagram()["operations"].erase("ghost");
    show();
    choose(last_blank("ghost"), "ここへ一時入庫を追加");
    // The hook hands back a matching entry even when it is disabled. The empty executed list at
    // the end therefore shows that picking one opens no dialog.
    EXPECT_EQ(menu_enabled, (std::vector<bool>{false, false, false}));
    choose(last_blank("ghost"), "ここへ時刻表にない回送を追加");
    choose(last_blank("ghost"), "ここへ列車を登録");
    EXPECT_TRUE(executed.isEmpty());
}

TEST_F(TimelineItemActions, ADoubleClickSelectsTheBarThenOpensThePreview) {
    const QPoint p = view.mapFromScene(bar("op1", "t1")->sceneBoundingRect().center());
    std::vector<std::string> opened;
    // Takes the place of the fixture's hook for this test, so executed stays empty and the
    // preview's own fields are recorded instead. The selection is checked inside the hook because
    // it has to be in place already while the dialog is open.
    dialog_hooks::hooks().exec_dialog = [&](QDialog& d) {
        auto& preview = dynamic_cast<TrainDetailPreviewDialog&>(d);
        opened = {preview.route_id, preview.direction, preview.train_id};
        EXPECT_EQ(scene().selected_items.size(), 1u) << "selected first";
        EXPECT_EQ(preview.parentWidget(), &window);
        return int(QDialog::Rejected);
    };
    send_mouse(view.viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    send_mouse(view.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, (std::vector<std::string>{"r1", "outbound", "t1"}));

    opened.clear();
    choose(bar("op1", "c1"), "列車の詳細");
    EXPECT_EQ(opened, (std::vector<std::string>{"r1", "outbound", "c1"}));
}

TEST_F(TimelineItemActions, ThePreviousLastStationIsWhereTheLatestEarlierTrainEnds) {
    // Two trains end at 08:00, at B and at C; the one visited last (outbound
    // comes after inbound) wins.
    add_train("e1", "11", Json::array({stop("eA", "s1", "", "07:00:00"), stop("eB", "s1", "08:00:00", "")}),
              Json::array({"op2"}), "inbound");
    add_train("e2", "12", Json::array({stop("eA", "s1", "", "07:30:00"), stop("eC", "s1", "08:00:00", "")}),
              Json::array({op_entry("op2")}));
    add_simple_train("late", "13", "20:00:00", "21:00:00", Json::array({op_entry("op2")}), "eA", "eD");
    show();
    const auto blanks = row_of<BlankSpaceItem>("op2");
    ASSERT_GE(blanks.size(), 3u);
    EXPECT_EQ(blanks.front()->_get_prev_last_station_id(), std::nullopt) << "before the first train";
    // The space between the trains ending at 08:00 and c1 at 09:00. The lookup depends on where
    // the space starts: the last one begins after "late" at 21:00 and so answers D.
    EXPECT_EQ(blanks[1]->start_m, 8 * 60);
    EXPECT_EQ(blanks[1]->_get_prev_last_station_id(), std::optional<std::string>("C"));
    EXPECT_EQ(blanks.back()->_get_prev_last_station_id(), std::optional<std::string>("D"));

    // A latest train whose last stop names no entry of the network gives no station.
    add_train("lost", "14", Json::array({stop("eA", "s1", "", "21:30:00"), stop("nowhere", "s1", "22:00:00", "")}),
              Json::array({op_entry("op2")}));
    show();
    // The answer is empty even though "late" ended at D earlier: the search settles on the latest
    // train and does not fall back to the one before it.
    EXPECT_EQ(row_of<BlankSpaceItem>("op2").back()->_get_prev_last_station_id(), std::nullopt);
}

TEST_F(TimelineItemActions, RegisteringATrainHereOpensTheAssignmentAndEndsWithTheClosingSteps) {
    TimetableModel model(&project);
    model.update_data("r1", "d1", "outbound");
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    window.model = &model;
    // op1's t1 ends at C at 07:00: the space after it lists what starts from
    // 07:00, the train from C first.
    add_simple_train("early", "20", "06:30:00", "08:00:00", Json::array(), "eB", "eC");
    add_simple_train("fromB", "21", "12:00:00", "13:00:00", Json::array(), "eB", "eC");
    add_simple_train("fromC", "22", "13:00:00", "14:00:00", Json::array(), "eC", "eN");
    show();
    BlankSpaceItem* after_t1 = nullptr;
    for (BlankSpaceItem* b : row_of<BlankSpaceItem>("op1"))
        if (b->start_m == 7 * 60)
            after_t1 = b;
    ASSERT_TRUE(after_t1);
    QStringList listed;
    fill_dialog = [&](QDialog& d) {
        auto& dialog = dynamic_cast<AddTrainToOperationDialog&>(d);
        EXPECT_EQ(dialog.parentWidget(), &window);
        for (int i = 0; i < dialog.list_trains->count(); ++i)
            listed << dialog.list_trains->item(i)->data(Qt::UserRole).toMap().value("train_id").toString();
        // No list row is selected by the test, so confirming assigns the train the dialog has
        // preselected, which turns out to be the first one, fromC. The dialog's own result code is
        // returned because exec never runs here.
        dialog._on_ok_clicked();
        return dialog.result();
    };
    choose(after_t1, "ここへ列車を登録");
    ASSERT_EQ(executed, QStringList{"AddTrainToOperationDialog"});
    // "early" leaves at 06:30, before the space begins at 07:00, and is left out. fromC comes
    // first although it leaves an hour after fromB, because a matching station outranks an earlier
    // departure.
    EXPECT_EQ(listed, (QStringList{"fromC", "fromB"}));
    EXPECT_EQ(ops_of("fromC"), std::vector<std::string>{"op1"});
    EXPECT_TRUE(bar("op1", "fromC")) << "the timeline is rebuilt";
    EXPECT_EQ(resets, 1) << "the grid reloads";
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});
    ASSERT_EQ(history.undo_stack().size(), 1u);
    ASSERT_TRUE(history.undo(project));
    EXPECT_TRUE(ops_of("fromC").empty());
    EXPECT_FALSE(bar("op1", "fromC"));
    window.model = nullptr;
}

} // namespace
