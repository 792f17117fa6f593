#include "diagram/train_lines.h"

#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QGraphicsScene>

#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "diagram/train_items.h"

namespace {

std::string pair_key(const std::string& a, const std::string& b) {
    std::string key;
    key.reserve(a.size() + b.size() + 1);
    key += a;
    key += '\x1f';
    key += b;
    return key;
}

const std::string& text_or_empty(const Json& obj, const char* key) {
    static const std::string empty;
    const std::string* s = jsonutil::find_string(obj, key);
    return s ? *s : empty;
}

// Collects the points of one walk and keeps only the polylines of two
// points or more.
class PolylineBuilder {
public:
    void add(std::size_t index, double y, std::optional<long long> arrival,
             std::optional<long long> departure, double scale_x) {
        if (m_current.points.empty())
            m_current.first_stop = index;
        m_current.last_stop = index;
        if (arrival && departure) {
            const double xa = chart_time::axis_x_of_seconds(static_cast<double>(*arrival), scale_x);
            const double xd = chart_time::axis_x_of_seconds(static_cast<double>(*departure), scale_x);
            m_current.points.emplace_back(xa, y);
            if (xd != xa)
                m_current.points.emplace_back(xd, y);
        } else {
            const long long t = arrival ? *arrival : *departure;
            m_current.points.emplace_back(chart_time::axis_x_of_seconds(static_cast<double>(t), scale_x), y);
        }
    }
    void close() {
        if (m_current.points.size() >= 2)
            m_done.push_back(std::move(m_current));
        m_current = WalkedPolyline();
    }
    std::vector<WalkedPolyline> finish() {
        close();
        return std::move(m_done);
    }

private:
    WalkedPolyline m_current;
    std::vector<WalkedPolyline> m_done;
};

} // namespace

void StationIndex::add(const std::string& segment_id, const std::string& entry_id, double y) {
    m_by_segment_entry.emplace(pair_key(segment_id, entry_id), y);
    m_by_entry.emplace(entry_id, y);
}

std::optional<double> StationIndex::find(const std::string& segment_id, const std::string& entry_id) const {
    const auto it = m_by_segment_entry.find(pair_key(segment_id, entry_id));
    if (it == m_by_segment_entry.end())
        return std::nullopt;
    return it->second;
}

std::optional<double> StationIndex::find_entry(const std::string& entry_id) const {
    const auto it = m_by_entry.find(entry_id);
    if (it == m_by_entry.end())
        return std::nullopt;
    return it->second;
}

std::vector<WalkedPolyline> walk_route_stops(const Json& stops, const StationIndex& stations,
                                             const std::unordered_map<std::string, int>& segment_positions,
                                             double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.finish();
    std::optional<std::string> remembered;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json& stop = stops[i];
        if (!stop.is_object()) {
            builder.close();
            remembered.reset();
            continue;
        }
        const auto arrival = chart_time::stop_seconds(jsonutil::find(stop, "arrival_time"));
        const auto departure = chart_time::stop_seconds(jsonutil::find(stop, "departure_time"));
        if (!arrival && !departure) {
            builder.close();
            remembered.reset();
            continue;
        }
        const std::string& segment = text_or_empty(stop, "segment_id");
        if (remembered && segment != *remembered) {
            const auto a = segment_positions.find(*remembered);
            const auto b = segment_positions.find(segment);
            if (a == segment_positions.end() || b == segment_positions.end() || std::abs(a->second - b->second) != 1)
                builder.close();
        }
        const auto y = stations.find(segment, text_or_empty(stop, "station_entry_id"));
        if (!y) {
            builder.close();
            remembered.reset();
            continue;
        }
        builder.add(i, *y, arrival, departure, scale_x);
        remembered = segment;
    }
    return builder.finish();
}

std::vector<WalkedPolyline> walk_line_stops(const Json& stops, const StationIndex& stations,
                                            const std::unordered_set<std::string>& target_segments, double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.finish();
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json& stop = stops[i];
        if (!stop.is_object()) {
            builder.close();
            continue;
        }
        const auto arrival = chart_time::stop_seconds(jsonutil::find(stop, "arrival_time"));
        const auto departure = chart_time::stop_seconds(jsonutil::find(stop, "departure_time"));
        if ((!arrival && !departure) || !target_segments.count(text_or_empty(stop, "segment_id"))) {
            builder.close();
            continue;
        }
        const auto y = stations.find_entry(text_or_empty(stop, "station_entry_id"));
        if (!y) {
            builder.close();
            continue;
        }
        builder.add(i, *y, arrival, departure, scale_x);
    }
    return builder.finish();
}

