/*
 * Exercises the in-memory project document from load to save. Each test parses JSON text and hands
 * it to the QuorelProject constructor, which refuses wrong shapes, turns id-keyed arrays into a
 * map plus an order list, and derives the back links, diagram ids and operation lookup that the
 * checks then read. Later tests change a loaded project through its patch methods and compare the
 * derived data again. For links, the diagram's own list is edited first and the link method called
 * afterwards, because removal depends on what the diagrams still list. Tests share only the
 * constant kLinkedProject text, so each one starts from its own project.
 */
#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "test_support.h"

using test_support::parse;

namespace {

// Two routes; trains of route "r1" continue into each other and into route
// "r2", in two diagrams; operations assigned in both.
const char* kLinkedProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [{"line_id": "L1", "station_entries": [
        {"station_entry_id": "e1", "station_id": "A"},
        {"station_entry_id": "e2", "station_id": "B"}]}],
    "stations": {"A": {"station_id": "A", "show_arrival_time": false},
                 "B": {"station_id": "B", "show_arrival_time": true}},
    "routes": [
      {"route_id": "r2", "line_segments": [],
       "inbound_trains": {"t9": {"train_number": "9", "stops": []}},
       "trains_by_diagram": {"d1": {"inbound_trains": [], "outbound_trains": []}}},
      {"route_id": "r1", "line_segments": [{"segment_id": "s1", "line_id": "L1",
                                             "start_station_entry": "e1", "end_station_entry": "e2"}],
       "outbound_trains": {
         "t1": {"train_number": "1", "stops": [
             {"segment_id": "s1", "station_entry_id": "e1", "departure_time": "10:00:00"},
             {"segment_id": "s1", "station_entry_id": "e2", "arrival_time": "10:10:00"}]},
         "t2": {"train_number": "2", "stops": [
             {"segment_id": "s1", "station_entry_id": "e1", "departure_time": "11:00:00"},
             {"segment_id": "s1", "station_entry_id": "e2", "arrival_time": "11:10:00", "departure_time": null}]}},
       "trains_by_diagram": {
         "d1": {"outbound_trains": [
             {"train_id": "t1", "operations": [{"operation_id": "op1", "formation_is_reversed": false}, "op2"],
              "subsequent_trains": [{"route_id": "r1", "direction": "outbound", "train_id": "t2"},
                                    {"route_id": "r2", "direction": "inbound", "train_id": "t9"}]},
             {"train_id": "t2", "operations": ["op1"], "subsequent_trains": []}]},
         "d2": {"outbound_trains": [
             {"train_id": "t1", "operations": [], "subsequent_trains": [
                 {"route_id": "r1", "direction": "outbound", "train_id": "t2"}]}]},
         "ghost": {"outbound_trains": [
             {"train_id": "t2", "operations": ["op9"],
              "subsequent_trains": [{"route_id": "r1", "direction": "outbound", "train_id": "t1"}]}]}}}],
    "diagrams": [{"diagram_id": "d1"}, {"diagram_id": "d2"}]
  }
})";

// Gives expected refs the same form the project stores, so a whole array of refs can be compared
// with one equality check.
Json ref(const char* route, const char* direction, const char* train) {
    return make_train_ref(route, direction, train);
}

// The size check pins the whole set of metadata keys, so a new default key has to be counted here
// too. Unset values come in two forms: railroad_id and the revision date are null, while
// railroad_name is an empty text.
TEST(ProjectDocument, EmptyProjectHasDefaultsAndEmptyCollections) {
    const QuorelProject p;
    EXPECT_EQ(p.metadata.size(), 8u);
    EXPECT_EQ(p.metadata.at("project_schema_version"), PROJECT_SCHEMA_VERSION);
    EXPECT_EQ(p.metadata.at("timezone"), "Asia/Tokyo");
    EXPECT_TRUE(p.metadata.at("railroad_id").is_null());
    EXPECT_TRUE(p.metadata.at("timetable_revision_date").is_null());
    EXPECT_EQ(p.metadata.at("railroad_name"), "");
    EXPECT_EQ(p.metadata.at("publishers"), Json::array());
    // Each collection has to start as an empty map; one left null would not compare equal, and
    // neither would an empty array.
    for (const Json* collection : {&p.agencies, &p.lines, &p.stations, &p.routes, &p.train_types, &p.diagrams,
                                   &p.date_exceptions, &p.station_entry_to_station_id})
        EXPECT_EQ(*collection, Json::object());
    EXPECT_EQ(p.operation_train_lookup.to_json(), Json::object());
    // calendar_periods stands among the order lists because it too starts as an empty array, not
    // as a map.
    for (const Json* order : {&p.agencies_order, &p.lines_order, &p.routes_order, &p.train_types_order,
                              &p.diagrams_order, &p.calendar_periods})
        EXPECT_EQ(*order, Json::array());
}

