// The route editor with the main window as its parent.

#include <deque>
#include <functional>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "dialogs/route.h"
#include "dialogs/route_segment_dialogs.h"
#include "window_fixture.h"

namespace {

using test_support::parse;

// Line L: A, B, C, D, E; line M: X, C (as mc), Y. Route r1 runs L a..c and on
// to e (a same-line junction at C); r2 runs L b..e, through C, where M's
// segment ends (a branch mark).
const char* kProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [
      {"line_id": "L", "line_name": "本線", "line_color": "#ff0000", "station_entries": [
        {"station_entry_id": "a", "station_id": "A", "station_number": "01"},
        {"station_entry_id": "b", "station_id": "B"},
        {"station_entry_id": "c", "station_id": "C", "station_number": "03"},
        {"station_entry_id": "d", "station_id": "D"},
        {"station_entry_id": "e", "station_id": "E"}]},
      {"line_id": "M", "line_name": "支線", "station_entries": [
        {"station_entry_id": "x", "station_id": "X"},
        {"station_entry_id": "mc", "station_id": "C", "station_number": "M2"},
        {"station_entry_id": "y", "station_id": "Y"}]}],
    "stations": {
      "A": {"station_id": "A", "station_name": "甲", "is_major_station": true},
      "B": {"station_id": "B", "station_name": "乙", "is_signal_station": true},
      "C": {"station_id": "C", "station_name": "<b>丙</b>"},
      "D": {"station_id": "D", "station_name": "丁"}, "E": {"station_id": "E", "station_name": "戊"},
      "X": {"station_id": "X"}, "Y": {"station_id": "Y"}},
    "routes": [
      {"route_id": "r1", "route_name": "本線系統", "line_segments": [
        {"segment_id": "s1", "line_id": "L", "start_station_entry": "a", "end_station_entry": "c"},
        {"segment_id": "s2", "line_id": "L", "start_station_entry": "c", "end_station_entry": "e"}],
       "outbound_trains": {"t1": {"train_number": "1", "stops": [
         {"segment_id": "s1", "station_entry_id": "a", "arrival_time": null, "departure_time": "10:00:00"},
         {"segment_id": "s1", "station_entry_id": "c", "arrival_time": "10:05:00", "departure_time": null},
         {"segment_id": "s2", "station_entry_id": "c", "arrival_time": null, "departure_time": "10:06:00"},
         {"segment_id": "s2", "station_entry_id": "e", "arrival_time": "10:10:00", "departure_time": null}]}},
       "inbound_trains": {},
       "trains_by_diagram": {"d1": {"outbound_trains": [{"train_id": "t1", "operations": []}],
                                   "inbound_trains": []}}},
      {"route_id": "r2", "route_name": "<b>快速</b>", "line_segments": [
        {"segment_id": "u1", "line_id": "L", "start_station_entry": "b", "end_station_entry": "e"},
        {"segment_id": "u2", "line_id": "M", "start_station_entry": "x", "end_station_entry": "mc"}],
       "outbound_trains": {}, "inbound_trains": {}, "trains_by_diagram": {}}],
    "train_types": [],
    "diagrams": [{"diagram_id": "d1", "diagram_name": "平日", "operations": {}, "operation_groups": []},
                 {"diagram_id": "d2", "diagram_name": "休日", "operations": {}, "operation_groups": []}]}})";

// The helpers read what the dialog shows, and the tests hold that against what the project stores,
// since an edit has to reach both.
class RouteEditorTest : public WindowTest {
protected:
    // A question for which a test has queued no answer is declined, so nothing is deleted unless
    // the test says Yes.
    RouteEditorTest() { answer = QMessageBox::No; }

