/*
 * Drives the vehicle operation editor dialog, its two lists and its time boxes through real Qt
 * widgets and checks what reaches the project's JSON. The fixture tests parse one project from a
 * JSON text, open the dialog on it, act by clicks, key events, row changes or drops, and then read
 * the project back. They share that project, a fake window that counts modifications, and scripted
 * answers to the questions that would otherwise wait for a person. Work that a drop or reorder may
 * leave in the event queue has to be processed before such checks.
 */
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDataStream>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/operation.h"
#include "dialogs/operation_widgets.h"
#include "timetable/dialogs.h"
#include "editor_fixture.h"
#include "test_support.h"

namespace {

using test_support::parse;

// d1: groups g1 (op1, op2, op3, op4, op5) and g2 (op6, and "ghost" without a
// record); op1 is worked by outbound t1 and t2, which leave at the same second,
// and by inbound t3 in the bare-id form. d2 is a copy of d1 that keeps op1.
const char* kProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [{"line_id": "L", "station_entries": [
        {"station_entry_id": "e1", "station_id": "A"}, {"station_entry_id": "e2", "station_id": "B"}]}],
    "stations": {"A": {"station_id": "A", "station_name": "甲駅"}, "B": {"station_id": "B", "station_name": ""}},
    "routes": [{"route_id": "r1", "line_segments": [],
      "outbound_trains": {
        "t1": {"stops": [{"station_entry_id": "e1", "departure_time": "06:12:30"},
                         {"station_entry_id": "e2", "arrival_time": "06:40:00"}]},
        "t2": {"stops": [{"station_entry_id": "e2", "departure_time": "06:12:30"},
                         {"station_entry_id": "e1", "arrival_time": "07:10:45"}]}},
      "inbound_trains": {
        "t3": {"stops": [{"station_entry_id": "e2", "departure_time": "09:00:00"},
                         {"station_entry_id": "e1", "arrival_time": "09:30:00"}]}},
      "trains_by_diagram": {
        "d1": {"outbound_trains": [
          {"train_id": "t1", "operations": [{"operation_id": "op1"}]},
          {"train_id": "t2", "operations": ["op1"]}],
               "inbound_trains": [{"train_id": "t3", "operations": [{"operation_id": "op3"}, "op1"]}]},
        "d2": {"outbound_trains": [{"train_id": "t1", "operations": [{"operation_id": "op1"}]}]}}}],
    "diagrams": [{"diagram_id": "d1", "diagram_name": "平日",
      "operations": {"op1": {"operation_number": "1", "start_time": "07:45:00", "car_count": 4},
                     "op2": {"operation_number": "2"}, "op3": {"operation_number": "3"},
                     "op4": {"operation_number": "4"}, "op5": {"operation_number": "5"},
                     "op6": {"operation_number": "6"}},
      "operation_groups": [
        {"operation_group_id": "g1", "operation_group_name": "一般", "main_color": "#ffeeaa",
         "operations": ["op1", "op2", "op3", "op4", "op5"]},
        {"operation_group_id": "g2", "operation_group_name": "特殊", "operations": ["op6", "ghost"]}]},
      {"diagram_id": "d2", "diagram_name": "休日", "operations": {"op1": {"operation_number": "1"}},
       "operation_groups": [{"operation_group_id": "g1", "operations": ["op1"]}]},
      {"diagram_id": "empty", "diagram_name": ""}]
  }
})";

// Types into a box as a person would: the whole text replaced, then Return.
void type_into(QSpinBox* box, const QString& text, bool press_return = true) {
    // The spin box edits through an inner line edit. With its whole text selected, the first key
    // replaces everything, the 時 or 分 suffix included, instead of being inserted beside it.
    box->findChild<QLineEdit*>()->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    // One key per character; the test library's own key table knows only ASCII.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    if (press_return)
        QTest::keyClick(box, Qt::Key_Return);
}

// The payload of an operation dragged from the operation list.
std::unique_ptr<QMimeData> operation_mime(const QString& id) {
    // QDataStream writes a QString as a byte count followed by its UTF-16 units, so the id has to
    // be streamed rather than stored as plain UTF-8 bytes. The caller owns the result and must
    // keep it alive while a drop handler reads it through a raw pointer.
    auto mime = std::make_unique<QMimeData>();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << id;
    mime->setData(OPERATION_ID_MIME, bytes);
    return mime;
}