// Five train type records go in and two survive: the one without an id and the one with an empty
// id are dropped, and the second "a" replaces the data of the first without adding a place to the
// order.
TEST(ProjectDocument, SplitsIdKeyedArraysDroppingRecordsWithoutIdAndMergingRepeatedIds) {
    const QuorelProject p(parse(R"({"metadata": {"project_schema_version": "2026.10.001"}, "entities": {
        "train_types": [{"train_type_id": "a", "train_type_name": "first"},
                        {"train_type_name": "no id"},
                        {"train_type_id": "", "train_type_name": "empty id"},
                        {"train_type_id": "b", "train_type_name": "other"},
                        {"train_type_id": "a", "train_type_name": "second"}],
        "stations": {"S": {"station_id": "S", "tracks": [{"track_id": "1"}, {"track_id": "2"}, {"track_name": "x"}]}},
        "diagrams": [{"diagram_id": "d"}]}})"));
    EXPECT_EQ(p.train_types_order, parse(R"(["a", "b"])")) << "a repeated id keeps its first place, once";
    EXPECT_EQ(p.train_types.at("a").at("train_type_name"), "second") << "and the later record's data";
    EXPECT_EQ(p.train_types.size(), 2u);
    // A station's track list is split in the same way one level down: the track that has only a
    // name is dropped, leaving "1" and "2".
    const Json& station = p.stations.at("S");
    EXPECT_EQ(station.at("tracks_order"), parse(R"(["1", "2"])"));
    EXPECT_TRUE(station.at("tracks").contains("1"));
    // The diagram record carries nothing but its id, so these empty containers are filled in on
    // load and later code can read them without testing for the keys.
    const Json& diagram = p.diagrams.at("d");
    EXPECT_EQ(diagram.at("operations"), Json::object());
    EXPECT_EQ(diagram.at("operation_groups"), Json::object());
    EXPECT_EQ(diagram.at("operation_groups_order"), Json::array());

    // Saving turns the map and its order list back into one array. Element 0 is "a" with the later
    // name, which shows that the order list decides the place and the map supplies the data.
    Json saved = p.to_dict();
    EXPECT_EQ(saved["entities"]["train_types"].size(), 2u) << "no record is ever saved twice";
    EXPECT_EQ(saved["entities"]["train_types"][0]["train_type_name"], "second");
}

// Covers the three ways an id can be unusable: empty text, null, and no key at all. The nested
// arrays, operation groups and the trains of a diagram block, follow the same rule as the
// top-level ones.
TEST(ProjectDocument, RecordsWithoutIdAreAbsentInEveryIdKeyedArray) {
    const QuorelProject p(parse(R"({"metadata": {"project_schema_version": "2026.10.001"}, "entities": {
      "agencies": [{"agency_id": "a"}, {"agency_id": ""}, {}],
      "lines": [{"line_id": "L"}, {"line_id": null}],
      "routes": [{"route_id": "r", "trains_by_diagram": {"d": {"inbound_trains": [
          {"train_id": "t"}, {"train_id": ""}, {"car_count": 3}]}}}, {"route_name": "no id"}],
      "train_types": [{"train_type_id": "tt"}, {}],
      "diagrams": [{"diagram_id": "d", "operation_groups": [{"operation_group_id": "g"}, {"operation_group_name": "x"}]},
                   {"diagram_id": ""}]}})"));
    EXPECT_EQ(p.agencies_order, parse(R"(["a"])"));
    EXPECT_EQ(p.lines_order, parse(R"(["L"])"));
    EXPECT_EQ(p.routes_order, parse(R"(["r"])"));
    EXPECT_EQ(p.train_types_order, parse(R"(["tt"])"));
    EXPECT_EQ(p.diagrams_order, parse(R"(["d"])"));
    EXPECT_EQ(p.diagrams.at("d").at("operation_groups_order"), parse(R"(["g"])"));
    // Of three diagram trains only "t" stays. The record holding just car_count is dropped
    // although it has data, since nothing could refer to it.
    const Json& block = p.routes.at("r").at("trains_by_diagram").at("d");
    EXPECT_EQ(block.at("inbound_trains_order"), parse(R"(["t"])"));
    EXPECT_EQ(block.at("inbound_trains").size(), 1u);
    // One record is left in each of the five collections. Checking the maps as well as the order
    // lists catches a record that was kept in a map but left out of its order.
    EXPECT_EQ(p.agencies.size() + p.lines.size() + p.routes.size() + p.train_types.size() + p.diagrams.size(), 5u);
}

