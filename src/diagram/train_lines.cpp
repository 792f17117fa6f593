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

// The four members of a stop that the walks read, found in one pass over it.
struct StopFields {
    StopPlace place;
    std::optional<long long> arrival;
    std::optional<long long> departure;
    bool departure_empty = true;
};

StopFields read_stop(const Json& stop) {
    StopFields fields;
    const Json* arrival = nullptr;
    const Json* departure = nullptr;
    for (auto it = stop.begin(); it != stop.end(); ++it) {
        // The four keys differ in length: one size test rules out the rest.
        const std::string& key = it.key();
        switch (key.size()) {
        case 10:
            if (key == "segment_id" && it->is_string())
                fields.place.segment_id = it->get_ref<const std::string&>();
            break;
        case 16:
            if (key == "station_entry_id" && it->is_string())
                fields.place.entry_id = it->get_ref<const std::string&>();
            break;
        case 12:
            if (key == "arrival_time")
                arrival = &*it;
            break;
        case 14:
            if (key == "departure_time")
                departure = &*it;
            break;
        default:
            break;
        }
    }
    fields.arrival = chart_time::stop_seconds(arrival);
    fields.departure = chart_time::stop_seconds(departure);
    fields.departure_empty = jsonutil::is_empty(departure);
    return fields;
}

// Collects the points of one walk and keeps only the polylines of two
// points or more.
class PolylineBuilder {
public:
    void add(std::size_t index, const StopPlace& place, double y, std::optional<long long> arrival,
             std::optional<long long> departure, double scale_x) {
        if (m_current.points.empty()) {
            m_current.first_stop = index;
            m_current.first_place = place;
            m_current.points.reserve(m_reserve);
        }
        m_current.last_stop = index;
        m_current.last_place = place;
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

    // Notes what the keys and end places need of each stop.
    void note_stop(std::size_t index, std::size_t count, const StopFields& f) {
        if (index == 0) {
            m_walk.first_place = f.place;
            const std::optional<long long>& chosen = f.departure_empty ? f.arrival : f.departure;
            if (chosen)
                m_walk.operation_sort_key = *chosen;
        }
        if (index + 1 == count)
            m_walk.last_place = f.place;
        if (!m_has_sort_key && (f.departure || f.arrival)) {
            m_walk.sort_key = f.departure ? *f.departure : *f.arrival;
            m_has_sort_key = true;
        }
    }
    TrainWalk walk() {
        m_walk.polylines = finish();
        return std::move(m_walk);
    }

private:
    WalkedPolyline m_current;
    std::vector<WalkedPolyline> m_done;
    std::size_t m_reserve = 0;
    TrainWalk m_walk;
    bool m_has_sort_key = false;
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

TrainWalk walk_route_stops(const Json& stops, const StationIndex& stations,
                           const StringViewMap<int>& segment_positions, double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.walk();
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
        builder.note_stop(i, stops.size(), f);
        if (!f.arrival && !f.departure) {
            builder.close();
            remembered.reset();
            continue;
        }
        const std::string_view segment = f.place.segment_id;
        if (remembered && segment != *remembered) {
            const auto a = segment_positions.find(*remembered);
            const auto b = segment_positions.find(segment);
            if (a == segment_positions.end() || b == segment_positions.end() || std::abs(a->second - b->second) != 1)
                builder.close();
        }
        if (!entries || segment != entries_of) {
            entries = stations.segment(segment);
            entries_of = segment;
        }
        const auto y = entries ? entries->find(f.place.entry_id) : StationIndex::EntryMap::const_iterator();
        if (!entries || y == entries->end()) {
            builder.close();
            remembered.reset();
            continue;
        }
        builder.add(i, f.place, y->second, f.arrival, f.departure, scale_x);
        remembered = segment;
    }
    return builder.walk();
}

TrainWalk walk_line_stops(const Json& stops, const StationIndex& stations,
                          const std::unordered_set<std::string, StringViewHash, std::equal_to<>>& target_segments,
                          double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.walk();
    builder.reserve(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json& stop = stops[i];
        if (!stop.is_object()) {
            builder.close();
            continue;
        }
        const StopFields f = read_stop(stop);
        builder.note_stop(i, stops.size(), f);
        if ((!f.arrival && !f.departure) || target_segments.find(f.place.segment_id) == target_segments.end()) {
            builder.close();
            continue;
        }
        const auto y = stations.find_entry(f.place.entry_id);
        if (!y) {
            builder.close();
            continue;
        }
        builder.add(i, f.place, *y, f.arrival, f.departure, scale_x);
    }
    return builder.walk();
}

std::optional<TrainDisplayInfo> display_info_of(const TrainWalk& walk) {
    if (walk.polylines.empty())
        return std::nullopt;
    const WalkedPolyline& first = walk.polylines.front();
    const WalkedPolyline& last = walk.polylines.back();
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
    info.origin_displayed = first.first_place == walk.first_place;
    info.terminal_displayed = last.last_place == walk.last_place;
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
