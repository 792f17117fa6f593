/*
 * Checks what the timetable model hands to a view: display and edit texts, colours, stop types,
 * alignment, flags and row kinds. Each test builds a JSON document with network() and add_train(),
 * loads it into a Grid, calls show() to fill the model, and then asks the model for cells by row
 * number or row label. Most cells are checked in two forms, the shortened display text and the
 * full edit text. Documents with odd values, such as unknown ids, out-of-range numbers or two
 * stops at one position, fix what the model falls back to.
 */
#include <QColor>

#include <gtest/gtest.h>

#include "grid_fixture.h"

using grid_fixture::add_train;
using grid_fixture::Grid;
using grid_fixture::network;
using grid_fixture::stop;

namespace {

// Four trains of r1 outbound in d1, in this column order:
//   t1: type tx, in both diagrams, two operations (4 + 2 cars), no destination
//   t2: type ty (no colours), 8 cars, a destination of 10 characters
//   t3: no type, a continuing train, no stops
//   t4: times across midnight, a passing stop, a time of 100 hours
Json four_trains() {
    Json file = network();
    Json t1 = Json::parse(R"({"train_number": "101", "train_type_id": "tx", "named_train_number": 3, "note": "急ぎ"})");
    t1["stops"] = Json::array({stop("s1", "e_a", nullptr, "10:00:00"), stop("s1", "e_b", "10:10:00", "10:11:00"),
                               stop("s1", "e_c", "10:20:00", "10:20:00"), stop("s1", "e_d", "10:30:00", nullptr)});
    // The null car count and destination make the grid derive both: 4 + 2 = 6 cars from the
    // operations, and the last station, 丁, as destination.
    add_train(file, "r1", "outbound", "t1", t1, {"d1", "d2"},
              Json::parse(R"({"operations": [{"operation_id": "op4", "formation_is_reversed": false}, "op2"],
                              "car_count": null, "destination": null})"));
    // "op9" is no operation of the diagram and the second entry has a null id, so the car count of
    // 8 has to come from the record itself.
    add_train(file, "r1", "outbound", "t2", Json::parse(R"({"train_number": "202", "train_type_id": "ty"})"), {"d1"},
              Json::parse(R"({"car_count": 8, "destination": "0123456789", "operations": ["op9", {"operation_id": null}]})"));
    add_train(file, "r1", "outbound", "t3", Json::parse(R"({"train_number": "303"})"), {"d1"},
              Json::parse(R"({"subsequent_trains": [{"route_id": "r1", "direction": "outbound", "train_id": "t1"}]})"));
    Json t4 = Json::parse(R"({"train_number": "404", "note": "10:00"})");
    t4["stops"] = Json::array({stop("s1", "e_a", nullptr, "23:50:00"), stop("s1", "e_b", nullptr, nullptr),
                               stop("s1", "e_c", "00:10:00", "00:10:00"), stop("s2", "e_e", "00:05:00", "00:05:00", 0),
                               stop("s2", "e_f", "100:05:00", nullptr, -1)});
    add_train(file, "r1", "outbound", "t4", t4, {"d1"});
    return file;
}

// An unset role gives an invalid QVariant, which converts to an invalid QColor. isValid() being
// false therefore means that the model sets no colour at all.
QColor colour(const Grid& g, int row, int col, int role = Qt::ForegroundRole) {
    return g.model->data(g.cell(row, col), role).value<QColor>();
}

TEST(GridCells, HeaderRows) {
    Grid g(four_trains());
    g.show();
    struct Case {
        int row, col;
        const char *display, *edit;
    };
    // The unit is part of the display text only: "6両" is edited as "6" and "3号" as "3". A
    // destination longer than eight characters is cut for display, "0123456789" to "01234567..",
    // but edited whole.
    const Case cases[] = {
        {0, 0, "101", "101"},
        {1, 0, "(毎日)", "(毎日)"},
        {1, 1, "平", "平"},
        {2, 0, "A1+B7", "A1+B7"},
        {2, 1, "op9", "op9"},       // an operation the diagram lacks shows its id; a null id nothing
        {2, 2, "", ""},
        {3, 0, "6両", "6"},          // derived from the operations
        {3, 1, "8両", "8"},
        {3, 2, "", ""},
        {4, 0, "普", "普"},
        {4, 1, "快速", "快速"},      // no short name: the name
        {4, 2, "", ""},
        {5, 0, "3号", "3"},
        {5, 1, "", ""},
        {6, 0, "丁", "丁"},          // the terminal station
        {6, 1, "01234567..", "0123456789"},
        {6, 2, "(連続)", "(連続)"},
        {6, 3, "己己己己己己己己..", "己己己己己己己己己己"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        EXPECT_EQ(g.text(c.row, c.col), QString::fromUtf8(c.display));
        EXPECT_EQ(g.text(c.row, c.col, Qt::EditRole), QString::fromUtf8(c.edit));
    }
    // The note of t4 reads "10:00" like a time, so it would expose a model that applied the red
    // rule for times to the footer.
    const int note = g.model->footer_note_row();
    EXPECT_EQ(g.text(note, 0), "急ぎ");
    EXPECT_EQ(g.text(note, 3), "10:00");
    EXPECT_FALSE(colour(g, note, 3).isValid()) << "a note is never red";
    // t3 does have a continuing train, but this footer row leaves its text role unset.
    EXPECT_FALSE(g.model->data(g.cell(g.model->footer_continuing_row(), 2)).isValid());

    // A blank column shows nothing but the shown diagram's initial.
    const int blank = 4;
    // The four trains fill columns 0 to 3, so column 4 is the first placeholder.
    EXPECT_EQ(g.text(0, blank), "");
    EXPECT_EQ(g.text(1, blank), "平");
    EXPECT_EQ(g.text(6, blank), "");
}

TEST(GridCells, HeaderColours) {
    Grid g(four_trains());
    g.show();
    EXPECT_EQ(colour(g, 0, 0), QColor("#112233"));
    EXPECT_EQ(colour(g, 4, 0), QColor("#112233"));
    EXPECT_EQ(colour(g, 0, 1), QColor("#333333")) << "a type without colours";
    EXPECT_FALSE(colour(g, 0, 2).isValid()) << "no type";
    EXPECT_FALSE(colour(g, 1, 0).isValid());

    // One background is used for the whole column, sampled in header, station and note rows. A
    // type without colours gets white, while a train without a type gets no background.
    for (int row : {0, 3, 9, g.model->footer_note_row()}) {
        EXPECT_EQ(colour(g, row, 0, Qt::BackgroundRole), QColor("#eeeeff")) << row;
        EXPECT_EQ(colour(g, row, 1, Qt::BackgroundRole), QColor("#ffffff")) << row;
        EXPECT_FALSE(colour(g, row, 2, Qt::BackgroundRole).isValid()) << row;
    }

    // Derived values are grey so they can be told from stored ones: dark grey for the car count,
    // plain grey for the destination. The stored 8 cars and the stored destination in column 1
    // have no colour.
    EXPECT_EQ(colour(g, 3, 0), QColor(Qt::darkGray)) << "derived car count";
    EXPECT_FALSE(colour(g, 3, 1).isValid());
    EXPECT_EQ(colour(g, 3, 2), QColor(Qt::darkGray)) << "no car count at all";
    EXPECT_EQ(colour(g, 6, 0), QColor(Qt::gray)) << "derived destination";
    EXPECT_FALSE(colour(g, 6, 1).isValid());
    EXPECT_EQ(colour(g, 6, 2), QColor(Qt::gray));

    // The colours follow a change of type, and its undo.
    ASSERT_TRUE(g.edit(4, 2, "tx"));
    EXPECT_EQ(colour(g, 0, 2), QColor("#112233"));
    EXPECT_EQ(colour(g, 9, 2, Qt::BackgroundRole), QColor("#eeeeff"));
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_FALSE(colour(g, 0, 2).isValid());
    EXPECT_FALSE(colour(g, 9, 2, Qt::BackgroundRole).isValid());
}

// A type id that leads nowhere behaves like no type: the roles stay unset. That differs from an
// existing type without colours, which falls back to #333333 on white.
TEST(GridCells, ATypeThatDoesNotExistShowsNoTypeAndDefaultColours) {
    Json file = network();
    add_train(file, "r1", "outbound", "t", Json::parse(R"({"train_number": "9", "train_type_id": "gone"})"), {"d1"});
    Grid g(std::move(file));
    g.show();
    EXPECT_EQ(g.text(4, 0), "");
    EXPECT_EQ(g.text(4, 0, Qt::EditRole), "");
    EXPECT_EQ(g.text(0, 0), "9");
    for (int row : {0, 4})
        EXPECT_FALSE(g.model->data(g.cell(row, 0), Qt::ForegroundRole).isValid()) << row;
    for (int row : {0, 4, 9, g.model->footer_note_row()})
        EXPECT_FALSE(g.model->data(g.cell(row, 0), Qt::BackgroundRole).isValid()) << row;
}

TEST(GridCells, StationCells) {
    Grid g(four_trains());
    g.show();
    struct Case {
        const char* row;
        int col;
        const char *display, *edit;
        QColor fg;
        QVariant stop_type;
    };
    // Equals what value<QColor>() makes of an unset role, so it stands for "no colour" in the
    // table.
    const QColor none;
    // Type 0 and type -1 both turn the text grey. The red of 00:10 comes from comparing it with
    // 23:50 above: a time past midnight isn't counted as the next day. An invalid QVariant as stop
    // type means there's no stop, in contrast to a stop without times, which still has type 1.
    const Case cases[] = {
        {"甲 [発]", 0, "10:00", "10:00:00", none, 1},
        {"乙 [着]", 0, "10:10", "10:10:00", none, 1},
        {"乙 [発]", 0, "10:11", "10:11:00", none, 1},
        {"丁 [着]", 0, "10:30", "10:30:00", none, 1},
        {"丁 [発]", 0, "", "", none, QVariant()},          // no stop at the second segment's start
        {"甲 [発]", 3, "23:50", "23:50:00", none, 1},
        {"乙 [発]", 3, "", "", none, 1},                    // a stop without times
        {"丙", 3, "00:10", "00:10:00", QColor(Qt::red), 1}, // earlier than 23:50 above it: nothing wraps
        {"戊", 3, "00:05", "00:05:00", QColor(Qt::gray), 0},
        {"己己己己己己己己己己 [着]", 3, "100:05:00", "100:05:00", QColor(Qt::gray), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " col " << c.col);
        EXPECT_EQ(g.text(c.row, c.col), QString::fromUtf8(c.display));
        EXPECT_EQ(g.text(c.row, c.col, Qt::EditRole), QString::fromUtf8(c.edit));
        EXPECT_EQ(g.model->data(g.cell(c.row, c.col), Qt::ForegroundRole).value<QColor>(), c.fg);
        EXPECT_EQ(g.model->data(g.cell(c.row, c.col), StopTypeRole), c.stop_type);
    }
    EXPECT_FALSE(g.model->data(g.cell("甲 [発]", 0), TrackIdRole).isValid());
    EXPECT_FALSE(g.model->data(g.cell("丙", 0), StopTypeRole + 1).isValid());
}

TEST(GridCells, AStoredTimeOfEightCharactersShowsItsFirstFive) {
    // The length that counts is in characters, not in bytes or UTF-16 units. "𠀋𠀋:34:56" has eight
    // characters in ten UTF-16 units and is cut after the fifth; "ab時刻" has eight bytes but only
    // four characters and stays whole.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"10:00:00", "10:00"},
        {"１０：００：００", "１０：００"},   // eight characters, more bytes
        {"ab時刻", "ab時刻"},                 // eight bytes, four characters
        {"𠀋𠀋:34:56", "𠀋𠀋:34"},            // characters beyond 16 bits count once
        {"100:05:00", "100:05:00"},
    };
    Json file = network();
    int n = 0;
    for (const auto& c : cases) {
        Json master = Json::object();
        master["stops"] = Json::array({stop("s1", "e_c", c.stored, c.stored)});
        add_train(file, "r1", "outbound", "t" + std::to_string(n++), master, {"d1"});
    }
    Grid g(std::move(file));
    g.show();
    // Restarted so that the second loop rebuilds the same ids, t0 to t4, in the same order.
    n = 0;
    for (const auto& c : cases) {
        const int col = g.column("t" + std::to_string(n++));
        EXPECT_EQ(g.text("丙", col), QString::fromUtf8(c.shown)) << c.stored;
        EXPECT_EQ(g.text("丙", col, Qt::EditRole), QString::fromUtf8(c.stored)) << c.stored;
    }
}

TEST(GridCells, OfTwoStopsAtOnePositionTheFirstIsShown) {
    Json file = network();
    Json t = Json::object();
    // The two stops differ in type and time, so each role read below tells which of them was
    // taken.
    t["stops"] = Json::array({stop("s1", "e_c", "10:00:00", "10:00:00", 0), stop("s1", "e_c", "11:00:00", "11:00:00")});
    add_train(file, "r1", "outbound", "t", t, {"d1"});
    Grid g(std::move(file));
    g.show();
    ASSERT_EQ(g.master("t")["stops"].size(), 2u) << "both stay in the train";
    // The map goes from position to index in the stops list: positions 0 and 1 have no stop, and
    // position 2 points to stop 0. The second stop at that position has no entry of its own.
    EXPECT_EQ(g.master("t")["_stop_map"], Json::parse("[null, null, 0]"));
    EXPECT_EQ(g.text("丙", 0), "10:00");
    EXPECT_EQ(g.text("丙", 0, Qt::EditRole), "10:00:00");
    EXPECT_EQ(g.model->data(g.cell("丙", 0), StopTypeRole), QVariant(0));
}

// A time is red only when it's earlier than the nearest time above it, not the latest one so far:
// 09:30 is before 10:00 but follows 09:00 and stays uncoloured. The row without a time is skipped,
// so 09:20 is compared with 09:30.
TEST(GridCells, EarlierTimeRuleLooksOnlyAtTheNearestTimedRowAbove) {
    Json file = network();
    Json t = Json::object();
    // 10:00 | 09:00 (red) | 09:30 (not red: above it is 09:00) | – | 09:20 (red)
    t["stops"] = Json::array({stop("s1", "e_a", nullptr, "10:00:00"), stop("s1", "e_b", "09:00:00", "09:30:00"),
                              stop("s1", "e_d", "09:20:00", nullptr)});
    add_train(file, "r1", "outbound", "t", t, {"d1"});
    Grid g(std::move(file));
    g.show();
    const QColor red(Qt::red), none;
    EXPECT_EQ(g.model->data(g.cell("乙 [着]", 0), Qt::ForegroundRole).value<QColor>(), red);
    EXPECT_EQ(g.model->data(g.cell("乙 [発]", 0), Qt::ForegroundRole).value<QColor>(), none);
    EXPECT_EQ(g.model->data(g.cell("丁 [着]", 0), Qt::ForegroundRole).value<QColor>(), red);

    // Positions count stops along the route: A is 0, B 1, C 2 and the end of the first segment at
    // D 3. Both bounds of has_timed_position_between() are included, so (1, 1) finds B while (2,
    // 2) finds nothing at C.
    const ColumnTiming* timing = g.model->column_timing(0);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->first_timed_position, 0);
    EXPECT_EQ(timing->last_timed_position, 3);
    EXPECT_TRUE(timing->has_timed_position_between(1, 1));
    EXPECT_FALSE(timing->has_timed_position_between(2, 2));
    EXPECT_FALSE(timing->has_timed_position_between(4, 6));
    // A column without times is still a valid column and reports -1; a column that doesn't exist
    // gives a null pointer.
    const ColumnTiming* blank = g.model->column_timing(1);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->first_timed_position, -1);
    EXPECT_FALSE(g.model->column_timing(99));
}

