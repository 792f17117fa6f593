// Undo and redo from the window, including a step that fails part-way.

#include <functional>

#include <QListWidget>

#include "core/events.h"
#include "diagram/scene.h"
#include "diagram/view.h"
#include "timetable/model.h"
#include "widget_texts.h"
#include "window_fixture.h"

namespace {

using widget_texts::combo_texts;

// Writes its names into the railroad name when applied; its checks fail when
// asked to.
class NamingEvent : public EditEvent {
public:
    // Each direction writes its own name, so the railroad name found afterwards tells which event
    // was applied last and which way. The two flags affect the checks alone: an event asked to
    // fail still carries both names.
    NamingEvent(std::string undo_name, std::string redo_name, bool fails_undo = false, bool fails_redo = false)
        : m_undo_name(std::move(undo_name)), m_redo_name(std::move(redo_name)), m_fails_undo(fails_undo),
          m_fails_redo(fails_redo) {}
    void validate_undo(QuorelProject&) override { check(m_fails_undo); }
    void validate_redo(QuorelProject&) override { check(m_fails_redo); }
    void undo(QuorelProject& project) override { project.metadata["railroad_name"] = m_undo_name; }
    void redo(QuorelProject& project) override { project.metadata["railroad_name"] = m_redo_name; }

private:
    // The exception leaves from the validate call, before this event has written anything. A name
    // in the metadata therefore comes from an event whose check passed, never from the failing
    // one.
    static void check(bool fails) {
        if (fails)
            throw HistoryExecutionError("対象が見つかりません");
    }
    std::string m_undo_name, m_redo_name;
    bool m_fails_undo, m_fails_redo;
};

// Runs `change` when applied either way; its check fails when asked to.
class ChangingEvent : public EditEvent {
public:
    // Undo and redo both run the same change, so undoing this event adds data rather than removing
    // it. That is enough for tests that ask whether the pages follow the document, whatever the
    // direction.
    ChangingEvent(std::function<void(QuorelProject&)> change, bool fails = false)
        : m_change(std::move(change)), m_fails(fails) {}
    void validate_undo(QuorelProject&) override { check(); }
    void validate_redo(QuorelProject&) override { check(); }
    void undo(QuorelProject& project) override { m_change(project); }
    void redo(QuorelProject& project) override { m_change(project); }

private:
    void check() const {
        if (m_fails)
            throw HistoryExecutionError("対象が見つかりません");
    }
    std::function<void(QuorelProject&)> m_change;
    bool m_fails;
};

// `data` with the operation group g1 of one operation in its first diagram and one train type.
Json with_group_and_type(Json data) {
    data["entities"]["diagrams"][0]["operations"]["op1"] = test_support::parse(R"({"operation_number": "1"})");
    // In the file form the groups are an array of objects carrying their own id. In the loaded
    // project they are reached by id, as add_operation_and_type() does with "g1".
    data["entities"]["diagrams"][0]["operation_groups"] =
        test_support::parse(R"([{"operation_group_id": "g1", "operation_group_name": "本線", "operations": ["op1"]}])");
    data["entities"]["train_types"] =
        test_support::parse(R"([{"train_type_id": "t1", "train_type_name": "普通", "train_name": ""}])");
    return data;
}

// Adds the operation op2 to g1 and the train type t2: something every page shows.
void add_operation_and_type(QuorelProject& project) {
    Json& diagram = project.diagrams["d1"];
    diagram["operations"]["op2"] = test_support::parse(R"({"operation_number": "2"})");
    diagram["operation_groups"]["g1"]["operations"].push_back("op2");
    project.train_types["t2"] = test_support::parse(R"({"train_type_id": "t2", "train_type_name": "快速"})");
    // The map and the order list are extended together, which gives t2 a place behind t1. The type
    // combo is later expected to read 普通, then 快速.
    project.train_types_order.push_back("t2");
}

std::string name_of(const MainWindow& window) {
    return jsonutil::text_of(jsonutil::find(window.project->metadata, "railroad_name"));
}

} // namespace

using UndoRedoTest = WindowTest;

