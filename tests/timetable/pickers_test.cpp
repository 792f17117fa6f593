/*
 * Checks the timetable's pop-up dialogs: which rows they list, how text is marked up, how large
 * they are and what they hand back. Dialogs are built in code, their widgets read directly and
 * clicks triggered without a user. The diagram picker also changes the project, so its fixture
 * runs it through a dialog hook and the tests then look at the trains, the lookup and the undo
 * history. Placeholder trains exist only once a grid has been shown, so tests that need them in an
 * order list show that grid first.
 */
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "grid_fixture.h"
#include "timetable/dialogs.h"

using grid_fixture::add_train;
using grid_fixture::master_train;
using grid_fixture::Grid;
using grid_fixture::GridView;
using grid_fixture::network;
using grid_fixture::next_turn;
using grid_fixture::stop;

namespace {

// Makes a train with one stop at e_b that has a departure and no arrival, so the given time is the
// one a minimum is compared with.
Json departing(const char* time, const char* number = "", const char* type = nullptr) {
    return master_train({stop("s1", "e_b", nullptr, time)}, number, type);
}

// Reads the rows under a role: display text by default, ids under UserRole. visible_only is for
// searches, which hide rows but leave them in the list.
QStringList rows_of(const QListWidget* list, int role = Qt::DisplayRole, bool visible_only = false) {
    QStringList out;
    for (int r = 0; r < list->count(); ++r)
        if (!visible_only || !list->item(r)->isHidden())
            out << list->item(r)->data(role).toString();
    return out;
}

// --- Train picker --------------------------------------------------------------

Json candidate_trains() {
    // One train for each rule, against a minimum of 99:50:00 or 359400 seconds: early lies below
    // it, equal on it, late above it at 360300. untimed has no stops, odd has an unreadable time,
    // own gets excluded and other_diagram runs in d2.
    Json file = network();
    add_train(file, "r1", "outbound", "early", departing("09:49:00", "E1"), {"d1"});
    add_train(file, "r1", "outbound", "equal", departing("99:50:00", "Q1"), {"d1"});
    add_train(file, "r1", "outbound", "late", departing("100:05:00", "L1", "tx"), {"d1"});
    add_train(file, "r1", "outbound", "untimed", master_train({}, "U1"), {"d1"});
    add_train(file, "r1", "outbound", "odd", departing("soon", "O1"), {"d1"});
    add_train(file, "r1", "outbound", "own", departing("12:00:00", "W1"), {"d1"});
    add_train(file, "r1", "outbound", "other_diagram", departing("12:00:00", "D2"), {"d2"});
    return file;
}

TEST(TrainPicker, ListsSavedTrainsOfTheDiagramNotExcludedAndNotLeavingBeforeTheMinimum) {
    Grid g(candidate_trains());
    g.show(); // the placeholders of the grid end the column order
    ASSERT_EQ(g.placeholders(), 20);
    struct Case {
        std::optional<std::string> minimum;
        QStringList ids;
        int height;
    };
    // A minimum adds a hint label and 20 to the height, even when it can't be read. Trains without
    // a readable departure stay in all three lists, as nothing shows that they leave too early.
    const Case cases[] = {
        {std::nullopt, {"early", "equal", "late", "untimed", "odd"}, 220},
        // Compared as seconds: hour 100 comes after 99:50, though "100" sorts first as text.
        {"99:50:00", {"equal", "late", "untimed", "odd"}, 240},
        // A minimum that does not read as a time hides nothing.
        {"later", {"early", "equal", "late", "untimed", "odd"}, 240},
    };
    for (const Case& c : cases) {
        TrainPicker picker(nullptr, *g.project, "d1", "r1", "outbound", {"own"}, std::nullopt, c.minimum);
        EXPECT_EQ(rows_of(picker.list_widget, Qt::UserRole), c.ids) << c.minimum.value_or("none");
        EXPECT_EQ(picker.height(), c.height);
        EXPECT_EQ(picker.width(), 300);
        EXPECT_EQ(picker.hint_label != nullptr, c.minimum.has_value());
    }
    TrainPicker none(nullptr, *g.project, "d1", "nowhere", "outbound", {});
    EXPECT_EQ(none.list_widget->count(), 0) << "a missing route lists nothing";
}

TEST(TrainPicker, RowsEscapeUserTextAndShowTimesAsTheGridDoes) {
    Json file = candidate_trains();
    file["entities"]["train_types"][1]["train_type_short_name"] = "<i>快</i>";
    file["entities"]["train_types"][1]["main_color"] = "red;} QWidget { background: blue";
    file["entities"]["stations"]["B"]["station_name"] = "B&<駅>";
    add_train(file, "r1", "outbound", "marked", departing("07:05:00", "<b>1</b>", "ty"), {"d1"});
    Grid g(file);
    TrainPicker picker(nullptr, *g.project, "d1", "r1", "outbound", {});
    const QStringList rows = rows_of(picker.list_widget);
    // Rows are rich text, so typed names must arrive escaped or they would act as markup. The
    // colour text is not a valid colour and gives way to #333333, which keeps it out of the font
    // tag.
    EXPECT_EQ(rows.back(), "&lt;b&gt;1&lt;/b&gt; <font color='#333333'>&lt;i&gt;快&lt;/i&gt;</font>"
                           " <font color='#666666'>(B&amp;&lt;駅&gt; 07:05発)</font>");
    // Row 2 is late, after early and equal. Its three-digit hour keeps the seconds, while 07:05:00
    // above is cut to 07:05.
    EXPECT_EQ(rows.at(2), "L1 <font color='#112233'>普</font> <font color='#666666'>(B&amp;&lt;駅&gt; 100:05:00発)</font>");
    EXPECT_EQ(rows.at(3), "U1 <font color='#333333'></font>") << "no departure, no parenthesis";
}

TEST(TrainPicker, SearchesNumberTypeAndStationInEitherCase) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", departing("07:00:00", "Ab12", "tx"), {"d1"});
    add_train(file, "r1", "outbound", "b", master_train({stop("s1", "e_c", nullptr, "08:00:00")}, "", "ty"), {"d1"});
    Grid g(file);
    TrainPicker picker(nullptr, *g.project, "d1", "r1", "outbound", {}, std::string("b"));
    EXPECT_EQ(picker.list_widget->currentRow(), 1);
    struct Case {
        const char* text;
        QStringList shown;
    };
    // A train without a number is found by 番号なし, the text shown in its place. The cases share one
    // picker, so a search must also bring back rows that an earlier one hid.
    const Case cases[] = {
        {"ab", {"a"}}, {"AB1", {"a"}}, {"普", {"a"}}, {"丙", {"b"}}, {"番号なし", {"b"}}, {"zz", {}}, {"", {"a", "b"}},
    };
    for (const Case& c : cases) {
        picker.search_edit->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(rows_of(picker.list_widget, Qt::UserRole, true), c.shown) << c.text;
    }
    Q_EMIT picker.list_widget->itemClicked(picker.list_widget->item(0));
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.selected_train_id, "a");
}

