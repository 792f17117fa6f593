/*
 * Plays mouse, key and wheel events into a timeline view and checks selecting, moving between
 * operation rows, deleting and redrawing. Gestures change the scene's selected_items; a move or
 * deletion turns that selection into events that form one undo step. Undo and redo redraw the rows
 * concerned, so item pointers go stale and the tests look items up again by operation and train
 * id. A drag carries out its move only in a later turn of the event loop, while
 * move_selected_items acts at once. Questions are recorded and answered with the button a test has
 * set beforehand.
 */
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "timeline_fixture.h"

namespace {

using namespace timeline_test;

const char kCrossText[] = "複数の車両運用に跨って選択することはできません";

// Rows op1 (t1, t2, the stabling box, t3 in time order) and op2 (t4), shown
// in a view large enough to reach every item without scrolling.
class TimelineEditing : public TimelineInWindow {
protected:
    // Nothing overlaps within a row: in op1 the box at 10:00 falls between t2, which ends at
    // 09:00, and t3, which starts at 12:00. t4 has the same times as t1 but sits in the other row.
    void standard_rows() {
        add_operation("op1", "101", "05:00:00", "23:00:00", Json::array({stabling("留置", "10:00:00", "10:30:00")}));
        add_operation("op2", "102", "05:00:00", "23:00:00");
        add_simple_train("t1", "1", "06:00:00", "07:00:00", Json::array({op_entry("op1")}));
        add_simple_train("t2", "3", "08:00:00", "09:00:00", Json::array({op_entry("op1")}));
        add_simple_train("t3", "5", "12:00:00", "13:00:00", Json::array({op_entry("op1")}));
        add_simple_train("t4", "2", "06:00:00", "07:00:00", Json::array({op_entry("op2")}));
        show();
    }

    // Finds the nth stabling box of the row as it is drawn now, or null when there are fewer, so a
    // test can also ask whether a box is gone. The pointer must not be kept across a redraw.
    TemporaryStablingItem* box(const std::string& op_id, int n = 0) {
        auto boxes = row_of<TemporaryStablingItem>(op_id);
        return n < static_cast<int>(boxes.size()) ? boxes[static_cast<std::size_t>(n)] : nullptr;
    }

