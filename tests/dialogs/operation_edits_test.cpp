/*
 * Checks the rules behind the operation editor without a widget: how an hour and a minute affect
 * each other, how time texts are read, which trains work an operation, and what a deletion
 * removes. The train and deletion tests start from a freshly parsed project with a duplicated
 * diagram. Deletions touch three linked places, namely the diagram's records, the trains'
 * operation lists and the operation-to-train lookup, so the lookup is compared with a rebuilt one
 * to show that they still agree. The last test covers the undo history after such a deletion.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/diagram_edits.h"
#include "dialogs/operation_edits.h"
#include "test_support.h"

namespace {

using namespace operation_edits;
using test_support::parse;

TEST(TimePairRule, HourAndMinuteRules) {
    struct Case {
        const char* name;
        int hour, minute;  // after the change
        TimeBox changed;
        bool by_step;
        int expected_hour, expected_minute;
    };
    // Here -1 stands for "--". by_step separates two meanings of a minute of -1: at 08 a step down
    // borrows an hour and gives 07:59, while typing "--" unsets the pair. A minute of 60 carries
    // into the hour, and an unset hour counts as 0 for that, giving 01:00. The hour stops at 99,
    // so 99:60 becomes 99:00.
    const Case cases[] = {
        {"hour up from --", 0, -1, TimeBox::Hour, true, 0, 0},
        {"hour down to --", -1, 30, TimeBox::Hour, true, -1, -1},
        {"hour typed 25", 25, -1, TimeBox::Hour, false, 25, 0},
        {"hour 25 keeps minute 10", 25, 10, TimeBox::Hour, false, 25, 10},
        {"-- typed into the hour of 08:30", -1, 30, TimeBox::Hour, false, -1, -1},
        {"minute up from 59 at 7", 7, 60, TimeBox::Minute, true, 8, 0},
        {"minute down from 00 at 8", 8, -1, TimeBox::Minute, true, 7, 59},
        {"minute down from 00 at 0", 0, -1, TimeBox::Minute, true, -1, -1},
        {"minute 30 while the hour is --", -1, 30, TimeBox::Minute, false, 0, 30},
        {"minute 60 while the hour is --", -1, 60, TimeBox::Minute, false, 1, 0},
        {"99:59 plus one minute", 99, 60, TimeBox::Minute, true, 99, 0},
        {"-- typed into the minute of 08:30", 8, -1, TimeBox::Minute, false, -1, -1},
        {"minute emptied at 0", 0, -1, TimeBox::Minute, false, -1, -1},
        {"an ordinary minute", 8, 45, TimeBox::Minute, false, 8, 45},
        {"both unset", -1, -1, TimeBox::Minute, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(apply_time_pair_rule(c.hour, c.minute, c.changed, c.by_step),
                  std::make_pair(c.expected_hour, c.expected_minute));
    }
    EXPECT_EQ(time_pair_text(25, 10), "25:10:00");
    EXPECT_EQ(time_pair_text(0, 0), "00:00:00");
    EXPECT_EQ(time_pair_text(-1, 0), std::nullopt);
    EXPECT_EQ(time_pair_text(7, -1), std::nullopt);
}

TEST(OperationTimes, ParsingAndSeconds) {
    struct Case {
        const char* text;
        int hour, minute;
    };
    // The halves are read separately, so 08:xx keeps its hour and reports the minute as -1. An
    // hour of 100 lies above the highest one, 99, and takes its valid minute down with it.
    const Case cases[] = {{"07:45:00", 7, 45}, {"25:10", 25, 10}, {"7", 7, -1}, {"", -1, -1},
                          {"ab:cd", -1, -1}, {"08:xx", 8, -1}, {"100:00", -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(_parse_time(QString::fromUtf8(c.text)), std::make_pair(c.hour, c.minute));
    }
    EXPECT_EQ(time_text_seconds("06:12:30"), 6 * 3600 + 12 * 60 + 30);
    EXPECT_EQ(time_text_seconds("06:12"), 6 * 3600 + 12 * 60) << "a missing part counts 0";
    EXPECT_EQ(time_text_seconds("06"), 6 * 3600);
    // The unreadable minute adds nothing while the seconds still count: 21600 + 5 = 21605.
    EXPECT_EQ(time_text_seconds("06:x:05"), 6 * 3600 + 5);
    EXPECT_EQ(time_text_seconds(""), 0);
}

// r1: outbound t1 (op1, record form) and t2 (op1, bare id) in d1, inbound t3 (op1
// and op2) in d1; d1 is duplicated as d1c, where op1 keeps its trains.
const char* kProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [{"line_id": "L", "station_entries": [
        {"station_entry_id": "e1", "station_id": "A"}, {"station_entry_id": "e2", "station_id": "B"}]}],
    "stations": {"A": {"station_id": "A", "station_name": "甲"}, "B": {"station_id": "B", "station_name": "乙"}},
    "routes": [{"route_id": "r1", "line_segments": [],
      "outbound_trains": {
        "t1": {"stops": [{"station_entry_id": "e1", "arrival_time": null, "departure_time": "06:12:30"},
                         {"station_entry_id": "e2", "arrival_time": "06:40:00", "departure_time": null}]},
        "t2": {"stops": [{"station_entry_id": "e1", "arrival_time": "06:12:30", "departure_time": null},
                         {"station_entry_id": "e2", "arrival_time": null, "departure_time": "07:00:00"}]}},
      "inbound_trains": {
        "t3": {"stops": [{"station_entry_id": "e2", "arrival_time": null, "departure_time": "08:00:00"},
                         {"station_id": "A", "arrival_time": "08:30:00", "departure_time": null}]}},
      "trains_by_diagram": {"d1": {
        "inbound_trains": [{"train_id": "t3", "operations": [{"operation_id": "op2"}, "op1"]}],
        "outbound_trains": [
          {"train_id": "t1", "operations": [{"operation_id": "op1", "formation_is_reversed": false}]},
          {"train_id": "t2", "operations": ["op1"]}]}}}],
    "diagrams": [{"diagram_id": "d1", "diagram_name": "平日",
      "operations": {"op1": {"operation_number": "1"}, "op2": {"operation_number": "2"}, "op3": {"operation_number": "3"}},
      "operation_groups": [{"operation_group_id": "g1", "operation_group_name": "A", "operations": ["op1", "op3"]},
                           {"operation_group_id": "g2", "operation_group_name": "B", "operations": ["op2", "op1"]}]}]
  }
})";

// Each call gives an independent project, which lets a test change two of them and compare. The
// copy d1c uses the same operation ids as d1, so a deletion has to tell the two diagrams apart by
// more than the operation id.
std::unique_ptr<QuorelProject> make_project() {
    auto p = std::make_unique<QuorelProject>(parse(kProject));
    diagram_edits::duplicate_diagram(*p, "d1", "d1c", "copy", "c");
    return p;
}

TEST(OperationTrainsInfo, CollectsTheTrainsInScanOrderWithTheirEnds) {
    auto p = make_project();
    const std::vector<OperationTrainInfo> trains = _get_operation_trains_info(*p, "d1", "op1");
    ASSERT_EQ(trains.size(), 3u);
    EXPECT_EQ(trains[0].train_id, "t3") << "inbound first";
    EXPECT_EQ(trains[0].last_station_id, "A") << "a stop naming its station directly";
    EXPECT_EQ(trains[1].train_id, "t1");
    EXPECT_EQ(trains[1].first_dep_str, "06:12:30");
    EXPECT_EQ(trains[1].first_station_id, "A");
    EXPECT_EQ(trains[1].last_arr_str, "06:40:00");
    EXPECT_EQ(trains[2].train_id, "t2");
    // t2's first stop has just an arrival and its last just a departure. The ends are taken from
    // whichever stops carry the time, so its first departure comes out later than its last
    // arrival.
    EXPECT_EQ(trains[2].first_dep_str, "07:00:00") << "the first departure of any stop";
    EXPECT_EQ(trains[2].last_arr_str, "06:12:30") << "the last arrival of any stop";
    EXPECT_EQ(first_train(trains)->train_id, "t1");
    EXPECT_EQ(last_train(trains)->train_id, "t3");
    // Ties go to the first in scan order.
    std::vector<OperationTrainInfo> tie = trains;
    // t3 at index 0 gets t1's departure second, and t2 at index 2 gets t3's arrival second. Both
    // ties then include t3, the earliest in the list, so both calls return it.
    tie[0].first_dep_sec = tie[1].first_dep_sec;
    tie[2].last_arr_sec = tie[0].last_arr_sec;
    EXPECT_EQ(first_train(tie)->train_id, "t3");
    EXPECT_EQ(last_train(tie)->train_id, "t3");
    EXPECT_TRUE(_get_operation_trains_info(*p, "d1", "op3").empty());
    EXPECT_EQ(first_train({}), std::nullopt);
}

TEST(OperationDeletion, RemovesEveryEntryOfThisDiagramOnly) {
    auto p = make_project();
    _delete_operation_data(*p, "d1", "op1");
    EXPECT_FALSE(p->diagrams["d1"]["operations"].contains("op1"));
    const Json& block = p->routes["r1"]["trains_by_diagram"]["d1"];
    EXPECT_EQ(block["outbound_trains"]["t1"]["operations"], Json::array());
    EXPECT_EQ(block["outbound_trains"]["t2"]["operations"], Json::array()) << "the bare-id form too";
    EXPECT_EQ(block["inbound_trains"]["t3"]["operations"], parse(R"([{"operation_id": "op2"}])"));
    // Holds the lookup as the deletion left it. It must be copied before the rebuild, which
    // replaces the contents it is compared with.
    Json fresh_project_lookup = p->operation_train_lookup.to_json();
    p->_build_operation_train_lookup();
    EXPECT_TRUE(jsonutil::equal_by_value(fresh_project_lookup, p->operation_train_lookup.to_json()));
    EXPECT_FALSE(p->operation_train_lookup.to_json()["d1"].contains("op1"));
    EXPECT_EQ(p->operation_train_lookup.to_json()["d1c"]["op1"].size(), 3u) << "the duplicated diagram keeps its op1";
    EXPECT_TRUE(p->diagrams["d1c"]["operations"].contains("op1"));
    EXPECT_EQ(p->diagrams["d1"]["operation_groups"]["g1"]["operations"], parse(R"(["op1", "op3"])"))
        << "groups are the editor's business";
}

// The entries left after a deletion keep their order wherever the removed
// ones stood, in either entry form.
TEST(OperationDeletion, TheOtherEntriesOfATrainKeepTheirOrder) {
    // Removing entries from an array shifts the later ones, so the cases put op1 first, last,
    // repeated and side by side. In the second case indexes 0, 2 and 4 go and 1 and 3 remain. The
    // last case has no op1 at all; its null id must neither match nor cause a failure.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"(["op1", "op2"])", R"(["op2"])"},
        {R"([{"operation_id": "op1"}, "op2", "op1", {"operation_id": "op3"}, "op1"])",
         R"(["op2", {"operation_id": "op3"}])"},
        {R"(["op2", "op1", "op3", "op1"])", R"(["op2", "op3"])"},
        {R"(["op1", "op1"])", "[]"},
        {R"(["op2", {"operation_id": null}, "op3"])", R"(["op2", {"operation_id": null}, "op3"])"},
    };
    for (const auto& [before, after] : cases) {
        auto p = make_project();
        Json& ops = p->routes["r1"]["trains_by_diagram"]["d1"]["inbound_trains"]["t3"]["operations"];
        ops = parse(before);
        // The array was replaced directly, so the lookup describes the old entries until it is
        // rebuilt. The deletion should start from a consistent project.
        p->_build_operation_train_lookup();
        _delete_operation_data(*p, "d1", "op1");
        EXPECT_EQ(ops, parse(after)) << before;
        const Json lookup = p->operation_train_lookup.to_json();
        p->_build_operation_train_lookup();
        EXPECT_EQ(lookup, p->operation_train_lookup.to_json()) << before;
    }
}

TEST(OperationDeletion, DeletingAGroupDeletesItsOperationsAndLeavesOtherGroupsLists) {
    auto p = make_project();
    // The expected state is built from smaller steps: delete the two operations that g1 lists one
    // by one, then drop the group and its place in the order by hand.
    auto per_operation = make_project();
    for (const char* id : {"op1", "op3"})
        _delete_operation_data(*per_operation, "d1", id);
    per_operation->diagrams["d1"]["operation_groups"].erase("g1");
    per_operation->diagrams["d1"]["operation_groups_order"] = parse(R"(["g2"])");

    delete_operation_group(*p, "d1", "g1");
    EXPECT_TRUE(jsonutil::equal_by_value(p->diagrams, per_operation->diagrams));
    EXPECT_TRUE(jsonutil::equal_by_value(p->routes, per_operation->routes));
    EXPECT_TRUE(jsonutil::equal_by_value(p->operation_train_lookup.to_json(), per_operation->operation_train_lookup.to_json()));
    // The record of op1 is gone with g1, yet g2 still names it, so code that reads a group has to
    // cope with ids that have no record.
    EXPECT_EQ(p->diagrams["d1"]["operation_groups"]["g2"]["operations"], parse(R"(["op2", "op1"])"));
}

} // namespace

namespace {

// A step of the timeline, then the editor deletes that step's operation:
// undoing the step must not take out the entry that now stands at its place.
TEST(OperationDeletion, AnOlderStepFailsInsteadOfRemovingAnotherAssignment) {
    auto p = make_project();
    test_support::MessageRecorder messages;
    HistoryManager history;
    Json& ops = p->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t1"]["operations"];
    const Json added = parse(R"({"operation_id": "op3", "formation_is_reversed": false})");
    // The step is applied by hand and the event is pushed as already done, so the event must
    // describe exactly this state: the same entry at index 0 of the same train.
    ops.insert(ops.begin(), added);
    p->_build_operation_train_lookup();
    history.push_events({std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, added)});

    _delete_operation_data(*p, "d1", "op3");
    // The list was [op3, op1] when the step was recorded and is [op1] now. Removing index 0
    // blindly would take op1 away, so the undo has to notice the mismatch and report failure.
    EXPECT_FALSE(history.undo(*p));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "車両運用情報が変更されたためこれ以上操作を元に戻すことができません");
    EXPECT_EQ(p->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t1"]["operations"],
              parse(R"([{"operation_id": "op1", "formation_is_reversed": false}])"));
}

} // namespace
