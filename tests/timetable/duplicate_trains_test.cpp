// Duplicating trains: plain copies, shifted and renumbered copies, copies of
// continuing trains, repetition up to a time, and the conditions dialog.

#include <climits>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "grid_fixture.h"
#include "test_support.h"
#include "timetable/dialogs.h"
#include "train_columns_support.h"

using grid_fixture::add_train;
using grid_fixture::Grid;
using grid_fixture::GridView;
using grid_fixture::master_train;
using grid_fixture::network;
using grid_fixture::stop;
using train_columns_support::expect_undo_redo;
using train_columns_support::numbers_in_order;
using train_columns_support::run_step;
using train_columns_support::stop_times;

namespace {

// r1 outbound in d1: S (1234M, named 5, 08:10 to 09:00, in d2 too, with an
// operation, a car count, a destination and a continuing train), EARLY
// (00:10), LATE (23:50), UNTIMED; r1 inbound: BACK.
Json dup_file() {
    Json file = network();
    // The times are arrival, then departure. The three stops differ in track, stop type and
    // missing times, so that a copy which loses one of these is noticed.
    Json s = master_train({stop("s1", "e_a", nullptr, "08:10:00", 1, "1"), stop("s1", "e_c", "08:20:00", "08:20:00", 0),
                           stop("s2", "e_f", "09:00:00", nullptr)},
                          "1234M", "tx");
    s["named_train_number"] = 5;
    s["note"] = "メモ";
    Json d = Json::object();
    d["operations"] = Json::array({Json{{"operation_id", "op4"}, {"formation_is_reversed", false}}});
    d["car_count"] = 4;
    d["destination"] = "終点";
    d["subsequent_trains"] = Json::array({make_train_ref("r1", "inbound", "BACK")});
    add_train(file, "r1", "outbound", "S", s, {"d1"}, d);
    // The same train again, this time in d2 and without diagram data. A copy made while d1 is on
    // show must not turn up in d2.
    add_train(file, "r1", "outbound", "S", s, {"d2"});
    add_train(file, "r1", "outbound", "EARLY",
              master_train({stop("s1", "e_a", nullptr, "00:10:00"), stop("s1", "e_c", "00:40:00", "00:40:00")}, "1"),
              {"d1"});
    add_train(file, "r1", "outbound", "LATE", master_train({stop("s1", "e_a", nullptr, "23:50:00")}, "2"), {"d1"});
    // Has a stop but no time at all, so a repetition up to a limit has nothing to count from.
    add_train(file, "r1", "outbound", "UNTIMED", master_train({stop("s1", "e_c", nullptr, nullptr, 0)}, "3"), {"d1"});
    add_train(file, "r1", "inbound", "BACK", master_train({stop("s2", "e_f", nullptr, "10:10:00")}, "102M"), {"d1"});
    return file;
}

// Ids of r1's master trains in one direction, whatever diagram they run in. Taken before a step,
// the set tells copies from trains that were already there.
std::set<std::string> ids_of(Grid& g, const char* direction = "outbound") {
    std::set<std::string> out;
    // The comparison goes through std::string because comparing two const char pointers would
    // compare addresses, not text.
    for (const auto& [id, m] : g.project->routes["r1"][direction == std::string("inbound") ? "inbound_trains" : "outbound_trains"].items())
        out.insert(id);
    return out;
}

// --- Plain copies -------------------------------------------------------------

TEST(DuplicateTrains, APlainCopyKeepsTheTrainButNotItsNumberOperationsOrLinks) {
    // Called with the columns alone, so times stay as they are and no number is counted on. What
    // would make two trains claim the same thing is dropped (number, named number, operations,
    // links); what describes the run is kept.
    Grid g(dup_file());
    g.show();
    const auto s = run_step(g, [&] { duplicate_trains(*g.model, {g.column("S")}); });
    EXPECT_EQ(s.resets, 1);
    EXPECT_EQ(s.reports, 1);
    // With one selected column the copy stands directly to its right.
    const std::string& copy = g.id_at(g.column("S") + 1);
    const Json& m = g.master(copy);
    const Json& d = g.d_train(copy);
    EXPECT_EQ(m["train_number"], "1234Mのコピー");
    EXPECT_TRUE(m["named_train_number"].is_null());
    EXPECT_EQ(m["train_type_id"], "tx");
    EXPECT_EQ(m["note"], "メモ");
    EXPECT_EQ(stop_times(m), stop_times(g.master("S")));
    EXPECT_EQ(m["stops"][0]["track_id"], "1");
    EXPECT_EQ(m["stops"][1]["stop_type"], 0);
    // S also runs in d2, but the copy gets the shown diagram only, both in its own list and in the
    // diagram records.
    EXPECT_EQ(m["_diagram_ids"], Json::array({"d1"}));
    EXPECT_EQ(d["operations"], Json::array());
    EXPECT_EQ(d["subsequent_trains"], Json::array());
    EXPECT_EQ(d["car_count"], 4);
    EXPECT_EQ(d["destination"], "終点");
    EXPECT_EQ(g.project->find_diagram_train("r1", "d2", "outbound", copy), nullptr) << "the shown diagram only";
    expect_undo_redo(g, s, "plain copy");
}

TEST(DuplicateTrains, CopiesStandRightOfTheRightmostColumnInColumnOrder) {
    Grid g(dup_file());
    g.show();
    // Column 4 is the first placeholder: its copy is a saved train.
    const std::vector<int> cols = {4, 0};
    const auto s = run_step(g, [&] { duplicate_trains(*g.model, cols); });
    EXPECT_EQ(g.master(g.id_at(5))["train_number"], "1234Mのコピー");
    EXPECT_EQ(g.master(g.id_at(6))["train_number"], "のコピー");
    EXPECT_EQ(g.master(g.id_at(6))["stops"], Json::array());
    // Duplicating a placeholder makes a real, saved train, even though it has no number and no
    // stops.
    EXPECT_FALSE(is_placeholder_train(g.d_train(g.id_at(6))));
    EXPECT_TRUE(is_placeholder_train(g.d_train(g.id_at(4)))) << "the source placeholder stays one";
    expect_undo_redo(g, s, "two columns");
}

// --- Shifts, numbers and repetition --------------------------------------------

TEST(DuplicateTrains, ShiftsRenumbersAndRepeatsUpToTheLimit) {
    // The offset is in minutes, the limit in seconds since midnight. Without a limit each train is
    // copied once.
    struct Case {
        const char* what;
        std::vector<const char*> trains;
        int offset;
        int train_inc, named_inc;
        std::optional<long long> until;
        QStringList numbers;       // the grid's order, placeholders left out
        std::vector<Json> named;   // of the copies, in column order
        QStringList first_times;   // of every train in column order
    };
    const long long h10 = 10 * 3600;
    // In the first case S starts at 08:10, so its copies start at 08:40, 09:10 and 09:40, and the
    // next at 10:10 would pass 10:00. A start exactly at the limit is still copied. With S and
    // EARLY together, EARLY could go on after 01:10, but S would reach 10:10, so the repetition
    // ends for both. A shift back stops at 00:00 (00:10 less 30 minutes), and one past midnight
    // counts on to 24:10.
    const Case cases[] = {
        {"the example", {"S"}, 30, 2, 1, h10,
         {"1234M", "1236M", "1238M", "1240M", "1", "2", "3"}, {6, 7, 8},
         {"0 -/08:10", "0 -/08:40", "0 -/09:10", "0 -/09:40"}},
        {"a first time exactly at the limit", {"S"}, 30, 0, 0, 9 * 3600 + 40 * 60,
         {"1234M", "1234Mのコピー", "1234Mのコピー", "1234Mのコピー", "1", "2", "3"}, {nullptr, nullptr, nullptr},
         {"0 -/08:10", "0 -/08:40", "0 -/09:10", "0 -/09:40"}},
        {"two trains end together", {"S", "EARLY"}, 60, 1, 0, h10,
         {"1234M", "1", "1235M", "2", "2", "3"}, {nullptr, nullptr},
         {"0 -/08:10", "0 -/00:10", "0 -/09:10", "0 -/01:10"}},
        {"back before midnight stops at 00:00", {"EARLY"}, -30, 0, 0, std::nullopt,
         {"1234M", "1", "1のコピー", "2", "3"}, {nullptr}, {"0 -/00:10", "0 -/00:00"}},
        {"past midnight counts on", {"LATE"}, 20, 0, 0, std::nullopt,
         {"1234M", "1", "2", "2のコピー", "3"}, {nullptr}, {"0 -/23:50", "0 -/24:10"}},
        {"a repetition without a positive offset copies once", {"LATE"}, 0, 0, 0, h10,
         {"1234M", "1", "2", "2のコピー", "3"}, {nullptr}, {"0 -/23:50", "0 -/23:50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(dup_file());
        g.show();
        // Taken after show(), so it includes the placeholders. Otherwise they would be counted as
        // copies in the loop below.
        const std::set<std::string> before = ids_of(g);
        std::vector<int> cols;
        for (const char* t : c.trains)
            cols.push_back(g.column(t));
        // The false switches off copying of continuing trains, so each case is about its listed
        // trains alone.
        const auto s = run_step(g, [&] { duplicate_trains(*g.model, cols, c.offset, false, c.train_inc, c.named_inc, c.until); });
        EXPECT_EQ(numbers_in_order(g), c.numbers);
        std::vector<Json> named;
        QStringList first_times;
        for (const Json& id : g.model->train_ids()) {
            const std::string i = id.get<std::string>();
            const bool source = std::find_if(c.trains.begin(), c.trains.end(), [&](const char* t) { return i == t; }) != c.trains.end();
            if (!before.count(i))
                named.push_back(g.master(i)["named_train_number"]);
            // front() needs a train with at least one stop, so only the sources and their copies
            // are read, not every column.
            if (source || !before.count(i))
                first_times << stop_times(g.master(i)).front();
        }
        EXPECT_EQ(named, c.named);
        EXPECT_EQ(first_times, c.first_times);
        expect_undo_redo(g, s, c.what);
    }
}

// The repetition ends before its first step, or never starts for want of a
// time: no copy, no undo step, but the grid is reloaded and told.
TEST(DuplicateTrains, ARepetitionWithoutACopyPushesNothingButReloads) {
    for (const char* train : {"S", "UNTIMED"}) {
        SCOPED_TRACE(train);
        Grid g(dup_file());
        g.show();
        // The limit is 08:39, one minute before the first copy of S would start at 08:40. For
        // UNTIMED the limit does not matter, as there is no first time to compare with it.
        const auto s = run_step(g, [&] { duplicate_trains(*g.model, {g.column(train)}, 30, false, 0, 0, 8 * 3600 + 39 * 60); });
        EXPECT_EQ(s.steps_pushed, 0u);
        EXPECT_TRUE(jsonutil::equal_by_value(s.after, s.before));
        EXPECT_EQ(s.resets, 1);
        EXPECT_EQ(s.reports, 1);
    }
}

TEST(DuplicateTrains, NamedNumbersThatAreNoWholeNumberInRangeCountAsNone) {
    struct Case {
        Json named;
        Json copied;
    };
    // Only a whole number that can take the increment counts on: 5 plus 2 is 7. LLONG_MAX plus 2
    // would overflow, and text, a fraction and null have nothing to add to; all of these give a
    // copy without a named number.
    const Case cases[] = {
        {5, 7},
        {LLONG_MAX, nullptr},
        {"五", nullptr},
        {2.5, nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.dump());
        Grid g(dup_file());
        g.show();
        // Set after loading: the loader refuses some of these.
        g.master("S")["named_train_number"] = c.named;
        duplicate_trains(*g.model, {g.column("S")}, 0, false, 0, 2);
        EXPECT_EQ(g.master(g.id_at(g.column("S") + 1))["named_train_number"], c.copied);
    }
}

// --- Continuing trains ----------------------------------------------------------

// A (outbound, selected) continues into B (inbound), B into C (outbound, left
// of the selection), C into D, which only d2 holds.
Json chain_file() {
    Json file = network();
    // Diagram data with a single link to a continuing train of r1. The named train may be added to
    // the file later.
    auto with_next = [](const char* direction, const char* id) {
        Json d = Json::object();
        d["subsequent_trains"] = Json::array({make_train_ref("r1", direction, id)});
        return d;
    };
    // The order of these calls is the column order: C, X, A, Y. C stands left of A, and X lies
    // between them, so a copy of C put beside the selection instead of beside C would be noticed.
    add_train(file, "r1", "outbound", "C", master_train({stop("s1", "e_a", nullptr, "12:00:00")}, "C1"), {"d1"},
              with_next("outbound", "D"));
    add_train(file, "r1", "outbound", "X", master_train({stop("s1", "e_a", nullptr, "09:00:00")}, "X1"), {"d1"});
    add_train(file, "r1", "outbound", "A", master_train({stop("s1", "e_a", nullptr, "10:00:00")}, "A1"), {"d1"},
              with_next("inbound", "B"));
    add_train(file, "r1", "outbound", "Y", master_train({stop("s1", "e_a", nullptr, "13:00:00")}, "Y1"), {"d1"});
    add_train(file, "r1", "outbound", "D", master_train({stop("s1", "e_a", nullptr, "14:00:00")}, "D1"), {"d2"});
    // B0 and B9 enclose B for the same reason: the copy of B has to land between B and B9.
    add_train(file, "r1", "inbound", "B0", master_train({stop("s2", "e_f", nullptr, "10:30:00")}, "B0"), {"d1"});
    add_train(file, "r1", "inbound", "B", master_train({stop("s2", "e_f", nullptr, "11:00:00")}, "B1"), {"d1"},
              with_next("outbound", "C"));
    add_train(file, "r1", "inbound", "B9", master_train({stop("s2", "e_f", nullptr, "11:30:00")}, "B9"), {"d1"});
    return file;
}

// Reads the order from the document, not from the grid, because the grid shows one direction at a
// time and the chain runs through both. Placeholders and ids without a d1 record are left out.
std::vector<std::string> order_of(Grid& g, const char* direction) {
    std::vector<std::string> out;
    for (const Json& id : g.project->routes["r1"]["trains_by_diagram"]["d1"][std::string(direction) + "_trains_order"]) {
        const Json* d = g.project->find_diagram_train("r1", "d1", direction, id.get<std::string>());
        if (d && !is_placeholder_train(*d))
            out.push_back(id.get<std::string>());
    }
    return out;
}

TEST(DuplicateTrains, CopiesTheChainOfContinuingTrainsEachBesideItsOriginal) {
    Grid g(chain_file());
    g.show();
    const std::set<std::string> before_out = ids_of(g), before_in = ids_of(g, "inbound");
    // Only A is selected. The chain brings in B and C, each an hour later than its original, and
    // ends at C because D has no record in the shown diagram.
    const auto s = run_step(g, [&] { duplicate_trains(*g.model, {g.column("A")}, 60, true, 0, 0); });
    const std::vector<std::string> out = order_of(g, "outbound");
    const std::vector<std::string> in = order_of(g, "inbound");
    ASSERT_EQ(out.size(), 6u);
    ASSERT_EQ(in.size(), 4u);
    // Expected outbound order: C, its copy, X, A, its copy, Y. The originals keep their order
    // among themselves, and the places in between are where the copies are picked up from.
    EXPECT_EQ((std::vector<std::string>{out[0], out[2], out[3], out[5]}), (std::vector<std::string>{"C", "X", "A", "Y"}));
    const std::string a2 = out[4], c2 = out[1], b2 = in[2];
    EXPECT_FALSE(before_out.count(a2) || before_out.count(c2) || before_in.count(b2));
    EXPECT_EQ(in[1], "B");
    EXPECT_EQ(g.master(a2)["train_number"], "A1のコピー");
    EXPECT_EQ(stop_times(g.master(c2)), QStringList{"0 -/13:00"}) << "shifted like the rest of the chain";
    // Looked up through the project because B's copy is inbound, while the grid shows outbound
    // trains.
    const Json* b2_d = g.project->find_diagram_train("r1", "d1", "inbound", b2);
    EXPECT_EQ(g.d_train(a2)["subsequent_trains"], Json::array({make_train_ref("r1", "inbound", b2)}));
    EXPECT_EQ(b2_d->at("subsequent_trains"), Json::array({make_train_ref("r1", "outbound", c2)}));
    EXPECT_EQ(g.d_train(c2)["subsequent_trains"], Json::array()) << "D runs in d2 only";
    // The first copy has no train before it. Further down the chain each copy names the copy
    // before it, never an original, so the two chains stay apart.
    EXPECT_EQ(g.master(a2)["_preceding_trains"], Json::array());
    EXPECT_EQ(g.project->find_master_train("r1", "inbound", b2)->at("_preceding_trains"),
              Json::array({make_train_ref("r1", "outbound", a2)}));
    EXPECT_EQ(g.master(c2)["_preceding_trains"], Json::array({make_train_ref("r1", "inbound", b2)}));
    expect_undo_redo(g, s, "chain");
}

// A and B selected where A continues into B (both shown): B is copied once,
// as part of A's chain; a loop of continuing trains ends where it began.
TEST(DuplicateTrains, ATrainMetTwiceInOneRunIsCopiedOnce) {
    Json file = network();
    Json to_b = Json::object(), to_a = Json::object();
    to_b["subsequent_trains"] = Json::array({make_train_ref("r1", "outbound", "B")});
    to_a["subsequent_trains"] = Json::array({make_train_ref("r1", "outbound", "A")});
    add_train(file, "r1", "outbound", "A", master_train({stop("s1", "e_a", nullptr, "10:00:00")}, "A1"), {"d1"}, to_b);
    add_train(file, "r1", "outbound", "B", master_train({stop("s1", "e_a", nullptr, "11:00:00")}, "B1"), {"d1"}, to_a);
    Grid g(std::move(file));
    g.show();
    // Following A copies A and B; the link from B back to A meets a train already copied and ends
    // the chain. Column 1 is then B, also done, so the run gives two copies and not four.
    const auto s = run_step(g, [&] { duplicate_trains(*g.model, {0, 1}, 0, true); });
    EXPECT_EQ(numbers_in_order(g), (QStringList{"A1", "B1", "A1のコピー", "B1のコピー"}));
    const std::string a2 = g.id_at(2), b2 = g.id_at(3);
    EXPECT_EQ(g.d_train(a2)["subsequent_trains"], Json::array({make_train_ref("r1", "outbound", b2)}));
    EXPECT_EQ(g.d_train(b2)["subsequent_trains"], Json::array()) << "the link back to A is left out";
    expect_undo_redo(g, s, "met twice");
}

// --- Numbers and times ------------------------------------------------------------

TEST(DuplicationText, TrainNumbersCountOnInTheirFirstRunOfDigits) {
    struct Case {
        const char* number;
        long long inc;
        const char* expected;
    };
    // The first run of digits keeps its width, zeros included: 009 plus 1 is 010, while 99 plus 1
    // grows to 100. Full-width and other Unicode digits are read by value and written back as
    // plain ones. The long numbers do not fit 64 bits, so the sum cannot go through a long long. A
    // minus sign takes up one place of the width: 003 less 5 gives -02. With no digits, or an
    // increment of 0, the number gets the suffix instead.
    const Case cases[] = {
        {"1234M", 0, "1234Mのコピー"},
        {"1234M", 2, "1236M"},
        {"K009", 1, "K010"},
        {"99", 1, "100"},
        {"臨9001", 10, "臨9011"},
        {"回送", 3, "回送のコピー"},
        {"", 5, "のコピー"},
        {"12-34", 1, "13-34"},
        {"９８Ｍ", 3, "101Ｍ"},
        {"A\xF0\x9D\x9F\x97" "7B", 5, "A102B"},  // a digit outside the basic plane, then 7
        {"9999999999999999999999999", 1, "10000000000000000000000000"},
        {"X0000000000000000000000001Y", 99999, "X0000000000000000000100000Y"},
        {"105", -5, "100"},
        {"003", -5, "-02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(duplication::_format_shifted_train_number(QString::fromUtf8(c.number), c.inc), QString::fromUtf8(c.expected))
            << c.number << " + " << c.inc;
}

TEST(DuplicationText, TimesShiftWithoutWrapOrOverflow) {
    // The seconds belong to the time as given, not to the shifted one: 08:10:00 is 8 * 3600 + 600
    // = 29400 whatever the offset.
    struct Case {
        const char* time;
        long long offset;
        std::optional<std::string> shifted;
        std::optional<long long> seconds;
    };
    // Short forms are read and filled up (9:5 plus 10 minutes is 09:15:00), and a shift below zero
    // stops at 00:00:00. Text that is no time comes back unchanged, and only the empty text gives
    // no value. An hour of 999999999 is still read, one more is not. With an offset too large to
    // add, the time stays as it was.
    const Case cases[] = {
        {"08:10:00", 30, "08:40:00", 29400},
        {"23:50:00", 20, "24:10:00", 85800},
        {"9:5", 10, "09:15:00", 32700},
        {"00:05:00", -10, "00:00:00", 300},
        {"99:30:00", 60, "100:30:00", 358200},
        {"08:10:30", 0, "08:10:30", 29430},
        {"", 30, std::nullopt, std::nullopt},
        {"8", 30, "8", std::nullopt},
        {"08:10:00:00", 30, "08:10:00:00", std::nullopt},
        {"08:xx:00", 30, "08:xx:00", std::nullopt},
        {"1000000000:00:00", 30, "1000000000:00:00", std::nullopt},
        {"999999999:00:00", 30, "999999999:30:00", 999999999LL * 3600},
        {"08:10:00", LLONG_MAX / 2, "08:10:00", 29400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(duplication::_shift_time_str(c.time, c.offset), c.shifted);
        EXPECT_EQ(duplication::_time_to_seconds(c.time), c.seconds);
    }
}

// --- The conditions dialog ------------------------------------------------------------

TEST(DuplicateDialog, StartsAtItsDefaultsAndReportsTheChosenValues) {
    DuplicateTrainWithConditionsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("条件を指定して列車を複製"));
    // The tests address the buttons by position. The last one, index 9, is the free choice that
    // enables the spin box; index 0 is an offset of zero.
    ASSERT_EQ(dialog.radio_buttons.size(), 10u);
    EXPECT_TRUE(dialog.radio_buttons[0].first->isChecked());
    EXPECT_FALSE(dialog.spin_box->isEnabled());
    EXPECT_EQ(dialog.get_offset_minutes(), 0);
    EXPECT_FALSE(dialog.repeat_hour_spin->isEnabled());
    EXPECT_FALSE(dialog.repeat_min_spin->isEnabled());
    EXPECT_FALSE(dialog.repeat_until_label->isEnabled());
    EXPECT_EQ(dialog.get_repeat_until_time_seconds(), 24 * 3600);

    // click() is used so that the dialog's own handlers run as they do for a user. The fixed
    // choices bring their own minutes and leave the spin box disabled.
    dialog.radio_buttons[6].first->click();
    EXPECT_EQ(dialog.get_offset_minutes(), 60);
    EXPECT_FALSE(dialog.spin_box->isEnabled());
    dialog.radio_buttons[9].first->click();
    EXPECT_TRUE(dialog.spin_box->isEnabled());
    dialog.spin_box->setValue(-45);
    EXPECT_EQ(dialog.get_offset_minutes(), -45);
    // One check box governs hour, minute and label together; all three were disabled at the start.
    dialog.repeat_until_cb->click();
    EXPECT_TRUE(dialog.repeat_hour_spin->isEnabled() && dialog.repeat_min_spin->isEnabled() &&
                dialog.repeat_until_label->isEnabled());
    EXPECT_TRUE(dialog.is_repeat_until_enabled());
    dialog.duplicate_subs_cb->click();
    dialog.train_num_inc_spin->setValue(2);
    dialog.named_num_inc_spin->setValue(1);
    EXPECT_TRUE(dialog.should_duplicate_subsequent());
    EXPECT_EQ(dialog.get_train_num_increment(), 2);
    EXPECT_EQ(dialog.get_named_num_increment(), 1);
}

TEST(DuplicateDialog, TheMinuteBoxTurnsTheHourOver) {
    struct Case {
        int hour, minute;
        int steps;
        int hour_after, minute_after;
    };
    // The hour follows the minute only inside its own range. 5:00 less one minute is 4:59, but at
    // 0:00 the minute still turns to 59 with the hour left at 0, and 99:59 plus one gives 99:00.
    const Case cases[] = {
        {0, 0, -1, 0, 59}, {5, 0, -1, 4, 59}, {5, 59, 1, 6, 0}, {99, 59, 1, 99, 0}, {7, 30, 1, 7, 31},
    };
    for (const Case& c : cases) {
        DuplicateTrainWithConditionsDialog dialog;
        dialog.repeat_until_cb->click();
        dialog.repeat_hour_spin->setValue(c.hour);
        dialog.repeat_min_spin->setValue(c.minute);
        // stepBy is what the arrow buttons call. The two setValue calls above only set the
        // starting time.
        dialog.repeat_min_spin->stepBy(c.steps);
        EXPECT_EQ(dialog.repeat_hour_spin->value(), c.hour_after) << c.hour << ":" << c.minute;
        EXPECT_EQ(dialog.repeat_min_spin->value(), c.minute_after) << c.hour << ":" << c.minute;
    }
}

TEST(DuplicateDialog, OkRefusesARepetitionWithoutAPositiveOffset) {
    struct Case {
        bool repeat;
        int button;   // index of the radio button
        int custom;
        bool accepted;
    };
    // Only a repetition needs a positive offset, because without one the start time would never
    // reach the limit. The custom value counts with button 9 alone: in the third case it is 0, yet
    // button 1 brings a positive offset and OK is accepted.
    const Case cases[] = {
        {true, 0, 0, false}, {true, 9, -10, false}, {true, 1, 0, true}, {false, 0, 0, true}, {true, 9, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.repeat ? " repeating" : ""));
        test_support::MessageRecorder messages;
        DuplicateTrainWithConditionsDialog dialog;
        if (c.repeat)
            dialog.repeat_until_cb->click();
        dialog.radio_buttons[static_cast<std::size_t>(c.button)].first->click();
        dialog.spin_box->setValue(c.custom);
        dialog.ok_btn->click();
        // The dialog is never shown or executed. Clicking OK sets result() directly, so no event
        // loop is needed, and a refused OK leaves it short of Accepted.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(messages.messages.empty());
        } else {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Critical);
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("エラー"));
            EXPECT_EQ(messages.messages[0].text,
                      QStringLiteral("時刻の増加量が0以下に設定されているときに列車を反復して複製することはできません"));
        }
    }
    DuplicateTrainWithConditionsDialog dialog;
    dialog.cancel_btn->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The menu entry runs the dialog through the hook and copies with its values.
TEST(DuplicateDialog, TheGridsMenuDuplicatesWithTheChosenConditions) {
    GridView g(dup_file());
    // Called in place of showing the dialog. The cast is to a reference, so any other dialog would
    // throw and fail the test instead of being filled in wrongly.
    g.on_dialog = [](QDialog& dialog) {
        auto& conditions = dynamic_cast<DuplicateTrainWithConditionsDialog&>(dialog);
        conditions.radio_buttons[1].first->click();
        conditions.train_num_inc_spin->setValue(1);
        conditions.repeat_until_cb->click();
        conditions.repeat_hour_spin->setValue(8);
        conditions.repeat_min_spin->setValue(30);
        conditions.ok_btn->click();
        return dialog.result();
    };
    // Returns the entry that the user would pick. nullptr means that nothing was chosen, and the
    // checks below then fail for want of a dialog.
    g.on_menu = [](QMenu& menu) -> QAction* {
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("条件を指定して列車を複製"))
                return a;
        return nullptr;
    };
    const QPoint at = g.centre(g.row("甲 [発]"), g.column("S"));
    // The event needs the point twice, in viewport and in global coordinates. sendEvent delivers
    // it at once, so menu, dialog and duplication are all finished when the call returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, g.view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(g.view->viewport(), &event);
    EXPECT_EQ(g.dialogs, QStringList{"DuplicateTrainWithConditionsDialog"});
    EXPECT_EQ(numbers_in_order(g).mid(0, 3), (QStringList{"1234M", "1235M", "1236M"}));
    // Button 1 shifts by ten minutes, so the copies of 08:10 start at 08:20 and 08:30, the second
    // exactly at the chosen limit. Their numbers go up by one each time, and both belong to a
    // single undo step.
    EXPECT_EQ(stop_times(g.master(g.id_at(2))).front(), QStringLiteral("0 -/08:30"));
    EXPECT_EQ(g.history.undo_stack().size(), 1u);
}

} // namespace
