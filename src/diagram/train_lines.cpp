#include "diagram/train_lines.h"

#include <algorithm>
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

// Asks for the memory of the stops ahead while the current one is read. On
// a full chart the stops no longer sit in the caches, and each is a chain of
// heap nodes, so without this nearly every member waits for its own fetch.
// Two steps: the map of a stop further ahead, then the members of a nearer
// one, whose map has arrived by then.
constexpr std::size_t kMapAhead = 8;
constexpr std::size_t kMembersAhead = 5;

void prefetch_ahead(const Json& stops, std::size_t i) {
    const std::size_t n = stops.size();
    if (i + kMapAhead < n && stops[i + kMapAhead].is_object())
        __builtin_prefetch(&stops[i + kMapAhead].get_ref<const Json::object_t&>());
    if (i + kMembersAhead < n && stops[i + kMembersAhead].is_object())
        for (const auto& member : stops[i + kMembersAhead].get_ref<const Json::object_t&>())
            __builtin_prefetch(&member);
}

// The same for the first stops, which the steps above never reach.
void prefetch_first(const Json& stops) {
    const std::size_t n = std::min(stops.size(), kMapAhead);
    for (std::size_t i = 0; i < n; ++i)
        if (stops[i].is_object())
            __builtin_prefetch(&stops[i].get_ref<const Json::object_t&>());
}

StopFields read_stop(const Json& stop) {
    StopFields fields;
    const Json* arrival = nullptr;
    const Json* departure = nullptr;
    int found = 0;
    // Keys are unique: once the four are found the rest need not be read.
    for (auto it = stop.begin(); it != stop.end() && found < 4; ++it) {
        // The four keys differ in length: one size test rules out the rest.
        const std::string& key = it.key();
        switch (key.size()) {
        case 10:
            if (key == "segment_id") {
                ++found;
                if (it->is_string())
                    fields.place.segment_id = it->get_ref<const std::string&>();
            }
            break;
        case 16:
            if (key == "station_entry_id") {
                ++found;
                if (it->is_string())
                    fields.place.entry_id = it->get_ref<const std::string&>();
            }
            break;
        case 12:
            if (key == "arrival_time") {
                ++found;
                arrival = &*it;
            }
            break;
        case 14:
            if (key == "departure_time") {
                ++found;
                departure = &*it;
            }
            break;
        default:
            break;
        }
    }
    // Only text reads as a time; most stops leave one of the two null.
    if (arrival && arrival->is_string())
        fields.arrival = chart_time::stop_seconds(arrival);
    if (departure && departure->is_string())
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

void StationIndex::Rows::add(const std::string& entry_id, double y) {
    if (m_positions.emplace(entry_id, m_rows.size()).second)
        m_rows.emplace_back(entry_id, y);
}

std::optional<double> StationIndex::Rows::find(std::string_view entry_id, std::size_t& hint) const {
    if (hint != npos) {
        if (hint + 1 < m_rows.size() && m_rows[hint + 1].first == entry_id)
            return m_rows[++hint].second;
        if (hint > 0 && hint - 1 < m_rows.size() && m_rows[hint - 1].first == entry_id)
            return m_rows[--hint].second;
    }
    const auto it = m_positions.find(entry_id);
    if (it == m_positions.end())
        return std::nullopt;
    hint = it->second;
    return m_rows[hint].second;
}

void StationIndex::add(const std::string& segment_id, const std::string& entry_id, double y) {
    m_by_segment[segment_id].add(entry_id, y);
    m_by_entry.add(entry_id, y);
}

const StationIndex::Rows* StationIndex::segment(std::string_view segment_id) const {
    const auto it = m_by_segment.find(segment_id);
    return it == m_by_segment.end() ? nullptr : &it->second;
}

TrainWalk walk_route_stops(const Json& stops, const StationIndex& stations,
                           const StringViewMap<int>& segment_positions, double scale_x) {
    PolylineBuilder builder;
    if (!stops.is_array())
        return builder.walk();
    builder.reserve(stops.size());
    prefetch_first(stops);
    std::optional<std::string_view> remembered;
    // Consecutive stops mostly share their segment: its entries are looked up once.
    std::string_view entries_of;
    const StationIndex::Rows* entries = nullptr;
    std::size_t row = StationIndex::Rows::npos;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        prefetch_ahead(stops, i);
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
            row = StationIndex::Rows::npos;
        }
        const std::optional<double> y = entries ? entries->find(f.place.entry_id, row) : std::nullopt;
        if (!y) {
            builder.close();
            remembered.reset();
            continue;
        }
        builder.add(i, f.place, *y, f.arrival, f.departure, scale_x);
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
    prefetch_first(stops);
    std::size_t row = StationIndex::Rows::npos;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        prefetch_ahead(stops, i);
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
        const auto y = stations.entries().find(f.place.entry_id, row);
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
    return of_type(jsonutil::find_string(m_train, "train_type_id"));
}

const TrainStyle& TrainStyleCache::of_type(const std::string* type_id) {
    // Trains without a type, and those whose type is missing, share the
    // default style under a key no type id can have ("" fails the id rule).
    // A type met before is found without looking at the project again.
    std::string_view key;
    if (type_id && !type_id->empty()) {
        if (const auto known = m_styles.find(*type_id); known != m_styles.end())
            return known->second;
        if (jsonutil::find_object(m_project->train_types, *type_id))
            key = *type_id;
    }
    auto it = m_styles.find(key);
    if (it == m_styles.end()) {
        Json m_train = Json::object();
        if (!key.empty())
            m_train["train_type_id"] = std::string(key);
        TrainStyle style;
        style.main_color = train_main_color(*m_project, m_train);
        style.pen = _create_train_pen(*m_project, m_train);
        style.text_color = QColor::fromString(safe_label_color(style.main_color));
        it = m_styles.emplace(std::string(key), std::move(style)).first;
    }
    return it->second;
}

std::size_t TrainRefHash::operator()(const TrainRefView& ref) const {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(ref.train_id);
    h ^= hash(ref.route_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return ref.inbound ? ~h : h;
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
