/*
 * Runs a main window on a small project and checks how its timeline page works with the rest of
 * the window. Page and width changes take effect in the scene when the event loop next runs, so
 * the first test looks at the scene before and after processing events. A delete in the timeline
 * and its undo show in the scene at once, and the second test follows them into the modified flag,
 * the history and the timetable grid. The fixture supplies the project as JSON and picks the train
 * bars out of the scene.
 */
#include <QCoreApplication>
#include <QKeyEvent>

#include "timeline/items.h"
#include "timeline/scene.h"
#include "timeline/view.h"
#include "timetable/model.h"
#include "window_fixture.h"

namespace {

class TimelineWindowTest : public WindowTest {
protected:
    // One route with one train working op1 of group g1 in diagram d1.
    static Json data() {
        // The parts refer to one another by id. Diagram d1 puts train t1 on op1, op1 belongs to
        // group g1, and the stops of t1 name entries e1 and e2 of line L1 through segment s1. An
        // id changed in one place has to be changed in the others.
        Json data = project_data(1, 1);
        Json& diagram = data["entities"]["diagrams"][0];
        diagram["operations"]["op1"] = test_support::parse(
            R"({"operation_number": "101", "start_time": "05:00:00", "end_time": "23:00:00", "temporary_stabling_events": []})");
        diagram["operation_groups"] = test_support::parse(
            R"([{"operation_group_id": "g1", "operation_group_name": "本線", "operations": ["op1"]}])");
        data["entities"]["stations"] = test_support::parse(R"({
            "S1": {"station_id": "S1", "station_name": "東", "station_initial": "東"},
            "S2": {"station_id": "S2", "station_name": "西", "station_initial": "西"}})");
        data["entities"]["lines"] = test_support::parse(R"([{"line_id": "L1", "line_name": "本線", "station_entries": [
            {"station_entry_id": "e1", "station_id": "S1", "operating_kilometers": 0.0},
            {"station_entry_id": "e2", "station_id": "S2", "operating_kilometers": 3.0}]}])");
        Json& route = data["entities"]["routes"][0];
        route["line_segments"] = test_support::parse(
            R"([{"segment_id": "s1", "line_id": "L1", "start_station_entry": "e1", "end_station_entry": "e2"}])");
        route["outbound_trains"] = test_support::parse(R"({"t1": {"train_id": "t1", "train_number": "1M",
            "stops": [{"station_entry_id": "e1", "segment_id": "s1", "arrival_time": null, "departure_time": "06:00:00"},
                      {"station_entry_id": "e2", "segment_id": "s1", "arrival_time": "07:00:00", "departure_time": null}]}})");
        route["trains_by_diagram"]["d1"]["outbound_trains"] = test_support::parse(
            R"([{"train_id": "t1", "operations": [{"operation_id": "op1", "formation_is_reversed": false}]}])");
        return data;
    }

    // The scene holds items of other kinds too, so the cast picks out the bars. The scene owns
    // them and a redraw can replace them: call this again after a change and do not keep the
    // pointers.
    static std::vector<TrainTimelineItem*> bars(MainWindow& window) {
        std::vector<TrainTimelineItem*> out;
        for (QGraphicsItem* item : window.timeline_view->scene()->items())
            if (auto* bar = dynamic_cast<TrainTimelineItem*>(item))
                out.push_back(bar);
        return out;
    }
};

TEST_F(TimelineWindowTest, TriggersOfOneTurnRebuildTheTimelineOnceAfterIt) {
    auto window = new_window(data());
    // Lets the work left from opening the window finish first, so that the change seen below comes
    // from the two triggers.
    QCoreApplication::processEvents();
    window->main_tab_bar->setCurrentIndex(3);
    window->timeline_width_combo->setCurrentIndex(3);
    TimelineScene* scene = window->timeline_view->scene();
    EXPECT_NE(scene->scale_x, 4.0) << "nothing is redrawn inside the triggers";
    QCoreApplication::processEvents();
    EXPECT_EQ(scene->scale_x, 4.0);
    EXPECT_EQ(scene->diagram_id, "d1");
    EXPECT_EQ(scene->operation_group_id, "g1");
    const auto shown = bars(*window);
    ASSERT_EQ(shown.size(), 1u);
    // The bar starts at the departure, 06:00, which is 360 minutes after midnight. At 4.0 units a
    // minute its left edge is at 1440.
    EXPECT_EQ(shown[0]->sceneBoundingRect().left(), 360 * 4.0);
    EXPECT_EQ(window->timeline_header_view->scene()->scale_x, 4.0);
}

TEST_F(TimelineWindowTest, AnEditInTheTimelineMarksTheWindowAndReloadsTheGrid) {
    auto window = new_window(data());
    window->main_tab_bar->setCurrentIndex(3);
    QCoreApplication::processEvents();
    ASSERT_EQ(bars(*window).size(), 1u);
    TimelineScene* scene = window->timeline_view->scene();
    scene->clear_timeline_selection();
    // Selects the bar directly in the scene, without a mouse click. The Delete key acts on this
    // list.
    scene->selected_items.push_back(bars(*window)[0]);
    // Has to be set before the key is sent, because the question is asked and answered while
    // sendEvent runs.
    answer = QMessageBox::Yes;
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(window->timeline_view, &del);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].parent, window.get());
    EXPECT_TRUE(bars(*window).empty());
    EXPECT_TRUE(window->is_modified);
    EXPECT_TRUE(window->history_manager->can_undo());
    EXPECT_EQ(window->timetable_model->route_id, "r1");
    window->_on_undo();
    EXPECT_EQ(bars(*window).size(), 1u) << "the undo refresh redraws the row";
}

} // namespace