// r2 comes before r1 in the file, yet t9 in r2 is followed from t1 in r1. Back links therefore
// can't be completed route by route in a single pass that expects the target's sources to be seen
// already.
TEST(ProjectDocument, BuildsPrecedingTrainsAndDiagramIdsOverAllRoutesInAnyOrder) {
    const QuorelProject p(parse(kLinkedProject));
    // The pointers lead into p, so they are good only while p lives and its trains stay in place;
    // p is const here, which keeps the references valid for the whole test.
    const Json& t1 = *p.find_master_train("r1", "outbound", "t1");
    const Json& t2 = *p.find_master_train("r1", "outbound", "t2");
    const Json& t9 = *p.find_master_train("r2", "inbound", "t9");
    // t1 has a block entry in both d1 and d2. t2 has one in d1 and in ghost, and being named as a
    // subsequent train in d2 does not count as running there, so only d1 remains.
    EXPECT_EQ(t1.at("_diagram_ids"), parse(R"(["d1", "d2"])"));
    EXPECT_EQ(t2.at("_diagram_ids"), parse(R"(["d1"])")) << "blocks of unknown diagrams count for nothing";
    EXPECT_EQ(t2.at("_preceding_trains"), Json::array({ref("r1", "outbound", "t1")}))
        << "listed by t1 in two diagrams, one ref";
    EXPECT_EQ(t9.at("_preceding_trains"), Json::array({ref("r1", "outbound", "t1")}))
        << "a route earlier in the order is linked from a later one";
    EXPECT_EQ(t1.at("_preceding_trains"), Json::array()) << "the ghost diagram's link is not counted";
    // This map comes from the station entries of line L1, which give each entry its station. The
    // last stop repair needs such a step from entry to station.
    EXPECT_EQ(p.station_entry_to_station_id, parse(R"({"e1": "A", "e2": "B"})"));
}

// Only a train's own operations list feeds the lookup. In d1, op1 is listed by t1 and t2 and op2
// by t1 alone; in d2, t1 has an empty list, so the diagram keeps a key with an empty map.
TEST(ProjectDocument, BuildsTheOperationLookupFromDiagramsInOrder) {
    const QuorelProject p(parse(kLinkedProject));
    EXPECT_EQ(p.operation_train_lookup.to_json().at("d1").at("op1"),
              Json::array({ref("r1", "outbound", "t1"), ref("r1", "outbound", "t2")}));
    EXPECT_EQ(p.operation_train_lookup.to_json().at("d1").at("op2"), Json::array({ref("r1", "outbound", "t1")}))
        << "bare operation ids count like entries";
    EXPECT_EQ(p.operation_train_lookup.to_json().at("d2"), Json::object());
    EXPECT_FALSE(p.operation_train_lookup.to_json().contains("ghost"));

    // A diagram listed twice is built once, where it is first listed; the
    // build once wrote past its own list of diagrams.
    QuorelProject repeated(parse(kLinkedProject));
    // Calling the build again on a filled lookup must replace the content, not add to it. With d1
    // listed twice, op1 still has two refs and not four.
    repeated.diagrams_order = parse(R"(["d1", "d2", "d1"])");
    repeated._build_operation_train_lookup();
    EXPECT_EQ(repeated.operation_train_lookup.to_json(), p.operation_train_lookup.to_json());
}

