/*
 * Builds the timeline and its header as graphics items and keeps track of which items belong to
 * which operation. A full update stores the project and ids, deletes everything, then draws the
 * grid and one row per operation of the group. A single row can be redrawn alone, because each
 * item placed for it is recorded under its operation id. Before items are deleted, the drag
 * controller is reset and the affected entries leave the selection and row lists, as these hold
 * plain pointers. Positions are minutes times the horizontal scale, so a new scale means a
 * rebuild.
 */
#include "timeline/scene.h"

#include <algorithm>

#include <QFont>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPen>
#include <QTextDocument>

#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "timeline/drag_controller.h"
#include "timeline/items.h"

using jsonutil::find_array;
using jsonutil::find_object;

namespace {

QFont pixel_font(int size) {
    QFont font;
    font.setPixelSize(size);
    return font;
}

const QColor kGridColor(0xcc, 0xcc, 0xcc);
const QColor kMarkColor(0x33, 0x33, 0x33);

} // namespace

// ---------------------------------------------------------------------------
// TimelineScene: building

TimelineScene::TimelineScene(QObject* parent, HistoryManager* history_manager_in, double scale_x_in)
    : QGraphicsScene(parent),
      history_manager(history_manager_in),
      scale_x(scale_x_in),
      drag_controller(std::make_unique<TimelineDragController>(this)) {}

// The base class destructor deletes the items, after this body and the destructors of the members
// have run.
TimelineScene::~TimelineScene() {
    // The items go with the scene; nothing may point at them meanwhile.
    drag_controller->reset();
    selected_items.clear();
    row_items.clear();
}

// The pointers are dropped first because clear() deletes the items they refer to.
void TimelineScene::clear_all_items() {
    drag_controller->reset();
    selected_items.clear();
    row_items.clear();
    clear();
}

// The order of the ids is the order of the rows from top to bottom. Without a project, a diagram,
// a group or its list the result is empty.
std::vector<std::string> TimelineScene::group_operation_ids() const {
    std::vector<std::string> ids;
    if (!project || !diagram_id || !operation_group_id)
        return ids;
    const Json* diagram = find_object(project->diagrams, *diagram_id);
    const Json* groups = diagram ? find_object(*diagram, "operation_groups") : nullptr;
    const Json* group = groups ? find_object(*groups, *operation_group_id) : nullptr;
    const Json* operations = group ? find_array(*group, "operations") : nullptr;
    if (!operations)
        return ids;
    ids.reserve(operations->size());
    for (const Json& id : *operations)
        ids.push_back(jsonutil::text_of(id));
    return ids;
}

// Null while no view shows the scene; with several views the first one decides.
QWidget* TimelineScene::main_window() const {
    const QList<QGraphicsView*> shown_in = views();
    return shown_in.isEmpty() ? nullptr : shown_in.first()->window();
}

void TimelineScene::update_timeline(QuorelProject& new_project, const std::optional<std::string>& new_diagram_id,
                                    const std::optional<std::string>& new_operation_group_id) {
    // Only the address is kept, and refresh() uses it later, so the project must outlive its use
    // here.
    project = &new_project;
    diagram_id = new_diagram_id;
    operation_group_id = new_operation_group_id;
    clear_all_items();
    if (!diagram_id || !operation_group_id) {
        // The full width is kept with no height, so nothing is left to scroll vertically.
        setSceneRect(0, 0, timeline_width(), 0);
        return;
    }
    const std::vector<std::string> rows = group_operation_ids();
    // Set explicitly, as Qt would otherwise derive the rectangle from the items and let it grow
    // with those outside the time range.
    setSceneRect(0, 0, timeline_width(), static_cast<double>(rows.size()) * ROW_HEIGHT);
    if (rows.empty())
        return;
    draw_grid(static_cast<int>(rows.size()));
    const KilometreMap kilometres = build_kilometre_map(*project);
    for (std::size_t i = 0; i < rows.size(); ++i)
        _draw_operation_row(rows[i], static_cast<int>(i), kilometres);
}

void TimelineScene::refresh() {
    // The members are passed as references to themselves. This works because update_timeline()
    // assigns them before anything else could change them.
    if (project)
        update_timeline(*project, diagram_id, operation_group_id);
}

void TimelineScene::set_scale_x(double new_scale_x) {
    // Items store their final positions, so even a small change of scale rebuilds them all; an
    // equal value is skipped.
    if (new_scale_x == scale_x)
        return;
    scale_x = new_scale_x;
    refresh();
}

