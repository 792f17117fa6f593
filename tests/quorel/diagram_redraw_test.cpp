/*
 * Checks when the diagram is redrawn and what a redraw does to the scroll position and the search
 * mark. A request does not draw at once: requests are gathered, and the next turn of the event
 * loop runs one redraw, which the scene counts in update_count. The tests therefore call
 * flush_events() between a request and the checks on its result. Tab 2 is the diagram, and opening
 * it asks for a redraw as well, so it is flushed before counting or scrolling starts. Horizontal
 * positions follow from 6 px per minute, counted from midnight.
 */
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>

#include "core/settings.h"
#include "diagram/train_items.h"
#include "diagram/view.h"
#include "window_fixture.h"

namespace {

// Route r1 on line L1 (A, B, C at 0, 300, 600 s) with trains 101, 103 and
// 201 leaving A at 07:00, 06:00 and 05:00 in diagram d1.
class DiagramRedrawTest : public WindowTest {
protected:
    static Json drawn_project();
};

// Adds to the basic project what a drawing needs: a line with running times, a segment of it in
// the route, and trains with stops.
Json DiagramRedrawTest::drawn_project() {
    Json data = project_data(1, 1);
    Json& entities = data["entities"];
    entities["lines"] = test_support::parse(R"([{"line_id": "L1", "line_name": "本線", "station_entries": [
        {"station_entry_id": "e1", "station_id": "A", "absolute_standard_running_time": 0},
        {"station_entry_id": "e2", "station_id": "B", "absolute_standard_running_time": 300},
        {"station_entry_id": "e3", "station_id": "C", "absolute_standard_running_time": 600}]}])");
    Json& route = entities["routes"][0];
    route["line_segments"] = test_support::parse(
        R"([{"segment_id": "s1", "line_id": "L1", "start_station_entry": "e1", "end_station_entry": "e3"}])");
    // Latest first on purpose: the drawn order is then the reverse of the order by time, and the
    // search test can tell which one is used.
    const std::vector<std::pair<std::string, std::string>> trains = {{"101", "07"}, {"103", "06"}, {"201", "05"}};
    for (const auto& [number, hour] : trains) {
        Json stops = Json::array();
        // Only the two ends are stops: the first has no arrival, the last no departure, and B is
        // left out. Train 101 leaves A at 07:00:00 and reaches C at 07:10:00.
        stops.push_back({{"segment_id", "s1"}, {"station_entry_id", "e1"}, {"arrival_time", nullptr},
                         {"departure_time", hour + ":00:00"}});
        stops.push_back({{"segment_id", "s1"}, {"station_entry_id", "e3"}, {"arrival_time", hour + ":10:00"},
                         {"departure_time", nullptr}});
        // The train itself is stored in the route under its id; the diagram d1 below only lists
        // that id.
        route["outbound_trains"]["t" + number] = {{"train_number", number}, {"stops", stops}};
        route["trains_by_diagram"]["d1"]["outbound_trains"].push_back(
            {{"train_id", "t" + number}, {"operations", Json::array()}, {"subsequent_trains", Json::array()}});
    }
    return data;
}

// A trigger may send several requests or one, but the user should get a single redraw. The count
// is compared right after the trigger and again after one flush.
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
        // Read anew for each trigger, since the one before has already raised the count.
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
    // The scene rectangles are set by hand because a scroll bar clamps its value to its range;
    // without enough width, 1440 could not be reached.
    window->diagram_view->setSceneRect(0, 0, 20000, 2000);
    window->diagram_header_view->setSceneRect(0, 0, 20000, 20);
    QScrollBar* bar = window->diagram_view->horizontalScrollBar();
    DiagramScene* scene = window->diagram_view->scene();

    // Away from the reset position, so that a missing reset shows.
    bar->setValue(100);
    const int before = scene->update_count;
    window->_update_diagram_view(false);
    // The request in the middle asks for the reset. The later one without it must not cancel it.
    window->_update_diagram_view(true);
    window->_update_diagram_view(false);
    flush_events();
    EXPECT_EQ(scene->update_count, before + 1);
    // 4 h * 60 min * 6 px = 1440.
    EXPECT_EQ(bar->value(), 1440) << "04:00 at 6 px per minute";
    EXPECT_EQ(window->diagram_header_view->horizontalScrollBar()->value(), 1440);

    bar->setValue(100);
    window->_update_diagram_view(false);
    flush_events();
    EXPECT_EQ(bar->value(), 100) << "the reset was used up";

    // The controls are read when the redraw runs, not when it was asked for.
    window->_update_diagram_view(false);
    // The changed height asks for a redraw too. It merges with the request above, so the count
    // ends at 3 and not 4.
    window->diagram_height_combo->setCurrentIndex(3);
    flush_events();
    EXPECT_EQ(scene->scale_y, 1.0);
    EXPECT_EQ(scene->update_count, before + 3);
}