TEST_F(UndoRedoTest, ActionsAndButtonsFollowTheHistory) {
    auto window = new_window(project_data(1, 1));
    window->history_manager->push_events({std::make_shared<NamingEvent>("前", "後", false)});
    EXPECT_TRUE(window->undo_action->isEnabled());
    EXPECT_TRUE(window->btn_undo->isEnabled());
    EXPECT_FALSE(window->redo_action->isEnabled());

    // Undo goes through the menu action here and redo through the button below, so both ways into
    // the history are exercised.
    window->undo_action->trigger();
    EXPECT_EQ(name_of(*window), "前");
    EXPECT_TRUE(window->is_modified);
    EXPECT_FALSE(window->undo_action->isEnabled());
    EXPECT_TRUE(window->redo_action->isEnabled());
    EXPECT_TRUE(window->btn_redo->isEnabled());

    // Undo has just set the flag. Without clearing it, the last expectation would hold even if
    // redo marked nothing.
    window->set_modified(false);
    window->btn_redo->click();
    EXPECT_EQ(name_of(*window), "後");
    EXPECT_TRUE(window->is_modified);
}

TEST_F(UndoRedoTest, NothingToUndoMarksNothing) {
    auto window = new_window(project_data(1, 1));
    // The handlers are called directly because triggering a disabled QAction does nothing, and the
    // empty history would then never be asked.
    window->_on_undo();
    window->_on_redo();
    EXPECT_FALSE(window->is_modified);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(UndoRedoTest, StepFailingAtItsFirstEventMarksNothing) {
    for (const bool undo : {true, false}) {
        auto window = new_window(project_data(1, 1, "元"));
        // The flags make exactly the tested direction fail: true and false when undoing, false and
        // true when redoing.
        window->history_manager->push_events({std::make_shared<NamingEvent>("前", "後", undo, !undo)});
        // A step can be redone only once it has been undone. This preparing undo passes because
        // fails_undo is false in this case.
        if (!undo)
            ASSERT_TRUE(window->history_manager->undo(*window->project));
        // Title, reset counter and backup flag are all taken or cleared after the preparing undo,
        // so the comparisons below cover the failing step alone.
        const QString title = window->windowTitle();
        int resets = 0;
        QObject::connect(window->timetable_model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
        window->has_modified_since_last_autobackup = false;

        if (undo)
            window->_on_undo();
        else
            window->_on_redo();

        EXPECT_FALSE(window->is_modified) << undo;
        EXPECT_FALSE(window->has_modified_since_last_autobackup) << undo;
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_EQ(resets, 0) << "nothing changed, nothing to reload";
        // The history held this single step, and after its failed check it is offered in neither
        // direction.
        EXPECT_FALSE(window->undo_action->isEnabled());
        EXPECT_FALSE(window->redo_action->isEnabled());
        messages.messages.clear();
    }
}

TEST_F(UndoRedoTest, StepFailingPartWayMarksModifiedAndRefreshes) {
    struct Case {
        bool undo;  // else redo
        std::string applied;
    };
    // With the events named 一 and 二 in that order, undo applies 二 first and writes 二の前, then stops
    // at the check of 一. Redo applies 一 first and writes 一の後, then stops at the check of 二.
    for (const Case& c : std::vector<Case>{{true, "二の前"}, {false, "一の後"}}) {
        auto window = new_window(project_data(1, 1, "元"));
        // Undo runs the step backwards, redo forwards: the event applied first
        // succeeds, the next one fails its check.
        window->history_manager->push_events({std::make_shared<NamingEvent>("一の前", "一の後", c.undo, false),
                                              std::make_shared<NamingEvent>("二の前", "二の後", false, !c.undo)});
        if (!c.undo) {
            // Both events pass this undo, since neither fails_undo flag is set when redo is
            // tested. The modified flag is then cleared so that it can only be set again by the
            // failing redo.
            ASSERT_TRUE(window->history_manager->undo(*window->project));
            window->set_modified(false);
        }
        int resets = 0;
        QObject::connect(window->timetable_model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });

        if (c.undo)
            window->_on_undo();
        else
            window->_on_redo();

        EXPECT_EQ(name_of(*window), c.applied);
        EXPECT_TRUE(window->is_modified) << c.undo;
        EXPECT_EQ(window->windowTitle(), QString::fromStdString(c.applied) + "* - Quorel v26.10-1");
        // At least one reset is asked for rather than an exact number, so a refresh that resets
        // the model more than once still passes.
        EXPECT_GE(resets, 1) << "the grid is reloaded from the document";
        EXPECT_FALSE(window->undo_action->isEnabled());
        EXPECT_FALSE(window->redo_action->isEnabled());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, "対象が見つかりません");
        // The recorder belongs to the fixture and outlives the loop's windows. A message left from
        // the undo pass would make the count of one fail in the redo pass.
        messages.messages.clear();
    }
}