// --- Type, track and note ------------------------------------------------------

TEST(TrainTypePicker, RowsSizesAndTheChoiceOfNone) {
    Json file = network();
    file["entities"]["train_types"][0]["train_name"] = "<b>特</b>";
    file["entities"]["train_types"][1]["main_color"] = "not a colour";
    Grid g(file);
    TrainTypePicker picker(nullptr, *g.project, std::string("ty"));
    // Row 0 is the choice of none, so the types start at row 1. The optional train name follows
    // the type name, and an unreadable colour becomes the default.
    EXPECT_EQ(rows_of(picker.list_widget),
              (QStringList{"<font color='#888888'>設定しない</font>",
                           "<font color='#112233'>普通 &lt;b&gt;特&lt;/b&gt;</font>", "<font color='#333333'>快速</font>"}));
    EXPECT_EQ(picker.list_widget->item(1)->background().color().name(), "#eeeeff");
    EXPECT_EQ(picker.list_widget->currentRow(), 2);
    EXPECT_EQ(picker.size(), QSize(200, 3 * 32 + 2));
    // The rows are as high as the window assumes, whatever the style sheet says.
    EXPECT_EQ(picker.list_widget->itemDelegate()
                  ->sizeHint(QStyleOptionViewItem(), picker.list_widget->model()->index(1, 0))
                  .height(),
              32);

    // No type selects row 0, but an id that no longer exists selects no row, so it doesn't pass
    // for a choice of none.
    EXPECT_EQ(TrainTypePicker(nullptr, *g.project).list_widget->currentRow(), 0);
    EXPECT_EQ(TrainTypePicker(nullptr, *g.project, std::string("gone")).list_widget->currentRow(), -1);

    // Choosing none is accepted with an empty id, so a caller has to check the result to tell it
    // from a cancelled dialog.
    Q_EMIT picker.list_widget->itemClicked(picker.list_widget->item(0));
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.selected_id, std::nullopt);

    Json empty = network();
    empty["entities"]["train_types"] = Json::array();
    Json many = network();
    for (int i = 0; i < 12; ++i)
        many["entities"]["train_types"].push_back(Json{{"train_type_id", "k" + std::to_string(i)}, {"train_type_name", "k"}});
    // The height is 32 a row plus 2, so the row for none alone gives 34. Twelve added types make
    // 15 rows or 482, which is capped at 400. The temporary Grid lives to the end of the
    // statement, so the picker can read its project.
    EXPECT_EQ(TrainTypePicker(nullptr, *Grid(empty).project).height(), 34);
    EXPECT_EQ(TrainTypePicker(nullptr, *Grid(many).project).height(), 400);
}

