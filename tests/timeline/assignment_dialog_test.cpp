/*
 * Checks a dialog that assigns an operation to a train: which trains it lists and in what order,
 * where the new entry lands in the train's formation, and what happens when OK cannot go through.
 * Tests add trains to the fixture's project, open the dialog for op1 with open(), then drive its
 * widgets or call _on_ok_clicked() directly. Results are read from the project, the undo stack and
 * the operation lookup. couple_with() must be called before OK reaches a train that already has
 * operations, since it answers the nested coupling dialog.
 */
#include <functional>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>

#include "timeline/add_train_to_operation_dialog.h"
#include "timeline_fixture.h"

namespace {

using namespace timeline_test;

// Operation op1 is the row's; opA (6 cars) and opB (no car count) run other
// trains. The blank space starts at 06:00.
class AssignmentDialog : public TimelineFixture {
protected:
    AssignmentDialog() {
        add_operation("op1", "101");
        add_operation("opA", "A");
        operation("opA")["car_count"] = 6;
        add_operation("opB", "B");
        project._build_operation_train_lookup();
    }

    std::unique_ptr<AddTrainToOperationDialog> open(std::optional<std::string> prev = std::nullopt, int start_m = 360) {
        // Tests add trains after the constructor has run, so the lookup is rebuilt to include them
        // before the dialog reads the project. The default start of 360 minutes is 06:00.
        project._build_operation_train_lookup();
        return std::make_unique<AddTrainToOperationDialog>(nullptr, &project, "d1", "op1", start_m, std::move(prev),
                                                           &history);
    }

    static QStringList listed(const AddTrainToOperationDialog& dialog) {
        QStringList ids;
        for (int i = 0; i < dialog.list_trains->count(); ++i)
            ids << dialog.list_trains->item(i)->data(Qt::UserRole).toMap().value("train_id").toString();
        return ids;
    }

