#pragma once

#include <optional>
#include <string>

#include <QGraphicsView>

#include "core/json.h"
#include "diagram/scene.h"

class QuorelProject;

// The body of the train diagram. scene() is the view's own DiagramScene. It
// takes no clicks or moves, so nothing runs a hit test over the trains.
class DiagramView : public QGraphicsView {
    Q_OBJECT
public:
    explicit DiagramView(QWidget* parent = nullptr);

    DiagramScene* scene() const { return m_scene; }

    std::optional<Json> update_diagram(QuorelProject& project, const std::string& selected_target,
                                       const std::optional<std::string>& route_id,
                                       const std::optional<std::string>& diagram_id,
                                       const std::optional<std::string>& filter_train_type_id = std::nullopt);

protected:
    // Shift + wheel scrolls through time.
    void wheelEvent(QWheelEvent* event) override;

private:
    DiagramScene* m_scene;
};

// The time ruler above the body: 20 px high, moved by the body's scroll bar.
class DiagramHeaderView : public QGraphicsView {
    Q_OBJECT
public:
    explicit DiagramHeaderView(QWidget* parent = nullptr);

    DiagramHeaderScene* scene() const { return m_scene; }

    void update_header();

private:
    DiagramHeaderScene* m_scene;
};

// The station names left of the body: 120 px wide, moved by the body's scroll bar.
class DiagramStationView : public QGraphicsView {
    Q_OBJECT
public:
    explicit DiagramStationView(QWidget* parent = nullptr);

    DiagramStationScene* scene() const { return m_scene; }

    void update_stations(QuorelProject& project, const std::optional<Json>& stations_data);

private:
    DiagramStationScene* m_scene;
};
