/*
 * Shows the timeline and its hour ruler as two graphics views, each with a scene it creates
 * itself, and turns mouse and key input into selection and deletion. A press away from the rect
 * items records an origin, and the release turns the dragged rectangle into a list of items for
 * the scene. The views hold no project data; updates are passed on to the scenes.
 */
#include "timeline/view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "common/gui_utils.h"
#include "timeline/items.h"

TimelineView::TimelineView(QWidget* parent) : QGraphicsView(parent), m_scene(new TimelineScene(this)) {
    setScene(m_scene);
    setRenderHint(QPainter::Antialiasing);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragMode(QGraphicsView::RubberBandDrag);
}

void TimelineView::update_timeline(QuorelProject& project, const std::optional<std::string>& diagram_id,
                                   const std::optional<std::string>& operation_group_id) {
    m_scene->update_timeline(project, diagram_id, operation_group_id);
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    QGraphicsItem* item = itemAt(event->position().toPoint());
    // A hit on a direct child of a rect item counts as a hit on the item itself.
    const bool on_rect_item = item && (dynamic_cast<TimelineRectItem*>(item) ||
                                       (item->parentItem() && dynamic_cast<TimelineRectItem*>(item->parentItem())));
    if (on_rect_item) {
        _is_rubber_banding = false;
        _rubber_band_origin.reset();
    } else {
        // With Ctrl or Shift held, the present selection is still there when the band is handled
        // at release.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
            m_scene->clear_timeline_selection();
        _is_rubber_banding = true;
        _rubber_band_origin = event->position().toPoint();
    }
    QGraphicsView::mousePressEvent(event);
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    if (!_is_rubber_banding || !_rubber_band_origin)
        return;
    // A drag up or to the left would give a negative size without normalized().
    const QRect band = QRect(*_rubber_band_origin, event->position().toPoint()).normalized();
    _is_rubber_banding = false;
    _rubber_band_origin.reset();
    // A plain click gives a 1 by 1 rectangle and is not taken as a band, nor is a long drag that
    // stays nearly flat.
    if (band.width() > 3 && band.height() > 3)
        m_scene->handle_rubber_band_selection(m_scene->items(mapToScene(band).boundingRect()));
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        m_scene->delete_selected_items();
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void TimelineView::wheelEvent(QWheelEvent* event) {
    if (!scroll_across_on_shift_wheel(*this, event))
        QGraphicsView::wheelEvent(event);
}

TimelineHeaderView::TimelineHeaderView(QWidget* parent) : QGraphicsView(parent), m_scene(new TimelineHeaderScene(this)) {
    setScene(m_scene);
    setRenderHint(QPainter::Antialiasing);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A hidden scroll bar can still be set from code, so the ruler can follow the timeline without
    // showing a bar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TimelineHeaderView::update_header(int right_margin) {
    m_scene->update_header(right_margin);
}