TEST(TrackPicker, RowsSizesAndCurrentRow) {
    Json station = Json::parse(R"({"tracks": {"1": {"track_id": "1", "track_name": "1番線"}, "2": {"track_id": "2",
        "track_name": ""}}, "tracks_order": ["1", "2", "3"]})");
    TrackPicker picker(nullptr, station, std::string("2"));
    // Track 2 has an empty name and track 3 has no record; both fall back to the id.
    EXPECT_EQ(rows_of(picker.list_widget), (QStringList{"設定しない", "1番線", "2", "3"}));
    EXPECT_EQ(picker.list_widget->currentRow(), 2);
    EXPECT_EQ(picker.size(), QSize(150, 4 * 28 + 2));
    EXPECT_EQ(TrackPicker(nullptr, station).list_widget->currentRow(), 0);

    // Without tracks the row for none remains: 28 + 2 = 30. Ten tracks below make eleven rows,
    // 310, and the limit of 300 applies.
    EXPECT_EQ(TrackPicker(nullptr, Json::object()).height(), 30);
    Json ten = Json::object();
    ten["tracks_order"] = Json::array();
    for (int i = 0; i < 10; ++i)
        ten["tracks_order"].push_back(std::to_string(i));
    EXPECT_EQ(TrackPicker(nullptr, ten).height(), 300);

    Q_EMIT picker.list_widget->itemClicked(picker.list_widget->item(1));
    EXPECT_EQ(picker.selected_id, "1");
}

TEST(NotePopup, KeepsSeveralLinesAndAcceptsOnlyByOk) {
    NotePopup popup(nullptr, QStringLiteral("一行目"));
    EXPECT_EQ(popup.size(), QSize(200, 200));
    popup.text_edit->setPlainText(QStringLiteral("一行目\n<二行目>"));
    // Cancelling must leave the text alone, because the same popup is then accepted and read.
    popup.cancel_button->click();
    EXPECT_EQ(popup.result(), QDialog::Rejected);
    popup.ok_button->click();
    EXPECT_EQ(popup.result(), QDialog::Accepted);
    EXPECT_EQ(popup.get_text(), "一行目\n<二行目>");
}

// --- Diagram picker --------------------------------------------------------------

