/*
 * Exercises the edit events behind undo and redo on projects built by make_project(). Much of it
 * is table driven: a factory builds an event, the test drives its validate, undo and redo, and the
 * outcome is compared with lists, lookups or whole snapshots from state_of(). The tables cover
 * round trips, put-backs after foreign edits, the order and messages of the checks, and positions
 * outside the lists. Single tests then cover deleted diagrams, missing records and the sorting of
 * stops. A round-trip factory may also prepare the project, so its snapshot is taken afterwards.
 */
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/json_util.h"
#include "core/project.h"
#include "event_fixtures.h"
#include "test_support.h"

using namespace event_fixtures;
using jsonutil::equal_by_value;
using test_support::parse;

namespace {

// ---------------------------------------------------------------------------
// Each event applied to the fixture: what its redo must leave, and that undo
// and redo then alternate between exactly the two documents.

struct RoundTripCase {
    const char* name;
    // Builds the event from the project it will run on. It may first change that project, as the
    // reorder case does, and it copies old values out of it so that undo can restore them.
    std::function<std::shared_ptr<EditEvent>(QuorelProject&)> make;
    // Checks the document after the first redo only; the later rounds compare against the snapshot
    // taken at that point.
    std::function<void(QuorelProject&)> expect_after_redo;
};

// The new train carries an unused operation and a continuing train, so adding it has to update the
// operation lookup and the _preceding_trains of t3 as well as the train maps.
const Json kNewDiagramTrain = parse(R"({"train_id": "tn", "car_count": 3, "destination": null,
    "operations": [{"operation_id": "op3", "formation_is_reversed": false}],
    "subsequent_trains": [{"route_id": "r1", "direction": "inbound", "train_id": "t3"}], "to_be_saved": true})");
// The keys with a leading underscore are already filled in, because the event is expected to put
// this record into the project exactly as given.
const Json kNewMasterTrain = parse(R"({"train_number": "105", "train_type_id": null, "named_train_number": null,
    "note": "", "stops": [], "_diagram_ids": ["d1"], "_preceding_trains": []})");

std::vector<RoundTripCase> round_trip_cases() {
    return {
        {"AddTrainEvent",
         [](QuorelProject&) {
             return std::make_shared<AddTrainEvent>("r1", "outbound", "tn", "d1", 1, kNewDiagramTrain, kNewMasterTrain);
         },
         [](QuorelProject& p) {
             // Position 1 lies between the two existing trains: ["t1", "t2"] becomes ["t1", "tn",
             // "t2"].
             EXPECT_EQ(block(p, "d1")["outbound_trains_order"], parse(R"(["t1", "tn", "t2"])"));
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "tn"), kNewDiagramTrain);
             EXPECT_EQ(master(p, "outbound", "tn"), kNewMasterTrain);
             EXPECT_EQ(lookup(p, "d1", "op3"), Json::array({ref("r1", "outbound", "tn")}));
             // t3 already follows t1, so the new link is appended to that list and doesn't replace
             // it.
             EXPECT_EQ(master(p, "inbound", "t3")["_preceding_trains"],
                       Json::array({ref("r1", "outbound", "t1"), ref("r1", "outbound", "tn")}));
         }},
        {"RemoveTrainEvent",
         [](QuorelProject& p) {
             // Maps each diagram to a pair of column position and diagram train. t1 stands first
             // in both diagrams, hence the two zeros, and undo needs the positions to rebuild the
             // columns.
             Json by_diagram = Json::object();
             by_diagram["d1"] = Json::array({0, diagram_train(p, "d1", "outbound", "t1")});
             by_diagram["d2"] = Json::array({0, diagram_train(p, "d2", "outbound", "t1")});
             return std::make_shared<RemoveTrainEvent>("r1", "outbound", "t1", by_diagram, master(p, "outbound", "t1"));
         },
         [](QuorelProject& p) {
             EXPECT_EQ(p.find_master_train("r1", "outbound", "t1"), nullptr);
             EXPECT_EQ(p.find_diagram_train("r1", "d1", "outbound", "t1"), nullptr);
             EXPECT_EQ(p.find_diagram_train("r1", "d2", "outbound", "t1"), nullptr);
             EXPECT_EQ(block(p, "d1")["outbound_trains_order"], parse(R"(["t2"])"));
             // The order list of d2 stays behind as an empty list when its last train leaves.
             EXPECT_EQ(block(p, "d2")["outbound_trains_order"], Json::array());
             EXPECT_EQ(lookup(p, "d1", "op1"), Json::array({ref("r1", "inbound", "t3")}));
             // t1 was the only train of op2, so the operation's key goes from the lookup and no
             // empty list is left. op1 keeps its key because t3 still runs in it.
             EXPECT_FALSE(p.operation_train_lookup.to_json()["d2"].contains("op2"));
             EXPECT_EQ(master(p, "inbound", "t3")["_preceding_trains"], Json::array());
         }},
        {"ReorderTrainsEvent",
         [](QuorelProject& p) {
             // A placeholder column after t2 that the move turns into a real train.
             block(p, "d1")["outbound_trains"]["p1"] = parse(R"({"train_id": "p1", "to_be_saved": false})");
             // The order is now ["t1", "t2", "p1"]. This preparation is part of the starting
             // document, because the snapshot is taken after the factory has run.
             block(p, "d1")["outbound_trains_order"].push_back("p1");
             master(p, "outbound", "t2");
             p.routes["r1"]["outbound_trains"]["p1"] = parse(R"({"train_number": "", "stops": []})");
             return std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t1", "d1", 0, 2,
                                                         std::vector<std::string>{"p1"});
         },
         [](QuorelProject& p) {
             // The target position counts after the train has been taken out: removing t1 leaves
             // ["t2", "p1"], and inserting at 2 puts it behind both.
             EXPECT_EQ(block(p, "d1")["outbound_trains_order"], parse(R"(["t2", "p1", "t1"])"));
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "p1")["to_be_saved"], true);
         }},
        {"AddTrainDiagramEvent",
         [](QuorelProject&) {
             // t2 has a master train and already runs in d1, so this event adds a diagram train
             // without touching the master's stops or number.
             return std::make_shared<AddTrainDiagramEvent>("r1", "outbound", "t2", "d2", 0, parse(R"({"train_id": "t2",
                 "operations": [{"operation_id": "op2", "formation_is_reversed": false}],
                 "subsequent_trains": [{"route_id": "r1", "direction": "inbound", "train_id": "t3"}]})"));
         },
         [](QuorelProject& p) {
             // Position 0 puts t2 before t1, which was the only column of d2.
             EXPECT_EQ(block(p, "d2")["outbound_trains_order"], parse(R"(["t2", "t1"])"));
             EXPECT_EQ(master(p, "outbound", "t2")["_diagram_ids"], parse(R"(["d1", "d2"])"));
             // Both trains now share op2 in d2, so the lookup list grows and t1 keeps its entry.
             EXPECT_EQ(lookup(p, "d2", "op2"), Json::array({ref("r1", "outbound", "t1"), ref("r1", "outbound", "t2")}));
             EXPECT_EQ(master(p, "inbound", "t3")["_preceding_trains"],
                       Json::array({ref("r1", "outbound", "t1"), ref("r1", "outbound", "t2")}));
         }},
        {"RemoveTrainDiagramEvent",
         [](QuorelProject& p) {
             // The diagram train is read from the project while it's still there, as undo has to
             // put the whole record back.
             return std::make_shared<RemoveTrainDiagramEvent>("r1", "outbound", "t1", "d2", 0,
                                                              diagram_train(p, "d2", "outbound", "t1"));
         },
         [](QuorelProject& p) {
             EXPECT_EQ(block(p, "d2")["outbound_trains_order"], Json::array());
             EXPECT_EQ(p.find_diagram_train("r1", "d2", "outbound", "t1"), nullptr);
             // Only d2 leaves the list; t1 still runs in d1.
             EXPECT_EQ(master(p, "outbound", "t1")["_diagram_ids"], parse(R"(["d1"])"));
             EXPECT_FALSE(p.operation_train_lookup.to_json()["d2"].contains("op2"));
             EXPECT_NE(p.find_master_train("r1", "outbound", "t1"), nullptr) << "the master train stays";
         }},
        {"ChangeTrainNumberEvent",
         [](QuorelProject&) { return std::make_shared<ChangeTrainNumberEvent>("r1", "outbound", "t1", "101", "101A"); },
         [](QuorelProject& p) { EXPECT_EQ(master(p, "outbound", "t1")["train_number"], "101A"); }},
        {"ChangeTrainTypeEvent",
         [](QuorelProject&) { return std::make_shared<ChangeTrainTypeEvent>("r1", "outbound", "t1", "local", nullptr); },
         [](QuorelProject& p) { EXPECT_TRUE(master(p, "outbound", "t1")["train_type_id"].is_null()); }},
        {"ChangeTrainNamedNumberEvent",
         [](QuorelProject&) { return std::make_shared<ChangeTrainNamedNumberEvent>("r1", "outbound", "t1", nullptr, 0); },
         [](QuorelProject& p) { EXPECT_EQ(master(p, "outbound", "t1")["named_train_number"], 0); }},
        {"ChangeTrainNoteEvent",
         [](QuorelProject&) { return std::make_shared<ChangeTrainNoteEvent>("r1", "outbound", "t1", "", "メモ"); },
         [](QuorelProject& p) { EXPECT_EQ(master(p, "outbound", "t1")["note"], "メモ"); }},
        {"ChangeTrainCarCountEvent",
         [](QuorelProject&) { return std::make_shared<ChangeTrainCarCountEvent>("r1", "outbound", "t1", "d1", 4, 0); },
         [](QuorelProject& p) {
             // Zero cars is a value of its own, unlike null, so it has to be stored as 0. The
             // count belongs to the diagram train, which is why t1 can have 4 in d1 and 2 in d2.
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["car_count"], 0);
             EXPECT_EQ(diagram_train(p, "d2", "outbound", "t1")["car_count"], 2) << "other diagrams keep theirs";
         }},
        {"ChangeTrainDestinationEvent",
         [](QuorelProject&) {
             return std::make_shared<ChangeTrainDestinationEvent>("r1", "outbound", "t1", "d1", nullptr, "C");
         },
         [](QuorelProject& p) { EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["destination"], "C"); }},
        {"AddTrainOperationEvent",
         [](QuorelProject&) {
             // Inserting at 0 in front of op1 shows that the position is used and the entry isn't
             // simply appended.
             return std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 0,
                 parse(R"({"operation_id": "op3", "formation_is_reversed": true})"));
         },
         [](QuorelProject& p) {
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["operations"],
                       parse(R"([{"operation_id": "op3", "formation_is_reversed": true},
                                 {"operation_id": "op1", "formation_is_reversed": false}])"));
             EXPECT_EQ(lookup(p, "d1", "op3"), Json::array({ref("r1", "outbound", "t1")}));
         }},
        {"RemoveTrainOperationEvent",
         [](QuorelProject& p) {
             return std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 0,
                 diagram_train(p, "d1", "outbound", "t1")["operations"][0]);
         },
         [](QuorelProject& p) {
             // The list stays as an empty array, and only t1's reference leaves the lookup of op1,
             // since t3 runs in the same operation.
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["operations"], Json::array());
             EXPECT_EQ(lookup(p, "d1", "op1"), Json::array({ref("r1", "inbound", "t3")}));
         }},
        {"ChangeTrainOperationEvent",
         [](QuorelProject& p) {
             // This event swaps the whole list. The new one holds a bare id and the old one a
             // record with operation_id, so both forms have to be understood when the lookup is
             // updated.
             return std::make_shared<ChangeTrainOperationEvent>("r1", "outbound", "t1", "d1",
                 diagram_train(p, "d1", "outbound", "t1")["operations"], parse(R"(["op3"])"));
         },
         [](QuorelProject& p) {
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["operations"], parse(R"(["op3"])"));
             EXPECT_EQ(lookup(p, "d1", "op1"), Json::array({ref("r1", "inbound", "t3")}));
             EXPECT_EQ(lookup(p, "d1", "op3"), Json::array({ref("r1", "outbound", "t1")}));
         }},
        {"AddTrainStopEvent",
         [](QuorelProject&) {
             // t2 has stops numbered 0 and 2, so number 1 falls between them and the stop map goes
             // from [0, null, 1] to [0, 1, 2].
             return std::make_shared<AddTrainStopEvent>("r1", "outbound", "t2", 1, parse(R"({"segment_id": "s1",
                 "station_entry_id": "e2", "track_id": null, "arrival_time": null, "departure_time": "11:05:00",
                 "stop_type": 0, "stop_idx": 1})"));
         },
         [](QuorelProject& p) {
             const Json& stops = master(p, "outbound", "t2")["stops"];
             ASSERT_EQ(stops.size(), 3u);
             EXPECT_EQ(stops[1]["station_entry_id"], "e2");
             EXPECT_EQ(stops[2]["stop_idx"], 2) << "sorted by stop_idx";
             EXPECT_EQ(master(p, "outbound", "t2")["_stop_map"], parse("[0, 1, 2]"));
         }},
        {"RemoveTrainStopEvent",
         [](QuorelProject& p) {
             return std::make_shared<RemoveTrainStopEvent>("r1", "outbound", "t1", 1,
                                                           master(p, "outbound", "t1")["stops"][1]);
         },
         [](QuorelProject& p) {
             const Json& stops = master(p, "outbound", "t1")["stops"];
             ASSERT_EQ(stops.size(), 2u);
             // The stops behind the removed one keep their numbers, because stop_idx is the
             // station's row and not a position in the list.
             EXPECT_EQ(stops[1]["stop_idx"], 2);
             // Entry 1 is null because no stop has that row now, and entry 2 points to position 1,
             // where the last stop has moved up.
             EXPECT_EQ(master(p, "outbound", "t1")["_stop_map"], parse("[0, null, 1]"));
         }},
        {"ChangeTrainStopEvent",
         [](QuorelProject& p) {
             // This is a copy, so changing it leaves the stop in the project as the old value for
             // undo.
             Json changed = master(p, "outbound", "t1")["stops"][1];
             changed["track_id"] = "2";
             changed["departure_time"] = "10:07:00";
             return std::make_shared<ChangeTrainStopEvent>("r1", "outbound", "t1", 1,
                                                           master(p, "outbound", "t1")["stops"][1], changed);
         },
         [](QuorelProject& p) {
             const Json& stop = master(p, "outbound", "t1")["stops"][1];
             EXPECT_EQ(stop["track_id"], "2");
             EXPECT_EQ(stop["departure_time"], "10:07:00");
             EXPECT_EQ(master(p, "outbound", "t1")["_stop_map"], parse("[0, 1, 2]"));
         }},
        {"RemoveSubsequentTrainEvent",
         [](QuorelProject&) {
             return std::make_shared<RemoveSubsequentTrainEvent>("r1", "outbound", "t1", "d1", 0,
                                                                 ref("r1", "inbound", "t3"));
         },
         [](QuorelProject& p) {
             // Removing the link works on both sides: the entry leaves t1's own list, and t1
             // leaves the _preceding_trains of t3.
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["subsequent_trains"], Json::array());
             EXPECT_EQ(master(p, "inbound", "t3")["_preceding_trains"], Json::array());
         }},
        {"ChangeSubsequentTrainEvent",
         [](QuorelProject&) {
             // Replacing the list has to unlink the train that dropped out, t3, and link the one
             // that came in, t2.
             return std::make_shared<ChangeSubsequentTrainEvent>("r1", "outbound", "t1", "d1",
                                                                 Json::array({ref("r1", "inbound", "t3")}),
                                                                 Json::array({ref("r1", "outbound", "t2")}));
         },
         [](QuorelProject& p) {
             EXPECT_EQ(diagram_train(p, "d1", "outbound", "t1")["subsequent_trains"],
                       Json::array({ref("r1", "outbound", "t2")}));
             EXPECT_EQ(master(p, "inbound", "t3")["_preceding_trains"], Json::array());
             EXPECT_EQ(master(p, "outbound", "t2")["_preceding_trains"], Json::array({ref("r1", "outbound", "t1")}));
         }},
        {"AddTemporaryStablingEvent",
         [](QuorelProject&) {
             return std::make_shared<AddTemporaryStablingEvent>("d1", "op1", 1, parse(R"({"stabled_location": "B",
                 "start_time": "14:00:00", "end_time": "14:30:00", "formations_can_changed": false, "note": ""})"));
         },
         [](QuorelProject& p) {
             const Json& list = p.diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"];
             ASSERT_EQ(list.size(), 3u);
             // Inserted at 1 between the stablings at A and C, so C moves up to position 2.
             EXPECT_EQ(list[1]["stabled_location"], "B");
             EXPECT_EQ(list[2]["stabled_location"], "C");
         }},
        {"RemoveTemporaryStablingEvent",
         [](QuorelProject& p) {
             return std::make_shared<RemoveTemporaryStablingEvent>(
                 "d1", "op1", 0, p.diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"][0]);
         },
         [](QuorelProject& p) {
             const Json& list = p.diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"];
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list[0]["stabled_location"], "C");
         }},
        {"ChangeTemporaryStablingEvent",
         [](QuorelProject& p) {
             // The old entry is only read here; the edit goes into a copy, and the event receives
             // both versions.
             const Json& old = p.diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"][1];
             Json changed = old;
             changed["end_time"] = "17:00:00";
             return std::make_shared<ChangeTemporaryStablingEvent>("d1", "op1", 1, old, changed);
         },
         [](QuorelProject& p) {
             EXPECT_EQ(p.diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"][1]["end_time"], "17:00:00");
         }},
    };
}

