// Adding, splitting and deleting whole train columns of the grid.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "grid_fixture.h"
#include "test_support.h"
#include "timetable/dialogs.h"
#include "train_columns_support.h"

using grid_fixture::add_train;
using grid_fixture::Grid;
using grid_fixture::master_train;
using grid_fixture::network;
using grid_fixture::stop;
using train_columns_support::expect_undo_redo;
using train_columns_support::numbers_in_order;
using train_columns_support::run_step;
using train_columns_support::stop_times;

namespace {

// r1 outbound in d1: P (100M), T (101M, also in d2, with operation A1 there
// and continuing into BACK), Q (no number); r1 inbound: PREV continues into T.
// T's rows: 甲 09:00 | 乙 09:10 09:12 | 丙 09:20 | 丁 09:30 | 丁' 09:32 | 戊 passes 09:40 | 己 09:50.
Json columns_file() {
    // Most tests below start from this file. T is added once for each diagram with the same master
    // data but different diagram data: operation op4 and the car count belong to d1 alone, while
    // the link to BACK is in both.
    Json file = network();
    const Json t_master = master_train({stop("s1", "e_a", nullptr, "09:00:00"), stop("s1", "e_b", "09:10:00", "09:12:00"),
                                        stop("s1", "e_c", "09:20:00", "09:20:00"), stop("s1", "e_d", "09:30:00", nullptr),
                                        stop("s2", "e_d2", nullptr, "09:32:00"), stop("s2", "e_e", "09:40:00", "09:40:00", 0),
                                        stop("s2", "e_f", "09:50:00", nullptr)},
                                       "101M", "tx");
    Json d1 = Json::object();
    d1["operations"] = Json::array({Json{{"operation_id", "op4"}, {"formation_is_reversed", false}}});
    d1["car_count"] = 6;
    d1["subsequent_trains"] = Json::array({make_train_ref("r1", "inbound", "BACK")});
    Json d2 = Json::object();
    d2["subsequent_trains"] = Json::array({make_train_ref("r1", "inbound", "BACK")});
    add_train(file, "r1", "outbound", "P", master_train({stop("s1", "e_a", nullptr, "08:00:00")}, "100M"), {"d1"});
    add_train(file, "r1", "outbound", "T", t_master, {"d1"}, d1);
    add_train(file, "r1", "outbound", "T", t_master, {"d2"}, d2);
    // Q is given no number, which makes it the "-" in the expected column orders and "(番号なし)" in
    // the question asked before deleting it.
    add_train(file, "r1", "outbound", "Q", master_train({stop("s1", "e_a", nullptr, "10:00:00")}), {"d1"});
    add_train(file, "r1", "inbound", "BACK", master_train({stop("s2", "e_f", nullptr, "10:10:00")}, "102M"), {"d1", "d2"});
    // The links point forward: PREV names T, and T names BACK. The `_preceding_trains` lists
    // checked below hold the same links seen from the other end.
    Json prev = Json::object();
    prev["subsequent_trains"] = Json::array({make_train_ref("r1", "outbound", "T")});
    add_train(file, "r1", "inbound", "PREV", master_train({stop("s1", "e_a", "08:50:00", nullptr)}, "99M"), {"d1"},
              prev);
    return file;
}

// Finds the train an action created among the outbound trains of r1, leaving out the ids in
// `known` and the placeholders. The result is empty if there is none; with several, the last one
// visited wins, so it suits actions that add a single train.
std::string only_new_id(Grid& g, const std::set<std::string>& known) {
    std::string found;
    for (const auto& [id, m] : g.project->routes["r1"]["outbound_trains"].items())
        if (!known.count(id) && !is_placeholder_train(g.d_train(id)))
            found = id;
    return found;
}

// Stands in for the user: records each question and gives the prepared answers in order. Once
// these run out the reply is No, so a test that sets no answers declines whatever is asked.
struct Questions {
    std::vector<dialog_hooks::QuestionRequest> asked;
    std::vector<QMessageBox::StandardButton> answers;
    // Declared last and so destroyed first, while the two vectors used by the handler still exist.
    dialog_hooks::ScopedHooks hooks;
    Questions() {
        // The handler holds `this`, so the object has to stay where it was made for as long as the
        // hook is set.
        dialog_hooks::hooks().question = [this](const dialog_hooks::QuestionRequest& r) {
            asked.push_back(r);
            // The request is already recorded here, so the count starts at 1: the first question
            // takes answers[0]. With the single answer Yes, a second question finds 2 > 1 and gets
            // No.
            return asked.size() <= answers.size() ? answers[asked.size() - 1] : QMessageBox::No;
        };
    }
};

// --- Adding -------------------------------------------------------------------

TEST(AddEmptyTrains, OneBlockLeftOfTheLeftmostOrRightOfTheRightmostColumn) {
    // As many trains are added as there are entries in `cols`; `first_new` is the grid column
    // where their block begins.
    struct Case {
        std::vector<int> cols;
        const char* side;
        QStringList order;
        int first_new;
    };
    // For {0, 2} the new pair starts at column 0 on the left, or at 3 on the right, just after Q
    // in column 2; the columns between the chosen ones play no part. {2, 1} shows that their order
    // does not matter either, and "up" that a side other than "left" acts as right.
    const Case cases[] = {
        {{0, 2}, "left", {"-", "-", "100M", "101M", "-"}, 0},
        {{0, 2}, "right", {"100M", "101M", "-", "-", "-"}, 3},
        {{1}, "left", {"100M", "-", "101M", "-"}, 1},
        {{2, 1}, "up", {"100M", "101M", "-", "-", "-"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.side) + " of " + std::to_string(c.cols.front()));
        Grid g(columns_file());
        g.show();
        const auto s = run_step(g, [&] { add_empty_trains(*g.model, c.cols, QString::fromLatin1(c.side)); });
        EXPECT_EQ(numbers_in_order(g), c.order);
        // Placeholders are not used up by the new trains: their number is the same as before.
        EXPECT_EQ(g.placeholders(), TimetableModel::kPlaceholderColumns);
        for (std::size_t i = 0; i < c.cols.size(); ++i) {
            const std::string& id = g.id_at(c.first_new + static_cast<int>(i));
            EXPECT_EQ(g.master(id)["train_number"], "") << "an empty train";
            EXPECT_EQ(g.master(id)["stops"], Json::array());
            // The new trains belong to the shown diagram only; the lookup in d2 below must find
            // nothing.
            EXPECT_EQ(g.master(id)["_diagram_ids"], Json::array({"d1"}));
            // The flag is set although the train has neither a number nor stops yet.
            EXPECT_TRUE(jsonutil::is_true(jsonutil::find(g.d_train(id), "to_be_saved")));
            EXPECT_EQ(g.project->find_diagram_train("r1", "d2", "outbound", id), nullptr);
        }
        // One reload and one report for the whole block, also when two trains are added.
        EXPECT_EQ(s.resets, 1);
        EXPECT_EQ(s.reports, 1);
        expect_undo_redo(g, s, c.side);
    }
}

TEST(AddEmptyTrains, RightOfAPlaceholderLeavesThePlaceholdersBeforeItBlank) {
    Grid g(columns_file());
    g.show();
    // P, T and Q take columns 0 to 2, so 5 is the third placeholder and the new train belongs in
    // 6. Columns 3 to 5 must not turn into trains on the way.
    const auto s = run_step(g, [&] { add_empty_trains(*g.model, {5}, QStringLiteral("right")); });
    for (int col = 3; col <= 5; ++col)
        EXPECT_TRUE(is_placeholder_train(g.d_train(g.id_at(col)))) << col;
    EXPECT_FALSE(is_placeholder_train(g.d_train(g.id_at(6))));
    expect_undo_redo(g, s, "among the placeholders");
}

TEST(AddEmptyTrains, ARouteWithoutABlockForTheDiagramGetsOne) {
    Json file = columns_file();
    // Taken out of the file before loading, so that r2 has no entry at all for d2 when the grid
    // shows it.
    file["entities"]["routes"][1]["trains_by_diagram"].erase("d2");
    Grid g(std::move(file));
    g.show("r2", "d2");
    ASSERT_EQ(g.model->columnCount(), TimetableModel::kPlaceholderColumns) << "the grid's own blank columns";
    // Column 3 is one of the blank columns, yet the new train comes first in the order of the new
    // block, as the check of order[0] shows.
    const auto s = run_step(g, [&] { add_empty_trains(*g.model, {3}, QStringLiteral("left")); });
    const Json& order = g.project->routes["r2"]["trains_by_diagram"]["d2"]["outbound_trains_order"];
    // Asserted, since the next line reads the first entry.
    ASSERT_EQ(order.size(), 1u + TimetableModel::kPlaceholderColumns);
    EXPECT_FALSE(is_placeholder_train(g.d_train(order[0].get<std::string>())));
    EXPECT_EQ(g.model->columnCount(), 1 + TimetableModel::kPlaceholderColumns);
    // The block made for the train stays, empty, after the undo.
    expect_undo_redo(g, s, "new block", [](Json& file) {
        // Applied to both sides of each comparison. The document from before the step has no d2
        // block, hence the `contains` check before the lookup. Only a block without outbound
        // trains is dropped, so after the redo the block with the new train is still compared in
        // full.
        Json& blocks = file["entities"]["routes"][1]["trains_by_diagram"];
        if (blocks.contains("d2") && blocks["d2"]["outbound_trains"].empty())
            blocks.erase("d2");
    });
}

TEST(AddEmptyTrains, GuardsChangeNothingAndReportNothing) {
    Grid g(columns_file());
    g.show();
    auto s = run_step(g, [&] { add_empty_trains(*g.model, {}, QStringLiteral("left")); });
    EXPECT_EQ(s.steps_pushed, 0u);
    EXPECT_EQ(s.reports, 0);
    // Set directly on the model without reloading: the columns are still there, but the route they
    // belong to can no longer be found.
    g.model->route_id = std::string("gone");
    s = run_step(g, [&] { add_empty_trains(*g.model, {0}, QStringLiteral("left")); });
    EXPECT_EQ(s.steps_pushed, 0u);
    EXPECT_EQ(s.reports, 0);
}

// --- Splitting ----------------------------------------------------------------

TEST(SplitTrain, EachHalfKeepsItsSideOfTheStation) {
    // `first` is what T keeps and `second` what the new train gets, in the form of stop_times:
    // position, arrival and departure.
    struct Case {
        const char* row;
        QStringList first;
        QStringList second;
    };
    // The stops after 丁' end up in the second half in all four cases, so they are listed once.
    const QStringList tail = {"5 09:40/09:40", "6 09:50/-"};
    // Both rows of 乙 give the same split: the first half ends with the arrival at 09:10, the
    // second begins with the departure at 09:12. 丙 has a single row with both times stored; there
    // the first half keeps the two and the second only the departure. 丁 has no departure, so it
    // stays whole in the first half and the second starts at position 4, the departure from 丁' at
    // 09:32.
    const Case cases[] = {
        {"乙 [着]", {"0 -/09:00", "1 09:10/-"},
         QStringList{"1 -/09:12", "2 09:20/09:20", "3 09:30/-", "4 -/09:32"} + tail},
        {"乙 [発]", {"0 -/09:00", "1 09:10/-"},
         QStringList{"1 -/09:12", "2 09:20/09:20", "3 09:30/-", "4 -/09:32"} + tail},
        {"丙", {"0 -/09:00", "1 09:10/09:12", "2 09:20/09:20"}, QStringList{"2 -/09:20", "3 09:30/-", "4 -/09:32"} + tail},
        {"丁 [着]", {"0 -/09:00", "1 09:10/09:12", "2 09:20/09:20", "3 09:30/-"}, QStringList{"4 -/09:32"} + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Grid g(columns_file());
        g.show();
        Questions q;
        // The split asks for confirmation, and without a prepared answer the reply would be No.
        q.answers = {QMessageBox::Yes};
        test_support::MessageRecorder messages;
        // The trains columns_file puts into r1 outbound; whatever else turns up there and is no
        // placeholder is the second half.
        const std::set<std::string> known = {"P", "T", "Q"};
        const auto s = run_step(g, [&] { split_train_at_cell(nullptr, *g.model, g.cell(c.row, g.column("T"))); });
        EXPECT_TRUE(messages.messages.empty());
        ASSERT_EQ(q.asked.size(), 1u);
        const std::string n = only_new_id(g, known);
        ASSERT_FALSE(n.empty());
        // T keeps its id and becomes the first half; the second half is a new train with T's
        // number and type.
        EXPECT_EQ(stop_times(g.master("T")), c.first);
        EXPECT_EQ(stop_times(g.master(n)), c.second);
        EXPECT_EQ(g.master(n)["train_number"], "101M");
        EXPECT_EQ(g.master(n)["train_type_id"], "tx");
        expect_undo_redo(g, s, c.row);
    }
}

// T runs in d1 and d2, SOLO in d1 only: either way the halves stand side by
// side in every diagram, linked, and undo and redo keep the links.
TEST(SplitTrain, LinksTheHalvesInEveryDiagramThroughUndoAndRedo) {
    for (const bool two_diagrams : {true, false}) {
        SCOPED_TRACE(two_diagrams ? "two diagrams" : "one diagram");
        Json file = columns_file();
        // For the second run T is taken out of d2 by emptying that diagram's outbound trains,
        // which leaves d1 as its only diagram.
        if (!two_diagrams)
            file["entities"]["routes"][0]["trains_by_diagram"]["d2"]["outbound_trains"] = Json::array();
        Grid g(std::move(file));
        g.show();
        Questions q;
        q.answers = {QMessageBox::Yes};
        const auto s = run_step(g, [&] { split_train_at_cell(nullptr, *g.model, g.cell("丙", g.column("T"))); });
        const std::string n = only_new_id(g, {"P", "T", "Q"});
        ASSERT_FALSE(n.empty());
        // Checked in the shown grid first; the loop below looks at the stored order of each
        // diagram, including d2, which is not on screen.
        EXPECT_EQ(g.column(n), g.column("T") + 1);
        // The chain T to BACK becomes T to the new train to BACK: T's old link moves to the second
        // half, and T names the second half instead.
        const Json to_new = Json::array({make_train_ref("r1", "outbound", n)});
        const Json to_back = Json::array({make_train_ref("r1", "inbound", "BACK")});
        for (const char* d : two_diagrams ? std::vector<const char*>{"d1", "d2"} : std::vector<const char*>{"d1"}) {
            SCOPED_TRACE(d);
            const Json& order = g.project->routes["r1"]["trains_by_diagram"][d]["outbound_trains_order"];
            const auto t_at = std::find(order.begin(), order.end(), Json("T"));
            ASSERT_NE(t_at, order.end());
            EXPECT_EQ(*(t_at + 1), n);
            EXPECT_EQ(g.project->find_diagram_train("r1", d, "outbound", "T")->at("subsequent_trains"), to_new);
            EXPECT_EQ(g.project->find_diagram_train("r1", d, "outbound", n)->at("subsequent_trains"), to_back);
        }
        // Read from d1, the shown diagram, where T has op4 and six cars.
        EXPECT_EQ(g.d_train(n)["operations"], g.d_train("T")["operations"]) << "the operations carry over";
        EXPECT_EQ(g.d_train(n)["car_count"], 6);
        // op4 listed T alone in d1; now both halves run under it. The lookup is derived data, so
        // this shows that it was brought up to date by the split itself.
        EXPECT_EQ(g.project->operation_train_lookup.to_json()["d1"]["op4"].size(), 2u);
        // The backward link of the new train: it has T before it, in agreement with the forward
        // link checked above.
        EXPECT_EQ(grid_fixture::canonical(g.master(n)["_preceding_trains"]),
                  grid_fixture::canonical(Json::array({make_train_ref("r1", "outbound", "T")})));
        expect_undo_redo(g, s, "split");
        // Once more the other way: undone, the train is one again in both diagrams.
        ASSERT_TRUE(g.history.undo(*g.project));
        // expect_undo_redo ends with a redo, hence the further undo just above. T has its seven
        // stops again, and the new train's master entry is gone.
        EXPECT_EQ(stop_times(g.master("T")).size(), 7);
        EXPECT_EQ(g.project->find_master_train("r1", "outbound", n), nullptr);
    }
}

TEST(SplitTrain, RefusesWithAMessageOrQuietlyAndChangesNothing) {
    // A row is given by number when `row` is 0 or more, otherwise by `label`. A null `train`
    // stands for a placeholder column, and `asks` tells whether the confirmation is reached at
    // all.
    struct Case {
        const char* what;
        int row;          // -1: the row below
        const char* label;
        const char* train;
        const char* message; // nullptr: none
        bool asks;
        QMessageBox::StandardButton answer;
    };
    const char* no_time = "発着時刻が未入力の駅で列車を分割することはできません";
    const char* ends = "列車は途中の停車駅でのみ分割可能です";
    // S leaves 乙 at 10:10 without an arrival time and has no stop at 丁, so both clicks find no
    // time. T does have times at 甲 and 己, but these are its ends, and a split there would leave
    // one half without a journey; that gets the other message. Header rows, the continuing-train
    // row and blank columns are passed over without a word.
    const Case cases[] = {
        {"a stop without the clicked row's time", -1, "乙 [着]", "S", no_time, false, QMessageBox::Yes},
        {"a position without a stop", -1, "丁 [着]", "S", no_time, false, QMessageBox::Yes},
        {"the first timed station", -1, "甲 [発]", "T", ends, false, QMessageBox::Yes},
        {"the last timed station", -1, "己己己己己己己己己己 [着]", "T", ends, false, QMessageBox::Yes},
        {"declined", -1, "丙", "T", nullptr, true, QMessageBox::No},
        {"a header row", 0, "", "T", nullptr, false, QMessageBox::Yes},
        {"the continuing-train row", 15, "", "T", nullptr, false, QMessageBox::Yes},
        {"a placeholder column", -1, "丙", nullptr, nullptr, false, QMessageBox::Yes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json file = columns_file();
        // S: 甲 10:00, 乙 departs 10:10 only, 丙 10:20, 己 10:50.
        add_train(file, "r1", "outbound", "S",
                  master_train({stop("s1", "e_a", nullptr, "10:00:00"), stop("s1", "e_b", nullptr, "10:10:00"),
                                stop("s1", "e_c", "10:20:00", "10:20:00"), stop("s2", "e_f", "10:50:00", nullptr)}),
                  {"d1"});
        Grid g(std::move(file));
        g.show();
        Questions q;
        // Yes is prepared even where no question is expected: if one were asked by mistake, the
        // split would go ahead and show up in the document as well.
        q.answers = {c.answer};
        test_support::MessageRecorder messages;
        // The placeholders stand after the trains, so the last column is one of them.
        const int col = c.train ? g.column(c.train) : g.model->columnCount() - 1;
        const QModelIndex index = c.row >= 0 ? g.cell(c.row, col) : g.cell(c.label, col);
        const auto s = run_step(g, [&] { split_train_at_cell(nullptr, *g.model, index); });
        EXPECT_EQ(s.steps_pushed, 0u);
        EXPECT_EQ(s.reports, 0);
        // Besides pushing no undo step, the refusal must leave the document equal by value, which
        // would reveal a change made outside the history.
        EXPECT_TRUE(jsonutil::equal_by_value(s.after, s.before));
        EXPECT_EQ(q.asked.size(), c.asks ? 1u : 0u);
        if (c.message) {
            // Asserted, since the checks below read the first message.
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Warning);
            EXPECT_EQ(messages.messages[0].title, QStringLiteral("エラー"));
            EXPECT_EQ(messages.messages[0].text, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
    }
}

TEST(SplitTrain, AsksByTheStationsNameWithNoPreselected) {
    Grid g(columns_file());
    g.show();
    // No answers are prepared, so the split is declined; only the wording and the buttons matter
    // here.
    Questions q;
    split_train_at_cell(nullptr, *g.model, g.cell("丙", g.column("T")));
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0].title, QStringLiteral("確認"));
    // The station is named without the row marks such as [着] that the grid's labels can carry.
    EXPECT_EQ(q.asked[0].text, QStringLiteral("丙でこの列車を分割しますか？"));
    EXPECT_EQ(q.asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(q.asked[0].default_button, QMessageBox::No);
}

// --- Deleting -----------------------------------------------------------------

TEST(DeleteTrains, AsksOnceOrTwiceAndDeletesFromTheShownDiagramOrFromAll) {
    // `answers` are given in the order of `questions`. `t_master_stays` tells whether T still
    // exists in the route as a whole, apart from the shown diagram.
    struct Case {
        const char* what;
        std::vector<const char*> trains;
        std::vector<QMessageBox::StandardButton> answers;
        QStringList questions;
        QStringList order_after;  // in d1
        bool t_master_stays;
    };
    // P and Q run in d1 alone, and deleting either takes one question. T also runs in d2, so {P,
    // T} brings a second one about the other diagrams: No leaves T in d2 with its master entry,
    // Yes removes it altogether. A No to the first question ends the matter before the second is
    // asked.
    const Case cases[] = {
        {"one train", {"P"}, {QMessageBox::Yes}, {"列車 100M を削除しますか？"}, {"101M", "-"}, true},
        {"no number", {"Q"}, {QMessageBox::Yes}, {"列車 (番号なし) を削除しますか？"}, {"100M", "101M"}, true},
        {"declined", {"P", "T"}, {QMessageBox::No}, {"選択中の 2 件の列車を削除しますか？"}, {"100M", "101M", "-"}, true},
        {"the shown diagram only",
         {"P", "T"},
         {QMessageBox::Yes, QMessageBox::No},
         {"選択中の 2 件の列車を削除しますか？", "他の運転ダイヤからも列車を削除しますか？"},
         {"-"},
         true},
        {"every diagram",
         {"P", "T"},
         {QMessageBox::Yes, QMessageBox::Yes},
         {"選択中の 2 件の列車を削除しますか？", "他の運転ダイヤからも列車を削除しますか？"},
         {"-"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g(columns_file());
        g.show();
        Questions q;
        q.answers = c.answers;
        std::vector<int> cols;
        for (const char* t : c.trains)
            cols.push_back(g.column(t));
        const auto s = run_step(g, [&] { delete_trains(nullptr, *g.model, cols); });
        QStringList asked;
        for (const auto& r : q.asked) {
            asked << r.text;
            // No is preselected in both questions, so pressing Enter by accident deletes nothing.
            EXPECT_EQ(r.default_button, QMessageBox::No);
            // The size of `asked` tells the two questions apart: it is 1 while the first is
            // checked and 2 for the second.
            EXPECT_EQ(r.title, QString::fromUtf8(asked.size() == 1 ? "列車の削除" : "他の運転ダイヤからの削除"));
        }
        EXPECT_EQ(asked, c.questions);
        EXPECT_EQ(numbers_in_order(g), c.order_after);
        EXPECT_EQ(g.project->find_master_train("r1", "outbound", "T") != nullptr, c.t_master_stays);
        // A declined deletion has no step to undo, and expect_undo_redo requires exactly one.
        if (c.answers.front() == QMessageBox::No) {
            EXPECT_EQ(s.steps_pushed, 0u);
            EXPECT_EQ(s.reports, 0);
            continue;
        }
        // Also holds for two trains deleted from all diagrams: the whole deletion is one reload,
        // one report and, as checked at the end, one undo step.
        EXPECT_EQ(s.resets, 1);
        EXPECT_EQ(s.reports, 1);
        if (std::string(c.what) == "the shown diagram only") {
            // T's master entry must now name d2 only, or it would claim a diagram that no longer
            // holds the train.
            EXPECT_EQ(g.master("T")["_diagram_ids"], Json::array({"d2"}));
            EXPECT_NE(g.project->find_diagram_train("r1", "d2", "outbound", "T"), nullptr);
            // T was the only train of op4 in d1, so the operation's whole entry disappears from
            // the lookup instead of staying as an empty list.
            EXPECT_FALSE(jsonutil::find(g.project->operation_train_lookup.to_json()["d1"], "op4"))
                << "d1's operation no longer lists T";
        }
        expect_undo_redo(g, s, c.what);
    }
}

TEST(DeleteTrains, PlaceholdersAndColumnsBeyondTheGridAreLeftOutWithoutAQuestion) {
    Grid g(columns_file());
    g.show();
    Questions q;
    // With three trains in d1, columns 5 and 6 are placeholders; 500 and -1 lie outside the grid.
    // Nothing is left to delete, so there must be no question, no report and no undo step.
    const auto s = run_step(g, [&] { delete_trains(nullptr, *g.model, {5, 6, 500, -1}); });
    EXPECT_TRUE(q.asked.empty());
    EXPECT_EQ(s.reports, 0);
    EXPECT_EQ(s.steps_pushed, 0u);
}

// BACK is named by T in both diagrams: after its deletion and an undo, T is
// again among its preceding trains.
TEST(DeleteTrains, UndoGivesBackTheLinksOfTrainsThatNameTheDeletedOne) {
    Grid g(columns_file());
    // BACK and PREV are inbound trains, so the grid has to show that direction for their columns
    // to be found.
    g.show("r1", "d1", "inbound");
    Questions q;
    q.answers = {QMessageBox::Yes, QMessageBox::Yes};
    // The two stand on either side of T: T names BACK, and PREV names T. The second Yes deletes
    // them from the other diagrams too, so BACK's master entry goes as well.
    const auto s = run_step(g, [&] { delete_trains(nullptr, *g.model, {g.column("BACK"), g.column("PREV")}); });
    EXPECT_EQ(g.project->find_master_train("r1", "inbound", "BACK"), nullptr);
    expect_undo_redo(g, s, "continuing trains");
    ASSERT_TRUE(g.history.undo(*g.project));
    // The redo at the end of expect_undo_redo deleted BACK again, which is why it is undone once
    // more before this check. The link is stored with T, a train that was not itself deleted, and
    // must be seen from BACK again.
    EXPECT_EQ(grid_fixture::canonical(g.project->find_master_train("r1", "inbound", "BACK")->at("_preceding_trains")),
              grid_fixture::canonical(Json::array({make_train_ref("r1", "outbound", "T")})));
}

} // namespace