struct DiagramPickerTest : ::testing::Test {
    // Builds three diagrams, with t1 to t3 in d1 and the train both in d1 and d2. That train
    // carries op2, an operation of d2, and the following train back, so taking it out of a diagram
    // reaches beyond its own record.
    static Json file() {
        Json f = network();
        f["entities"]["diagrams"][0]["diagram_name"] = "平日 & 土曜";
        f["entities"]["diagrams"][1]["operations"] = Json::parse(R"({"op2": {"operation_number": "B7"}})");
        f["entities"]["diagrams"].push_back(Json::parse(R"({"diagram_id": "d3", "diagram_name": "特日"})"));
        // The new diagram gets an empty block in the routes, because a route without one refuses
        // edits.
        for (Json& r : f["entities"]["routes"])
            r["trains_by_diagram"]["d3"] = Json::parse(R"({"outbound_trains": [], "inbound_trains": []})");
        add_train(f, "r1", "inbound", "back", master_train({}, "B"), {"d1"});
        Json linked = Json::object();
        linked["operations"] = Json::array({Json{{"operation_id", "op2"}, {"formation_is_reversed", false}}});
        linked["subsequent_trains"] = Json::array({make_train_ref("r1", "inbound", "back")});
        for (const char* id : {"t1", "t2", "t3"})
            add_train(f, "r1", "outbound", id, master_train({}, id), {"d1"});
        add_train(f, "r1", "outbound", "both", master_train({}, "X"), {"d1", "d2"}, linked);
        return f;
    }

    GridView g{file()};

    // Runs the picker on the columns given, with `set` deciding the boxes.
    void run(std::vector<std::string> ids, const std::function<void(DiagramPicker&)>& set) {
        // The hook plays the user: it sets the boxes, clicks OK and returns the result. It
        // captures set by value because it stays in g after run() has returned.
        g.on_dialog = [set](QDialog& d) {
            auto* picker = dynamic_cast<DiagramPicker*>(&d);
            set(*picker);
            picker->ok_button->click();
            return picker->result();
        };
        DiagramPicker picker(g.view, *g.project, std::move(ids), "d1", "r1", "outbound");
        if (dialog_hooks::exec_dialog(picker) == QDialog::Accepted)
            g.model->update_data(std::string("r1"), std::string("d1"), "outbound");
    }
    // Gives null for an id without a box. Callers use the result unchecked, so they must name a
    // diagram of the fixture.
    QCheckBox* box(DiagramPicker& p, const char* id) {
        for (auto& [d, b] : p.checkboxes)
            if (d == id)
                return b;
        return nullptr;
    }
};

TEST_F(DiagramPickerTest, BoxesShowTheFirstTrainsDiagramsAndTheCurrentOneFixed) {
    // both comes first and runs in d1 and d2, t1 in d1 alone, so a checked d2 shows that the first
    // id decides.
    DiagramPicker picker(g.view, *g.project, {"both", "t1"}, "d1", "r1", "outbound");
    ASSERT_EQ(picker.checkboxes.size(), 3u);
    EXPECT_TRUE(box(picker, "d1")->isChecked());
    EXPECT_FALSE(box(picker, "d1")->isEnabled());
    EXPECT_TRUE(box(picker, "d2")->isChecked());
    EXPECT_FALSE(box(picker, "d3")->isChecked());
    // A name's "&" shows as itself, not as a shortcut mark.
    EXPECT_EQ(box(picker, "d1")->text(), "平日 && 土曜");
    EXPECT_TRUE(QKeySequence::mnemonic(box(picker, "d1")->text()).isEmpty());
    picker.select_all_button->click();
    EXPECT_TRUE(box(picker, "d3")->isChecked());
    EXPECT_EQ(picker.size(), QSize(320, 480));
}