void TimelineScene::set_history_manager(HistoryManager* new_history_manager) {
    // The old links go first, so a replaced manager no longer triggers this scene. Disconnecting a
    // handle that was never connected does nothing.
    QObject::disconnect(m_undone_connection);
    QObject::disconnect(m_redone_connection);
    history_manager = new_history_manager;
    if (!history_manager)
        return;
    m_undone_connection = connect(history_manager, &HistoryManager::undone, this, &TimelineScene::_on_history_changed);
    m_redone_connection = connect(history_manager, &HistoryManager::redone, this, &TimelineScene::_on_history_changed);
}

void TimelineScene::draw_grid(int rows) {
    const double height = static_cast<double>(rows) * ROW_HEIGHT;
    QPen hour_pen(kGridColor, 1, Qt::DashLine);
    // The upper bound is included so that the last hour is closed by a line too. Hour 6 at scale 2
    // lies at x 720.
    for (int hour = 0; hour <= BASE_TIMELINE_MINUTES / 60; ++hour) {
        const double x = hour * 60 * scale_x;
        addLine(x, 0, x, height, hour_pen)->setZValue(0);
    }
    QPen row_pen(kGridColor, 1, Qt::SolidLine);
    // Lines are drawn only between rows: three rows get two.
    for (int i = 1; i < rows; ++i)
        addLine(0, i * ROW_HEIGHT, timeline_width(), i * ROW_HEIGHT, row_pen)->setZValue(0);
}

// Dereferences the project and the diagram id without a test, so both must be set by the time a
// row is drawn.
void TimelineScene::_draw_operation_row(const std::string& op_id, int row_idx, const KilometreMap& kilometres) {
    place_operation_row(op_id, row_idx, layout_operation_row(*project, *diagram_id, op_id, kilometres));
}

void TimelineScene::place_operation_row(const std::string& op_id, int row_idx, const TimelineRowLayout& row) {
    static const QFont initial_font = pixel_font(14);
    static const QFont start_font = pixel_font(16);
    static const QBrush red(QColor(0xff, 0, 0));
    static const QBrush black(QColor(0, 0, 0));
    static const QBrush mark(kMarkColor);

    // Every top-level item added below must also go into this list; one left out would survive a
    // redraw of the row.
    std::vector<QGraphicsItem*>& items = row_items[op_id];
    const double y0 = static_cast<double>(ROW_HEIGHT) * row_idx;
    const double y = y0 + BAR_TOP_OFFSET;

    for (const TimelineTrainBar& t : row.trains) {
        const double x = t.first_m * scale_x;
        // A train whose first and last times are equal still gets a bar one unit wide: 600 to 600
        // at scale 2 sits at x 1200 with width 1.
        auto* bar = new TrainTimelineItem(QPointF(x, y), std::max(1.0, (t.last_m - t.first_m) * scale_x), op_id, this,
                                          t.route_id, t.direction_key, t.train_id, t.color, t.first_m, t.last_m,
                                          t.train_number);
        bar->setToolTip(t.tooltip);
        addItem(bar);
        items.push_back(bar);
        if (!t.initial.isEmpty()) {
            // A scene item of its own rather than a child of the bar: it lies below the bar, which
            // clips its children to its shape.
            auto* text = new QGraphicsSimpleTextItem(t.initial);
            text->setFont(initial_font);
            text->setBrush(t.initial_is_red ? red : black);
            // Centred on the bar's left edge, where the train starts.
            text->setPos(x - text->boundingRect().width() / 2, y + BAR_HEIGHT);
            text->setZValue(2);
            addItem(text);
            items.push_back(text);
            bar->station_text_item = text;
        }
    }

    const double mark_y = y0 + LABEL_TOP_OFFSET;
    if (row.start_m) {
        auto* start = new QGraphicsSimpleTextItem(QStringLiteral("○"));
        start->setFont(start_font);
        start->setBrush(mark);
        // The circle ends at the start time and the triangle begins at the end time, so both marks
        // stand outside the operation's period.
        start->setPos(*row.start_m * scale_x - start->boundingRect().width(), mark_y);
        start->setZValue(2);
        addItem(start);
        items.push_back(start);
    }
    if (row.end_m) {
        auto* end = new QGraphicsTextItem();
        end->setDefaultTextColor(kMarkColor);
        end->setFont(start_font);
        // A text document has a margin by default, which would push the triangle to the right of
        // the end time.
        end->document()->setDocumentMargin(0);
        // One decimal, so 12.34 shows as 12.3; an unknown distance shows dashes.
        const QString distance = row.distance ? QString::number(*row.distance, 'f', 1) : QStringLiteral("---.-");
        end->setHtml(QStringLiteral("△<span style=\"font-size: 12px;\">走行距離</span>"
                                    "<span style=\"font-size: 14px; font-weight: bold;\">%1km</span>")
                         .arg(distance));
        end->setPos(*row.end_m * scale_x, mark_y);
        end->setZValue(2);
        addItem(end);
        items.push_back(end);
    }

    // Items with equal z-values stack in the order they were added, so a box that overlaps a train
    // is drawn over it and gets the clicks there.
    for (const TimelineStablingBox& b : row.boxes) {
        auto* box = new TemporaryStablingItem(QPointF(b.start_m * scale_x, y),
                                              std::max(1.0, (b.end_m - b.start_m) * scale_x), op_id, this, b.record,
                                              b.start_m, b.end_m, b.location, b.formations_can_change);
        box->setToolTip(b.tooltip);
        addItem(box);
        items.push_back(box);
    }

    for (const auto& [start, end] : row.blank_spaces) {
        auto* blank = new BlankSpaceItem(start, end, y, op_id, this, scale_x);
        addItem(blank);
        items.push_back(blank);
    }
}