    // Gives the texts as they are stored in the items, so markup in a name comes out unchanged.
    static QStringList rows(const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // The texts of the preview rows.
    static QStringList preview(const RouteEditorDialog& dialog) {
        // Runs the queued events first, as the preview may still be waiting to be rebuilt when an
        // edit has returned.
        QCoreApplication::processEvents();
        QStringList texts;
        // Layout items without a widget, such as spacers, are skipped, and a row adds the text of
        // every label in it. The result can therefore be longer or shorter than the layout's
        // count.
        for (int i = 0; i < dialog.preview_layout->count(); ++i)
            if (QWidget* row = dialog.preview_layout->itemAt(i)->widget())
                for (QLabel* label : row->findChildren<QLabel*>())
                    texts << label->text();
        return texts;
    }

    // The middle label of every segment row.
    static QList<QLabel*> segment_texts(const RouteEditorDialog& dialog) {
        QCoreApplication::processEvents();
        // The labels belong to the row widgets. Use them before anything rebuilds the rows, since
        // the pointers do not survive that.
        QList<QLabel*> labels;
        for (int i = 0; i < dialog.segment_list_widget->count(); ++i) {
            QWidget* row = dialog.segment_list_widget->itemWidget(dialog.segment_list_widget->item(i));
            // Index 1 takes the second label of the row, so every row must have at least two; at()
            // does not allow for fewer.
            labels << row->findChildren<QLabel*>().at(1);
        }
        return labels;
    }

    // Finds the button by its visible text and gives null if the row has none. The callers click
    // the result at once, so the text must exist in that row. Ask again after each rebuild instead
    // of keeping the pointer.
    static QPushButton* row_button(const RouteEditorDialog& dialog, int row, const char* text) {
        QWidget* widget = dialog.segment_list_widget->itemWidget(dialog.segment_list_widget->item(row));
        for (QPushButton* button : widget->findChildren<QPushButton*>())
            if (button->text() == QString::fromUtf8(text))
                return button;
        return nullptr;
    }

};

// No id and an id that no route has are treated alike: the first route is opened. Merely opening
// the dialog must not mark the project as modified.
TEST_F(RouteEditorTest, OpensOnTheGivenRouteOrTheFirst) {
    auto window = window_with(parse(kProject));
    for (const std::optional<std::string>& initial : {std::optional<std::string>(), std::optional<std::string>("gone")}) {
        RouteEditorDialog dialog(window.get(), *window->project, initial);
        EXPECT_EQ(dialog.windowTitle(), "運行系統情報");
        EXPECT_EQ(dialog.right_stack->currentWidget(), dialog.edit_form_page);
        EXPECT_EQ(dialog.route_list_widget->currentRow(), 0);
        EXPECT_EQ(dialog.route_id_edit->text(), "r1");
    }
    // A known id selects its own row. The name of r2 contains markup, which the list and the name
    // field have to show as typed.
    RouteEditorDialog dialog(window.get(), *window->project, std::string("r2"));
    EXPECT_EQ(rows(dialog.route_list_widget), (QStringList{"本線系統", "<b>快速</b>"}));
    EXPECT_EQ(dialog.route_list_widget->currentRow(), 1);
    EXPECT_EQ(dialog.route_name_edit->text(), "<b>快速</b>");
    EXPECT_FALSE(window->is_modified);
}

// In r2 the segment u1 runs from b to e and passes station C, where u2 ends under the entry mc.
// The stations are matched across lines, not the entries, so u1 shows the branch mark in place of
// its two ends.
TEST_F(RouteEditorTest, ShowsBranchMarksAndTheJunctionTwiceInThePreview) {
    auto window = window_with(parse(kProject));
    RouteEditorDialog dialog(window.get(), *window->project, std::string("r2"));
    QList<QLabel*> texts = segment_texts(dialog);
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text(), "【!】分岐駅を途中に含む");
    EXPECT_EQ(texts[0]->textFormat(), Qt::PlainText);
    // The tooltip is rich text, so the station name is escaped in it. The label beside it is plain
    // text and must show the name unescaped.
    EXPECT_EQ(texts[0]->toolTip(), "<qt>途中に含まれる他区間の末端駅:<br>&lt;b&gt;丙&lt;/b&gt;</qt>");
    // X has no name in the project and appears by its id.
    EXPECT_EQ(texts[1]->text(), "X - <b>丙</b>");
    EXPECT_EQ(texts[1]->textFormat(), Qt::PlainText);
    const QStringList r2 = preview(dialog);
    // The branch station in the middle of u1 is orange; C on M shows M's own number.
    EXPECT_TRUE(r2.contains("[03] &lt;b&gt;丙&lt;/b&gt;"));
    // C is the last station of u2, hence the arrival mark. On u1 the same station is passed in the
    // middle and has no mark.
    EXPECT_TRUE(r2.contains("[M2] &lt;b&gt;丙&lt;/b&gt; <span style='font-size: 12px; color: gray; font-weight: normal;'>(着)</span>"));

