/*
 * Drives the two live editor dialogs of the timetable grid, for continuing trains and for
 * operations, against a document, model, view and undo history held together by a GridView. A
 * fixture builds the document and opens a dialog on one train of diagram d1; a test then calls the
 * dialog's methods or works its widgets and reads the result back from the document, the undo
 * stack and the cell texts. Changes are expected on the undo stack at once, while closing drops
 * unfinished entries without a step. Nested pickers are answered by g.on_dialog, which must be set
 * before the call that opens them.
 */
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "grid_fixture.h"
#include "timetable/dialogs.h"

using grid_fixture::add_train;
using grid_fixture::canonical;
using grid_fixture::expect_derived_as_loaded;
using grid_fixture::master_train;
using grid_fixture::GridView;
using grid_fixture::network;
using grid_fixture::stop;

namespace {

// Walks the history back to its start and forward again, comparing derived data after each single
// step, so a step that leaves it wrong shows up even when a later step would repair it.
// ASSERT_TRUE ends only this helper; the calling test goes on.
void undo_redo_all(GridView& g, const char* what) {
    // Taken before the first undo, because the undo stack shrinks while the loop runs; the same
    // count then tells how many redos there are.
    const std::size_t steps = g.history.undo_stack().size();
    for (std::size_t i = 0; i < steps; ++i) {
        ASSERT_TRUE(g.history.undo(*g.project));
        expect_derived_as_loaded(*g.project, what);
    }
    for (std::size_t i = 0; i < steps; ++i) {
        ASSERT_TRUE(g.history.redo(*g.project));
        expect_derived_as_loaded(*g.project, what);
    }
}

// --- Continuing trains --------------------------------------------------------------

Json continuing_trains() {
    // "from" reaches e_f at 10:00:00, and the inbound trains lie around that moment: 09:59 is too
    // early, 10:00 just fits, one has no times and one runs only in d2. The markup characters in
    // the numbers "<b>9</b>" and "<Q&>" test how each label escapes its text.
    Json file = network();
    add_train(file, "r1", "outbound", "from",
              master_train({stop("s1", "e_a", nullptr, "09:00:00"), stop("s2", "e_f", "10:00:00", nullptr)}, "<b>9</b>"),
              {"d1"});
    add_train(file, "r1", "inbound", "early", master_train({stop("s2", "e_f", nullptr, "09:59:00")}, "E"), {"d1"});
    add_train(file, "r1", "inbound", "equal", master_train({stop("s2", "e_f", nullptr, "10:00:00")}, "<Q&>", "tx"), {"d1"});
    add_train(file, "r1", "inbound", "untimed", master_train({}, "U"), {"d1"});
    add_train(file, "r1", "inbound", "elsewhere", master_train({}, "W"), {"d2"});
    add_train(file, "r2", "outbound", "u1", master_train({}, "R2"), {"d1"});
    return file;
}

struct SubsequentTest : ::testing::Test {
    GridView g{continuing_trains()};
    // Opens the editor for a train of r1 outbound in d1. The caller owns the dialog and can
    // destroy it early, as the history test does with reset().
    std::unique_ptr<SubsequentTrainDialog> open(const std::string& id = "from") {
        return std::make_unique<SubsequentTrainDialog>(g.view, *g.project, id, "d1", "r1", "outbound");
    }
    // The next train picker shows `offered` and picks `pick`.
    void answer_picker(QStringList* offered, const char* pick) {
        // The handler keeps both pointers, not copies, so what they point to must live until the
        // picker has been answered. It stays installed until the next answer_picker() call; a null
        // `offered` means the caller doesn't care which rows were shown.
        g.on_dialog = [offered, pick](QDialog& d) {
            auto* picker = dynamic_cast<TrainPicker*>(&d);
            // A dialog of another kind is turned down, so it can't pass for a pick.
            if (!picker)
                return int(QDialog::Rejected);
            for (int r = 0; r < picker->list_widget->count(); ++r) {
                const QString id = picker->list_widget->item(r)->data(Qt::UserRole).toString();
                // Only visible rows count as offered, but the pick below also matches hidden ones.
                // A test about what may be chosen therefore has to check `offered`.
                if (!picker->list_widget->item(r)->isHidden() && offered)
                    *offered << id;
                if (id == QString::fromUtf8(pick))
                    Q_EMIT picker->list_widget->itemClicked(picker->list_widget->item(r));
            }
            // The emitted itemClicked runs the picker's own slot, and the code that slot left is
            // handed back as if the user had closed the dialog. Without a row matching `pick`, no
            // click happens.
            return picker->result();
        };
    }
    // Returns a copy, so it has to be called again after each action to see the new state.
    Json subs(const std::string& id = "from") { return g.d_train(id)["subsequent_trains"]; }
    std::size_t steps() const { return g.history.undo_stack().size(); }
};

// The step count runs through the test: add 1, direction 2, pick 3, other route 4, same route
// still 4, direction 5, pick 6, delete 7.
TEST_F(SubsequentTest, EveryActionIsOneStepAndTheGridFollows) {
    auto dialog = open();
    // The description is plain text, so the number "<b>9</b>" must appear with its tags. The train
    // button's label carries font tags instead, and there the number has to be escaped: "<Q&>"
    // becomes "&lt;Q&amp;&gt;".
    EXPECT_EQ(dialog->description_label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog->description_label->text().startsWith("列車 <b>9</b> から"));
    EXPECT_TRUE(dialog->entry_boxes.empty());
    EXPECT_EQ(dialog->size(), QSize(480, 720));

    dialog->add_entry();
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(subs(), Json::parse(R"([{"route_id": "r1", "direction": "outbound", "train_id": null}])"));
    ASSERT_EQ(dialog->entry_boxes.size(), 1u);
    EXPECT_EQ(dialog->entry_boxes[0]->title(), "連続する列車1");
    EXPECT_EQ(dialog->train_button_label(0)->text(), "<font color='#888888'>列車を選択してください</font>");
    EXPECT_EQ(g.text("行き先", g.column("from")), "(連続)") << "an open editor shows its entry still being chosen";

    // "from" runs outbound, but its possible successors are inbound trains, so the direction
    // changes before the picker opens. That alone is a step although no train is chosen yet.
    dialog->change_direction(0, "inbound");
    EXPECT_EQ(steps(), 2u);
    QStringList offered;
    answer_picker(&offered, "equal");
    dialog->pick_train(0);
    EXPECT_EQ(offered, (QStringList{"equal", "untimed"})) << "never earlier than the arrival, another diagram or itself";
    EXPECT_EQ(steps(), 3u);
    EXPECT_EQ(dialog->train_button_label(0)->text(),
              "&lt;Q&amp;&gt; <font color='#112233'>普</font> <font color='#666666'>(己己己己己己己己己己 10:00発)</font>");
    // Picking also writes the opposite link: the chosen master train lists "from" among its
    // preceding trains. Both ends have to change together, as the route change below shows by
    // emptying this list.
    EXPECT_EQ(canonical(*jsonutil::find(*g.project->find_master_train("r1", "inbound", "equal"), "_preceding_trains")),
              canonical(Json::array({make_train_ref("r1", "outbound", "from")})));

    // Another route in the entry clears its train and its link.
    dialog->change_route(0, "r2");
    EXPECT_EQ(steps(), 4u);
    EXPECT_TRUE(subs()[0]["train_id"].is_null());
    EXPECT_TRUE(canonical(*jsonutil::find(*g.project->find_master_train("r1", "inbound", "equal"), "_preceding_trains"))
                    .empty());
    dialog->change_route(0, "r2");
    EXPECT_EQ(steps(), 4u) << "the same route again changes nothing";
    // Changing the route kept the entry's direction at inbound, while u1 is an outbound train of
    // r2.
    dialog->change_direction(0, "outbound");
    answer_picker(nullptr, "u1");
    dialog->pick_train(0);
    EXPECT_EQ(subs()[0], make_train_ref("r2", "outbound", "u1"));
    dialog->delete_entry(0);
    EXPECT_EQ(steps(), 7u);
    EXPECT_EQ(subs(), Json::array());
    dialog->reject();
    undo_redo_all(g, "continuing trains");
}

// Three entries are added, the second gets a train and the first is deleted. That leaves the
// picked train in front of one empty entry, and closing must remove only the latter.
TEST_F(SubsequentTest, ClosingRemovesTheEntriesWithoutATrainAndRecordsNothing) {
    auto dialog = open();
    dialog->add_entry();
    dialog->add_entry();
    dialog->add_entry();
    dialog->change_direction(1, "inbound");
    answer_picker(nullptr, "untimed");
    dialog->pick_train(1);
    dialog->delete_entry(0);
    ASSERT_EQ(dialog->entry_boxes.size(), 2u);
    EXPECT_EQ(dialog->entry_boxes[0]->title(), "連続する列車1");
    EXPECT_EQ(dialog->entry_boxes[1]->title(), "連続する列車2");
    EXPECT_EQ(dialog->train_button_label(0)->text().left(1), "U") << "the former entry 2 moved up";

    // Both counters are read just before closing: the clean-up changes the document, so it has to
    // be reported through data_changed, yet it must not add an undo step.
    const std::size_t before = steps();
    const int reports = g.data_changed;
    dialog->reject();
    EXPECT_EQ(subs(), Json::array({make_train_ref("r1", "inbound", "untimed")}));
    EXPECT_EQ(steps(), before);
    EXPECT_GT(g.data_changed, reports);
    // reject() ends in done() too, so the clean-up can run twice on one dialog and must have
    // nothing left to do the second time.
    dialog->done(QDialog::Rejected);
    EXPECT_EQ(subs().size(), 1u) << "a second clean-up changes nothing";
}

TEST_F(SubsequentTest, PickingOnAPlaceholderColumnSavesThatColumnAlone) {
    // The column right of "from" is the first placeholder. The one after it is watched to see that
    // the pick converts no neighbour.
    const int col = g.column("from") + 1;
    const std::string blank = g.id_at(col), next = g.id_at(col + 1);
    auto dialog = open(blank);
    dialog->add_entry();
    EXPECT_TRUE(is_placeholder_train(g.d_train(blank))) << "an entry without a train saves nothing";
    dialog->change_direction(0, "inbound");
    answer_picker(nullptr, "untimed");
    dialog->pick_train(0);
    dialog->reject();
    EXPECT_FALSE(is_placeholder_train(g.d_train(blank)));
    EXPECT_TRUE(is_placeholder_train(g.d_train(next)));
    const Json saved = g.project->to_dict();
    EXPECT_NE(saved.dump().find(blank), std::string::npos) << "the link is saved with the train";
}

// Undo and redo run while no editor is open: an entry still without its
// train is never put back.
TEST_F(SubsequentTest, TheHistoryNeverPutsBackAnEntryWithoutATrain) {
    // Kept as an index, since the checks below look at the same column after each replay.
    const int col = g.column("from");
    auto dialog = open();
    dialog->add_entry();
    dialog->change_direction(0, "inbound");
    answer_picker(nullptr, "untimed");
    dialog->pick_train(0);
    dialog->reject();
    // Destroys the editor, so that the replays below run without one.
    dialog.reset();

    // Looks at three places an unfinished entry could surface: the train's record, the destination
    // cell and the saved form.
    auto check = [&](const char* when) {
        for (const Json& entry : subs())
            EXPECT_TRUE(jsonutil::is_nonempty_str(entry, "train_id")) << when;
        EXPECT_NE(g.text("行き先", col), "(連続)") << when;
        EXPECT_EQ(g.project->to_dict().dump().find("\"train_id\":null"), std::string::npos) << when;
    };
    // Three steps were recorded: addition, direction, pick. Undoing the pick and redoing the
    // addition both lead to a state whose entry had no train, and that entry must be left out.
    g.history.undo(*g.project); // the pick: back to an entry without a train
    check("undo of the pick");
    g.history.undo(*g.project);
    g.history.undo(*g.project);
    g.history.redo(*g.project); // the addition, after the editor closed
    check("redo of the addition");
    EXPECT_EQ(g.text("行き先", col), "己己己己己己己己..") << "the terminal station again";
}

// --- Operations --------------------------------------------------------------------

Json operated_trains() {
    // "t" mixes an object entry with a bare id string, "bare" passes no operations at all, and
    // "records" holds object entries only.
    Json file = network();
    Json d = Json::object();
    d["operations"] = Json::parse(R"([{"operation_id": "op4", "formation_is_reversed": true}, "op2"])");
    add_train(file, "r1", "outbound", "t", master_train({}, "1"), {"d1"}, d);
    add_train(file, "r1", "outbound", "bare", master_train({}, "2"), {"d1"});
    Json records = Json::object();
    records["operations"] = Json::parse(R"([{"operation_id": "op4", "formation_is_reversed": true},
                                            {"operation_id": "op2", "formation_is_reversed": false}])");
    add_train(file, "r1", "outbound", "records", master_train({}, "3"), {"d1"}, records);
    return file;
}

