/*
 * Exercises the network_edits functions on in-memory projects: deleting lines, entries and tracks,
 * importing lines, estimating running times and making new records. network() turns the shared
 * JSON into a project with numbered stops and rebuilt stop maps. A test then applies an edit and
 * compares the ids left in routes, stations and the entry-to-station lookup; several finish with
 * network_checks::expect_nothing_dangles. Deleted entries stay in that lookup, and the undo tests
 * cover how an older time edit behaves after such a deletion. Running times use their own builder,
 * estimation_project(), which turns a short list of stops per train into two lines and one route.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/stop_map.h"
#include "dialogs/network_edits.h"
#include "network_checks.h"
#include "test_support.h"

namespace {

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::text_of;
using test_support::parse;

// Two lines sharing station C. Route r1 runs all of L1; r2 runs L1 as far as
// C and on along L2; r3 runs L2 alone. Every stop has its position and every
// train its position map, as after a grid load.
const char* kNetwork = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [
      {"line_id": "L1", "line_name": "本線", "station_entries": [
        {"station_entry_id": "e1", "station_id": "A"},
        {"station_entry_id": "e2", "station_id": "B"},
        {"station_entry_id": "e3", "station_id": "C", "inbound_main_track": "1", "outbound_main_track": "2"},
        {"station_entry_id": "e4", "station_id": "D"}]},
      {"line_id": "L2", "line_name": "支線", "station_entries": [
        {"station_entry_id": "f1", "station_id": "C", "inbound_main_track": "1", "outbound_main_track": "1"},
        {"station_entry_id": "f2", "station_id": "E", "inbound_main_track": "1", "outbound_main_track": null},
        {"station_entry_id": "f3", "station_id": "F"}]}],
    "stations": {
      "A": {"station_id": "A", "station_name": "A"},
      "B": {"station_id": "B", "station_name": "B"},
      "C": {"station_id": "C", "station_name": "C", "tracks": [
        {"track_id": "1", "track_name": "1番", "track_short_name": "1"},
        {"track_id": "2", "track_name": "2番", "track_short_name": "2"}]},
      "D": {"station_id": "D", "station_name": "D"},
      "E": {"station_id": "E", "station_name": "E", "tracks": [
        {"track_id": "1", "track_name": "1番", "track_short_name": "1"}]},
      "F": {"station_id": "F", "station_name": "F"}},
    "routes": [
      {"route_id": "r1", "route_name": "本線", "line_segments": [
         {"segment_id": "s1", "line_id": "L1", "start_station_entry": "e1", "end_station_entry": "e4"}],
       "outbound_trains": {"t1": {"train_number": "1", "stops": [
         {"segment_id": "s1", "station_entry_id": "e1", "track_id": null, "arrival_time": null, "departure_time": "10:00:00"},
         {"segment_id": "s1", "station_entry_id": "e2", "track_id": null, "arrival_time": "10:05:00", "departure_time": "10:06:00"},
         {"segment_id": "s1", "station_entry_id": "e3", "track_id": "1", "arrival_time": "10:10:00", "departure_time": "10:11:00"},
         {"segment_id": "s1", "station_entry_id": "e4", "track_id": null, "arrival_time": "10:20:00", "departure_time": "10:20:00"}]}},
       "inbound_trains": {}, "trains_by_diagram": {}},
      {"route_id": "r2", "route_name": "直通", "line_segments": [
         {"segment_id": "s2", "line_id": "L1", "start_station_entry": "e1", "end_station_entry": "e3"},
         {"segment_id": "s3", "line_id": "L2", "start_station_entry": "f1", "end_station_entry": "f3"}],
       "outbound_trains": {"t2": {"train_number": "2", "stops": [
         {"segment_id": "s2", "station_entry_id": "e1", "track_id": null, "arrival_time": null, "departure_time": "11:00:00"},
         {"segment_id": "s2", "station_entry_id": "e2", "track_id": null, "arrival_time": "11:05:00", "departure_time": "11:05:00"},
         {"segment_id": "s2", "station_entry_id": "e3", "track_id": "2", "arrival_time": "11:10:00", "departure_time": null},
         {"segment_id": "s3", "station_entry_id": "f1", "track_id": "1", "arrival_time": null, "departure_time": "11:12:00"},
         {"segment_id": "s3", "station_entry_id": "f2", "track_id": "1", "arrival_time": "11:20:00", "departure_time": "11:21:00"},
         {"segment_id": "s3", "station_entry_id": "f3", "track_id": null, "arrival_time": "11:30:00", "departure_time": "11:30:00"}]}},
       "inbound_trains": {"t3": {"train_number": "3", "stops": [
         {"segment_id": "s3", "station_entry_id": "f3", "track_id": null, "arrival_time": null, "departure_time": "12:00:00"},
         {"segment_id": "s3", "station_entry_id": "f1", "track_id": "1", "arrival_time": "12:10:00", "departure_time": null},
         {"segment_id": "s2", "station_entry_id": "e3", "track_id": "1", "arrival_time": null, "departure_time": "12:12:00"},
         {"segment_id": "s2", "station_entry_id": "e2", "track_id": null, "arrival_time": "12:20:00", "departure_time": "12:20:00"}]}},
       "trains_by_diagram": {}},
      {"route_id": "r3", "route_name": "支線", "line_segments": [
         {"segment_id": "s4", "line_id": "L2", "start_station_entry": "f1", "end_station_entry": "f3"}],
       "outbound_trains": {"t4": {"train_number": "4", "stops": [
         {"segment_id": "s4", "station_entry_id": "f1", "track_id": "1", "arrival_time": null, "departure_time": "13:00:00"},
         {"segment_id": "s4", "station_entry_id": "f3", "track_id": null, "arrival_time": "13:10:00", "departure_time": "13:10:00"}]}},
       "inbound_trains": {}, "trains_by_diagram": {}}]}})";

// The pointers lead into project.routes, so they hold only as long as no route or train is added
// or removed. A route that lacks one of the two lists is passed over.
std::vector<Json*> master_trains(QuorelProject& project) {
    std::vector<Json*> trains;
    for (auto& [route_id, route] : project.routes.items())
        for (const char* key : {"inbound_trains", "outbound_trains"})
            if (Json* list = find_object(route, key))
                for (auto& [train_id, train] : list->items())
                    trains.push_back(&train);
    return trains;
}

// Each stop gets its position as stop_idx before its train's map is rebuilt, so the six stops of
// t2 carry 0 to 5. The deletion and undo tests rely on these positions being in place before they
// edit.
QuorelProject network() {
    QuorelProject project(parse(kNetwork));
    for (Json* train : master_trains(project)) {
        int idx = 0;
        for (Json& stop : (*train)["stops"])
            stop["stop_idx"] = idx++;
        rebuild_stop_map(*train);
    }
    return project;
}

// Entry ids of a train's stops, in order.
std::vector<std::string> stop_entries(const QuorelProject& project, const char* route, const char* key,
                                      const char* train) {
    // at() throws when the route, list or train is gone. An empty result therefore means that the
    // train still exists and has no stops, which is how the line deletion test tells a stripped
    // train from a removed one.
    std::vector<std::string> ids;
    for (const Json& stop : project.routes.at(route).at(key).at(train).at("stops"))
        ids.push_back(text_of(find(stop, "station_entry_id")));
    return ids;
}

// Keys come in the map's own iteration order, so comparing them with a list checks the order as
// well as the content.
std::vector<std::string> keys_of(const Json& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

using Ids = std::vector<std::string>;

// --- Deletion -------------------------------------------------------------------

TEST(NetworkDeletion, ALineTakesItsSegmentsStopsAndOwnStations) {
    struct Case {
        const char* line_id;
        Ids segments_r1, segments_r2, segments_r3;
        Ids stops_t1, stops_t2, stops_t3, stops_t4;
        Ids stations;
    };
    // Station C is listed on both lines and survives either deletion, while the stations found on
    // one line go with it: E and F with L2, A, B and D with L1. Without L2, route r2 keeps s2 and
    // t2 is cut to e1, e2, e3; r3 has no segment left and t4 no stop.
    const Case cases[] = {
        {"L2", {"s1"}, {"s2"}, {}, {"e1", "e2", "e3", "e4"}, {"e1", "e2", "e3"}, {"e3", "e2"}, {},
         {"A", "B", "C", "D"}},
        {"L1", {}, {"s3"}, {"s4"}, {}, {"f1", "f2", "f3"}, {"f3", "f1"}, {"f1", "f3"}, {"C", "E", "F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_id);
        QuorelProject project = network();
        // Taken before the deletion, because the lookup is expected to come through unchanged,
        // with the ids of the deleted entries still in it.
        const Json map_before = project.station_entry_to_station_id;
        // C's record has to stay the same too: losing one of its two entries must not touch its
        // name or tracks.
        const Json c_before = project.stations["C"];
        network_edits::delete_line(project, c.line_id);

        const auto segments = [&](const char* route) {
            Ids ids;
            for (const Json& segment : project.routes[route]["line_segments"])
                ids.push_back(text_of(find(segment, "segment_id")));
            return ids;
        };
        EXPECT_EQ(segments("r1"), c.segments_r1);
        EXPECT_EQ(segments("r2"), c.segments_r2);
        EXPECT_EQ(segments("r3"), c.segments_r3);
        // Trains that lose every stop stay.
        EXPECT_EQ(stop_entries(project, "r1", "outbound_trains", "t1"), c.stops_t1);
        EXPECT_EQ(stop_entries(project, "r2", "outbound_trains", "t2"), c.stops_t2);
        EXPECT_EQ(stop_entries(project, "r2", "inbound_trains", "t3"), c.stops_t3);
        EXPECT_EQ(stop_entries(project, "r3", "outbound_trains", "t4"), c.stops_t4);
        EXPECT_EQ(keys_of(project.stations), c.stations);
        EXPECT_EQ(project.stations["C"], c_before);
        EXPECT_FALSE(find(project.lines, c.line_id));
        // Two lines less one leaves one, so the order list must drop the id together with the map.
        EXPECT_EQ(project.lines_order.size(), 1u);
        EXPECT_EQ(project.station_entry_to_station_id, map_before);
        network_checks::expect_nothing_dangles(project);
    }
}

TEST(NetworkDeletion, AnEntryTakesItsStopsAndAStationListedNowhereElse) {
    struct Case {
        const char* line_id;
        int index;
        Ids stops_t1, stops_t2, stops_t3;
        Ids stations;
    };
    // Index 1 is e2 on L1 and f2 on L2. Their stations B and E have no other entry, so they go
    // too. In the second case t1 does not run on L2 and t3 has no stop at f2, so both keep their
    // stops.
    const Case cases[] = {
        // An intermediate entry: the trains now run from the stop before to the stop after.
        {"L1", 1, {"e1", "e3", "e4"}, {"e1", "e3", "f1", "f2", "f3"}, {"f3", "f1", "e3"}, {"A", "C", "D", "E", "F"}},
        {"L2", 1, {"e1", "e2", "e3", "e4"}, {"e1", "e2", "e3", "f1", "f3"}, {"f3", "f1", "e3", "e2"},
         {"A", "B", "C", "D", "F"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_id);
        QuorelProject project = network();
        const Json map_before = project.station_entry_to_station_id;
        Json expected_t1 = project.routes["r1"]["outbound_trains"]["t1"]["stops"];
        network_edits::delete_station_entry(project, c.line_id, c.index);
        EXPECT_EQ(stop_entries(project, "r1", "outbound_trains", "t1"), c.stops_t1);
        EXPECT_EQ(stop_entries(project, "r2", "outbound_trains", "t2"), c.stops_t2);
        EXPECT_EQ(stop_entries(project, "r2", "inbound_trains", "t3"), c.stops_t3);
        EXPECT_EQ(keys_of(project.stations), c.stations);
        // The id stays known until the next load.
        EXPECT_EQ(project.station_entry_to_station_id, map_before);
        network_checks::expect_nothing_dangles(project);
    }

    // A station listed twice on one line stays when one of its entries goes.
    QuorelProject project = network();
    // This is a reference into the project, so the push below makes e5 the fifth entry of L1 and
    // gives station A two entries, at 0 and 4.
    Json& entries = project.lines["L1"]["station_entries"];
    entries.push_back(parse(R"({"station_entry_id": "e5", "station_id": "A"})"));
    // The index names the entry to leave out of the search. For A at 4 the entry at 0 still
    // counts, and the other way round. B has just the entry that is left out, so the answer is
    // false; C at 2 is also listed on L2.
    EXPECT_TRUE(network_edits::station_used_elsewhere(project, "A", "L1", 4));
    EXPECT_TRUE(network_edits::station_used_elsewhere(project, "A", "L1", 0));
    EXPECT_FALSE(network_edits::station_used_elsewhere(project, "B", "L1", 1));
    EXPECT_TRUE(network_edits::station_used_elsewhere(project, "C", "L1", 2));
    // Removing e5 leaves e1 pointing at A, so the station record must stay.
    network_edits::delete_station_entry(project, "L1", 4);
    EXPECT_TRUE(find(project.stations, "A"));
    // Out of range: nothing.
    const Json before = project.to_dict();
    // L1 is back to four entries, so 9 is past the end. A negative index and an unknown line id
    // are ignored in the same way, and the whole project must equal the copy taken just before.
    network_edits::delete_station_entry(project, "L1", 9);
    network_edits::delete_station_entry(project, "L1", -1);
    network_edits::delete_station_entry(project, "nope", 0);
    EXPECT_TRUE(jsonutil::equal_by_value(project.to_dict(), before));
}

TEST(NetworkDeletion, SegmentEndsAreFoundOnTheirLineOnly) {
    const QuorelProject project = network();
    struct Case {
        const char* line_id;
        const char* entry_id;
        bool end;
    };
    // An entry is an end if some segment of the given line starts or stops there. On L1, s1 runs
    // e1 to e4 and s2 runs e1 to e3, so e3 is an end although s1 passes through it. The last two
    // rows ask for an entry under the other line, where it must not match.
    const Case cases[] = {{"L1", "e1", true},  {"L1", "e2", false}, {"L1", "e3", true}, {"L1", "e4", true},
                          {"L2", "f1", true},  {"L2", "f2", false}, {"L2", "f3", true}, {"L2", "e3", false},
                          {"L1", "f1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(network_edits::is_segment_end(project, c.line_id, c.entry_id), c.end) << c.line_id << c.entry_id;
}

TEST(NetworkDeletion, ATrackLeavesEveryEntryOfItsStationAndNoOther) {
    QuorelProject project = network();
    // Both C and E have a track with the id 1, so the deletion has to go by station and not by
    // track id alone.
    network_edits::delete_track(project, "C", "1");
    // The JSON above lists tracks as an array; in the project they are a map by track id with the
    // order kept beside it. The id has to leave both.
    EXPECT_EQ(keys_of(project.stations["C"]["tracks"]), Ids{"2"});
    EXPECT_EQ(project.stations["C"]["tracks_order"], parse(R"(["2"])"));
    // Returns a copy of the track id of the stop at position i. The stops themselves stay in
    // place, so the positions are the same as before the deletion; what changes is the track id,
    // which becomes null.
    const auto track_at = [&](const char* route, const char* key, const char* train, std::size_t i) {
        return project.routes[route][key][train]["stops"][i]["track_id"];
    };
    EXPECT_TRUE(track_at("r1", "outbound_trains", "t1", 2).is_null());   // e3
    EXPECT_EQ(track_at("r2", "outbound_trains", "t2", 2), "2");          // e3, the other track
    EXPECT_TRUE(track_at("r2", "outbound_trains", "t2", 3).is_null());   // f1, the same station on L2
    EXPECT_EQ(track_at("r2", "outbound_trains", "t2", 4), "1");          // f2: station E's own track 1
    EXPECT_TRUE(track_at("r3", "outbound_trains", "t4", 0).is_null());
    // The main tracks of the entries follow the same rule. e3 loses its inbound track 1 and keeps
    // outbound 2, f1 loses both, and f2 keeps its 1 because that track belongs to station E.
    const Json& e3 = project.lines["L1"]["station_entries"][2];
    const Json& f1 = project.lines["L2"]["station_entries"][0];
    const Json& f2 = project.lines["L2"]["station_entries"][1];
    EXPECT_TRUE(e3["inbound_main_track"].is_null());
    EXPECT_EQ(e3["outbound_main_track"], "2");
    EXPECT_TRUE(f1["inbound_main_track"].is_null());
    EXPECT_TRUE(f1["outbound_main_track"].is_null());
    EXPECT_EQ(f2["inbound_main_track"], "1");
    network_checks::expect_nothing_dangles(project);
}

// --- Undo after a deletion ---------------------------------------------------------

TEST(NetworkDeletion, AnOlderTimeEditAtADeletedEntryNoLongerUndoes) {
    // One recorder serves the whole table, which is why it is cleared at the start of each pass;
    // otherwise the count of one message would fail from the second refusal on.
    test_support::MessageRecorder messages;
    // Two different refusals: the first text says that station information has changed, the second
    // that route information has changed, so nothing further can be undone.
    const QString refused = QStringLiteral("駅情報が変更されたためこれ以上操作を元に戻すことができません");
    const QString moved = QStringLiteral("運行系統情報が変更されたためこれ以上操作を元に戻すことができません");
    struct Case {
        const char* name;
        const char* edited_entry;  // the entry of t1's stop that was edited (stop_idx)
        int stop_idx;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // the project as their argument.
        void (*remove)(QuorelProject&);
        bool undoes;
    };
    // The refusal must not depend on the station being gone: deleting e3 leaves C in place through
    // L2 and is still refused. The last two cases delete e2, at position 1 of t1. A stop at e1
    // stays at 0 and its edit can be undone, while e4 moves from 3 to 2 and no longer matches the
    // recorded position.
    const Case cases[] = {
        {"entry whose station goes", "e2", 1, [](QuorelProject& p) { network_edits::delete_station_entry(p, "L1", 1); },
         false},
        {"entry whose station stays", "e3", 2,
         [](QuorelProject& p) { network_edits::delete_station_entry(p, "L1", 2); },
         false},
        {"line whose station stays elsewhere", "e3", 2, [](QuorelProject& p) { network_edits::delete_line(p, "L1"); },
         false},
        {"line whose station goes", "e2", 1, [](QuorelProject& p) { network_edits::delete_line(p, "L1"); }, false},
        // Before the deleted entry, so its position stays where it was.
        {"edit elsewhere", "e1", 0, [](QuorelProject& p) { network_edits::delete_station_entry(p, "L1", 1); }, true},
        // After it: the position moved, and the layout check refuses instead.
        {"edit after it", "e4", 3, [](QuorelProject& p) { network_edits::delete_station_entry(p, "L1", 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        QuorelProject project = network();
        Json& stop = project.routes["r1"]["outbound_trains"]["t1"]["stops"][static_cast<std::size_t>(c.stop_idx)];
        // Guards the table: the entry id and the position must describe the same stop of t1, or
        // the case would test something else.
        ASSERT_EQ(stop["station_entry_id"], c.edited_entry);
        // This has to be a copy made before the time changes. stop is a reference, so by the time
        // the event is built it already reads 10:30:00, and the event needs both states.
        const Json old_stop = stop;
        stop["departure_time"] = "10:30:00";
        HistoryManager history;
        history.push_events({std::make_shared<ChangeTrainStopEvent>("r1", "outbound", "t1", c.stop_idx, old_stop, stop)});

        // From here on stop must not be used, since the deletion may have erased or shifted what
        // it refers to.
        c.remove(project);
        EXPECT_EQ(history.undo(project), c.undoes);
        if (!c.undoes) {
            // A refused undo empties the history in both directions, so neither undo nor redo is
            // on offer afterwards.
            EXPECT_FALSE(history.can_undo());
            EXPECT_FALSE(history.can_redo());
            ASSERT_EQ(messages.messages.size(), 1u);
            // The expected text is chosen by the case's name, so renaming "edit after it" in the
            // table changes what is checked here.
            EXPECT_EQ(messages.messages[0].text, std::string(c.name) == "edit after it" ? moved : refused);
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST(NetworkDeletion, AnIdTheLookupNeverKnewStillPasses) {
    QuorelProject project = network();
    // No line has an entry called unknown and the lookup has no record of it either. That differs
    // from a deleted entry, whose id the lookup still holds, and validation lets it through.
    const Json stop = parse(R"({"segment_id": "s1", "station_entry_id": "unknown", "stop_idx": 9,
                                "arrival_time": null, "departure_time": "10:00:00"})");
    AddTrainStopEvent event("r1", "outbound", "t1", 4, stop);
    EXPECT_NO_THROW(event.validate_redo(project));
}

// --- Import ---------------------------------------------------------------------

TEST(NetworkImport, CopiesLinesWithNewEntriesAndOnlyTheMissingStations) {
    QuorelProject project = network();
    // The imported data overlaps the project in places. Entry id e1 is in use in both, C exists in
    // both with different names and tracks, G names a track 9 that its own list lacks, and H has
    // no station record at all.
    const QuorelProject other(parse(R"({
      "metadata": {"project_schema_version": "2026.10.001"},
      "entities": {
        "lines": [
          {"line_id": "X", "line_name": "X線", "line_color": "#ff0000", "agency_ids": ["ag"], "extra": 1,
           "station_entries": [
            {"station_entry_id": "e1", "station_id": "C", "station_number": "X01", "operating_kilometers": 0.0,
             "inbound_main_track": "3", "outbound_main_track": "1", "absolute_standard_running_time": 0},
            {"station_entry_id": "x2", "station_id": "G", "operating_kilometers": 2.5,
             "inbound_main_track": "1", "outbound_main_track": "9", "absolute_standard_running_time": 120},
            {"station_entry_id": "x3", "station_id": "H", "inbound_main_track": "7", "outbound_main_track": null}]},
          {"line_id": "Y", "station_entries": [
            {"station_entry_id": "y1", "station_id": "G", "inbound_main_track": "1", "outbound_main_track": "9"}]},
          {"line_id": "Z", "station_entries": [{"station_entry_id": "z1", "station_id": "K"}]}],
        "stations": {
          "C": {"station_id": "C", "station_name": "別のC", "tracks": [
            {"track_id": "1", "track_name": "1"}, {"track_id": "3", "track_name": "3"}]},
          "G": {"station_id": "G", "station_name": "G", "tracks": [{"track_id": "1", "track_name": "1番"}]},
          "K": {"station_id": "K", "station_name": "K"}}}})"));
    const Json lines_before = project.lines;
    const Json c_before = project.stations["C"];
    const Json routes_before = project.routes;

    // X and Y come from the other project. L1 is not in it and neither is "missing", so those two
    // ids change nothing. Z is there but is not asked for, so neither the line nor its station K
    // arrives.
    network_edits::import_lines(project, other, {"X", "Y", "L1", "missing"});

    EXPECT_EQ(project.lines_order, parse(R"(["L1", "L2", "X", "Y"])"));
    EXPECT_EQ(project.lines["L1"], lines_before["L1"]);
    EXPECT_EQ(project.lines["L2"], lines_before["L2"]);
    // The project's own C wins over the imported one: its name and its tracks 1 and 2 stay, and
    // track 3 is not added.
    EXPECT_EQ(project.stations["C"], c_before);
    EXPECT_EQ(project.routes, routes_before);
    EXPECT_EQ(keys_of(project.stations), (Ids{"A", "B", "C", "D", "E", "F", "G"}));
    EXPECT_EQ(project.stations["G"], other.stations.at("G"));

    const Json& x = project.lines["X"];
    EXPECT_EQ(x["line_color"], "#ff0000");
    EXPECT_EQ(x["agency_ids"], parse(R"(["ag"])"));
    // A field with no special meaning here is carried over with the line.
    EXPECT_EQ(x["extra"], 1);
    struct Expected {
        const char* station;
        // Json rather than strings, so that null can stand for a value the new entry does not
        // have.
        Json number, inbound, outbound, running;
    };
    // Main tracks are checked against a station the project already had, not against one that has
    // just been copied. So for C the inbound 3 becomes null and the outbound 1 stays, while G
    // keeps 9 although its track list has no such id.
    const Expected expected_x[] = {
        // C is the project's own: only its track 1 survives.
        {"C", "X01", nullptr, "1", 0},
        // G was copied: its tracks as they stand.
        {"G", nullptr, "1", "9", 120},
        // H is in neither project: no station, the copied tracks.
        {"H", nullptr, "7", nullptr, nullptr},
    };
    // Shared by the checks of both lines, so an id given out twice is caught even when the two
    // entries are on different lines.
    std::set<std::string> new_ids;
    const auto check = [&](const Json& entry, const Expected& e) {
        SCOPED_TRACE(e.station);
        // The new entry has these seven keys in this order, even where the source left some out;
        // x2, for example, has no station_number and gets null.
        EXPECT_EQ(keys_of(entry), (Ids{"station_entry_id", "station_id", "station_number", "operating_kilometers",
                                       "inbound_main_track", "outbound_main_track",
                                       "absolute_standard_running_time"}));
        const std::string id = text_of(find(entry, "station_entry_id"));
        EXPECT_EQ(id.size(), 12u);
        EXPECT_TRUE(new_ids.insert(id).second);
        // A fresh id also keeps clear of the source project's ids. Keeping e1 from X would have
        // clashed with e1 on L1.
        EXPECT_FALSE(find(other.station_entry_to_station_id, id));
        // The new id must be entered in the project's lookup as well as in the line.
        EXPECT_EQ(project.station_entry_to_station_id[id], e.station);
        EXPECT_EQ(entry["station_id"], e.station);
        EXPECT_EQ(entry["station_number"], e.number);
        // Distances are not taken over, though the source has 0.0 and 2.5; running times are.
        EXPECT_TRUE(entry["operating_kilometers"].is_null());
        EXPECT_EQ(entry["inbound_main_track"], e.inbound);
        EXPECT_EQ(entry["outbound_main_track"], e.outbound);
        EXPECT_EQ(entry["absolute_standard_running_time"], e.running);
    };
    ASSERT_EQ(x["station_entries"].size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        check(x["station_entries"][i], expected_x[i]);
    // The second line meets the station the first one copied.
    ASSERT_EQ(project.lines["Y"]["station_entries"].size(), 1u);
    // y1 names the same tracks as x2, but by now G belongs to the project, so track 9 is checked
    // and becomes null. The result thus depends on X being imported before Y.
    check(project.lines["Y"]["station_entries"][0], {"G", nullptr, "1", nullptr, nullptr});
}

// --- Running times ----------------------------------------------------------------

struct TrainStop {
    int entry;  // index into the line's entries
    // A null pointer in either time becomes a JSON null, meaning that no time was entered.
    const char* arrival;
    const char* departure;
    // The cases below use 0 for a pass and -1 for an operational stop. The default of 1 is left
    // out of the JSON, so most stops there have no stop_type key.
    int stop_type = 1;
    // Puts the stop on line M, whose entries name the same stations as those of L.
    bool other_line = false;
};

// One line of the given stations and one route over it; each train is a list
// of stops. A second line "M" over the same stations has a segment of its own.
QuorelProject estimation_project(const std::vector<std::string>& stations,
                                 const std::vector<std::vector<TrainStop>>& trains) {
    Json data = parse(R"({"metadata": {"project_schema_version": "2026.10.001"},
                          "entities": {"lines": [], "stations": {}, "routes": []}})");
    Json& entities = data["entities"];
    for (const char* line_id : {"L", "M"}) {
        Json line = parse(R"({"station_entries": []})");
        line["line_id"] = line_id;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            Json entry = Json::object();
            // Ids are the line id and the position, such as L0 or M2, so a TrainStop's index is
            // enough to name its entry.
            entry["station_entry_id"] = std::string(line_id) + std::to_string(i);
            entry["station_id"] = stations[i];
            // A value the estimate does not read as a result; the write test uses it to see that
            // line M was left alone.
            entry["absolute_standard_running_time"] = 7;
            line["station_entries"].push_back(entry);
            // Stations are keyed by id, so the list A, B, A gives three entries on a line but two
            // stations.
            entities["stations"][stations[i]] = Json{{"station_id", stations[i]}};
        }
        entities["lines"].push_back(line);
    }
    Json route = parse(R"({"route_id": "r", "line_segments": [
        {"segment_id": "sl", "line_id": "L"}, {"segment_id": "sm", "line_id": "M"}],
        "inbound_trains": {}, "outbound_trains": {}, "trains_by_diagram": {}})");
    for (std::size_t t = 0; t < trains.size(); ++t) {
        Json train = parse(R"({"stops": []})");
        for (const TrainStop& s : trains[t]) {
            Json stop = Json::object();
            stop["segment_id"] = s.other_line ? "sm" : "sl";
            stop["station_entry_id"] = (s.other_line ? "M" : "L") + std::to_string(s.entry);
            stop["arrival_time"] = s.arrival ? Json(s.arrival) : Json(nullptr);
            stop["departure_time"] = s.departure ? Json(s.departure) : Json(nullptr);
            // A stop without the key is thus what the estimate meets in the ordinary case, and it
            // must count as a normal stop.
            if (s.stop_type != 1)
                stop["stop_type"] = s.stop_type;
            train["stops"].push_back(stop);
        }
        // The direction plays no part: half the trains go each way.
        route[t % 2 ? "inbound_trains" : "outbound_trains"]["t" + std::to_string(t)] = train;
    }
    entities["routes"].push_back(route);
    return QuorelProject(std::move(data));
}

// The values are running totals in seconds from the first entry. A neighbouring pair takes the
// fastest run in each direction and, if both exist, their mean, with halves going to the even
// number: 300 and 301 give 300.5 and so 300, 301 and 302 give 302. With runs one way only, the
// fastest stands, as 280 does against 300. A missing arrival is replaced by the departure and the
// reverse, so 10:00:00 to 10:03:00 gives 180.
TEST(RunningTimeEstimate, TakesTheFastestRunsAndFallsBackOverNeighbours) {
    using V = std::vector<long long>;
    // The text says that some section lacks the times needed for the calculation.
    const char* missing = "基準運転時分の算出に必要な時刻が入力されていない区間が存在します";
    struct Case {
        const char* name;
        std::vector<std::string> stations;
        // The outer list is trains and the inner one their stops in running order. That order
        // gives the direction of a run; the list the builder files the train under does not.
        std::vector<std::vector<TrainStop>> trains;
        // One total per entry on success, beginning with 0. A failed estimate gives no values at
        // all, not a partial list.
        V values;
        const char* error = "";
    };
    // Pairs without a direct run fall back on neighbours. Rule b: A to C takes 600 and B to C 200,
    // so A to B is 400. Rule a: C to B 150 less C to A 100 leaves 50; with 200 instead it leaves
    // -50, which is kept. In the four-station case P to A takes 240, and its half, 120, fills both
    // P to C and C to A; half of 301 rounds to 150, making 390. For A, B, A the runs of 120 and
    // 180 count as two directions of one pair, so both sections get 150.
    const Case cases[] = {
        {"single entry", {"A"}, {}, {0}},
        {"300 and 301 round to even", {"A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, "10:05:00", nullptr}}, {{1, nullptr, "11:00:00"}, {0, "11:05:01", nullptr}}},
         {0, 300}},
        {"301 and 302", {"A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, "10:05:01", nullptr}}, {{1, nullptr, "11:00:00"}, {0, "11:05:02", nullptr}}},
         {0, 302}},
        {"one direction, the fastest", {"A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, "10:05:00", nullptr}}, {{0, nullptr, "11:00:00"}, {1, "11:04:40", nullptr}}},
         {0, 280}},
        {"arrival falls back on departure and back", {"A", "B"},
         {{{0, "10:00:00", nullptr}, {1, nullptr, "10:03:00"}}}, {0, 180}},
        {"a departure of midnight is a time", {"A", "B"}, {{{0, nullptr, "00:00:00"}, {1, "00:04:00", nullptr}}},
         {0, 240}},
        {"no upper bound", {"A", "B"}, {{{0, nullptr, "00:00:00"}, {1, "27:46:40", nullptr}}}, {0, 100000}},
        {"a pass ends no run; rule b", {"A", "B", "C"},
         {{{0, nullptr, "10:00:00"}, {1, nullptr, "10:04:00", 0}, {2, "10:10:00", nullptr}},
          {{1, nullptr, "12:00:00"}, {2, "12:03:20", nullptr}}},
         {0, 400, 600}},
        {"an operational stop counts", {"A", "B"}, {{{0, nullptr, "10:00:00", -1}, {1, "10:01:00", nullptr, -1}}},
         {0, 60}},
        {"a remembered stop without times gives nothing", {"A", "B"},
         {{{0, nullptr, nullptr}, {1, "10:05:00", nullptr}}}, {}, missing},
        {"other lines do not count", {"A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, "10:05:00", nullptr}},
          {{0, nullptr, "10:00:00", 1, true}, {1, "10:01:00", nullptr, 1, true}}},
         {0, 300}},
        {"rule a", {"C", "A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, "10:01:40", nullptr}},
          {{0, nullptr, "11:00:00"}, {1, nullptr, nullptr, 0}, {2, "11:02:30", nullptr}}},
         {0, 100, 150}},
        {"rule a may give less than zero", {"C", "A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, "10:03:20", nullptr}},
          {{0, nullptr, "11:00:00"}, {1, nullptr, nullptr, 0}, {2, "11:02:30", nullptr}}},
         {0, 200, 150}},
        {"rule d fills the next pair, rule c halves", {"P", "C", "A", "B"},
         {{{0, nullptr, "10:00:00"}, {1, nullptr, nullptr, 0}, {2, "10:04:00", nullptr}},
          {{1, nullptr, "11:00:00"}, {2, nullptr, nullptr, 0}, {3, "11:05:01", nullptr}}},
         {0, 120, 240, 390}},
        {"a station twice is one station", {"A", "B", "A"},
         {{{0, nullptr, "10:00:00"}, {1, "10:02:00", "10:02:00"}, {2, "10:05:00", nullptr}}}, {0, 150, 300}},
        {"no runs at all", {"A", "B"}, {{{0, nullptr, "10:00:00"}}}, {}, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuorelProject project = estimation_project(c.stations, c.trains);
        const network_edits::RunningTimeEstimate estimate = network_edits::estimate_running_times(project, "L");
        EXPECT_EQ(estimate.error, c.error);
        EXPECT_EQ(estimate.values, c.values);
    }
    // A line with no entries has a message of its own, saying that no stations are registered. A
    // single entry is no error and gives 0.
    QuorelProject empty = estimation_project({}, {});
    EXPECT_EQ(network_edits::estimate_running_times(empty, "L").error, "基準運転時分を計算すべき駅が登録されていません");

    QuorelProject project = estimation_project({"A", "B", "C"}, {});
    // Values go to the entries by position, and a negative one is stored as it is. Only the named
    // line changes: the same position on M still holds 7.
    network_edits::write_running_times(project, "L", {0, 5, -3});
    EXPECT_EQ(project.lines["L"]["station_entries"][2]["absolute_standard_running_time"], -3);
    EXPECT_EQ(project.lines["M"]["station_entries"][2]["absolute_standard_running_time"], 7);
}

// --- New records --------------------------------------------------------------------

TEST(NetworkRecords, NumberedTracksAndNewEntries) {
    QuorelProject project = network();
    Json station = network_edits::make_station("G", "G駅", "じー");
    // The range includes both ends. The number is used as track id and short name, and the suffix
    // is added for the full name with its trailing space intact.
    network_edits::add_numbered_tracks(station, 1, 3, "番 ");
    EXPECT_EQ(station["tracks_order"], parse(R"(["1", "2", "3"])"));
    EXPECT_EQ(station["tracks"]["2"], parse(R"({"track_id": "2", "track_name": "2番 ", "track_short_name": "2"})"));
    project.stations["G"] = station;
    Json none = network_edits::make_station("H", "", "");
    // A range that runs backwards, from 5 to 2, adds no tracks and leaves the list empty.
    network_edits::add_numbered_tracks(none, 5, 2, "番");
    EXPECT_TRUE(none["tracks"].empty());
    project.stations["H"] = none;

    // The station has to be in the project first, since the call gets just its id and takes the
    // main tracks from its record. The result is the new entry's id, or nothing if the line does
    // not exist.
    const auto g = network_edits::append_station_entry(project, "L1", "G");
    const auto h = network_edits::append_station_entry(project, "L1", "H");
    ASSERT_TRUE(g && h);
    EXPECT_FALSE(network_edits::append_station_entry(project, "nope", "G"));
    const Json& entries = project.lines["L1"]["station_entries"];
    // L1 had four entries, so G is at 4 and H at 5. Outbound gets the first track and inbound the
    // last, 1 and 3 for G; H has no tracks to choose from, so its outbound is null.
    EXPECT_EQ(entries[4]["outbound_main_track"], "1");
    EXPECT_EQ(entries[4]["inbound_main_track"], "3");
    EXPECT_TRUE(entries[5]["outbound_main_track"].is_null());
    EXPECT_EQ(project.station_entry_to_station_id[*g], "G");
    EXPECT_EQ(g->size(), 12u);
    network_checks::expect_nothing_dangles(project);
}

} // namespace
