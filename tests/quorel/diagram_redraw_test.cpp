#include <QScrollBar>
#include <QTabBar>

#include "core/settings.h"
#include "diagram/view.h"
#include "window_fixture.h"

namespace {

class DiagramRedrawTest : public WindowTest {};

TEST_F(DiagramRedrawTest, EachTriggerRedrawsOnceAtTheNextTurn) {
    auto window = new_window(project_data(3, 2));
    window->main_tab_bar->setCurrentIndex(2);
    flush_events();
    DiagramScene* scene = window->diagram_view->scene();

    struct Trigger {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Trigger> triggers = {
        {"closing the route editor", [&] { window->_on_edit_routes(); }},
        {"closing the diagram editor", [&] { window->_on_edit_diagrams(); }},
        {"another route", [&] { window->route_list_widget->setCurrentRow(2); }},
        {"the width preset", [&] { window->diagram_width_combo->setCurrentIndex(0); }},
        {"the hub", [&] { window->_on_timetable_settings_changed(true); }},
    };
    for (const Trigger& t : triggers) {
        const int before = scene->update_count;
        t.run();
        EXPECT_EQ(scene->update_count, before) << t.what << ": nothing runs before the next turn";
        flush_events();
        EXPECT_EQ(scene->update_count, before + 1) << t.what;
    }
}

TEST_F(DiagramRedrawTest, CoalescedRequestsResetTheScrollWhenAnyAsked) {
    auto window = new_window(project_data(2, 2));
    window->main_tab_bar->setCurrentIndex(2);
    flush_events();
    window->diagram_view->setSceneRect(0, 0, 20000, 2000);
    window->diagram_header_view->setSceneRect(0, 0, 20000, 20);
    QScrollBar* bar = window->diagram_view->horizontalScrollBar();
    DiagramScene* scene = window->diagram_view->scene();

    bar->setValue(100);
    const int before = scene->update_count;
    window->_update_diagram_view(false);
    window->_update_diagram_view(true);
    window->_update_diagram_view(false);
    flush_events();
    EXPECT_EQ(scene->update_count, before + 1);
    EXPECT_EQ(bar->value(), 1440) << "04:00 at 6 px per minute";
    EXPECT_EQ(window->diagram_header_view->horizontalScrollBar()->value(), 1440);

    bar->setValue(100);
    window->_update_diagram_view(false);
    flush_events();
    EXPECT_EQ(bar->value(), 100) << "the reset was used up";

    // The controls are read when the redraw runs, not when it was asked for.
    window->_update_diagram_view(false);
    window->diagram_height_combo->setCurrentIndex(3);
    flush_events();
    EXPECT_EQ(scene->scale_y, 1.0);
    EXPECT_EQ(scene->update_count, before + 3);
}

} // namespace