    // Switches to r1 only after the texts of r2 have been checked, since the change replaces the
    // rows.
    dialog.route_list_widget->setCurrentRow(0);
    const QString dep = QStringLiteral(" <span style='font-size: 12px; color: gray; font-weight: normal;'>(発)</span>");
    const QString arr = QStringLiteral(" <span style='font-size: 12px; color: gray; font-weight: normal;'>(着)</span>");
    // Six rows for five stations: s1 ends at C and s2 starts there, so C comes once as an arrival
    // and once as a departure although both are on line L. B, D and E have no number and go
    // without brackets.
    EXPECT_EQ(preview(dialog), (QStringList{"[01] 甲" + dep, "乙", "[03] &lt;b&gt;丙&lt;/b&gt;" + arr,
                                            "[03] &lt;b&gt;丙&lt;/b&gt;" + dep, "丁", "戊" + arr}));
    EXPECT_EQ(dialog.direction_label->text(), "下り列車の経由順で表示中");
}

// The refused ids are tried first, and the project must still be unmodified after them. One valid
// id then adds the route.
TEST_F(RouteEditorTest, AddsRoutesWithTheirDiagramBlocksAndChecksTheId) {
    auto window = window_with(parse(kProject));
    RouteEditorDialog dialog(window.get(), *window->project, std::string("r2"));
    struct Case {
        const char* id;
        const char* message;
    };
    // The id is trimmed before it is judged: blanks alone count as no id, and " r1 " meets the
    // existing r1. The characters allowed are ASCII letters, digits and the underscore, so both
    // the hyphen and 京 are turned down.
    const Case refused[] = {{"  ", "IDを指定してください"},
                            {"a-b", "IDには半角英数字とアンダーバーのみが使用可能です"},
                            {"京", "IDには半角英数字とアンダーバーのみが使用可能です"},
                            {" r1 ", "既に使用されているIDです"}};
    for (const Case& c : refused) {
        // Runs in place of the modal loop while the click on the add button is still being
        // handled, so capturing the loop variable by reference is fine here.
        fill_form = [&](QDialog& form) {
            auto& add = dynamic_cast<AddRouteDialog&>(form);
            EXPECT_EQ(add.windowTitle(), "運行系統の追加");
            add.id_edit->setText(QString::fromUtf8(c.id));
            add.add_button->click();
            EXPECT_EQ(add.warning_label->text(), QString::fromUtf8(c.message));
            EXPECT_TRUE(add.id_edit->styleSheet().contains("#ffeeee"));
            // Any edit has to clear the warning at once, without another click on the add button.
            // The form is then rejected, because a refused id leaves it open.
            add.id_edit->setText("x");
            EXPECT_EQ(add.warning_label->text(), "");
            add.reject();
        };
        dialog.add_route_button->click();
    }
    EXPECT_FALSE(window->is_modified);

    // An id differing only in case is free; a name equal to another route's selects the new one.
    fill_form = [](QDialog& form) {
        auto& add = dynamic_cast<AddRouteDialog&>(form);
        // Differs from r1 in case alone, and both fields carry blanks around them, which the
        // stored id and name must not have.
        add.id_edit->setText(" R1 ");
        add.name_edit->setText(" 本線系統 ");
        add.add_button->click();
    };
    dialog.add_route_button->click();
    EXPECT_TRUE(window->is_modified);
    EXPECT_EQ(window->project->routes_order, parse(R"(["r1", "r2", "R1"])"));
    // The whole object is compared, so no key may be missing or extra. The new route gets an empty
    // block for each of the two diagrams, with the trains and their order held apart.
    EXPECT_EQ(window->project->routes["R1"], parse(R"({"route_id": "R1", "route_name": "本線系統", "line_segments": [],
        "inbound_trains": {}, "outbound_trains": {}, "trains_by_diagram": {
          "d1": {"inbound_trains": {}, "inbound_trains_order": [], "outbound_trains": {}, "outbound_trains_order": []},
          "d2": {"inbound_trains": {}, "inbound_trains_order": [], "outbound_trains": {}, "outbound_trains_order": []}}})"));
    // Row 0 has the same name, 本線系統. Selecting row 2 shows that the new route is found by its id
    // and not by its text.
    EXPECT_EQ(dialog.route_list_widget->currentRow(), 2);
    EXPECT_EQ(dialog.route_id_edit->text(), "R1");
    // Called just to run the queued events; the texts are not used. Without it the label below
    // might still be the old one.
    preview(dialog);
    EXPECT_EQ(dialog.direction_label->text(), "表示する駅がありません\n路線の区間を追加してください");
}

