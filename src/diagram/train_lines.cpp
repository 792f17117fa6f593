#include "diagram/train_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

#include <QFontMetricsF>
#include <QGraphicsScene>

#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "diagram/train_items.h"

// On a full chart the records no longer sit in the caches. A record is a
// map with its member nodes and their texts, allocated together when it was
// stored, and the records of an array were stored one after another, so the
// memory of one nearly all lies between its map and the next record's.
// Asking for that stretch chases no pointer, where asking member by member
// waits for each link before the next; what lies elsewhere is fetched when
// read, as without this.
namespace {

// A longer stretch is no record's (the next was stored elsewhere); then the
// first bytes of the map are asked for.
constexpr std::uintptr_t kMaxRecordBytes = 2048;
constexpr std::uintptr_t kGuessedRecordBytes = 512;
constexpr std::uintptr_t kCacheLine = 64;

inline std::uintptr_t map_address(const Json& value) {
    return value.is_object() ? reinterpret_cast<std::uintptr_t>(&value.get_ref<const Json::object_t&>()) : 0;
}

// The walks ask at every stop: inline, on the array itself.
[[gnu::always_inline]] inline void prefetch_in(const Json::array_t& records, std::size_t i) {
    const std::size_t n = records.size();
    if (i >= n)
        return;
    const std::uintptr_t from = map_address(records[i]);
    if (!from)
        return;
    std::uintptr_t to = i + 1 < n ? map_address(records[i + 1]) : 0;
    if (to <= from || to - from > kMaxRecordBytes)
        to = from + kGuessedRecordBytes;
    for (std::uintptr_t at = from; at < to; at += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}

// A stop time that is missing or does not read. No time that reads comes
// near it (every part is below a billion).
constexpr long long kNoTime = std::numeric_limits<long long>::min();

// The four members of a stop that the walks read, found in one pass over it.
// Plain values rather than optionals: they are filled and read at every stop.
struct StopFields {
    StopPlace place;
    long long arrival = kNoTime;
    long long departure = kNoTime;
    bool departure_empty = true;

    bool timed() const { return arrival != kNoTime || departure != kNoTime; }
};

// Asks for the stops a few ahead while the current one is read.
constexpr std::size_t kStopsAhead = 4;

// A time in a form other than the stored one, left to the shared reader.
[[gnu::noinline]] long long other_form_time(const Json& value) {
    return chart_time::stop_seconds(&value).value_or(kNoTime);
}

// Only text reads as a time.
[[gnu::always_inline]] inline long long stop_time(const Json& value) {
    if (!value.is_string())
        return kNoTime;
    long long seconds = 0;
    if (chart_time::stored_form_seconds(value.get_ref<const std::string&>(), seconds))
        return seconds;
    return other_form_time(value);
}

[[gnu::always_inline]] inline void read_stop(const Json::object_t& members, StopFields& fields) {
    const Json* arrival = nullptr;
    const Json* departure = nullptr;
    int found = 0;
    // Keys are unique: once the four are found the rest need not be read.
    for (auto it = members.begin(); it != members.end() && found < 4; ++it) {
        // The four keys differ in length: one size test rules out the rest.
        const std::string& key = it->first;
        const Json& value = it->second;
        switch (key.size()) {
        case 10:
            if (key == "segment_id") {
                ++found;
                if (value.is_string())
                    fields.place.segment_id = value.get_ref<const std::string&>();
            }
            break;
        case 16:
            if (key == "station_entry_id") {
                ++found;
                if (value.is_string())
                    fields.place.entry_id = value.get_ref<const std::string&>();
            }
            break;
        case 12:
            if (key == "arrival_time") {
                ++found;
                arrival = &value;
            }
            break;
        case 14:
            if (key == "departure_time") {
                ++found;
                departure = &value;
            }
            break;
        default:
            break;
        }
    }
    // Most stops leave one of the two null.
    if (arrival)
        fields.arrival = stop_time(*arrival);
    if (departure) {
        fields.departure = stop_time(*departure);
        fields.departure_empty = departure->is_string() ? departure->get_ref<const std::string&>().empty()
                                                        : jsonutil::is_empty(departure);
    }
}

// Collects the points of one walk into `walk` and keeps only the polylines
// of two points or more.
//
// The points are gathered in one buffer kept for the thread's walks, and a
// kept polyline gets a copy of the exact size: its line item holds it for as
// long as the chart is shown, and a buffer sized for every stop of the
// train would be a larger allocation than the line needs, made and freed
// for every train.
class PolylineBuilder {
public:
    explicit PolylineBuilder(TrainWalk& walk) : m_points(scratch()), m_walk(walk) {
        m_points.clear();
        m_walk.clear();
    }

    // A stop with a time.
    void add(std::size_t index, const StopFields& f, double y, double scale_x) {
        if (m_points.empty()) {
            m_current.first_stop = index;
            m_current.first_place = f.place;
        }
        m_current.last_stop = index;
        m_current.last_place = f.place;
        if (f.arrival != kNoTime && f.departure != kNoTime) {
            const double xa = chart_time::axis_x_of_seconds(static_cast<double>(f.arrival), scale_x);
            const double xd = chart_time::axis_x_of_seconds(static_cast<double>(f.departure), scale_x);
            m_points.emplace_back(xa, y);
            if (xd != xa)
                m_points.emplace_back(xd, y);
        } else {
            const long long t = f.arrival != kNoTime ? f.arrival : f.departure;
            m_points.emplace_back(chart_time::axis_x_of_seconds(static_cast<double>(t), scale_x), y);
        }
    }
    void close() {
        if (m_points.size() >= 2) {
            m_current.points.assign(m_points.begin(), m_points.end());
            m_walk.polylines.push_back(std::move(m_current));
            m_current = WalkedPolyline();
        }
        m_points.clear();
    }
    void finish() { close(); }

    // Notes what the keys and end places need of each stop.
    void note_stop(std::size_t index, std::size_t count, const StopFields& f) {
        if (index == 0) {
            m_walk.first_place = f.place;
            const long long chosen = f.departure_empty ? f.arrival : f.departure;
            if (chosen != kNoTime)
                m_walk.operation_sort_key = chosen;
        }
        if (index + 1 == count)
            m_walk.last_place = f.place;
        if (!m_has_sort_key && f.timed()) {
            m_walk.sort_key = f.departure != kNoTime ? f.departure : f.arrival;
            m_has_sort_key = true;
        }
    }

private:
    static std::vector<QPointF>& scratch() {
        thread_local std::vector<QPointF> points;
        return points;
    }

    std::vector<QPointF>& m_points;
    TrainWalk& m_walk;
    WalkedPolyline m_current;
    bool m_has_sort_key = false;
};

} // namespace

void prefetch_record(const Json& records, std::size_t i) {
    if (records.is_array())
        prefetch_in(records.get_ref<const Json::array_t&>(), i);
}

void StationIndex::Rows::add(const std::string& entry_id, double y) {
    if (m_positions.emplace(entry_id, m_rows.size()).second)
        m_rows.emplace_back(entry_id, y);
}

const double* StationIndex::Rows::look_up(std::string_view entry_id, std::size_t& hint) const {
    const auto it = m_positions.find(entry_id);
    if (it == m_positions.end())
        return nullptr;
    hint = it->second;
    return &m_rows[hint].second;
}

void StationIndex::add(const std::string& segment_id, const std::string& entry_id, double y) {
    m_by_segment[segment_id].add(entry_id, y);
    m_by_entry.add(entry_id, y);
}

const StationIndex::Rows* StationIndex::segment(std::string_view segment_id) const {
    const auto it = m_by_segment.find(segment_id);
    return it == m_by_segment.end() ? nullptr : &it->second;
}

void TrainWalk::clear() {
    polylines.clear();
    sort_key = 0;
    operation_sort_key = 86401;
    first_place = {};
    last_place = {};
}

void walk_route_stops(const Json& stops, const StationIndex& stations, const StringViewMap<int>& segment_positions,
                      double scale_x, TrainWalk& walk) {
    PolylineBuilder builder(walk);
    if (!stops.is_array())
        return;
    const Json::array_t& list = stops.get_ref<const Json::array_t&>();
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < kStopsAhead; ++i)
        prefetch_in(list, i);
    std::optional<std::string_view> remembered;
    // Consecutive stops mostly share their segment: its entries are looked up once.
    std::string_view entries_of;
    const StationIndex::Rows* entries = nullptr;
    std::size_t row = StationIndex::Rows::npos;
    for (std::size_t i = 0; i < count; ++i) {
        prefetch_in(list, i + kStopsAhead);
        const Json& stop = list[i];
        if (!stop.is_object()) {
            builder.close();
            remembered.reset();
            continue;
        }
        StopFields f;
        read_stop(stop.get_ref<const Json::object_t&>(), f);
        builder.note_stop(i, count, f);
        if (!f.timed()) {
            builder.close();
            remembered.reset();
            continue;
        }
        const std::string_view segment = f.place.segment_id;
        if (remembered && !same_text(segment, *remembered)) {
            const auto a = segment_positions.find(*remembered);
            const auto b = segment_positions.find(segment);
            if (a == segment_positions.end() || b == segment_positions.end() || std::abs(a->second - b->second) != 1)
                builder.close();
        }
        if (!entries || !same_text(segment, entries_of)) {
            entries = stations.segment(segment);
            entries_of = segment;
            row = StationIndex::Rows::npos;
        }
        const double* y = entries ? entries->find(f.place.entry_id, row) : nullptr;
        if (!y) {
            builder.close();
            remembered.reset();
            continue;
        }
        builder.add(i, f, *y, scale_x);
        remembered = segment;
    }
    builder.finish();
}

