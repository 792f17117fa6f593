/*
 * Sets up the three views of the diagram, the body, the time ruler and the station column, each on
 * a scene it creates itself. Updates go straight through to that scene, and the body hands back
 * what its scene returns. Only the body shows scroll bars and handles the wheel itself; the other
 * two are fixed in one dimension and hide theirs.
 */
#include "diagram/view.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace {
// Qt centres a scene smaller than its view by default; aligning all three to the top left keeps
// their origins in the same corner.
void prepare(QGraphicsView& view) {
    view.setRenderHint(QPainter::Antialiasing);
    view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
} // namespace

// The scene is a child of the view, which frees it, since setScene() takes no ownership.
DiagramView::DiagramView(QWidget* parent) : QGraphicsView(parent), m_scene(new DiagramScene(this)) {
    setScene(m_scene);
    prepare(*this);
    setInteractive(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

std::optional<Json> DiagramView::update_diagram(QuorelProject& project, const std::string& selected_target,
                                                const std::optional<std::string>& route_id,
                                                const std::optional<std::string>& diagram_id,
                                                const std::optional<std::string>& filter_train_type_id) {
    return m_scene->update_diagram(project, selected_target, route_id, diagram_id, filter_train_type_id);
}

void DiagramView::wheelEvent(QWheelEvent* event) {
    // An exact match: Ctrl+Shift, for example, goes to the base class.
    if (event->modifiers() == Qt::ShiftModifier) {
        QScrollBar* bar = horizontalScrollBar();
        // One usual notch towards the user gives -120, so the bar moves 120 to the right;
        // setValue() clamps at the ends.
        bar->setValue(bar->value() - event->angleDelta().y());
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

DiagramHeaderView::DiagramHeaderView(QWidget* parent) : QGraphicsView(parent), m_scene(new DiagramHeaderScene(this)) {
    setScene(m_scene);
    prepare(*this);
    setFixedHeight(DiagramHeaderScene::HEADER_HEIGHT);
    // A hidden bar keeps its range and value, so the view can still be scrolled from code.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void DiagramHeaderView::update_header() {
    m_scene->update_header();
}

DiagramStationView::DiagramStationView(QWidget* parent)
    : QGraphicsView(parent), m_scene(new DiagramStationScene(this)) {
    setScene(m_scene);
    prepare(*this);
    setFixedWidth(DiagramStationScene::STATION_WIDTH);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void DiagramStationView::update_stations(QuorelProject& project, const std::optional<Json>& stations_data) {
    m_scene->update_stations(project, stations_data);
}