// Typing in the name field writes through to the project and the list at once. Unlike the form for
// adding a route, it keeps the blanks around the name.
TEST_F(RouteEditorTest, RenamesUntrimmedAndReordersRoutesAndSegments) {
    auto window = window_with(parse(kProject));
    RouteEditorDialog dialog(window.get(), *window->project);
    dialog.route_name_edit->setText(" 新名 ");
    EXPECT_EQ(window->project->routes["r1"]["route_name"], " 新名 ");
    EXPECT_EQ(dialog.route_list_widget->item(0)->text(), " 新名 ");
    EXPECT_TRUE(window->is_modified);

    // The flag is reset directly, so that the move alone has to set it again; the same is done
    // before the segments are moved.
    window->is_modified = false;
    ASSERT_TRUE(dialog.route_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    EXPECT_EQ(window->project->routes_order, parse(R"(["r2", "r1"])"));
    EXPECT_TRUE(window->is_modified);

    // After the move r1 stands in row 1, so it has to be selected there before its segments are
    // touched.
    dialog.route_list_widget->setCurrentRow(1);
    // A copy and not a reference: it must keep the stops as they were before the move.
    const Json stops = window->project->routes["r1"]["outbound_trains"]["t1"]["stops"];
    window->is_modified = false;
    ASSERT_TRUE(dialog.segment_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    QCoreApplication::processEvents();
    const Json& segments = window->project->routes["r1"]["line_segments"];
    EXPECT_EQ(segments[0]["segment_id"], "s2");
    EXPECT_EQ(segments[1]["segment_id"], "s1");
    // Stops name their segment by id, so a new order of segments leaves them valid and they must
    // stay as they were.
    EXPECT_EQ(window->project->routes["r1"]["outbound_trains"]["t1"]["stops"], stops);
    EXPECT_TRUE(window->is_modified);
    // The rows were rebuilt with their new positions.
    EXPECT_EQ(dialog.segment_list_widget->item(0)->data(Qt::UserRole).toInt(), 0);
}

TEST_F(RouteEditorTest, DeletesRoutesAfterAskingAndSelectsTheOpeningRouteAgain) {
    auto window = window_with(parse(kProject));
    // The dialog opens on r1 and then turns to r2. This separates the route it was opened with
    // from the one being deleted.
    RouteEditorDialog dialog(window.get(), *window->project, std::string("r1"));
    dialog.route_list_widget->setCurrentRow(1);
    dialog.delete_route_button->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "運行系統の削除");
    EXPECT_EQ(questions[0].text, "「<b>快速</b>」を削除しますか？\nこの運行系統を削除すると、この運行系統に登録されている列車も全て削除されます。\n本当に運行系統を削除しますか？");
    // No is the preselected button, so pressing Enter by reflex deletes nothing. The click above
    // was declined by the fixture's default, hence the unchanged order below.
    EXPECT_EQ(questions[0].default_button, QMessageBox::No);
    EXPECT_EQ(window->project->routes_order.size(), 2u);
    EXPECT_FALSE(window->is_modified);

    // One Yes answers one question; it is queued anew for the second deletion.
    answers = {QMessageBox::Yes};
    dialog.delete_route_button->click();
    EXPECT_EQ(window->project->routes_order, parse(R"(["r1"])"));
    // With r2 gone the dialog goes back to r1, the route it was opened with.
    EXPECT_EQ(dialog.route_list_widget->currentRow(), 0);
    EXPECT_EQ(dialog.route_id_edit->text(), "r1");
    EXPECT_TRUE(window->is_modified);
    answers = {QMessageBox::Yes};
    dialog.delete_route_button->click();
    // No route is left to edit, so the form gives way to the placeholder.
    EXPECT_EQ(dialog.right_stack->currentWidget(), dialog.placeholder_page);
}

TEST_F(RouteEditorTest, RowButtonsRunTheSegmentOperations) {
    auto window = window_with(parse(kProject));
    RouteEditorDialog dialog(window.get(), *window->project, std::string("r1"));

    // Neighbouring ends cannot be split further; a → c offers b.
    window->project->routes["r1"]["line_segments"][1]["end_station_entry"] = "d";
    // The dialog did not see the change above. Turning to the other route and back makes it build
    // the rows from the new data.
    dialog.route_list_widget->setCurrentRow(1);
    dialog.route_list_widget->setCurrentRow(0);
    QCoreApplication::processEvents();
    row_button(dialog, 1, "分割")->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "情報");
    EXPECT_EQ(messages.messages[0].text, "この区間はこれ以上分割できません");
    EXPECT_FALSE(window->is_modified);

    fill_form = [](QDialog& form) {
        auto& split = dynamic_cast<SplitSegmentDialog&>(form);
        // Between a and c lies b alone, so the combo has one entry and the split can be accepted
        // as it stands.
        EXPECT_EQ(split.station_combo->count(), 1);
        split.split_button->click();
    };
    row_button(dialog, 0, "分割")->click();
    QCoreApplication::processEvents();
    // s1 became a..b and b..c, which together with c..d makes three segments. The rows below are
    // counted from this state.
    EXPECT_EQ(window->project->routes["r1"]["line_segments"].size(), 3u);
    EXPECT_EQ(dialog.segment_list_widget->count(), 3);
    EXPECT_TRUE(window->is_modified);

    // "編集" then "決定" without a change rewrites nothing.
    window->is_modified = false;
    // A copy of the whole project, so a change anywhere in it would be noticed and not just one in
    // the edited segment.
    const Json before = window->project->to_dict();
    fill_form = [](QDialog& form) {
        auto& select = dynamic_cast<SelectSegmentDialog&>(form);
        EXPECT_EQ(select.ok_button->text(), "決定");
        select.ok_button->click();
    };
    row_button(dialog, 1, "編集")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), before));
    // Confirming the form counts as an edit even when the data come out the same.
    EXPECT_TRUE(window->is_modified);

    questions.clear();
    answers = {QMessageBox::Yes};
    // Row 2 is c..d, hence the names of C and D in the question. The text quotes the name of C
    // with its markup unescaped.
    row_button(dialog, 2, "削除")->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "部分区間の削除");
    EXPECT_EQ(questions[0].text, "<b>丙</b>から丁までの部分区間を削除しますか？");
    EXPECT_EQ(window->project->routes["r1"]["line_segments"].size(), 2u);
    EXPECT_EQ(dialog.segment_list_widget->count(), 2);

    // Adding appends the dialog's segment.
    fill_form = [](QDialog& form) {
        auto& select = dynamic_cast<SelectSegmentDialog&>(form);
        // Picks line M, the second in the project. No stations are chosen, so the ends are those
        // the form offers by itself: x and y, the first and last entries of M.
        select.line_combo->setCurrentIndex(1);
        select.ok_button->click();
    };
    dialog.add_segment_button->click();
    QCoreApplication::processEvents();
    // Read after the events have run and taken from the end, because a new segment goes behind the
    // two that are left.
    const Json& added = window->project->routes["r1"]["line_segments"].back();
    EXPECT_EQ(added["line_id"], "M");
    EXPECT_EQ(added["start_station_entry"], "x");
    EXPECT_EQ(added["end_station_entry"], "y");
    EXPECT_EQ(dialog.segment_list_widget->count(), 3);
}

// The routes still refer to line L, so the dialog also has to open on segments whose line is gone.
// The add button answers with a message and never opens the form, which the empty list of executed
// dialogs shows.
TEST_F(RouteEditorTest, NoLineToAddASegmentOn) {
    Json data = parse(kProject);
    data["entities"]["lines"] = Json::array();
    auto window = window_with(data);
    RouteEditorDialog dialog(window.get(), *window->project);
    dialog.add_segment_button->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "情報");
    EXPECT_EQ(messages.messages[0].text, "追加可能な路線がありません");
    EXPECT_TRUE(executed_dialogs.isEmpty());
}

} // namespace