// A last stop with an arrival but no departure gets the arrival copied as its departure, unless
// its station has show_arrival_time set. Station A lacks the flag, so "plain" gets 10:30:00; B has
// it, so "arrival_row" stays empty. An entry that leads to no station counts as having no arrival
// row, and a departure already present, 10:31:00 in "kept", is not overwritten.
TEST(ProjectDocument, LastStopRepairFollowsTheStationsArrivalRow) {
    const QuorelProject p(parse(R"({"metadata": {"project_schema_version": "2026.10.001"}, "entities": {
      "lines": [{"line_id": "L", "station_entries": [{"station_entry_id": "e1", "station_id": "A"},
                                                     {"station_entry_id": "e2", "station_id": "B"}]}],
      "stations": {"A": {"station_id": "A"}, "B": {"station_id": "B", "show_arrival_time": true}},
      "routes": [{"route_id": "r", "outbound_trains": {
        "plain": {"stops": [{"station_entry_id": "e1", "departure_time": "10:00:00"},
                            {"station_entry_id": "e1", "arrival_time": "10:30:00"}]},
        "arrival_row": {"stops": [{"station_entry_id": "e1", "departure_time": "10:00:00"},
                                  {"station_entry_id": "e2", "arrival_time": "10:30:00"}]},
        "unknown_entry": {"stops": [{"station_entry_id": "zz", "arrival_time": "10:30:00"}]},
        "kept": {"stops": [{"station_entry_id": "e1", "arrival_time": "10:30:00", "departure_time": "10:31:00",
                            "stop_idx": 7}], "_stop_map": [null, 0]}}}]}})"));
    // The lambda returns a copy of the stop, which lasts until the end of the statement that calls
    // it. Use the result within that statement; a reference kept from it would dangle.
    auto last = [&p](const char* id) { return p.find_master_train("r", "outbound", id)->at("stops").back(); };
    EXPECT_EQ(last("plain").at("departure_time"), "10:30:00");
    EXPECT_TRUE(jsonutil::is_empty(jsonutil::find(last("arrival_row"), "departure_time")));
    EXPECT_EQ(last("unknown_entry").at("departure_time"), "10:30:00");
    EXPECT_EQ(last("kept").at("departure_time"), "10:31:00");
    EXPECT_FALSE(last("kept").contains("stop_idx")) << "grid keys from a file are not trusted";
    EXPECT_FALSE(p.find_master_train("r", "outbound", "kept")->contains("_stop_map"));
}

TEST(ProjectDocument, OperationLookupPatchesPerTrain) {
    QuorelProject p(parse(kLinkedProject));
    const Json before = p.operation_train_lookup.to_json();
    // The last two arguments are the train's operations before and after the edit, as bare ids or
    // as maps. The order of refs matters in this comparison: taking t1 out and appending it again
    // would turn op1 from [t1, t2] into [t2, t1] and fail.
    p.update_operation_train_lookup("d1", "r1", "outbound", "t1", parse(R"(["op1", {"operation_id": "op2"}])"),
                                    parse(R"([{"operation_id": "op2"}, "op1"])"));
    EXPECT_EQ(p.operation_train_lookup.to_json(), before) << "the same ids in another order change nothing";

    // Emptying t1's list removes only t1's refs: op1 keeps t2, while op2 loses its last train and
    // its key with it.
    p.update_operation_train_lookup("d1", "r1", "outbound", "t1", parse(R"(["op1", "op2"])"), Json::array());
    EXPECT_FALSE(p.operation_train_lookup.to_json().at("d1").contains("op2")) << "an operation no train lists has no key";
    EXPECT_EQ(p.operation_train_lookup.to_json().at("d1").at("op1"), Json::array({ref("r1", "outbound", "t2")}));

    // A null old list means there was nothing before, and a diagram id not yet in the lookup gets
    // its key on demand. The entry with a null id is skipped, and op7 given twice still yields one
    // ref.
    p.update_operation_train_lookup("new", "r1", "outbound", "t1", nullptr,
                                    parse(R"([{"operation_id": null}, "op7", "op7"])"));
    EXPECT_EQ(p.operation_train_lookup.to_json().at("new"), parse(R"({"op7": [{"route_id": "r1", "direction": "outbound",
                                                                       "train_id": "t1"}]})"));
}