void walk_line_stops(const Json& stops, const StationIndex& stations,
                     const std::unordered_set<std::string, StringViewHash, std::equal_to<>>& target_segments,
                     double scale_x, TrainWalk& walk) {
    PolylineBuilder builder(walk);
    if (!stops.is_array())
        return;
    const Json::array_t& list = stops.get_ref<const Json::array_t&>();
    const std::size_t count = list.size();
    for (std::size_t i = 0; i < kStopsAhead; ++i)
        prefetch_in(list, i);
    std::size_t row = StationIndex::Rows::npos;
    for (std::size_t i = 0; i < count; ++i) {
        prefetch_in(list, i + kStopsAhead);
        const Json& stop = list[i];
        if (!stop.is_object()) {
            builder.close();
            continue;
        }
        StopFields f;
        read_stop(stop.get_ref<const Json::object_t&>(), f);
        builder.note_stop(i, count, f);
        if (!f.timed() || target_segments.find(f.place.segment_id) == target_segments.end()) {
            builder.close();
            continue;
        }
        const double* y = stations.entries().find(f.place.entry_id, row);
        if (!y) {
            builder.close();
            continue;
        }
        builder.add(i, f, *y, scale_x);
    }
    builder.finish();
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

void DrawnTrains::clear() {
    m_size = 0;
    std::fill(m_slots.begin(), m_slots.end(), 0);
}

void DrawnTrains::reserve(std::size_t count) {
    m_entries.reserve(count);
    std::size_t slots = m_slots.empty() ? 16 : m_slots.size();
    while (slots < 2 * count)
        slots *= 2;
    if (slots != m_slots.size())
        rehash(slots);
}

std::size_t DrawnTrains::slot_of(const TrainRefView& ref, std::size_t hash) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = m_slots[at];
        if (held == 0)
            return at;
        const Entry& e = m_entries[held - 1];
        if (e.hash == hash && e.key.view() == ref)
            return at;
    }
}