// Snapshots before and after the first redo are the two reference documents. Two rounds of undo
// and redo then have to reach them again, so an event that uses up its stored data on the first
// pass fails on the second.
TEST(EditEventRoundTrip, UndoAndRedoAlternateBetweenTheSameTwoDocuments) {
    for (const RoundTripCase& c : round_trip_cases()) {
        SCOPED_TRACE(c.name);
        auto project = make_project();
        auto event = c.make(*project);
        // Taken after the factory, which may have prepared the project.
        const Json before = state_of(*project);

        // The caller changes the document the way redo does, then records the event.
        event->validate_redo(*project);
        event->redo(*project);
        c.expect_after_redo(*project);
        const Json after = state_of(*project);
        // Without this check an event that did nothing would pass the rounds below, because both
        // documents would be the same.
        ASSERT_FALSE(equal_by_value(before, after)) << "the event changed nothing";

        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            event->validate_undo(*project);
            event->undo(*project);
            // Undo is compared by value, because a key that was erased and inserted again may
            // stand at another place in its map. The comparison of the redone document below is
            // the stricter one.
            EXPECT_TRUE(equal_by_value(state_of(*project), before)) << state_of(*project).dump(1);
            event->validate_redo(*project);
            event->redo(*project);
            EXPECT_EQ(state_of(*project), after) << "redone twice gives the same document, key order included";
        }
    }
}

TEST(EditEventRoundTrip, WhatAnEventPutsBackNeverChangesWithTheDocument) {
    // Other code edits the records that an event put back; the event's own
    // copies, and what it puts back next time, stay as recorded.
    auto project = make_project();
    AddTrainEvent add("r1", "outbound", "tn", "d1", 1, kNewDiagramTrain, kNewMasterTrain);
    add.redo(*project);
    // The edits hit a plain field, a nested list and the memory-only list, so an event that shared
    // any of these with the project would show it.
    diagram_train(*project, "d1", "outbound", "tn")["car_count"] = 99;
    diagram_train(*project, "d1", "outbound", "tn")["operations"].clear();
    master(*project, "outbound", "tn")["train_number"] = "scribbled";
    master(*project, "outbound", "tn")["_diagram_ids"].push_back("zz");
    add.undo(*project);
    EXPECT_EQ(add.d_train, kNewDiagramTrain);
    EXPECT_EQ(add.m_train, kNewMasterTrain);
    add.redo(*project);
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "tn"), kNewDiagramTrain);
    EXPECT_EQ(master(*project, "outbound", "tn"), kNewMasterTrain);

    // op3 has no stabling list in the fixture, so redo also has to create one.
    AddTemporaryStablingEvent stabling("d1", "op3", 0, parse(R"({"stabled_location": "B"})"));
    stabling.redo(*project);
    // The reference is good only until undo removes the element, so it isn't used after that and
    // the entry is read again at the end.
    Json& put = project->diagrams["d1"]["operations"]["op3"]["temporary_stabling_events"][0];
    EXPECT_NE(&put, &stabling.stabling_event);
    put["stabled_location"] = "scribbled";
    stabling.undo(*project);
    stabling.redo(*project);
    EXPECT_EQ(project->diagrams["d1"]["operations"]["op3"]["temporary_stabling_events"][0],
              parse(R"({"stabled_location": "B"})"));
}

// The same for the events that put back whole trains, stops, operation and
// continuing-train entries: other code edits what the event put back, and
// again while the event is taken back; the next put-back is as recorded.
struct PutBackCase {
    const char* name;
    std::function<std::shared_ptr<EditEvent>(QuorelProject&)> make;
    // True for the removal events, whose undo restores what was taken out. False for the change
    // events, where the test watches the new value that redo writes.
    bool puts_back_on_undo;
    // What the event puts back, read from the document (null where missing).
    std::function<Json(const QuorelProject&)> records;
    // Other code editing those records; does nothing where they are missing.
    std::function<void(QuorelProject&)> scribble;
};

// Fixes the route and direction for the cases below and keeps the project const, so reading the
// records can't add keys to it.
const Json* find_diagram_train(const QuorelProject& p, const char* diagram, const char* train) {
    return p.find_diagram_train("r1", diagram, "outbound", train);
}

// Turns an absent record into a JSON null, so that "not there" can be compared like any other
// value.
Json value_or_null(const Json* value) {
    return value ? *value : Json();
}

