#pragma once

#include <optional>
#include <string>

#include <QGraphicsView>
#include <QPoint>

#include "timeline/scene.h"

class QuorelProject;

// The timeline of one operation group. scene() is the view's own TimelineScene.
class TimelineView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TimelineView(QWidget* parent = nullptr);

    TimelineScene* scene() const { return m_scene; }

    void update_timeline(QuorelProject& project, const std::optional<std::string>& diagram_id,
                         const std::optional<std::string>& operation_group_id);

    bool _is_rubber_banding = false;
    std::optional<QPoint> _rubber_band_origin;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Shift + wheel scrolls across the day.
    void wheelEvent(QWheelEvent* event) override;

private:
    TimelineScene* m_scene;
};

// The hour ruler above the timeline, moved by the timeline's scroll bar.
class TimelineHeaderView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TimelineHeaderView(QWidget* parent = nullptr);

    TimelineHeaderScene* scene() const { return m_scene; }

    void update_header(int right_margin = 0);

private:
    TimelineHeaderScene* m_scene;
};
