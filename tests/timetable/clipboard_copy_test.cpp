/*
 * Copies cells of the two-train grid and compares both forms put on the clipboard: plain text for
 * other programs and JSON for pasting back into a grid. The copied block is the smallest box
 * around the given cells, so indexes into "grid" count from the top left of that box and not from
 * the grid's first row. One test pastes the block back to show what its empty cells do.
 */
#include <gtest/gtest.h>

#include "clipboard_fixture.h"

using namespace clipboard_fixture;
using grid_fixture::Grid;

namespace {

TEST(ClipboardCopy, WritesTheExactBytesOfASmallBlock) {
    Grid g(two_trains());
    g.show();
    // Box rows 3-4 by columns 0-1; the car count of t2 is not selected.
    ASSERT_TRUE(g.model->copy_cells(cells(*g.model, {{kCars, 0}, {kType, 0}, {kType, 1}})));
    // Tabs separate columns and line breaks separate rows; the unselected car count of t2 leaves
    // an empty field. The type "ty" has an empty short name, so its full name is shown instead.
    EXPECT_EQ(clipboard()->text(), "4両\t\n普\t快速");
    const std::string expected =
        R"({"version": "1.0", "num_rows": 2, "num_cols": 2, "train_ids": ["t1", "t2"], "grid": [[)"
        R"({"kind": "car_count", "row_info": {"kind": "car_count"}, "value": 4, "track_id": null, "stop_type": null}, )"
        R"({"kind": "car_count", "row_info": {"kind": "car_count"}, "value": null, "track_id": null, "stop_type": null}], [)"
        R"({"kind": "train_type", "row_info": {"kind": "train_type"}, "value": "tx", "track_id": null, "stop_type": null, )"
        R"("train_type_info": {"train_type_id": "tx", "train_type_name": "普通", "train_type_short_name": "普", "train_name": null}}, )"
        R"({"kind": "train_type", "row_info": {"kind": "train_type"}, "value": "ty", "track_id": null, "stop_type": null, )"
        R"("train_type_info": {"train_type_id": "ty", "train_type_name": "快速", "train_type_short_name": "", "train_name": null}}]]})";
    // Compared as bytes, so key order and the spaces after colons and commas count as well as the
    // values.
    EXPECT_EQ(grid_bytes().toStdString(), expected);
}

TEST(ClipboardCopy, AStationCellCarriesItsStoredTimeTrackAndStopType) {
    Grid g(two_trains());
    g.show();
    ASSERT_TRUE(g.model->copy_cells(cells(*g.model, {{kA, 0}})));
    // The text drops the seconds, while the JSON cell below keeps the stored "08:00:00" with its
    // track and stop type.
    EXPECT_EQ(clipboard()->text(), "08:00");
    const Json cell = grid_data()["grid"][0][0];
    EXPECT_EQ(cell, Json::parse(R"({"kind": "station_time", "row_info": {"kind": "station_time", "stop_idx": 0,
        "time_type": "dep", "segment_id": "s1", "station_entry_id": "e_a", "station_id": "A"},
        "value": "08:00:00", "track_id": "1", "stop_type": 1})"));

    // A passing stop without times, and a position without a stop.
    ASSERT_TRUE(g.model->copy_cells(cells(*g.model, {{kC, 1}, {kE, 1}})));
    // The box runs from row kC = 10 to kE = 13 in one column, so grid[0] is C, grid[2] is the
    // unselected kDDep and grid[3] is E.
    const Json grid = grid_data()["grid"];
    EXPECT_EQ(grid[0][0]["value"], nullptr);
    EXPECT_EQ(grid[0][0]["stop_type"], 0);
    EXPECT_EQ(grid[2][0]["stop_type"], nullptr) << "an unselected cell";
    EXPECT_EQ(grid[3][0]["stop_type"], 1) << "no stop copies as stopping";
    EXPECT_EQ(grid[3][0]["track_id"], nullptr);
}

TEST(ClipboardCopy, TheBoxHoldsUnselectedCellsAsEmptyOnes) {
    Grid g(two_trains());
    g.show();
    // Two opposite corners span rows 7 to 9 and columns 0 to 1: six cells, of which four were not
    // selected.
    ASSERT_TRUE(g.model->copy_cells(cells(*g.model, {{kA, 0}, {kBDep, 1}})));
    EXPECT_EQ(clipboard()->text(), "08:00\t\n\t\n\t09:11");
    const Json data = grid_data();
    EXPECT_EQ(data["num_rows"], 3);
    EXPECT_EQ(data["num_cols"], 2);
    // Counts the cells in which value, track and stop type are all null. The test adds 0 or 1 for
    // each cell.
    int empty = 0;
    for (const Json& row : data["grid"])
        for (const Json& cell : row)
            empty += cell["value"].is_null() && cell["track_id"].is_null() && cell["stop_type"].is_null();
    EXPECT_EQ(empty, 4);

    // Pasted back, the unselected cells clear their targets.
    ASSERT_TRUE(g.model->paste_cells(g.model->index(kA, 0)));
    EXPECT_EQ(g.time("t1", 0, "departure_time"), "08:00:00");
    EXPECT_FALSE(g.stop_at("t1", 1)) << "left without times on its default track, the stop goes";
    EXPECT_TRUE(g.time("t2", 0, "departure_time").is_null());
    EXPECT_EQ(g.stop_at("t2", 0)->at("track_id"), "2") << "a stop on another track stays";
    EXPECT_TRUE(g.time("t2", 1, "arrival_time").is_null());
    EXPECT_EQ(g.time("t2", 1, "departure_time"), "09:11:00");
}

TEST(ClipboardCopy, HeaderAndFooterValuesAndTheirText) {
    Grid g(two_trains());
    g.show();
    ASSERT_TRUE(g.model->copy_cells(cells(*g.model, {{kNote, 0}, {kNote, 1}})));
    // A field with a line break or a quote is put in quotes and its inner quotes are doubled, so
    // the break inside the first note is not taken for a new row.
    EXPECT_EQ(clipboard()->text(), "\"上り\n注意\"\t\"say \"\"hi\"\"\"") << "fields with breaks and quotes are quoted";
    EXPECT_EQ(grid_data()["grid"][0][0]["value"], "上り\n注意");

    ASSERT_TRUE(g.model->copy_cells(cells(*g.model, {{kOps, 0}, {kDays, 1}, {kContinuing, 1}})));
    // The box starts at row kDays = 1, so kOps = 2 is found at index 1 and kContinuing = 15 at
    // index 14.
    const Json data = grid_data();
    EXPECT_EQ(data["train_ids"], Json::parse(R"(["t1", "t2"])"));
    EXPECT_EQ(data["grid"][1][0]["value"], Json::parse(R"([{"operation_id": "op4", "operation_number": "A1"}])"))
        << "the reversed formation is not copied";
    EXPECT_EQ(data["grid"][0][1]["value"], Json::parse(R"(["d1", "d2"])"));
    EXPECT_EQ(data["grid"][14][1]["value"], Json::array());
    EXPECT_EQ(clipboard()->text().split('\n').at(1), "A1\t");

    EXPECT_FALSE(g.model->copy_cells({})) << "nothing given";
    // Without a diagram and a route the model has no cells, so even the position 0, 0 gives
    // nothing to copy.
    g.model->update_data(std::nullopt, std::nullopt, "outbound");
    EXPECT_FALSE(g.model->copy_cells(cells(*g.model, {{0, 0}}))) << "nothing shown";
}

} // namespace
