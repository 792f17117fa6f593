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

const std::string& text_or_empty(const Json& obj, const char* key) {
    static const std::string empty;
    const std::string* s = jsonutil::find_string(obj, key);
    return s ? *s : empty;
}

// The four members of a stop that the walks read, found in one pass over it.
struct StopFields {
    std::string_view segment_id;
    std::string_view entry_id;
    std::optional<long long> arrival;
    std::optional<long long> departure;
};

StopFields read_stop(const Json& stop) {
    StopFields fields;
    const Json* arrival = nullptr;
    const Json* departure = nullptr;
    for (auto it = stop.begin(); it != stop.end(); ++it) {
        const std::string& key = it.key();
        if (key == "segment_id") {
            if (it->is_string())
                fields.segment_id = it->get_ref<const std::string&>();
        } else if (key == "station_entry_id") {
            if (it->is_string())
                fields.entry_id = it->get_ref<const std::string&>();
        } else if (key == "arrival_time") {
            arrival = &*it;
        } else if (key == "departure_time") {
            departure = &*it;
        }
    }
    fields.arrival = chart_time::stop_seconds(arrival);
    fields.departure = chart_time::stop_seconds(departure);
    return fields;
}

// Collects the points of one walk and keeps only the polylines of two
// points or more.
class PolylineBuilder {
public:
    void add(std::size_t index, double y, std::optional<long long> arrival,
             std::optional<long long> departure, double scale_x) {
        if (m_current.points.empty()) {
            m_current.first_stop = index;
            m_current.points.reserve(m_reserve);
        }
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
    void reserve(std::size_t stops) { m_reserve = 2 * stops; }
    void close() {
        if (m_current.points.size() >= 2) {
            m_done.push_back(std::move(m_current));
            m_current = WalkedPolyline();
        } else {
            m_current.points.clear();
        }
    }
    std::vector<WalkedPolyline> finish() {
        close();
        return std::move(m_done);
    }

private:
    WalkedPolyline m_current;
    std::vector<WalkedPolyline> m_done;
    std::size_t m_reserve = 0;
};

} // namespace

void StationIndex::add(const std::string& segment_id, const std::string& entry_id, double y) {
    m_by_segment[segment_id].emplace(entry_id, y);
    m_by_entry.emplace(entry_id, y);
}

const StationIndex::EntryMap* StationIndex::segment(std::string_view segment_id) const {
    const auto it = m_by_segment.find(segment_id);
    return it == m_by_segment.end() ? nullptr : &it->second;
}

std::optional<double> StationIndex::find(std::string_view segment_id, std::string_view entry_id) const {
    const EntryMap* entries = segment(segment_id);
    if (!entries)
        return std::nullopt;
    const auto it = entries->find(entry_id);
    if (it == entries->end())
        return std::nullopt;
    return it->second;
}

std::optional<double> StationIndex::find_entry(std::string_view entry_id) const {
    const auto it = m_by_entry.find(entry_id);
    if (it == m_by_entry.end())
        return std::nullopt;
    return it->second;
}

std::vector<WalkedPolyline> walk_route_stops(const Json& stops, const StationIndex& stations,
                                             const StringViewMap<int>& segment_positions, double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.finish();
    builder.reserve(stops.size());
    std::optional<std::string_view> remembered;
    // Consecutive stops mostly share their segment: its entries are looked up once.
    std::string_view entries_of;
    const StationIndex::EntryMap* entries = nullptr;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json& stop = stops[i];
        if (!stop.is_object()) {
            builder.close();
            remembered.reset();
            continue;
        }
        const StopFields f = read_stop(stop);
        if (!f.arrival && !f.departure) {
            builder.close();
            remembered.reset();
            continue;
        }
        if (remembered && f.segment_id != *remembered) {
            const auto a = segment_positions.find(*remembered);
            const auto b = segment_positions.find(f.segment_id);
            if (a == segment_positions.end() || b == segment_positions.end() || std::abs(a->second - b->second) != 1)
                builder.close();
        }
        if (!entries || f.segment_id != entries_of) {
            entries = stations.segment(f.segment_id);
            entries_of = f.segment_id;
        }
        const auto y = entries ? entries->find(f.entry_id) : StationIndex::EntryMap::const_iterator();
        if (!entries || y == entries->end()) {
            builder.close();
            remembered.reset();
            continue;
        }
        builder.add(i, y->second, f.arrival, f.departure, scale_x);
        remembered = f.segment_id;
    }
    return builder.finish();
}

std::vector<WalkedPolyline> walk_line_stops(const Json& stops, const StationIndex& stations,
                                            const std::unordered_set<std::string, StringViewHash, std::equal_to<>>&
                                                target_segments,
                                            double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.finish();
    builder.reserve(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json& stop = stops[i];
        if (!stop.is_object()) {
            builder.close();
            continue;
        }
        const StopFields f = read_stop(stop);
        if ((!f.arrival && !f.departure) || target_segments.find(f.segment_id) == target_segments.end()) {
            builder.close();
            continue;
        }
        const auto y = stations.find_entry(f.entry_id);
        if (!y) {
            builder.close();
            continue;
        }
        builder.add(i, *y, f.arrival, f.departure, scale_x);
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

const TrainStyle& TrainStyleCache::of(const Json& m_train) {
    // Trains without a type, and those whose type is missing, share the
    // default style under a key no type id can have ("" fails the id rule).
    const std::string* type_id = jsonutil::find_string(m_train, "train_type_id");
    std::string_view key;
    if (type_id && jsonutil::find_object(m_project->train_types, *type_id))
        key = *type_id;
    auto it = m_styles.find(key);
    if (it == m_styles.end()) {
        TrainStyle style;
        style.main_color = train_main_color(*m_project, m_train);
        style.pen = _create_train_pen(*m_project, m_train);
        style.text_color = QColor::fromString(safe_label_color(style.main_color));
        it = m_styles.emplace(std::string(key), std::move(style)).first;
    }
    return it->second;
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