// The stop of outbound t1 with this stop_idx.
const Json* t1_stop(const QuorelProject& p, int stop_idx) {
    // Goes through the find functions, so a train or a stops list that has been taken away gives
    // null and not an exception. The scribbling relies on this while the event is taken back.
    const Json* m_train = p.find_master_train("r1", "outbound", "t1");
    const Json* stops = m_train ? jsonutil::find_array(*m_train, "stops") : nullptr;
    if (stops)
        for (const Json& stop : *stops)
            if (equal_by_value(value_or_null(jsonutil::find(stop, "stop_idx")), stop_idx))
                return &stop;
    return nullptr;
}

// std::as_const selects the overload above; without it this function would call itself without
// end. Casting the const away is allowed because the project passed in isn't const.
Json* t1_stop(QuorelProject& p, int stop_idx) {
    return const_cast<Json*>(t1_stop(std::as_const(p), stop_idx));
}

// The list `key` of outbound t1 in d1.
const Json* t1_list(const QuorelProject& p, const char* key) {
    const Json* d_train = find_diagram_train(p, "d1", "t1");
    return d_train ? jsonutil::find_array(*d_train, key) : nullptr;
}

// Uses the same detour through the const overload as t1_stop().
Json* t1_list(QuorelProject& p, const char* key) {
    return const_cast<Json*>(t1_list(std::as_const(p), key));
}

// Changes a field and adds one that the records never had, so that a put-back
// merging into what is there would show.
void scribble_record(Json& record, const char* key, const Json& value) {
    // Replaces a value the record already has, while the next line adds a key it never had; a
    // put-back that only overwrote known keys would leave the second one behind.
    record[key] = value;
    record["scribbled"] = true;
}

// Does nothing for a null or empty list, or when the first entry is a bare id and has no fields to
// change.
void scribble_first(Json* list, const char* key, const Json& value) {
    if (list && !list->empty() && list->front().is_object())
        scribble_record(list->front(), key, value);
}

std::vector<PutBackCase> put_back_cases() {
    // The stop is found by its number and not by position, so a scribble or a removal can't make
    // this read a neighbouring stop.
    auto t1_stop_1 = [](const QuorelProject& p) { return value_or_null(t1_stop(p, 1)); };
    auto scribble_stop_1 = [](QuorelProject& p) {
        if (Json* stop = t1_stop(p, 1)) {
            (*stop)["departure_time"] = "23:59:00";
            scribble_record(*stop, "track_id", "scribbled");
        }
    };
    auto t1_operations = [](const QuorelProject& p) { return value_or_null(t1_list(p, "operations")); };
    auto t1_subsequents = [](const QuorelProject& p) { return value_or_null(t1_list(p, "subsequent_trains")); };
    return {
        {"RemoveTrainEvent",
         [](QuorelProject& p) {
             Json by_diagram = Json::object();
             by_diagram["d1"] = Json::array({0, diagram_train(p, "d1", "outbound", "t1")});
             by_diagram["d2"] = Json::array({0, diagram_train(p, "d2", "outbound", "t1")});
             // Set before the event copies the master train, so undo has a non-empty list of
             // preceding trains to bring back.
             master(p, "outbound", "t1")["_preceding_trains"] = Json::array({ref("r1", "inbound", "t3")});
             return std::make_shared<RemoveTrainEvent>("r1", "outbound", "t1", by_diagram, master(p, "outbound", "t1"));
         },
         true,
         [](const QuorelProject& p) {
             // Puts the three records that this event restores into one object, so a difference in
             // any of them shows in a single comparison.
             Json records = Json::object();
             records["master"] = value_or_null(p.find_master_train("r1", "outbound", "t1"));
             records["d1"] = value_or_null(find_diagram_train(p, "d1", "t1"));
             records["d2"] = value_or_null(find_diagram_train(p, "d2", "t1"));
             return records;
         },
         [](QuorelProject& p) {
             if (Json* m = p.find_master_train("r1", "outbound", "t1")) {
                 // The top-level fields are changed here and the nested lists right after, so a
                 // put-back that kept even one nested value from the project would differ.
                 scribble_record(*m, "train_number", "scribbled");
                 (*m)["stops"][0]["departure_time"] = "23:59:00";
                 (*m)["_preceding_trains"].push_back(ref("r1", "outbound", "t2"));
                 (*m)["_diagram_ids"].push_back("zz");
                 (*m)["_stop_map"].push_back(0);
             }
             if (Json* d = p.find_diagram_train("r1", "d1", "outbound", "t1")) {
                 // The fixture has formation_is_reversed false for d1 and true for d2; the edits
                 // flip both, as writing the same value again would test nothing.
                 scribble_record(*d, "car_count", 99);
                 (*d)["operations"][0]["formation_is_reversed"] = true;
             }
             if (Json* d = p.find_diagram_train("r1", "d2", "outbound", "t1")) {
                 scribble_record(*d, "destination", "scribbled");
                 (*d)["operations"][0]["formation_is_reversed"] = false;
             }
         }},
        {"RemoveTrainStopEvent",
         [](QuorelProject& p) {
             return std::make_shared<RemoveTrainStopEvent>("r1", "outbound", "t1", 1, *t1_stop(p, 1));
         },
         true, t1_stop_1, scribble_stop_1},
        {"ChangeTrainStopEvent",
         [](QuorelProject& p) {
             // Only the track differs between old and new stop, while the scribble also writes the
             // departure time, so the put-back has to restore the whole stop.
             Json changed = *t1_stop(p, 1);
             changed["track_id"] = "2";
             return std::make_shared<ChangeTrainStopEvent>("r1", "outbound", "t1", 1, *t1_stop(p, 1), changed);
         },
         false, t1_stop_1, scribble_stop_1},
        {"RemoveTrainOperationEvent",
         [](QuorelProject& p) {
             return std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 0,
                                                                diagram_train(p, "d1", "outbound", "t1")["operations"][0]);
         },
         true, t1_operations,
         [](QuorelProject& p) { scribble_first(t1_list(p, "operations"), "formation_is_reversed", true); }},
        {"ChangeTrainOperationEvent",
         [](QuorelProject& p) {
             return std::make_shared<ChangeTrainOperationEvent>("r1", "outbound", "t1", "d1",
                 diagram_train(p, "d1", "outbound", "t1")["operations"],
                 parse(R"([{"operation_id": "op3", "formation_is_reversed": true}])"));
         },
         false, t1_operations,
         [](QuorelProject& p) {
             // Changes the first entry and appends another, so both the content and the length of
             // the list have to be put back.
             Json* ops = t1_list(p, "operations");
             scribble_first(ops, "formation_is_reversed", false);
             if (ops)
                 ops->push_back("op1");
         }},
        {"RemoveSubsequentTrainEvent",
         [](QuorelProject&) {
             return std::make_shared<RemoveSubsequentTrainEvent>("r1", "outbound", "t1", "d1", 0, ref("r1", "inbound", "t3"));
         },
         true, t1_subsequents,
         [](QuorelProject& p) { scribble_first(t1_list(p, "subsequent_trains"), "train_id", "t2"); }},
        {"ChangeSubsequentTrainEvent",
         [](QuorelProject&) {
             return std::make_shared<ChangeSubsequentTrainEvent>("r1", "outbound", "t1", "d1",
                 Json::array({ref("r1", "inbound", "t3")}), Json::array({ref("r1", "outbound", "t2")}));
         },
         false, t1_subsequents,
         [](QuorelProject& p) {
             Json* subs = t1_list(p, "subsequent_trains");
             scribble_first(subs, "direction", "inbound");
             if (subs)
                 subs->push_back(ref("r1", "inbound", "t3"));
         }},
    };
}

// Separates the event's stored records from the project's. The records are edited while they are
// in the document and again after they have been taken away, and the next put-back must still give
// the first result.
TEST(EditEventRoundTrip, WhatAnEventPutsBackStaysAsRecordedWhateverTheDocumentDoesInBetween) {
    for (const PutBackCase& c : put_back_cases()) {
        SCOPED_TRACE(c.name);
        auto project = make_project();
        auto event = c.make(*project);
        // Names the two directions by their effect: for a removal, redo takes the records away and
        // undo puts them back; for a change it's the other way round.
        auto take_away = [&] { c.puts_back_on_undo ? event->redo(*project) : event->undo(*project); };
        auto put_back = [&] { c.puts_back_on_undo ? event->undo(*project) : event->redo(*project); };
        // One full cycle first, so the reference below is what the event itself puts back and not
        // what the fixture held.
        take_away();
        put_back();
        const Json recorded = c.records(*project);
        ASSERT_FALSE(recorded.is_null());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            c.scribble(*project);
            // Guards the test itself: a scribble that missed its record would let the comparison
            // at the end pass without proving anything.
            ASSERT_NE(c.records(*project), recorded) << "the scribble changed nothing";
            take_away();
            // For a removal the records are usually gone now and this does nothing. For a change,
            // undo has just written the old value, and that value is edited.
            c.scribble(*project);
            put_back();
            EXPECT_EQ(c.records(*project), recorded);
        }
    }
}

TEST(EditEventRoundTrip, AStepOfSeveralEventsUndoesInReverseOrder) {
    // A train emptied of its operations element by element, last position first:
    // redo takes out the last one first, undo puts them back from the front.
    auto project = make_project();
    // The list is replaced by two bare ids directly, without an event.
    Json& ops = diagram_train(*project, "d1", "outbound", "t1")["operations"];
    ops = parse(R"(["op1", "op3"])");
    // The lookup has to be rebuilt by hand because the list was edited directly; otherwise op3
    // would have no entry for t1 in the starting snapshot.
    project->_build_operation_train_lookup();
    const Json before = state_of(*project);
    std::vector<std::shared_ptr<EditEvent>> step = {
        std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 1, "op3"),
        std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, "op1"),
    };
    // Taking position 1 first leaves position 0 valid for the second event. From the front, op3
    // would have moved to 0 before its own event ran.
    for (auto& e : step)
        e->redo(*project);
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "t1")["operations"], Json::array());
    EXPECT_EQ(lookup(*project, "d1", "op3"), Json::array());
    // op1 comes back at 0 and then op3 at 1, so each event meets the list just as its own redo
    // left it.
    for (auto it = step.rbegin(); it != step.rend(); ++it)
        (*it)->undo(*project);
    EXPECT_TRUE(equal_by_value(state_of(*project), before));
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "t1")["operations"], parse(R"(["op1", "op3"])"));
}

// ---------------------------------------------------------------------------
// Which checks run before undo and redo, in which order, with which message.