struct OperationTest : ::testing::Test {
    GridView g{operated_trains()};
    std::unique_ptr<OperationPickerDialog> open(const std::string& id = "t") {
        return std::make_unique<OperationPickerDialog>(g.view, *g.project, "d1", "r1", "outbound", id);
    }
    Json ops(const std::string& id = "t") { return g.d_train(id)["operations"]; }
    std::size_t steps() const { return g.history.undo_stack().size(); }
    // Reads the texts in list order, so a comparison also fixes the order of the rows.
    static QStringList combo_rows(const QComboBox* combo) {
        QStringList rows;
        for (int i = 0; i < combo->count(); ++i)
            rows << combo->itemText(i);
        return rows;
    }
    // Setting the index from code emits currentIndexChanged but not activated. A text that isn't
    // in the list gives index -1, which deselects.
    static void choose(QComboBox* combo, const char* text) { combo->setCurrentIndex(combo->findText(QString::fromUtf8(text))); }
};

TEST_F(OperationTest, OpensWithEachEntrysGroupOperationAndFlagAndRewritesBareIdsOnTheFirstChange) {
    auto popup = open();
    EXPECT_EQ(popup->size(), QSize(300, 360));
    ASSERT_EQ(popup->list_widget->count(), 2);
    OperationItemWidget* first = popup->item_widget(0);
    OperationItemWidget* second = popup->item_widget(1);
    EXPECT_EQ(first->group_box->title(), "1つ目の運用");
    EXPECT_EQ(first->group_combo->currentText(), "甲組");
    EXPECT_EQ(first->operation_combo->currentText(), "A1");
    EXPECT_TRUE(first->reversed_check->isChecked());
    EXPECT_EQ(second->group_combo->currentText(), "乙組");
    // With a group chosen, only that group's operations are listed. A1 belongs to 甲組 and 乙組 alike
    // and therefore shows up here too.
    EXPECT_EQ(combo_rows(second->operation_combo), (QStringList{"運用を選択", "B7", "A1"}));
    EXPECT_FALSE(second->reversed_check->isChecked());
    EXPECT_EQ(steps(), 0u) << "opening records nothing";

    // The first real change rewrites the whole list: the bare "op2" becomes an object with its
    // flag, while op4 keeps its own.
    second->reversed_check->setChecked(true);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(ops(), Json::parse(R"([{"operation_id": "op4", "formation_is_reversed": true},
                                    {"operation_id": "op2", "formation_is_reversed": true}])"));
}

