/*
 * Tests the writing side of the timetable model: setData() for times, stop types, tracks and
 * header fields, batches of edits, and column moves. A test loads a document into a Grid, shows a
 * route, edits cells by row label or number, and then checks the document, the events of the
 * recorded step and the signals sent to views. An edit that changes nothing must return false and
 * leave document, history and signals alone; a successful one becomes one undo step unless a batch
 * collects several. Edits that turn placeholders into trains have the grid topped up on a later
 * event loop turn, which next_turn() brings about.
 */
#include <typeinfo>

#include <QColor>

#include <gtest/gtest.h>

#include "grid_fixture.h"
#include "test_support.h"

using grid_fixture::add_train;
using grid_fixture::Grid;
using grid_fixture::count_of;
using grid_fixture::network;
using grid_fixture::next_turn;
using grid_fixture::stop;

namespace {

// Positions of route r1 outbound (see grid_fixture.h).
enum Pos { kA = 0, kB = 1, kC = 2, kDEnd = 3, kDStart = 4, kE = 5, kF = 6 };

// Records the columns that dataChanged names, and model resets.
struct Signals {
    // The connections belong to the model and capture this object's address. A Signals must
    // therefore stay where it is while the model can emit, and it records only what happens after
    // its construction.
    explicit Signals(TimetableModel& m) {
        QObject::connect(&m, &QAbstractItemModel::dataChanged, &m,
                         [this](const QModelIndex& tl, const QModelIndex& br) {
                             // An invalid index is stored as -1, so a signal without a column
                             // remains distinguishable from column 0.
                             changed_columns.push_back(tl.isValid() ? tl.column() : -1);
                             // Overwritten by each signal; only the rows of the latest dataChanged
                             // are kept.
                             last_rows = {tl.row(), br.row()};
                         });
        QObject::connect(&m, &QAbstractItemModel::modelReset, &m, [this] { ++resets; });
        QObject::connect(&m, &TimetableModel::trainsReordered, &m, [this] { ++reordered; });
    }
    std::vector<int> changed_columns;
    std::pair<int, int> last_rows;
    int resets = 0;
    int reordered = 0;
};

// Refers into the undo stack itself, so it needs at least one recorded step and must be used
// before the next undo or edit.
const EventList& last_step(Grid& g) {
    return g.history.undo_stack().back();
}

// Both keys are written in any case: without a type the id is an explicit null, and without stops
// the list is empty. A train that lacks the list altogether has to be built by erasing the key.
Json timed_train(std::initializer_list<Json> stops, const char* type = nullptr) {
    Json m = Json::object();
    m["train_type_id"] = type ? Json(type) : Json(nullptr);
    m["stops"] = Json::array();
    for (const Json& s : stops)
        m["stops"].push_back(s);
    return m;
}

// --- Times ------------------------------------------------------------------

TEST(GridTimeEdit, TypingIntoAPlaceholderMakesItAndThoseBeforeItTrains) {
    Grid g(network());
    g.show();
    Signals s(*g.model);
    // Placeholders have ids of their own that they keep on becoming trains, so the column can
    // still be found by this id after the edit and the reload.
    const std::string id = g.id_at(2);

    // 丙 has a single row, so the typed "930" is read as 09:30:00 and goes into both times of the
    // stop.
    ASSERT_TRUE(g.edit("丙", 2, "930"));
    EXPECT_EQ(g.time(id, kC, "arrival_time"), "09:30:00");
    EXPECT_EQ(g.time(id, kC, "departure_time"), "09:30:00");
    EXPECT_EQ(g.text("丙", 2), "09:30");
    const std::string first = g.id_at(0), second = g.id_at(1), fourth = g.id_at(3);
    // A train can't have placeholders to its left, so columns 0 and 1 are converted along with the
    // edited column 2. The one to the right remains a placeholder.
    for (const std::string& t : {first, second, id})
        EXPECT_EQ(g.d_train(t)["to_be_saved"], true);
    EXPECT_EQ(g.d_train(fourth)["to_be_saved"], false);
    ASSERT_FALSE(s.changed_columns.empty());
    EXPECT_EQ(s.changed_columns.back(), 2);
    // The whole column is repainted and not only the edited cell, since one time can change the
    // destination, the colours and other times too.
    EXPECT_EQ(s.last_rows, std::make_pair(0, g.model->rowCount() - 1));

    // The grid is topped up on the next turn, not during the edit.
    EXPECT_EQ(g.model->columnCount(), 20);
    // Three columns are trains now, and the reload adds blanks until there are 20 again: 3 + 20 =
    // 23.
    next_turn();
    EXPECT_EQ(g.model->columnCount(), 23);
    EXPECT_EQ(g.placeholders(), 20);

    // Undo takes back the stop, but not the conversion: the three columns stay trains without
    // stops. Undoing a column move behaves differently and makes them placeholders again.
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(g.stop_at(id, kC), nullptr);
    EXPECT_TRUE(g.master(id)["stops"].empty());
    for (const std::string& t : {first, second, id})
        EXPECT_EQ(g.d_train(t)["to_be_saved"], true) << "the columns stay trains";
}

// One typed time with the stop's times before and after it. "none" and null differ here: null is
// an unset time of an existing stop, "none" means that there's no stop yet.
struct MirrorCase {
    const char* name;
    const char* row;
    int position;
    Json arrival_before, departure_before; // no stop when both are "none"
    const char* typed;
    Json arrival_after, departure_after;
};

TEST(GridTimeEdit, TheOtherTimeOfTheStopFollowsByRowKind) {
    const Json none = "none";
    const Json null = nullptr;
    // The row's kind decides what happens to the other time. An arrival row fills the departure
    // only where the station also has a departure row and that time is unset; a departure row
    // leaves the arrival alone; a single-row station sets and clears both. Text that can't be read
    // as a time counts as empty.
    const MirrorCase cases[] = {
        {"arrival row of a station with both rows fills the empty departure", "乙 [着]", kB, none, none, "1000",
         "10:00:00", "10:00:00"},
        {"... but keeps a departure that is set", "乙 [着]", kB, null, "10:05:00", "1000", "10:00:00", "10:05:00"},
        {"... and clearing the arrival leaves the departure", "乙 [着]", kB, "10:00:00", "10:05:00", "", null,
         "10:05:00"},
        {"arrival row at a segment end", "丁 [着]", kDEnd, none, none, "1000", "10:00:00", null},
        {"departure row at a segment start", "甲 [発]", kA, none, none, "1000", null, "10:00:00"},
        {"departure row of a station with both rows", "乙 [発]", kB, "09:58:00", null, "1000", "09:58:00",
         "10:00:00"},
        {"single-row station sets both", "丙", kC, none, none, "10:00", "10:00:00", "10:00:00"},
        {"single-row station clears both", "丙", kC, "10:00:00", "10:00:00", "", null, null},
        {"text that is no time clears like empty text", "丙", kC, "10:00:00", "10:00:00", "abc", null, null},
        {"full-width text", "丙", kC, none, none, "１０：１５", "10:15:00", "10:15:00"},
    };
    for (const MirrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        Json master = Json::object();
        // Gives the train a stop elsewhere on the route, so it's timed even in the cases that
        // start without a stop in the edited cell.
        master["stops"] = Json::array({stop("s2", "e_f", "11:00:00", nullptr)});
        // Only B and C can be given a stop beforehand, so a new case that starts with times has to
        // edit 乙 or 丙.
        if (c.arrival_before != none)
            master["stops"].push_back(stop("s1", c.position == kB ? "e_b" : "e_c", c.arrival_before,
                                           c.departure_before));
        add_train(file, "r1", "outbound", "t", master, {"d1"});
        Grid g(std::move(file));
        g.show();
        ASSERT_TRUE(g.edit(c.row, 0, c.typed));
        const Json* s = g.stop_at("t", c.position);
        ASSERT_TRUE(s) << "the stop stays, also without times";
        EXPECT_EQ((*s)["arrival_time"], c.arrival_after);
        EXPECT_EQ((*s)["departure_time"], c.departure_after);
        ASSERT_TRUE(g.history.undo(*g.project));
        // Where there was no stop, undo removes it again and the lookup gives null; otherwise the
        // former times must be back.
        EXPECT_EQ(g.time("t", c.position, "arrival_time"), c.arrival_before == none ? null : c.arrival_before);
        EXPECT_EQ(g.time("t", c.position, "departure_time"), c.departure_before == none ? null : c.departure_before);
    }
}

TEST(GridTimeEdit, RefusedTimeEditsChangeNothing) {
    Json file = network();
    add_train(file, "r1", "outbound", "t", timed_train({stop("s1", "e_c", "10:00:00", "10:00:00")}), {"d1"});
    Grid g(std::move(file));
    g.show();
    // A copy, so the comparison at the end isn't made against the record that was edited.
    const Json before = g.master("t");
    Signals s(*g.model);
    const std::string blank = g.id_at(3);

    // Clearing needs a stop to clear. Without one, neither empty nor unreadable text may create a
    // stop, because it would have no times.
    EXPECT_FALSE(g.edit("甲 [発]", 0, "abc")) << "no time into a cell without a stop";
    EXPECT_FALSE(g.edit("甲 [発]", 0, "")) << "empty text into a cell without a stop";
    // The comparison is made on the time and not on the typed text: "1000" and "10:00:00" both
    // mean what is stored already.
    EXPECT_FALSE(g.edit("丙", 0, "1000")) << "the same time";
    EXPECT_FALSE(g.edit("丙", 0, "10:00:00"));
    EXPECT_FALSE(g.edit("甲 [発]", 3, "abc"));
    EXPECT_TRUE(jsonutil::equal_by_value(g.master("t"), before));
    EXPECT_FALSE(g.history.can_undo());
    EXPECT_TRUE(s.changed_columns.empty());
    // A refused edit mustn't convert the placeholder either, so the check for a real change has to
    // come before the conversion.
    EXPECT_EQ(g.d_train(blank)["to_be_saved"], false);
}

TEST(GridTimeEdit, ATypedTimePutsTheDefaultTrackBack) {
    Json file = network();
    add_train(file, "r1", "outbound", "t", timed_train({stop("s1", "e_a", nullptr, "10:00:00", 1, "2")}), {"d1"});
    Grid g(std::move(file));
    g.show();
    // The stop was on track "2", and "1" is the track that belongs to this position. Typing a time
    // resets the track along with it.
    ASSERT_TRUE(g.edit("甲 [発]", 0, "1005"));
    EXPECT_EQ((*g.stop_at("t", kA))["track_id"], "1");
    // Puts the other track back directly in the document, without an undo step, so that clearing
    // the time starts from a track that isn't the default.
    const_cast<Json&>(*g.stop_at("t", kA))["track_id"] = "2";
    ASSERT_TRUE(g.edit("甲 [発]", 0, ""));
    EXPECT_EQ((*g.stop_at("t", kA))["track_id"], "1") << "also when the time is cleared";
}

TEST(GridTimeEdit, NewStopAtAJunctionOfOneLineTakesTheTypeOfItsOtherHalf) {
    Json file = network();
    // In r2 one line runs through B: position 1 is the end of segment t1 there and position 2 the
    // start of t2. Only the second half has a stop, of type 0.
    add_train(file, "r2", "outbound", "t", timed_train({stop("t2", "e_b", nullptr, "10:01:00", 0)}), {"d1"});
    Grid g(std::move(file));
    g.show("r2");
    ASSERT_TRUE(g.edit("乙 [着]", 0, "1000"));
    // The new stop would otherwise be of type 1. Taking over the 0 keeps both halves of the same
    // station call alike.
    EXPECT_EQ((*g.stop_at("t", 1))["stop_type"], 0);
    EXPECT_EQ(count_of<AddTrainStopEvent>(last_step(g)), 1);
}

// --- Auto-fill --------------------------------------------------------------

// Columns: ref (tx, the reference) | other (ty, timed at C) | gap (tx, no time at
// C) | edited (tx, untimed) | right (tx, right of it).
Json auto_fill_project() {
    // "ref" covers the special cases: a stop with neither time, a track set to the empty string,
    // and stops where no track is given.
    Json file = network();
    add_train(file, "r1", "outbound", "ref",
              timed_train({stop("s1", "e_a", nullptr, "09:40:00"), stop("s1", "e_c", "10:00:00", "10:00:00"),
                           stop("s1", "e_d", "10:30:00", nullptr), stop("s2", "e_d2", nullptr, nullptr, -1, "x9"),
                           stop("s2", "e_e", "10:40:00", "10:41:00", 0, "T"), stop("s2", "e_f", "10:50:00", nullptr, 1, "")},
                          "tx"),
              {"d1"});
    // "other" and "gap" both stand nearer to the edited train than "ref" does. The first has
    // another type and the second no time at C, so the search has to pass over both.
    add_train(file, "r1", "outbound", "other", timed_train({stop("s1", "e_c", "08:00:00", "08:00:00")}, "ty"), {"d1"});
    add_train(file, "r1", "outbound", "gap", timed_train({stop("s1", "e_a", nullptr, "07:00:00")}, "tx"), {"d1"});
    // A stop without times doesn't make the train a timed one, so auto-fill still applies to it.
    add_train(file, "r1", "outbound", "edited", timed_train({stop("s2", "e_e", nullptr, nullptr, 0)}, "tx"), {"d1"});
    add_train(file, "r1", "outbound", "right", timed_train({stop("s1", "e_c", "12:00:00", "12:00:00"),
                                                            stop("s1", "e_d", "12:10:00", nullptr)},
                                                           "tx"),
              {"d1"});
    return file;
}

TEST(GridAutoFill, CopiesTheLaterStopsOfTheNearestTrainOfTheSameTypeOnTheLeft) {
    Grid g(auto_fill_project());
    g.show();
    g.model->set_auto_fill_enabled(true);
    // "ref" leaves C at 10:00, so 10:15 means a shift of 15 minutes: D 10:30 becomes 10:45, E
    // 10:40 and 10:41 become 10:55 and 10:56, and F 10:50 becomes 11:05.
    ASSERT_TRUE(g.edit("丙", g.column("edited"), "1015"));

    // "ref" does have a stop at A, but only positions after the edited one are copied.
    EXPECT_EQ(g.stop_at("edited", kA), nullptr) << "earlier positions stay empty";
    EXPECT_EQ(g.time("edited", kC, "departure_time"), "10:15:00");
    EXPECT_EQ(g.time("edited", kDEnd, "arrival_time"), "10:45:00");
    EXPECT_EQ(g.time("edited", kF, "arrival_time"), "11:05:00");
    // A reference stop without a track gives the position's own.
    EXPECT_EQ((*g.stop_at("edited", kDEnd))["track_id"], "d1");
    // The empty string in the reference counts as no track, unlike the "x9" at D, which is copied
    // as it is.
    EXPECT_TRUE((*g.stop_at("edited", kF))["track_id"].is_null()) << "an empty track is no track";
    const Json* d_start = g.stop_at("edited", kDStart);
    ASSERT_TRUE(d_start) << "an untimed stop of the reference is copied too";
    EXPECT_EQ((*d_start)["stop_type"], -1);
    EXPECT_EQ((*d_start)["track_id"], "x9");
    EXPECT_TRUE((*d_start)["departure_time"].is_null());
    // A stop the train had already keeps its type and track, and gets the times.
    const Json* e = g.stop_at("edited", kE);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e)["arrival_time"], "10:55:00");
    EXPECT_EQ((*e)["departure_time"], "10:56:00");
    EXPECT_EQ((*e)["stop_type"], 0);
    EXPECT_TRUE((*e)["track_id"].is_null());
    // The stops stay sorted and keyed.
    int previous = -1;
    // Positions must rise strictly. This also rules out that the existing stop at E was doubled
    // instead of being given the times.
    for (const Json& s : g.master("edited")["stops"]) {
        EXPECT_GT(s["stop_idx"].get<int>(), previous);
        previous = s["stop_idx"].get<int>();
    }

    const EventList& step = last_step(g);
    EXPECT_EQ(count_of<AddTrainStopEvent>(step), 4); // C, D end, D start, F
    // E existed already, so it's changed and not added. All five events form one step, and a
    // single undo takes back the typed time together with the filled ones.
    EXPECT_EQ(count_of<ChangeTrainStopEvent>(step), 1);
    ASSERT_TRUE(g.history.undo(*g.project));
    ASSERT_EQ(g.master("edited")["stops"].size(), 1u);
    EXPECT_TRUE(g.master("edited")["stops"][0]["arrival_time"].is_null());
}