const char* message_for(char check, bool is_undo) {
    // Each letter stands for one kind of check, with the undo text first and the redo text second.
    // G, T and H share the same wording, so a message alone doesn't tell these three apart. The
    // texts are string literals, so the returned pointers stay valid.
    static const std::map<char, std::pair<const char*, const char*>> messages = {
        {'R', {"運行系統情報が変更されたためこれ以上操作を元に戻すことができません",
               "運行系統情報が変更されたためこれ以上操作をやり直すことができません"}},
        {'D', {"運転ダイヤ情報が変更されたためこれ以上操作を元に戻すことができません",
               "運転ダイヤ情報が変更されたためこれ以上操作をやり直すことができません"}},
        {'G', {"列車情報が変更されたためこれ以上操作を元に戻すことができません",
               "列車情報が変更されたためこれ以上操作をやり直すことができません"}},
        {'T', {"列車情報が変更されたためこれ以上操作を元に戻すことができません",
               "列車情報が変更されたためこれ以上操作をやり直すことができません"}},
        // Another diagram holds the train that the step would delete.
        {'H', {"列車情報が変更されたためこれ以上操作を元に戻すことができません",
               "列車情報が変更されたためこれ以上操作をやり直すことができません"}},
        {'S', {"駅情報が変更されたためこれ以上操作を元に戻すことができません",
               "駅情報が変更されたためこれ以上操作をやり直すことができません"}},
        {'O', {"車両運用情報が変更されたためこれ以上操作を元に戻すことができません",
               "車両運用情報が変更されたためこれ以上操作をやり直すことができません"}},
    };
    // at() throws for a letter that isn't listed, so a typing error in a case's check string
    // doesn't go unnoticed.
    const auto& pair = messages.at(check);
    return is_undo ? pair.first : pair.second;
}

// One event with the checks expected before its undo and its redo. The fields from diagram on have
// defaults for t1 in d1, so a case lists them only when its event refers to something else; as an
// aggregate it has to fill them in order.
struct CheckCase {
    const char* name;
    std::function<std::shared_ptr<EditEvent>()> make;
    // Each letter is a key of message_for() and is also what break_check() takes away. A letter
    // that isn't listed here is expected to have no effect on this event.
    std::string undo_checks; // in the order they run
    std::string redo_checks;
    // What the train events refer to; the stabling events use diagram and operation only.
    const char* diagram = "d1";
    const char* train = "t1";
    const char* direction = "outbound";
    const char* undo_station = "B"; // station of the stop put back by undo
    const char* redo_station = "B";
    // Which operation to delete depends on the direction tested, because an event checks the
    // operation that this very step would put back.
    const char* undo_operation = "op1"; // an operation put back by undo
    const char* redo_operation = "op1";
};

// Takes one thing away, as a master-data editor would.
void break_check(QuorelProject& p, char check, const CheckCase& c, bool is_undo) {
    switch (check) {
    case 'R':
        // Takes the whole route with it, including its master trains and diagram blocks, so the
        // cases below look the route up with care.
        p.routes.erase("r1");
        break;
    case 'D':
        p.diagrams.erase(c.diagram);
        break;
    case 'T':
        // Erases the master train only. The diagram train of the same id stays, which keeps this
        // apart from the next case.
        if (Json* route = jsonutil::find_object(p.routes, "r1"))
            (*route)[direction_train_key(c.direction)].erase(c.train);
        break;
    case 'G':
        // The train left this diagram but still runs in another (so its master stays).
        if (Json* d_trains = p.find_diagram_train("r1", c.diagram, c.direction, c.train) ? &p.routes["r1"]["trains_by_diagram"][c.diagram][direction_train_key(c.direction)] : nullptr)
            d_trains->erase(c.train);
        break;
    case 'S':
        // The station erased is the one that the stop of the tested direction refers to, which can
        // differ between undo and redo.
        p.stations.erase(is_undo ? c.undo_station : c.redo_station);
        break;
    case 'H': {
        // A diagram made outside the history (such as a duplicate) holds the train too.
        p.diagrams["d9"] = parse(R"({"diagram_id": "d9", "operations": {}})");
        if (Json* route = jsonutil::find_object(p.routes, "r1"))
            (*route)["trains_by_diagram"]["d9"][direction_train_key(c.direction)][c.train] =
                parse(R"({"operations": []})");
        break;
    }
    case 'O':
        // Looked up first, because D may already have removed the whole diagram when several
        // things are broken together.
        if (Json* diagram = jsonutil::find_object(p.diagrams, c.diagram))
            (*diagram)["operations"].erase(is_undo ? c.undo_operation : c.redo_operation);
        break;
    }
}

// The message of the check that fails, or "" when all pass.
std::string validate(EditEvent& event, QuorelProject& p, bool is_undo) {
    // Only HistoryExecutionError counts as a failed check; any other exception leaves this
    // function and fails the test.
    try {
        if (is_undo)
            event.validate_undo(p);
        else
            event.validate_redo(p);
    } catch (const HistoryExecutionError& e) {
        // what() and message() have to carry the same text, since a caller may use either.
        EXPECT_STREQ(e.what(), e.message().c_str());
        return e.message();
    }
    return "";
}

std::vector<CheckCase> check_cases() {
    // Entry e2 belongs to station B and e3 to station C, which lets the changed stop check one
    // station on undo and the other on redo.
    const Json stop_at_b = parse(R"({"station_entry_id": "e2", "stop_idx": 1})");
    const Json stop_at_c = parse(R"({"station_entry_id": "e3", "stop_idx": 1})");
    const Json op1 = parse(R"({"operation_id": "op1", "formation_is_reversed": false})");
    // Diagram trains that carry an operation, so that putting them back has to
    // check it; one in d2 with an operation of d2 only.
    const Json d_train = parse(R"({"train_id": "t1", "operations": [{"operation_id": "op1"}]})");
    // Names its operation by bare id where d_train above uses a record, so both forms pass through
    // the check.
    const Json d_train_d2 = parse(R"({"train_id": "t1", "operations": ["op2"]})");
    const Json d_train_without_operations = parse(R"({"train_id": "t1", "operations": []})");
    const Json d_train_t2 = parse(R"({"train_id": "t2", "operations": [{"operation_id": "op1"}]})");
    // Undo would put t2 back into d1 together with op1, so op1 has to exist there.
    Json removed_t2_from_d1 = Json::object();
    removed_t2_from_d1["d1"] = Json::array({1, d_train_t2});
    Json removed_from_d1_d2 = Json::object();
    // The d1 train has no operations and the d2 train has op2. The check therefore has to go on to
    // the second diagram and look for op2 there, since d1 has no such operation.
    removed_from_d1_d2["d1"] = Json::array({0, d_train_without_operations});
    removed_from_d1_d2["d2"] = Json::array({0, d_train_d2});
    std::vector<CheckCase> cases;
    // Takes the case by value and moves it into the list, so the calls below can pass a plain
    // braced list.
    auto add = [&](CheckCase c) { cases.push_back(std::move(c)); };
    // The train events that delete the master train run on trains that only
    // the diagrams they name hold (t2 runs in d1 only, tn nowhere).
    add({"AddTrainEvent", [=] { return std::make_shared<AddTrainEvent>("r1", "outbound", "t2", "d1", 0, d_train_t2, Json::object()); },
         "RDTH", "RDO", "d1", "t2"});
    // Without an operation there's nothing to look for, so O drops out of the redo checks. Undo is
    // unchanged, as it still deletes the master train and has to see that no other diagram holds
    // it.
    add({"AddTrainEvent without operations", [=] { return std::make_shared<AddTrainEvent>("r1", "outbound", "t2", "d1", 0, parse(R"({"train_id": "t2"})"), Json::object()); },
         "RDTH", "RD", "d1", "t2"});
    // With no diagrams recorded, undo has no operation to check and needs only the route. Redo
    // also needs H, because it deletes the master train.
    add({"RemoveTrainEvent", [=] { return std::make_shared<RemoveTrainEvent>("r1", "outbound", "tn", Json::object(), Json::object()); },
         "R", "RH", "d1", "tn"});
    // The operation is looked for in the diagram that the diagram train comes
    // back to; a diagram deleted since gets nothing back and checks nothing.
    add({"RemoveTrainEvent one diagram", [=] { return std::make_shared<RemoveTrainEvent>("r1", "outbound", "t2", removed_t2_from_d1, Json::object()); },
         "RO", "RH", "d1", "t2"});
    // Removing d2 itself must fail nothing here, which is why D isn't listed although the case
    // breaks d2: a deleted diagram is simply skipped on undo.
    add({"RemoveTrainEvent second diagram", [=] { return std::make_shared<RemoveTrainEvent>("r1", "outbound", "t1", removed_from_d1_d2, Json::object()); },
         "RO", "RH", "d2", "t1", "outbound", "B", "B", "op2", "op2"});
    // Moving a column needs the route, the diagram and the train in both directions, but no
    // station or operation.
    add({"ReorderTrainsEvent", [] { return std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t1", "d1", 0, 1); }, "RDT", "RDT"});
    add({"AddTrainDiagramEvent", [=] { return std::make_shared<AddTrainDiagramEvent>("r1", "outbound", "t1", "d1", 0, d_train); }, "RDT", "RDTO"});
    add({"AddTrainDiagramEvent in d2", [=] { return std::make_shared<AddTrainDiagramEvent>("r1", "outbound", "t1", "d2", 0, d_train_d2); },
         "RDT", "RDTO", "d2", "t1", "outbound", "B", "B", "op2", "op2"});
    // The mirror image of adding a train to a diagram: the operation is checked on undo, because
    // that's the direction which puts the diagram train back.
    add({"RemoveTrainDiagramEvent", [=] { return std::make_shared<RemoveTrainDiagramEvent>("r1", "outbound", "t1", "d1", 0, d_train); }, "RDTO", "RDT"});
    add({"ChangeTrainNumberEvent", [] { return std::make_shared<ChangeTrainNumberEvent>("r1", "outbound", "t1", "1", "2"); }, "RT", "RT"});
    add({"ChangeTrainTypeEvent", [] { return std::make_shared<ChangeTrainTypeEvent>("r1", "outbound", "t1", nullptr, "x"); }, "RT", "RT"});
    add({"ChangeTrainNamedNumberEvent", [] { return std::make_shared<ChangeTrainNamedNumberEvent>("r1", "outbound", "t1", 1, 2); }, "RT", "RT"});
    add({"ChangeTrainNoteEvent", [] { return std::make_shared<ChangeTrainNoteEvent>("r1", "outbound", "t1", "", "x"); }, "RT", "RT"});
    // Runs on an inbound train, so T erases from the inbound map and the check has to look there
    // too.
    add({"ChangeTrainNoteEvent inbound", [] { return std::make_shared<ChangeTrainNoteEvent>("r1", "inbound", "t3", "", "x"); }, "RT", "RT", "d1", "t3", "inbound"});
    add({"ChangeTrainCarCountEvent", [] { return std::make_shared<ChangeTrainCarCountEvent>("r1", "outbound", "t1", "d2", 1, 2); }, "RDT", "RDT", "d2"});
    add({"ChangeTrainDestinationEvent", [] { return std::make_shared<ChangeTrainDestinationEvent>("r1", "outbound", "t1", "d1", nullptr, "x"); }, "RDT", "RDT"});
    // Undo takes out the entry at position 0, which in the fixture is op1 as well, so the entry is
    // the event's own and no further check fails.
    add({"AddTrainOperationEvent", [=] { return std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, op1); }, "RDT", "RDTO"});
    add({"AddTrainOperationEvent bare id", [] { return std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, "op1"); }, "RDT", "RDTO"});
    // A null id names no operation, so redo has none to look for and O isn't listed.
    add({"AddTrainOperationEvent null id", [] { return std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, parse(R"({"operation_id": null})")); }, "RDT", "RDT"});
    add({"RemoveTrainOperationEvent", [=] { return std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 0, op1); }, "RDTO", "RDT"});
    // The old list has op1 in second place, behind op3 which stays. Undo has to check every entry
    // of the list it restores, not just the first. On redo the list holds only op3, so breaking
    // op1 has no effect.
    add({"ChangeTrainOperationEvent old list", [] { return std::make_shared<ChangeTrainOperationEvent>("r1", "outbound", "t1", "d1", parse(R"(["op3", "op1"])"), parse(R"(["op3"])")); },
         "RDTGO", "RDTG", "d1", "t1", "outbound", "B", "B", "op1", "op1"});
    add({"ChangeTrainOperationEvent new list", [] { return std::make_shared<ChangeTrainOperationEvent>("r1", "outbound", "t1", "d1", parse(R"(["op3"])"), parse(R"(["op3", "op1"])")); },
         "RDTG", "RDTGO", "d1", "t1", "outbound", "B", "B", "op1", "op1"});
    // Stop events check the route and the station but not the train, so taking t1 away must give
    // no message in either direction.
    add({"AddTrainStopEvent", [=] { return std::make_shared<AddTrainStopEvent>("r1", "outbound", "t1", 1, stop_at_b); }, "R", "RS"});
    add({"RemoveTrainStopEvent", [=] { return std::make_shared<RemoveTrainStopEvent>("r1", "outbound", "t1", 1, stop_at_b); }, "RS", "R"});
    // Undo restores the stop at B and redo writes the one at C, hence the two different stations
    // at the end.
    add({"ChangeTrainStopEvent", [=] { return std::make_shared<ChangeTrainStopEvent>("r1", "outbound", "t1", 1, stop_at_b, stop_at_c); },
         "RS", "RS", "d1", "t1", "outbound", "B", "C"});
    add({"RemoveSubsequentTrainEvent", [] { return std::make_shared<RemoveSubsequentTrainEvent>("r1", "outbound", "t1", "d1", 0, ref("r1", "inbound", "t3")); }, "RDT", "RDT"});
    add({"ChangeSubsequentTrainEvent", [] { return std::make_shared<ChangeSubsequentTrainEvent>("r1", "outbound", "t1", "d1", Json::array(), Json::array()); }, "RDT", "RDT"});
    // Stabling belongs to an operation of a diagram, so erasing the route must not matter here.
    add({"AddTemporaryStablingEvent", [] { return std::make_shared<AddTemporaryStablingEvent>("d1", "op1", 0, Json::object()); }, "DO", "DO"});
    add({"RemoveTemporaryStablingEvent", [] { return std::make_shared<RemoveTemporaryStablingEvent>("d1", "op1", 0, Json::object()); }, "DO", "DO"});
    add({"ChangeTemporaryStablingEvent", [] { return std::make_shared<ChangeTemporaryStablingEvent>("d2", "op2", 0, Json::object(), Json::object()); },
         "DO", "DO", "d2", "t1", "outbound", "B", "B", "op2", "op2"});
    return cases;
}

