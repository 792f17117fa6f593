/*
 * Checks how the timetable model lays out station rows and what a reload writes into the train
 * records. The tests alter the JSON from network(), load it into a Grid, call show(), and compare
 * the model's rows or the records afterwards. Edits to the JSON have to come before the Grid is
 * built; later ones go through g.project and count from the next show(). Station rows, stop_idx
 * and _stop_map share one numbering, the index into full_stop_configs, so the layout tests at the
 * top fix the numbers the later tests use.
 */
#include <set>

#include <gtest/gtest.h>

#include "grid_fixture.h"

using grid_fixture::add_train;
using grid_fixture::Grid;
using grid_fixture::network;
using grid_fixture::stop;

namespace {

QStringList station_labels(const TimetableModel& model) {
    QStringList labels;
    for (const StationRow& row : model.station_rows)
        labels << row.name;
    return labels;
}

// Gives the position behind each station row. A repeated number is one stop shown as two rows: 1,
// 1 is 乙, while 3, 4 are two separate stops at 丁.
std::vector<int> row_positions(const TimetableModel& model) {
    std::vector<int> out;
    for (const StationRow& row : model.station_rows)
        out.push_back(row.stop_idx);
    return out;
}

TEST(GridLayout, OutboundRowsFollowTheSegmentsWithAJunctionOfTwoRows) {
    Grid g(network());
    g.show("r1", "d1", "outbound");
    const TimetableModel& m = *g.model;

    EXPECT_EQ(station_labels(m), (QStringList{"甲 [発]", "乙 [着]", "乙 [発]", "丙", "丁 [着]", "丁 [発]", "戊",
                                              "己己己己己己己己己己 [着]"}));
    EXPECT_EQ(row_positions(m), (std::vector<int>{0, 1, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m.station_rows[1].type, "arr");
    EXPECT_EQ(m.station_rows[2].type, "dep");
    // Seven rows of train details come first, then the eight station rows, then two closing rows:
    // 17 in all. Station rows therefore start at row 7, and the closing ones are found from the
    // bottom.
    EXPECT_EQ(m.rowCount(), 7 + 8 + 2);
    EXPECT_EQ(m.headerData(m.rowCount() - 2, Qt::Vertical).toString(), "連続する列車");
    EXPECT_EQ(m.headerData(m.rowCount() - 1, Qt::Vertical).toString(), "備考");
    EXPECT_EQ(m.headerData(0, Qt::Vertical).toString(), "列車番号");
    EXPECT_EQ(m.headerData(6, Qt::Vertical).toString(), "行き先");
    EXPECT_FALSE(m.headerData(0, Qt::Horizontal).isValid());

    // Line colour, and the default for a line without one.
    EXPECT_EQ(m.station_rows[0].line_color, "#aa0000");
    EXPECT_EQ(m.station_rows[5].line_color, "#333333");

    ASSERT_EQ(m.full_stop_configs.size(), 7u);
    struct Expected {
        const char *segment, *entry, *station, *line, *direction;
        std::optional<std::string> track;
        bool start, end;
    };
    // One station can differ between its two positions: D ends s1 on track d1 and starts s2 on x2,
    // because each segment brings its own entry and its own line.
    const Expected expected[] = {
        {"s1", "e_a", "A", "L1", "outbound", "1", true, false},
        {"s1", "e_b", "B", "L1", "outbound", "b1", false, false},
        {"s1", "e_c", "C", "L1", "outbound", std::nullopt, false, false},
        {"s1", "e_d", "D", "L1", "outbound", "d1", false, true},
        // s2 runs against L2's order: inbound relative to its line, inbound main tracks.
        {"s2", "e_d2", "D", "L2", "inbound", "x2", true, false},
        {"s2", "e_e", "E", "L2", "inbound", "ei", false, false},
        {"s2", "e_f", "F", "L2", "inbound", std::nullopt, false, true},
    };
    for (std::size_t p = 0; p < 7; ++p) {
        const StopConfig& c = m.full_stop_configs[p];
        const Expected& e = expected[p];
        SCOPED_TRACE(p);
        EXPECT_EQ(c.segment_id, e.segment);
        EXPECT_EQ(c.station_entry_id, e.entry);
        EXPECT_EQ(c.station_id, e.station);
        EXPECT_EQ(c.line_id, e.line);
        EXPECT_EQ(c.direction, e.direction);
        EXPECT_EQ(c.track_id, e.track);
        EXPECT_EQ(c.is_segment_start, e.start);
        EXPECT_EQ(c.is_segment_end, e.end);
    }
}

// The reversed walk mirrors the positions, p becoming 6 - p: F moves from 6 to 0 and 乙 from 1 to
// 5. Arrival rows still come before departure rows; only the two outer stations swap their marks.
TEST(GridLayout, InboundListsTheLastSegmentFirstEachWalkedFromItsEnd) {
    Grid g(network());
    g.show("r1", "d1", "inbound");
    const TimetableModel& m = *g.model;
    EXPECT_EQ(station_labels(m),
              (QStringList{"己己己己己己己己己己 [発]", "戊", "丁 [着]", "丁 [発]", "丙", "乙 [着]", "乙 [発]", "甲 [着]"}));
    EXPECT_EQ(row_positions(m), (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 6}));
    // s2 walked D'..F backwards is along L2's order; s1 walked D..A is against L1's.
    EXPECT_EQ(m.full_stop_configs[0].direction, "outbound");
    // Tracks turn with the direction along the line: E had ei when shown outbound and has eo now,
    // and D goes from d1 to d2.
    EXPECT_EQ(m.full_stop_configs[1].track_id, "eo");
    EXPECT_EQ(m.full_stop_configs[3].direction, "inbound");
    EXPECT_EQ(m.full_stop_configs[3].track_id, "d2");
    EXPECT_EQ(m.full_stop_configs[6].track_id, "2");
    // The flags follow the walk, not the stored ends. s2 starts at D but is left there when walked
    // backwards, so position 2 is its end and position 3 begins s1.
    EXPECT_TRUE(m.full_stop_configs[2].is_segment_end);
    EXPECT_TRUE(m.full_stop_configs[3].is_segment_start);
}

TEST(GridLayout, OddSegments) {
    Json file = network();
    Json& segments = file["entities"]["routes"][0]["line_segments"];
    // Four segments go in and four positions come out: one from "one", none from "lost" and
    // "noline", and B, C and D from "old" at positions 1 to 3.
    segments = Json::parse(R"([
        {"segment_id": "one", "line_id": "L1", "start_station_entry": "e_c", "end_station_entry": "e_c"},
        {"segment_id": "lost", "line_id": "L1", "start_station_entry": "e_a", "end_station_entry": "nowhere"},
        {"segment_id": "noline", "line_id": "L9", "start_station_entry": "e_a", "end_station_entry": "e_b"},
        {"segment_id": "old", "line_id": "L1", "start_station_entry": "B", "end_station_entry": "D"}
    ])");
    // segments refers into file, so it must not be used after this move.
    Grid g(std::move(file));
    g.show();
    const TimetableModel& m = *g.model;
    // A single entry is both ends; unknown entries and lines give nothing; a
    // segment naming stations finds their entries.
    EXPECT_EQ(station_labels(m), (QStringList{"丙 [発]", "乙 [発]", "丙", "丁 [着]"}));
    ASSERT_EQ(m.full_stop_configs.size(), 4u);
    EXPECT_TRUE(m.full_stop_configs[0].is_segment_start);
    EXPECT_TRUE(m.full_stop_configs[0].is_segment_end);
    EXPECT_EQ(m.full_stop_configs[1].station_entry_id, "e_b");
    EXPECT_EQ(m.full_stop_configs[1].segment_id, "old");
}

// Row 3 is 丙, after one row for 甲 and two for 乙. The line still has the entry, so the row stays
// and only its name falls back.
TEST(GridLayout, StationWithoutRecordShowsItsId) {
    Json file = network();
    file["entities"]["stations"].erase("C");
    Grid g(std::move(file));
    g.show();
    EXPECT_EQ(g.model->station_rows[3].name, "C");
}

TEST(GridLayout, NothingShownWithoutRouteOrDiagram) {
    Grid g(network());
    TimetableModel& m = *g.model;
    // Nine rows are the seven detail rows and the two closing rows with no stations between.
    EXPECT_EQ(m.rowCount(), 9);
    EXPECT_EQ(m.columnCount(), 0);
    for (auto [route, diagram] : {std::pair<const char*, const char*>{"", "d1"}, {"r1", ""}, {"nope", "d1"}}) {
        m.update_data(std::string(route), std::string(diagram), "outbound");
        EXPECT_EQ(m.rowCount(), 9) << route << "/" << diagram;
        EXPECT_EQ(m.columnCount(), 0);
        EXPECT_FALSE(m.data(m.index(0, 0)).isValid());
    }
    m.update_data(std::nullopt, std::nullopt, "outbound");
    EXPECT_FALSE(m.route_id.has_value());
    EXPECT_EQ(m.columnCount(), 0);
}

// The top-up counts the blanks already there: from 0 it adds 20, from 3 it adds 17, and from 25 it
// neither adds nor removes. The real train is not counted, hence the 1 in the column count.
TEST(GridPlaceholders, TopsBlankColumnsUpToTwenty) {
    for (int existing : {0, 3, 25}) {
        SCOPED_TRACE(existing);
        Json file = network();
        add_train(file, "r1", "outbound", "real", Json::object(), {"d1"});
        Grid g(std::move(file));
        // Blank columns left by an earlier reload (loading never makes any).
        Json& block = g.project->routes["r1"]["trains_by_diagram"]["d1"];
        // A blank goes into three places, like a real train: the diagram's records, the master
        // records and the order list. The false flag is what marks it as blank.
        for (int i = 0; i < existing; ++i) {
            const std::string id = "blank" + std::to_string(i);
            block["outbound_trains"][id] = Json::parse(R"({"to_be_saved": false})");
            g.project->routes["r1"]["outbound_trains"][id] = Json::object();
            block["outbound_trains_order"].push_back(id);
        }

        g.show();
        EXPECT_EQ(g.placeholders(), std::max(existing, 20));
        EXPECT_EQ(g.model->columnCount(), 1 + std::max(existing, 20));
        EXPECT_EQ(g.id_at(0), "real");
        // A set drops duplicates, so equal sizes prove that old and added blanks share no id.
        std::set<std::string> ids;
        for (const Json& id : g.model->train_ids())
            ids.insert(id.get<std::string>());
        EXPECT_EQ(ids.size(), g.model->train_ids().size()) << "placeholder ids are unique";

        g.show();
        EXPECT_EQ(g.placeholders(), std::max(existing, 20)) << "a second reload adds none";
    }
}

// A missing flag must not be read as false: real would then count towards the twenty, and the grid
// would have 20 columns instead of 21.
TEST(GridPlaceholders, ADiagramTrainWithoutTheFlagIsARealTrain) {
    Json file = network();
    add_train(file, "r1", "outbound", "real", Json::object(), {"d1"});
    Grid g(std::move(file));
    // Records made in memory by other editors may lack the flag.
    g.project->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["real"].erase("to_be_saved");
    g.show();
    EXPECT_EQ(g.model->columnCount(), 21) << "twenty placeholders besides it";
    EXPECT_EQ(g.placeholders(), 20);
}

TEST(GridPlaceholders, PlaceholderRecords) {
    Grid g(network());
    g.show();
    ASSERT_EQ(g.model->columnCount(), 20);
    const std::string id = g.id_at(0);
    EXPECT_EQ(id.size(), 16u);
    EXPECT_TRUE(jsonutil::equal_by_value(g.d_train(id), Json::parse(R"({"train_id": ")" + id + R"(",
        "operations": [], "car_count": null, "destination": null, "subsequent_trains": [], "to_be_saved": false})")));
    Json master = g.master(id);
    // The master record names d1 from the start, and its map is empty because it has no stops.
    EXPECT_TRUE(jsonutil::equal_by_value(master, Json::parse(R"({"train_number": "", "train_type_id": null,
        "named_train_number": null, "note": "", "stops": [], "_diagram_ids": ["d1"], "_stop_map": []})")));

    // The order list is the document's own: the grid's columns are it.
    EXPECT_EQ(&g.model->train_ids(), &g.project->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains_order"]);

    // Placeholders are never saved.
    const Json saved = g.project->to_dict();
    // The twenty blanks are still in the project here, so the empty list shows that to_dict()
    // leaves them out.
    EXPECT_TRUE(saved["entities"]["routes"][0]["trains_by_diagram"]["d1"]["outbound_trains"].empty());
}

TEST(GridPlaceholders, RouteWithoutBlockForTheDiagramShowsColumnsThatRefuseEdits) {
    Json file = network();
    file["entities"]["routes"][0]["trains_by_diagram"].erase("d2");
    Grid g(std::move(file));
    g.show("r1", "d2");
    TimetableModel& m = *g.model;
    EXPECT_EQ(m.columnCount(), 20);
    EXPECT_FALSE(g.project->routes["r1"]["trains_by_diagram"].contains("d2")) << "no block is made";
    EXPECT_TRUE(g.project->routes["r1"]["outbound_trains"].empty()) << "no master trains are made";
    // One edit names a station row and the other gives the index of the train number row; both
    // report false. The move reports nothing here, so the empty undo history is the check on it.
    EXPECT_FALSE(g.edit("丙", 0, "930"));
    EXPECT_FALSE(g.edit(0, 0, "101"));
    m.move_train(0, 3);
    EXPECT_FALSE(g.history.can_undo());
}

// Stops name their place by segment and entry, and a reload turns that into stop_idx. Five go in
// out of order and four come out, at positions 0, 1, 5 and 6.
TEST(GridNormalisation, StopsAreKeyedSortedAndTrimmedToTheLayout) {
    Json file = network();
    Json master = Json::object();
    master["stops"] = Json::array({
        stop("s2", "e_e", "10:40:00", "10:41:00"),
        stop("s1", "e_a", "09:58:00", "10:00:00"),           // start: loses its arrival
        stop("gone", "e_c", "10:20:00", "10:20:00"),         // segment not on the route: dropped
        stop("s1", "e_b", "", "10:11:00"),                   // empty text becomes null
        stop("s2", "e_f", "10:50:00", "10:51:00"),           // end: loses its departure
    });
    // The empty destination sits in the diagram train, so the change from empty text to null is
    // tested on both kinds of record.
    add_train(file, "r1", "outbound", "t", master, {"d1"}, Json::parse(R"({"destination": ""})"));
    add_train(file, "r1", "outbound", "other_diagram", Json::parse(R"({"stops": [
        {"segment_id": "s1", "station_entry_id": "e_c", "departure_time": "11:00:00"},
        {"segment_id": "x", "station_entry_id": "e_c", "departure_time": "11:00:00"}]})"), {"d2"});
    Grid g(std::move(file));
    g.show();

    const Json& stops = g.master("t")["stops"];
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_EQ(stops[0]["station_entry_id"], "e_a");
    EXPECT_EQ(stops[0]["stop_idx"], 0);
    EXPECT_TRUE(stops[0]["arrival_time"].is_null());
    EXPECT_EQ(stops[1]["stop_idx"], 1);
    EXPECT_TRUE(stops[1]["arrival_time"].is_null());
    EXPECT_EQ(stops[2]["stop_idx"], 5);
    EXPECT_EQ(stops[3]["stop_idx"], 6);
    EXPECT_TRUE(stops[3]["departure_time"].is_null());
    EXPECT_EQ(stops[3]["arrival_time"], "10:50:00");
    // Entry p is the index in stops of the stop at position p, or null where there is none.
    // Position 5 holds 2 because e_e is the third stop after sorting.
    EXPECT_TRUE(jsonutil::equal_by_value(g.master("t")["_stop_map"], Json::parse("[0, 1, null, null, null, 2, 3]")));
    EXPECT_TRUE(g.d_train("t")["destination"].is_null());

    // Every master train of the route and direction is re-keyed, whatever diagram holds it.
    const Json& other = g.master("other_diagram")["stops"];
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0]["stop_idx"], 2);
}

TEST(GridNormalisation, InboundStopsAreKeyedToTheInboundPositions) {
    Json file = network();
    Json master = Json::object();
    // Inbound positions: F 0 | E 1 | D' 2 (end) | D 3 (start) | C 4 | B 5 | A 6 (end)
    master["stops"] = Json::array({
        stop("s1", "e_a", "11:00:00", "11:00:00"),  // the last position: loses its departure
        stop("s1", "e_b", "10:40:00", "10:41:00"),
        stop("s2", "e_f", "10:00:00", "10:00:00"),  // the first position: loses its arrival
        stop("s1", "e_d", "10:30:00", "10:31:00"),  // the start of the second walked segment: loses its arrival
    });
    add_train(file, "r1", "inbound", "t", master, {"d1"});
    Grid g(std::move(file));
    g.show("r1", "d1", "inbound");
    Json summary = Json::array();
    for (const Json& s : g.master("t")["stops"])
        summary.push_back(Json::array({s["stop_idx"], s["arrival_time"], s["departure_time"]}));
    EXPECT_EQ(summary, Json::parse(R"([[0, null, "10:00:00"], [3, null, "10:31:00"], [5, "10:40:00", "10:41:00"],
                                       [6, "11:00:00", null]])"));
    EXPECT_EQ(g.master("t")["_stop_map"], Json::parse("[0, null, null, 1, null, 2, 3]"));
    EXPECT_EQ(g.text("己己己己己己己己己己 [発]", 0), "10:00");
    EXPECT_EQ(g.text("乙 [着]", 0), "10:40");
    EXPECT_EQ(g.text("甲 [着]", 0), "11:00");
}

TEST(GridNormalisation, StopMapStaysCurrentAcrossReloadsAndFollowsChanges) {
    Json file = network();
    Json master = Json::object();
    master["stops"] = Json::array({stop("s1", "e_a", nullptr, "10:00:00"), stop("s1", "e_c", nullptr, "10:20:00")});
    add_train(file, "r1", "outbound", "t", master, {"d1"});
    Grid g(std::move(file));
    g.show();
    // The map ends at the last position that has a stop, 2 here, instead of covering all seven.
    EXPECT_TRUE(jsonutil::equal_by_value(g.master("t")["_stop_map"], Json::parse("[0, null, 1]")));

    // Someone changes the list behind the map; the next re-keying repairs it.
    Json& stops = g.master("t")["stops"];
    // Put in front, the new stop shifts the others, so the old map would give e_e for position 0.
    // It belongs at 5, and the next show() sorts it to the end.
    stops.insert(stops.begin(), stop("s2", "e_e", "10:40:00", "10:41:00"));
    g.show();
    EXPECT_TRUE(jsonutil::equal_by_value(g.master("t")["_stop_map"], Json::parse("[0, null, 1, null, null, 2]")));
    EXPECT_EQ(g.text("戊", 0), "10:41");

    // Shown inbound, the outbound trains are left alone.
    g.show("r1", "d1", "inbound");
    // In the inbound layout 戊 is position 1, so the 5 shows that the outbound record kept its own
    // keys.
    EXPECT_EQ((*g.project->find_master_train("r1", "outbound", "t"))["stops"][2]["stop_idx"], 5);
}

TEST(GridNormalisation, OfSeveralCandidatesTheFirstThatFitsIsTaken) {
    // A route that runs the same segment twice gives each of its entries two
    // positions; a stop's times decide which one it belongs to.
    Json file = network();
    // The positions become A 0 (start), B 1 (end), B 2 (start), A 3 (end). With the id s1 used
    // twice, segment and entry leave two candidates: 1 and 2 for e_b, 0 and 3 for e_a.
    file["entities"]["routes"][0]["line_segments"] = Json::parse(R"([
        {"segment_id": "s1", "line_id": "L1", "start_station_entry": "e_a", "end_station_entry": "e_b"},
        {"segment_id": "s1", "line_id": "L1", "start_station_entry": "e_b", "end_station_entry": "e_a"}])");
    Json master = Json::object();
    master["stops"] = Json::array({
        stop("s1", "e_b", "10:00:00", nullptr),        // fits position 1 (an end) only
        stop("s1", "e_b", nullptr, "10:05:00"),        // an end takes no departure: position 2 (a start)
        stop("s1", "e_a", "10:30:00", "10:31:00"),     // fits neither end: the first candidate
    });
    add_train(file, "r1", "outbound", "t", master, {"d1"});
    Grid g(std::move(file));
    g.show();
    const Json& stops = g.master("t")["stops"];
    ASSERT_EQ(stops.size(), 3u);
    // The stop at e_a was given last, but its first candidate is position 0, so sorting brings it
    // to the front.
    EXPECT_EQ(stops[0]["stop_idx"], 0);
    EXPECT_EQ(stops[0]["station_entry_id"], "e_a");
    EXPECT_EQ(stops[1]["stop_idx"], 1);
    EXPECT_EQ(stops[2]["stop_idx"], 2);
}

} // namespace