QStringList row_ids(const QListWidget* list) {
    QStringList ids;
    for (int i = 0; i < list->count(); ++i)
        ids << list->item(i)->data(Qt::UserRole).toString();
    return ids;
}

// Gives the ids of a d1 group that also have an operation record, in stored order, which is what
// the operation list should show. For the starting g2, [op6, ghost] becomes [op6]. The groups are
// looked up by id although the JSON text above writes them as an array: the project holds them as
// an object keyed by id.
QStringList listed(const QuorelProject& p, const char* group) {
    QStringList ids;
    for (const Json& id : p.diagrams.at("d1").at("operation_groups").at(group).at("operations"))
        if (p.diagrams.at("d1").at("operations").contains(id.get<std::string>()))
            ids << QString::fromStdString(id.get<std::string>());
    return ids;
}

// Members are destroyed in reverse order of declaration, so the dialog goes before the window that
// is its parent and before the project it edits. With the window first, Qt would delete the child
// dialog and the unique_ptr would delete it a second time.
class OperationEditorTest : public ::testing::Test {
protected:
    OperationEditorTest() : project(parse(kProject)) {}

    VehicleOperationEditorDialog& open(std::optional<std::string> group = std::nullopt,
                                       std::optional<std::string> op = std::nullopt, const char* diagram = "d1") {
        dialog = std::make_unique<VehicleOperationEditorDialog>(&window, project, diagram, group, op);
        return *dialog;
    }

    // Returns the live d1 record, so a test sees an edit without fetching it again. The brackets
    // add a null entry for an unknown id, so a check for absence has to use contains() on the
    // parent.
    Json& op(const char* id) { return project.diagrams["d1"]["operations"][id]; }

    // Holds the button that a confirmation returns and records the questions asked, so deletions
    // run without waiting for input.
    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
    std::unique_ptr<VehicleOperationEditorDialog> dialog;
};

TEST_F(OperationEditorTest, OpensOnTheGroupAndOperationItIsGiven) {
    struct Case {
        std::optional<std::string> group, op;
        const char* selected_group;
        const char* selected_op;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "g1", "op1"},
        {"g2", std::nullopt, "g2", "op6"},
        {std::nullopt, "op3", "g1", "op3"},
        {"g2", "op6", "g2", "op6"},
        {"g1", "op6", "g1", "op1"},  // an operation of another group: the group's first stays
        {"gone", std::nullopt, "g1", "op1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.selected_group) + "/" + c.selected_op);
        VehicleOperationEditorDialog& d = open(c.group, c.op);
        EXPECT_EQ(d.selected_group_id(), c.selected_group);
        EXPECT_EQ(d.selected_operation_id(), c.selected_op);
    }
    EXPECT_EQ(row_ids(open("g2").operation_list_widget), QStringList{"op6"}) << "an id without a record is skipped";
    EXPECT_EQ(dialog->windowTitle(), "平日の車両運用情報");
    // The count covers the seven dialogs opened above, six from the table and one on g2: opening
    // and selecting must not mark the project as changed.
    EXPECT_EQ(window.modified_count, 0);
}