// Works in three steps for each direction: nothing broken, one thing broken at a time, and several
// broken together to find out which check speaks first. The letters are tried one by one whether
// or not they are listed, so a check that is missing fails the test just as an extra one does.
TEST(EditEventChecks, EachEventRunsItsChecksInOrderWithTheirMessages) {
    for (const CheckCase& c : check_cases()) {
        for (bool is_undo : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (is_undo ? " undo" : " redo"));
            const std::string& checks = is_undo ? c.undo_checks : c.redo_checks;
            {
                auto project = make_project();
                EXPECT_EQ(validate(*c.make(), *project, is_undo), "") << "nothing taken away";
            }
            // Taking away what a check tests fails exactly the checks listed.
            for (char check : std::string("RDTGSOH")) {
                // A fresh project for each letter, since break_check() destroys data that the next
                // letter needs.
                auto project = make_project();
                break_check(*project, check, c, is_undo);
                const bool runs = checks.find(check) != std::string::npos;
                EXPECT_EQ(validate(*c.make(), *project, is_undo), runs ? message_for(check, is_undo) : "")
                    << "check " << check;
            }
            // With everything from one check on taken away, that check speaks first.
            for (std::size_t i = 0; i < checks.size(); ++i) {
                auto project = make_project();
                // The condition compares before it decrements, so j runs from the last check down
                // to i. For "RDTO" and i = 1 it breaks O, T and D, and the message has to be that
                // of D. Going backwards matters: the later checks look into the route and the
                // diagram, which have to be there still when their parts are erased.
                for (std::size_t j = checks.size(); j-- > i;)
                    break_check(*project, checks[j], c, is_undo);
                EXPECT_EQ(validate(*c.make(), *project, is_undo), message_for(checks[i], is_undo))
                    << "order at " << checks[i];
            }
        }
    }
}

