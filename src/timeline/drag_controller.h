#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include <QPointF>

class QGraphicsItem;
class QGraphicsSceneMouseEvent;
class TimelineRectItem;
class TimelineScene;

// Moves the timeline selection up and down with the pointer while the left
// button is held, puts it back on release and asks the scene to move it by
// the rows it was dragged.
class TimelineDragController {
public:
    static constexpr double DRAG_START_DISTANCE = 5.0;

    explicit TimelineDragController(TimelineScene* scene);

    void handle_mouse_press(TimelineRectItem* item, QGraphicsSceneMouseEvent* event);
    void handle_mouse_move(QGraphicsSceneMouseEvent* event);
    // A drag of at least half a row (an exact half rounds to even) queues
    // move_selected_items for the next turn of the event loop: the move
    // rebuilds the timeline and so destroys the item whose release this is.
    void handle_mouse_release(QGraphicsSceneMouseEvent* event);

    // Forgets the press and every item: the items are about to be destroyed.
    void reset();

    TimelineScene* const scene;
    bool is_dragging = false;
    std::optional<QPointF> mouse_press_pos;
    std::vector<TimelineRectItem*> dragged_items;
    // Position of each dragged item (and of each dragged train's station
    // initial) when the drag started.
    std::unordered_map<QGraphicsItem*, QPointF> initial_positions;
    double current_dy = 0.0;
};