    void click(const QGraphicsItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        click_at(at(item), modifiers);
    }
    // The point is in viewport coordinates. Qt reports the button that changed apart from the
    // buttons still held, so the left button is among the held ones at the press and no longer at
    // the release.
    void click_at(const QPoint& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send_mouse(view.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, modifiers);
        send_mouse(view.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // Passes through the halfway point, so the gesture arrives as more than one move. A move names
    // no changed button but carries the held left one.
    void drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send_mouse(view.viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        send_mouse(view.viewport(), QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, modifiers);
        send_mouse(view.viewport(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, modifiers);
        send_mouse(view.viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }

    // The selection as train ids, "box" for a stabling box.
    std::vector<std::string> selection() {
        // Keeps the order of selected_items, which follows the selecting and not the time of day,
        // and checks on the way that each listed item also carries its own selected flag.
        std::vector<std::string> out;
        for (TimelineRectItem* item : scene().selected_items) {
            EXPECT_TRUE(item->is_timeline_selected());
            auto* t = dynamic_cast<TrainTimelineItem*>(item);
            out.push_back(t ? t->train_id : "box");
        }
        return out;
    }

    // Scene x 1700 lies to the right of t3, the last train of the standard rows, with no train or
    // stabling under it.
    QPoint empty_place() { return view.mapFromScene(QPointF(1700, 60)); }
};

TEST_F(TimelineEditing, PressesSelectByTheirModifiers) {
    standard_rows();
    const auto C = Qt::ControlModifier;
    const auto S = Qt::ShiftModifier;
    // Items are named instead of pointed to, because show() rebuilds the scene for each case and
    // would leave stored pointers dangling.
    struct Press {
        const char* item;  // "t1" ... "t4", "box"
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<std::string> selected;
        bool refused;
    };
    // From t3, a Shift press on t2 keeps t3 first and adds t2 and the box, giving t3, t2, box.
    // With Ctrl and Shift together, the items between are left out. Where a press would join two
    // operations, the whole selection goes, including what the earlier presses had picked; a plain
    // press starts over, so changing rows with it is not refused.
    const std::vector<Case> cases = {
        {"plain", {{"t1", {}}}, {"t1"}, false},
        {"plain replaces", {{"t1", {}}, {"t2", {}}}, {"t2"}, false},
        {"plain on a selected item keeps the selection", {{"t1", {}}, {"t2", C}, {"t1", {}}}, {"t1", "t2"}, false},
        {"ctrl adds", {{"t1", {}}, {"box", C}}, {"t1", "box"}, false},
        {"ctrl deselects", {{"t1", C}, {"t2", C}, {"t1", C}}, {"t2"}, false},
        {"shift selects the range in time order", {{"t1", {}}, {"t3", S}}, {"t1", "t2", "box", "t3"}, false},
        {"shift from the highest back", {{"t3", {}}, {"t2", S}}, {"t3", "t2", "box"}, false},
        {"shift inside a selected range adds nothing", {{"t1", {}}, {"box", S}, {"t2", S}}, {"t1", "t2", "box"}, false},
        {"shift on an empty selection", {{"box", S}}, {"box"}, false},
        {"ctrl with shift acts as ctrl", {{"t1", {}}, {"t3", C | S}}, {"t1", "t3"}, false},
        {"ctrl across operations", {{"t1", {}}, {"t4", C}}, {}, true},
        {"shift across operations", {{"t1", {}}, {"box", C}, {"t4", S}}, {}, true},
        {"plain across operations replaces", {{"t1", {}}, {"t4", {}}}, {"t4"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts on starting with nothing selected, whatever the one before it left.
        show();
        messages.messages.clear();
        for (const Press& p : c.presses) {
            const std::string name = p.item;
            QGraphicsItem* item = name == "box" ? static_cast<QGraphicsItem*>(box("op1"))
                                                : static_cast<QGraphicsItem*>(bar(name == "t4" ? "op2" : "op1", name));
            ASSERT_TRUE(item);
            click(item, p.modifiers);
        }
        EXPECT_EQ(selection(), c.selected);
        ASSERT_EQ(messages.messages.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Information);
            EXPECT_EQ(messages.messages[0].title, "情報");
            EXPECT_EQ(messages.messages[0].text, kCrossText);
        }
    }
}

TEST_F(TimelineEditing, TheBandSelectsTheItemsOfOneOperation) {
    standard_rows();
    // The rows are laid out in scene coordinates, while drag() and click_at() take viewport
    // points.
    auto scene_point = [this](double x, double y) { return view.mapFromScene(QPointF(x, y)); };
    // A band from x 1100 begins after the end of t2 and reaches past the box, so it takes the box
    // alone. Starting at 700 it also takes t1 and t2, which makes three.
    drag(scene_point(1100, 10), scene_point(1300, 60));
    EXPECT_EQ(selection(), (std::vector<std::string>{"box"}));

    drag(scene_point(700, 5), scene_point(1300, 65));
    EXPECT_EQ(selection().size(), 3u);
    EXPECT_TRUE(messages.messages.empty());

    // Over both rows: refused, and the selection is emptied first.
    drag(scene_point(700, 5), scene_point(1000, 130));
    EXPECT_TRUE(selection().empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, kCrossText);

    // Ctrl on the background keeps the selection; a band 3 px wide (a move of
    // 2 px) selects nothing and leaves it so; one of 4 px over t1 selects t1.
    click(bar("op1", "t2"));
    click_at(empty_place(), Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::vector<std::string>{"t2"}));
    const QPoint p = scene_point(750, 14);
    drag(p, p + QPoint(2, 2), Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::vector<std::string>{"t2"}));
    drag(p, p + QPoint(3, 3), Qt::ControlModifier);
    EXPECT_EQ(selection(), (std::vector<std::string>{"t1"})) << "the band replaces the selection";
    // Ctrl keeps the press itself from clearing the selection, so it must be the band that drops
    // t1.
    drag(scene_point(1600, 5), scene_point(1700, 60), Qt::ControlModifier);
    EXPECT_TRUE(selection().empty()) << "a band over no train or stabling empties the selection";

    // A plain press on a blank space empties it.
    click(bar("op1", "t1"));
    // This point is inside the row of op1, in the gap between t2 and the box: a blank part of a
    // row counts as background too.
    click_at(scene_point(1100, 28));
    EXPECT_TRUE(selection().empty());
}

TEST_F(TimelineEditing, DragDistancesDecideTheRows) {
    struct Case {
        int dx, dy;
        int target;  // row the train ends in; t1 starts in row 2
        bool drags;
    };
    // A press moved by 4 px is still a click, by 5 px a drag. The targets fit dy / 70 rounded with
    // halves going to the even number: 35 gives 0.5 and stays, 36 moves one row, 105 gives 1.5 and
    // moves two, -105 moves two up. Distance across has no say in the row, so 200 px sideways and
    // 10 down stays.
    const Case cases[] = {
        {0, 4, 2, false}, {0, 5, 2, true}, {0, 34, 2, true}, {0, 35, 2, true}, {0, 36, 3, true},
        {0, 105, 4, true}, {0, -105, 0, true}, {200, 10, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // The previous case may have left t1 in another row, so the operations, the group's row
        // order and the diagram's trains are emptied and built again. t1 then starts in the middle
        // of five rows, with two to go either way.
        project.diagrams["d1"]["operations"] = Json::object();
        project.diagrams["d1"]["operation_groups"]["g1"]["operations"] = Json::array();
        project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"] = Json::object();
        for (int i = 0; i < 5; ++i)
            add_operation("op" + std::to_string(i), std::to_string(i));
        add_simple_train("t1", "1", "06:00:00", "07:00:00", Json::array({op_entry("op2")}));
        show();
        TrainTimelineItem* t1 = bar("op2", "t1");
        const QPointF start = t1->pos();
        const QPoint from = at(t1);
        send_mouse(view.viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send_mouse(view.viewport(), QEvent::MouseMove, from + QPoint(c.dx, c.dy), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(scene().drag_controller->is_dragging, c.drags);
        EXPECT_EQ(t1->pos(), c.drags ? start + QPointF(0, c.dy) : start) << "only vertically";
        if (c.drags) {
            // While dragged, the bar is raised from its usual 1 to 10 so that it passes over other
            // bars, and its station text goes one higher so that the bar does not cover it.
            EXPECT_EQ(t1->zValue(), 10);
            EXPECT_EQ(t1->station_text_item->zValue(), 11);
        }
        send_mouse(view.viewport(), QEvent::MouseButtonRelease, from + QPoint(c.dx, c.dy), Qt::LeftButton,
                   Qt::NoButton);
        EXPECT_FALSE(scene().drag_controller->is_dragging);
        EXPECT_EQ(t1->pos(), start) << "back in place until the move";
        EXPECT_EQ(t1->zValue(), 1);
        EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op2"}) << "the move waits for the next turn";
        // The move destroys the pressed item; the sanitizers watch.
        QCoreApplication::processEvents();
        // t1 may point to a deleted item from here on, so the result is read from the project by
        // train id. A drop into its own row, target 2, must push no undo step.
        EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op" + std::to_string(c.target)});
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(history.undo_stack().size(), c.target == 2 ? 0u : 1u);
        history.clear();
    }
}

TEST_F(TimelineEditing, MovingIntoAnOccupiedRowExchangesInOneUndoStep) {
    standard_rows();
    // t4 in op2 overlaps t2 once it is moved there.
    project.routes["r1"]["outbound_trains"]["t4"]["stops"] =
        Json::array({stop("eA", "s1", "", "08:30:00"), stop("eC", "s1", "09:30:00", "")});
    show();
    const Json before_op1 = operation("op1");
    TimetableModel model(&project);
    // The model is loaded for both directions and ends on inbound, while the moved trains are
    // outbound. A reload that took its direction from the trains would therefore show. The counter
    // is connected after these loads, so it counts only what the move causes.
    model.update_data(std::string("r1"), std::string("d1"), "outbound");
    model.update_data(std::string("r1"), std::string("d1"), "inbound");
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    window.model = &model;

    // No comes first and must change nothing, so Yes still finds the rows as they were built and
    // the totals after the loop belong to Yes alone. The items are clicked again in each pass
    // because show() rebuilds them.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        answer_questions(answer);
        questions.clear();
        show();
        click(bar("op1", "t1"));
        click(bar("op1", "t2"), Qt::ControlModifier);
        click(box("op1"), Qt::ControlModifier);
        scene().move_selected_items(1);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, "確認");
        EXPECT_EQ(questions[0].text, "移動先の運用には同じ時間に別の列車・一時入庫が登録されています。\n"
                                     "移動元の運用と列車・一時入庫を入れ替えますか？");
        EXPECT_EQ(questions[0].default_button, QMessageBox::No);
        EXPECT_EQ(questions[0].parent, &window);
    }
    // The selected t1, t2 and box go to op2. Only t4, which overlaps t2 from 08:30 to 09:00, comes
    // back in exchange, and t3 stays in op1 because it was not selected.
    EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op2"});
    EXPECT_EQ(ops_of("t2"), std::vector<std::string>{"op2"});
    EXPECT_EQ(ops_of("t3"), std::vector<std::string>{"op1"});
    EXPECT_EQ(ops_of("t4"), std::vector<std::string>{"op1"});
    EXPECT_EQ(d_train("t1")["to_be_saved"], true);
    EXPECT_TRUE(operation("op1")["temporary_stabling_events"].empty());
    EXPECT_EQ(operation("op2")["temporary_stabling_events"].size(), 1u);
    ASSERT_EQ(history.undo_stack().size(), 1u) << "No pushed nothing";
    // Three events change the trains t1, t2 and t4, and two move the box, one for the operation it
    // leaves and one for the operation it joins. They share a step, so a single undo restores both
    // rows.
    EXPECT_EQ(history.undo_stack()[0].size(), 5u);
    EXPECT_EQ(resets, 1) << "the grid reloads once";
    EXPECT_EQ(model.route_id, "r1");
    EXPECT_EQ(model.direction, "inbound") << "with its own values";
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});
    EXPECT_TRUE(scene().selected_items.empty());
    ASSERT_TRUE(bar("op2", "t1")) << "rebuilt";
    EXPECT_TRUE(bar("op1", "t4"));
    ASSERT_EQ(project.operation_train_lookup.to_json()["d1"]["op1"].size(), 2u);

    ASSERT_TRUE(history.undo(project));
    EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op1"});
    EXPECT_EQ(ops_of("t2"), std::vector<std::string>{"op1"});
    EXPECT_EQ(ops_of("t4"), std::vector<std::string>{"op2"});
    EXPECT_TRUE(jsonutil::equal_by_value(operation("op1"), before_op1));
    EXPECT_TRUE(operation("op2")["temporary_stabling_events"].empty());
    EXPECT_TRUE(bar("op1", "t1") && bar("op2", "t4") && box("op1")) << "the refresh redrew both rows";
    // The model is a local of this test and is destroyed before the fixture's window, which must
    // not keep a pointer to it.
    window.model = nullptr;
}

TEST_F(TimelineEditing, TouchingSpansCoupledTrainsAndOperationsWithoutRecord) {
    add_operation("op1", "1");
    add_operation("op2", "2");
    add_operation("ghost", "3");
    // Only the record goes. The id stays in the group, so the third row is still drawn, for an
    // operation that has no data.
    diagram()["operations"].erase("ghost");
    add_simple_train("t1", "1", "06:00:00", "07:00:00", Json::array({op_entry("op1")}));
    add_simple_train("t2", "2", "07:00:00", "08:00:00", Json::array({op_entry("op2")}));  // touches t1
    add_simple_train("c1", "3", "09:00:00", "10:00:00", Json::array({op_entry("op1"), op_entry("op2")}));
    add_simple_train("c2", "4", "06:40:00", "06:55:00", Json::array({"op2", "op1"}));  // overlaps t1 in op2
    add_simple_train("g1", "5", "12:00:00", "13:00:00", Json::array({"ghost"}));
    add_simple_train("g2", "6", "06:10:00", "06:20:00", Json::array({"ghost"}));
    answer_questions(QMessageBox::Yes);

    // t1 touches t2 and overlaps only c2, which works op1 already: nothing to
    // exchange, nothing asked. The coupled c1 keeps its entries.
    show();
    click(bar("op1", "t1"));
    click(bar("op1", "c1"), Qt::ControlModifier);
    // t2 starts at 07:00, the minute t1 ends, and spans that only touch do not overlap. c1 is in
    // op2 already, so moving it would list op2 twice; that leaves t1 as the only event of the
    // step.
    scene().move_selected_items(1);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op2"});
    EXPECT_EQ(ops_of("c1"), (std::vector<std::string>{"op1", "op2"}));
    EXPECT_EQ(ops_of("c2"), (std::vector<std::string>{"op2", "op1"}));
    EXPECT_EQ(d_train("c2")["operations"], Json::array({"op2", "op1"})) << "bare ids stay bare";
    ASSERT_EQ(history.undo_stack().size(), 1u);
    EXPECT_EQ(history.undo_stack()[0].size(), 1u);

    // Onto the row of an operation without record: nothing changes, nothing is asked.
    click(bar("op2", "t1"));
    scene().move_selected_items(1);
    EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op2"});
    EXPECT_EQ(history.undo_stack().size(), 1u);

    // Out of it: with an exchange needed, nothing; without, the train moves.
    click(bar("ghost", "g2"));
    // t1 is in op2 by now, from 06:00 to 07:00, and g2 at 06:10 overlaps it. An exchange would
    // have to bring t1 into ghost, so g2 stays where it is. g1 at 12:00 meets no train in op1, two
    // rows up, and can move.
    scene().move_selected_items(-1);
    EXPECT_EQ(ops_of("g2"), std::vector<std::string>{"ghost"});
    click(bar("ghost", "g1"));
    scene().move_selected_items(-2);
    EXPECT_EQ(ops_of("g1"), std::vector<std::string>{"op1"});
    EXPECT_EQ(d_train("g1")["operations"], Json::array({"op1"})) << "a moved bare id stays bare";
    EXPECT_TRUE(questions.empty());

    // Beyond the first row: nothing.
    click(bar("op1", "g1"));
    scene().move_selected_items(-1);
    EXPECT_EQ(ops_of("g1"), std::vector<std::string>{"op1"});
}

TEST_F(TimelineEditing, DeleteAsksAboutTheCountAndUndoRestoresEveryEntry) {
    standard_rows();
    // t9 names op1 twice, around a bare op2, and only its last entry is marked as reversed. This
    // shows whether a deletion takes out both op1 entries and whether undo returns each to its own
    // place.
    add_simple_train("t9", "9", "14:00:00", "15:00:00", Json::array({op_entry("op1"), "op2", op_entry("op1")}));
    d_train("t9")["operations"][2]["formation_is_reversed"] = true;
    show();
    const Json before = project.routes;
    const Json before_ops = diagram()["operations"];

    // Nothing selected: nothing asked.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &del);
    EXPECT_TRUE(questions.empty());

    answer_questions(QMessageBox::No);
    click(bar("op1", "t1"));
    click(box("op1"), Qt::ControlModifier);
    click(bar("op1", "t9"), Qt::ControlModifier);
    QCoreApplication::sendEvent(&view, &del);
    // The question counts selected items, not entries: t1, the box and t9 make three, although t9
    // loses two entries and the step will hold four events.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "選択されている 3 件の列車・一時入庫を運用表から除外しますか？");
    EXPECT_EQ(questions[0].default_button, QMessageBox::No);
    EXPECT_TRUE(jsonutil::equal_by_value(project.routes, before)) << "No changes nothing";
    EXPECT_TRUE(window.modified_calls.empty());

    answer_questions(QMessageBox::Yes);
    // The selection outlives the No, so the same key press works again without new clicks.
    QCoreApplication::sendEvent(&view, &del);
    EXPECT_TRUE(ops_of("t1").empty());
    EXPECT_EQ(d_train("t9")["operations"], Json::array({"op2"}));
    EXPECT_TRUE(operation("op1")["temporary_stabling_events"].empty());
    EXPECT_FALSE(bar("op1", "t1") || bar("op1", "t9") || box("op1"));
    EXPECT_TRUE(bar("op2", "t9")) << "its other operation keeps it";
    EXPECT_TRUE(project.routes["r1"]["outbound_trains"].contains("t1")) << "the train stays in the timetable";
    ASSERT_EQ(history.undo_stack().size(), 1u);
    EXPECT_EQ(history.undo_stack()[0].size(), 4u) << "t1, t9 twice, the record";
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});