TEST_F(OperationEditorTest, ADiagramWithoutGroupsShowsThePlaceholderUntilAGroupIsAdded) {
    VehicleOperationEditorDialog& d = open(std::nullopt, std::nullopt, "empty");
    EXPECT_EQ(d.windowTitle(), "車両運用情報");
    EXPECT_EQ(d.stack->currentWidget(), d.placeholder_page);
    d._on_add_operation();
    // With no group to hold it, a new operation must not be created. The check accepts both a
    // missing operations object and an empty one, since either means that nothing was stored.
    EXPECT_FALSE(project.diagrams["empty"].contains("operations") &&
                 !project.diagrams["empty"]["operations"].empty());
    d.add_group_button->click();
    EXPECT_EQ(d.stack->currentWidget(), d.tab_widget);
    ASSERT_EQ(project.diagrams["empty"]["operation_groups_order"].size(), 1u);
    const std::string gid = project.diagrams["empty"]["operation_groups_order"][0].get<std::string>();
    EXPECT_EQ(gid.size(), 12u);
    EXPECT_EQ(project.diagrams["empty"]["operation_groups"][gid],
              parse(("{\"operation_group_id\": \"" + gid +
                     R"(", "operation_group_name": "新しい運用グループ", "main_color": "#ffffff", "operations": []})")
                        .c_str()));
    EXPECT_EQ(d.selected_group_id(), gid);
    EXPECT_EQ(d.operation_list_widget->count(), 0);
    EXPECT_FALSE(d.fields_widget->isEnabled());
    d.add_operation_button->click();
    EXPECT_TRUE(d.fields_widget->isEnabled());
    EXPECT_EQ(d.number_edit->text(), "新しい運用");
    // One for the group and one for the operation; the attempt on the placeholder page added
    // nothing to the count.
    EXPECT_EQ(window.modified_count, 2);
}

// A limit follows the car count until it is given a value of its own, and the two limits do so
// separately. The table runs as one sequence on op2: 6 and then 8 carry both limits along, setting
// the minimum to 4 detaches it, and 10 then moves the maximum alone.
TEST_F(OperationEditorTest, TheLimitsFollowTheCarCount) {
    VehicleOperationEditorDialog& d = open("g1", "op2");
    struct Step {
        QSpinBox* box;
        int value;
        int car, min, max;
    };
    const Step steps[] = {
        {d.car_count_spin, 6, 6, 6, 6},
        {d.car_count_spin, 8, 8, 8, 8},
        {d.min_car_count_spin, 4, 8, 4, 8},
        {d.car_count_spin, 10, 10, 4, 10},
    };
    for (const Step& s : steps) {
        s.box->setValue(s.value);
        EXPECT_EQ(op("op2")["car_count"], s.car);
        EXPECT_EQ(op("op2")["min_car_count"], s.min);
        EXPECT_EQ(op("op2")["max_car_count"], s.max);
    }
    // After another selection nothing follows until it shows 0.
    d.operation_list_widget->setCurrentRow(0);
    // Leaving op2 and coming back loads 10, 4 and 10 into the boxes. Loaded values count as set,
    // even the maximum that had followed a moment earlier, so 12 leaves 4 and 10 as they are.
    d.operation_list_widget->setCurrentRow(1);
    d.car_count_spin->setValue(12);
    EXPECT_EQ(op("op2")["min_car_count"], 4);
    EXPECT_EQ(op("op2")["max_car_count"], 10);
    d.max_car_count_spin->setValue(0);
    d.car_count_spin->setValue(7);
    EXPECT_EQ(op("op2")["max_car_count"], 7);
}