// Numbers from a file that no int holds count as no value, never as whatever a
// cast makes of them.
TEST(GridCells, NumbersBeyondTheirRangeCountAsNoValue) {
    // "huge" exceeds any integer type, "float" is a whole number stored as 2.0, and "big" fits a
    // signed 64-bit integer once, though not when added to itself.
    Json file = network();
    Json& ops = file["entities"]["diagrams"][0]["operations"];
    ops["huge"] = Json::parse(R"({"operation_number": "H", "car_count": 1e30})");
    ops["float"] = Json::parse(R"({"operation_number": "F", "car_count": 2.0})");
    ops["big"] = Json::parse(R"({"operation_number": "G", "car_count": 9000000000000000000})");
    // With op4 at 4 cars, an unusable count adds 0 and gives "4両", the float adds 2 and gives
    // "6両", and the overflowing sum leaves the cell empty instead of showing a partial value.
    const struct {
        const char* name;
        Json operations;
        const char* shown;
    } car_cases[] = {
        {"a car count no integer holds counts 0", Json::array({"op4", "huge"}), "4両"},
        {"a whole float counts", Json::array({"op4", "float"}), "6両"},
        {"a sum that would overflow gives none", Json::array({"big", "big"}), ""},
    };
    // Values that no int can hold exactly are read as type 1, the ordinary stop, and aren't grey.
    // -1.0 is whole and counts as -1.
    const struct {
        const char* name;
        Json stop_type;
        int read;
        bool grey;
    } type_cases[] = {
        {"huge float", 1e30, 1, false},
        {"integer past int", 3000000000LL, 1, false},
        {"fraction", 0.5, 1, false},
        {"whole float", -1.0, -1, true},
    };
    int n = 0;
    for (const auto& c : car_cases)
        add_train(file, "r1", "outbound", "cars" + std::to_string(n++), Json::object(), {"d1"},
                  Json{{"operations", c.operations}, {"car_count", nullptr}});
    n = 0;
    for (const auto& c : type_cases) {
        Json master = Json::object();
        master["stops"] = Json::array({stop("s1", "e_c", "10:00:00", "10:00:00")});
        // Written as raw JSON so that each value keeps its number type, for instance 1e30 as a
        // float.
        master["stops"][0]["stop_type"] = c.stop_type;
        add_train(file, "r1", "outbound", "type" + std::to_string(n++), master, {"d1"});
    }
    Grid g(std::move(file));
    g.show();
    n = 0;
    for (const auto& c : car_cases)
        EXPECT_EQ(g.text(3, g.column("cars" + std::to_string(n++))), QString::fromUtf8(c.shown)) << c.name;
    n = 0;
    for (const auto& c : type_cases) {
        SCOPED_TRACE(c.name);
        const int col = g.column("type" + std::to_string(n++));
        EXPECT_EQ(g.model->data(g.cell("丙", col), StopTypeRole), QVariant(c.read));
        EXPECT_EQ(colour(g, g.row("丙"), col) == QColor(Qt::gray), c.grey);
    }
}