// A train's back link is a single ref however many diagrams list the link, so it may go only when
// the last of them has dropped it. Here d1 and d2 both link t1 to t2.
TEST(ProjectDocument, SubsequentLinkStaysWhileAnotherDiagramStillListsIt) {
    QuorelProject p(parse(kLinkedProject));
    const Json link = ref("r1", "outbound", "t2");
    // Looks the train up afresh on each call and returns a copy, so every check sees the state
    // after the latest edit.
    auto preceding_of_t2 = [&p]() { return p.find_master_train("r1", "outbound", "t2")->at("_preceding_trains"); };

    // Index 0 is the link to t2; the one to t9 stays. The list has to be changed before
    // remove_subsequent_link is called, since a diagram still holding the entry keeps the back
    // link alive.
    p.find_diagram_train("r1", "d1", "outbound", "t1")->at("subsequent_trains").erase(0);
    p.remove_subsequent_link("r1", "outbound", "t1", link);
    EXPECT_EQ(preceding_of_t2().size(), 1u) << "diagram d2 still lists the link";

    p.find_diagram_train("r1", "d2", "outbound", "t1")->at("subsequent_trains") = Json::array();
    p.remove_subsequent_link("r1", "outbound", "t1", link);
    EXPECT_EQ(preceding_of_t2(), Json::array());

    // Adding twice leaves one ref. A target train that does not exist and a ref with an empty
    // direction are ignored without throwing, so one bad link can't stop an edit. Neither d1 nor
    // d2 lists the link at this point, so adding does not depend on the diagrams as removing does.
    p.add_subsequent_link("r1", "outbound", "t1", link);
    p.add_subsequent_link("r1", "outbound", "t1", link);
    p.add_subsequent_link("r1", "outbound", "t1", ref("r1", "outbound", "missing"));
    p.add_subsequent_link("r1", "outbound", "t1", parse(R"({"route_id": "r1", "direction": "", "train_id": "t2"})"));
    EXPECT_EQ(preceding_of_t2(), Json::array({ref("r1", "outbound", "t1")}));
}

TEST(ProjectDocument, UpdateAndRemoveAllLinks) {
    QuorelProject p(parse(kLinkedProject));
    // subs refers to the list inside the project, so the old content must be copied before the
    // assignment overwrites it; otherwise old and new would be the same list and no link would
    // appear dropped.
    Json& subs = p.find_diagram_train("r1", "d1", "outbound", "t1")->at("subsequent_trains");
    const Json old_subs = subs;
    subs = Json::array({ref("r1", "outbound", "t2")});
    // Old [t2, t9] against new [t2] drops only the link to t9, which no other diagram lists. t2 is
    // in both and keeps exactly one ref.
    p.update_train_subsequent_links("r1", "outbound", "t1", old_subs, subs);
    EXPECT_EQ(p.find_master_train("r2", "inbound", "t9")->at("_preceding_trains"), Json::array());
    EXPECT_EQ(p.find_master_train("r1", "outbound", "t2")->at("_preceding_trains").size(), 1u);

    // Unlike the removal of a single link, this clears t1 from t2 without the diagram lists being
    // emptied first. t1 had no preceding trains before the call, so the last check only shows that
    // none appear.
    p.remove_all_train_links("r1", "outbound", "t1");
    EXPECT_EQ(p.find_master_train("r1", "outbound", "t2")->at("_preceding_trains"), Json::array());
    EXPECT_EQ(p.find_master_train("r1", "outbound", "t1")->at("_preceding_trains"), Json::array());
}