TEST_F(OperationEditorTest, FieldsAreStoredAsTheUserTypesAndLoadingWritesNothing) {
    VehicleOperationEditorDialog& d = open("g1", "op1");
    EXPECT_EQ(d.start_hour_spin->text(), "7時");
    EXPECT_EQ(d.start_min_spin->text(), "45分");
    EXPECT_EQ(d.end_hour_spin->text(), "--");
    // Filling the boxes on load emits the same change signals as an edit would, so this guards
    // against values being written back while a record is merely shown.
    EXPECT_EQ(window.modified_count, 0);
    EXPECT_FALSE(op("op1").contains("note")) << "loading writes nothing";

    d.number_edit->setText("1A");
    EXPECT_EQ(op("op1")["operation_number"], "1A");
    EXPECT_EQ(d.operation_list_widget->item(0)->text(), "1A");
    // Text is set first and then cleared because setting an empty box to "" changes nothing and
    // emits no signal. The two fields store emptiness differently: a cleared track becomes null, a
    // cleared location stays an empty string.
    d.start_track_edit->setText("3");
    d.start_track_edit->setText("");
    EXPECT_TRUE(op("op1")["start_track"].is_null());
    d.start_location_edit->setText("車庫");
    d.start_location_edit->setText("");
    EXPECT_EQ(op("op1")["start_location"], "");
    d.note_edit->setPlainText("<b>x</b>");
    EXPECT_EQ(op("op1")["note"], "<b>x</b>");

    d.show();  // a shown dialog has a default button that Return would press
    // The hour emptied to be retyped counts only once editing finishes.
    type_into(d.start_hour_spin, "", false);
    // If the emptied box counted as unset at once, the minute 45 would be lost with it, and typing
    // 9 would then give 09:00 instead of 09:45.
    EXPECT_EQ(op("op1")["start_time"], "07:45:00");
    type_into(d.start_hour_spin, "9");
    EXPECT_EQ(op("op1")["start_time"], "09:45:00");
    EXPECT_EQ(project.diagrams["d1"]["operation_groups_order"].size(), 2u) << "Return pressed no button";
    // "--" typed into the minute unsets the time.
    type_into(d.start_min_spin, "--");
    EXPECT_TRUE(op("op1")["start_time"].is_null());
    EXPECT_EQ(d.start_hour_spin->text(), "--");
    EXPECT_EQ(d.start_min_spin->text(), "--");
    // Steps: hour up from "--", then the minute down from 00 at hour 0.
    d.start_hour_spin->stepBy(1);
    EXPECT_EQ(op("op1")["start_time"], "00:00:00");
    // Seven more steps bring the time to 07:00. Stepping the minute below 00 then borrows an hour
    // and gives 06:59, and the step back up carries it again.
    d.start_hour_spin->stepBy(7);
    d.start_min_spin->stepBy(-1);
    EXPECT_EQ(op("op1")["start_time"], "06:59:00");
    d.start_min_spin->stepBy(1);
    EXPECT_EQ(op("op1")["start_time"], "07:00:00");
}

TEST_F(OperationEditorTest, FirstAndLastTrainButtons) {
    VehicleOperationEditorDialog& d = open("g1", "op1");
    d.first_train_button->click();
    EXPECT_EQ(op("op1")["start_time"], "06:12:00") << "seconds dropped";
    EXPECT_EQ(op("op1")["start_location"], "甲駅") << "t1 met first among equals";
    d.last_train_button->click();
    EXPECT_EQ(op("op1")["end_time"], "09:30:00") << "inbound t3 ends last";
    EXPECT_EQ(op("op1")["end_location"], "甲駅");

    // A train ending at a station without a name leaves the place alone.
    project.routes["r1"]["outbound_trains"]["t1"]["stops"][1]["arrival_time"] = "10:00:00";
    d.end_location_edit->setText("車庫");
    // The stops are read again at the click, so an arrival changed after the dialog opened already
    // counts: t1 now ends at 10:00:00, later than t3 at 09:30:00. Its last stop is station B,
    // whose name is empty, so the typed place is kept while the time is replaced.
    d.last_train_button->click();
    EXPECT_EQ(op("op1")["end_time"], "10:00:00");
    EXPECT_EQ(op("op1")["end_location"], "車庫");

    // No train works op2: nothing changes.
    d.operation_list_widget->setCurrentRow(1);
    const Json before = op("op2");
    d.first_train_button->click();
    d.last_train_button->click();
    EXPECT_EQ(op("op2"), before);
}

