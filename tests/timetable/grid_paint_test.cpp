/*
 * Checks what the timetable grid paints without drawing a pixel. A test puts trains into a JSON
 * timetable, builds a Grid from it, shows a route and then asks the grid_paint functions for the
 * mark, border, track text or linked-train lines of a row or column. Row numbers follow from the
 * route's stations, with seven header rows above them and two footer rows below, so a change to
 * the fixture's network shifts the constants used here. Splitting a station label is plain text
 * work and needs no grid.
 */
#include <gtest/gtest.h>

#include "grid_fixture.h"
#include "timetable/delegate.h"

using grid_fixture::add_train;
using grid_fixture::master_train;
using grid_fixture::Grid;
using grid_fixture::network;
using grid_fixture::stop;

namespace {

// r1 outbound rows (grid_fixture.h): 7 甲[発] 8 乙[着] 9 乙[発] 10 丙 11 丁[着] 12 丁[発] 13 戊 14 己[着],
// footers 15 and 16.
constexpr int kRowA = 7, kRowBArr = 8, kRowBDep = 9, kRowC = 10, kRowDArr = 11, kRowDDep = 12, kRowE = 13,
              kRowF = 14, kContinuing = 15, kNote = 16;

// Route r3 of three segments on line L1: A..B, B..C, C..D; positions A0 B1 | B2 C3 | C4 D5.
Json with_three_segment_route() {
    // The inner stations B and C each end one segment and begin the next, so they take two
    // positions: 3 segments with 2 ends give 6 positions for 4 stations. A stop therefore has to
    // name its segment as well as its entry, since e_b alone would fit both position 1 and
    // position 2.
    Json file = network();
    file["entities"]["routes"].push_back(Json::parse(R"({
      "route_id": "r3", "route_name": "三区間", "line_segments": [
        {"segment_id": "u1", "line_id": "L1", "start_station_entry": "e_a", "end_station_entry": "e_b"},
        {"segment_id": "u2", "line_id": "L1", "start_station_entry": "e_b", "end_station_entry": "e_c"},
        {"segment_id": "u3", "line_id": "L1", "start_station_entry": "e_c", "end_station_entry": "e_d"}],
      "outbound_trains": {}, "inbound_trains": {},
      "trains_by_diagram": {"d1": {"outbound_trains": [], "inbound_trains": []},
                            "d2": {"outbound_trains": [], "inbound_trains": []}}})"));
    return file;
}

// std::nullopt means that the cell has no mark at all, which is the answer for header rows and for
// columns past the end.
std::optional<QString> mark(Grid& g, int row, int column) {
    return grid_paint::placeholder_symbol(*g.model, row, column);
}

TEST(GridPaint, EmptyCellMarksFollowTheTrainsRunAndItsSegments) {
    Json file = with_three_segment_route();
    // Without a single timed stop there is no run to be inside of, so the whole column gets the
    // outside mark.
    add_train(file, "r3", "outbound", "none", master_train({}), {"d1"});
    // Timed at positions 0 and 5, with nothing in u2: u1 and u3 count as run over, while positions
    // 2 and 3 fall in a segment without a time.
    add_train(file, "r3", "outbound", "ends",
              master_train({stop("u1", "e_a", nullptr, "10:00:00"), stop("u3", "e_d", "10:30:00", nullptr)}), {"d1"});
    // One more stop, at position 3, gives u2 a time of its own. That alone turns the mark at
    // position 2 from "| |" into "ﾚ".
    add_train(file, "r3", "outbound", "via",
              master_train({stop("u1", "e_a", nullptr, "10:00:00"), stop("u2", "e_c", "10:10:00", "10:11:00"),
                      stop("u3", "e_d", "10:30:00", nullptr)}),
              {"d1"});
    Grid g(file);
    g.show("r3");
    // The positions in the table below index this list, so a different count would make the cases
    // meaningless and the test stops here.
    ASSERT_EQ(g.model->full_stop_configs.size(), 6u);
    const int none = g.column("none"), ends = g.column("ends"), via = g.column("via");

    struct Case {
        int column;
        int position;
        const char* expected;
    };
    // Every untimed row of the position, arrival and departure alike.
    const Case cases[] = {
        {none, 0, "・・"}, {none, 3, "・・"}, {none, 5, "・・"},
        {ends, 0, "・・"},                    // at the first timed position
        {ends, 1, "ﾚ"},                       // its segment holds the first time
        {ends, 2, "| |"}, {ends, 3, "| |"},  // a segment the train does not run over
        {ends, 4, "ﾚ"},                       // its segment holds the last time
        {ends, 5, "・・"},
        {via, 2, "ﾚ"}, {via, 3, "ﾚ"},         // passes the middle segment
    };
    for (const Case& c : cases) {
        // Station rows lie between the seven headers and the two footers. A position may own an
        // arrival and a departure row, so rows are matched by stop_idx instead of being computed
        // from the position.
        for (int row = 7; row < g.model->rowCount() - 2; ++row) {
            const StationRow* station = g.model->station_row_at(row);
            if (station->stop_idx != c.position)
                continue;
            if (!g.text(row, c.column).isEmpty())
                continue; // a timed cell shows its time, no mark
            EXPECT_EQ(mark(g, row, c.column), QString::fromUtf8(c.expected))
                << "column " << c.column << " position " << c.position << " row " << row;
        }
    }
    EXPECT_EQ(mark(g, 0, ends), std::nullopt) << "header rows have no mark";
    EXPECT_EQ(mark(g, 7, 50), std::nullopt) << "no column, no mark";
}

TEST(GridPaint, TheEmptyArrivalOfTheFirstAndDepartureOfTheLastTimedStationShowTheOutsideMark) {
    Json file = network();
    // The run goes from 乙 in s1 to 戊 in s2, across the junction 丁. Both segments hold a time, so
    // both rows of 丁 count as passed, while 己 lies beyond the last time.
    add_train(file, "r1", "outbound", "t",
              master_train({stop("s1", "e_b", nullptr, "10:00:00"), stop("s2", "e_e", "10:30:00", nullptr)}), {"d1"});
    Grid g(file);
    g.show();
    EXPECT_EQ(mark(g, kRowBArr, 0), "・・");
    // The cell text leaves out the seconds of the stored 10:00:00.
    EXPECT_TRUE(g.text(kRowBDep, 0) == "10:00");
    EXPECT_EQ(mark(g, kRowC, 0), "ﾚ");
    EXPECT_EQ(mark(g, kRowDArr, 0), "ﾚ");
    EXPECT_EQ(mark(g, kRowDDep, 0), "ﾚ");
    EXPECT_EQ(mark(g, kRowF, 0), "・・");
}

TEST(GridPaint, BordersSeparateHeadersStopsAndSegments) {
    Grid g(network());
    g.show();
    using B = grid_paint::Border;
    struct Case {
        int row;
        B::Style style;
        QRgb colour;
    };
    // QColor::rgba() includes the alpha byte, so the expected values need the leading ff of an
    // opaque colour.
    const QRgb light = 0xffdddddd, dark = 0xff999999;
    // A row stands for the line beneath it: the dark line of row 6 parts headers from stations,
    // and that of row 14 parts stations from footers.
    const Case cases[] = {
        {0, B::Solid, light},        {5, B::Solid, light},
        {6, B::Solid, dark},         // under 行き先
        {kRowA, B::None, 0},         // two positions of one segment
        {kRowBArr, B::Dashed, light},  // arrival and departure of one stop
        {kRowBDep, B::None, 0},      {kRowDArr, B::Solid, light},  // the junction: two segments
        {kRowE, B::None, 0},         {kRowF, B::Solid, dark},      // the last station row
        {kContinuing, B::Solid, light}, {kNote, B::Solid, dark},
    };
    for (const Case& c : cases) {
        const B border = grid_paint::bottom_border(*g.model, c.row);
        EXPECT_EQ(border.style, c.style) << "row " << c.row;
        // The 0 given as colour for borderless rows is a filler and is not compared.
        if (c.style != B::None)
            EXPECT_EQ(border.colour.rgba(), c.colour) << "row " << c.row;
    }
}

TEST(GridPaint, ARouteWithoutStationsHasItsHeaderBorderAboveTheFooters) {
    Json file = network();
    // With no segments there are no station rows, which leaves 7 headers + 2 footers = 9 rows. Row
    // 7 is 甲 in the full route and has no border there; here it is the first footer and needs a
    // light one, so the border has to follow the kind of row and not its number.
    file["entities"]["routes"][0]["line_segments"] = Json::array();
    Grid g(file);
    g.show();
    ASSERT_EQ(g.model->rowCount(), 9);
    EXPECT_EQ(grid_paint::bottom_border(*g.model, 6).colour.rgba(), 0xff999999);
    EXPECT_EQ(grid_paint::bottom_border(*g.model, 7).colour.rgba(), 0xffdddddd);
    EXPECT_EQ(grid_paint::bottom_border(*g.model, 8).colour.rgba(), 0xff999999);
}

TEST(GridPaint, TrackBoxShowsTheShortNameOfTheStopsTrack) {
    Json file = network();
    // The three trains cover a track id the station has, an id it lacks, and a train whose only
    // stop is at 乙, so that its 甲 cell has no stop to take a track from.
    add_train(file, "r1", "outbound", "on1", master_train({stop("s1", "e_a", nullptr, "10:00:00", 1, "1")}), {"d1"});
    add_train(file, "r1", "outbound", "on9", master_train({stop("s1", "e_a", nullptr, "10:00:00", 1, "9")}), {"d1"});
    add_train(file, "r1", "outbound", "bare", master_train({stop("s1", "e_b", nullptr, "10:00:00")}), {"d1"});
    Grid g(file);
    g.show();
    EXPECT_EQ(grid_paint::track_box_text(*g.model, kRowA, g.column("on1")), "1");
    EXPECT_EQ(grid_paint::track_box_text(*g.model, kRowA, g.column("on9")), "") << "no such track";
    EXPECT_EQ(grid_paint::track_box_text(*g.model, kRowA, g.column("bare")), "") << "no stop";
    TimetableDelegate delegate;
    // Whether a track can be edited depends on the station row: the same column answers yes at 甲
    // and no at 丙.
    EXPECT_TRUE(delegate._is_track_editable(g.cell(kRowA, 0), g.model.get()));
    EXPECT_FALSE(delegate._is_track_editable(g.cell(kRowC, 0), g.model.get()));
}

TEST(GridPaint, ContinuingTrainsShowAtMostThreeAndLeaveOutTheGoneOnes) {
    Json file = network();
    add_train(file, "r1", "inbound", "i1", master_train({}, "11"), {"d1"});
    add_train(file, "r1", "inbound", "i2", master_train({}, "12", "tx"), {"d1"});
    add_train(file, "r1", "inbound", "i3", master_train({}, ""), {"d1"});
    add_train(file, "r2", "outbound", "u1", master_train({}, "91", "ty"), {"d1"});
    auto ref = [](const char* route, const char* direction, const char* id) {
        return make_train_ref(route, direction, id);
    };
    Json five = Json::object();
    // The fourth reference and the repeated i1 in fifth place are cut off. The third, i3, has an
    // empty number and so shows the substitute text.
    five["subsequent_trains"] = Json::array({ref("r1", "inbound", "i1"), ref("r1", "inbound", "i2"),
                                             ref("r1", "inbound", "i3"), ref("r2", "outbound", "u1"),
                                             ref("r1", "inbound", "i1")});
    add_train(file, "r1", "outbound", "five", master_train({}), {"d1"}, five);
    Json gone = Json::object();
    // The cut to three comes before unresolved references are dropped: the first and third entries
    // fall away, and i2 in fourth place does not move up to fill the gap, which leaves one line.
    gone["subsequent_trains"] = Json::array({ref("r1", "inbound", "deleted"), ref("r2", "outbound", "u1"),
                                             ref("nowhere", "inbound", "i1"), ref("r1", "inbound", "i2")});
    add_train(file, "r1", "outbound", "gone", master_train({}), {"d1"}, gone);
    Grid g(file);
    g.show();

    const auto lines = grid_paint::linked_train_lines(*g.model, g.column("five"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "11");
    // i1 was given no train type and shows the default colour, while i2 takes the colour of its
    // type tx.
    EXPECT_EQ(lines[0].colour.name(), "#333333");
    EXPECT_EQ(lines[1].text, "12");
    EXPECT_EQ(lines[1].colour.name(), "#112233");
    EXPECT_EQ(lines[2].text, "(番号なし)");

    // Of the first three, the deleted train and the unknown route are left out.
    const auto left = grid_paint::linked_train_lines(*g.model, g.column("gone"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].text, "91");
}

TEST(GridPaint, MajorStationLabelsSplitIntoNameAndSuffix) {
    struct Case {
        const char* label;
        const char* name;
        const char* suffix;
    };
    // A bracketed part counts as the suffix at the end of the label but not at its start, and
    // spaces around the name are trimmed, however many there are.
    const Case cases[] = {
        {"乙 [着]", "乙", "[着]"}, {"乙  [発]", "乙", "[発]"}, {"乙", "乙", ""}, {" 乙 ", "乙", ""},
        {"[着]乙", "[着]乙", ""},
    };
    for (const Case& c : cases) {
        const grid_paint::MajorLabel parts = grid_paint::split_major_label(QString::fromUtf8(c.label));
        EXPECT_EQ(parts.name, QString::fromUtf8(c.name)) << c.label;
        EXPECT_EQ(parts.suffix, QString::fromUtf8(c.suffix)) << c.label;
    }
}

} // namespace
