/*
 * Checks that the window wires its timetable grid correctly and that text still being typed in a
 * cell is not lost. A helper opens a cell editor and fills it without committing. The tests then
 * change the tab, save or close, and look for the number in the project, the file or the close
 * question. Each of these commands must commit the open editor before it reads the project.
 */
#include <QLineEdit>

#include "timetable/delegate.h"
#include "timetable/model.h"
#include "timetable/view.h"
#include "window_fixture.h"

namespace {

class GridEditingTest : public WindowTest {
protected:
    // Opens the editor of the first column's number and types into it.
    static void type_number(MainWindow& window, const QString& text) {
        // The search below accepts visible editors only, and a child of a hidden window never
        // counts as visible.
        window.show();
        TimetableView* view = window.timetable_view;
        const QModelIndex cell = window.timetable_model->index(0, 0);
        view->setCurrentIndex(cell);
        view->edit(cell);
        QLineEdit* editor = nullptr;
        for (QObject* child : view->viewport()->children())
            if (auto* line = qobject_cast<QLineEdit*>(child); line && line->isVisible())
                editor = line;
        // Inside a helper, ASSERT leaves only the helper; the calling test runs on.
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
    }
    // The order list holds train ids, so the number is looked up in the route's master trains. An
    // empty string stands for no train, an unknown id or a missing number.
    static std::string first_number(MainWindow& window, const char* direction = "outbound") {
        const Json& block = window.project->routes["r1"]["trains_by_diagram"]["d1"];
        const Json& order = block[std::string(direction) + "_trains_order"];
        if (order.empty())
            return {};
        const Json* m = window.project->find_master_train("r1", direction, order[0].get<std::string>());
        return m ? jsonutil::str_or(*m, "train_number") : std::string();
    }
};

TEST_F(GridEditingTest, TheWindowBuildsTheGridWithItsHeaderAndDelegate) {
    auto window = new_window(project_data(1, 1));
    EXPECT_NE(dynamic_cast<TimetableVerticalHeader*>(window->timetable_view->verticalHeader()), nullptr);
    EXPECT_NE(dynamic_cast<TimetableHorizontalHeader*>(window->timetable_view->horizontalHeader()), nullptr);
    ASSERT_NE(window->timetable_delegate, nullptr);
    EXPECT_EQ(window->timetable_view->itemDelegate(), window->timetable_delegate);
    EXPECT_EQ(window->timetable_delegate->parent(), window->timetable_view);
}

TEST_F(GridEditingTest, TextTypedIntoACellIsKeptWhenTheTabChanges) {
    auto window = new_window(project_data(1, 1));
    type_number(*window, QStringLiteral("123"));
    window->main_tab_bar->setCurrentIndex(1);
    EXPECT_EQ(first_number(*window), "123");
    EXPECT_TRUE(window->is_modified);
}

TEST_F(GridEditingTest, TextTypedIntoACellIsSavedAndCountsAsAChangeWhenClosing) {
    const QString file = write_project(QStringLiteral("grid.quorel"), project_data(1, 1));
    auto window = open_window(file);
    type_number(*window, QStringLiteral("456"));
    window->_on_save_project();
    const std::unique_ptr<QuorelProject> saved = load_project(file);
    const Json& order = saved->routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains_order"];
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(saved->find_master_train("r1", "outbound", order[0].get<std::string>())->at("train_number"), "456");

    // Starts from an unmodified window, so the question can only come from the typed text.
    auto unmodified = open_window(file);
    ASSERT_FALSE(unmodified->is_modified);
    type_number(*unmodified, QStringLiteral("789"));
    answer = QMessageBox::Cancel;
    EXPECT_FALSE(try_close(*unmodified));
    EXPECT_EQ(questions.size(), 1u) << "the typed number is a change to be saved";
}

} // namespace