TEST_F(OperationEditorTest, DeletingSelectsTheRowAboveAndCleansTheTrains) {
    VehicleOperationEditorDialog& d = open("g1", "op3");
    hooks.answer = QMessageBox::Cancel;
    d.delete_operation_button->click();
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0].title, "運用の削除");
    EXPECT_EQ(hooks.questions[0].text, "3 運用を削除しますか？");
    EXPECT_EQ(hooks.questions[0].default_button, QMessageBox::Cancel);
    EXPECT_TRUE(op("op3").is_object());

    hooks.answer = QMessageBox::Ok;
    d.delete_operation_button->click();
    // op3 stood in row 2, so row 1 with op2 takes the selection, and the fields must have been
    // reloaded to match. Deleting row 0 next leaves no row above, which is why the new first row
    // is chosen there.
    EXPECT_EQ(d.selected_operation_id(), "op2");
    EXPECT_EQ(d.number_edit->text(), "2");
    d.operation_list_widget->setCurrentRow(0);
    d.delete_operation_button->click();
    EXPECT_EQ(d.selected_operation_id(), "op2") << "the new first";
    EXPECT_EQ(listed(project, "g1"), (QStringList{"op2", "op4", "op5"}));
    EXPECT_EQ(project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t2"]["operations"], Json::array());
    EXPECT_FALSE(project.operation_train_lookup.to_json()["d1"].contains("op1"));

    const Json& d1_block = project.routes["r1"]["trains_by_diagram"]["d1"];
    EXPECT_EQ(d1_block["inbound_trains"]["t3"]["operations"], Json::array()) << "both directions, both forms";
    const Json lookup = project.operation_train_lookup.to_json();
    project._build_operation_train_lookup();
    EXPECT_TRUE(jsonutil::equal_by_value(lookup, project.operation_train_lookup.to_json()));
    EXPECT_TRUE(project.diagrams["d2"]["operations"].contains("op1")) << "the copied diagram keeps its op1";
    EXPECT_EQ(project.routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains"]["t1"]["operations"].size(), 1u);
    EXPECT_EQ(project.operation_train_lookup.to_json()["d2"]["op1"].size(), 1u);

    // g2 still lists ghost, but that id has no row, so deleting op6 empties the visible list and
    // the fields have to be cleared and disabled.
    d.group_list_widget->setCurrentRow(1);
    d.delete_operation_button->click();
    EXPECT_EQ(d.operation_list_widget->count(), 0);
    EXPECT_FALSE(d.fields_widget->isEnabled());
    EXPECT_EQ(d.number_edit->text(), "");
}

TEST_F(OperationEditorTest, DeletingGroupsDeletesTheirOperationsAndEndsOnThePlaceholder) {
    VehicleOperationEditorDialog& d = open("g2");
    hooks.answer = QMessageBox::Ok;
    d.delete_group_button->click();
    EXPECT_EQ(hooks.questions.back().text,
              "運用グループ 特殊 を削除しますか？\nグループを削除すると、そこに含まれる運用も同時に削除されます。");
    EXPECT_FALSE(project.diagrams["d1"]["operations"].contains("op6"));
    EXPECT_EQ(d.selected_group_id(), "g1");
    d.delete_group_button->click();
    EXPECT_EQ(project.diagrams["d1"]["operations"], Json::object());
    EXPECT_EQ(d.stack->currentWidget(), d.placeholder_page);
    EXPECT_EQ(project.diagrams["d1"]["operation_groups_order"], Json::array());
}

TEST_F(OperationEditorTest, DropsMoveOnlyTheShownGroupsOperationsFromThisList) {
    VehicleOperationEditorDialog& d = open("g1", "op2");
    d.show();
    auto row_point = [&](int row) {
        return d.group_list_widget->visualItemRect(d.group_list_widget->item(row)).center();
    };
    const QPoint below = QPoint(10, d.group_list_widget->viewport()->height() - 2);
    struct Case {
        const char* name;
        const QObject* source;
        QString id;
        QPoint pos;
        bool handled;
    };
    QListWidget stranger;
    // The handled column tells whether the drop came from this dialog's operation list, not
    // whether something moved. The first four cases are therefore accepted without effect, while a
    // foreign widget or a null source is refused even with a valid id and target.
    const Case nothing_moves[] = {
        {"on its own group", d.operation_list_widget, "op2", row_point(0), true},
        {"on empty space", d.operation_list_widget, "op2", below, true},
        {"an id the group does not list", d.operation_list_widget, "op6", row_point(1), true},
        {"an id that names nothing", d.operation_list_widget, "nothing", row_point(1), true},
        {"from another widget", &stranger, "op2", row_point(1), false},
        {"from outside the program", nullptr, "op2", row_point(1), false},
    };
    const Json before = project.diagrams;
    for (const Case& c : nothing_moves) {
        SCOPED_TRACE(c.name);
        const auto mime = operation_mime(c.id);
        EXPECT_EQ(d.group_list_widget->drop_operation(c.source, mime.get(), c.pos), c.handled);
        // Updates that a drop defers to the event loop have to run before the comparison, or a
        // late change would escape it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(jsonutil::equal_by_value(project.diagrams, before));
        EXPECT_EQ(row_ids(d.operation_list_widget), listed(project, "g1"));
        EXPECT_EQ(d.group_list_widget->count(), 2);
    }
    const auto mime = operation_mime("op2");
    EXPECT_TRUE(d.group_list_widget->drop_operation(d.operation_list_widget, mime.get(), row_point(1)));
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(project, "g1"), (QStringList{"op1", "op3", "op4", "op5"}));
    // The moved id is appended after ghost: the entry without a record keeps its place although
    // the list does not show it.
    EXPECT_EQ(project.diagrams["d1"]["operation_groups"]["g2"]["operations"], parse(R"(["op6", "ghost", "op2"])"));
    EXPECT_EQ(row_ids(d.operation_list_widget), listed(project, "g1"));
    EXPECT_EQ(d.selected_group_id(), "g1") << "the selection stays on the source";

    // A reorder inside the operation list rewrites the group's list.
    d.operation_list_widget->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(project, "g1"), (QStringList{"op5", "op1", "op3", "op4"}));
    EXPECT_EQ(row_ids(d.operation_list_widget), listed(project, "g1"));
    d.group_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0);
    // No events are processed in between, so the group order has to be written during the move
    // itself.
    EXPECT_EQ(project.diagrams["d1"]["operation_groups_order"], parse(R"(["g2", "g1"])"));
}