TEST(GridCells, OperatingDaysShortenBeyondFourDiagrams) {
    Json file = network();
    // Together with d1 and d2 this makes six diagrams, enough to have a train in five of them that
    // still doesn't run in all.
    for (const char* d : {"d3", "d4", "d5", "d6"}) {
        Json diagram = Json::object();
        diagram["diagram_id"] = d;
        diagram["diagram_initial"] = std::string("初") + d;
        file["entities"]["diagrams"].push_back(diagram);
        file["entities"]["routes"][0]["trains_by_diagram"][d] = Json::parse(R"({"outbound_trains": []})");
    }
    add_train(file, "r1", "outbound", "five", Json::object(), {"d1", "d2", "d3", "d4", "d5"});
    add_train(file, "r1", "outbound", "four", Json::object(), {"d1", "d3", "d4", "d6"});
    add_train(file, "r1", "outbound", "all", Json::object(), {"d1", "d2", "d3", "d4", "d5", "d6"});
    Grid g(std::move(file));
    g.show();
    // Five diagrams are cut after the third initial, four are written out. A train in all six
    // shows "(毎日)", so that case takes precedence over the shortening.
    EXPECT_EQ(g.text(1, g.column("five")), "平休初d3..");
    EXPECT_EQ(g.text(1, g.column("four")), "平初d3初d4初d6");
    EXPECT_EQ(g.text(1, g.column("all")), "(毎日)");
}

