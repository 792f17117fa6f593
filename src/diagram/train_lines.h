#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QString>

#include "core/json.h"

class QFont;
class QFontMetricsF;
class QGraphicsScene;
class QuorelProject;
class TrainLabelItem;

// Where the chart shows each station entry, built once per chart so that
// the walks look a stop up instead of scanning the station list.
class StationIndex {
public:
    void add(const std::string& segment_id, const std::string& entry_id, double y);
    // Route mode: the item of this segment and entry.
    std::optional<double> find(const std::string& segment_id, const std::string& entry_id) const;
    // Line mode: the first item of this entry.
    std::optional<double> find_entry(const std::string& entry_id) const;

private:
    std::unordered_map<std::string, double> m_by_segment_entry;
    std::unordered_map<std::string, double> m_by_entry;
};

// One kept polyline of a train and the stops that made its first and last
// points (positions in the train's `stops`).
struct WalkedPolyline {
    std::vector<QPointF> points;
    std::size_t first_stop = 0;
    std::size_t last_stop = 0;
};

// Where a train starts and ends on the chart, as the operation overlay reads
// it: from the same walk that drew the train.
struct TrainDisplayInfo {
    QPointF origin;
    QPointF terminal;
    double origin_dy = 0;
    double term_dy = 0;
    bool origin_displayed = false;
    bool terminal_displayed = false;
};

// The route walk: a train's stops (stored order) to polylines. The line
// breaks at a stop without time, at an entry the chart does not show, and at
// a move between segments that are not next to each other in the route
// (`segment_positions`: segment id to its place in the route).
std::vector<WalkedPolyline> walk_route_stops(const Json& stops, const StationIndex& stations,
                                             const std::unordered_map<std::string, int>& segment_positions,
                                             double scale_x);

// The line walk: as the route walk, but a stop on a segment outside
// `target_segments` breaks the line, stations are found by entry alone and
// segment positions are not compared.
std::vector<WalkedPolyline> walk_line_stops(const Json& stops, const StationIndex& stations,
                                            const std::unordered_set<std::string>& target_segments, double scale_x);

// Start and end of a walked train; none when no polyline was kept.
std::optional<TrainDisplayInfo> display_info_of(const std::vector<WalkedPolyline>& polylines, const Json& stops);

// The train type's `main_color` text, "#333333" when the train has no type,
// the type is missing or has no colour.
QString train_main_color(const QuorelProject& project, const Json& m_train);

// The pen of a train from its type; #333333, 1.2, solid without one.
QPen _create_train_pen(const QuorelProject& project, const Json& m_train);

// Seconds of the train's first time: the first stop with a readable time,
// its departure when readable, else its arrival; 0 without any.
long long train_sort_key(const Json& stops);

// Where the number label sits: its top-left corner and its angle in degrees
// (clockwise on screen). None for a polyline that neither rises nor runs.
struct LabelPlacement {
    QPointF corner;
    double angle = 0;
};
std::optional<LabelPlacement> label_placement(const std::vector<QPointF>& first_polyline);

// Adds the number label of a train to `scene` (z 3) and returns it; null
// when the number is empty, no polyline was kept or the start has no
// direction.
TrainLabelItem* _render_train_number_label(QGraphicsScene& scene, const QString& number,
                                           const std::vector<WalkedPolyline>& polylines, const QColor& color,
                                           const QFont& font, const QFontMetricsF& metrics);