// A name counts when it gives visible text, so the number 12 becomes the prefix 12, while an
// empty, null or absent name and an unknown diagram lead to the plain title. There is no parent
// window here, so the dialog must also open with a null parent.
TEST(VehicleOperationEditor, IsTitledWithTheDiagramsNameWhenItHasOne) {
    QuorelProject project;
    project.diagrams = parse(R"({"weekday": {"diagram_id": "weekday", "diagram_name": "平日"},
        "numbered": {"diagram_id": "numbered", "diagram_name": 12},
        "blank": {"diagram_id": "blank", "diagram_name": ""},
        "null": {"diagram_id": "null", "diagram_name": null},
        "unnamed": {"diagram_id": "unnamed"}})");
    struct Case {
        const char* diagram_id;
        const char* title;
    };
    const Case cases[] = {
        {"weekday", "平日の車両運用情報"}, {"numbered", "12の車両運用情報"}, {"blank", "車両運用情報"},
        {"null", "車両運用情報"},          {"unnamed", "車両運用情報"},     {"unknown", "車両運用情報"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagram_id);
        VehicleOperationEditorDialog dialog(nullptr, project, c.diagram_id);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog.size(), QSize(960, 640));
    }
    EXPECT_FALSE(project.diagrams.contains("unknown")) << "looking the diagram up adds nothing";
}