// Steps in order: the empty entry 1, C3 2, A1 3, group 乙組 4, group 甲組 none, A1 again 5, second
// empty entry 6. Closing then removes that last entry without a seventh.
TEST_F(OperationTest, AddingChoosingAndClosingRecordTheirStepsAndLeaveNoEmptyEntry) {
    auto popup = open("bare");
    popup->add_button->click();
    EXPECT_EQ(steps(), 1u) << "the empty entry alone is a step";
    OperationItemWidget* entry = popup->item_widget(0);
    EXPECT_EQ(combo_rows(entry->group_combo), (QStringList{"運用グループを選択", "甲組", "乙組"}));
    EXPECT_EQ(combo_rows(entry->operation_combo), (QStringList{"運用を選択", "A1", "B7", "C3"}));
    choose(entry->operation_combo, "C3"); // in no group: only from the list of all
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(entry->group_combo->currentIndex(), 0);
    choose(entry->operation_combo, "A1");
    EXPECT_EQ(entry->group_combo->currentText(), "甲組") << "follows the operation's first group";
    EXPECT_EQ(entry->operation_combo->count(), 4) << "the list of all stays";
    // A1 is a member of 乙組 as well, yet the change of group still clears it.
    choose(entry->group_combo, "乙組");
    EXPECT_EQ(steps(), 4u);
    EXPECT_TRUE(ops("bare")[0]["operation_id"].is_null()) << "another group clears the operation";
    choose(entry->group_combo, "甲組");
    EXPECT_EQ(steps(), 4u) << "in an empty entry a group changes nothing";
    choose(entry->operation_combo, "A1");
    popup->add_button->click();
    const std::size_t before = steps();
    popup->reject();
    EXPECT_EQ(ops("bare"), Json::parse(R"([{"operation_id": "op4", "formation_is_reversed": false}])"));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(g.text("運用番号", g.column("bare")), "A1");
    undo_redo_all(g, "operations");
}