TEST(GridCells, DestinationCacheIsKeptUntilCleared) {
    Grid g(four_trains());
    g.show();
    EXPECT_EQ(g.text(6, 0), "丁");
    // Writes to the record directly, past the edit path, so the model isn't told. Code that
    // changes a destination this way has to call clear_destination_cache() before the cell shows
    // it.
    g.d_train("t1")["destination"] = "変更";
    EXPECT_EQ(g.text(6, 0), "丁") << "the shown text is cached";
    EXPECT_EQ(g.text(6, 0, Qt::EditRole), "変更") << "the edit text never is";
    g.model->clear_destination_cache();
    EXPECT_EQ(g.text(6, 0), "変更");
}

TEST(GridCells, HeadersFlagsAlignmentAndRowKinds) {
    Grid g(four_trains());
    g.show();
    TimetableModel& m = *g.model;
    const int station = g.row("乙 [着]");
    const int continuing = m.footer_continuing_row();
    const int note = m.footer_note_row();

    auto alignment = [&](int row) { return m.data(g.cell(row, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(); };
    EXPECT_EQ(alignment(0), Qt::AlignCenter);
    EXPECT_EQ(alignment(station), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(alignment(continuing), Qt::AlignCenter);
    EXPECT_EQ(alignment(note), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(m.headerData(station, Qt::Vertical, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(m.headerData(note, Qt::Vertical, Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

    const Qt::ItemFlags read_only = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    EXPECT_EQ(m.flags(QModelIndex()), Qt::ItemIsEnabled);
    // These rows have no in-place editor. The flags don't speak for setData(), which does accept a
    // new note.
    for (int row : {2, continuing, note})
        EXPECT_EQ(m.flags(g.cell(row, 0)), read_only) << row;
    for (int row : {0, 1, 3, 4, 5, 6, station})
        EXPECT_EQ(m.flags(g.cell(row, 0)), read_only | Qt::ItemIsEditable) << row;

    const char* kinds[] = {"train_number", "diagrams", "operations", "car_count", "train_type", "named_train_number",
                           "destination"};
    // Header rows are compared by value, while the station row below is compared as dumped text
    // and so also fixes the order of its keys.
    for (int row = 0; row < 7; ++row)
        EXPECT_TRUE(jsonutil::equal_by_value(m.get_row_info(row), Json{{"kind", kinds[row]}})) << row;
    EXPECT_EQ(m.get_row_info(station).dump(),
              R"({"kind":"station_time","stop_idx":1,"time_type":"arr","segment_id":"s1","station_entry_id":"e_b","station_id":"B"})");
    EXPECT_EQ(m.get_row_info(continuing)["kind"], "subsequent_trains");
    EXPECT_EQ(m.get_row_info(note)["kind"], "note");
    // A row outside the grid on either side gives the kind "unknown", so callers can test the kind
    // without a range check first.
    EXPECT_EQ(m.get_row_info(note + 1)["kind"], "unknown");
    EXPECT_EQ(m.get_row_info(-1)["kind"], "unknown");

    // The next editable cell is the one below in the same column; from the last row there's none,
    // and the index returned is invalid.
    EXPECT_EQ(m._get_next_editable_index(g.cell(0, 2)), g.cell(1, 2));
    EXPECT_FALSE(m._get_next_editable_index(g.cell(note, 2)).isValid());
    // index() yields an invalid index for a column past the end, and data() has to answer that
    // with an empty value.
    EXPECT_FALSE(m.data(m.index(0, m.columnCount())).isValid());
}

} // namespace