// Drops that come from no widget of this program, through the lists' own
// handlers: the item-view payload of a group row and an operation id.
TEST_F(OperationEditorTest, DropsFromOutsideAddNoRowToEitherList) {
    VehicleOperationEditorDialog& d = open("g1", "op2");
    d.show();
    const Json before = project.diagrams;
    for (QListWidget* list : {static_cast<QListWidget*>(d.operation_list_widget),
                              static_cast<QListWidget*>(d.group_list_widget)}) {
        SCOPED_TRACE(list->metaObject()->className());
        const std::unique_ptr<QMimeData> mime = operation_mime("op2");
        // QListWidget's own drop handling accepts this format and inserts the rows it describes,
        // so a list that fell back to the base class would gain a row here.
        const QString rows_format = "application/x-qabstractitemmodeldatalist";
        std::unique_ptr<QMimeData> rows(
            d.group_list_widget->model()->mimeData({d.group_list_widget->model()->index(1, 0)}));
        mime->setData(rows_format, rows->data(rows_format));
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        // Item views receive drops through their viewport. An event built by hand has no drag
        // behind it, so its source is null, as for a drop from another program.
        QCoreApplication::sendEvent(list->viewport(), &drop);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(d.operation_list_widget->count(), 5);
    EXPECT_EQ(d.group_list_widget->count(), 2);
    EXPECT_TRUE(jsonutil::equal_by_value(project.diagrams, before));
}

TEST_F(OperationEditorTest, TheGridsPopupOpensTheEditorOnTheGridView) {
    QWidget* view = new QWidget(&window);
    OperationPickerDialog popup(view, project, "d1", "r1", "outbound", "t1");
    std::vector<QWidget*> parents;
    // The hook is handed the shown dialog as a QDialog, so the cast picks out the editor.
    // Collecting the parents in a vector also proves, with the comparison below, that exactly one
    // editor opened.
    hooks.fill_form = [&](QDialog& shown) {
        auto* editor = qobject_cast<VehicleOperationEditorDialog*>(&shown);
        if (!editor)
            return;
        parents.push_back(editor->parentWidget());
        editor->number_edit->setText("1X");
    };
    popup.edit_operations_button->click();
    EXPECT_EQ(parents, std::vector<QWidget*>{view});
    EXPECT_EQ(op("op1")["operation_number"], "1X");
    EXPECT_GE(window.modified_count, 1) << "reached above the view";
}

// mimeData is protected in the list widget, and the using-declaration makes it callable so that
// the payload can be checked without running a drag.
class ExposedOperationList : public OperationListWidget {
public:
    using OperationListWidget::mimeData;
};

TEST(OperationListWidget, TheDragCarriesTheIdAsADataStreamString) {
    ExposedOperationList list;
    auto* item = new QListWidgetItem("1", &list);
    item->setData(Qt::UserRole, QStringLiteral("abcdefghijklmnop"));
    std::unique_ptr<QMimeData> mime(list.mimeData({item}));
    ASSERT_TRUE(mime->hasFormat(OPERATION_ID_MIME));
    const QByteArray bytes = mime->data(OPERATION_ID_MIME);
    // Sixteen characters take two bytes each, so 32 bytes, or hex 20, follow the four-byte length
    // and the total is 36.
    ASSERT_EQ(bytes.size(), 36);
    EXPECT_EQ(bytes.left(4), QByteArray::fromHex("00000020"));
    EXPECT_EQ(bytes.mid(4, 4), QByteArray::fromHex("00610062")) << "UTF-16, big-endian";
    EXPECT_EQ(operation_id_from_mime(mime.get()), "abcdefghijklmnop");
    // The item view's standard row format has to stay beside the id, since the stock drag handling
    // of the views looks for it.
    EXPECT_TRUE(mime->hasFormat("application/x-qabstractitemmodeldatalist"));
    auto* blank = new QListWidgetItem("x", &list);
    std::unique_ptr<QMimeData> none(list.mimeData({blank}));
    EXPECT_FALSE(none->hasFormat(OPERATION_ID_MIME));
}

TEST(OperationTimeBoxes, TextsAndTypedValues) {
    OperationHourSpinBox hour;
    OperationMinuteSpinBox minute;
    EXPECT_FALSE(hour.keyboardTracking());
    EXPECT_EQ(hour.text(), "--");
    struct Case {
        QSpinBox* box;
        QString typed;
        int value;
        QString shown;
    };
    // The value behind "--" is -1 in both boxes. The suffix and surrounding spaces are optional
    // when typing, an hour past midnight such as 25 is kept, and an emptied box means unset.
    const Case cases[] = {
        {&hour, "7", 7, "7時"},   {&hour, "25時", 25, "25時"}, {&hour, " 8 時 ", 8, "8時"},
        {&hour, "--", -1, "--"}, {&hour, "--時", -1, "--"},  {&hour, "", -1, "--"},
        {&minute, "5", 5, "05分"}, {&minute, "45分", 45, "45分"}, {&minute, "--分", -1, "--"},
        {&minute, "", -1, "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Neither 3 nor 30 is an expected result, so a case where the typed text was ignored would
        // fail instead of passing on the previous value.
        c.box->setValue(c.box == &hour ? 3 : 30);
        type_into(c.box, c.typed);
        EXPECT_EQ(c.box->value(), c.value);
        EXPECT_EQ(c.box->text(), c.shown);
    }
    QString text = QStringLiteral("abc");
    int pos = 0;
    EXPECT_EQ(hour.validate(text, pos), QValidator::Invalid);
    // The minute box accepts 60 as the value one step past 59 and shows it as 00. The pair rule
    // can then turn it into the next full hour.
    minute.setValue(60);
    EXPECT_EQ(minute.text(), "00分");
}

} // namespace
