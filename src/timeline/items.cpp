/*
 * Draws the bars, boxes and free stretches of a timeline row and turns mouse input on them into
 * calls on the scene. Left presses go to the scene, and moves and releases to its drag controller,
 * so the bars hold no drag state of their own. Menu picks and double-clicks copy the item's ids
 * and times and queue a scene action with them. The copies matter because an edit rebuilds the row
 * and deletes the item that started it. Each handler tests the scene pointer first, and an item
 * without a scene starts no action.
 */
#include "timeline/items.h"

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QGraphicsSimpleTextItem>
#include <QPainter>
#include <QPen>

#include "common/dialog_hooks.h"
#include "core/project.h"
#include "timeline/drag_controller.h"
#include "timeline/scene.h"

namespace {

// Built on the first call, when the application object already exists; a QFont at namespace scope
// would be constructed before main.
const QFont& label_font() {
    static const QFont font = [] {
        QFont f;
        f.setPixelSize(12);
        return f;
    }();
    return font;
}

// Shows a menu of `entries` (disabled where `enabled` is false) through the hook
// and returns the index chosen, or -1. The menu runs a loop of its own: the
// caller takes everything it needs from its item before.
int choose(const QGraphicsSceneContextMenuEvent* event, const std::vector<QString>& entries,
           const std::vector<bool>& enabled = {}) {
    // The menu owns its actions, so the pointers collected below are valid until this function
    // returns.
    QMenu menu;
    std::vector<QAction*> actions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QAction* action = menu.addAction(entries[i]);
        // Entries beyond the end of `enabled` count as enabled, so leaving the argument out
        // enables the whole menu.
        action->setEnabled(i >= enabled.size() || enabled[i]);
        actions.push_back(action);
    }
    QAction* chosen = dialog_hooks::exec_menu(menu, event->screenPos());
    // Matching by pointer gives the position in `entries` even if two texts were equal. A
    // dismissed menu or a disabled action falls through to -1.
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (chosen && chosen == actions[i] && chosen->isEnabled())
            return static_cast<int>(i);
    return -1;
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
    // Above the grid lines, which the scene puts at 0.
    setZValue(1);
}

// Changes the flag and the drawing only; the scene keeps its own list of selected items. An
// unchanged flag costs no repaint.
void TimelineRectItem::set_timeline_selected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// The cross pattern leaves gaps, so the bar's colour shows through it. Child items are painted
// after their parent, which keeps the label on top of the pattern.
void TimelineRectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    QGraphicsRectItem::paint(painter, option, widget);
    if (m_selected)
        painter->fillRect(rect(), QBrush(QColor(0xee, 0xee, 0xee), Qt::DiagCrossPattern));
}

void TimelineRectItem::add_label(const QString& text, const QBrush& brush) {
    // The bar is the label's parent and deletes it.
    label = new QGraphicsSimpleTextItem(text, this);
    label->setFont(label_font());
    label->setBrush(brush);
    // The height depends on the font, so the font has to be set before this measurement.
    label->setPos(2, (TimelineScene::BAR_HEIGHT - label->boundingRect().height()) / 2);
    label->setZValue(2);
}

void TimelineRectItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // For an item that is neither selectable nor movable, Qt's default handler ignores the press,
    // which then passes to whatever lies below.
    if (event->button() != Qt::LeftButton || !timeline_scene) {
        QGraphicsRectItem::mousePressEvent(event);
        return;
    }
    timeline_scene->handle_item_mouse_press(this, event);
    // An accepted press makes this item the mouse grabber: the moves and the release that follow
    // arrive here even when the pointer has left the bar.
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

// Any key other than "inbound_trains" reads as outbound.
std::string TrainTimelineItem::direction() const {
    return direction_key == "inbound_trains" ? "inbound" : "outbound";
}

void TrainTimelineItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    if (!timeline_scene)
        return;
    // The menu's loop can run other events, and the scene may be destroyed during them; the
    // guarded pointer then turns null and the test after the menu catches it.
    const QPointer<TimelineScene> scene = timeline_scene;
    const std::string route = route_id, dir = direction(), train = train_id, op = operation_id;
    const int chosen = choose(event, {QStringLiteral("列車の詳細"), QStringLiteral("この列車を除外")});
    if (!scene || chosen < 0)
        return;
    // The numbers are positions in the list given to choose(), so a change to the order of the
    // entries has to be made here too.
    if (chosen == 0)
        scene->queue_action([scene, route, dir, train] { scene->_open_train_preview(route, dir, train); });
    else
        scene->queue_action([scene, route, dir, train, op] { scene->_exclude_train(route, dir, train, op); });
}

void TrainTimelineItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // Handed on as a press first: the selection rules and the drag controller's press.
    TimelineRectItem::mouseDoubleClickEvent(event);
    if (!timeline_scene)
        return;
    TimelineScene* scene = timeline_scene;
    const std::string route = route_id, dir = direction(), train = train_id;
    scene->queue_action([scene, route, dir, train] { scene->_open_train_preview(route, dir, train); });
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
    // Only an outline is drawn, so a box stays distinct from the filled train bars.
    static const QPen outline(QColor(0x88, 0x88, 0x88), 1);
    setPen(outline);
    setBrush(Qt::NoBrush);
    static const QBrush red(QColor(0xff, 0, 0));
    static const QBrush black(QColor(0, 0, 0));
    add_label(location, formations_can_change ? red : black);
}

// The action runs after this call has returned and holds copies of the id and the record, so it
// does not depend on this item still existing.
void TemporaryStablingItem::open_stabling_dialog() {
    if (!timeline_scene)
        return;
    TimelineScene* scene = timeline_scene;
    const std::string op = operation_id;
    const Json record = event_data;
    scene->queue_action([scene, op, record] { scene->_change_stabling(op, record); });
}

void TemporaryStablingItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    if (!timeline_scene)
        return;
    const QPointer<TimelineScene> scene = timeline_scene;
    const std::string op = operation_id;
    // Taken before the menu opens, since a rebuild during its loop would delete this item together
    // with `event_data`.
    const Json record = event_data;
    const int chosen = choose(event, {QStringLiteral("一時入庫の設定を変更"), QStringLiteral("この一時入庫を削除")});
    if (!scene || chosen < 0)
        return;
    if (chosen == 0)
        scene->queue_action([scene, op, record] { scene->_change_stabling(op, record); });
    else
        scene->queue_action([scene, op, record] { scene->_delete_stabling(op, record); });
}

void TemporaryStablingItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    // A left double-click bypasses the press handling, so it neither changes the selection nor
    // begins a drag.
    if (event->button() == Qt::LeftButton) {
        open_stabling_dialog();
        event->accept();
        return;
    }
    TimelineRectItem::mouseDoubleClickEvent(event);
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
    // Minutes become scene units through the scale: 600 to 660 at scale 2 gives x 1200 and width
    // 120. The width never drops below 1.
    setPos(start_m * scale_x, y);
    setPen(Qt::NoPen);
    setBrush(Qt::NoBrush);
    setZValue(1);
    // Without this Qt sends no hover events and the hatching would not appear.
    setAcceptHoverEvents(true);
}

void BlankSpaceItem::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    setBrush(QBrush(QColor(0xcc, 0xcc, 0xcc), Qt::BDiagPattern));
}

void BlankSpaceItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    setBrush(Qt::NoBrush);
}

// Asks for the moment this space begins; without a scene the answer is none.
std::optional<std::string> BlankSpaceItem::_get_prev_last_station_id() const {
    return timeline_scene ? timeline_scene->prev_last_station_id(operation_id, start_m) : std::nullopt;
}

void BlankSpaceItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event) {
    event->accept();
    if (!timeline_scene)
        return;
    const QPointer<TimelineScene> scene = timeline_scene;
    const std::string op = operation_id;
    const int start = start_m, end = end_m;
    // A record added to an operation the diagram lacks would have nowhere to go.
    const bool has_record = timeline_scene->operation_exists(op);
    // All three entries are greyed out together when the operation has no record, and choose()
    // then returns -1.
    const int chosen = choose(event,
                              {QStringLiteral("ここへ列車を登録"), QStringLiteral("ここへ時刻表にない回送を追加"),
                               QStringLiteral("ここへ一時入庫を追加")},
                              {has_record, has_record, has_record});
    if (!scene || chosen < 0)
        return;
    // Registering a train needs only the start of the space, while a deadhead or a stabling period
    // takes both ends.
    if (chosen == 0)
        scene->queue_action([scene, op, start] { scene->_add_train_to_operation(op, start); });
    else if (chosen == 1)
        scene->queue_action([scene, op, start, end] { scene->_add_deadhead(op, start, end); });
    else
        scene->queue_action([scene, op, start, end] { scene->_add_stabling(op, start, end); });
}