TEST(EditEventChecks, TheStationOfAStopIsItsOwnIdElseThatOfItsEntry) {
    struct Case {
        const char* stop;
        const char* removed_station;
        bool fails;
    };
    // A station_id that is neither empty nor null wins: with "A" set, the loss of B goes unnoticed
    // even though e2 belongs to B. Otherwise the entry decides, and a stop that leads to no
    // station has nothing to check. A station_id that names an unknown station fails, even where
    // the entry e1 would have led to A.
    const Case cases[] = {
        {R"({"station_entry_id": "e2"})", "B", true},
        {R"({"station_entry_id": "e2"})", "C", false},
        {R"({"station_entry_id": "unknown"})", "B", false},
        {R"({"station_entry_id": null})", "B", false},
        {R"({})", "B", false},
        {R"({"station_id": "B", "station_entry_id": "e1"})", "B", true},
        {R"({"station_id": "A", "station_entry_id": "e2"})", "B", false},
        {R"({"station_id": "", "station_entry_id": "e2"})", "B", true},
        {R"({"station_id": null, "station_entry_id": "e2"})", "B", true},
        {R"({"station_id": "gone", "station_entry_id": "e1"})", "B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        auto project = make_project();
        project->stations.erase(c.removed_station);
        // Redo is the direction that puts the stop into the train, so that's the one validated.
        AddTrainStopEvent event("r1", "outbound", "t1", 0, parse(c.stop));
        EXPECT_EQ(validate(event, *project, false), c.fails ? message_for('S', false) : "");
    }
}

TEST(EditEventChecks, BaseChecksDoNothing) {
    // Overrides only undo and redo, so the validate methods that run are those of the base class;
    // they have to accept even a project without any data.
    struct Plain : EditEvent {
        void undo(QuorelProject&) override {}
        void redo(QuorelProject&) override {}
    } plain;
    QuorelProject empty;
    EXPECT_EQ(validate(plain, empty, true), "");
    EXPECT_EQ(validate(plain, empty, false), "");
}

TEST(EditEventKeys, DirectionNamesTheMapsAndAnythingElseCountsAsOutbound) {
    EXPECT_EQ(ChangeTrainNoteEvent("r", "inbound", "t", "", "").train_key(), "inbound_trains");
    EXPECT_EQ(ChangeTrainNoteEvent("r", "inbound", "t", "", "").order_key(), "inbound_trains_order");
    EXPECT_EQ(ChangeTrainNoteEvent("r", "outbound", "t", "", "").order_key(), "outbound_trains_order");
    // The comparison is exact, so a capital letter already makes it outbound.
    EXPECT_EQ(ChangeTrainNoteEvent("r", "Inbound", "t", "", "").train_key(), "outbound_trains");
    EXPECT_EQ(ChangeTrainNoteEvent("r", "", "t", "", "").train_key(), "outbound_trains");
}

// ---------------------------------------------------------------------------
// Positions at, past and before the ends of the lists.

struct PositionCase {
    const char* name;
    std::function<std::shared_ptr<EditEvent>()> make;
    bool undo; // apply undo (else redo)
    // Reads the list that the event works on, so that one test body can compare train orders,
    // operations, continuing trains and stablings.
    std::function<Json(QuorelProject&)> list;
    // The JSON text of the whole list after the step. Where it equals the fixture's list, the
    // event was expected to do nothing.
    const char* expected;
};

std::vector<PositionCase> position_cases() {
    // These lambdas return Json by value, so the test compares a copy and holds no reference into
    // the project.
    auto order_d1 = [](QuorelProject& p) { return block(p, "d1")["outbound_trains_order"]; };
    auto ops_t1 = [](QuorelProject& p) { return diagram_train(p, "d1", "outbound", "t1")["operations"]; };
    auto subs_t1 = [](QuorelProject& p) { return diagram_train(p, "d1", "outbound", "t1")["subsequent_trains"]; };
    // Reduces the stablings to their locations, A and C in the fixture, which is enough to see the
    // order.
    auto stablings = [](QuorelProject& p) {
        Json names = Json::array();
        for (const Json& s : p.diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"])
            names.push_back(s["stabled_location"]);
        return names;
    };
    const Json d_tn = parse(R"({"train_id": "tn"})");
    const Json m_tn = parse(R"({"train_number": "9"})");
    const Json sub = ref("r1", "outbound", "t2");
    const Json b = parse(R"({"stabled_location": "B"})");
    // Insertions clamp their position: 7 in a list of two appends and -3 goes to the front.
    // Removals and changes don't clamp: position 2 or -1 in a list of two leaves it alone, so the
    // last element isn't taken by mistake. A move clamps only its target, so moving t1 from 0 to 5
    // gives ["t2", "t1"], while a start position of 2 moves nothing.
    return {
        {"train at the end", [=] { return std::make_shared<AddTrainEvent>("r1", "outbound", "tn", "d1", 2, d_tn, m_tn); }, false, order_d1, R"(["t1", "t2", "tn"])"},
        {"train past the end", [=] { return std::make_shared<AddTrainEvent>("r1", "outbound", "tn", "d1", 7, d_tn, m_tn); }, false, order_d1, R"(["t1", "t2", "tn"])"},
        {"train at the front", [=] { return std::make_shared<AddTrainEvent>("r1", "outbound", "tn", "d1", 0, d_tn, m_tn); }, false, order_d1, R"(["tn", "t1", "t2"])"},
        {"train before the front", [=] { return std::make_shared<AddTrainEvent>("r1", "outbound", "tn", "d1", -3, d_tn, m_tn); }, false, order_d1, R"(["tn", "t1", "t2"])"},
        {"diagram train past the end", [=] { return std::make_shared<AddTrainDiagramEvent>("r1", "outbound", "t3", "d1", 9, d_tn); }, false, order_d1, R"(["t1", "t2", "t3"])"},
        {"reorder to past the end", [] { return std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t1", "d1", 0, 5); }, false, order_d1, R"(["t2", "t1"])"},
        {"reorder from past the end", [] { return std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t1", "d1", 2, 1); }, false, order_d1, R"(["t1", "t2"])"},
        {"reorder from before the front", [] { return std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t2", "d1", -1, 0); }, false, order_d1, R"(["t1", "t2"])"},
        {"reorder undo from the end", [] { return std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t2", "d1", 0, 1); }, true, order_d1, R"(["t2", "t1"])"},
        {"operation past the end", [] { return std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 4, "op3"); }, false, ops_t1,
         R"([{"operation_id": "op1", "formation_is_reversed": false}, "op3"])"},
        {"operation put back past the end", [] { return std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 4, "op3"); }, true, ops_t1,
         R"([{"operation_id": "op1", "formation_is_reversed": false}, "op3"])"},
        {"operation taken at the end", [] { return std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", 1, "op1"); }, false, ops_t1,
         R"([{"operation_id": "op1", "formation_is_reversed": false}])"},
        {"operation taken before the front", [] { return std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", -1, "op1"); }, false, ops_t1,
         R"([{"operation_id": "op1", "formation_is_reversed": false}])"},
        {"operation undone at the end", [] { return std::make_shared<AddTrainOperationEvent>("r1", "outbound", "t1", "d1", 1, "op1"); }, true, ops_t1,
         R"([{"operation_id": "op1", "formation_is_reversed": false}])"},
        {"continuing train put back past the end", [=] { return std::make_shared<RemoveSubsequentTrainEvent>("r1", "outbound", "t1", "d1", 3, sub); }, true, subs_t1,
         R"([{"route_id": "r1", "direction": "inbound", "train_id": "t3"}, {"route_id": "r1", "direction": "outbound", "train_id": "t2"}])"},
        {"continuing train taken at the end", [=] { return std::make_shared<RemoveSubsequentTrainEvent>("r1", "outbound", "t1", "d1", 1, sub); }, false, subs_t1,
         R"([{"route_id": "r1", "direction": "inbound", "train_id": "t3"}])"},
        {"continuing train taken before the front", [=] { return std::make_shared<RemoveSubsequentTrainEvent>("r1", "outbound", "t1", "d1", -1, sub); }, false, subs_t1,
         R"([{"route_id": "r1", "direction": "inbound", "train_id": "t3"}])"},
        {"stabling at the end", [=] { return std::make_shared<AddTemporaryStablingEvent>("d1", "op1", 2, b); }, false, stablings, R"(["A", "C", "B"])"},
        {"stabling past the end", [=] { return std::make_shared<AddTemporaryStablingEvent>("d1", "op1", 8, b); }, false, stablings, R"(["A", "C", "B"])"},
        {"stabling put back past the end", [=] { return std::make_shared<RemoveTemporaryStablingEvent>("d1", "op1", 8, b); }, true, stablings, R"(["A", "C", "B"])"},
        {"stabling taken at the end", [=] { return std::make_shared<RemoveTemporaryStablingEvent>("d1", "op1", 2, b); }, false, stablings, R"(["A", "C"])"},
        {"stabling taken before the front", [=] { return std::make_shared<RemoveTemporaryStablingEvent>("d1", "op1", -1, b); }, false, stablings, R"(["A", "C"])"},
        {"stabling addition undone at the end", [=] { return std::make_shared<AddTemporaryStablingEvent>("d1", "op1", 2, b); }, true, stablings, R"(["A", "C"])"},
        {"stabling changed at the end", [=] { return std::make_shared<ChangeTemporaryStablingEvent>("d1", "op1", 2, b, b); }, false, stablings, R"(["A", "C"])"},
        {"stabling changed before the front", [=] { return std::make_shared<ChangeTemporaryStablingEvent>("d1", "op1", -1, b, b); }, true, stablings, R"(["A", "C"])"},
        {"stabling changed at the last", [=] { return std::make_shared<ChangeTemporaryStablingEvent>("d1", "op1", 1, b, b); }, false, stablings, R"(["A", "B"])"},
    };
}

TEST(EditEventPositions, InsertionsAppendAtOrPastTheEndAndRemovalsOutsideDoNothing) {
    for (const PositionCase& c : position_cases()) {
        SCOPED_TRACE(c.name);
        auto project = make_project();
        // Kept for the cases that must do nothing, where an event could still upset the lookup
        // while leaving the list alone.
        const Json lookup_before = project->operation_train_lookup.to_json();
        auto event = c.make();
        if (c.undo)
            event->undo(*project);
        else
            event->redo(*project);
        EXPECT_EQ(c.list(*project), parse(c.expected));
        // An untouched project tells whether the list changed. With "operation taken at the end",
        // op1 isn't removed from t1, so the lookup has to go on listing t1 under op1 although the
        // event names that operation.
        if (equal_by_value(c.list(*project), c.list(*make_project())))
            EXPECT_EQ(project->operation_train_lookup.to_json(), lookup_before) << "nothing changed, not even the lookup";
    }
}

// ---------------------------------------------------------------------------
// Behaviour of single events beyond the round trip.

TEST(RemoveTrainEvent, UndoPutsTheTrainBackOnlyIntoDiagramsThatStillExist) {
    // The diagram editor deleted d2 after the train was deleted: the train comes
    // back in d1 only, no block is made for d2, and nothing of d2 is saved.
    for (bool editor_dropped_blocks : {true, false}) {
        SCOPED_TRACE(editor_dropped_blocks ? "blocks of d2 deleted too" : "block of d2 left behind");
        auto project = make_project();
        // Copies both diagram trains while they exist, as the event has nowhere else to take them
        // from.
        Json by_diagram = Json::object();
        by_diagram["d1"] = Json::array({0, diagram_train(*project, "d1", "outbound", "t1")});
        by_diagram["d2"] = Json::array({0, diagram_train(*project, "d2", "outbound", "t1")});
        RemoveTrainEvent event("r1", "outbound", "t1", by_diagram, master(*project, "outbound", "t1"));
        event.redo(*project);

        // These lines stand for the diagram editor: the diagram, its place in the order and its
        // lookup go together, while the route's block may or may not be removed.
        project->diagrams.erase("d2");
        project->diagrams_order = parse(R"(["d1"])");
        project->operation_train_lookup.erase("d2");
        if (editor_dropped_blocks)
            project->routes["r1"]["trains_by_diagram"].erase("d2");

        // Passes although d2 is gone with its op2, because a diagram that no longer exists gets
        // nothing back and so has nothing to check.
        event.validate_undo(*project);
        event.undo(*project);
        EXPECT_EQ(block(*project, "d1")["outbound_trains_order"], parse(R"(["t1", "t2"])"));
        EXPECT_EQ(project->routes["r1"]["trains_by_diagram"].contains("d2"), !editor_dropped_blocks);
        if (!editor_dropped_blocks)
            EXPECT_EQ(block(*project, "d2")["outbound_trains_order"], Json::array()) << "not put back there";
        // The list recorded in the master train may still name d2, so undo has to leave out the
        // diagrams that no longer exist.
        EXPECT_EQ(master(*project, "outbound", "t1")["_diagram_ids"], parse(R"(["d1"])"));
        EXPECT_FALSE(project->operation_train_lookup.to_json().contains("d2"));
        EXPECT_EQ(lookup(*project, "d1", "op1"), Json::array({ref("r1", "inbound", "t3"), ref("r1", "outbound", "t1")}));

        // Read through find: a key missing from the saved file fails the test
        // instead of reading past the tree.
        const Json saved = project->to_dict();
        const Json* entities = jsonutil::find_object(saved, "entities");
        const Json* routes = entities ? jsonutil::find_array(*entities, "routes") : nullptr;
        ASSERT_TRUE(routes && !routes->empty());
        const Json* blocks = jsonutil::find_object(routes->front(), "trains_by_diagram");
        ASSERT_NE(blocks, nullptr);
        // Both outcomes are allowed: no block for d2 in the file, or a block without outbound
        // trains.
        if (const Json* d2 = jsonutil::find(*blocks, "d2"))
            EXPECT_TRUE(jsonutil::is_empty(jsonutil::find(*d2, "outbound_trains"))) << "nothing of d2 saved";
        const Json* d1 = jsonutil::find_object(*blocks, "d1");
        const Json* d1_trains = d1 ? jsonutil::find_array(*d1, "outbound_trains") : nullptr;
        ASSERT_TRUE(d1_trains && !d1_trains->empty());
        EXPECT_EQ(jsonutil::str_or(d1_trains->front(), "train_id"), "t1");
    }
}

TEST(RemoveTrainEvent, RedoLeavesTheLookupOfADeletedDiagramAlone) {
    // Undone, then d2 deleted, then redone: d2 gets no lookup entry back.
    for (bool editor_dropped_blocks : {true, false}) {
        SCOPED_TRACE(editor_dropped_blocks ? "blocks of d2 deleted too" : "block of d2 left behind");
        auto project = make_project();
        Json by_diagram = Json::object();
        by_diagram["d1"] = Json::array({0, diagram_train(*project, "d1", "outbound", "t1")});
        by_diagram["d2"] = Json::array({0, diagram_train(*project, "d2", "outbound", "t1")});
        RemoveTrainEvent event("r1", "outbound", "t1", by_diagram, master(*project, "outbound", "t1"));

        // The train itself is still in place here, so redo has to remove it from the block of d2
        // when that was left behind, yet must not recreate the lookup for d2.
        project->diagrams.erase("d2");
        project->diagrams_order = parse(R"(["d1"])");
        project->operation_train_lookup.erase("d2");
        if (editor_dropped_blocks)
            project->routes["r1"]["trains_by_diagram"].erase("d2");

        event.validate_redo(*project);
        event.redo(*project);
        EXPECT_FALSE(project->operation_train_lookup.to_json().contains("d2"));
        EXPECT_EQ(lookup(*project, "d1", "op1"), Json::array({ref("r1", "inbound", "t3")}));
        EXPECT_EQ(project->find_master_train("r1", "outbound", "t1"), nullptr);
        EXPECT_EQ(project->find_diagram_train("r1", "d2", "outbound", "t1"), nullptr) << "nor in a block left behind";
        EXPECT_EQ(project->routes["r1"]["trains_by_diagram"].contains("d2"), !editor_dropped_blocks);
    }
}

TEST(RemoveTrainEvent, UndoKeepsOneColumnWhenTheOrderStillHoldsTheTrain) {
    auto project = make_project();
    Json by_diagram = Json::object();
    by_diagram["d1"] = Json::array({0, diagram_train(*project, "d1", "outbound", "t1")});
    RemoveTrainEvent event("r1", "outbound", "t1", by_diagram, master(*project, "outbound", "t1"));
    // Only the diagram train goes; the order list still names t1. Inserting the recorded column
    // blindly would give t1 twice.
    project->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"].erase("t1");
    event.undo(*project);
    EXPECT_EQ(block(*project, "d1")["outbound_trains_order"], parse(R"(["t1", "t2"])"));
    // The record itself does come back, with its 4 cars, even though its column was already there.
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "t1")["car_count"], 4);
}

TEST(RemoveTrainEvent, UndoRestoresThePrecedingTrainsOnlyFromItsSnapshot) {
    auto project = make_project();
    // The fixture has no link from t3 to t1, so after undo this entry can only have come from the
    // event's copy of the master train.
    master(*project, "outbound", "t1")["_preceding_trains"] = Json::array({ref("r1", "inbound", "t3")});
    Json by_diagram = Json::object();
    by_diagram["d1"] = Json::array({0, diagram_train(*project, "d1", "outbound", "t1")});
    RemoveTrainEvent event("r1", "outbound", "t1", by_diagram, master(*project, "outbound", "t1"));
    event.redo(*project);
    event.undo(*project);
    EXPECT_EQ(master(*project, "outbound", "t1")["_preceding_trains"], Json::array({ref("r1", "inbound", "t3")}));
    // The link in the other direction is worked out again: t1 comes back with t3 as its continuing
    // train, so t3 lists t1 once more.
    EXPECT_EQ(master(*project, "inbound", "t3")["_preceding_trains"], Json::array({ref("r1", "outbound", "t1")}));
}

TEST(ReorderTrainsEvent, AMovedTrainThatIsNoLongerThereStaysButTheConvertedTrainsAreMarked) {
    auto project = make_project();
    block(*project, "d1")["outbound_trains"]["p1"] = parse(R"({"train_id": "p1", "to_be_saved": false})");
    block(*project, "d1")["outbound_trains_order"].push_back("p1");
    // The event expects t2 at position 0, but t1 stands there. Since the ids differ, the order
    // stays as it is, and no other train is moved by accident.
    ReorderTrainsEvent event("r1", "outbound", "t2", "d1", 0, 2, {"p1", "missing"});
    event.redo(*project);
    EXPECT_EQ(block(*project, "d1")["outbound_trains_order"], parse(R"(["t1", "t2", "p1"])"));
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "p1")["to_be_saved"], true);
    // The unknown id among the converted trains is skipped and no record is made for it.
    EXPECT_FALSE(block(*project, "d1")["outbound_trains"].contains("missing"));
    event.undo(*project);
    EXPECT_EQ(block(*project, "d1")["outbound_trains_order"], parse(R"(["t1", "t2", "p1"])"));
    // Undo turns the converted train back into a placeholder, even though no column was moved.
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "p1")["to_be_saved"], false);
    // Leaving out the last argument means that no placeholder was converted.
    EXPECT_TRUE(ReorderTrainsEvent("r1", "outbound", "t2", "d1", 0, 1).converted_train_ids.empty());
}

TEST(AddTrainDiagramEvent, RedoSortsDiagramIdsByTheDiagramOrderWithUnknownIdsLast) {
    auto project = make_project();
    // The reversed order shows that the ids are sorted by diagrams_order and not by name. x1 and
    // x2 stand for ids that it doesn't contain.
    project->diagrams_order = parse(R"(["d2", "d1"])");
    master(*project, "outbound", "t2")["_diagram_ids"] = parse(R"(["x2", "d1", "x1"])");
    AddTrainDiagramEvent event("r1", "outbound", "t2", "d2", 0, parse(R"({"train_id": "t2"})"));
    event.redo(*project);
    // d2 and d1 follow diagrams_order; the unknown ids come last and keep their own order, x2
    // before x1.
    EXPECT_EQ(master(*project, "outbound", "t2")["_diagram_ids"], parse(R"(["d2", "d1", "x2", "x1"])"));
    event.undo(*project);
    // Undo takes d2 out of the sorted list and doesn't bring back the earlier order ["x2", "d1",
    // "x1"].
    EXPECT_EQ(master(*project, "outbound", "t2")["_diagram_ids"], parse(R"(["d1", "x2", "x1"])"));

    master(*project, "outbound", "t2").erase("_diagram_ids");
    event.redo(*project);
    EXPECT_FALSE(master(*project, "outbound", "t2").contains("_diagram_ids")) << "only a kept list is updated";
}

TEST(RemoveTrainDiagramEvent, RedoKeepsALinkThatAnotherDiagramTrainStillNames) {
    auto project = make_project();
    // t1 now names t3 in both diagrams, while t3 lists t1 just once. The link may therefore go
    // only with the last diagram train that needs it.
    diagram_train(*project, "d2", "outbound", "t1")["subsequent_trains"] = Json::array({ref("r1", "inbound", "t3")});
    RemoveTrainDiagramEvent from_d2("r1", "outbound", "t1", "d2", 0, diagram_train(*project, "d2", "outbound", "t1"));
    from_d2.redo(*project);
    EXPECT_EQ(master(*project, "inbound", "t3")["_preceding_trains"], Json::array({ref("r1", "outbound", "t1")}))
        << "d1 still names t3";
    RemoveTrainDiagramEvent from_d1("r1", "outbound", "t1", "d1", 0, diagram_train(*project, "d1", "outbound", "t1"));
    from_d1.redo(*project);
    EXPECT_EQ(master(*project, "inbound", "t3")["_preceding_trains"], Json::array());
    EXPECT_EQ(lookup(*project, "d1", "op1"), Json::array({ref("r1", "inbound", "t3")}));
    // The master train is still there with an empty list: this event never deletes it, even when
    // no diagram is left.
    EXPECT_EQ(master(*project, "outbound", "t1")["_diagram_ids"], Json::array());
}

TEST(EditEventMissingData, EventsChangeNothingWhenTheirRecordIsGone) {
    // Each event whose train record is missing leaves the document alone and
    // creates nothing on the way; the history's checks are not involved here.
    const std::vector<std::pair<const char*, std::shared_ptr<EditEvent>>> events = {
        {"number", std::make_shared<ChangeTrainNumberEvent>("r1", "outbound", "gone", "1", "2")},
        {"car count", std::make_shared<ChangeTrainCarCountEvent>("r1", "outbound", "gone", "d1", 1, 2)},
        {"destination", std::make_shared<ChangeTrainDestinationEvent>("r1", "outbound", "t1", "nodiagram", nullptr, "x")},
        {"operation", std::make_shared<AddTrainOperationEvent>("r1", "outbound", "gone", "d1", 0, "op3")},
        {"operations", std::make_shared<ChangeTrainOperationEvent>("r1", "outbound", "gone", "d1", Json::array(), parse(R"(["op3"])"))},
        {"stop", std::make_shared<AddTrainStopEvent>("r1", "outbound", "gone", 0, parse(R"({"stop_idx": 0})"))},
        {"changed stop", std::make_shared<ChangeTrainStopEvent>("r1", "outbound", "t1", 7, parse(R"({"stop_idx": 7})"), parse(R"({"stop_idx": 7})"))},
        {"stabling", std::make_shared<AddTemporaryStablingEvent>("d1", "gone", 0, Json::object())},
        {"changed stabling", std::make_shared<ChangeTemporaryStablingEvent>("d1", "op3", 0, Json::object(), Json::object())},
        {"reorder", std::make_shared<ReorderTrainsEvent>("r1", "outbound", "t1", "nodiagram", 0, 1)},
        {"new train on a missing route", std::make_shared<AddTrainEvent>("gone", "outbound", "tn", "d1", 0, Json::object(), Json::object())},
    };
    // The same event object goes through redo and undo on one project, and neither step may leave
    // anything behind, not even an empty container.
    for (const auto& [name, event] : events) {
        SCOPED_TRACE(name);
        auto project = make_project();
        const Json before = state_of(*project);
        event->redo(*project);
        EXPECT_EQ(state_of(*project), before);
        event->undo(*project);
        EXPECT_EQ(state_of(*project), before);
    }
}

TEST(EditEventMissingData, PuttingBackCreatesTheMissingContainers) {
    auto project = make_project();
    // Both train containers of the route are removed, so adding the train has to create the master
    // map, the diagram block and its order list. Position 3 in the new, empty order simply
    // appends.
    project->routes["r1"].erase("trains_by_diagram");
    project->routes["r1"].erase("outbound_trains");
    AddTrainEvent add("r1", "outbound", "tn", "d1", 3, parse(R"({"train_id": "tn"})"), parse(R"({"stops": []})"));
    add.redo(*project);
    EXPECT_EQ(block(*project, "d1")["outbound_trains_order"], parse(R"(["tn"])"));
    EXPECT_NE(project->find_master_train("r1", "outbound", "tn"), nullptr);

    diagram_train(*project, "d1", "outbound", "tn").erase("operations");
    AddTrainOperationEvent op("r1", "outbound", "tn", "d1", 0, "op3");
    op.redo(*project);
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "tn")["operations"], parse(R"(["op3"])"));
    EXPECT_EQ(lookup(*project, "d1", "op3"), Json::array({ref("r1", "outbound", "tn")}));

    // Here undo is the step that puts back, and the diagram train was added without a
    // subsequent_trains key, so the list has to be created for it.
    RemoveSubsequentTrainEvent sub("r1", "outbound", "tn", "d1", 0, ref("r1", "inbound", "t3"));
    sub.undo(*project);
    EXPECT_EQ(diagram_train(*project, "d1", "outbound", "tn")["subsequent_trains"],
              Json::array({ref("r1", "inbound", "t3")}));

    master(*project, "outbound", "tn").erase("stops");
    AddTrainStopEvent stop("r1", "outbound", "tn", 0, parse(R"({"stop_idx": 0})"));
    stop.redo(*project);
    EXPECT_EQ(master(*project, "outbound", "tn")["stops"], parse(R"([{"stop_idx": 0}])"));
    // The train was added without a _stop_map, and a stop event updates an existing map only.
    EXPECT_FALSE(master(*project, "outbound", "tn").contains("_stop_map")) << "no map where the train keeps none";

    project->diagrams["d1"]["operations"]["op3"].erase("temporary_stabling_events");
    AddTemporaryStablingEvent stabling("d1", "op3", 5, parse(R"({"stabled_location": "A"})"));
    stabling.redo(*project);
    EXPECT_EQ(project->diagrams["d1"]["operations"]["op3"]["temporary_stabling_events"],
              parse(R"([{"stabled_location": "A"}])"));
}

TEST(EditEventMissingData, ADataShapeThisProgramNeverWritesFailsTheStepInsteadOfCrashing) {
    auto project = make_project();
    // A string where a list belongs. The step has to end with an exception that the caller can
    // catch, not with access to something that isn't there.
    project->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains_order"] = "not a list";
    AddTrainDiagramEvent event("r1", "outbound", "t3", "d1", 0, parse(R"({"train_id": "t3"})"));
    EXPECT_THROW(event.redo(*project), std::runtime_error);
    // The entry for d1 should be a pair of position and diagram train; a plain string has neither,
    // so undo must throw.
    RemoveTrainEvent broken("r1", "outbound", "t1", parse(R"({"d1": "no pair"})"), Json::object());
    EXPECT_THROW(broken.undo(*project), std::exception);
}

TEST(TrainStopEvents, StopsAreMatchedByStopIdxAndKeptSorted) {
    auto project = make_project();
    // A stop put back where the train already has one with its number replaces it.
    Json replacement = master(*project, "outbound", "t1")["stops"][1];
    replacement["track_id"] = "9";
    // The stop carries number 1, which t1 already has, so the old one is replaced and the count
    // stays at three.
    AddTrainStopEvent add("r1", "outbound", "t1", 1, replacement);
    add.redo(*project);
    const Json& stops = master(*project, "outbound", "t1")["stops"];
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[1]["track_id"], "9");
    for (std::size_t i = 0; i < stops.size(); ++i)
        EXPECT_EQ(stops[i]["stop_idx"], static_cast<int>(i));
    EXPECT_EQ(master(*project, "outbound", "t1")["_stop_map"], parse("[0, 1, 2]"));

    // Taken away: every stop with that number goes, the map follows the new positions.
    master(*project, "outbound", "t1")["stops"].push_back(parse(R"({"stop_idx": 1, "track_id": "dup"})"));
    // Both stops numbered 1 go, the replaced one and the duplicate at the end, which leaves
    // numbers 0 and 2 at positions 0 and 1.
    add.undo(*project);
    EXPECT_EQ(master(*project, "outbound", "t1")["stops"].size(), 2u);
    EXPECT_EQ(master(*project, "outbound", "t1")["_stop_map"], parse("[0, null, 1]"));

    // A stop without a number sorts as 0, after the stops numbered 0 before it.
    AddTrainStopEvent unnumbered("r1", "outbound", "t1", 0, parse(R"({"station_entry_id": "e2"})"));
    unnumbered.redo(*project);
    EXPECT_EQ(master(*project, "outbound", "t1")["stops"][1], parse(R"({"station_entry_id": "e2"})"));
    // The stop without a number takes position 1 but gets no entry in the map; number 2 has moved
    // on to position 2.
    EXPECT_EQ(master(*project, "outbound", "t1")["_stop_map"], parse("[0, null, 2]"));
}

TEST(TrainStopEvents, AStopLandsWhereAStableSortByNumberPutsItInAnyListAndTheMapFollows) {
    // Stops are named by their track; "-" puts the event's stop, "+" takes it.
    struct Case {
        const char* name;
        const char* stops;
        const char* stop;
        bool take;
        const char* tracks_after;
        const char* map_after;
    };
    // Stops are ordered by number, and one without a usable number counts as 0. In "after the
    // equal numbers", a has number 0 like the new stop and is replaced, while b with "x" stays and
    // goes first as the older 0. The map lists usable numbers only: [1] says that number 0 is at
    // position 1. A stored 1.0 equals 1, so that stop is replaced as well.
    const Case cases[] = {
        {"in order", R"([{"stop_idx": 0, "track_id": "a"}, {"stop_idx": 2, "track_id": "b"}])",
         R"({"stop_idx": 1, "track_id": "new"})", false, R"(["a", "new", "b"])", "[0, 1, 2]"},
        {"out of order", R"([{"stop_idx": 2, "track_id": "a"}, {"stop_idx": 0, "track_id": "b"}])",
         R"({"stop_idx": 1, "track_id": "new"})", false, R"(["b", "new", "a"])", "[0, 1, 2]"},
        {"after the equal numbers", R"([{"stop_idx": 0, "track_id": "a"}, {"stop_idx": "x", "track_id": "b"}])",
         R"({"stop_idx": 0, "track_id": "new"})", false, R"(["b", "new"])", "[1]"},
        {"out of order with an unnumbered stop",
         R"([{"stop_idx": 2, "track_id": "a"}, {"track_id": "b"}, {"stop_idx": 1, "track_id": "c"}])",
         R"({"stop_idx": 0, "track_id": "new"})", false, R"(["b", "new", "c", "a"])", "[1, 2, 3]"},
        {"numbers equal by value", R"([{"stop_idx": 1.0, "track_id": "a"}, {"stop_idx": 3, "track_id": "b"}])",
         R"({"stop_idx": 1, "track_id": "new"})", false, R"(["new", "b"])", "[null, 0, null, 1]"},
        {"taken out of a list out of order",
         R"([{"stop_idx": 2, "track_id": "a"}, {"stop_idx": 1, "track_id": "b"}, {"stop_idx": 2, "track_id": "c"}])",
         R"({"stop_idx": 2})", true, R"(["b"])", "[null, 0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto project = make_project();
        master(*project, "outbound", "t1")["stops"] = parse(c.stops);
        const Json stop = parse(c.stop);
        // The position given here is 0 in all cases; the stop's own stop_idx decides where it
        // lands or which stops are taken out.
        AddTrainStopEvent event("r1", "outbound", "t1", 0, stop);
        if (c.take)
            event.undo(*project);
        else
            event.redo(*project);
        Json tracks = Json::array();
        for (const Json& st : master(*project, "outbound", "t1")["stops"])
            tracks.push_back(st["track_id"]);
        EXPECT_EQ(tracks, parse(c.tracks_after));
        EXPECT_EQ(master(*project, "outbound", "t1")["_stop_map"], parse(c.map_after));
    }
}

TEST(TrainStopEvents, AStopEventWhoseTrainIsGonePassesItsChecksAndChangesNothing) {
    auto project = make_project();
    // Only the master train is erased. The route and station B remain, and these are all that the
    // stop events check.
    project->routes["r1"]["outbound_trains"].erase("t1");
    const Json before = state_of(*project);
    const Json stop = parse(R"({"station_entry_id": "e2", "stop_idx": 1})");
    const std::vector<std::shared_ptr<EditEvent>> events = {
        std::make_shared<AddTrainStopEvent>("r1", "outbound", "t1", 1, stop),
        std::make_shared<RemoveTrainStopEvent>("r1", "outbound", "t1", 1, stop),
        std::make_shared<ChangeTrainStopEvent>("r1", "outbound", "t1", 1, stop, stop),
    };
    // The events share one project on purpose: none of them may change it, so the snapshot holds
    // to the end.
    for (const auto& event : events) {
        EXPECT_NO_THROW(event->validate_undo(*project));
        event->undo(*project);
        EXPECT_NO_THROW(event->validate_redo(*project));
        event->redo(*project);
    }
    EXPECT_EQ(state_of(*project), before);
}

TEST(TemporaryStablingEvents, AMoveBetweenOperationsIsUndoneFromTheSecondOperationFirst) {
    auto project = make_project();
    Json& op1_list = project->diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"];
    // A copy, because the next line erases the element it came from.
    const Json moved = op1_list[0];
    op1_list.erase(0);
    // The project is brought by hand to the state after the move, so the events below only have to
    // be undone.
    project->diagrams["d1"]["operations"]["op3"]["temporary_stabling_events"] = Json::array({moved});
    const std::vector<std::shared_ptr<EditEvent>> step = {
        std::make_shared<RemoveTemporaryStablingEvent>("d1", "op1", 0, moved),
        std::make_shared<AddTemporaryStablingEvent>("d1", "op3", 0, moved),
    };
    // Going backwards, the stabling first leaves op3 and then returns to position 0 of op1, before
    // the one at C.
    for (auto it = step.rbegin(); it != step.rend(); ++it)
        (*it)->undo(*project);
    EXPECT_EQ(project->diagrams["d1"]["operations"]["op3"]["temporary_stabling_events"], Json::array());
    const Json& restored = project->diagrams["d1"]["operations"]["op1"]["temporary_stabling_events"];
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0], moved);
    EXPECT_EQ(restored[1]["stabled_location"], "C");
}

