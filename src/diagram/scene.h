#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QLineF>
#include <QPen>
#include <QPointF>
#include <QString>

#include "core/json.h"
#include "diagram/train_lines.h"

class QuorelProject;
class TrainLabelItem;
class TrainLineItem;

// One train drawn in the train diagram, as the train search finds and marks it.
struct RenderedTrain {
    QString train_number;
    long long sort_key = 0;
    std::vector<TrainLineItem*> path_items;
    TrainLabelItem* text_item = nullptr;
    QString main_color = QStringLiteral("#333333");
    QPointF p0;
};

// A time or station line of the chart's grid, painted as background.
struct BackgroundLine {
    QLineF line;
    QPen pen;
};

// The body of the train diagram: grid, station lines, trains and the
// operation overlay of one route or one line.
class DiagramScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit DiagramScene(QObject* parent = nullptr, double scale_x = 6.0, double scale_y = 1.0 / 3.0);

    void set_scales(double scale_x, double scale_y);
    // Rebuilds everything. The station items drawn, top to bottom; an empty
    // list when there is nothing to draw; none when a shown station entry
    // lacks its standard running time.
    std::optional<Json> update_diagram(QuorelProject& project, const std::string& selected_target,
                                       const std::optional<std::string>& route_id,
                                       const std::optional<std::string>& diagram_id,
                                       const std::optional<std::string>& filter_train_type_id = std::nullopt);

    // The drawn trains whose number contains the trimmed query, by first
    // time, then number. The pointers stay valid until the next update.
    std::vector<const RenderedTrain*> get_matching_trains(const QString& query) const;
    // Marks `train_data` (a record of rendered_trains; null only clears).
    void highlight_train(const RenderedTrain* train_data, const QString& query);
    void clear_highlight();

    QuorelProject* project = nullptr;
    std::string selected_target = "route";
    std::optional<std::string> route_id;
    std::optional<std::string> diagram_id;
    std::optional<std::string> filter_train_type_id;
    double scale_x;
    double scale_y;
    // Filled during an update and left alone until the next one, so that
    // pointers into it stay valid.
    std::vector<RenderedTrain> rendered_trains;
    const RenderedTrain* current_highlight_train = nullptr;

    // The grid of the last update, painted by drawBackground.
    std::vector<BackgroundLine> background_lines;
    // What the train step learnt of each train with stops, for the overlay;
    // filled by every update.
    DrawnTrains drawn_trains;
    // How many updates ran.
    int update_count = 0;
    // The train styles of the last update.
    std::optional<TrainStyleCache> styles;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    struct StationRow {
        std::string station_entry_id;
        std::string station_id;
        std::string station_name;
        double y = 0;
        std::optional<std::string> segment_id;
        double rel_time = 0;
        double abs_time = 0;
    };
    // The row of an entry with its station, before its height is known.
    StationRow station_row(const Json& entry) const;
    // None when a shown entry lacks its running time.
    std::optional<std::vector<StationRow>> collect_route_stations() const;
    std::optional<std::vector<StationRow>> collect_line_stations() const;
    void draw_error_message();
    void build_grid(const std::vector<StationRow>& rows, double width, double height);
    void draw_trains(const std::vector<StationRow>& rows);
    void draw_route_trains(const StationIndex& index);
    void draw_line_trains(const StationIndex& index);
    // The trains of one route, diagram block and direction, walked by `walk`.
    template <class Walk>
    void draw_block_trains(const Json& route, const std::string& route_key, bool skip_without_stops, Walk&& walk);
    // `number`, `type_id` and `stops` are the train's members of those names
    // (the last two null unless text and an array).
    // Takes the points out of `walk`.
    void add_train(const TrainRefView& ref, const Json* number, const std::string* type_id, const Json* stops,
                   TrainWalk& walk);

    QFont m_label_font;
    QFontMetricsF m_label_metrics;
    // Emptied lists of line items of the update before, reused by this one.
    std::vector<std::vector<TrainLineItem*>> m_spare_item_lists;
};

// The time ruler above the body: hour numbers 0 to 35.
class DiagramHeaderScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int HEADER_HEIGHT = 20;

    explicit DiagramHeaderScene(QObject* parent = nullptr, double scale_x = 6.0);

    void set_scale_x(double scale_x);
    void update_header();

    double scale_x;
};

// The station names left of the body.
class DiagramStationScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int STATION_WIDTH = 120;

    explicit DiagramStationScene(QObject* parent = nullptr);

    void update_stations(QuorelProject& project, const std::optional<Json>& stations_data);
};
