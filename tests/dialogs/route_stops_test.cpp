/*
 * Checks how a route's train stops follow changes to its list of line segments, whether a segment
 * is edited, split or deleted through route_stops or the stored array is changed directly.
 * Projects are built from short texts, an Operation changes them, and the result is turned back
 * into the same kind of text for comparison. Further tests call the position matching directly,
 * compare the stops as the timetable model leaves them, and check that undo steps refuse to run
 * once the layout they were made for is gone. The helpers rely on fixed ids: one route r, one
 * diagram d1 and at most one train t per direction.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/route_layout.h"
#include "dialogs/route_stops.h"
#include "test_support.h"
#include "timetable/model.h"

namespace {

using test_support::parse;
using Stops = std::vector<std::string>;

// Line L: a, b, c, d, e (stations A..E). Line M: m1 (station C), m2, m3.
// A stop is written "segment entry arrival departure", "-" for null.
Json stop_of(const std::string& text) {
    // All four words must be present: a missing time would be read as an empty string, which is
    // not "-", and be stored as ":00".
    std::istringstream in(text);
    std::string segment, entry, arrival, departure;
    in >> segment >> entry >> arrival >> departure;
    Json stop = Json::object();
    stop["segment_id"] = segment;
    stop["station_entry_id"] = entry;
    stop["track_id"] = nullptr;
    // Times are given as hours and minutes and stored with seconds, so "10:05" becomes "10:05:00".
    stop["arrival_time"] = arrival == "-" ? Json(nullptr) : Json(arrival + ":00");
    stop["departure_time"] = departure == "-" ? Json(nullptr) : Json(departure + ":00");
    stop["stop_type"] = 1;
    return stop;
}

// Reverses stop_of: the first five characters of a time drop the seconds again. A time that is
// absent and one stored as null both read as "-", so a comparison of these texts cannot tell them
// apart. Track and stop type are left out.
std::string text_of_stop(const Json& stop) {
    const auto time = [&](const char* key) {
        const Json* t = jsonutil::find(stop, key);
        return t && t->is_string() ? t->get<std::string>().substr(0, 5) : std::string("-");
    };
    return jsonutil::text_of(jsonutil::find(stop, "segment_id")) + " " +
           jsonutil::text_of(jsonutil::find(stop, "station_entry_id")) + " " + time("arrival_time") + " " +
           time("departure_time");
}

// Holds bare pointers, so the strings must outlive every copy; the tests pass literals. Start and
// end are station entries and give the direction: "a" to "e" runs along line L, "e" to "a" against
// it.
struct Segment {
    const char* id;
    const char* line;
    const char* start;
    const char* end;
};

// Builds a whole project around route r. Lines L and M meet at station C, which is entry c on one
// and m1 on the other, so a route can change lines there.
QuorelProject route_project(const std::vector<Segment>& segments, const Stops& outbound, const Stops& inbound) {
    Json data = parse(R"({
      "metadata": {"project_schema_version": "2026.10.001"},
      "entities": {
        "lines": [
          {"line_id": "L", "station_entries": [
            {"station_entry_id": "a", "station_id": "A"}, {"station_entry_id": "b", "station_id": "B"},
            {"station_entry_id": "c", "station_id": "C"}, {"station_entry_id": "d", "station_id": "D"},
            {"station_entry_id": "e", "station_id": "E"}]},
          {"line_id": "M", "station_entries": [
            {"station_entry_id": "m1", "station_id": "C"}, {"station_entry_id": "m2", "station_id": "X"},
            {"station_entry_id": "m3", "station_id": "Y"}]}],
        "stations": {"A": {"station_id": "A"}, "B": {"station_id": "B"}, "C": {"station_id": "C"},
                     "D": {"station_id": "D"}, "E": {"station_id": "E"}, "X": {"station_id": "X"},
                     "Y": {"station_id": "Y"}},
        "routes": [{"route_id": "r", "line_segments": [], "outbound_trains": {}, "inbound_trains": {},
                    "trains_by_diagram": {"d1": {"outbound_trains": [], "inbound_trains": []}}}],
        "diagrams": [{"diagram_id": "d1", "operations": {}, "operation_groups": []}]}})");
    // This reference points into data and must not be used after data is moved into the project at
    // the end.
    Json& route = data["entities"]["routes"][0];
    for (const Segment& s : segments)
        route["line_segments"].push_back(
            Json{{"segment_id", s.id}, {"line_id", s.line}, {"start_station_entry", s.start}, {"end_station_entry", s.end}});
    // The pairs carry pointers to the two parameter lists. The key is the name of the train table
    // in the route as well as of the train list in the diagram, so one pass can fill both.
    for (const auto& [key, stops] : {std::pair{"outbound_trains", &outbound}, std::pair{"inbound_trains", &inbound}}) {
        // An empty list means that the direction has no train at all, not a train without stops.
        if (stops->empty())
            continue;
        Json train = parse(R"({"train_number": "1", "stops": []})");
        for (const std::string& s : *stops)
            train["stops"].push_back(stop_of(s));
        // The train's record is stored in the route under its id, while the diagram only lists
        // that id; both entries have to name the same "t".
        route[key]["t"] = train;
        route["trains_by_diagram"]["d1"][key].push_back(parse(R"({"train_id": "t", "operations": []})"));
    }
    // Arrival rows everywhere, so that loading leaves a train's last stop as written.
    for (auto& [id, station] : data["entities"]["stations"].items())
        station["show_arrival_time"] = true;
    return QuorelProject(std::move(data));
}

// Gives the stops in stored order, without sorting, so the expected lists also fix the order. A
// missing train and a train without stops both give an empty list.
Stops stops_of(const QuorelProject& project, const char* key) {
    Stops stops;
    const Json* train = jsonutil::find(project.routes.at("r").at(key), "t");
    if (train)
        for (const Json& stop : train->at("stops"))
            stops.push_back(text_of_stop(stop));
    return stops;
}

// Writes each segment as "id line start-end", for example "P L a-c", in the order of the route.
std::vector<std::string> segment_texts(const QuorelProject& project) {
    std::vector<std::string> texts;
    for (const Json& s : project.routes.at("r").at("line_segments"))
        texts.push_back(s.at("segment_id").get<std::string>() + " " + s.at("line_id").get<std::string>() + " " +
                        s.at("start_station_entry").get<std::string>() + "-" +
                        s.at("end_station_entry").get<std::string>());
    return texts;
}

using Operation = std::function<bool(QuorelProject&)>;

// Returns the edit as a callable to be run later on a project that does not exist yet. Everything
// is captured by value, because the parameters are gone by then. The index counts from zero in the
// route's segment list.
Operation edit(std::size_t index, Segment to) {
    return [=](QuorelProject& p) {
        return route_stops::edit_segment(
            p, "r", index,
            Json{{"segment_id", to.id}, {"line_id", to.line}, {"start_station_entry", to.start},
                 {"end_station_entry", to.end}});
    };
}
// The first part gets the id P and the second Q: splitting a segment a-e at c gives P a-c and Q
// c-e.
Operation split(std::size_t index, const char* at) {
    return [=](QuorelProject& p) { return route_stops::split_segment(p, "r", index, at, "P", "Q"); };
}
Operation erase(std::size_t index) {
    return [=](QuorelProject& p) { return route_stops::delete_segment(p, "r", index); };
}

// Each case gives a route with its trains, one operation, and the complete segments and stops
// expected afterwards. A split at c shows the pattern: the one stop "s c 10:05 10:06" becomes an
// arrival on P and a departure on Q. Inbound the train meets Q first, so there the arrival goes to
// Q and the departure to P.
TEST(RouteStops, RewritesTheStopsOfBothDirections) {
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        // Stops are written in the order the train runs, so an inbound list starts at the far end
        // of the route.
        Stops outbound, inbound;
        Operation operation;
        std::vector<std::string> segments_after;
        Stops outbound_after, inbound_after;
    };
    // The expected stops follow from where a train now starts and ends. Shortening a-e to a-c
    // drops d and e, and c, now the last outbound stop, keeps 10:05 but loses 10:06; inbound c is
    // the first stop and loses its arrival instead. Reversing a segment leaves the stored order
    // alone and only clears the times that no longer fit at the two ends. Deleting a middle
    // segment removes its junction stops that hold a single time, while those with both times stay
    // and still name the deleted segment.
    const std::vector<Case> cases = {
        {"split with a stop at the split station",
         {{"s", "L", "a", "e"}},
         {"s a - 10:00", "s c 10:05 10:06", "s e 10:10 -"},
         {"s e - 11:00", "s c 11:05 11:06", "s a 11:10 -"},
         split(0, "c"),
         {"P L a-c", "Q L c-e"},
         {"P a - 10:00", "P c 10:05 -", "Q c - 10:06", "Q e 10:10 -"},
         {"Q e - 11:00", "Q c 11:05 -", "P c - 11:06", "P a 11:10 -"}},
        {"split without a stop there",
         {{"s", "L", "a", "e"}},
         {"s a - 10:00", "s b 10:02 10:02", "s d 10:07 10:07", "s e 10:10 -"},
         {},
         split(0, "c"),
         {"P L a-c", "Q L c-e"},
         {"P a - 10:00", "P b 10:02 10:02", "Q d 10:07 10:07", "Q e 10:10 -"},
         {}},
        {"split of trains that end before the split station",
         {{"s", "L", "a", "e"}},
         {"s a - 10:00", "s b 10:02 -"},
         {"s e - 11:00", "s d 11:03 -"},
         split(0, "c"),
         {"P L a-c", "Q L c-e"},
         {"P a - 10:00", "P b 10:02 -"},
         {"Q e - 11:00", "Q d 11:03 -"}},
        {"edit to a shorter stretch",
         {{"s", "L", "a", "e"}},
         {"s a - 10:00", "s c 10:05 10:06", "s d 10:08 10:08", "s e 10:10 -"},
         {"s e - 11:00", "s c 11:05 11:06", "s a 11:10 -"},
         edit(0, {"s", "L", "a", "c"}),
         {"s L a-c"},
         {"s a - 10:00", "s c 10:05 -"},
         {"s c - 11:06", "s a 11:10 -"}},
        {"edit to the reverse keeps every stop",
         {{"s", "L", "a", "e"}},
         {"s a 09:59 10:00", "s c 10:05 10:06", "s e 10:10 10:11"},
         {"s e 10:59 11:00", "s c 11:05 11:06", "s a 11:10 11:11"},
         edit(0, {"s", "L", "e", "a"}),
         {"s L e-a"},
         {"s a 09:59 -", "s c 10:05 10:06", "s e - 10:11"},
         {"s e 10:59 -", "s c 11:05 11:06", "s a - 11:11"}},
        {"edit onto another line keeps the neighbour's junction stop",
         {{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}},
         {"s1 a - 10:00", "s1 c 10:05 -", "s2 c - 10:06", "s2 e 10:10 -"},
         {},
         edit(1, {"s2", "M", "m1", "m3"}),
         {"s1 L a-c", "s2 M m1-m3"},
         {"s1 a - 10:00", "s1 c 10:05 -"},
         {}},
        {"delete the middle of three",
         {{"s1", "L", "a", "b"}, {"s2", "L", "b", "d"}, {"s3", "L", "d", "e"}},
         {"s1 a - 10:00", "s1 b 10:02 -", "s2 b - 10:03", "s2 c 10:05 10:05", "s2 d 10:07 -", "s3 d - 10:08",
          "s3 e 10:10 -"},
         {"s3 e - 11:00", "s3 d 11:02 -", "s2 d - 11:03", "s2 c 11:05 11:05", "s2 b 11:07 -", "s1 b - 11:08",
          "s1 a 11:10 -"},
         erase(1),
         {"s1 L a-b", "s3 L d-e"},
         {"s1 a - 10:00", "s1 b 10:02 -", "s3 d - 10:08", "s3 e 10:10 -"},
         {"s3 e - 11:00", "s3 d 11:02 -", "s1 b - 11:08", "s1 a 11:10 -"}},
        {"delete the middle of three keeps the junction records it holds",
         {{"s1", "L", "a", "b"}, {"s2", "L", "b", "d"}, {"s3", "L", "d", "e"}},
         {"s1 a - 10:00", "s1 b 10:02 -", "s2 b 10:02 10:03", "s2 c 10:05 10:05", "s2 d 10:07 10:07",
          "s3 d - 10:08", "s3 e 10:10 -"},
         {"s3 e - 11:00", "s3 d 11:02 -", "s2 d 11:02 11:03", "s2 c 11:05 11:05", "s2 b 11:07 11:07",
          "s1 b - 11:08", "s1 a 11:10 -"},
         erase(1),
         {"s1 L a-b", "s3 L d-e"},
         {"s1 a - 10:00", "s1 b 10:02 -", "s2 b 10:02 10:03", "s2 d 10:07 10:07", "s3 d - 10:08", "s3 e 10:10 -"},
         {"s3 e - 11:00", "s3 d 11:02 -", "s2 d 11:02 11:03", "s2 b 11:07 11:07", "s1 b - 11:08", "s1 a 11:10 -"}},
        {"delete the only segment",
         {{"s", "L", "a", "e"}},
         {"s a - 10:00", "s c 10:05 10:06", "s e 10:10 -"},
         {"s e - 11:00", "s a 11:10 -"},
         erase(0),
         {},
         {},
         {}},
        // At a junction of two segments of one line, a train starting there
        // outbound (ending there inbound on the mirror) is matched to the
        // earlier segment's end.
        {"same-line junction: deleting the later segment keeps the starting stop",
         {{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}},
         {"s2 c - 10:00", "s2 d 10:02 10:02", "s2 e 10:05 -"},
         {"s1 c - 11:00", "s1 b 11:02 11:02", "s1 a 11:05 -"},
         erase(1),
         {"s1 L a-c"},
         {"s2 c - 10:00"},
         {"s1 c - 11:00", "s1 b 11:02 11:02", "s1 a 11:05 -"}},
        {"same-line junction: a no-op edit of the earlier segment changes nothing",
         {{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}},
         {"s2 c - 10:00", "s2 e 10:05 -"},
         {"s2 e - 10:50", "s2 c 10:55 -", "s1 c - 11:00", "s1 a 11:05 -"},
         edit(0, {"s1", "L", "a", "c"}),
         {"s1 L a-c", "s2 L c-e"},
         {"s2 c - 10:00", "s2 e 10:05 -"},
         {"s2 e - 10:50", "s2 c 10:55 -", "s1 c - 11:00", "s1 a 11:05 -"}},
        {"same-line junction: a no-op edit of the later segment changes nothing",
         {{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}},
         {"s1 a - 10:00", "s1 c 10:05 -"},
         {"s1 c - 11:00", "s1 a 11:05 -"},
         edit(1, {"s2", "L", "c", "e"}),
         {"s1 L a-c", "s2 L c-e"},
         {"s1 a - 10:00", "s1 c 10:05 -"},
         {"s1 c - 11:00", "s1 a 11:05 -"}},
        {"cross-line junction: deleting the branch keeps the arrival",
         {{"s1", "L", "a", "c"}, {"s2", "M", "m1", "m3"}},
         {"s1 a - 10:00", "s1 c 10:05 -", "s2 m1 - 10:06", "s2 m3 10:10 -"},
         {"s2 m3 - 11:00", "s2 m1 11:04 -", "s1 c - 11:05", "s1 a 11:10 -"},
         erase(1),
         {"s1 L a-c"},
         {"s1 a - 10:00", "s1 c 10:05 -"},
         {"s1 c - 11:05", "s1 a 11:10 -"}},
        {"out and back: deleting the way back",
         {{"s1", "L", "a", "e"}, {"s2", "L", "e", "a"}},
         {"s1 a - 10:00", "s1 c 10:05 10:05", "s1 e 10:10 -", "s2 e - 10:20", "s2 c 10:25 10:25", "s2 a 10:30 -"},
         {},
         erase(1),
         {"s1 L a-e"},
         {"s1 a - 10:00", "s1 c 10:05 10:05", "s1 e 10:10 -"},
         {}},
        {"out and back: splitting the way back",
         {{"s1", "L", "a", "e"}, {"s2", "L", "e", "a"}},
         {"s1 a - 10:00", "s1 c 10:05 10:05", "s1 e 10:10 -", "s2 e - 10:20", "s2 c 10:25 10:25", "s2 a 10:30 -"},
         {},
         split(1, "c"),
         {"s1 L a-e", "P L e-c", "Q L c-a"},
         {"s1 a - 10:00", "s1 c 10:05 10:05", "s1 e 10:10 -", "P e - 10:20", "P c 10:25 -", "Q c - 10:25",
          "Q a 10:30 -"},
         {}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to failure messages, since all cases share the same checks.
        SCOPED_TRACE(c.name);
        QuorelProject project = route_project(c.segments, c.outbound, c.inbound);
        // The operation changes the project in place, so the state to compare with has to be taken
        // first.
        const Json before = project.to_dict();
        const bool changed = c.operation(project);
        // The returned flag must agree with the data: true exactly when the project's content
        // differs. The no-op edits at the same-line junctions therefore have to return false.
        EXPECT_EQ(changed, !jsonutil::equal_by_value(project.to_dict(), before));
        EXPECT_EQ(segment_texts(project), c.segments_after);
        EXPECT_EQ(stops_of(project, "outbound_trains"), c.outbound_after);
        EXPECT_EQ(stops_of(project, "inbound_trains"), c.inbound_after);
    }
}

// The expected sequence lists the entries the route passes, with a junction counted once per
// segment. Segments a-c and c-a give a b c c b a, positions 0 to 5.
TEST(RouteStops, MatchingTakesTheFirstPositionPastTheCursor) {
    const QuorelProject project = route_project({{"s1", "L", "a", "c"}, {"s2", "L", "c", "a"}}, {}, {});
    const Json& segments = project.routes.at("r").at("line_segments");
    const auto sequence = route_stops::_get_expected_route_sequence(project, segments, false);
    ASSERT_EQ(sequence.size(), 6u);
    Json stops = Json::array();
    // The stops name a segment x that the route does not have and still match, so the station
    // entry alone decides.
    for (const char* s : {"x c - -", "x zz - -", "x a - -", "x c - -", "x c - -", "x b - -"})
        stops.push_back(stop_of(s));
    // c at 2; an unknown entry keeps the cursor; a after 2 is 5; c past 5: none; none again; b: none.
    EXPECT_EQ(route_stops::match_stops(stops, sequence), (std::vector<long long>{2, -1, 5, -1, -1, -1}));
    // Both ends of a range are inclusive. Segment 1 covers positions 3 to 5 in forward order; with
    // the last argument true the segments come in reverse, so it covers 0 to 2.
    EXPECT_EQ(route_stops::_get_segment_range_in_sequence(project, segments, 1, false), (std::pair<long long, long long>{3, 5}));
    EXPECT_EQ(route_stops::_get_segment_range_in_sequence(project, segments, 1, true), (std::pair<long long, long long>{0, 2}));
}

// Matches several positions past the cursor and at the end of a longer
// sequence, with stops whose keys come in any order.
TEST(RouteStops, MatchingReachesFarPositionsWhateverTheKeyOrder) {
    const QuorelProject project = route_project({{"s1", "L", "a", "e"}, {"s2", "L", "e", "a"}}, {}, {});
    const auto sequence =
        route_stops::_get_expected_route_sequence(project, project.routes.at("r").at("line_segments"), false);
    ASSERT_EQ(sequence.size(), 10u); // a b c d e e d c b a
    // Besides the key order, keys are missing here and one segment_id is a number, so matching
    // cannot rest on the other fields or on where a key stands.
    const Json stops = parse(R"([
        {"segment_id": "s1", "station_entry_id": "a"},
        {"station_entry_id": "d", "segment_id": "s1"},
        {"station_entry_id": "zz"},
        {"arrival_time": null, "station_entry_id": "b"},
        {"station_entry_id": "a", "segment_id": 5},
        {"segment_id": "s2", "station_entry_id": "e"}])");
    // d two past the cursor; b's first position lies behind the cursor, its
    // second four ahead; a at the very end; nothing is left for e.
    EXPECT_EQ(route_stops::match_stops(stops, sequence), (std::vector<long long>{0, 3, -1, 8, 9, -1}));
}

// Every stop as the grid leaves it after loading, per direction: entry,
// times, track and stop type.
std::map<std::string, Stops> grid_view(QuorelProject& project) {
    std::map<std::string, Stops> shown;
    // The model works on the project itself, and loading may rearrange or change the stored stops.
    // Calling this function is therefore a step that can alter the project, not just a look at it.
    TimetableModel model(&project);
    // The loop variable is a std::string so that "_trains" can be appended to it; two plain
    // character pointers cannot be added.
    for (const std::string direction : {"outbound", "inbound"}) {
        model.update_data("r", "d1", direction);
        // The result is used without a null check, so the project needs a train t in both
        // directions.
        const Json* train = jsonutil::find(project.routes.at("r").at(direction + "_trains"), "t");
        for (const Json& stop : train->at("stops")) {
            std::string row;
            for (const char* key : {"station_entry_id", "arrival_time", "departure_time", "track_id", "stop_type"})
                row += jsonutil::text_of(jsonutil::find(stop, key)) + "|";
            shown[direction].push_back(row);
        }
    }
    return shown;
}

// Every time of every stop with its entry, sorted, per direction.
std::map<std::string, Stops> times_of(QuorelProject& project) {
    // Leaving out the segment and sorting make the result independent of how times are spread over
    // stops. When a split turns "s1 b 10:02 10:02" into an arrival on P and a departure on Q, the
    // list still holds "b 10:02:00" twice.
    std::map<std::string, Stops> times;
    for (const std::string direction : {"outbound", "inbound"}) {
        for (const Json& stop : project.routes.at("r").at(direction + "_trains").at("t").at("stops"))
            for (const char* key : {"arrival_time", "departure_time"})
                if (const Json* t = jsonutil::find(stop, key); t && t->is_string())
                    times[direction].push_back(stop.at("station_entry_id").get<std::string>() + " " + t->get<std::string>());
        std::sort(times[direction].begin(), times[direction].end());
    }
    return times;
}

TEST(RouteStops, NothingIsLostThatTheUserDidNotRemove) {
    // Both trains have two stops at the junction c, one per segment, with the arrival on the first
    // and the departure on the second.
    const Stops outbound = {"s1 a - 10:00", "s1 b 10:02 10:02", "s1 c 10:05 -", "s2 c - 10:06", "s2 e 10:10 -"};
    const Stops inbound = {"s2 e - 11:00", "s2 d 11:02 11:02", "s2 c 11:05 -", "s1 c - 11:06", "s1 a 11:10 -"};
    struct Case {
        const char* name;
        Operation operation;
        // Tells whether the operation must leave the project's content and the grid exactly as
        // they were; the times are compared in every case.
        bool same_grid;
    };
    const Case cases[] = {
        {"no-op edit", edit(0, {"s1", "L", "a", "c"}), true},
        {"reorder there and back", [](QuorelProject& p) {
             // Swaps the segments in the stored array itself, without going through route_stops,
             // so no stop is adjusted at this point.
             auto& list = p.routes["r"]["line_segments"].get_ref<Json::array_t&>();
             std::swap(list[0], list[1]);
             return true;
         }, false},
        {"split", split(0, "b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuorelProject project = route_project({{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}}, outbound, inbound);
        // The first load may already change stored stops, so the times and the content are
        // recorded only after it. Recorded earlier, they could differ later for reasons that have
        // nothing to do with the operation.
        const std::map<std::string, Stops> before = grid_view(project);
        const std::map<std::string, Stops> times_before = times_of(project);
        const Json dict = project.to_dict();
        c.operation(project);
        if (c.same_grid) {
            EXPECT_TRUE(jsonutil::equal_by_value(project.to_dict(), dict));
            EXPECT_EQ(grid_view(project), before);
        }
        if (std::string(c.name) == "reorder there and back") {
            // Reordering touches no stop; the grid orders them when it loads.
            grid_view(project);
            auto& list = project.routes["r"]["line_segments"].get_ref<Json::array_t&>();
            // The second swap restores the order s1, s2. The next load must then give the very
            // view recorded at the start, although the load in between ran on the swapped layout.
            std::swap(list[0], list[1]);
            EXPECT_EQ(grid_view(project), before);
        }
        // Loads once more so that the times are compared after the grid has worked on the changed
        // layout, where a stop it could not place might get lost.
        grid_view(project);
        EXPECT_EQ(times_of(project), times_before);
    }
}

// A time typed into the grid, then a change of the route's layout: the older
// step no longer fits and fails with the route text, changing nothing.
TEST(RouteStops, AnOlderGridStepFailsOnceTheLayoutMoved) {
    test_support::MessageRecorder messages;
    struct Case {
        const char* name;
        const char* direction;
        Operation operation;
        // The expected result of the undo: true only where the layout is still the one the time
        // was typed into.
        bool undoes;
    };
    // Some of these operations go through route_stops and others change the array directly, so the
    // refusal cannot depend on route_stops having been called.
    const Case cases[] = {
        {"edit", "outbound", edit(0, {"s1", "L", "a", "b"}), false},
        {"split", "outbound", split(0, "b"), false},
        {"delete", "outbound", erase(0), false},
        {"reorder", "outbound",
         [](QuorelProject& p) {
             auto& list = p.routes["r"]["line_segments"].get_ref<Json::array_t&>();
             std::swap(list[0], list[1]);
             return true;
         },
         false},
        {"add", "inbound",
         [](QuorelProject& p) {
             // Inbound the segments run in reverse, so a segment appended to the list comes before
             // the existing ones in that direction.
             p.routes["r"]["line_segments"].push_back(Json{{"segment_id", "s3"}, {"line_id", "M"},
                                                           {"start_station_entry", "m1"}, {"end_station_entry", "m3"}});
             return true;
         },
         false},
        {"no layout change", "outbound", [](QuorelProject&) { return false; }, true},
        {"no layout change inbound", "inbound", [](QuorelProject&) { return false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all cases, so it is emptied here for the count of one message
        // to hold per case.
        messages.messages.clear();
        QuorelProject project = route_project({{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}},
                                              {"s1 a - 10:00", "s1 c 10:05 -", "s2 c - 10:06", "s2 e 10:10 -"},
                                              {"s2 e - 11:00", "s2 c 11:05 -", "s1 c - 11:06", "s1 a 11:10 -"});
        // Declared before the model, which keeps a pointer to it, so the model is destroyed first.
        HistoryManager history;
        TimetableModel model(&project, &history);
        model.update_data("r", "d1", c.direction);
        // The row is found by its header text, so the test does not depend on how the model
        // numbers its rows. If no header matches, -1 remains and the assertion stops the test
        // before an invalid index is used.
        int row = -1;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.headerData(r, Qt::Vertical).toString() == QStringLiteral("D [発]"))
                row = r;
        ASSERT_GE(row, 0);
        // Neither train stops at D, so this fills an empty cell. It must succeed and leave a step
        // in the history, or the undo below would return false for the wrong reason.
        ASSERT_TRUE(model.setData(model.index(row, 0), QStringLiteral("1030")));
        ASSERT_TRUE(history.can_undo());

        c.operation(project);
        // Reloading comes before the snapshot because it may itself change stops; any later
        // difference is then the work of the undo.
        model.update_data("r", "d1", c.direction);
        const Json before = project.to_dict();
        EXPECT_EQ(history.undo(project), c.undoes);
        if (!c.undoes) {
            // A refused step shows one message, leaves the project as it was, and does not stay in
            // the history to be tried again.
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].text, "運行系統情報が変更されたためこれ以上操作を元に戻すことができません");
            EXPECT_TRUE(jsonutil::equal_by_value(project.to_dict(), before));
            EXPECT_FALSE(history.can_undo());
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

// A whole train put back (undoing its removal, redoing its addition) must not
// bring stops on a segment the route no longer has.
TEST(RouteStops, ARestoredTrainNamingAVanishedSegmentFails) {
    test_support::MessageRecorder messages;
    // Runs once with s1 split away and once with the route unchanged, which ties the exception to
    // the vanished segment and not to the event as such.
    for (const bool split_first : {true, false}) {
        SCOPED_TRACE(split_first);
        QuorelProject project = route_project({{"s1", "L", "a", "c"}, {"s2", "L", "c", "e"}},
                                              {"s1 a - 10:00", "s1 c 10:05 -", "s2 c - 10:06", "s2 e 10:10 -"}, {});
        // Copied before the split, so this record still names s1 when the route has only P, Q and
        // s2.
        const Json m_train = project.routes["r"]["outbound_trains"]["t"];
        // The removal is never carried out and train t stays in the project; only the check that
        // precedes an undo is called.
        RemoveTrainEvent removed("r", "outbound", "t", Json::object(), m_train);
        if (split_first)
            route_stops::split_segment(project, "r", 0, "b", "P", "Q");
        if (split_first)
            EXPECT_THROW(removed.validate_undo(project), HistoryExecutionError);
        else
            EXPECT_NO_THROW(removed.validate_undo(project));
    }
}

} // namespace
