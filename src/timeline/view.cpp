#include "timeline/view.h"

TimelineView::TimelineView(QWidget* parent) : QGraphicsView(parent), m_scene(new TimelineScene(this)) {
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TimelineView::update_timeline(QuorelProject& project, const std::optional<std::string>& diagram_id,
                                   const std::optional<std::string>& operation_group_id) {
    m_scene->update_timeline(project, diagram_id, operation_group_id);
}

TimelineHeaderView::TimelineHeaderView(QWidget* parent) : QGraphicsView(parent), m_scene(new TimelineHeaderScene(this)) {
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TimelineHeaderView::update_header(int right_margin) {
    m_scene->update_header(right_margin);
}
