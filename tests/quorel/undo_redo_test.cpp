// Undo and redo from the window, including a step that fails part-way.

#include "core/events.h"
#include "timetable/model.h"
#include "window_fixture.h"

namespace {

// Writes its names into the railroad name when applied; its checks fail when
// asked to.
class NamingEvent : public EditEvent {
public:
    NamingEvent(std::string undo_name, std::string redo_name, bool fails_undo = false, bool fails_redo = false)
        : m_undo_name(std::move(undo_name)), m_redo_name(std::move(redo_name)), m_fails_undo(fails_undo),
          m_fails_redo(fails_redo) {}
    void validate_undo(QuorelProject&) override { check(m_fails_undo); }
    void validate_redo(QuorelProject&) override { check(m_fails_redo); }
    void undo(QuorelProject& project) override { project.metadata["railroad_name"] = m_undo_name; }
    void redo(QuorelProject& project) override { project.metadata["railroad_name"] = m_redo_name; }

private:
    static void check(bool fails) {
        if (fails)
            throw HistoryExecutionError("対象が見つかりません");
    }
    std::string m_undo_name, m_redo_name;
    bool m_fails_undo, m_fails_redo;
};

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

    window->undo_action->trigger();
    EXPECT_EQ(name_of(*window), "前");
    EXPECT_TRUE(window->is_modified);
    EXPECT_FALSE(window->undo_action->isEnabled());
    EXPECT_TRUE(window->redo_action->isEnabled());
    EXPECT_TRUE(window->btn_redo->isEnabled());

    window->set_modified(false);
    window->btn_redo->click();
    EXPECT_EQ(name_of(*window), "後");
    EXPECT_TRUE(window->is_modified);
}

TEST_F(UndoRedoTest, NothingToUndoMarksNothing) {
    auto window = new_window(project_data(1, 1));
    window->_on_undo();
    window->_on_redo();
    EXPECT_FALSE(window->is_modified);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(UndoRedoTest, StepFailingPartWayMarksModifiedAndRefreshes) {
    struct Case {
        bool undo;  // else redo
        std::string applied;
    };
    for (const Case& c : std::vector<Case>{{true, "二の前"}, {false, "一の後"}}) {
        auto window = new_window(project_data(1, 1, "元"));
        // Undo runs the step backwards, redo forwards: the event applied first
        // succeeds, the next one fails its check.
        window->history_manager->push_events({std::make_shared<NamingEvent>("一の前", "一の後", c.undo, false),
                                              std::make_shared<NamingEvent>("二の前", "二の後", false, !c.undo)});
        if (!c.undo) {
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
        EXPECT_GE(resets, 1) << "the grid is reloaded from the document";
        EXPECT_FALSE(window->undo_action->isEnabled());
        EXPECT_FALSE(window->redo_action->isEnabled());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, "対象が見つかりません");
        messages.messages.clear();
    }
}