void TimelineScene::_redraw_operation_row(const std::string& op_id) {
    if (!project || !diagram_id)
        return;
    redraw_row(op_id, -1, build_kilometre_map(*project));
}

void TimelineScene::redraw_row(const std::string& op_id, int row_idx, const KilometreMap& kilometres) {
    // A negative index asks for a lookup in the group. An operation outside the group returns
    // here, before anything is touched.
    if (row_idx < 0) {
        const std::vector<std::string> rows = group_operation_ids();
        const auto it = std::find(rows.begin(), rows.end(), op_id);
        if (it == rows.end())
            return;
        row_idx = static_cast<int>(it - rows.begin());
    }
    drag_controller->reset();
    const auto found = row_items.find(op_id);
    if (found != row_items.end()) {
        // The list is taken out and its entry erased before the deletions, so the map never holds
        // dangling pointers and the new row starts from an empty list.
        std::vector<QGraphicsItem*> old = std::move(found->second);
        row_items.erase(found);
        // Has to run before the deletions, since the test reads each item's operation id. The
        // row's selection is not restored afterwards.
        std::erase_if(selected_items, [&op_id](const TimelineRectItem* item) { return item->operation_id == op_id; });
        // Deleting an item also takes it out of the scene, along with its child label.
        for (QGraphicsItem* item : old)
            delete item;
    }
    _draw_operation_row(op_id, row_idx, kilometres);
}

std::vector<TimelineRectItem*> TimelineScene::get_row_rect_items(const std::string& op_id) const {
    std::vector<TimelineRectItem*> out;
    const auto found = row_items.find(op_id);
    if (found == row_items.end())
        return out;
    // Texts and blank spaces share the list, so the type has to be checked before the cast.
    for (QGraphicsItem* item : found->second)
        if (item->type() == TrainTimelineItem::Type || item->type() == TemporaryStablingItem::Type)
            out.push_back(static_cast<TimelineRectItem*>(item));
    // Ordered by start, then by end: (300,320) comes before (300,360). Identical spans keep their
    // placing order, trains before boxes.
    std::stable_sort(out.begin(), out.end(), [](const TimelineRectItem* a, const TimelineRectItem* b) {
        return std::pair(a->span_start(), a->span_end()) < std::pair(b->span_start(), b->span_end());
    });
    return out;
}

// ---------------------------------------------------------------------------
// TimelineHeaderScene

TimelineHeaderScene::TimelineHeaderScene(QObject* parent, double scale_x_in)
    : QGraphicsScene(parent), scale_x(scale_x_in) {
    update_header(0);
}

void TimelineHeaderScene::set_scale_x(double new_scale_x) {
    if (new_scale_x == scale_x)
        return;
    scale_x = new_scale_x;
    // The margin in use is kept across a change of scale.
    update_header(right_margin);
}

void TimelineHeaderScene::update_header(int new_right_margin) {
    right_margin = new_right_margin;
    clear();
    // The margin widens the header beyond the time range; hour lines stop at the range, while the
    // bottom line covers the full width.
    const double width = timeline_width() + right_margin;
    setSceneRect(0, 0, width, HEADER_HEIGHT);
    const QPen pen(kGridColor, 1, Qt::SolidLine);
    static const QFont hour_font = pixel_font(14);
    for (int hour = 0; hour <= BASE_TIMELINE_MINUTES / 60; ++hour) {
        const double x = hour * 60 * scale_x;
        addLine(x, 0, x, HEADER_HEIGHT, pen)->setZValue(0);
        // The last line only closes the final hour, so it has no number.
        if (hour < BASE_TIMELINE_MINUTES / 60) {
            QGraphicsSimpleTextItem* label = addSimpleText(QString::number(hour), hour_font);
            label->setBrush(kMarkColor);
            label->setPos(x + 4, 10);
            label->setZValue(1);
        }
    }
    // One unit above the lower edge, so the line stays inside the scene rectangle.
    addLine(0, HEADER_HEIGHT - 1, width, HEADER_HEIGHT - 1, pen)->setZValue(2);
}