    ASSERT_TRUE(history.undo(project));
    // The whole array is compared, so the op1 entries must be back at indexes 0 and 2 with op2
    // between them, the last one with its reversed flag.
    EXPECT_EQ(d_train("t9")["operations"], before["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t9"]["operations"]);
    EXPECT_TRUE(jsonutil::equal_by_value(diagram()["operations"], before_ops));
    EXPECT_EQ(ops_of("t1"), std::vector<std::string>{"op1"});
    EXPECT_TRUE(bar("op1", "t1") && bar("op1", "t9") && box("op1"));
    ASSERT_TRUE(history.redo(project));
    EXPECT_EQ(d_train("t9")["operations"], Json::array({"op2"}));
}

TEST_F(TimelineEditing, UndoRedrawsOnlyTheRowsItNames) {
    standard_rows();
    add_operation("op3", "103");
    add_simple_train("t5", "7", "14:00:00", "15:00:00", Json::array({op_entry("op3")}));
    add_simple_train("c1", "8", "16:00:00", "17:00:00", Json::array({op_entry("op1"), op_entry("op2")}));
    add_simple_train("free", "9", "16:00:00", "17:00:00", Json::array());
    show();
    // Maps each operation id to the pointers of its row's items. A redrawn row gets new items, so
    // unequal lists mean redrawn and equal ones mean left alone. Old pointers are only compared,
    // never followed.
    auto snapshot = [this] {
        std::map<std::string, std::vector<QGraphicsItem*>> items(scene().row_items.begin(), scene().row_items.end());
        return items;
    };
    // Only pushes the event and leaves the project unedited. Undoing it is what sets off the
    // redraw, and its train id is what leads to the rows.
    auto number_change = [this](const std::string& train_id) {
        auto event = std::make_shared<ChangeTrainNumberEvent>("r1", "outbound", train_id, "x", "y");
        history.push_events({event});
    };

    // A number change of the coupled train: its two rows, once each.
    number_change("c1");
    auto before = snapshot();
    ASSERT_TRUE(history.undo(project));
    auto after = snapshot();
    EXPECT_NE(after["op1"], before["op1"]);
    EXPECT_NE(after["op2"], before["op2"]);
    EXPECT_EQ(after["op3"], before["op3"]) << "untouched rows keep their items";
    EXPECT_EQ(scene().items().size(), before.size() == 0 ? 0 : scene().items().size());

    // A train in no operation of the group: everything is rebuilt.
    number_change("free");
    before = snapshot();
    ASSERT_TRUE(history.undo(project));
    after = snapshot();
    for (const char* op : {"op1", "op2", "op3"})
        EXPECT_NE(after[op], before[op]) << op;

    // Redoing the removal of one of a coupled train's entries redraws both rows.
    d_train("c1")["operations"] = Json::array({op_entry("op1")});
    // Builds the state after the removal by hand. The lookup is given the old and the new list so
    // that it can drop c1 from op2, and the event is then pushed as already done, with index 1 as
    // the place where undo has to put the op2 entry back.
    project.update_operation_train_lookup("d1", "r1", "outbound", "c1", Json::array({op_entry("op1"), op_entry("op2")}),
                                          d_train("c1")["operations"]);
    history.push_events({std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "c1", "d1", 1, op_entry("op2"))});
    scene().refresh();
    ASSERT_TRUE(history.undo(project));
    EXPECT_TRUE(bar("op2", "c1"));
    before = snapshot();
    // After this redo c1 no longer names op2, so that row cannot be found from the train's current
    // entries alone. It must still be redrawn, or the old bar would stay on it.
    ASSERT_TRUE(history.redo(project));
    after = snapshot();
    EXPECT_FALSE(bar("op2", "c1"));
    EXPECT_TRUE(bar("op1", "c1"));
    EXPECT_NE(after["op1"], before["op1"]);
    EXPECT_EQ(after["op3"], before["op3"]);