TEST(TemporaryStablingEvents, UndoingAChangePastTheEndChangesNothingAndRaisesNothing) {
    // op1 holds two stabling periods: positions 2 and beyond name none.
    for (int index : {2, 3, 100}) {
        SCOPED_TRACE(index);
        auto project = make_project();
        const Json before = state_of(*project);
        ChangeTemporaryStablingEvent event("d1", "op1", index, parse(R"({"stabled_location": "old"})"),
                                           parse(R"({"stabled_location": "new"})"));
        // The checks cover the diagram and the operation, which both exist, so the position is
        // left for undo itself to handle.
        EXPECT_NO_THROW(event.validate_undo(*project));
        EXPECT_NO_THROW(event.undo(*project));
        EXPECT_EQ(state_of(*project), before);
    }
}

TEST(EditEventKinds, ReceiversTellTheTwoFamiliesApartByCast) {
    const EventList step = {
        std::make_shared<ChangeTrainNoteEvent>("r1", "inbound", "t3", "", "x"),
        std::make_shared<RemoveTemporaryStablingEvent>("d1", "op1", 0, Json::object()),
    };
    // An event belongs to one family only, so the cast to the other gives null. That lets a
    // receiver choose between the train fields and the stabling fields without a type tag.
    auto* train = dynamic_cast<BaseEvent*>(step[0].get());
    ASSERT_NE(train, nullptr);
    EXPECT_EQ(train->route_id, "r1");
    EXPECT_EQ(train->direction, "inbound");
    EXPECT_EQ(train->train_id, "t3");
    EXPECT_EQ(dynamic_cast<BaseTemporaryStablingEvent*>(step[0].get()), nullptr);
    auto* stabling = dynamic_cast<BaseTemporaryStablingEvent*>(step[1].get());
    ASSERT_NE(stabling, nullptr);
    EXPECT_EQ(stabling->diagram_id, "d1");
    EXPECT_EQ(stabling->operation_id, "op1");
    EXPECT_EQ(dynamic_cast<BaseEvent*>(step[1].get()), nullptr);
}