TEST_F(UndoRedoTest, StepFailingPartWayRefreshesEveryPage) {
    for (const int tab : {0, 1, 2, 3}) {
        auto window = new_window(with_group_and_type(project_data(1, 1)));
        window->main_tab_bar->setCurrentIndex(tab);
        flush_events();
        // Undo starts with the second event, which adds op2 and t2. The first one then fails its
        // check, so the document has changed although the step did not complete.
        window->history_manager->push_events({std::make_shared<ChangingEvent>(add_operation_and_type, true),
                                              std::make_shared<ChangingEvent>(add_operation_and_type)});
        // The operation list is filled only while tab 3 is shown, and holds op1 alone at this
        // point. After the failed step it is expected to hold two rows on every tab.
        ASSERT_EQ(window->op_list_widget->count(), tab == 3 ? 1 : 0);
        DiagramScene* diagram = window->diagram_view->scene();
        diagram->project = nullptr;  // set again by a redraw

        window->_on_undo();
        // The redraw of the train diagram is deferred to the event loop; without this call the
        // scene's project could still be null when it is checked.
        flush_events();

        EXPECT_TRUE(window->is_modified) << tab;
        EXPECT_EQ(window->main_tab_bar->currentIndex(), tab);
        EXPECT_EQ(diagram->project, window->project.get()) << tab << ": the train diagram was redrawn";
        EXPECT_EQ(combo_texts(window->diagram_type_combo), (QStringList{"全ての種別", "普通", "快速"})) << tab;
        EXPECT_EQ(window->op_group_combo->currentText(), "本線") << tab;
        EXPECT_EQ(window->op_list_widget->count(), 2) << tab << ": the operation list shows the added one";
        messages.messages.clear();
    }
}

TEST_F(UndoRedoTest, OnlyTheDiagramTabIsRedrawnByTheWindowAfterAnUndo) {
    for (const int tab : {0, 1, 2, 3}) {
        auto window = new_window(with_group_and_type(project_data(1, 1)));
        window->main_tab_bar->setCurrentIndex(tab);
        flush_events();
        window->history_manager->push_events({std::make_shared<NamingEvent>("前", "後")});
        DiagramScene* diagram = window->diagram_view->scene();
        // Null serves as a marker again: it stays null unless the window redraws the scene, which
        // is expected on tab 2 only.
        diagram->project = nullptr;
        // The address of the first row's widget identifies this build of the list, because a
        // rebuild would put a new widget there. On the tabs where the list is empty there is no
        // row to remember.
        QWidget* row = window->op_list_widget->count() ? window->op_list_widget->itemWidget(window->op_list_widget->item(0))
                                                       : nullptr;
        const int diagram_combo_items = window->diagram_type_combo->count();

        window->_on_undo();
        flush_events();

        EXPECT_TRUE(window->is_modified);
        EXPECT_EQ(diagram->project != nullptr, tab == 2) << tab;
        // The undone event changes only the railroad name, so the number of train types offered
        // has to stay as it was.
        EXPECT_EQ(window->diagram_type_combo->count(), diagram_combo_items) << tab;
        if (tab == 3) {
            ASSERT_EQ(window->op_list_widget->count(), 1);
            EXPECT_EQ(window->op_list_widget->itemWidget(window->op_list_widget->item(0)), row)
                << "the operation list is not rebuilt";
        }
    }
}
