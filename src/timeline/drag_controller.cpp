/*
 * Shows a drag as a temporary vertical shift of the selected items and turns it into a row count
 * on release. A press records the start point, moves shift the items once the threshold is passed,
 * and the release undoes the shift before the scene is asked for the real move. The item pointers
 * belong to others, so reset() must run before those items are destroyed.
 */
#include "timeline/drag_controller.h"

#include <cmath>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QTimer>

#include "timeline/items.h"
#include "timeline/scene.h"

TimelineDragController::TimelineDragController(TimelineScene* scene_in) : scene(scene_in) {}

void TimelineDragController::handle_mouse_press(TimelineRectItem*, QGraphicsSceneMouseEvent* event) {
    mouse_press_pos = event->scenePos();
    is_dragging = false;
    dragged_items.clear();
    initial_positions.clear();
    current_dy = 0.0;
}

void TimelineDragController::handle_mouse_move(QGraphicsSceneMouseEvent* event) {
    if (!mouse_press_pos)
        return;
    const double dx = event->scenePos().x() - mouse_press_pos->x();
    const double dy = event->scenePos().y() - mouse_press_pos->y();
    // Sideways movement starts a drag too, but with dy near 0 it ends in a row_delta of 0 and
    // moves nothing.
    if (!is_dragging && (std::fabs(dy) >= DRAG_START_DISTANCE || std::fabs(dx) >= DRAG_START_DISTANCE)) {
        is_dragging = true;
        dragged_items = scene->selected_items;
        initial_positions.clear();
        for (TimelineRectItem* item : dragged_items) {
            initial_positions[item] = item->pos();
            item->setZValue(10);
            // The station text is shifted through its own entry and kept one level above its
            // train.
            if (auto* train = dynamic_cast<TrainTimelineItem*>(item); train && train->station_text_item) {
                initial_positions[train->station_text_item] = train->station_text_item->pos();
                train->station_text_item->setZValue(11);
            }
        }
    }
    if (!is_dragging)
        return;
    // The items follow the pointer only vertically: rows are what a drag changes.
    for (const auto& [item, pos] : initial_positions)
        item->setPos(pos.x(), pos.y() + dy);
    current_dy = dy;
}

void TimelineDragController::handle_mouse_release(QGraphicsSceneMouseEvent*) {
    if (!is_dragging) {
        mouse_press_pos.reset();
        return;
    }
    is_dragging = false;
    mouse_press_pos.reset();
    // The shift is only a preview and must not remain when row_delta is 0.
    for (const auto& [item, pos] : initial_positions)
        item->setPos(pos);
    for (TimelineRectItem* item : dragged_items) {
        item->setZValue(1);
        if (auto* train = dynamic_cast<TrainTimelineItem*>(item); train && train->station_text_item)
            train->station_text_item->setZValue(2);
    }
    dragged_items.clear();
    initial_positions.clear();
    const int row_delta = static_cast<int>(std::nearbyint(current_dy / TimelineScene::ROW_HEIGHT));
    current_dy = 0.0;
    if (row_delta == 0)
        return;
    // The lambda captures the scene, not this controller, and the scene is also the timer's
    // context, so the call is dropped if the scene is destroyed first.
    TimelineScene* target = scene;
    QTimer::singleShot(0, target, [target, row_delta] { target->move_selected_items(row_delta); });
}

void TimelineDragController::reset() {
    is_dragging = false;
    mouse_press_pos.reset();
    dragged_items.clear();
    initial_positions.clear();
    current_dy = 0.0;
}