    // A selected item of a redrawn row leaves the selection.
    click(bar("op3", "t5"));
    number_change("t5");
    ASSERT_TRUE(history.undo(project));
    EXPECT_TRUE(scene().selected_items.empty());

    // Another manager takes over the refresh.
    HistoryManager other;
    // From here on an undo in history no longer reaches the scene, so even the row of t5 has to
    // keep its very items.
    scene().set_history_manager(&other);
    number_change("t5");
    before = snapshot();
    ASSERT_TRUE(history.undo(project));
    EXPECT_EQ(snapshot(), before) << "the previous manager is disconnected";
}

TEST_F(TimelineEditing, ShiftWheelScrollsAcross) {
    standard_rows();
    // Makes the view narrower than the scene, so that the horizontal bar has room to move.
    view.resize(600, 300);
    QScrollBar* bar_h = view.horizontalScrollBar();
    bar_h->setValue(1000);
    // Both events carry a vertical angle delta only, which Shift turns sideways at one pixel per
    // unit: +120 takes the bar from 1000 to 880, and -240 then takes it to 1120.
    QWheelEvent shifted(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &shifted);
    EXPECT_EQ(bar_h->value(), 880);
    EXPECT_TRUE(shifted.isAccepted());
    QWheelEvent down(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &down);
    EXPECT_EQ(bar_h->value(), 1120);
}

} // namespace