// An empty chart forces the scroll bar to 0. That 0 must not be taken for the user's position and
// carried over to the next route.
TEST_F(DiagramRedrawTest, ARouteWithoutStationsDoesNotLoseTheHorizontalPosition) {
    Json data = drawn_project();
    Json empty_route = data["entities"]["routes"][0];
    empty_route["route_id"] = "r2";
    // Without segments the route has no stations, so there is nothing to draw.
    empty_route["line_segments"] = Json::array();
    data["entities"]["routes"].push_back(empty_route);
    auto window = new_window(data);
    // The window needs a real size and must be shown, as the scroll range depends on the
    // viewport's width.
    window->resize(1200, 700);
    window->show();
    window->route_list_widget->setCurrentRow(0);
    window->main_tab_bar->setCurrentIndex(2);
    flush_events();
    QScrollBar* bar = window->diagram_view->horizontalScrollBar();
    QScrollBar* ruler = window->diagram_header_view->horizontalScrollBar();
    ASSERT_EQ(bar->value(), 1440) << "04:00 on entering the tab";
    bar->setValue(2000);

    // The empty chart is narrower than the view, so its scroll bar sits at 0.
    window->route_list_widget->setCurrentRow(1);
    flush_events();
    window->route_list_widget->setCurrentRow(0);
    flush_events();
    EXPECT_EQ(bar->value(), 2000) << "another route keeps the horizontal scroll, an empty one between included";
    EXPECT_EQ(ruler->value(), 2000);

    // Two empty charts in a row still return to the position of the last real one.
    window->route_list_widget->setCurrentRow(1);
    flush_events();
    // Redraws the empty chart while the bar is already at 0, the case in which the remembered 2000
    // could be overwritten.
    window->_update_diagram_view(false);
    flush_events();
    window->route_list_widget->setCurrentRow(0);
    flush_events();
    EXPECT_EQ(bar->value(), 2000);
}

TEST_F(DiagramRedrawTest, SearchStepsOverTheDrawnTrainsCentredOnTheirStart) {
    auto window = new_window(drawn_project());
    window->resize(1200, 700);
    window->show();
    window->main_tab_bar->setCurrentIndex(2);
    flush_events();
    DiagramScene* scene = window->diagram_view->scene();
    ASSERT_EQ(scene->rendered_trains.size(), 3u);
    QScrollBar* bar = window->diagram_view->horizontalScrollBar();
    // Centring a point x means scrolling to x minus half the viewport's width.
    const double half_width = window->diagram_view->viewport()->width() / 2.0;
    auto marked = [&] { return scene->current_highlight_train ? scene->current_highlight_train->train_number : ""; };

    // All three numbers contain a "1", so each drawn train is a match.
    window->diag_search_edit->setText("1");
    EXPECT_EQ(marked(), "201") << "the earliest first";
    EXPECT_EQ(window->diag_search_label->text(), "1/3");
    // 5 h * 60 min * 6 px = 1800; the trains at 06:00 and 07:00 give 2160 and 2520 in the same
    // way.
    EXPECT_EQ(bar->value(), int(1800 - half_width)) << "05:00 in the middle";
    EXPECT_EQ(window->diagram_view->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(scene->current_highlight_train->path_items[0]->is_marked());
    EXPECT_EQ(scene->current_highlight_train->text_item->rich_text().count("#ffee00"), 1);

    window->_on_diag_search_next_clicked();
    EXPECT_EQ(marked(), "103");
    EXPECT_EQ(bar->value(), int(2160 - half_width));
    EXPECT_FALSE(scene->rendered_trains[2].path_items[0]->is_marked()) << "the previous mark is gone";
    // From 103, the second match, the first step goes back to 201 and the second wraps round to
    // 101.
    window->_on_diag_search_prev_clicked();
    window->_on_diag_search_prev_clicked();
    EXPECT_EQ(marked(), "101") << "wraps to the last";
    EXPECT_EQ(window->diag_search_label->text(), "3/3");
    EXPECT_EQ(bar->value(), int(2520 - half_width));

    // A redraw marks the first match of the new drawing.
    window->diagram_height_combo->setCurrentIndex(3);
    flush_events();
    EXPECT_EQ(marked(), "201");
    // The redraw builds the trains anew, so a pointer kept from the old drawing would be invalid.
    // Index 2 is 201, the third train of the project.
    EXPECT_EQ(scene->current_highlight_train, &scene->rendered_trains[2]);
    EXPECT_TRUE(scene->rendered_trains[2].path_items[0]->is_marked());
}

} // namespace