std::optional<TrainDisplayInfo> display_info_of(const std::vector<WalkedPolyline>& polylines, const Json& stops) {
    if (polylines.empty() || !stops.is_array() || stops.empty())
        return std::nullopt;
    const WalkedPolyline& first = polylines.front();
    const WalkedPolyline& last = polylines.back();
    TrainDisplayInfo info;
    info.origin = first.points.front();
    info.terminal = last.points.back();
    for (std::size_t i = 1; i < first.points.size(); ++i)
        if (first.points[i].y() != info.origin.y()) {
            info.origin_dy = first.points[i].y() - info.origin.y();
            break;
        }
    for (std::size_t i = last.points.size() - 1; i-- > 0;)
        if (last.points[i].y() != info.terminal.y()) {
            info.term_dy = info.terminal.y() - last.points[i].y();
            break;
        }
    auto same_place = [](const Json& a, const Json& b) {
        return text_or_empty(a, "segment_id") == text_or_empty(b, "segment_id") &&
               text_or_empty(a, "station_entry_id") == text_or_empty(b, "station_entry_id");
    };
    info.origin_displayed = same_place(stops[first.first_stop], stops.front());
    info.terminal_displayed = same_place(stops[last.last_stop], stops.back());
    return info;
}

namespace {

const Json* train_type_of(const QuorelProject& project, const Json& m_train) {
    const std::string* type_id = jsonutil::find_string(m_train, "train_type_id");
    if (!type_id)
        return nullptr;
    return jsonutil::find_object(project.train_types, *type_id);
}

} // namespace

QString train_main_color(const QuorelProject& project, const Json& m_train) {
    const Json* type = train_type_of(project, m_train);
    if (type && jsonutil::is_nonempty_str(*type, "main_color"))
        return QString::fromStdString(jsonutil::str_or(*type, "main_color"));
    return QStringLiteral("#333333");
}

QPen _create_train_pen(const QuorelProject& project, const Json& m_train) {
    const Json* type = train_type_of(project, m_train);
    if (!type)
        return make_train_pen(QStringLiteral("#333333"), QString(), QString());
    return make_train_pen(safe_label_color(train_main_color(project, m_train)),
                          QString::fromStdString(jsonutil::str_or(*type, "line_weight")),
                          QString::fromStdString(jsonutil::str_or(*type, "line_style")));
}

long long train_sort_key(const Json& stops) {
    if (!stops.is_array())
        return 0;
    for (const Json& stop : stops) {
        if (!stop.is_object())
            continue;
        if (const auto d = chart_time::stop_seconds(jsonutil::find(stop, "departure_time")))
            return *d;
        if (const auto a = chart_time::stop_seconds(jsonutil::find(stop, "arrival_time")))
            return *a;
    }
    return 0;
}

std::optional<LabelPlacement> label_placement(const std::vector<QPointF>& first_polyline) {
    if (first_polyline.size() < 2)
        return std::nullopt;
    const QPointF p0 = first_polyline[0];
    QPointF p_next = first_polyline[1];
    for (std::size_t i = 1; i < first_polyline.size(); ++i)
        if (first_polyline[i].y() != p0.y()) {
            p_next = first_polyline[i];
            break;
        }
    const double dx = p_next.x() - p0.x();
    const double dy = p_next.y() - p0.y();
    if (dx == 0 && dy == 0)
        return std::nullopt;
    const double len = std::hypot(dx, dy);
    const QPointF u(dx / len, dy / len);
    LabelPlacement placement;
    placement.angle = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    if (dy >= 0) {
        const QPointF n(u.y(), -u.x());
        placement.corner = p0 + 4 * u + 4 * n + QPointF(15, 0);
    } else {
        const QPointF n(-u.y(), u.x());
        placement.corner = p0 + 4 * u + 4 * n - QPointF(25, 0);
    }
    return placement;
}

TrainLabelItem* _render_train_number_label(QGraphicsScene& scene, const QString& number,
                                           const std::vector<WalkedPolyline>& polylines, const QColor& color,
                                           const QFont& font, const QFontMetricsF& metrics) {
    if (number.isEmpty() || polylines.empty())
        return nullptr;
    const auto placement = label_placement(polylines.front().points);
    if (!placement)
        return nullptr;
    auto* label = new TrainLabelItem(number, color, font, metrics);
    label->setPos(placement->corner);
    label->setRotation(placement->angle);
    label->setZValue(3);
    scene.addItem(label);
    return label;
}