void DrawnTrains::rehash(std::size_t slot_count) {
    m_slots.assign(slot_count, 0);
    for (std::size_t i = 0; i < m_size; ++i)
        m_slots[slot_of(m_entries[i].key.view(), m_entries[i].hash)] = static_cast<std::uint32_t>(i + 1);
}

void DrawnTrains::emplace(const TrainRefView& ref, const DrawnTrain& train) {
    if (2 * (m_size + 1) > m_slots.size())
        rehash(m_slots.empty() ? 16 : 2 * m_slots.size());
    const std::size_t hash = TrainRefHash()(ref);
    const std::size_t at = slot_of(ref, hash);
    if (m_slots[at] != 0)
        return;
    if (m_size == m_entries.size())
        m_entries.emplace_back();
    Entry& e = m_entries[m_size];
    // Assigned, not rebuilt: the texts reuse the storage of the train that
    // held this entry in the update before.
    e.key.route_id.assign(ref.route_id);
    e.key.inbound = ref.inbound;
    e.key.train_id.assign(ref.train_id);
    e.hash = hash;
    e.train = train;
    m_slots[at] = static_cast<std::uint32_t>(++m_size);
}

const DrawnTrain* DrawnTrains::find(const TrainRefView& ref) const {
    if (m_size == 0)
        return nullptr;
    const std::uint32_t held = m_slots[slot_of(ref, TrainRefHash()(ref))];
    return held == 0 ? nullptr : &m_entries[held - 1].train;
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