    // The coupling dialog's labels, and then a press on button `press` (none: closed).
    void couple_with(std::optional<int> press) {
        // The lambda runs later, when OK opens the coupling dialog, so it copies `press` instead
        // of referring to the argument. The reference cast throws if any other kind of dialog is
        // opened.
        dialog_hooks::hooks().exec_dialog = [this, press](QDialog& d) {
            auto& coupling = dynamic_cast<SelectCouplingPositionDialog&>(d);
            coupling_labels.clear();
            for (QLabel* label : coupling.findChildren<QLabel*>()) {
                coupling_labels << label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
            // Labels and button count are recorded before the choice is made, so they are
            // available for a dialog that is closed without one too.
            buttons = coupling.position_buttons.size();
            if (!press)
                return int(QDialog::Rejected);
            coupling.position_buttons.at(static_cast<std::size_t>(*press))->click();
            EXPECT_EQ(coupling.get_selected_index(), press);
            return coupling.result();
        };
    }

    // Refers to the first event of the newest step. The undo stack must not be empty, so call this
    // only after an assignment has gone through.
    const AddTrainOperationEvent& last_event() {
        return dynamic_cast<const AddTrainOperationEvent&>(*history.undo_stack().back().front());
    }

    bool in_lookup(const std::string& op_id, const std::string& train_id) {
        // `refs` points into this JSON value, which therefore has to be a named local that lives
        // until the loop has finished.
        Json lookup = project.operation_train_lookup.to_json();
        const Json* refs = jsonutil::find(lookup["d1"], op_id);
        if (refs)
            for (const Json& ref : *refs)
                if (ref.value("train_id", "") == train_id)
                    return true;
        return false;
    }

    QStringList coupling_labels;
    std::size_t buttons = 0;
};

TEST_F(AssignmentDialog, LeavesOutWhatCannotBeAssigned) {
    using Setup = std::function<void()>;
    struct Case {
        const char* train_id;
        Setup setup;
        bool listed;                // with the show-assigned box clear
        bool listed_when_assigned;  // with it ticked
    };
    // Each row starts as a free train from 07:00 to 08:00 and the setup changes one thing about
    // it. "other" appears once the box is ticked because a different operation runs it, while
    // "mine" stays hidden because op1 is already among its operations, whether stored as an object
    // or as a bare id.
    const Case cases[] = {
        {"free", [] {}, true, true},
        {"other", [this] { d_train("other")["operations"] = Json::array({op_entry("opA")}); }, false, true},
        {"mine", [this] { d_train("mine")["operations"] = Json::array({op_entry("opA"), op_entry("op1")}); },
         false, false},
        {"mine_bare", [this] { d_train("mine_bare")["operations"] = Json::array({"op1"}); }, false, false},
        {"placeholder", [this] { d_train("placeholder")["to_be_saved"] = false; }, false, false},
        {"saved", [this] { d_train("saved")["to_be_saved"] = true; }, true, true},
        {"no_master", [this] { project.routes["r1"]["outbound_trains"].erase("no_master"); }, false, false},
        {"empty_record", [this] { d_train("empty_record") = Json::object(); }, false, false},
        {"no_stops", [this] { project.routes["r1"]["outbound_trains"]["no_stops"]["stops"] = Json::array(); },
         false, false},
        {"no_time",
         [this] {
             // Neither time is usable: "7" has no minutes and "x:10" has no numeric hour. The
             // train thus has no start to compare with the blank space.
             project.routes["r1"]["outbound_trains"]["no_time"]["stops"] =
                 Json::array({stop("eA", "s1", "", "7"), stop("eC", "s1", "x:10", "")});
         },
         false, false},
        // The span's start counts, the train's end does not.
        {"before_start",
         [this] {
             // The train leaves at 05:58, two minutes before the blank space begins, and is left
             // out even though it runs on until 06:30.
             project.routes["r1"]["outbound_trains"]["before_start"]["stops"] =
                 Json::array({stop("eA", "s1", "", "05:58:00"), stop("eC", "s1", "06:30:00", "")});
         },
         false, false},
        {"at_start",
         [this] {
             // 06:00:59 falls in the very minute at which the space starts, and is accepted. An
             // arrival at 30:00, six hours into the next day, does not exclude the train.
             project.routes["r1"]["outbound_trains"]["at_start"]["stops"] =
                 Json::array({stop("eA", "s1", "", "06:00:59"), stop("eC", "s1", "30:00:00", "")});
         },
         true, true},
    };
    QStringList expected, expected_assigned;
    for (const Case& c : cases) {
        add_simple_train(c.train_id, c.train_id, "07:00:00", "08:00:00", Json::array());
        c.setup();
        if (c.listed)
            expected << c.train_id;
        if (c.listed_when_assigned)
            expected_assigned << c.train_id;
    }
    auto dialog = open();
    // "at_start" starts at 06:00, before the others.
    expected.move(expected.indexOf("at_start"), 0);
    // The ticked list becomes at_start, free, other, saved: the last three all leave at 07:00 and
    // keep the order in which they were added.
    expected_assigned.move(expected_assigned.indexOf("at_start"), 0);
    EXPECT_EQ(listed(*dialog), expected);
    // The first row is current from the start, which is why other tests can press OK without
    // selecting anything.
    EXPECT_EQ(dialog->list_trains->currentRow(), 0);
    dialog->chk_show_assigned->setChecked(true);
    EXPECT_EQ(listed(*dialog), expected_assigned);
}

TEST_F(AssignmentDialog, TheFilterIsACaseSensitivePrefixWithoutSurroundingBlanks) {
    add_simple_train("t123M", "123M", "07:00:00", "08:00:00", Json::array());
    add_simple_train("t12", "12", "08:00:00", "09:00:00", Json::array());
    add_simple_train("tA12", "A12", "06:30:00", "07:00:00", Json::array());
    add_simple_train("t012", "012", "06:10:00", "07:00:00", Json::array());
    auto dialog = open();
    // The unfiltered order is by departure: 06:10, 06:30, 07:00, 08:00. "12" finds 123M and 12 but
    // neither A12 nor 012, where it is not at the beginning. The blanks removed around it include
    // the full-width space U+3000.
    const std::pair<QString, QStringList> cases[] = {
        {"", {"t012", "tA12", "t123M", "t12"}},
        {"12", {"t123M", "t12"}},
        {QString::fromUtf8(" 12\u3000"), {"t123M", "t12"}},
        {"123", {"t123M"}},
        {"A", {"tA12"}},
        {"a", {}},
    };
    for (const auto& [filter, expected] : cases) {
        dialog->txt_search->setText(filter);
        EXPECT_EQ(listed(*dialog), expected) << filter.toStdString();
    }
}

TEST_F(AssignmentDialog, ListsFiftyTrainsFromThePrecedingStationFirstThenByTime) {
    // Ten trains from C late in the day; fifty early ones in pairs of equal
    // times, the outbound from A added before the inbound from C; a second
    // route, walked first, with one more train from A at the first time.
    QStringList from_c, from_a;
    for (int i = 0; i < 10; ++i) {
        const std::string id = "c" + std::to_string(i);
        add_simple_train(id, id, QString("20:%1:00").arg(i, 2, 10, QChar('0')).toStdString(), "22:00:00",
                         Json::array(), "eC", "eN");
        from_c << QString::fromStdString(id);
    }
    for (int i = 0; i < 25; ++i) {
        const std::string time = QString("06:%1:00").arg(i, 2, 10, QChar('0')).toStdString();
        const std::string out = "o" + std::to_string(i), in = "i" + std::to_string(i);
        add_simple_train(out, out, time, "09:00:00", Json::array());
        // The inbound train is added after the outbound one with the same time, yet is expected
        // before it. Order of insertion therefore cannot produce the expected result by accident.
        add_train(in, in, Json::array({stop("eC", "s1", "", time), stop("eA", "s1", "09:00:00", "")}), Json::array(),
                  "inbound");
        from_a << QString::fromStdString(in) << QString::fromStdString(out);
    }
    // The copy keeps the stations of r1, so A and C mean the same in both routes. Its trains are
    // emptied so that only "x" is added by r2.
    Json r2 = project.routes["r1"];
    r2["route_id"] = "r2";
    r2["inbound_trains"] = Json::object();
    r2["outbound_trains"] = Json::object();
    r2["trains_by_diagram"] = parse(R"({"d1": {"outbound_trains": {}, "outbound_trains_order": []}})");
    project.routes["r2"] = r2;
    project.routes_order = parse(R"(["r2", "r1"])");
    Json m = Json::object();
    m["train_number"] = "x";
    m["stops"] = Json::array({stop("eA", "s1", "", "06:00:00"), stop("eC", "s1", "07:00:00", "")});
    // The train needs its stops in the route as well as a record in the diagram; the "no_master"
    // case above shows that a record alone is not listed.
    project.routes["r2"]["outbound_trains"]["x"] = m;
    project.routes["r2"]["trains_by_diagram"]["d1"]["outbound_trains"]["x"] = parse(R"({"operations": []})");
    project.routes["r2"]["trains_by_diagram"]["d1"]["outbound_trains_order"].push_back("x");

    QStringList from_c_inbound, from_a_outbound = {"x"};
    for (int i = 0; i < 25; ++i) {
        from_c_inbound << "i" + QString::number(i);
        from_a_outbound << "o" + QString::number(i);
    }
    // From C come 25 inbound trains and the 10 late ones, 35 in all. That leaves 15 of the 50
    // places for trains from A: x and o0 to o13. The late trains at 20:00 come before x at 06:00,
    // so the station outranks the time.
    QStringList expected = from_c_inbound + from_c + from_a_outbound.mid(0, 15);
    auto with_prev = open(std::string("C"));
    EXPECT_EQ(listed(*with_prev), expected);

    // Without a preceding train the time alone decides; equal times keep
    // route, inbound before outbound, column.
    auto without = open();
    expected = QStringList{"x"} + from_a;
    // x and the 50 early trains make 51, so the last one, o24, is cut off and no train from C at
    // 20:00 gets in.
    EXPECT_EQ(listed(*without), expected.mid(0, 50));
    // All 10 + 50 + 1 trains are prepared; the limit of 50 applies to the rows shown.
    ASSERT_EQ(without->prepared.size(), 61u) << "all read once at opening";
}

TEST_F(AssignmentDialog, CouplesIntoAFormationAtThePositionChosen) {
    add_simple_train("t", "7", "07:00:00", "08:00:00", Json::array({op_entry("opA"), op_entry("opB")}));
    auto dialog = open();
    dialog->chk_show_assigned->setChecked(true);
    ASSERT_EQ(listed(*dialog), QStringList{"t"});
    // A formation of two has three positions: 0 before opA, 1 between the two, 2 after opB.
    // Choosing 1 gives opA, op1, opB.
    couple_with(1);
    dialog->_on_ok_clicked();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(coupling_labels, (QStringList{"追加する運用が連結される位置を選択してください", "▲ 編成の前位側",
                                            "A (6両)", "B (?両)"}));
    EXPECT_EQ(buttons, 3u);
    EXPECT_EQ(ops_of("t"), (std::vector<std::string>{"opA", "op1", "opB"}));
    EXPECT_EQ(d_train("t")["to_be_saved"], true);
    ASSERT_EQ(history.undo_stack().size(), 1u);
    EXPECT_EQ(last_event().index, 1);
    EXPECT_TRUE(in_lookup("op1", "t"));

    ASSERT_TRUE(history.undo(project));
    EXPECT_EQ(ops_of("t"), (std::vector<std::string>{"opA", "opB"}));
    // Undo has to take op1 out of the lookup as well as out of the train, and leave the entry for
    // opA in place.
    EXPECT_FALSE(in_lookup("op1", "t"));
    EXPECT_TRUE(in_lookup("opA", "t"));

    // A new dialog is opened so that it starts from the formation as undo left it. Position 2 now
    // appends op1 at the end.
    auto again = open();
    again->chk_show_assigned->setChecked(true);
    couple_with(2);
    again->_on_ok_clicked();
    EXPECT_EQ(ops_of("t"), (std::vector<std::string>{"opA", "opB", "op1"}));
    EXPECT_EQ(last_event().index, 2);
}

TEST_F(AssignmentDialog, AFreeTrainGetsTheEntryAppendedWithTheReversedFlag) {
    add_simple_train("t", "7", "07:00:00", "08:00:00", Json::array());
    // The key is removed altogether, not just emptied, so the assignment has to create the list
    // itself.
    d_train("t").erase("operations");
    auto dialog = open();
    dialog->chk_reversed->setChecked(true);
    // Replaces the fixture's hook: any nested dialog fails the test and is rejected, so the
    // assignment could not succeed through it.
    dialog_hooks::hooks().exec_dialog = [](QDialog&) -> int {
        ADD_FAILURE() << "no coupling dialog for a train without operations";
        return QDialog::Rejected;
    };
    // A double-click on a row does what OK does.
    Q_EMIT dialog->list_trains->itemDoubleClicked(dialog->list_trains->item(0));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    Json entry = op_entry("op1");
    entry["formation_is_reversed"] = true;
    EXPECT_EQ(d_train("t")["operations"], Json::array({entry}));
    EXPECT_EQ(last_event().index, 0);
    EXPECT_TRUE(in_lookup("op1", "t"));
}

TEST_F(AssignmentDialog, OkLeavesTheDialogOpenWhenNothingCanBeWritten) {
    add_simple_train("t", "7", "07:00:00", "08:00:00", Json::array({op_entry("opA")}));
    // A full copy, used to bring the train back after it is erased below.
    const Json routes = project.routes;
    auto dialog = open();
    dialog->_on_ok_clicked();  // no row: the train is assigned and the box clear
    dialog->chk_show_assigned->setChecked(true);
    couple_with(std::nullopt);
    dialog->_on_ok_clicked();  // the coupling dialog closed without a choice
    EXPECT_EQ(coupling_labels.size(), 3);
    // The train disappears while the dialog is open, so its row is still listed and OK meets a row
    // whose train no longer exists.
    project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"].erase("t");
    dialog->_on_ok_clicked();  // the train is gone
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    project.routes = routes;
    EXPECT_TRUE(history.undo_stack().empty());
    // Still usable: a choice now goes through.
    couple_with(0);
    // Position 0 places op1 ahead of opA. The same dialog is used, which shows that three attempts
    // without effect have not left it unusable.
    dialog->_on_ok_clicked();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ops_of("t"), (std::vector<std::string>{"op1", "opA"}));
}

TEST_F(AssignmentDialog, UserTextIsShownLiterally) {
    // The quote in the colour would end the style attribute if it were copied into the markup. The
    // row is expected to fall back to #333333.
    project.train_types["odd"] = parse(R"({"main_color": "#12' onmouseover='x"})");
    project.stations["A"]["station_initial"] = "<b";
    add_simple_train("t", "<i>1</i>&", "07:00:00", "08:00:00", Json::array({op_entry("opA")}), "eA", "eC");
    project.routes["r1"]["outbound_trains"]["t"]["train_type_id"] = "odd";
    // This is no time of day, so the display keeps its first five characters, "<u>8<", cutting
    // through the closing tag.
    project.routes["r1"]["outbound_trains"]["t"]["stops"][1]["arrival_time"] = "<u>8</u>";
    operation("opA")["operation_number"] = "<i>A</i>";
    auto dialog = open();
    dialog->chk_show_assigned->setChecked(true);
    ASSERT_EQ(dialog->list_trains->count(), 1);
    const QString html = dialog->list_trains->item(0)->text();
    QTextDocument doc;
    doc.setHtml(html);
    // Rendering the row as rich text and reading it back must return the stored characters; a tag
    // that was interpreted would be missing from the plain text.
    EXPECT_EQ(doc.toPlainText(), "<i>1</i>& <b07:00 - <u>8<中");
    EXPECT_TRUE(html.startsWith("<span style='color:#333333; font-weight:bold;'>")) << html.toStdString();

    couple_with(std::nullopt);
    dialog->_on_ok_clicked();
    EXPECT_EQ(coupling_labels.value(2), "<i>A</i> (6両)");
}

TEST(AssignmentTimes, AStopTimeAsARowShowsIt) {
    // Hours and minutes are padded to two digits and seconds are dropped, so "7:5" becomes 07:05.
    // Hours past 24 are not wrapped: "25:10" stays. Text without a colon is cut to five
    // characters, and JSON null, an empty string and a null pointer all give dashes.
    const std::pair<Json, QString> cases[] = {
        {"07:05:30", "07:05"}, {"7:5", "07:05"},   {"25:10", "25:10"},  {"100:05:00", "100:05"},
        {nullptr, "--:--"},    {"", "--:--"},      {"abcdefg", "abcde"}, {"7", "7"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(assignment::_format_time_hhmm(&stored), shown) << stored.dump();
    EXPECT_EQ(assignment::_format_time_hhmm(nullptr), "--:--");
}

} // namespace
