#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Hashing that looks std::string keys up by string_view, without a copy.
struct StringViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
template <class T>
using StringViewMap = std::unordered_map<std::string, T, StringViewHash, std::equal_to<>>;

// Equality of two texts, inline for the 8 to 16 bytes of nearly every id
// (two overlapping words each), the library's compare otherwise. The walks
// compare ids at every stop.
inline bool same_text(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size())
        return false;
    if (n < 8 || n > 16)
        return a == b;
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + n - 8, 8);
    std::memcpy(&b1, b.data() + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Where the chart shows each station entry, built once per chart so that
// the walks look a stop up instead of scanning the station list.
class StationIndex {
public:
    // The entries shown in one segment (or, in line mode, on the chart), each
    // once, at the y of its first row.
    class Rows {
    public:
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);

        void add(const std::string& entry_id, double y);
        // The y of `entry_id`, null when it is not shown. `hint` is the row
        // the train's previous stop was found at (npos for none): a train
        // mostly goes on to the next row or the one before, so those are
        // tried before the lookup. Becomes the row found.
        const double* find(std::string_view entry_id, std::size_t& hint) const {
            if (hint != npos) {
                if (hint + 1 < m_rows.size() && same_text(m_rows[hint + 1].first, entry_id))
                    return &m_rows[++hint].second;
                if (hint > 0 && hint - 1 < m_rows.size() && same_text(m_rows[hint - 1].first, entry_id))
                    return &m_rows[--hint].second;
            }
            return look_up(entry_id, hint);
        }

    private:
        const double* look_up(std::string_view entry_id, std::size_t& hint) const;

        std::vector<std::pair<std::string, double>> m_rows;
        StringViewMap<std::size_t> m_positions;
    };

    void add(const std::string& segment_id, const std::string& entry_id, double y);
    // Route mode: the items of this segment, null when it shows none.
    const Rows* segment(std::string_view segment_id) const;
    // Line mode: the first item of each entry.
    const Rows& entries() const { return m_by_entry; }

private:
    StringViewMap<Rows> m_by_segment;
    Rows m_by_entry;
};

// Where a stop is: its segment and station entry (views into the document,
// valid while it is unchanged).
struct StopPlace {
    std::string_view segment_id;
    std::string_view entry_id;
    bool operator==(const StopPlace&) const = default;
};

// One kept polyline of a train and the stops that made its first and last
// points (positions in the train's `stops`).
struct WalkedPolyline {
    std::vector<QPointF> points;
    std::size_t first_stop = 0;
    std::size_t last_stop = 0;
    StopPlace first_place;
    StopPlace last_place;
};

// What one walk over a train's stops yields: its polylines and, read on the
// way so that nothing reads the stops again, its keys and end places.
struct TrainWalk {
    std::vector<WalkedPolyline> polylines;
    // Seconds of the first stop with a readable time (its departure when
    // readable, else its arrival); 0 without any. The search sorts by it.
    long long sort_key = 0;
    // The operation overlay's key: the first stop's departure, or its arrival
    // when the departure is empty; 86401 when that gives no time.
    long long operation_sort_key = 86401;
    // The train's own first and last stops.
    StopPlace first_place;
    StopPlace last_place;

    // Back to an empty walk; the list of polylines keeps its storage, so
    // that one walk serves the trains of a chart in turn.
    void clear();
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
// Both walks fill `walk`, cleared first.
void walk_route_stops(const Json& stops, const StationIndex& stations, const StringViewMap<int>& segment_positions,
                      double scale_x, TrainWalk& walk);

// The line walk: as the route walk, but a stop on a segment outside
// `target_segments` breaks the line, stations are found by entry alone and
// segment positions are not compared.
void walk_line_stops(const Json& stops, const StationIndex& stations,
                     const std::unordered_set<std::string, StringViewHash, std::equal_to<>>& target_segments,
                     double scale_x, TrainWalk& walk);

// Asks for the memory of record `i` of the array `records` (its map, members
// and texts) ahead of reading it; nothing past the end or for a record that
// is no map. Only a hint: what it reads and gives is unchanged.
void prefetch_record(const Json& records, std::size_t i);

// Start and end of a walked train; none when no polyline was kept.
std::optional<TrainDisplayInfo> display_info_of(const TrainWalk& walk);

// A train as an operation refers to it: route, direction (anything but
// "inbound" counts as outbound) and id. The views point into the document
// and serve lookups during one update.
struct TrainRefView {
    std::string_view route_id;
    bool inbound = false;
    std::string_view train_id;
    bool operator==(const TrainRefView&) const = default;
};

// The same with its own copies of the ids, to be kept between updates.
struct TrainRefKey {
    std::string route_id;
    bool inbound = false;
    std::string train_id;
    TrainRefView view() const { return {route_id, inbound, train_id}; }
};

// A hash of a reference.
struct TrainRefHash {
    std::size_t operator()(const TrainRefView& ref) const;
};

// How a train of one type is drawn.
struct TrainStyle {
    // The type's `main_color` text as stored ("#333333" without one).
    QString main_color;
    QPen pen;
    // The colour of its labels: `main_color` when it parses, else #333333.
    QColor text_color;
};

// The styles of the train types met while drawing one chart, each worked out
// once.
class TrainStyleCache {
public:
    explicit TrainStyleCache(const QuorelProject& project) : m_project(&project) {}
    const TrainStyle& of(const Json& m_train);
    // The same for a train whose `train_type_id` is `type_id` (null when it
    // has none that is text).
    const TrainStyle& of_type(const std::string* type_id);

private:
    const QuorelProject* m_project;
    StringViewMap<TrainStyle> m_styles;
};

// What the train step learnt of one drawn train with stops, for the
// operation overlay.
struct DrawnTrain {
    const Json* m_train = nullptr;
    const TrainStyle* style = nullptr;
    long long operation_sort_key = 86401;
    // Start and end on the chart; none when nothing of it is drawn.
    std::optional<TrainDisplayInfo> display;
};

// The drawn trains of the last update by reference. A chart of thousands of
// trains is redrawn often, so the records and their id texts keep their
// storage from one update to the next, and the lookup is one open table of
// positions: a redraw of the same chart allocates nothing here.
class DrawnTrains {
public:
    // Empties the set, keeping its storage.
    void clear();
    // Room for `count` trains in all.
    void reserve(std::size_t count);
    // Adds `train` under `ref` unless `ref` is there already (the first one
    // stays). Records found before may move while trains are added.
    void emplace(const TrainRefView& ref, const DrawnTrain& train);
    // The record of `ref`, null when it was not drawn.
    const DrawnTrain* find(const TrainRefView& ref) const;
    std::size_t size() const { return m_size; }

private:
    struct Entry {
        TrainRefKey key;
        std::size_t hash = 0;
        DrawnTrain train;
    };
    // Position of the slot that holds `ref` or the empty one where it goes.
    std::size_t slot_of(const TrainRefView& ref, std::size_t hash) const;
    void rehash(std::size_t slot_count);

    // The first m_size entries are in use; the rest wait to be reused.
    std::vector<Entry> m_entries;
    std::size_t m_size = 0;
    // Entry position + 1 per slot, 0 for an empty one; a power of two in
    // size, at most half full.
    std::vector<std::uint32_t> m_slots;
};

// The train type's `main_color` text, "#333333" when the train has no type,
// the type is missing or has no colour.
QString train_main_color(const QuorelProject& project, const Json& m_train);

// The pen of a train from its type; #333333, 1.2, solid without one.
QPen _create_train_pen(const QuorelProject& project, const Json& m_train);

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