TEST_F(OperationTest, ADragSwapsEntriesWithTheirFlagsAndDeletingRenumbers) {
    auto popup = open("records");
    // Moves the second row to the front, which with two entries is a swap. The flag must travel
    // with its operation.
    popup->move_entry(1, 0);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(ops("records"), Json::parse(R"([{"operation_id": "op2", "formation_is_reversed": false},
                                             {"operation_id": "op4", "formation_is_reversed": true}])"));
    EXPECT_EQ(popup->item_widget(0)->group_box->title(), "1つ目の運用");
    EXPECT_EQ(popup->item_widget(0)->operation_combo->currentText(), "B7");
    EXPECT_EQ(popup->item_widget(1)->group_box->title(), "2つ目の運用");
    EXPECT_TRUE(popup->item_widget(1)->reversed_check->isChecked());
    EXPECT_EQ(g.text("運用番号", g.column("records")), "B7+A1");

    // The new third entry stays empty, so deleting the first leaves A1 and the empty one,
    // renumbered from 1. Closing drops the empty one.
    popup->add_button->click();
    popup->delete_item_widget(popup->item_widget(0));
    ASSERT_EQ(popup->list_widget->count(), 2);
    EXPECT_EQ(popup->item_widget(0)->group_box->title(), "1つ目の運用");
    EXPECT_EQ(popup->item_widget(1)->group_box->title(), "2つ目の運用");
    popup->reject();
    undo_redo_all(g, "moves");
}

