/*
 * Tests adding, duplicating and deleting diagrams, and deleting a train type, directly on a
 * project without any dialog. Train data sits in two places that have to agree: a route's master
 * trains, whose _diagram_ids name the diagrams that run them, and the blocks per diagram, which
 * hold the trains and their order. The tests look at both, and also at the operation lookup and at
 * what would be saved. Two of them record grid events in a history and then undo them after an
 * edit outside that history has altered the diagrams.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/diagram_edits.h"
#include "dialogs/train_type.h"
#include "test_support.h"

namespace {

using jsonutil::equal_by_value;
using test_support::parse;

// r1: outbound t1 runs in d1 and d2, t2 in d1 only, inbound t3 in d1 after t1.
// r2 has no block for d1. d1's op1 carries t1 and t3; group g1 lists op1.
const char* kProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "routes": [
      {"route_id": "r1", "route_name": "main", "line_segments": [],
       "outbound_trains": {
         "t1": {"train_number": "101", "train_type_id": "local", "stops": []},
         "t2": {"train_number": "103", "train_type_id": "rapid", "stops": []}},
       "inbound_trains": {"t3": {"train_number": "102", "train_type_id": "local", "stops": []}},
       "trains_by_diagram": {
         "d1": {"outbound_trains": [
                  {"train_id": "t2", "car_count": 6, "operations": [], "subsequent_trains": []},
                  {"train_id": "t1", "car_count": 4, "operations": [{"operation_id": "op1", "formation_is_reversed": false}],
                   "subsequent_trains": [{"route_id": "r1", "direction": "inbound", "train_id": "t3"}]}],
                "inbound_trains": [
                  {"train_id": "t3", "operations": ["op1"], "subsequent_trains": []}]},
         "d2": {"outbound_trains": [{"train_id": "t1", "car_count": 2, "operations": [], "subsequent_trains": []}]}}},
      {"route_id": "r2", "route_name": "branch", "line_segments": [],
       "outbound_trains": {"u1": {"train_number": "201", "train_type_id": "local", "stops": []}},
       "trains_by_diagram": {
         "d2": {"outbound_trains": [{"train_id": "u1", "operations": [], "subsequent_trains": []}]}}}],
    "diagrams": [
      {"diagram_id": "d1", "diagram_name": "平日", "diagram_initial": "平", "background_color": "#ff0000",
       "operations": {"op1": {"operation_number": "1", "temporary_stabling_events": [
           {"stabled_location": "A", "start_time": "12:00:00", "end_time": "13:00:00"}]}},
       "operation_groups": [{"operation_group_id": "g1", "operation_group_name": "G", "operations": ["op1"]}]},
      {"diagram_id": "d2", "diagram_name": "休日", "diagram_initial": "休", "operations": {}}],
    "train_types": [{"train_type_id": "local", "train_type_name": "普通"},
                    {"train_type_id": "rapid", "train_type_name": "快速"}],
    "calendar_periods": [{"start_date": null, "end_date": null, "sunday": "d1"}],
    "date_exceptions": {"2026-05-06": "d1"}
  }
})";

// Loading turns the file's lists into objects keyed by id, with the sequence in a separate _order
// array. A train added by hand therefore has to go into the block, its order array and the route's
// master trains, as p1 does here.
std::unique_ptr<QuorelProject> make_project() {
    auto project = std::make_unique<QuorelProject>(parse(kProject));
    // A placeholder column at the end of d1's outbound grid, as the grid keeps one.
    Json& block = project->routes["r1"]["trains_by_diagram"]["d1"];
    // The false to_be_saved flag is what marks p1 as a placeholder, to be left out of copies and
    // of the saved file.
    block["outbound_trains"]["p1"] = parse(R"({"train_id": "p1", "operations": [], "to_be_saved": false})");
    block["outbound_trains_order"].push_back("p1");
    project->routes["r1"]["outbound_trains"]["p1"] = parse(R"({"train_number": "", "stops": [], "_diagram_ids": ["d1"]})");
    // A real train whose record lacks the flag.
    block["outbound_trains"]["t2"].erase("to_be_saved");
    // A missing flag must count as a train to keep: the duplicate is expected to contain t2.
    return project;
}

// Returns null when there is no such master train, which keeps that case apart from a train that
// exists but runs in no diagram, whose list is empty.
Json diagram_ids(QuorelProject& p, const char* route, const char* direction, const char* train) {
    const Json* m = p.find_master_train(route, direction, train);
    return m ? m->at("_diagram_ids") : Json();
}

// The saved file's route by id.
Json saved_route(const QuorelProject& p, const std::string& route_id) {
    // Goes through to_dict(), so it sees the project as it would be written, after placeholders
    // and trains that run in no diagram have been dropped.
    const Json file = p.to_dict();
    for (const Json& route : file["entities"]["routes"])
        if (route["route_id"] == route_id)
            return route;
    return Json();
}

TEST(DiagramEdits, AddGivesEveryRouteAnEmptyBlock) {
    auto p = make_project();
    // With the whole object missing, adding must create it and not rely on every route having one.
    p->routes["r2"].erase("trains_by_diagram");
    diagram_edits::add_diagram(*p, "d3", "臨時", "臨");
    EXPECT_EQ(p->diagrams["d3"], parse(R"({"diagram_id": "d3", "diagram_name": "臨時", "diagram_initial": "臨",
        "background_color": "#cccccc", "operations": {}, "operation_groups": {}, "operation_groups_order": []})"));
    EXPECT_EQ(p->diagrams_order.back(), "d3");
    const Json empty = parse(R"({"inbound_trains": {}, "inbound_trains_order": [],
        "outbound_trains": {}, "outbound_trains_order": []})");
    EXPECT_EQ(p->routes["r1"]["trains_by_diagram"]["d3"], empty);
    EXPECT_EQ(p->routes["r2"]["trains_by_diagram"]["d3"], empty);
    // A diagram without trains gets no entry in the lookup, not even an empty one.
    EXPECT_FALSE(p->operation_train_lookup.to_json().contains("d3"));
}

TEST(DiagramEdits, DuplicateRunsTheSourcesRealTrainsWithCopiedDiagramData) {
    auto p = make_project();
    // A copy by value, so the comparison below would notice if duplicating changed the source
    // itself.
    const Json source = p->diagrams["d1"];
    diagram_edits::duplicate_diagram(*p, "d1", "d1_copy", "平日のコピー", "複");

    // Only id, name and initial may differ. The colour, operations and groups are carried over,
    // and the operations and groups keep their ids within the new diagram.
    Json expected = source;
    expected["diagram_id"] = "d1_copy";
    expected["diagram_name"] = "平日のコピー";
    expected["diagram_initial"] = "複";
    EXPECT_EQ(p->diagrams["d1_copy"], expected);
    EXPECT_EQ(p->diagrams["d1_copy"]["operation_groups_order"], parse(R"(["g1"])"));
    EXPECT_EQ(p->diagrams_order, parse(R"(["d1", "d2", "d1_copy"])"));

    const Json& copy = p->routes["r1"]["trains_by_diagram"]["d1_copy"];
    // t2 comes before t1 as in the source's order array; sorting by key would have put t1 first.
    EXPECT_EQ(copy["outbound_trains_order"], parse(R"(["t2", "t1"])")) << "no placeholder";
    EXPECT_FALSE(copy["outbound_trains"].contains("p1"));
    EXPECT_EQ(copy["outbound_trains"]["t1"], p->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t1"]);
    EXPECT_EQ(copy["inbound_trains_order"], parse(R"(["t3"])"));
    EXPECT_EQ(p->routes["r2"]["trains_by_diagram"]["d1_copy"]["outbound_trains_order"], Json::array())
        << "a route without the source's block gets an empty one";

    // The new id is appended to the trains that were copied. p1, a placeholder, and u1, which does
    // not run in d1, keep their lists unchanged.
    EXPECT_EQ(diagram_ids(*p, "r1", "outbound", "t1"), parse(R"(["d1", "d2", "d1_copy"])"));
    EXPECT_EQ(diagram_ids(*p, "r1", "outbound", "t2"), parse(R"(["d1", "d1_copy"])"));
    EXPECT_EQ(diagram_ids(*p, "r1", "inbound", "t3"), parse(R"(["d1", "d1_copy"])"));
    EXPECT_EQ(diagram_ids(*p, "r1", "outbound", "p1"), parse(R"(["d1"])"));
    EXPECT_EQ(diagram_ids(*p, "r2", "outbound", "u1"), parse(R"(["d2"])"));

    EXPECT_TRUE(equal_by_value(p->operation_train_lookup.to_json()["d1_copy"], p->operation_train_lookup.to_json()["d1"]));
    // op1 is carried by t1 and t3, so the copy's lookup has to list two trains for it as well.
    EXPECT_EQ(p->operation_train_lookup.to_json()["d1_copy"]["op1"].size(), 2u);

    // The copy's data is its own from now on.
    p->routes["r1"]["trains_by_diagram"]["d1_copy"]["outbound_trains"]["t1"]["car_count"] = 10;
    EXPECT_EQ(p->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t1"]["car_count"], 4);
    const Json saved = saved_route(*p, "r1");
    // t1 and t2; the placeholder reaches neither the copy nor the file.
    EXPECT_EQ(saved["trains_by_diagram"]["d1_copy"]["outbound_trains"].size(), 2u);
}

TEST(DiagramEdits, DeleteDropsTheTrainsOnlyThatDiagramRanFromTheSavedFile) {
    auto p = make_project();
    const Json calendar = p->calendar_periods;
    const Json exceptions = p->date_exceptions;
    diagram_edits::delete_diagram(*p, "d1");
    EXPECT_FALSE(p->diagrams.contains("d1"));
    EXPECT_EQ(p->diagrams_order, parse(R"(["d2"])"));
    EXPECT_FALSE(p->routes["r1"]["trains_by_diagram"].contains("d1"));
    EXPECT_EQ(diagram_ids(*p, "r1", "outbound", "t1"), parse(R"(["d2"])"));
    // t2 ran only in d1. Deleting the diagram leaves its master train in memory with an empty
    // list, and it is the saving that drops it.
    EXPECT_EQ(diagram_ids(*p, "r1", "outbound", "t2"), Json::array());
    // The calendar is left alone even where it names the deleted diagram: the period still has
    // "d1" for Sundays and the exception of 2026-05-06 still points to it.
    EXPECT_EQ(p->calendar_periods, calendar);
    EXPECT_EQ(p->date_exceptions, exceptions);

    const Json saved = saved_route(*p, "r1");
    EXPECT_TRUE(saved["outbound_trains"].contains("t1") || saved["outbound_trains"].is_array());
    std::vector<std::string> saved_ids;
    const Json& masters = saved["outbound_trains"];
    // Collects the ids from either shape, an object keyed by train id or a list of trains that
    // carry their id.
    if (masters.is_object())
        for (auto& [id, t] : masters.items())
            saved_ids.push_back(id);
    else
        for (const Json& t : masters)
            saved_ids.push_back(t.value("train_id", ""));
    EXPECT_EQ(saved_ids, std::vector<std::string>{"t1"});
    EXPECT_TRUE(saved["inbound_trains"].empty()) << "t3 ran only in d1";
}

TEST(DiagramEdits, AnOlderGridStepOfADeletedDiagramFailsWithTheDiagramText) {
    auto p = make_project();
    test_support::MessageRecorder messages;
    HistoryManager history;
    // The value is changed by hand first, and the event then records the change from 4 to 8 cars
    // as one already made.
    p->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["t1"]["car_count"] = 8;
    history.push_events({std::make_shared<ChangeTrainCarCountEvent>("r1", "outbound", "t1", "d1", 4, 8)});
    diagram_edits::delete_diagram(*p, "d1");
    // The deletion is not a step of this history, so undo still reaches for the car count of t1 in
    // d1, whose block is gone. It has to report failure with a message instead of bringing the
    // block back.
    EXPECT_FALSE(history.undo(*p));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "運転ダイヤ情報が変更されたためこれ以上操作を元に戻すことができません");
}

// A train added in the grid, then its diagram duplicated: undoing the add
// would delete the master train that the copy's column still needs.
TEST(DiagramEdits, UndoingAnAddAfterTheDiagramWasDuplicatedFailsAndKeepsTheCopysTrain) {
    auto p = make_project();
    test_support::MessageRecorder messages;
    HistoryManager history;
    const Json d_train = parse(R"({"train_id": "tn", "car_count": null, "operations": [], "subsequent_trains": [],
                                   "to_be_saved": true})");
    const Json m_train = parse(R"({"train_number": "105", "stops": [], "_diagram_ids": ["d1"], "_preceding_trains": []})");
    Json& block = p->routes["r1"]["trains_by_diagram"]["d1"];
    // The block, the master trains and the event receive the same two records, as if the grid had
    // just added the train. In the order array tn follows t2, t1 and p1, which gives the position
    // 3 passed to the event.
    block["outbound_trains"]["tn"] = d_train;
    block["outbound_trains_order"].push_back("tn");
    p->routes["r1"]["outbound_trains"]["tn"] = m_train;
    history.push_events({std::make_shared<AddTrainEvent>("r1", "outbound", "tn", "d1", 3, d_train, m_train)});

    diagram_edits::duplicate_diagram(*p, "d1", "d1_copy", "コピー", "コ");
    // tn is flagged to be saved, so it has been copied. Without it in d1_copy the rest of the test
    // would prove nothing, hence the ASSERT.
    ASSERT_TRUE(p->find_diagram_train("r1", "d1_copy", "outbound", "tn"));
    // By now the master train also runs in d1_copy, so it no longer matches the record in the
    // event, which lists d1 alone.
    EXPECT_FALSE(history.undo(*p));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "列車情報が変更されたためこれ以上操作を元に戻すことができません");
    EXPECT_TRUE(p->find_master_train("r1", "outbound", "tn")) << "the copy's column keeps its master train";
    // 105 is the number of the added train. Searching the dumped text finds it whichever shape the
    // saved trains have.
    EXPECT_TRUE(saved_route(*p, "r1")["outbound_trains"].dump().find("105") != std::string::npos);
}

// "local" is used by t1 and t3 in the two directions of r1 and by u1 in r2, so a pass that skipped
// a direction or a route would leave one of them behind.
TEST(TrainTypeEdits, DeletingATypeLeavesItsTrainsWithoutTypeInBothDirectionsOfEveryRoute) {
    auto p = make_project();
    delete_train_type(*p, "local");
    EXPECT_FALSE(p->train_types.contains("local"));
    EXPECT_EQ(p->train_types_order, parse(R"(["rapid"])"));
    EXPECT_TRUE(p->routes["r1"]["outbound_trains"]["t1"]["train_type_id"].is_null());
    EXPECT_TRUE(p->routes["r1"]["inbound_trains"]["t3"]["train_type_id"].is_null());
    EXPECT_TRUE(p->routes["r2"]["outbound_trains"]["u1"]["train_type_id"].is_null());
    // A train of another type must keep it.
    EXPECT_EQ(p->routes["r1"]["outbound_trains"]["t2"]["train_type_id"], "rapid");
    // Tested with contains(), because operator[] on a non-const Json would itself create the key
    // it looks for.
    EXPECT_FALSE(p->routes["r1"]["outbound_trains"]["p1"].contains("train_type_id")) << "nothing added";
}

} // namespace
