/*
 * Fills in AddDeadheadDialog through its widgets, calls its OK handler directly and checks what
 * reaches the project: the new train's stops and operations, its column, the operation lookup and
 * the undo history. The fixture supplies the project, the history and a record of message boxes,
 * so a refused entry shows up as a recorded warning. The dialog takes its times as minutes from
 * midnight, and the saved stops hold clock strings: 600 becomes 10:00:00.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "timeline/add_deadhead_dialog.h"
#include "timeline/temporary_stabling_dialog.h"
#include "timeline_fixture.h"
#include "widget_texts.h"

namespace {

using widget_texts::combo_texts;
using namespace timeline_test;

class DeadheadDialog : public TimelineFixture {
protected:
    // Gives the first entry of L1 a different main track for each direction, so a test can tell
    // from a choice's track id which direction it was built for. The lookup is built last, once
    // the project is complete.
    DeadheadDialog() {
        add_operation("op1", "101", "05:00:00", "23:00:00");
        Json& entries = project.lines["L1"]["station_entries"];
        entries[0]["outbound_main_track"] = "A下";
        entries[0]["inbound_main_track"] = "A上";
        project._build_operation_train_lookup();
    }
};

TEST_F(DeadheadDialog, StationListsLeaveOutWhatTheGridCannotKeep) {
    AddDeadheadDialog dialog(nullptr, &project, "d1", "op1", 400, 430, &history);
    EXPECT_EQ(dialog.windowTitle(), "回送の追加");
    EXPECT_EQ(dialog.spin_start_hour->text() + ":" + dialog.spin_start_min->text(), "06:40");
    EXPECT_EQ(dialog.spin_end_hour->text() + ":" + dialog.spin_end_min->text(), "07:10");
    // s1 runs A B C on L1, s2 B D on L2: C ends s1 and D ends s2, A and B start them.
    EXPECT_EQ(combo_texts(dialog.combo_start_station), (QStringList{"青山(L1)", "坂下(L1)", "坂下(L2)"}));
    EXPECT_EQ(combo_texts(dialog.combo_end_station), (QStringList{"坂下(L1)", "中原(L1)", "出町(L2)"}));
    EXPECT_EQ(dialog.combo_start_station->currentIndex(), 0);
    EXPECT_EQ(dialog.combo_end_station->currentIndex(), 2);
    EXPECT_EQ(dialog.start_choices[0].track_id, "A下");
    // The five entries in outbound order are A 0, B 1 and C 2 on s1, then B 3 and D 4 on s2. C is
    // missing from the start list, so the third choice has list index 2 but sequence index 3, and
    // positions have to be compared by seq_idx.
    EXPECT_EQ(dialog.start_choices[2].seq_idx, 3) << "the index counts the whole sequence";

    dialog.radio_inbound->setChecked(true);
    EXPECT_EQ(combo_texts(dialog.combo_start_station), (QStringList{"出町(L2)", "中原(L1)", "坂下(L1)"}));
    EXPECT_EQ(combo_texts(dialog.combo_end_station), (QStringList{"坂下(L2)", "坂下(L1)", "青山(L1)"}));
    EXPECT_EQ(dialog.end_choices.back().track_id, "A上") << "against the line's order";
    EXPECT_EQ(dialog.combo_end_station->currentIndex(), 2);
}

TEST_F(DeadheadDialog, TheLaterDeadheadTypeIsPreselected) {
    {
        AddDeadheadDialog dialog(nullptr, &project, "d1", "op1");
        EXPECT_EQ(dialog.combo_train_type->currentData().toString(), "local") << "no deadhead type: the first";
    }
    project.train_types["k1"] = Json{{"train_type_id", "k1"}, {"train_type_name", "回送"}};
    project.train_types["k2"] = Json{{"train_type_id", "k2"}, {"train_type_name", "回送"}};
    project.train_types_order = Json::array({"local", "k1", "k2", "rapid"});
    AddDeadheadDialog dialog(nullptr, &project, "d1", "op1");
    // k1 and k2 carry the same name, and train_types_order lists k1 before k2. So neither the
    // first match nor the last type of the list, rapid, is the right answer.
    EXPECT_EQ(dialog.combo_train_type->currentData().toString(), "k2");
}

TEST_F(DeadheadDialog, OrderAndTimeWarningsKeepTheDialogOpen) {
    struct Case {
        int start_station, end_station;
        int start_h, start_m, end_h, end_m;
        const char* warning;  // "" when accepted
    };
    // Start 2 is B on L2 at sequence index 3 and end 0 is B on L1 at index 1, so the first case
    // runs backwards although its times are in order. A run past midnight has to be entered with
    // hour 24: 23:50 to 0:10 is 1430 to 10 minutes and is refused, 23:50 to 24:10 is 1430 to 1450
    // and passes.
    const Case cases[] = {
        {2, 0, 7, 0, 8, 0, "始発駅と終着駅の位置関係が下りの並び順に一致しません"},
        {0, 2, 7, 10, 7, 5, "始発時刻と終着時刻が矛盾しています"},
        {0, 2, 23, 50, 0, 10, "始発時刻と終着時刻が矛盾しています"},
        {0, 2, 7, 10, 7, 10, ""},
        {0, 2, 23, 50, 24, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        messages.messages.clear();
        AddDeadheadDialog dialog(nullptr, &project, "d1", "op1", 0, 0, &history);
        dialog.combo_start_station->setCurrentIndex(c.start_station);
        dialog.combo_end_station->setCurrentIndex(c.end_station);
        dialog.spin_start_hour->setValue(c.start_h);
        dialog.spin_start_min->setValue(c.start_m);
        dialog.spin_end_hour->setValue(c.end_h);
        dialog.spin_end_min->setValue(c.end_m);
        // Accepted cases leave their undo steps behind for the later ones, so the stack is
        // compared with its size just before the click, not with zero.
        const std::size_t steps = history.undo_stack().size();
        dialog._on_ok_clicked();
        if (*c.warning) {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].title, "エラー");
            EXPECT_EQ(messages.messages[0].text, c.warning);
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
            EXPECT_EQ(history.undo_stack().size(), steps);
        } else {
            EXPECT_TRUE(messages.messages.empty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(history.undo_stack().size(), steps + 1);
        }
    }
}

TEST_F(DeadheadDialog, TheNewTrainGoesAfterTheSavedColumnsAndUndoes) {
    add_simple_train("t1", "1", "06:00:00", "07:00:00", Json::array());
    add_simple_train("t2", "2", "08:00:00", "09:00:00", Json::array());
    add_simple_train("p1", "", "", "", Json::array());
    add_simple_train("p2", "", "", "", Json::array());
    // p1 and p2 are the columns not to be saved, behind the saved t1 and t2. The new train has to
    // land between the two groups, at index 2: t1, t2, new, p1, p2.
    d_train("p1")["to_be_saved"] = false;
    d_train("p2")["to_be_saved"] = false;
    // With arrival display on, the last stop gets an arrival and a null departure. The next test
    // covers the other setting.
    project.stations["D"]["show_arrival_time"] = true;
    const Json before = project.routes;

    AddDeadheadDialog dialog(nullptr, &project, "d1", "op1", 600, 640, &history);
    dialog.txt_train_number->setText(" 回9 ");
    dialog.chk_reversed->setChecked(true);
    dialog._on_ok_clicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Json& order = project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains_order"];
    ASSERT_EQ(order.size(), 5u);
    const std::string id = order[2].get<std::string>();
    EXPECT_EQ(id.size(), 16u);
    const Json& m = project.routes["r1"]["outbound_trains"][id];
    EXPECT_EQ(m["train_number"], " 回9 ");
    EXPECT_EQ(m["train_type_id"], "local");
    // Comparing the dumped text also fixes the order of the keys and tells null from an empty
    // string. The preselected stations are A and D, and the entries between them get no stop of
    // their own.
    EXPECT_EQ(m["stops"].dump(),
              R"([{"segment_id":"s1","station_entry_id":"eA","track_id":"A下","arrival_time":null,)"
              R"("departure_time":"10:00:00","stop_type":1},{"segment_id":"s2","station_entry_id":"eD",)"
              R"("track_id":null,"arrival_time":"10:40:00","departure_time":null,"stop_type":1}])");
    EXPECT_EQ(d_train(id)["operations"], Json::array({Json{{"operation_id", "op1"}, {"formation_is_reversed", true}}}));
    EXPECT_EQ(ops_of(id), std::vector<std::string>{"op1"});
    ASSERT_EQ(project.operation_train_lookup.to_json()["d1"]["op1"].size(), 1u);
    auto* event = dynamic_cast<AddTrainEvent*>(history.undo_stack().back()[0].get());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->index, 2);

    ASSERT_TRUE(history.undo(project));
    EXPECT_TRUE(jsonutil::equal_by_value(project.routes["r1"]["outbound_trains"], before["r1"]["outbound_trains"]));
    EXPECT_FALSE(project.operation_train_lookup.to_json()["d1"].contains("op1"));
    ASSERT_TRUE(history.redo(project));
    EXPECT_EQ(order[2], id);
    EXPECT_EQ(project.operation_train_lookup.to_json()["d1"]["op1"].size(), 1u);
}

TEST_F(DeadheadDialog, ALastStationWithoutArrivalDisplayDepartsAtItsArrival) {
    // An empty operation id and a null history are both accepted: the train is saved without an
    // operation and without an undo step.
    AddDeadheadDialog dialog(nullptr, &project, "d1", "", 600, 640, nullptr);
    dialog._on_ok_clicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Json& order = project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains_order"];
    ASSERT_EQ(order.size(), 1u);
    const Json& stops = project.routes["r1"]["outbound_trains"][order[0].get<std::string>()]["stops"];
    EXPECT_EQ(stops[1]["departure_time"], "10:40:00");
    EXPECT_TRUE(d_train(order[0].get<std::string>())["operations"].empty()) << "no operation given";
    EXPECT_TRUE(history.undo_stack().empty());
}

TEST_F(DeadheadDialog, TheGridKeepsBothTimesOfTheNewTrain) {
    // The route's segments meet at B: A B C on s1, then B D on s2. A train
    // from B of s1 (not its last entry) to B of s2 (not its first) is refused
    // by the lists; the corners they offer keep their times through the grid.
    for (bool inbound : {false, true}) {
        SCOPED_TRACE(inbound ? "inbound" : "outbound");
        AddDeadheadDialog dialog(nullptr, &project, "d1", "op1", 600, 640, &history);
        if (inbound)
            dialog.radio_inbound->setChecked(true);
        // The outer dialog only supplies the lists; each pair is entered in a dialog of its own.
        // Outbound, the starts are at 0, 1 and 3 and the ends at 1, 2 and 4, so six pairs run
        // forwards and are tried, while 1-1, 3-1 and 3-2 are skipped.
        for (int s = 0; s < dialog.combo_start_station->count(); ++s) {
            for (int e = 0; e < dialog.combo_end_station->count(); ++e) {
                if (dialog.start_choices[static_cast<std::size_t>(s)].seq_idx >=
                    dialog.end_choices[static_cast<std::size_t>(e)].seq_idx)
                    continue;
                AddDeadheadDialog one(nullptr, &project, "d1", "op1", 600, 640, &history);
                if (inbound)
                    one.radio_inbound->setChecked(true);
                one.combo_start_station->setCurrentIndex(s);
                one.combo_end_station->setCurrentIndex(e);
                one.txt_train_number->setText("回9");
                one._on_ok_clicked();
                ASSERT_EQ(one.result(), QDialog::Accepted);
                const std::string direction = inbound ? "inbound" : "outbound";
                Json& order = project.routes["r1"]["trains_by_diagram"]["d1"][direction_order_key(direction)];
                const std::string id = order.back().get<std::string>();
                TimetableModel model(&project);
                model.update_data(std::string("r1"), std::string("d1"), direction);
                // Read after the model has loaded the route, so a stop or time changed by the
                // loading shows up here.
                const Json& stops = project.routes["r1"][direction_train_key(direction)][id]["stops"];
                ASSERT_EQ(stops.size(), 2u) << s << "," << e;
                EXPECT_EQ(stops[0]["departure_time"], "10:00:00") << s << "," << e;
                EXPECT_EQ(stops[1]["arrival_time"], "10:40:00") << s << "," << e;
                // Leave the route as it was for the next pair.
                ASSERT_TRUE(history.undo(project));
                project.routes["r1"]["trains_by_diagram"]["d1"][direction_train_key(direction)] = Json::object();
                // order refers to the project's own array, so this empties it in place, and
                // order.back() is again the new train in the next pass.
                order = Json::array();
            }
        }
    }
}

} // namespace