TEST(GridAutoFill, ReferenceTimeIsTheOtherTimeWhenTheEditedKindIsUnset) {
    Json file = network();
    add_train(file, "r1", "outbound", "ref",
              timed_train({stop("s1", "e_b", "10:10:00", nullptr), stop("s1", "e_c", "10:20:00", "10:20:00")}), {"d1"});
    add_train(file, "r1", "outbound", "t", timed_train({}), {"d1"});
    Grid g(std::move(file));
    g.show();
    g.model->set_auto_fill_enabled(true);
    // The reference has no departure at B, so its arrival of 10:10 is used instead. The shift is
    // then 5 minutes, and C goes from 10:20 to 10:25.
    ASSERT_TRUE(g.edit("乙 [発]", 1, "1015")); // untyped trains match each other
    EXPECT_EQ(g.time("t", kB, "departure_time"), "10:15:00");
    // A typed departure doesn't fill the arrival, and the reference's arrival at the edited stop
    // isn't copied.
    EXPECT_EQ(g.time("t", kB, "arrival_time"), nullptr);
    EXPECT_EQ(g.time("t", kC, "departure_time"), "10:25:00");
}

TEST(GridAutoFill, ATimeShiftedBelowZeroStopsAtMidnight) {
    Json file = network();
    // The reference runs back in time after C (a red cell), so the copy would
    // fall before midnight of the first day.
    add_train(file, "r1", "outbound", "ref",
              timed_train({stop("s1", "e_c", "10:00:00", "10:00:00"), stop("s1", "e_d", "09:00:00", nullptr),
                           stop("s2", "e_e", "10:40:00", "10:41:00")}),
              {"d1"});
    add_train(file, "r1", "outbound", "t", timed_train({}), {"d1"});
    Grid g(std::move(file));
    g.show();
    g.model->set_auto_fill_enabled(true);
    // The shift is 00:30 - 10:00 = -9:30. D at 09:00 would fall to -0:30 and is held at 00:00:00.
    // The limit applies to each time by itself: E still moves by the full amount, from 10:40 to
    // 01:10.
    ASSERT_TRUE(g.edit("丙", 1, "0030"));
    EXPECT_EQ(g.time("t", kDEnd, "arrival_time"), "00:00:00");
    EXPECT_EQ(g.time("t", kE, "arrival_time"), "01:10:00");
    EXPECT_EQ(g.time("t", kE, "departure_time"), "01:11:00");
}

