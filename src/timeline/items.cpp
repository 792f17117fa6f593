#include "timeline/items.h"

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPen>

#include "timeline/drag_controller.h"
#include "timeline/scene.h"

namespace {

const QFont& label_font() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        return f;
    }();
    return font;
}

} // namespace

// ---------------------------------------------------------------------------
// TimelineRectItem

TimelineRectItem::TimelineRectItem(const QPointF& pos, double width, std::string operation_id_in,
                                   TimelineScene* timeline_scene_in)
    : QGraphicsRectItem(0, 0, width, TimelineScene::BAR_HEIGHT),
      operation_id(std::move(operation_id_in)),
      timeline_scene(timeline_scene_in) {
    setPos(pos);
    setFlag(ItemClipsChildrenToShape);
    setZValue(1);
}

void TimelineRectItem::set_timeline_selected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void TimelineRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    QGraphicsRectItem::paint(painter, option, widget);
    if (m_selected)
        painter->fillRect(rect(), QBrush(QColor(0xee, 0xee, 0xee), Qt::DiagCrossPattern));
}

void TimelineRectItem::add_label(const QString& text, const QBrush& brush) {
    label = new QGraphicsSimpleTextItem(text, this);
    label->setFont(label_font());
    label->setBrush(brush);
    label->setPos(2, (TimelineScene::BAR_HEIGHT - label->boundingRect().height()) / 2);
    label->setZValue(2);
}

void TimelineRectItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !timeline_scene) {
        QGraphicsRectItem::mousePressEvent(event);
        return;
    }
    timeline_scene->handle_item_mouse_press(this, event);
    event->accept();
}

void TimelineRectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (timeline_scene)
        timeline_scene->drag_controller->handle_mouse_move(event);
}

void TimelineRectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !timeline_scene) {
        QGraphicsRectItem::mouseReleaseEvent(event);
        return;
    }
    // Nothing of this item may be touched after the controller: the edit it
    // starts rebuilds the timeline (at the next turn of the event loop).
    event->accept();
    timeline_scene->drag_controller->handle_mouse_release(event);
}

// ---------------------------------------------------------------------------
// TrainTimelineItem

TrainTimelineItem::TrainTimelineItem(const QPointF& pos, double width, std::string operation_id_in,
                                     TimelineScene* timeline_scene_in, std::string route_id_in,
                                     std::string direction_key_in, std::string train_id_in, const QColor& bg_color_in,
                                     int first_dep_m_in, int last_arr_m_in, const QString& train_number)
    : TimelineRectItem(pos, width, std::move(operation_id_in), timeline_scene_in),
      route_id(std::move(route_id_in)),
      direction_key(std::move(direction_key_in)),
      train_id(std::move(train_id_in)),
      bg_color(bg_color_in),
      first_dep_m(first_dep_m_in),
      last_arr_m(last_arr_m_in) {
    setBrush(bg_color);
    setPen(Qt::NoPen);
    static const QBrush white(Qt::white);
    add_label(train_number, white);
}

std::string TrainTimelineItem::direction() const {
    return direction_key == "inbound_trains" ? "inbound" : "outbound";
}

// ---------------------------------------------------------------------------
// TemporaryStablingItem

TemporaryStablingItem::TemporaryStablingItem(const QPointF& pos, double width, std::string operation_id_in,
                                             TimelineScene* timeline_scene_in, Json event_data_in, int start_m_in,
                                             int end_m_in, const QString& location, bool formations_can_change)
    : TimelineRectItem(pos, width, std::move(operation_id_in), timeline_scene_in),
      event_data(std::move(event_data_in)),
      start_m(start_m_in),
      end_m(end_m_in) {
    static const QPen outline(QColor(0x88, 0x88, 0x88), 1);
    setPen(outline);
    setBrush(Qt::NoBrush);
    static const QBrush red(QColor(0xff, 0, 0));
    static const QBrush black(QColor(0, 0, 0));
    add_label(location, formations_can_change ? red : black);
}

// ---------------------------------------------------------------------------
// BlankSpaceItem

BlankSpaceItem::BlankSpaceItem(int start_m_in, int end_m_in, double y, std::string operation_id_in,
                               TimelineScene* timeline_scene_in, double scale_x_in)
    : QGraphicsRectItem(0, 0, std::max(1.0, (end_m_in - start_m_in) * scale_x_in), TimelineScene::BAR_HEIGHT),
      start_m(start_m_in),
      end_m(end_m_in),
      operation_id(std::move(operation_id_in)),
      timeline_scene(timeline_scene_in),
      scale_x(scale_x_in) {
    setPos(start_m * scale_x, y);
    setPen(Qt::NoPen);
    setBrush(Qt::NoBrush);
    setZValue(1);
    setAcceptHoverEvents(true);
}

void BlankSpaceItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    setBrush(QBrush(QColor(0xcc, 0xcc, 0xcc), Qt::BDiagPattern));
}

void BlankSpaceItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    setBrush(Qt::NoBrush);
}
