#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QGraphicsScene>
#include <QPointF>
#include <QString>

#include "core/json.h"

class QGraphicsPathItem;
class QGraphicsTextItem;
class QuorelProject;

// One train drawn in the train diagram, as the train search finds and marks it.
struct RenderedTrain {
    QString train_number;
    long long sort_key = 0;
    std::vector<QGraphicsPathItem*> path_items;
    QGraphicsTextItem* text_item = nullptr;
    QString main_color = QStringLiteral("#333333");
    QPointF p0;
};

// Placeholder until the train diagram is built: keeps its state, draws nothing.
class DiagramScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit DiagramScene(QObject* parent = nullptr, double scale_x = 6.0, double scale_y = 1.0 / 3.0);

    void set_scales(double scale_x, double scale_y);
    // The station rows drawn, top to bottom; an empty list when there is
    // nothing to draw; none when a shown station lacks its running time.
    std::optional<Json> update_diagram(QuorelProject& project, const std::string& selected_target,
                                       const std::optional<std::string>& route_id,
                                       const std::optional<std::string>& diagram_id,
                                       const std::optional<std::string>& filter_train_type_id = std::nullopt);

    // The drawn trains whose number contains the stripped query, by sort key
    // and then number; pointers into `rendered_trains`, valid until the next
    // redraw. Two drawn trains may share a number, so the search tells them
    // apart by address.
    std::vector<const RenderedTrain*> get_matching_trains(const QString& query) const;
    // Marks `train_data` (none clears only) and remembers it.
    void highlight_train(const RenderedTrain* train_data, const QString& query);
    void clear_highlight();

    QuorelProject* project = nullptr;
    std::string selected_target = "route";
    std::optional<std::string> route_id;
    std::optional<std::string> diagram_id;
    std::optional<std::string> filter_train_type_id;
    double scale_x;
    double scale_y;
    std::vector<RenderedTrain> rendered_trains;
    // One of `rendered_trains`, or none; reset by every redraw.
    const RenderedTrain* current_highlight_train = nullptr;
};

// Placeholder until the train diagram is built: the time ruler, without labels.
class DiagramHeaderScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int HEADER_HEIGHT = 20;

    explicit DiagramHeaderScene(QObject* parent = nullptr, double scale_x = 6.0);

    void set_scale_x(double scale_x);
    void update_header();

    double scale_x;
};

// Placeholder until the train diagram is built: the station column, without names.
class DiagramStationScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int STATION_WIDTH = 120;

    explicit DiagramStationScene(QObject* parent = nullptr);

    void update_stations(QuorelProject& project, const std::optional<Json>& stations_data);
};