TEST(GridAutoFill, DoesNothingWithoutReferenceForTimedTrainsOrWhenOff) {
    struct Case {
        const char* name;
        const char* train;
        bool enabled;
    };
    const Case cases[] = {
        {"no train of its type to the left (a right one is never used)", "first", true},
        {"the train already has a time", "timed", true},
        {"switched off", "edited", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = auto_fill_project();
        // Removes the untimed stop of "edited", so that the stop count at the end comes only from
        // what the test types.
        file["entities"]["routes"][0]["outbound_trains"]["edited"]["stops"] = Json::array();
        // Refers to the column order inside the file, so the trains added next appear in it.
        // "first" has to be added last, because it's then fetched from the end.
        Json& order = file["entities"]["routes"][0]["trains_by_diagram"]["d1"]["outbound_trains"];
        add_train(file, "r1", "outbound", "timed", timed_train({stop("s1", "e_a", nullptr, "06:00:00")}, "tx"), {"d1"});
        add_train(file, "r1", "outbound", "first", timed_train({}, "tx"), {"d1"});
        // "first" goes to the far left.
        Json first = order.back();
        // The entry was copied above before being erased here. Putting it in front leaves "first"
        // with trains of its type only on its right.
        order.erase(order.size() - 1);
        order.insert(order.begin(), first);
        Grid g(std::move(file));
        g.show();
        g.model->set_auto_fill_enabled(c.enabled);
        ASSERT_TRUE(g.edit("丙", g.column(c.train), "1015"));
        const Json& stops = g.master(c.train)["stops"];
        // "timed" keeps its 06:00 stop at A and gains the typed one, hence two. The others started
        // empty, and a third stop or one at D would mean that auto-fill ran.
        EXPECT_EQ(stops.size(), std::string(c.train) == "timed" ? 2u : 1u) << "only the typed time";
        EXPECT_EQ(g.stop_at(c.train, kDEnd), nullptr);
    }
}

// --- Adjust-later -----------------------------------------------------------

Json adjust_project(Json b_departure = "10:11:00") {
    // The departure at B can be replaced, so one test can leave it unset. The arrival "bad" at E
    // is there to show what happens to stored text that isn't a time.
    Json file = network();
    add_train(file, "r1", "outbound", "t",
              timed_train({stop("s1", "e_a", nullptr, "10:00:00"), stop("s1", "e_b", "10:10:00", b_departure),
                           stop("s1", "e_c", "10:20:00", "10:20:00"), stop("s2", "e_e", "bad", "10:41:00")}),
              {"d1"});
    return file;
}

TEST(GridAdjustLater, ShiftsEveryLaterTimeByTheChange) {
    Grid g(adjust_project());
    g.show();
    g.model->set_adjust_later_enabled(true);
    // From 10:00 to 10:05 is 5 minutes, added to each later time: B 10:10 and 10:11, C 10:20, E
    // 10:41.
    ASSERT_TRUE(g.edit("甲 [発]", 0, "1005"));
    EXPECT_EQ(g.time("t", kB, "arrival_time"), "10:15:00");
    EXPECT_EQ(g.time("t", kB, "departure_time"), "10:16:00");
    EXPECT_EQ(g.time("t", kC, "departure_time"), "10:25:00");
    EXPECT_EQ(g.time("t", kE, "arrival_time"), "bad") << "what is no time stays";
    EXPECT_EQ(g.time("t", kE, "departure_time"), "10:46:00");
    const EventList& step = last_step(g);
    // One event for each stop touched, at A, B, C and E, even where both of its times moved.
    EXPECT_EQ(step.size(), 4u);
    EXPECT_EQ(count_of<ChangeTrainStopEvent>(step), 4);
    // The typed time and the shifts it caused come back in a single undo.
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(g.time("t", kA, "departure_time"), "10:00:00");
    EXPECT_EQ(g.time("t", kB, "departure_time"), "10:11:00");
    EXPECT_EQ(g.time("t", kE, "departure_time"), "10:41:00");
}

TEST(GridAdjustLater, AnArrivalMovesItsOwnDepartureButADepartureNotItsArrival) {
    Grid g(adjust_project());
    g.show();
    g.model->set_adjust_later_enabled(true);
    // The arrival moves by 2 minutes, and the departure of the same stop counts as later: 10:11
    // becomes 10:13, and C 10:20 becomes 10:22.
    ASSERT_TRUE(g.edit("乙 [着]", 0, "1012"));
    EXPECT_EQ(g.time("t", kB, "departure_time"), "10:13:00");
    EXPECT_EQ(g.time("t", kC, "arrival_time"), "10:22:00");
    // Measured against the departure as already shifted: 10:13 to 10:20 is 7 minutes, so C goes
    // from 10:22 to 10:29. The arrival at the same stop lies before the departure and stays.
    ASSERT_TRUE(g.edit("乙 [発]", 0, "1020"));
    EXPECT_EQ(g.time("t", kB, "arrival_time"), "10:12:00");
    EXPECT_EQ(g.time("t", kC, "arrival_time"), "10:29:00");
    EXPECT_EQ(g.time("t", kA, "departure_time"), "10:00:00") << "earlier positions never move";
}

TEST(GridAdjustLater, ADepartureFilledFromTheArrivalIsNotShiftedAgain) {
    Grid g(adjust_project(nullptr));
    g.show();
    g.model->set_adjust_later_enabled(true);
    // Two rules meet here. The unset departure is filled with the typed 10:12, and adjust-later
    // adds 2 minutes to what comes after. Applied to the filled value as well, that would give
    // 10:14, so the shift has to leave out a departure that was just filled.
    ASSERT_TRUE(g.edit("乙 [着]", 0, "1012"));
    EXPECT_EQ(g.time("t", kB, "arrival_time"), "10:12:00");
    EXPECT_EQ(g.time("t", kB, "departure_time"), "10:12:00") << "the departure takes the typed time once";
    EXPECT_EQ(g.time("t", kC, "departure_time"), "10:22:00");
}

// `watched` and `key` name the position and the time that must stay as they were after the edit.
TEST(GridAdjustLater, NothingElseMovesUnlessATimeIsChangedOnATrainTimedTwice) {
    struct Case {
        const char* name;
        Json stops;
        const char* row;
        const char* typed;
        int watched;
        const char* key;
        Json expected;
    };
    // A shift is the difference between an old and a new time, so it needs both: an empty cell has
    // no old one, a cleared cell no new one. It also needs times at two positions, or else not
    // even the departure of the edited stop follows its arrival.
    const Case cases[] = {
        {"times at one position only", Json::array({stop("s1", "e_b", "10:10:00", "10:11:00")}), "乙 [着]", "1012",
         kB, "departure_time", "10:11:00"},
        {"the edited cell was empty", Json::array({stop("s1", "e_b", "10:10:00", nullptr),
                                                   stop("s2", "e_e", "10:40:00", "10:41:00")}),
         "甲 [発]", "1000", kE, "departure_time", "10:41:00"},
        {"the time is cleared", Json::array({stop("s1", "e_a", nullptr, "10:00:00"),
                                             stop("s2", "e_e", "10:40:00", "10:41:00")}),
         "甲 [発]", "", kE, "arrival_time", "10:40:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        Json master = Json::object();
        master["stops"] = c.stops;
        add_train(file, "r1", "outbound", "t", master, {"d1"});
        Grid g(std::move(file));
        g.show();
        g.model->set_adjust_later_enabled(true);
        ASSERT_TRUE(g.edit(c.row, 0, c.typed));
        EXPECT_EQ(g.time("t", c.watched, c.key), c.expected);
    }
}

TEST(GridAdjustLater, ShiftsStopAtMidnightOfTheFirstDayAndPassHourNinetyNine) {
    Json file = network();
    add_train(file, "r1", "outbound", "early",
              timed_train({stop("s1", "e_a", nullptr, "01:00:00"), stop("s1", "e_c", "00:30:00", "00:30:00")}), {"d1"});
    add_train(file, "r1", "outbound", "late",
              timed_train({stop("s1", "e_a", nullptr, "00:00:00"), stop("s1", "e_c", "99:30:00", "99:30:00")}), {"d1"});
    Grid g(std::move(file));
    g.show();
    g.model->set_adjust_later_enabled(true);
    // The change is -1 hour, which would put 00:30 at C half an hour below zero; it's held at
    // 00:00:00.
    ASSERT_TRUE(g.edit("甲 [発]", 0, "0000"));
    EXPECT_EQ(g.time("early", kC, "arrival_time"), "00:00:00");
    // In the other direction there's no limit at 99 hours: 99:30 plus 35 minutes is 100:05. With
    // nine characters it's also displayed in full and not cut to hours and minutes.
    ASSERT_TRUE(g.edit("甲 [発]", 1, "0035"));
    EXPECT_EQ(g.time("late", kC, "arrival_time"), "100:05:00");
    EXPECT_EQ(g.text("丙", 1), "100:05:00");
}

TEST(GridShift, StoredTimesTooLargeForAnyDayAreLeftAsTheyAre) {
    // Two thousand million million hours are about 7.2e18 seconds, which a signed 64-bit integer
    // can hold, its limit being about 9.2e18. Shifting `huge` by the distance from `below` to
    // 10:00 would need about 1.44e19, which it can't hold.
    const Json huge = "2000000000000000:00:00";
    const Json below = "-2000000000000000:00:00";
    const struct {
        const char* name;
        bool auto_fill;
        Json ref_stops;   // of a train of the same type left of the edited one
        Json own_stops;   // of the edited train
        Json c_arrival;   // expected at C afterwards, on the edited train
    } cases[] = {
        {"adjust-later from a time far below zero", false, Json::array(),
         Json::array({stop("s1", "e_a", nullptr, below), stop("s1", "e_c", huge, huge)}), huge},
        {"auto-fill from a reference far below zero", true,
         Json::array({stop("s1", "e_a", nullptr, below), stop("s1", "e_c", huge, huge)}), Json::array(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        Json ref = Json::object(), own = Json::object();
        ref["stops"] = c.ref_stops;
        own["stops"] = c.own_stops;
        add_train(file, "r1", "outbound", "ref", ref, {"d1"});
        add_train(file, "r1", "outbound", "t", own, {"d1"});
        Grid g(std::move(file));
        g.show();
        g.model->set_auto_fill_enabled(c.auto_fill);
        // Only one of the two features is on in a case, so the result at C can be put down to that
        // one.
        g.model->set_adjust_later_enabled(!c.auto_fill);
        ASSERT_TRUE(g.edit("甲 [発]", 1, "1000"));
        // The typed time is stored even though the shift that would follow from it isn't possible.
        EXPECT_EQ(g.time("t", kA, "departure_time"), "10:00:00");
        // Adjust-later leaves the old text at C untouched, while auto-fill copies no stop there,
        // so the lookup gives null.
        EXPECT_EQ(g.time("t", kC, "arrival_time"), c.c_arrival);
    }
}

// --- Stop types and tracks --------------------------------------------------

TEST(GridStopType, SetsTheTypeAndBothHalvesOfAJunctionOnOneLine) {
    Json file = network();
    add_train(file, "r2", "outbound", "t",
              timed_train({stop("t1", "e_b", "10:00:00", nullptr), stop("t2", "e_b", nullptr, "10:01:00", 1, "q")}),
              {"d1"});
    Grid g(std::move(file));
    g.show("r2");
    // In r2 the arrival and departure rows of 乙 are positions 1 and 2 on one line. Setting either
    // to type 0 sets both, as one step with two events. Only the type is carried over; the other
    // half keeps its own track.
    ASSERT_TRUE(g.edit("乙 [着]", 0, 0, StopTypeRole));
    EXPECT_EQ((*g.stop_at("t", 1))["stop_type"], 0);
    EXPECT_EQ((*g.stop_at("t", 2))["stop_type"], 0);
    EXPECT_EQ((*g.stop_at("t", 2))["track_id"], "q");
    EXPECT_EQ(count_of<ChangeTrainStopEvent>(last_step(g)), 2);
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ((*g.stop_at("t", 1))["stop_type"], 1);
    EXPECT_EQ((*g.stop_at("t", 2))["stop_type"], 1);

    // The other half is recorded also when it already had the type.
    const_cast<Json&>(*g.stop_at("t", 2))["stop_type"] = -1;
    // The other half already holds -1 here, yet the step has to contain both events.
    ASSERT_TRUE(g.edit("乙 [着]", 0, -1, StopTypeRole));
    EXPECT_EQ(count_of<ChangeTrainStopEvent>(last_step(g)), 2);
    // Whether anything changes is judged by the edited stop, which by now has this type.
    EXPECT_FALSE(g.edit("乙 [着]", 0, -1, StopTypeRole)) << "the same type changes nothing";
}

TEST(GridStopType, AtAJunctionOfTwoLinesOnlyTheEditedStopChanges) {
    Json file = network();
    add_train(file, "r1", "outbound", "t",
              timed_train({stop("s1", "e_d", "10:30:00", nullptr), stop("s2", "e_d2", nullptr, "10:31:00")}), {"d1"});
    Grid g(std::move(file));
    g.show();
    // At 丁 in r1 the first segment ends and the second begins, on different lines. Position 3
    // changes while position 4 stays at type 1, in contrast to the junction in r2.
    ASSERT_TRUE(g.edit("丁 [着]", 0, 0, StopTypeRole));
    EXPECT_EQ((*g.stop_at("t", kDEnd))["stop_type"], 0);
    EXPECT_EQ((*g.stop_at("t", kDStart))["stop_type"], 1);
    EXPECT_EQ(last_step(g).size(), 1u);
}

TEST(GridStopType, APassOnACellWithoutStopMakesATimelessStop) {
    Grid g(network());
    g.show();
    const std::string id = g.id_at(1);
    // Type 0 says something about a cell that has no stop yet, so it creates one, with the
    // position's own track "1" and no times. Like a typed time, it also turns the placeholder to
    // its left into a train.
    ASSERT_TRUE(g.edit("甲 [発]", 1, 0, StopTypeRole));
    const Json* s = g.stop_at(id, kA);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["stop_type"], 0);
    EXPECT_EQ((*s)["track_id"], "1");
    EXPECT_TRUE((*s)["arrival_time"].is_null() && (*s)["departure_time"].is_null());
    EXPECT_EQ(count_of<AddTrainStopEvent>(last_step(g)), 1);
    EXPECT_EQ(g.d_train(g.id_at(0))["to_be_saved"], true);
}

TEST(GridStopType, StoppingOrNoTrackOnACellWithoutStopChangesNothing) {
    struct Case {
        const char* name;
        QVariant value;
        int role;
    };
    // Each of these values describes what an empty cell already amounts to, so making a stop for
    // it would add an entry without any content.
    const Case cases[] = {
        {"停車", 1, StopTypeRole},
        {"no track", QVariant(), TrackIdRole},
        {"an empty track id", QString(), TrackIdRole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid g(network());
        g.show();
        Signals s(*g.model);
        const std::string id = g.id_at(2);
        EXPECT_FALSE(g.edit("丙", 2, c.value, c.role));
        EXPECT_TRUE(g.master(id)["stops"].empty()) << "no timeless stop";
        EXPECT_FALSE(g.history.can_undo()) << "no undo step";
        // Covers the edited column and those to its left, which are the ones a successful edit
        // would have converted.
        for (int col = 0; col <= 2; ++col)
            EXPECT_EQ(g.d_train(g.id_at(col))["to_be_saved"], false) << "no placeholder turned into a train";
        EXPECT_TRUE(s.changed_columns.empty());
        // A top-up of the grid would come only on a later turn, so the reset count means something
        // only after waiting for it.
        next_turn();
        EXPECT_EQ(s.resets, 0);
    }
}

TEST(GridEdit, RefusedStationEditsLeaveATrainWithoutStopsListAlone) {
    const struct {
        const char* name;
        QVariant value;
        int role;
    } cases[] = {
        {"empty text into a time cell", "", Qt::EditRole},
        {"text that is no time", "abc", Qt::EditRole},
        {"停車 on a cell without a stop", 1, StopTypeRole},
        {"no track on a cell without a stop", QVariant(), TrackIdRole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        add_train(file, "r1", "outbound", "t", Json::object(), {"d1"});
        // Leaves a train record without the "stops" key, which isn't the same as an empty list.
        file["entities"]["routes"][0]["outbound_trains"]["t"].erase("stops");
        Grid g(std::move(file));
        g.show();
        const Json before = g.master("t");
        // Makes sure that loading didn't add the list, as the comparison below would then prove
        // nothing.
        ASSERT_FALSE(before.contains("stops"));
        // Merely looking for a stop mustn't create the list: operator[] on a non-const Json object
        // inserts a missing key, and the record would differ from its copy even though the edit is
        // refused.
        EXPECT_FALSE(g.edit("丙", 0, c.value, c.role));
        EXPECT_TRUE(jsonutil::equal_by_value(g.master("t"), before)) << g.master("t").dump();
        EXPECT_FALSE(g.history.can_undo());
    }
    // A stop that is made creates the list.
    Json file = network();
    add_train(file, "r1", "outbound", "t", Json::object(), {"d1"});
    file["entities"]["routes"][0]["outbound_trains"]["t"].erase("stops");
    Grid g(std::move(file));
    g.show();
    // Here a stop really is made, and only then does the list come into being.
    ASSERT_TRUE(g.edit("丙", 0, "1000"));
    EXPECT_EQ(g.master("t")["stops"].size(), 1u);
}

TEST(GridTrack, SetsChangesOrRefusesTheTrackOfAStop) {
    Json file = network();
    add_train(file, "r1", "outbound", "t", timed_train({stop("s1", "e_a", nullptr, "10:00:00", 0, "1")}), {"d1"});
    Grid g(std::move(file));
    g.show();
    // The edit is refused because the value is already stored, so it leaves no step behind.
    EXPECT_FALSE(g.edit("甲 [発]", 0, "1", TrackIdRole)) << "the same track";
    ASSERT_TRUE(g.edit("甲 [発]", 0, "2", TrackIdRole));
    EXPECT_EQ((*g.stop_at("t", kA))["track_id"], "2");
    // On an existing stop an empty value is a real change and sets the track to null. On a cell
    // without a stop the same value is refused.
    ASSERT_TRUE(g.edit("甲 [発]", 0, QVariant(), TrackIdRole));
    EXPECT_TRUE((*g.stop_at("t", kA))["track_id"].is_null()) << "no id clears the track of a stop";
    EXPECT_EQ((*g.stop_at("t", kA))["stop_type"], 0);

    const std::string blank = g.id_at(1);
    // Choosing a track for an empty cell does make a stop, of type 1 and without a typed time.
    ASSERT_TRUE(g.edit("甲 [発]", 1, "2", TrackIdRole));
    const Json* s = g.stop_at(blank, kA);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)["track_id"], "2");
    EXPECT_EQ((*s)["stop_type"], 1);
    EXPECT_EQ(count_of<AddTrainStopEvent>(last_step(g)), 1);
    EXPECT_FALSE(g.edit(0, 0, "2", TrackIdRole)) << "header rows have no track";
    EXPECT_FALSE(g.edit(0, 0, 0, StopTypeRole)) << "nor a stop type";
}

// --- Two stops at one position ------------------------------------------------

// Position, times and type of each stop, in the list's order.
Json stops_summary(Grid& g, const std::string& id) {
    Json out = Json::array();
    // Tracks are left out, so the expected lists in the tests speak only about order, times and
    // types.
    for (const Json& s : g.master(id)["stops"])
        out.push_back(Json::array({s["stop_idx"], s["arrival_time"], s["departure_time"], s["stop_type"]}));
    return out;
}

// The grid, the stop map and the events reach the first stop of a position;
// a second one there stays as it is through the edit, its undo and its redo.
TEST(GridDuplicatePositions, OnlyTheFirstStopOfAPositionIsEdited) {
    const Json null = nullptr;
    // Both stops at C stay in the list. They're an hour apart, so an edit that reached the second
    // one would be plain to see.
    const Json two_cs = Json::array({stop("s1", "e_a", nullptr, "09:50:00"), stop("s1", "e_c", "10:00:00", "10:00:00"),
                                     stop("s1", "e_c", "11:00:00", "11:00:00")});
    // r2: the junction on one line at B, with two stops at its arrival position.
    const Json two_bs = Json::array({stop("t1", "e_b", "10:00:00", nullptr), stop("t1", "e_b", "10:05:00", nullptr),
                                     stop("t2", "e_b", nullptr, "10:01:00")});
    // Shared by the last two cases: whichever half of the junction is edited, the first stop at
    // position 1 and the stop at position 2 become type 0, while the second stop at position 1
    // keeps type 1.
    const Json junction_after = Json::array({Json::array({1, "10:00:00", null, 0}),
                                             Json::array({1, "10:05:00", null, 1}),
                                             Json::array({2, null, "10:01:00", 0})});
    // With adjust-later on, 09:50 to 09:55 moves the first stop at C to 10:05 and leaves 11:00
    // alone. The same holds when C itself is edited: its second stop isn't treated as a later one
    // and shifted.
    const struct {
        const char* name;
        const char* route;
        Json stops;
        const char* row;
        QVariant value;
        int role;
        bool adjust_later;
        Json after;
    } cases[] = {
        {"a time at another position", "r1", two_cs, "甲 [発]", "0955", Qt::EditRole, false,
         Json::array({Json::array({0, null, "09:55:00", 1}), Json::array({2, "10:00:00", "10:00:00", 1}),
                      Json::array({2, "11:00:00", "11:00:00", 1})})},
        {"adjust-later shifts the first only", "r1", two_cs, "甲 [発]", "0955", Qt::EditRole, true,
         Json::array({Json::array({0, null, "09:55:00", 1}), Json::array({2, "10:05:00", "10:05:00", 1}),
                      Json::array({2, "11:00:00", "11:00:00", 1})})},
        {"a time at that position", "r1", two_cs, "丙", "1001", Qt::EditRole, true,
         Json::array({Json::array({0, null, "09:50:00", 1}), Json::array({2, "10:01:00", "10:01:00", 1}),
                      Json::array({2, "11:00:00", "11:00:00", 1})})},
        {"a stop type there", "r1", two_cs, "丙", 0, StopTypeRole, false,
         Json::array({Json::array({0, null, "09:50:00", 1}), Json::array({2, "10:00:00", "10:00:00", 0}),
                      Json::array({2, "11:00:00", "11:00:00", 1})})},
        {"a stop type on the doubled half of a junction reaches the other half", "r2", two_bs, "乙 [着]", 0,
         StopTypeRole, false, junction_after},
        {"a stop type on the other half reaches the first of the doubled half", "r2", two_bs, "乙 [発]", 0,
         StopTypeRole, false, junction_after},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        Json master = Json::object();
        master["stops"] = c.stops;
        add_train(file, c.route, "outbound", "t", master, {"d1"});
        Grid g(std::move(file));
        g.show(c.route);
        g.model->set_adjust_later_enabled(c.adjust_later);
        // The summary is a fresh list and not a reference, so it can be compared after the undo.
        const Json before = stops_summary(g, "t");
        ASSERT_TRUE(g.edit(c.row, 0, c.value, c.role));
        EXPECT_EQ(stops_summary(g, "t"), c.after);
        ASSERT_TRUE(g.history.undo(*g.project));
        EXPECT_EQ(stops_summary(g, "t"), before);
        // Redo has to find the same one of the two stops as the first edit did, which the position
        // alone wouldn't settle without the rule that the first one counts.
        ASSERT_TRUE(g.history.redo(*g.project));
        EXPECT_EQ(stops_summary(g, "t"), c.after);
    }
}

TEST(GridDuplicatePositions, AutoFillCopiesTheFirstStopOfAReferencePosition) {
    Json file = network();
    add_train(file, "r1", "outbound", "ref",
              timed_train({stop("s1", "e_c", "10:00:00", "10:00:00"), stop("s1", "e_d", "10:30:00", nullptr),
                           stop("s1", "e_d", "11:30:00", nullptr)}),
              {"d1"});
    add_train(file, "r1", "outbound", "t", timed_train({}), {"d1"});
    Grid g(std::move(file));
    g.show();
    g.model->set_auto_fill_enabled(true);
    // The shift is 15 minutes. D appears twice in the reference, at 10:30 and 11:30; only the
    // first is copied, as 10:45.
    ASSERT_TRUE(g.edit("丙", 1, "1015"));
    const Json null = nullptr;
    const Json after = Json::array({Json::array({kC, "10:15:00", "10:15:00", 1}), Json::array({kDEnd, "10:45:00", null, 1})});
    EXPECT_EQ(stops_summary(g, "t"), after);
    // Undo followed by redo must give the same two stops again and neither lose nor double the
    // copied one.
    ASSERT_TRUE(g.history.undo(*g.project));
    ASSERT_TRUE(g.history.redo(*g.project));
    EXPECT_EQ(stops_summary(g, "t"), after);
}

TEST(GridBatch, MultiCellActionsAreOneUndoStep) {
    Grid g(network());
    g.show();
    TimetableModel& m = *g.model;
    Signals s(m);
    // Until end_batch() the events are only collected, while the document and the cells change at
    // once.
    m.begin_batch();
    for (int col = 0; col < 5; ++col)
        ASSERT_TRUE(g.edit("丙", col, 0, StopTypeRole));
    EXPECT_FALSE(g.history.can_undo()) << "nothing is pushed before the batch ends";
    EXPECT_EQ(m.data(g.cell("丙", 4), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray))
        << "the grid refreshes per cell";
    m.end_batch();
    // Five edits, one step with five events.
    ASSERT_EQ(g.history.undo_stack().size(), 1u);
    EXPECT_EQ(last_step(g).size(), 5u);
    // Each of the five edits converted a placeholder and asked for a top-up. The requests are
    // merged, so views are reset once and not five times.
    next_turn();
    EXPECT_EQ(s.resets, 1) << "five cells that each turned a placeholder into a train reload the grid once";
    EXPECT_EQ(g.placeholders(), 20);

    m.begin_batch();
    // Row 4 holds the train type. These columns are trains already, so no conversion is mixed into
    // this batch.
    for (int col = 0; col < 3; ++col)
        ASSERT_TRUE(g.edit(4, col, "tx"));
    m.end_batch();
    ASSERT_EQ(g.history.undo_stack().size(), 2u);
    EXPECT_EQ(count_of<ChangeTrainTypeEvent>(last_step(g)), 3);
    ASSERT_TRUE(g.history.undo(*g.project));
    for (int col = 0; col < 3; ++col)
        EXPECT_TRUE(g.master(g.id_at(col))["train_type_id"].is_null());
    ASSERT_TRUE(g.history.undo(*g.project));
    for (int col = 0; col < 5; ++col)
        EXPECT_EQ(g.stop_at(g.id_at(col), kC), nullptr);

    // An empty step would give the user an undo that does nothing.
    m.begin_batch();
    m.end_batch();
    EXPECT_FALSE(g.history.can_undo()) << "an empty batch pushes nothing";
}

// --- Header and footer rows ---------------------------------------------------

TEST(GridFieldEdit, HeaderAndFooterFields) {
    // `on_master` tells where a field lives: number, type, named number and note belong to the
    // master train shared by its diagrams, while car count, destination and operations belong to
    // the record in one diagram.
    struct Case {
        const char* name;
        int row; // -1: the note row
        QVariant value;
        bool changed;
        const char* field;
        bool on_master;
        Json stored;
    };
    // Numbers are read leniently in some respects and strictly in others: "08" gives 8, full-width
    // digits and surrounding blanks are accepted, but "8両" and "3a" are refused as a whole instead
    // of being read up to the first letter. The rows for operating days and operations refuse any
    // text, since they aren't edited this way.
    const Case cases[] = {
        {"number", 0, "101", true, "train_number", true, "101"},
        {"the same number", 0, "", false, "train_number", true, ""},
        {"car count with a leading zero", 3, "08", true, "car_count", false, 8},
        {"car count in full-width digits", 3, "１２", true, "car_count", false, 12},
        {"car count with a unit", 3, "8両", false, "car_count", false, nullptr},
        {"blank car count", 3, " ", false, "car_count", false, nullptr},
        {"type", 4, "tx", true, "train_type_id", true, "tx"},
        {"no type", 4, QVariant(), false, "train_type_id", true, nullptr},
        {"named number", 5, " -3 ", true, "named_train_number", true, -3},
        {"named number that is no number", 5, "3a", false, "named_train_number", true, nullptr},
        {"destination", 6, "終点", true, "destination", false, "終点"},
        {"empty destination", 6, "", false, "destination", false, nullptr},
        {"note", -1, "メモ", true, "note", true, "メモ"},
        {"operating days", 1, "x", false, "_diagram_ids", true, Json::array({"d1"})},
        {"operations", 2, "x", false, "operations", false, Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        add_train(file, "r1", "outbound", "t", Json::object(), {"d1"},
                  Json::parse(R"({"car_count": null, "destination": null})"));
        Grid g(std::move(file));
        g.show();
        const int row = c.row < 0 ? g.model->footer_note_row() : c.row;
        EXPECT_EQ(g.edit(row, 0, c.value), c.changed);
        const Json& record = c.on_master ? g.master("t") : g.d_train("t");
        // value() with a null default makes a missing key and a stored null look alike, so a
        // refused edit passes whichever of the two the record holds.
        EXPECT_EQ(record.value(c.field, Json()), c.stored);
        EXPECT_EQ(g.history.can_undo(), c.changed);
        if (c.changed) {
            ASSERT_EQ(last_step(g).size(), 1u);
            ASSERT_TRUE(g.history.undo(*g.project));
            // Fetched again after the undo, so the check doesn't depend on the earlier reference.
            const Json& undone = c.on_master ? g.master("t") : g.d_train("t");
            EXPECT_NE(undone.value(c.field, Json()), c.stored);
        }
    }
    Grid g(network());
    g.show();
    EXPECT_FALSE(g.edit(g.model->footer_continuing_row(), 0, "x")) << "continuing trains have a dialog";
}

TEST(GridFieldEdit, ClearingASetFieldStoresNull) {
    // The second case types a full-width blank, which has to count as empty text just like an
    // ordinary one.
    const struct {
        const char* name;
        int row;
        const char* typed;
        const char* field;
        bool on_master;
        Json old_value;
    } cases[] = {
        {"car count, empty text", 3, "", "car_count", false, 8},
        {"car count, a full-width blank", 3, "\u3000", "car_count", false, 8},
        {"named number", 5, "", "named_train_number", true, 3},
        {"destination", 6, "", "destination", false, "終点"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        add_train(file, "r1", "outbound", "t", Json::parse(R"({"named_train_number": 3})"), {"d1"},
                  Json::parse(R"({"car_count": 8, "destination": "終点"})"));
        Grid g(std::move(file));
        g.show();
        ASSERT_TRUE(g.edit(c.row, 0, QString::fromUtf8(c.typed)));
        Json& record = c.on_master ? g.master("t") : g.d_train("t");
        // Clearing keeps the key and stores null under it. Erasing the key would look the same in
        // the grid but not in the saved record.
        ASSERT_TRUE(record.contains(c.field));
        EXPECT_TRUE(record[c.field].is_null());
        EXPECT_EQ(g.text(c.row, 0, Qt::EditRole), "") << "nothing left to show";
        ASSERT_TRUE(g.history.undo(*g.project));
        EXPECT_EQ((c.on_master ? g.master("t") : g.d_train("t"))[c.field], c.old_value);
    }
}

TEST(GridFieldEdit, EventsCarryTheOldValues) {
    Json file = network();
    Json master = Json::object();
    master["stops"] = Json::array();
    add_train(file, "r1", "outbound", "t", master, {"d1"});
    // Takes the number away altogether, to see which old value the event gets when nothing is
    // stored.
    file["entities"]["routes"][0]["outbound_trains"]["t"].erase("train_number");
    Grid g(std::move(file));
    g.show();
    ASSERT_TRUE(g.edit(0, 0, "5"));
    // The step holds shared event objects, and the cast gives null if the edit recorded an event
    // of another type.
    const auto* e = dynamic_cast<const ChangeTrainNumberEvent*>(last_step(g)[0].get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->old_value, "") << "a missing number counts as empty text";
    EXPECT_EQ(e->new_value, "5");
    EXPECT_EQ(e->train_id, "t");
    ASSERT_TRUE(g.edit(3, 0, "4"));
    const auto* cars = dynamic_cast<const ChangeTrainCarCountEvent*>(last_step(g)[0].get());
    ASSERT_TRUE(cars);
    // A car count belongs to one diagram, so its event has to name that diagram in addition to the
    // train. The old value stays null and isn't replaced by a derived number.
    EXPECT_EQ(cars->diagram_id, "d1");
    EXPECT_TRUE(cars->old_value.is_null());
}

TEST(GridFieldEdit, CommittingTheShownDerivedValueStoresIt) {
    Json file = network();
    add_train(file, "r1", "outbound", "t", timed_train({stop("s1", "e_c", "10:00:00", "10:00:00")}), {"d1"},
              Json::parse(R"({"operations": ["op4", "op2"], "car_count": null})"));
    Grid g(std::move(file));
    g.show();
    // The cell shows 4 + 2 = 6, derived from the operations, while null is stored. Committing the
    // unchanged "6" is therefore a real change: the comparison must be with the stored value and
    // not with the shown one.
    ASSERT_TRUE(g.edit(3, 0, g.model->data(g.cell(3, 0), Qt::EditRole)));
    EXPECT_EQ(g.d_train("t")["car_count"], 6);
    // Likewise for the destination, which is derived from the last stop, 丙, until it's stored.
    ASSERT_TRUE(g.edit(6, 0, g.model->data(g.cell(6, 0), Qt::EditRole)));
    EXPECT_EQ(g.d_train("t")["destination"], "丙");
    EXPECT_FALSE(g.model->data(g.cell(6, 0), Qt::ForegroundRole).isValid()) << "no longer grey";
}

// --- Refusals and the history ------------------------------------------------

TEST(GridEdit, RefusedCalls) {
    Json file = network();
    add_train(file, "r1", "outbound", "t", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    TimetableModel& m = *g.model;
    EXPECT_FALSE(m.setData(QModelIndex(), "1"));
    // Only the roles meant for editing can be written; the display role isn't one of them.
    EXPECT_FALSE(m.setData(g.cell(0, 0), "1", Qt::DisplayRole));
    EXPECT_FALSE(m.setData(m.index(0, m.columnCount()), "1"));
    // Removes the data behind the model's back. The model still has its columns, so each access
    // has to look up train and route again and cope with not finding them.
    g.project->routes["r1"]["outbound_trains"].erase("t");
    EXPECT_FALSE(g.edit(0, 0, "1")) << "no master train";
    g.project->routes.erase("r1");
    // Column 1 is a placeholder whose own record has gone with the route, so the lookup fails one
    // level earlier than before.
    EXPECT_FALSE(g.edit(0, 1, "1")) << "the route has gone";
    EXPECT_FALSE(m.data(g.cell(0, 1)).isValid());
    EXPECT_FALSE(g.history.can_undo());
}

TEST(GridEdit, WithoutHistoryTheEditIsMadeAndReported) {
    Grid g(network());
    // A second model on the same project, with no history. It shows nothing until update_data()
    // names route, diagram and direction.
    TimetableModel model(g.project.get(), nullptr);
    model.update_data(std::string("r1"), std::string("d1"), "outbound");
    Signals s(model);
    ASSERT_TRUE(model.setData(model.index(0, 0), "9"));
    // The edit must work without a place to record it: the document changes and the signal is sent
    // as usual.
    EXPECT_EQ((*g.project->find_master_train("r1", "outbound", *model.train_id_at(0)))["train_number"], "9");
    EXPECT_EQ(s.changed_columns, std::vector<int>{0});
    // Moves a placeholder past another one; the signal shows that moves don't need a history
    // either.
    model.move_train(0, 1);
    EXPECT_EQ(s.reordered, 1);
}

TEST(GridHistory, UndoOfStopChangesRepaintsOnlyThatColumn) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    add_train(file, "r1", "outbound", "b", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    ASSERT_TRUE(g.edit("丙", 1, "1000"));
    // Created after the edit, so it counts only what the undo sends.
    Signals s(*g.model);
    ASSERT_TRUE(g.history.undo(*g.project));
    // A step made of stop events names its train, and only that train's column is repainted. A
    // reset would also throw away the view's selection and scroll position.
    EXPECT_EQ(s.changed_columns, std::vector<int>{1});
    EXPECT_EQ(s.resets, 0);
    EXPECT_EQ(g.text("丙", 1), "");
    ASSERT_TRUE(g.history.redo(*g.project));
    EXPECT_EQ(g.text("丙", 1), "10:00");
    // Redo puts the stop back into the list, so the map from positions to stops has to be rebuilt
    // with it: position 2 is stop 0 again.
    EXPECT_TRUE(jsonutil::equal_by_value(g.master("b")["_stop_map"], Json::parse("[null, null, 0]")));
}

TEST(GridHistory, AListenerMayChangeTheDocumentWhileColumnsAreRepainted) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    add_train(file, "r1", "outbound", "b", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    // The batch puts both columns into one step, so its undo repaints two columns, one after the
    // other.
    g.model->begin_batch();
    ASSERT_TRUE(g.edit("丙", 0, "1000"));
    ASSERT_TRUE(g.edit("丙", 1, "1000"));
    g.model->end_batch();
    // The first repaint drops the shown block, order list included.
    bool dropped = false;
    std::vector<int> columns;
    QObject::connect(g.model.get(), &QAbstractItemModel::dataChanged, g.model.get(),
                     [&](const QModelIndex& top_left) {
                         // Noted before anything is removed, so the first column is counted as
                         // well.
                         columns.push_back(top_left.column());
                         if (!dropped) {
                             dropped = true;
                             // Erases the order list while the model is still working through the
                             // step's columns. The columns therefore have to be worked out before
                             // the first signal goes out, and no reference into the document may
                             // be held across it.
                             g.project->routes["r1"]["trains_by_diagram"].erase("d1");
                         }
                     });
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(columns.size(), 2u) << "both columns named in the step are reported";
}

TEST(GridHistory, UndoRefreshesTheDestinationShown) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    // The destination is derived from the last stop, so the new time at 丙 changes a cell in
    // another row.
    ASSERT_TRUE(g.edit("丙", 0, "1000"));
    EXPECT_EQ(g.text(6, 0), "丙");
    // The shown destination is cached, so undo has to clear the cache or the cell would go on
    // showing 丙 for a train without stops.
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(g.text(6, 0), "");
}

TEST(GridHistory, StructuralStepsReloadTheGridAndStablingStepsDoNothing) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    Signals s(*g.model);
    // Passes the event straight to the model's history handler, as no cell of the grid could
    // record it. This kind of event has nothing to do with the columns shown, so nothing may be
    // repainted.
    g.model->_on_history_changed(
        {std::make_shared<AddTemporaryStablingEvent>("d1", "op4", 0, Json::object())});
    EXPECT_EQ(s.resets, 0);
    EXPECT_TRUE(s.changed_columns.empty());

    // Repainting single columns isn't enough when their order changes, so the move and its undo
    // each reset the model once.
    g.model->move_train(0, 2);
    EXPECT_EQ(s.resets, 1);
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(s.resets, 2) << "undoing a column move reloads the grid";
    EXPECT_EQ(g.id_at(0), "a");
}

// --- Column moves -------------------------------------------------------------

TEST(GridMove, APlaceholderMovedBetweenRealTrainsBecomesOneUntilUndone) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    add_train(file, "r1", "outbound", "b", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    Signals s(*g.model);
    // Columns 0 and 1 are real trains, so column 5 is a placeholder with others to its left.
    const std::string blank = g.id_at(5);
    // The blank lands between "a" and "b". With a real train now on its right it can't stay a
    // placeholder; the blanks further right are behind "b" and aren't converted.
    g.model->move_train(5, 1);
    EXPECT_EQ(g.id_at(1), blank);
    EXPECT_EQ(g.d_train(blank)["to_be_saved"], true);
    // Counted without next_turn(): the move reloads the grid itself, unlike a typed time, which
    // leaves that to the next turn.
    EXPECT_EQ(g.placeholders(), 20) << "converted columns reload the grid at once";
    EXPECT_EQ(s.reordered, 1);
    const auto* e = dynamic_cast<const ReorderTrainsEvent*>(last_step(g)[0].get());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->old_index, 5);
    EXPECT_EQ(e->new_index, 1);
    // The event names the columns it converted, which is what its undo needs to turn exactly those
    // back.
    EXPECT_EQ(e->converted_train_ids, std::vector<std::string>{blank});

    // Undo restores both the order and the placeholder state, whereas undoing a typed time leaves
    // the column a train.
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(g.id_at(5), blank);
    EXPECT_EQ(g.d_train(blank)["to_be_saved"], false);
    EXPECT_EQ(g.id_at(0), "a");
    EXPECT_EQ(g.id_at(1), "b");
}

TEST(GridMove, ARealTrainMovedRightTurnsThePlaceholdersLeftOfItIntoTrains) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    // One train and 20 placeholders make 21 columns, so this is index 20.
    const int last = g.model->columnCount() - 1;
    g.model->move_train(0, last);
    EXPECT_EQ(g.d_train(g.id_at(0))["to_be_saved"], true);
    const auto* e = dynamic_cast<const ReorderTrainsEvent*>(last_step(g)[0].get());
    ASSERT_TRUE(e);
    // All 20 blanks end up to the left of "a" and become trains with it; the grid then gets 20 new
    // ones on the right.
    EXPECT_EQ(e->converted_train_ids.size(), 20u);
    EXPECT_EQ(g.placeholders(), 20);
    EXPECT_EQ(g.id_at(20), "a");
}

TEST(GridMove, TheViewsAreToldOfTheResetBeforeTheOrderChanges) {
    const struct {
        const char* name;
        int from, to;
    } cases[] = {
        {"a move that converts nothing", 1, 0},
        {"a move that converts placeholders", 5, 1},
    };
    // The rule for both cases: a view must be able to read the old order when it hears that a
    // reset is coming, so beginResetModel() has to precede the change of the order list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json file = network();
        add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
        add_train(file, "r1", "outbound", "b", Json::object(), {"d1"});
        Grid g(std::move(file));
        g.show();
        // A copy of the order before the move, to compare with what the model shows at the moment
        // of the signal.
        const Json order = g.model->train_ids();
        std::vector<Json> seen;
        int resets = 0;
        QObject::connect(g.model.get(), &QAbstractItemModel::modelAboutToBeReset, g.model.get(),
                         [&] { seen.push_back(g.model->train_ids()); });
        QObject::connect(g.model.get(), &QAbstractItemModel::modelReset, g.model.get(), [&] { ++resets; });
        g.model->move_train(c.from, c.to);
        // One reset in all, also in the case that converts a placeholder and has to reload the
        // grid for it.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], order);
        EXPECT_EQ(resets, 1);
        EXPECT_NE(g.model->train_ids(), order);
    }
}

TEST(GridMove, MovesThatConvertNothingOrGoNowhere) {
    Json file = network();
    add_train(file, "r1", "outbound", "a", Json::object(), {"d1"});
    add_train(file, "r1", "outbound", "b", Json::object(), {"d1"});
    Grid g(std::move(file));
    g.show();
    Signals s(*g.model);
    // Source and target are the same, so there's no step and no signal.
    g.model->move_train(1, 1);
    EXPECT_FALSE(g.history.can_undo());
    EXPECT_EQ(s.reordered, 0);
    // An index outside the columns, on either side, is ignored without an error.
    g.model->move_train(-1, 0);
    g.model->move_train(0, 99);
    EXPECT_FALSE(g.history.can_undo());

    // Swaps two real trains. No placeholder is affected, so the grid keeps its 2 + 20 = 22 columns
    // and the event lists no converted trains; the reset only tells the views to read the new
    // order.
    g.model->move_train(1, 0);
    EXPECT_EQ(g.id_at(0), "b");
    EXPECT_EQ(s.resets, 1) << "an empty reset";
    EXPECT_EQ(g.model->columnCount(), 22);
    EXPECT_TRUE(dynamic_cast<const ReorderTrainsEvent*>(last_step(g)[0].get())->converted_train_ids.empty());
    // The document's own order changed.
    EXPECT_EQ(g.project->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains_order"][0], "b");
}

} // namespace