// The operation editor deletes entries outside the history; an older step must
// not then take out another operation's entry at its position.
TEST(TrainOperationEvents, TakingOutAnEntryChecksThatItIsStillTheEventsOwn) {
    struct Case {
        const char* name;
        const char* operations;  // t1's list in d1 when the step runs
        int index;
        const char* entry;
        bool fails;
    };
    // Entries are compared by operation id, whether they are records or bare ids. Past the end
    // nothing would be taken out, and an event without an id has nothing to compare, so neither of
    // these fails. With ["op3"] and an event for op1 at position 0, the step is refused, as it
    // would take out op3.
    const Case cases[] = {
        {"its own record", R"([{"operation_id": "op3"}, {"operation_id": "op1"}])", 1, R"({"operation_id": "op1"})", false},
        {"its own bare id", R"(["op3", "op1"])", 1, R"("op1")", false},
        {"another operation now there", R"([{"operation_id": "op3"}])", 0, R"({"operation_id": "op1"})", true},
        {"a bare id of another", R"(["op3"])", 0, R"("op1")", true},
        {"past the end", R"(["op3"])", 1, R"({"operation_id": "op1"})", false},
        {"no id of its own", R"(["op3"])", 0, R"({"operation_id": null})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool is_undo : {true, false}) {
            auto project = make_project();
            diagram_train(*project, "d1", "outbound", "t1")["operations"] = parse(c.operations);
            // Undoing an addition and redoing a removal are the two steps that take an entry out.
            // The first branch is converted to the base pointer so that both branches share one
            // type.
            std::shared_ptr<EditEvent> event =
                is_undo ? std::shared_ptr<EditEvent>(std::make_shared<AddTrainOperationEvent>(
                              "r1", "outbound", "t1", "d1", c.index, parse(c.entry)))
                        : std::make_shared<RemoveTrainOperationEvent>("r1", "outbound", "t1", "d1", c.index,
                                                                      parse(c.entry));
            // The refusal uses the operation message in the wording of its direction, the same
            // text as when the operation itself is gone.
            EXPECT_EQ(validate(*event, *project, is_undo), c.fails ? message_for('O', is_undo) : "");
        }
    }
}

} // namespace