// The message must name the exact place of the wrong value, so that a user can find it in a large
// file. Changing its wording or path format means changing these texts as well.
TEST(ProjectDocument, WrongShapesAreRefusedWithThePlace) {
    struct Case {
        const char* name;
        const char* entities;
        const char* place;
    };
    // Paths join map keys with dots and give list positions from zero in brackets: stops set to 3
    // in train "t" of the first route reads entities.routes[0].outbound_trains.t.stops. Keys are
    // written as they are, even a date with hyphens.
    const Case cases[] = {
        {"routes is a map", R"({"routes": {}})", "entities.routes is not a list"},
        {"a train is a text", R"({"routes": [{"route_id": "r", "outbound_trains": {"t": "x"}}]})",
         "entities.routes[0].outbound_trains.t is not a map"},
        {"stops is a number", R"({"routes": [{"route_id": "r", "outbound_trains": {"t": {"stops": 3}}}]})",
         "entities.routes[0].outbound_trains.t.stops is not a list"},
        {"a time is a number",
         R"({"routes": [{"route_id": "r", "outbound_trains": {"t": {"stops": [{"departure_time": 600}]}}}]})",
         "entities.routes[0].outbound_trains.t.stops[0].departure_time is not a text"},
        {"a diagram-train block list is a map",
         R"({"routes": [{"route_id": "r", "trains_by_diagram": {"d": {"inbound_trains": {}}}}]})",
         "entities.routes[0].trains_by_diagram.d.inbound_trains is not a list"},
        {"an operation entry is a number",
         R"({"routes": [{"route_id": "r", "trains_by_diagram": {"d": {"inbound_trains": [{"train_id": "t", "operations": [5]}]}}}]})",
         "entities.routes[0].trains_by_diagram.d.inbound_trains[0].operations[0] is neither a text nor a map"},
        {"an id is a number", R"({"lines": [{"line_id": 7}]})", "entities.lines[0].line_id is not a text"},
        {"stations is a list", R"({"stations": []})", "entities.stations is not a map"},
        {"a station's tracks is a map", R"({"stations": {"S": {"tracks": {}}}})",
         "entities.stations.S.tracks is not a list"},
        {"operations of a diagram is a list", R"({"diagrams": [{"diagram_id": "d", "operations": []}]})",
         "entities.diagrams[0].operations is not a map"},
        {"date exception is a number", R"({"date_exceptions": {"2026-01-01": 3}})",
         "entities.date_exceptions.2026-01-01 is not a text"},
        {"master trains still a list after the migrations",
         R"({"routes": [{"route_id": "r", "outbound_trains": [{"stops": []}]}]})",
         "entities.routes[0].outbound_trains is not a map"},
    };
    for (const Case& c : cases) {
        // Built anew for every case because the constructor call below moves from it.
        Json data = parse(R"({"metadata": {"project_schema_version": "2026.10.001"}})");
        data["entities"] = parse(c.entities);
        try {
            QuorelProject p(std::move(data));
            // Reached only when the constructor accepts the data. The failure is not fatal, so the
            // remaining cases still run and a single run shows every shape that slipped through.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::runtime_error& e) {
            // Both sides are made std::string so that the texts are compared and not the addresses
            // of character arrays.
            EXPECT_EQ(std::string(e.what()), std::string("Invalid project file: ") + c.place) << c.name;
        }
    }
    // Wrong shapes outside the entities, a list as metadata and a list as the whole document, are
    // refused with the same exception type; the message is left unchecked here.
    EXPECT_THROW(QuorelProject(parse(R"({"metadata": []})")), std::runtime_error);
    EXPECT_THROW(QuorelProject(parse("[1]")), std::runtime_error);
}

// Length 0 must give an empty id, for which the character loop simply does not run. The allowed
// characters are the 26 small letters, 26 capitals and 10 digits, so an id needs no escaping in
// JSON.
TEST(ProjectDocument, RandomIdsHaveTheLengthAndAlphabet) {
    for (int length : {0, 12, 16}) {
        const std::string id = generate_random_id(length);
        EXPECT_EQ(id.size(), static_cast<std::size_t>(length));
        for (char c : id)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << c;
    }
    // Without an argument the length is 16. Two calls in a row must differ, which a generator
    // started from the same state on each call would fail; with 62 characters in 16 places, a
    // repeat by chance is no practical concern.
    EXPECT_EQ(generate_random_id().size(), 16u);
    EXPECT_NE(generate_random_id(), generate_random_id());
}

} // namespace