TEST_F(DiagramPickerTest, OkWithoutAChangePushesNothingAndOnAPlaceholderSavesItWithoutAStep) {
    g.data_changed = 0;
    run({"t1"}, [](DiagramPicker&) {});
    EXPECT_TRUE(g.history.undo_stack().empty());
    EXPECT_EQ(g.data_changed, 0);

    // t1, t2, t3 and both take columns 0 to 3, so the blanks start at 4. Their ids are read before
    // run() reloads the grid.
    const std::string blank = g.id_at(g.column("both") + 1);
    ASSERT_TRUE(is_placeholder_train(g.d_train(blank)));
    const std::string next_blank = g.id_at(g.column("both") + 2);
    run({blank}, [](DiagramPicker&) {});
    EXPECT_FALSE(is_placeholder_train(g.d_train(blank)));
    EXPECT_TRUE(is_placeholder_train(g.d_train(next_blank))) << "that column alone";
    EXPECT_TRUE(g.history.undo_stack().empty());
    // Saving the blank signals one change, although there is no step to undo.
    EXPECT_EQ(g.data_changed, 1);
}

TEST_F(DiagramPickerTest, UncheckingADiagramTakesTheLinksAndLookupOutAndUndoPutsThemBack) {
    // Both helpers return text, not references, so a dump taken before the change keeps its old
    // value. A missing entry reads as an empty string.
    auto lookup_of_d2 = [this] {
        const Json lookup = g.project->operation_train_lookup.to_json();
        const Json* ops = jsonutil::find(lookup, "d2");
        return ops ? ops->dump() : std::string();
    };
    auto preceding = [this] {
        const Json* list = jsonutil::find(*g.project->find_master_train("r1", "inbound", "back"), "_preceding_trains");
        return list ? list->dump() : std::string();
    };
    const std::string lookup_before = lookup_of_d2(), preceding_before = preceding();
    const Json& order = g.project->routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains_order"];
    ASSERT_EQ(order, Json::array({"both"}));

    run({"both"}, [this](DiagramPicker& p) { box(p, "d2")->setChecked(false); });
    EXPECT_EQ(g.project->routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains_order"], Json::array());
    EXPECT_EQ(g.master("both")["_diagram_ids"], Json::array({"d1"}));
    EXPECT_NE(lookup_of_d2(), lookup_before);
    EXPECT_EQ(preceding(), preceding_before) << "d1's diagram train still names it";
    ASSERT_EQ(g.history.undo_stack().size(), 1u);

    // Undo is given the project, so the checks read the project too; d2 must return to its old
    // place after d1.
    g.history.undo(*g.project);
    EXPECT_EQ(g.project->routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains_order"], Json::array({"both"}));
    EXPECT_EQ(lookup_of_d2(), lookup_before);
    EXPECT_EQ(g.master("both")["_diagram_ids"], Json::array({"d1", "d2"}));
}

TEST_F(DiagramPickerTest, ThreeColumnsAreOneStepAndNewTrainsLandBeforeThePlaceholders) {
    // d3's grid was shown once, so placeholders end its order list.
    g.show("r1", "d3");
    g.show("r1", "d1");
    // d3 refers to the live list, so the checks after run() see the changed order. The diagram had
    // no trains, so its twenty entries are blanks.
    const Json& d3 = g.project->routes["r1"]["trains_by_diagram"]["d3"]["outbound_trains_order"];
    ASSERT_EQ(d3.size(), 20u);
    run({"t1", "t2", "t3"}, [this](DiagramPicker& p) { box(p, "d3")->setChecked(true); });
    ASSERT_EQ(g.history.undo_stack().size(), 1u);
    // The single step holds three commands, one for each column, so one undo covers all three
    // trains.
    EXPECT_EQ(g.history.undo_stack().back().size(), 3u);
    EXPECT_EQ(d3[0], "t1");
    EXPECT_EQ(d3[1], "t2");
    EXPECT_EQ(d3[2], "t3");
    // Three trains before twenty blanks make 23: added trains go in front of the blanks and use
    // none of them up.
    EXPECT_EQ(d3.size(), 23u);
    EXPECT_EQ(g.master("t2")["_diagram_ids"], Json::array({"d1", "d3"}));
}

} // namespace