TEST_F(OperationTest, TheFirstOperationOnAPlaceholderSavesThatColumnAlone) {
    const int col = g.column("records") + 1;
    const std::string blank = g.id_at(col), next = g.id_at(col + 1);
    auto popup = open(blank);
    popup->add_button->click();
    // An entry without an operation isn't enough to turn the placeholder into a train; the choice
    // of B7 is.
    EXPECT_TRUE(is_placeholder_train(g.d_train(blank)));
    choose(popup->item_widget(0)->operation_combo, "B7");
    EXPECT_FALSE(is_placeholder_train(g.d_train(blank)));
    EXPECT_TRUE(is_placeholder_train(g.d_train(next)));
    popup->reject();
}

TEST_F(OperationTest, TheHistoryNeverPutsBackAnEntryWithoutAnOperation) {
    const int col = g.column("bare");
    auto popup = open("bare");
    popup->add_button->click();
    choose(popup->item_widget(0)->operation_combo, "B7");
    popup->reject();
    popup.reset();
    auto check = [&](const char* when) {
        for (const Json& element : ops("bare"))
            EXPECT_TRUE(jsonutil::is_nonempty_str(element, "operation_id")) << when;
        EXPECT_EQ(g.project->to_dict().dump().find("\"operation_id\":null"), std::string::npos) << when;
    };
    // Two steps exist, the addition and the choice. Undoing the choice would bring back the empty
    // entry, so the list has to come out without it.
    g.history.undo(*g.project);
    check("undo of the choice");
    EXPECT_EQ(g.text("運用番号", col), "");
    g.history.undo(*g.project);
    g.history.redo(*g.project);
    check("redo of the addition");
    // Redoing the choice must still give B7, although the empty entry it was made on is no longer
    // in the list.
    g.history.redo(*g.project);
    EXPECT_EQ(g.text("運用番号", col), "B7");
}

} // namespace
