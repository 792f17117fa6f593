/*
 * Presents the trains of one route, diagram and direction as an editable table with one column per
 * train, working directly on the project's JSON. Loading derives numbered stop positions and
 * station rows from the route, tops up empty placeholder columns and matches the stops of the
 * trains to those positions. Reads look up the records of a column afresh and keep only styles,
 * timings and shown destinations in caches. Edits change the document, push events to the history
 * and end in _trigger_update, which normalises the train and reports its column. Undo and redo
 * return through _on_history_changed, which reloads the grid or refreshes just the trains named by
 * the events.
 */
#include "timetable/model.h"
#include "timetable/model_internal.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <numeric>
#include <unordered_set>

#include <QColor>
#include <QTimer>

#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/route_layout.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "core/stop_map.h"
#include "timetable/time_text.h"

using jsonutil::equal_by_value;
using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_empty;
using jsonutil::is_nonempty_str;
using jsonutil::is_true;
using jsonutil::text_of;
using timetable::_format_time;
using timetable::_seconds_to_time;
using timetable::_time_to_seconds;
using timetable::shown_time;
using timetable_model::default_track;
using timetable_model::ensure_member;
using timetable_model::has_value;
using timetable_model::int_member;
using timetable_model::is_timed;
using timetable_model::member_or_null;
using timetable_model::stop_idx_of;

namespace {

const std::string kInboundTrains = "inbound_trains";
const std::string kOutboundTrains = "outbound_trains";
const std::string kInboundOrder = "inbound_trains_order";
const std::string kOutboundOrder = "outbound_trains_order";
constexpr const char kDefaultLineColor[] = "#333333";
constexpr const char kDefaultTypeColor[] = "#333333";
constexpr const char kDefaultTypeBackground[] = "#ffffff";

// The keys are looked up for every painted cell; no string is built for them.
const std::string& train_key_of(const std::string& direction) {
    // Anything but "inbound" counts as outbound, an empty direction included.
    return direction == "inbound" ? kInboundTrains : kOutboundTrains;
}
const std::string& order_key_of(const std::string& direction) {
    return direction == "inbound" ? kInboundOrder : kOutboundOrder;
}

// A stop without a `stop_type` (or with a number that is no type) stops there.
int stop_type_of(const Json& stop) {
    return int_member(stop, "stop_type").value_or(1);
}

// Where the first `chars` characters of the text end (characters are code
// points: a surrogate pair is one), or its length when it has no more.
qsizetype end_of_chars(const QString& text, qsizetype chars) {
    qsizetype i = 0;
    // Two units are skipped only when a low half really follows the high one; a lone half counts
    // as one character, so the index cannot run past the end of the text.
    for (qsizetype count = 0; i < text.size() && count < chars; ++count)
        i += text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
    return i;
}

// The first `max_chars` characters followed by "..", or the text itself when
// it is no longer.
QString cut_to(const QString& text, int max_chars) {
    // With a limit of 8, a text of 8 characters ends exactly at its size and comes back whole,
    // while one of 9 becomes its first 8 characters plus "..", so the result may be longer than
    // the limit by two.
    const qsizetype i = end_of_chars(text, max_chars);
    if (i >= text.size())
        return text;
    return text.left(i) + QStringLiteral("..");
}

// Applies to the displayed destination only; the edit role hands out the full text.
constexpr int kDestinationChars = 8;

// A colour named by the document, or none when it is no colour.
QVariant colour_or_nothing(const QString& name) {
    const QColor c = QColor::fromString(name);
    return c.isValid() ? QVariant(c) : QVariant();
}

// Gives callers a list they can append to: a missing member, or one that is no array, is replaced
// by an empty array, and whatever was stored there is lost.
Json& ensure_stops(Json& m_train) {
    Json& stops = m_train["stops"];
    if (!stops.is_array())
        stops = Json::array();
    return stops;
}

// Sorts stops by position, keeping the order of equal positions (a stop
// without one sorts first). Returns, for each new place, the stop's old place.
std::vector<std::size_t> sort_stops(Json& stops) {
    // Stops at positions 4, 2, 4 give the order {1, 0, 2}: the stop once at place 1 comes first,
    // and the two at position 4 keep their sequence.
    std::vector<std::size_t> order(stops.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<int> keys(stops.size());
    for (std::size_t i = 0; i < stops.size(); ++i)
        keys[i] = stop_idx_of(stops[i]).value_or(0);
    // A sorted list is left untouched. Otherwise the stops move into a new array, and pointers or
    // references to single stops taken before the call no longer hold, which is why callers follow
    // a stop by its place.
    if (std::is_sorted(keys.begin(), keys.end()))
        return order;
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    Json sorted = Json::array();
    auto& out = sorted.get_ref<Json::array_t&>();
    out.reserve(stops.size());
    for (std::size_t i : order)
        out.push_back(std::move(stops[i]));
    stops = std::move(sorted);
    return order;
}

std::size_t new_place_of(const std::vector<std::size_t>& order, std::size_t old_place) {
    // Reads the result of sort_stops backwards: with the order {1, 0, 2}, the stop once at place 0
    // is now at place 1. An old place that is not in the order gives order.size(), which is no
    // usable place.
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), old_place) - order.begin());
}

// In a list sorted by position, the place of the first stop of the position
// of the stop at `place`. A position may hold more than one stop; the stop map
// and the stop events reach its first, so edits read, change and record only
// that one and leave the others as they are.
std::size_t first_of_position(const Json& stops, std::size_t place) {
    const auto p = stop_idx_of(stops[place]);
    while (place > 0 && stop_idx_of(stops[place - 1]) == p)
        --place;
    return place;
}

// In a list sorted by position, the first stops of the positions directly
// before and after that of the stop at `place`, where the train has any.
struct Neighbours {
    std::optional<std::size_t> before, after;
};
Neighbours neighbours_of(const Json& stops, std::size_t place) {
    Neighbours n;
    // The place before the first stop of this position is the last stop of the previous one, so it
    // is walked back in turn. For positions 2, 5, 5, 7 and place 2, the first stop of position 5
    // is at place 1 and `before` becomes 0.
    if (const std::size_t first = first_of_position(stops, place); first > 0)
        n.before = first_of_position(stops, first - 1);
    const auto p = stop_idx_of(stops[place]);
    // Walking forward needs no second step: in a sorted list the first stop with a different
    // position is already the first of that position. For positions 2, 5, 5, 7 and place 1,
    // `after` becomes 3.
    std::size_t next = place + 1;
    while (next < stops.size() && stop_idx_of(stops[next]) == p)
        ++next;
    if (next < stops.size())
        n.after = next;
    return n;
}

// The first stop of the list at a position (the stop that the stop map names).
Json* find_stop_in(Json& stops, int stop_idx) {
    for (Json& s : stops)
        if (stop_idx_of(s) == stop_idx)
            return &s;
    return nullptr;
}

// These events change which columns exist or in what order they stand. Refreshing single columns
// cannot show that, so _on_history_changed answers them with a full reload.
bool is_structural(const EditEvent* e) {
    return dynamic_cast<const AddTrainEvent*>(e) || dynamic_cast<const RemoveTrainEvent*>(e) ||
           dynamic_cast<const ReorderTrainsEvent*>(e) || dynamic_cast<const AddTrainDiagramEvent*>(e) ||
           dynamic_cast<const RemoveTrainDiagramEvent*>(e);
}

} // namespace

// ---------------------------------------------------------------------------

bool ColumnTiming::has_timed_position_between(int from, int to) const {
    // Both ends are inclusive. timed_before[p] counts the timed positions below p, so the
    // difference of two entries tells whether any lies between. With positions 0 and 3 timed out
    // of four, the counts are {0, 1, 1, 1, 2}: asking for 1 to 2 compares 1 with 1 and fails,
    // asking for 1 to 3 compares 2 with 1 and succeeds.
    if (timed_before.empty())
        return false;
    const int last = static_cast<int>(timed_before.size()) - 1;
    from = std::clamp(from, 0, last);
    // The count up to and including `to` stands one entry further on; clamping keeps a range that
    // reaches past the last position inside the vector.
    to = std::clamp(to + 1, 0, last);
    return to > from && timed_before[static_cast<std::size_t>(to)] > timed_before[static_cast<std::size_t>(from)];
}

std::size_t TimetableModel::PairHash::operator()(const std::pair<std::string_view, std::string_view>& key) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(key.first);
    const std::size_t b = std::hash<std::string_view>{}(key.second);
    // The halves are mixed unevenly on purpose of order: a plain xor would give (a, b) and (b, a)
    // the same hash, and 0 to any pair of equal strings.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

TimetableModel::TimetableModel(QuorelProject* project_, HistoryManager* history_manager_, QObject* parent)
    : QAbstractTableModel(parent),
      project(project_),
      history_manager(history_manager_),
      row_headers{QStringLiteral("列車番号"), QStringLiteral("運転日"), QStringLiteral("運用番号"),
                  QStringLiteral("両数"),     QStringLiteral("種別・愛称"), QStringLiteral("号数"),
                  QStringLiteral("行き先")} {
    // Without a history manager the model still edits the document, only no events are kept. Undo
    // and redo share one slot because the slot re-reads the document and does not care in which
    // direction the step went.
    if (history_manager) {
        connect(history_manager, &HistoryManager::undone, this, &TimetableModel::_on_history_changed);
        connect(history_manager, &HistoryManager::redone, this, &TimetableModel::_on_history_changed);
    }
    // Whoever changes a column reports it through dataChanged (the pickers and
    // dialogs that write the document too), so the per-column cache follows it.
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
                // An invalid index names no range of columns, so nothing in the cache can be
                // relied on afterwards.
                if (!top_left.isValid() || !bottom_right.isValid())
                    m_column_cache.clear();
                else
                    invalidate_columns(top_left.column(), bottom_right.column());
            });
    // The cache is kept by column number, and after a reset a number may stand for another train.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { m_column_cache.clear(); });
}

// --- Lookups ----------------------------------------------------------------

bool TimetableModel::is_shown() const {
    // The optional route_id and diagram_id may be dereferenced only while this holds; the lookups
    // below test it, directly or through shown_route, before they do so.
    return project && route_id && diagram_id;
}

// This and the lookups that follow return pointers into the project's JSON and search afresh on
// each call. Do not keep such a pointer across a change that may replace or remove the record;
// null means that a link of the chain is missing.
Json* TimetableModel::shown_route() const {
    return is_shown() ? find_object(project->routes, *route_id) : nullptr;
}

Json* TimetableModel::shown_block() const {
    Json* route = shown_route();
    Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
    return blocks ? find_object(*blocks, *diagram_id) : nullptr;
}

// Master records lie directly under the route and carry what a train has regardless of the
// diagram: number, type, note and stops. Changing one here therefore changes it for the other
// diagrams that list the same train.
Json* TimetableModel::shown_masters() const {
    Json* route = shown_route();
    return route ? find_object(*route, train_key_of(direction)) : nullptr;
}

// The diagram's own records carry operations, car count, destination and subsequent trains; they
// share their ids with the master records.
Json* TimetableModel::shown_d_trains() const {
    Json* block = shown_block();
    return block ? find_object(*block, train_key_of(direction)) : nullptr;
}

// The order list decides the columns: its entry n is the train of column n. If the project stores
// no such list, a list in m_detached_block takes its place, so callers get an array in any case,
// but what they write there does not reach the project.
Json& TimetableModel::train_ids() {
    if (Json* block = shown_block())
        if (Json* order = find_array(*block, order_key_of(direction)))
            return *order;
    Json& detached = m_detached_block[order_key_of(direction)];
    if (!detached.is_array())
        detached = Json::array();
    return detached;
}

const Json& TimetableModel::train_ids() const {
    static const Json empty = Json::array();
    if (Json* block = shown_block())
        if (Json* order = find_array(*block, order_key_of(direction)))
            return *order;
    // A const call cannot create the detached list, so the shared empty array stands in for it and
    // the table simply has no columns.
    const Json* detached = find_array(m_detached_block, order_key_of(direction));
    return detached ? *detached : empty;
}

// Returns null for a column out of range or an entry that is no string. The pointer leads into the
// order list itself, so the setters copy the id before they change anything.
const std::string* TimetableModel::train_id_at(int column) const {
    const Json& order = train_ids();
    if (column < 0 || static_cast<std::size_t>(column) >= order.size())
        return nullptr;
    const Json& id = order[static_cast<std::size_t>(column)];
    return id.is_string() ? &id.get_ref<const std::string&>() : nullptr;
}

// Collects the id and both records in one walk from the route down, since this runs for each cell
// that is read. The id may be set while one or both records are null, as in columns that belong to
// no stored block; users have to test the records one by one.
TimetableModel::Column TimetableModel::column_at(int column) const {
    Column out;
    Json* route = shown_route();
    if (!route)
        return out;
    const std::string& key = train_key_of(direction);
    Json* blocks = find_object(*route, "trains_by_diagram");
    Json* block = blocks ? find_object(*blocks, *diagram_id) : nullptr;
    const Json* order = block ? find_array(*block, order_key_of(direction)) : nullptr;
    // Falls back just as train_ids() does, so that both agree on which train a column shows.
    if (!order)
        order = find_array(m_detached_block, order_key_of(direction));
    if (!order || column < 0 || static_cast<std::size_t>(column) >= order->size())
        return out;
    const Json& id = (*order)[static_cast<std::size_t>(column)];
    if (!id.is_string())
        return out;
    out.id = &id.get_ref<const std::string&>();
    if (Json* masters = find_object(*route, key))
        out.m_train = find_object(*masters, *out.id);
    if (Json* d_trains = block ? find_object(*block, key) : nullptr)
        out.d_train = find_object(*d_trains, *out.id);
    return out;
}

Json* TimetableModel::master_at(int column) const {
    return column_at(column).m_train;
}

Json* TimetableModel::d_train_at(int column) const {
    return column_at(column).d_train;
}

// Finds the first stop at a position, by way of the train's _stop_map if it has one and by
// scanning the list if not. Null means that the train has no stop there.
const Json* TimetableModel::stop_at(const Json& m_train, int stop_idx) {
    const Json* stops = find_array(m_train, "stops");
    if (!stops)
        return nullptr;
    if (find_array(m_train, "_stop_map")) {
        const auto i = stop_map_index(m_train, stop_idx);
        // A position that the map does not name counts as having no stop, without a look at the
        // list. After stops are added or moved the map must therefore be rebuilt by
        // normalize_stops before this lookup can see them.
        if (!i)
            return nullptr;
        // The entry is used only if it leads to a stop that really bears this position.
        if (*i < stops->size() && stop_idx_of((*stops)[*i]) == stop_idx)
            return &(*stops)[*i];
        // A map out of step with its list: the list decides.
    }
    for (const Json& s : *stops)
        if (stop_idx_of(s) == stop_idx)
            return &s;
    return nullptr;
}

// Draws ids until one is free in both collections. Testing the diagram's trains alone would not
// do: a master may exist for a train that runs in other diagrams only, and storing a new train
// under its id would overwrite it.
std::string TimetableModel::unique_train_id(const Json& d_trains, const Json* masters) {
    for (;;) {
        std::string id = generate_random_id(16);
        if (!d_trains.contains(id) && !(masters && masters->contains(id)))
            return id;
    }
}

bool TimetableModel::is_station_row(int row) const {
    return row >= kHeaderRows && row < kHeaderRows + static_cast<int>(station_rows.size());
}

const StationRow* TimetableModel::station_row_at(int row) const {
    return is_station_row(row) ? &station_rows[static_cast<std::size_t>(row - kHeaderRows)] : nullptr;
}

// Null covers a missing train, a train without a type and a type id unknown to the project; the
// cells then stay blank and take no colours from a type.
const Json* TimetableModel::train_type_of(const Json* m_train) const {
    if (!m_train)
        return nullptr;
    const Json* type_id = find(*m_train, "train_type_id");
    if (!is_nonempty_str(type_id))
        return nullptr;
    return find_object(project->train_types, type_id->get_ref<const std::string&>());
}

// --- Reload -----------------------------------------------------------------

void TimetableModel::set_auto_fill_enabled(bool enabled) {
    auto_fill_enabled = enabled;
}

void TimetableModel::set_adjust_later_enabled(bool enabled) {
    adjust_later_enabled = enabled;
}

// Row and column counts may both change, so the load is wrapped in a model reset. Code that is
// already within a reset has to call load_grid instead, as move_train does, because resets must
// not be nested.
void TimetableModel::update_data(std::optional<std::string> route_id_, std::optional<std::string> diagram_id_,
                                 std::string direction_) {
    beginResetModel();
    load_grid(std::move(route_id_), std::move(diagram_id_), std::move(direction_));
    endResetModel();
}

void TimetableModel::load_grid(std::optional<std::string> route_id_, std::optional<std::string> diagram_id_,
                               std::string direction_) {
    // An empty id is stored as none, which lets is_shown() test for presence alone. The parameters
    // are taken by value, so callers may pass the members themselves to reload what is shown.
    route_id = route_id_ && !route_id_->empty() ? std::move(route_id_) : std::nullopt;
    diagram_id = diagram_id_ && !diagram_id_->empty() ? std::move(diagram_id_) : std::nullopt;
    direction = std::move(direction_);
    // These go together: station rows hold indexes into full_stop_configs, and so do the lists in
    // _stop_lookup, so none of them may outlive the others.
    station_rows.clear();
    full_stop_configs.clear();
    _stop_lookup.clear();
    _dest_cache.clear();
    m_column_cache.clear();
    m_detached_block = Json::object();

    if (Json* route = shown_route()) {
        // Has to come before _normalize_all_trains below: normalize_stops drops each stop it
        // cannot find in _stop_lookup, so running it against an empty lookup would delete the
        // stops of all trains of this route and direction.
        build_stop_positions(*route);

        const std::string& key = train_key_of(direction);
        Json* blocks = find_object(*route, "trains_by_diagram");
        Json* block = blocks ? find_object(*blocks, *diagram_id) : nullptr;
        Json* d_trains = block ? ensure_member(*block, key, Json::value_t::object) : nullptr;
        Json* order = block ? ensure_member(*block, order_key_of(direction), Json::value_t::array) : nullptr;
        if (d_trains && order) {
            // Loading writes to the project: placeholders are stored among the diagram's trains,
            // in the order list and, where there is one, in the master collection, and differ from
            // real trains by "to_be_saved" being false.
            top_up_placeholders(*d_trains, *order, ensure_member(*route, key, Json::value_t::object));
        } else {
            // No stored block: the columns are placeholders of nothing, and
            // editing them is refused since no diagram train exists.
            Json& detached_trains = m_detached_block[key];
            detached_trains = Json::object();
            Json& detached_order = m_detached_block[order_key_of(direction)];
            detached_order = Json::array();
            top_up_placeholders(detached_trains, detached_order, nullptr);
        }
        _normalize_all_trains();
    }
}

// Numbers the places a train passes in travel order and creates the rows for them. Segments A-B-C
// and C-D give the positions 0 to 4: C is the end of the first segment at 2 and the start of the
// second at 3, so a junction takes two positions and two rows, one for arriving and one for
// leaving.
void TimetableModel::build_stop_positions(const Json& route) {
    for (const route_layout::SegmentRun& run : route_layout::route_runs(*project, route, direction == "inbound")) {
        const Json& segment = *run.segment;
        const Json* line = run.line;
        const std::string line_id = jsonutil::str_or(segment, "line_id");
        const QString line_color = is_nonempty_str(*line, "line_color")
                                       ? qs(line->at("line_color").get<std::string>())
                                       : QString::fromLatin1(kDefaultLineColor);
        const bool along_line = run.along_line();
        const std::string segment_id = jsonutil::str_or(segment, "segment_id");
        const std::size_t n = run.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Json& entry = run.entry(i);
            StopConfig config;
            config.segment_id = segment_id;
            config.station_entry_id = jsonutil::str_or(entry, "station_entry_id");
            config.station_id = jsonutil::str_or(entry, "station_id");
            config.line_id = line_id;
            // This direction is the one in which the run follows its line, not the direction of
            // the table, and it selects which of the entry's two main tracks the position gets.
            config.direction = along_line ? "outbound" : "inbound";
            const char* track_key = along_line ? "outbound_main_track" : "inbound_main_track";
            if (is_nonempty_str(entry, track_key))
                config.track_id = entry.at(track_key).get<std::string>();
            config.is_segment_start = i == 0;
            config.is_segment_end = i == n - 1;

            // A station that is unknown or has no name is shown by its id.
            const Json* station = find_object(project->stations, config.station_id);
            const QString name = station && is_nonempty_str(*station, "station_name")
                                     ? qs(station->at("station_name").get<std::string>())
                                     : qs(config.station_id);
            // The position's number is the place the config is about to take in full_stop_configs.
            // The config is moved away on the next line, so whatever is needed from it, such as
            // the name, must have been read before.
            const int stop_idx = static_cast<int>(full_stop_configs.size());
            full_stop_configs.push_back(std::move(config));

            auto add_row = [&](QString label, const char* type) {
                station_rows.push_back(StationRow{std::move(label), stop_idx, type, line_color});
            };
            // A run's first entry gets just a departure row and its last just an arrival row; with
            // a single entry the first test wins.
            if (i == 0) {
                add_row(name + QStringLiteral(" [発]"), "dep");
            } else if (i == n - 1) {
                add_row(name + QStringLiteral(" [着]"), "arr");
            } else if (station && jsonutil::truthy(find(*station, "show_arrival_time"))) {
                // Both rows carry the same stop_idx and show the two times of one stop, arrival
                // above departure.
                add_row(name + QStringLiteral(" [着]"), "arr");
                add_row(name + QStringLiteral(" [発]"), "dep");
            } else {
                // A single row shows the departure time; set_time writes the same time to the
                // arrival, so the row stands for both.
                add_row(name, "dep");
            }
        }
    }

    // One entry of one segment can occur at several positions when the route uses the segment more
    // than once. The positions are listed in ascending order, and normalize_stops takes the front
    // one if no other choice is better.
    for (std::size_t p = 0; p < full_stop_configs.size(); ++p) {
        const StopConfig& c = full_stop_configs[p];
        _stop_lookup[{c.station_entry_id, c.segment_id}].push_back(static_cast<int>(p));
    }
}

// Appends empty trains until kPlaceholderColumns of them stand in the order list. If an edit
// turned two placeholders into real trains, the next load adds two at the right end.
void TimetableModel::top_up_placeholders(Json& d_trains, Json& order, Json* masters) {
    int count = 0;
    // Counted by the order list, because a placeholder that has a record but no entry there would
    // not appear as a column.
    for (const Json& id : order)
        if (id.is_string())
            if (const Json* d = find_object(d_trains, id.get_ref<const std::string&>()); d && is_placeholder_train(*d))
                ++count;
    for (; count < kPlaceholderColumns; ++count) {
        // The id is a key in up to two collections before it is moved into the order list, so the
        // move has to stay last.
        std::string id = unique_train_id(d_trains, masters);
        d_trains[id] = empty_diagram_train(id, false);
        if (masters)
            (*masters)[id] = empty_master_train(*diagram_id);
        order.push_back(std::move(id));
    }
}

// Without a stored block there are no diagram trains to collide with, and an empty object stands
// in for them; the masters are still checked.
std::string TimetableModel::new_train_id() const {
    static const Json none = Json::object();
    const Json* d_trains = shown_d_trains();
    return unique_train_id(d_trains ? *d_trains : none, shown_masters());
}

Json TimetableModel::empty_diagram_train(const std::string& train_id, bool to_be_saved) {
    Json d = Json::object();
    d["train_id"] = train_id;
    d["operations"] = Json::array();
    d["car_count"] = nullptr;
    d["destination"] = nullptr;
    d["subsequent_trains"] = Json::array();
    // This flag is what separates a placeholder (false) from a train the user has touched (true);
    // convert_placeholders_up_to and move_train switch it.
    d["to_be_saved"] = to_be_saved;
    return d;
}

// A new master belongs to the given diagram alone. It has no _stop_map yet; normalize_stops adds
// an empty one.
Json TimetableModel::empty_master_train(const std::string& diagram_id) {
    Json m = Json::object();
    m["train_number"] = "";
    m["train_type_id"] = nullptr;
    m["named_train_number"] = nullptr;
    m["note"] = "";
    m["stops"] = Json::array();
    m["_diagram_ids"] = Json::array({diagram_id});
    return m;
}

// Brings the whole route and direction into the form the lookups expect, including masters that
// have no column in the shown diagram. An empty destination text becomes null, the same form that
// set_header_field stores for a cleared cell.
void TimetableModel::_normalize_all_trains() {
    if (!shown_route())
        return;
    if (Json* d_trains = shown_d_trains())
        for (auto& [id, d_train] : d_trains->items())
            if (Json* dest = find(d_train, "destination"); dest && dest->is_string() && dest->get_ref<const std::string&>().empty())
                *dest = nullptr;
    if (Json* masters = shown_masters())
        for (auto& [id, m_train] : masters->items())
            if (m_train.is_object())
                normalize_stops(m_train);
}

// For use after the stops of one train have changed. Returns false if the train has no master. The
// whole column cache is dropped, since only the id is known here and not the column.
bool TimetableModel::_normalize_train_stops(const std::string& train_id) {
    Json* masters = shown_masters();
    Json* m_train = masters ? find_object(*masters, train_id) : nullptr;
    if (!m_train)
        return false;
    normalize_stops(*m_train);
    m_column_cache.clear();
    return true;
}

namespace {

// The members of a stop that the re-keying reads, found in one walk over its
// keys: a reload visits every stop of the route and direction.
struct StopFields {
    Json* arrival = nullptr;
    Json* departure = nullptr;
    const std::string* entry = nullptr;
    const std::string* segment = nullptr;
    Json* stop_idx = nullptr;
};

StopFields fields_of(Json& stop) {
    using namespace std::string_view_literals;
    StopFields f;
    if (!stop.is_object())
        return f;
    // The five keys differ in length, so one comparison decides each key.
    for (auto& [key, value] : stop.get_ref<Json::object_t&>()) {
        const std::string_view k(key);
        switch (k.size()) {
        case 12:
            if (k == "arrival_time"sv)
                f.arrival = &value;
            break;
        case 14:
            if (k == "departure_time"sv)
                f.departure = &value;
            break;
        case 16:
            // An id that is no string leaves the pointer null, and normalize_stops then treats the
            // stop as matching no position.
            if (k == "station_entry_id"sv && value.is_string())
                f.entry = &value.get_ref<const std::string&>();
            break;
        case 10:
            if (k == "segment_id"sv && value.is_string())
                f.segment = &value.get_ref<const std::string&>();
            break;
        case 8:
            if (k == "stop_idx"sv)
                f.stop_idx = &value;
            break;
        default:
            break;
        }
    }
    return f;
}

bool is_set(const Json* time) {
    return !is_empty(time);
}

} // namespace

// Matches the stops to the route's positions, drops those without one, writes stop_idx, sorts,
// removes times a position cannot have and rebuilds the map, in this order because each step
// relies on the one before. It changes the document without pushing events, and a second run on
// its own result changes nothing more.
void TimetableModel::normalize_stops(Json& m_train) const {
    Json* stops = find_array(m_train, "stops");
    if (!stops || stops->empty()) {
        // A train without stops needs an empty map as well, for a leftover map would name stops
        // that are gone; it is written only if it is not empty already.
        if (const Json* map = find_array(m_train, "_stop_map"); !map || !map->empty())
            m_train["_stop_map"] = Json::array();
        return;
    }

    // Position of each stop; -1 for a stop that matches no position.
    const std::size_t n = stops->size();
    std::vector<int> positions(n, -1);
    std::vector<StopFields> fields(n);
    bool any_dropped = false;
    for (std::size_t i = 0; i < n; ++i) {
        const StopFields& f = fields[i] = fields_of((*stops)[i]);
        // A cleared time may be stored as an empty text; turning it into null leaves one form for
        // "no time".
        for (Json* t : {f.arrival, f.departure})
            if (t && t->is_string() && t->get_ref<const std::string&>().empty())
                *t = nullptr;
        if (f.entry && f.segment) {
            auto it = _stop_lookup.find(std::pair<std::string_view, std::string_view>(*f.entry, *f.segment));
            if (it != _stop_lookup.end()) {
                const std::vector<int>& candidates = it->second;
                // The first candidate stays the choice if none fits the times of the stop, for
                // example when a stop with both times can only go to a start or an end.
                int chosen = candidates.front();
                if (candidates.size() > 1) {
                    // A start position takes no arrival, an end position no departure.
                    for (int p : candidates) {
                        const StopConfig& c = full_stop_configs[static_cast<std::size_t>(p)];
                        // With a start at position 0 and an end at position 6 as candidates, a
                        // stop that has only an arrival is refused by 0 and goes to 6. One that
                        // has only a departure, or no time at all, fits 0 and stays there.
                        if ((!c.is_segment_start || !is_set(f.arrival)) && (!c.is_segment_end || !is_set(f.departure))) {
                            chosen = p;
                            break;
                        }
                    }
                }
                positions[i] = chosen;
            }
        }
        any_dropped = any_dropped || positions[i] < 0;
    }

    if (any_dropped) {
        Json kept = Json::array();
        std::vector<int> kept_positions;
        for (std::size_t i = 0; i < n; ++i)
            if (positions[i] >= 0) {
                // The stop and its position are kept side by side, so that positions[i] goes on
                // describing the stop at place i after the gaps are closed.
                kept.push_back(std::move((*stops)[i]));
                kept_positions.push_back(positions[i]);
            }
        *stops = std::move(kept);
        positions = std::move(kept_positions);
    }
    bool sorted = true;
    // The fields read above belong to the same places of the list until stops
    // are dropped or sorted; then they are read again.
    const bool same_places = !any_dropped;
    for (std::size_t i = 0; i < stops->size(); ++i) {
        Json& stop = (*stops)[i];
        Json* idx = same_places ? fields[i].stop_idx : find(stop, "stop_idx");
        // Written only if missing, of another type or different, so a train that is in order
        // already is not touched.
        if (!idx || !idx->is_number_integer() || idx->get<long long>() != positions[i]) {
            stop["stop_idx"] = positions[i];
            // The assignment may have created the member, in which case there was no pointer to it
            // before.
            idx = find(stop, "stop_idx");
        }
        if (same_places)
            fields[i].stop_idx = idx;
        // Compares with the position before it only; one descending pair is enough to call for a
        // sort.
        sorted = sorted && (i == 0 || positions[i - 1] <= positions[i]);
    }
    // sort_stops reads the stop_idx members, so it can only run once the loop above has written
    // them all.
    if (!sorted)
        sort_stops(*stops);
    if (!same_places || !sorted) {
        fields.resize(stops->size());
        for (std::size_t i = 0; i < stops->size(); ++i)
            fields[i] = fields_of((*stops)[i]);
    }

    for (std::size_t i = 0; i < stops->size(); ++i) {
        const StopFields& f = fields[i];
        // The pointer is set for each stop here, since the loop above gave all of them an integer
        // stop_idx that lies within full_stop_configs.
        const int p = static_cast<int>(f.stop_idx->get<long long>());
        const StopConfig& c = full_stop_configs[static_cast<std::size_t>(p)];
        // No row shows an arrival at the start of a segment or a departure at its end. A time left
        // there would be invisible and yet make the stop count as timed.
        if (c.is_segment_start && f.arrival && !f.arrival->is_null())
            *f.arrival = nullptr;
        if (c.is_segment_end && f.departure && !f.departure->is_null())
            *f.departure = nullptr;
    }
    // Most reloads find the map as it was; writing it is the costly part.
    Json map = build_stop_map(*stops);
    const Json* current = find(m_train, "_stop_map");
    if (!current || *current != map)
        m_train["_stop_map"] = std::move(map);
}

// --- Table ------------------------------------------------------------------

int TimetableModel::rowCount(const QModelIndex&) const {
    return kHeaderRows + static_cast<int>(station_rows.size()) + kFooterRows;
}

// Placeholder columns are included, as they stand in the order list like real trains. Without a
// route and a diagram there are no columns, though the rows of the header and footer remain.
int TimetableModel::columnCount(const QModelIndex&) const {
    return is_shown() ? static_cast<int>(train_ids().size()) : 0;
}

Qt::ItemFlags TimetableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    const int row = index.row();
    // These rows only lose editing in place: setData still accepts a new note, while operations
    // and continuing trains are refused there.
    if (row == 2 || row == footer_continuing_row() || row == footer_note_row())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TimetableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Vertical || section < 0 || section >= rowCount())
        return {};
    const StationRow* station = station_row_at(section);
    if (role == Qt::DisplayRole) {
        if (section < kHeaderRows)
            return row_headers.at(section);
        if (station)
            return station->name;
        return section == footer_continuing_row() ? QStringLiteral("連続する列車") : QStringLiteral("備考");
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(station ? Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)
                                           : Qt::Alignment(Qt::AlignCenter));
    return {};
}

QVariant TimetableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A column without an id gives nothing at all for any role; missing records are handled cell
    // by cell further on.
    const Column records = column_at(index.column());
    if (!records.id)
        return {};
    return cell_data(index.row(), index.column(), records, role);
}

QVariant TimetableModel::cell_data(int row, int column, const Column& records, int role) const {
    const Json* m_train = records.m_train;
    const Json* d_train = records.d_train;
    const StationRow* station = station_row_at(row);
    const bool is_note = row == footer_note_row();

    // The background follows the train type and is the same in each row, so it is settled before
    // the rows are told apart.
    if (role == Qt::BackgroundRole)
        return column_style(column, records).background;
    if (role == Qt::TextAlignmentRole) {
        if (station)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (is_note)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }

    if (station) {
        // No stop at the position, or no master, leaves the cell empty rather than making it an
        // error.
        const Json* stop = m_train ? stop_at(*m_train, station->stop_idx) : nullptr;
        const char* key = station->type == "arr" ? "arrival_time" : "departure_time";
        switch (role) {
        case Qt::DisplayRole: {
            // An empty cell holds no value at all, not an empty text.
            const Json* t = stop ? find(*stop, key) : nullptr;
            if (is_empty(t))
                return {};
            return shown_time(t);
        }
        case Qt::EditRole: {
            const Json* t = stop ? find(*stop, key) : nullptr;
            if (!t || t->is_null())
                return {};
            // The editor gets the text as it is stored, while the display role passes it through
            // shown_time first.
            return qs(text_of(*t));
        }
        case Qt::ForegroundRole: {
            // Tested before the timing, so a stop of these types stays gray even if its time is
            // earlier than the one above.
            if (stop && (stop_type_of(*stop) == 0 || stop_type_of(*stop) == -1))
                return QColor(Qt::gray);
            const ColumnTiming* timing = column_timing(column);
            // The timing is kept by station row, so the header rows have to be taken off the table
            // row.
            if (timing && timing->earlier_than_above[static_cast<std::size_t>(row - kHeaderRows)])
                return QColor(Qt::red);
            return {};
        }
        default:
            // Where the train has no stop this role gives nothing, although set_stop_type treats
            // such a cell as being of type 1.
            if (role == StopTypeRole && stop)
                return stop_type_of(*stop);
            return {};
        }
    }

    // These roles concern station rows only. A track can be set through TrackIdRole, but reading
    // that role gives nothing in station rows either.
    if (role == StopTypeRole || role == TrackIdRole)
        return {};
    const bool display = role == Qt::DisplayRole;
    const bool edit = role == Qt::EditRole;
    const bool foreground = role == Qt::ForegroundRole;
    if (!display && !edit && !foreground)
        return {};

    auto type_colour = [&]() -> QVariant { return column_style(column, records).text_colour; };

    switch (row) {
    case 0:
        if (foreground)
            return type_colour();
        return m_train ? qs(text_of(find(*m_train, "train_number"))) : QString();
    case 1:
        if (foreground)
            return {};
        return operating_days_text(m_train);
    case 2:
        if (foreground)
            return {};
        return operations_text(d_train);
    case 3: {
        // A count set on the train wins over one derived from its operations. With operations of 6
        // and 4 cars and no count of its own, the cell shows 10 in dark gray; once the train has a
        // count of 8, it shows 8 in the normal colour.
        const Json* own = d_train ? find(*d_train, "car_count") : nullptr;
        const bool own_set = own && !own->is_null();
        if (foreground)
            return own_set ? QVariant() : QVariant(QColor(Qt::darkGray));
        QString number;
        if (own_set) {
            number = qs(text_of(*own));
        } else if (const auto derived = derived_car_count(d_train)) {
            number = QString::number(*derived);
        }
        if (number.isEmpty())
            return QString();
        // The suffix is for display only, as the edited text is parsed as a whole number when it
        // comes back.
        return display ? number + QStringLiteral("両") : number;
    }
    case 4: {
        if (foreground)
            return type_colour();
        const Json* type = train_type_of(m_train);
        if (!type)
            return QString();
        // The full name steps in if the short one is missing or empty.
        return is_nonempty_str(*type, "train_type_short_name") ? qs(text_of(find(*type, "train_type_short_name")))
                                                                : qs(text_of(find(*type, "train_type_name")));
    }
    case 5: {
        if (foreground)
            return {};
        const Json* number = m_train ? find(*m_train, "named_train_number") : nullptr;
        if (!number || number->is_null())
            return QString();
        return display ? qs(text_of(*number)) + QStringLiteral("号") : qs(text_of(*number));
    }
    case 6: {
        // Gray tells that the text was worked out by destination_text and is not the train's own
        // destination.
        if (foreground)
            return d_train && !is_empty(find(*d_train, "destination")) ? QVariant() : QVariant(QColor(Qt::gray));
        const std::string& id = *records.id;
        if (edit)
            return destination_text(id, d_train, m_train);
        // Kept by train id and already cut to its display length, which is why the edit role above
        // goes round the cache. The text depends on both records of the train, so edits must call
        // clear_destination_cache, as _trigger_update does.
        auto it = _dest_cache.find(id);
        if (it == _dest_cache.end())
            it = _dest_cache.emplace(id, cut_to(destination_text(id, d_train, m_train), kDestinationChars)).first;
        return it->second;
    }
    default:
        break;
    }
    if (is_note) {
        if (foreground)
            return {};
        return m_train ? qs(text_of(find(*m_train, "note"))) : QString();
    }
    return {}; // the continuing trains are painted by the delegate
}

// Shows the days as the initials of the train's diagrams, in the order in which the train lists
// them, or as one word if it runs in all of the project's diagrams.
QString TimetableModel::operating_days_text(const Json* m_train) const {
    const Json* ids = m_train ? find_array(*m_train, "_diagram_ids") : nullptr;
    static const Json no_ids = Json::array();
    if (!ids)
        ids = &no_ids;
    const Json& all = project->diagrams_order;
    // Equal sizes alone would not do, since the train may list a diagram the project does not
    // have; so each of the project's diagrams is also looked for in the train's list.
    if (ids->size() == all.size() &&
        std::all_of(all.begin(), all.end(),
                    [ids](const Json& d) { return std::find(ids->begin(), ids->end(), d) != ids->end(); }))
        return QStringLiteral("(毎日)");
    QStringList initials;
    for (const Json& id : *ids) {
        const Json* diagram = id.is_string() ? find_object(project->diagrams, id.get_ref<const std::string&>()) : nullptr;
        if (diagram)
            initials.push_back(qs(text_of(find(*diagram, "diagram_initial"))));
    }
    // Four initials still appear in full; five are cut to the first three followed by "..". Ids
    // that name no diagram have added no initial and so do not count.
    if (initials.size() > 4)
        return initials.mid(0, 3).join(QString()) + QStringLiteral("..");
    return initials.join(QString());
}

QString TimetableModel::operations_text(const Json* d_train) const {
    const Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    if (!ops)
        return QString();
    const Json* diagram = find_object(project->diagrams, *diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    QStringList parts;
    for (const Json& entry : *ops) {
        // An operation is listed either as a bare id or as an object holding it under
        // "operation_id"; derived_car_count reads both forms in the same way.
        const Json* id = entry.is_string() ? &entry : find(entry, "operation_id");
        if (!is_nonempty_str(id))
            continue;
        const std::string& op_id = id->get_ref<const std::string&>();
        const Json* op = operations ? find_object(*operations, op_id) : nullptr;
        const Json* number = op ? find(*op, "operation_number") : nullptr;
        // Two operations numbered 12 and 15 appear as "12+15". One that the shown diagram does not
        // know, or that has no number, appears by its id.
        parts.push_back(number && !number->is_null() ? qs(text_of(*number)) : qs(op_id));
    }
    return parts.join(QStringLiteral("+"));
}

std::optional<long long> TimetableModel::derived_car_count(const Json* d_train) const {
    const Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    if (!ops)
        return std::nullopt;
    const Json* diagram = find_object(project->diagrams, *diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    long long sum = 0;
    for (const Json& entry : *ops) {
        const Json* id = entry.is_string() ? &entry : find(entry, "operation_id");
        const Json* op = operations && is_nonempty_str(id) ? find_object(*operations, id->get_ref<const std::string&>())
                                                           : nullptr;
        // A count that is no whole number counts 0; a sum past any integer is no count.
        const long long cars = op ? jsonutil::int_value(find(*op, "car_count")).value_or(0) : 0;
        // The builtin returns true if the sum does not fit, and the cell then stays blank instead
        // of showing a wrapped number.
        if (__builtin_add_overflow(sum, cars, &sum))
            return std::nullopt;
    }
    // A sum of 0 means that no operation supplied a count, so the cell is left blank rather than
    // showing zero cars.
    if (sum == 0)
        return std::nullopt;
    return sum;
}

// Tries three sources in turn: the train's own destination, a fixed text if other trains continue
// from it, and the station of its last timed stop. A train that has none of these gets an empty
// text.
QString TimetableModel::destination_text(const std::string&, const Json* d_train, const Json* m_train) const {
    if (d_train) {
        if (const Json* dest = find(*d_train, "destination"); !is_empty(dest))
            return qs(text_of(*dest));
        if (const Json* subs = find_array(*d_train, "subsequent_trains"); subs && !subs->empty())
            return QStringLiteral("(連続)");
    }
    const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
    if (!stops)
        return QString();
    // The list is sorted by position, so walking from its end finds the last place on the way
    // first. Stops without a time are passed over: with times at positions 1 and 4 and a timeless
    // stop at 6, the station at 4 is named.
    for (auto it = stops->rbegin(); it != stops->rend(); ++it) {
        if (!is_timed(*it))
            continue;
        std::string station_id;
        const Json* entry = find(*it, "station_entry_id");
        const Json* mapped = is_nonempty_str(entry)
                                 ? find(project->station_entry_to_station_id, entry->get_ref<const std::string&>())
                                 : nullptr;
        // The project's mapping from entry to station goes first; the station id on the stop
        // itself serves only if the mapping has none.
        if (mapped && mapped->is_string())
            station_id = mapped->get<std::string>();
        else
            station_id = jsonutil::str_or(*it, "station_id");
        const Json* station = find_object(project->stations, station_id);
        if (station && is_nonempty_str(*station, "station_name"))
            return qs(station->at("station_name").get<std::string>());
        return qs(station_id);
    }
    return QString();
}

void TimetableModel::clear_destination_cache() {
    _dest_cache.clear();
}

// Each entry remembers whose it is. If another train has moved into the column, the entry is
// started anew, so styles and timings of the previous train cannot show up there. The reference
// holds until the entry is erased or the cache cleared.
TimetableModel::ColumnCache& TimetableModel::cache_for(int column, const std::string& train_id) const {
    ColumnCache& cache = m_column_cache[column];
    if (cache.train_id != train_id) {
        cache = ColumnCache();
        cache.train_id = train_id;
    }
    return cache;
}

const TimetableModel::ColumnCache& TimetableModel::column_style(int column, const Column& records) const {
    ColumnCache& cache = cache_for(column, *records.id);
    const Json* type_id = records.m_train ? find(*records.m_train, "train_type_id") : nullptr;
    const std::string current = is_nonempty_str(type_id) ? type_id->get<std::string>() : std::string();
    // The type id is compared on each call, so giving the train another type takes effect without
    // invalidation. New colours of the same type are not noticed here and need the column to be
    // invalidated.
    if (cache.has_style && cache.type_id == current)
        return cache;
    cache.has_style = true;
    cache.type_id = current;
    cache.text_colour = QVariant();
    cache.background = QVariant();
    if (const Json* type = train_type_of(records.m_train)) {
        cache.text_colour = colour_or_nothing(is_nonempty_str(*type, "main_color")
                                                  ? qs(type->at("main_color").get<std::string>())
                                                  : QString::fromLatin1(kDefaultTypeColor));
        cache.background = colour_or_nothing(is_nonempty_str(*type, "background_color")
                                                 ? qs(type->at("background_color").get<std::string>())
                                                 : QString::fromLatin1(kDefaultTypeBackground));
    }
    return cache;
}

// Works out once per column which rows run backwards in time and which positions are timed. The
// result lives in the column cache and the pointer is good only until that column is invalidated;
// null means that the column has no train.
const ColumnTiming* TimetableModel::column_timing(int column) const {
    const std::string* id = is_shown() ? train_id_at(column) : nullptr;
    if (!id)
        return nullptr;
    ColumnCache& cache = cache_for(column, *id);
    if (cache.has_timing)
        return &cache.timing;

    ColumnTiming& timing = cache.timing;
    const std::size_t positions = full_stop_configs.size();
    timing.earlier_than_above.assign(station_rows.size(), false);
    // One entry more than there are positions: entry p counts the timed positions below p, and the
    // last one counts them all. Positions 1 and 3 timed out of four give {0, 0, 1, 1, 2}.
    timing.timed_before.assign(positions + 1, 0);
    if (const Json* m_train = master_at(column)) {
        std::vector<char> timed(positions, 0);
        // Flags are set first and counted afterwards, so two timed stops at one position count
        // once. Stops with a position outside the route are left out, as they would index past the
        // vector.
        if (const Json* stops = find_array(*m_train, "stops"))
            for (const Json& stop : *stops)
                if (const auto p = stop_idx_of(stop); p && *p >= 0 && static_cast<std::size_t>(*p) < positions && is_timed(stop))
                    timed[static_cast<std::size_t>(*p)] = 1;
        for (std::size_t p = 0; p < positions; ++p) {
            timing.timed_before[p + 1] = timing.timed_before[p] + timed[p];
            if (timed[p]) {
                // A negative value means that no timed position has been met yet, so only the
                // first one is stored here while the last keeps moving on.
                if (timing.first_timed_position < 0)
                    timing.first_timed_position = static_cast<int>(p);
                timing.last_timed_position = static_cast<int>(p);
            }
        }
        // Each time is compared with the nearest timed row above it; nothing
        // wraps at midnight, so 00:10 below 23:50 is earlier.
        std::optional<long long> above;
        for (std::size_t r = 0; r < station_rows.size(); ++r) {
            const StationRow& row = station_rows[r];
            const Json* stop = stop_at(*m_train, row.stop_idx);
            const auto seconds =
                stop ? _time_to_seconds(find(*stop, row.type == "arr" ? "arrival_time" : "departure_time")) : std::nullopt;
            if (!seconds)
                continue;
            // For 10:00, 09:50 and 09:55 from top to bottom only the second is marked: the third
            // is compared with 09:50, not with 10:00. Rows without a readable time are skipped and
            // leave the comparison time as it was.
            timing.earlier_than_above[r] = above && *seconds < *above;
            above = seconds;
        }
    }
    cache.has_timing = true;
    return &timing;
}

void TimetableModel::invalidate_columns(int first, int last) {
    for (int c = first; c <= last; ++c)
        m_column_cache.erase(c);
}

Json TimetableModel::get_row_info(int row) const {
    // In row order; the same numbering is used by the header texts, by cell_data and by
    // set_header_field, so a new header row has to be added to all of them.
    static const char* const kinds[kHeaderRows] = {"train_number", "diagrams",           "operations", "car_count",
                                                   "train_type",   "named_train_number", "destination"};
    Json info = Json::object();
    if (row >= 0 && row < kHeaderRows) {
        info["kind"] = kinds[row];
    } else if (const StationRow* station = station_row_at(row)) {
        info["kind"] = "station_time";
        info["stop_idx"] = station->stop_idx;
        info["time_type"] = station->type;
        // The ids are null rather than missing if the position is unknown, so the keys are there
        // for any station row.
        const bool known = station->stop_idx >= 0 && static_cast<std::size_t>(station->stop_idx) < full_stop_configs.size();
        const StopConfig* c = known ? &full_stop_configs[static_cast<std::size_t>(station->stop_idx)] : nullptr;
        info["segment_id"] = c ? Json(c->segment_id) : Json(nullptr);
        info["station_entry_id"] = c ? Json(c->station_entry_id) : Json(nullptr);
        info["station_id"] = c ? Json(c->station_id) : Json(nullptr);
    } else if (row == footer_continuing_row()) {
        info["kind"] = "subsequent_trains";
    } else if (row == footer_note_row()) {
        info["kind"] = "note";
    } else {
        info["kind"] = "unknown";
    }
    return info;
}

// Tells whether one row stands for both arrival and departure. Segment ends have a single row too
// but carry one time only, so they answer false. The station test is the one by which
// build_stop_positions decides on rows, and the two have to change together.
bool TimetableModel::is_single_row_position(int stop_idx) const {
    if (stop_idx < 0 || static_cast<std::size_t>(stop_idx) >= full_stop_configs.size())
        return false;
    const StopConfig& c = full_stop_configs[static_cast<std::size_t>(stop_idx)];
    if (c.is_segment_start || c.is_segment_end)
        return false;
    std::string station_id = c.station_id;
    if (station_id.empty())
        if (const std::string* mapped = jsonutil::find_string(project->station_entry_to_station_id, c.station_entry_id))
            station_id = *mapped;
    const Json* station = find_object(project->stations, station_id);
    return !(station && jsonutil::truthy(find(*station, "show_arrival_time")));
}

QModelIndex TimetableModel::_get_next_editable_index(const QModelIndex& index) const {
    // There is nothing below the last row, and the invalid index says so.
    if (!index.isValid() || index.row() + 1 >= rowCount())
        return {};
    return this->index(index.row() + 1, index.column());
}

// --- Batching and history ---------------------------------------------------

void TimetableModel::begin_batch() {
    _batch_mode = true;
    _batch_events.clear();
}

void TimetableModel::end_batch() {
    _batch_mode = false;
    // Moved out and then cleared, since a moved-from vector may hold anything; the next batch
    // starts from an empty one in either case.
    EventList events = std::move(_batch_events);
    _batch_events.clear();
    if (!events.empty() && history_manager)
        history_manager->push_events(std::move(events));
}

// The document has been changed by the time events arrive here, so without a history manager the
// edit stands and only its record is lost.
void TimetableModel::_push_events(EventList events) {
    if (events.empty())
        return;
    if (_batch_mode) {
        _batch_events.insert(_batch_events.end(), std::make_move_iterator(events.begin()),
                             std::make_move_iterator(events.end()));
    } else if (history_manager) {
        history_manager->push_events(std::move(events));
    }
}

// Runs after the history has changed the document and only brings the model into line with it; the
// events serve to tell what was touched.
void TimetableModel::_on_history_changed(const EventList& events) {
    clear_destination_cache();
    // A step of a large paste holds tens of thousands of events: the first
    // structural one decides the reload, and the ids are gathered through a set.
    std::vector<std::string> ids;
    std::unordered_set<std::string_view> seen;
    for (const auto& event : events) {
        const auto* train_event = dynamic_cast<const BaseEvent*>(event.get());
        if (!train_event)
            continue; // stabling events name no train
        if (is_structural(event.get())) {
            // The reload normalises all trains and resets the views, so the ids gathered so far
            // are no longer needed.
            update_data(route_id, diagram_id, direction);
            return;
        }
        // The set holds views of the ids inside the events, which live longer than this loop; the
        // vector keeps each id once, in the order of first mention.
        if (seen.insert(train_event->train_id).second)
            ids.push_back(train_event->train_id);
    }
    if (!shown_route() || ids.empty())
        return;
    // Comes before any dataChanged, because the cells are read through _stop_map and it may still
    // describe the stops as they were before the step.
    for (const std::string& id : ids)
        _normalize_train_stops(id);
    const std::unordered_set<std::string> named(ids.begin(), ids.end());
    // Listeners of dataChanged may change the document, order list included:
    // the columns are known before the first is reported.
    std::vector<int> columns;
    {
        const Json& order = train_ids();
        for (std::size_t c = 0; c < order.size(); ++c)
            if (order[c].is_string() && named.count(order[c].get_ref<const std::string&>()))
                columns.push_back(static_cast<int>(c));
    }
    const int last_row = rowCount() - 1;
    // The signal also reaches the model's own connection from the constructor, which drops the
    // cached style and timing of the column.
    for (int col : columns)
        Q_EMIT dataChanged(index(0, col), index(last_row, col),
                           {Qt::DisplayRole, Qt::EditRole, Qt::ForegroundRole, Qt::BackgroundRole, StopTypeRole});
}

// --- Editing ----------------------------------------------------------------

bool TimetableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    if (role != Qt::EditRole && role != TrackIdRole && role != StopTypeRole)
        return false;
    const int column = index.column();
    // The setters called below dereference the id and both records without testing them, so all
    // are checked here. Columns of a detached block have no diagram train and are refused by the
    // same test.
    if (!shown_route() || !train_id_at(column) || !d_train_at(column) || !master_at(column))
        return false;
    const int row = index.row();
    if (const StationRow* station = station_row_at(row)) {
        if (station->stop_idx < 0 || static_cast<std::size_t>(station->stop_idx) >= full_stop_configs.size())
            return false;
        // A copy, because station_rows is rebuilt by a reload and a reference into it would then
        // dangle.
        const StationRow row_copy = *station;
        if (role == StopTypeRole)
            return set_stop_type(column, row_copy, value);
        if (role == TrackIdRole)
            return set_track(column, row_copy, value);
        return set_time(column, row_copy, value);
    }
    // Track and stop type exist in station rows only.
    if (role != Qt::EditRole)
        return false;
    return set_header_field(row, column, value);
}

// Makes a stop without times from the position's config. The index must lie within
// full_stop_configs, which setData has checked for its callers; placing the stop in the list and
// sorting are left to them.
Json TimetableModel::make_stop(int stop_idx, Json track_id, int stop_type) const {
    const StopConfig& c = full_stop_configs[static_cast<std::size_t>(stop_idx)];
    Json stop = Json::object();
    stop["segment_id"] = c.segment_id;
    stop["station_entry_id"] = c.station_entry_id;
    stop["track_id"] = std::move(track_id);
    stop["arrival_time"] = nullptr;
    stop["departure_time"] = nullptr;
    stop["stop_type"] = stop_type;
    stop["stop_idx"] = stop_idx;
    return stop;
}

namespace {

// A track id or a train type id handed over as a value; none for no id.
Json id_or_null(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return nullptr;
    const QString s = value.toString();
    return s.isEmpty() ? Json(nullptr) : Json(s.toStdString());
}

// Text of the car count and named-number rows: blank gives null, a whole
// number (full-width digits too) its value, anything else is refused.
std::optional<Json> whole_number_or_null(const QString& text) {
    if (text.trimmed().isEmpty())
        return Json(nullptr);
    const auto n = jsonutil::parse_int(text, true);
    if (!n)
        return std::nullopt;
    return Json(*n);
}

} // namespace

// First maps the row to a record, a field and a checked value, then compares, writes and records
// in one common path. False means that nothing was changed, whether the value was refused or was
// the same as before.
bool TimetableModel::set_header_field(int row, int column, const QVariant& value) {
    Json& m_train = *master_at(column);
    Json& d_train = *d_train_at(column);
    const std::string id = *train_id_at(column);
    const QString text = value.toString();

    Json* record = nullptr;
    const char* field = nullptr;
    Json new_value;
    // What a missing field counts as. With "" for the number and the note, clearing a field that
    // was not stored is no change and leaves no event.
    Json old_default = nullptr;
    if (row == 0) {
        record = &m_train, field = "train_number", new_value = text.toStdString(), old_default = "";
    } else if (row == 3 || row == 5) {
        const auto number = whole_number_or_null(text);
        if (!number)
            return false;
        // The car count belongs to the diagram's record, the named number to the master.
        record = row == 3 ? &d_train : &m_train;
        field = row == 3 ? "car_count" : "named_train_number";
        new_value = *number;
    } else if (row == 4) {
        record = &m_train, field = "train_type_id", new_value = id_or_null(value);
        // Only the picker's ids come here; anything naming no type is refused.
        if (!new_value.is_null() && !find_object(project->train_types, new_value.get_ref<const std::string&>()))
            return false;
    } else if (row == 6) {
        record = &d_train, field = "destination";
        new_value = text.isEmpty() ? Json(nullptr) : Json(text.toStdString());
    } else if (row == footer_note_row()) {
        record = &m_train, field = "note", new_value = text.toStdString(), old_default = "";
    } else {
        return false; // operating days, operations and continuing trains have pickers of their own
    }

    // Copied before the write, since the event needs the old value and `stored` points at the
    // member that is about to change.
    const Json* stored = find(*record, field);
    Json old_value = stored ? *stored : old_default;
    if (equal_by_value(old_value, new_value))
        return false;
    (*record)[field] = new_value;

    std::shared_ptr<EditEvent> event;
    // The events for car count and destination also carry the diagram id, because those fields lie
    // in the diagram's record; the others lie in the master and need only route, direction and
    // train.
    switch (row) {
    case 0:
        event = std::make_shared<ChangeTrainNumberEvent>(*route_id, direction, id, old_value, new_value);
        break;
    case 3:
        event = std::make_shared<ChangeTrainCarCountEvent>(*route_id, direction, id, *diagram_id, old_value, new_value);
        break;
    case 4:
        event = std::make_shared<ChangeTrainTypeEvent>(*route_id, direction, id, old_value, new_value);
        break;
    case 5:
        event = std::make_shared<ChangeTrainNamedNumberEvent>(*route_id, direction, id, old_value, new_value);
        break;
    case 6:
        event = std::make_shared<ChangeTrainDestinationEvent>(*route_id, direction, id, *diagram_id, old_value,
                                                              new_value);
        break;
    // Only the note row can get here, as all other rows have returned above.
    default:
        event = std::make_shared<ChangeTrainNoteEvent>(*route_id, direction, id, old_value, new_value);
        break;
    }
    _push_events({event});
    _trigger_update(column);
    return true;
}

// Sets the type of the stop at one position and carries it over to the other half of a junction. A
// value that is no integer is refused.
bool TimetableModel::set_stop_type(int column, const StationRow& row, const QVariant& value) {
    bool ok = false;
    const int type = value.toInt(&ok);
    if (!ok)
        return false;
    Json& m_train = *master_at(column);
    const std::string id = *train_id_at(column);
    const int p = row.stop_idx;
    EventList events;

    // The constness comes only from the signature of stop_at; the stop belongs to m_train, which
    // may be changed here.
    Json* stop = const_cast<Json*>(stop_at(m_train, p));
    std::size_t place;
    if (!stop) {
        // Stopping is what a cell without a stop means already: making a
        // timeless stop for it would change nothing visible.
        if (type == 1)
            return false;
        Json& stops = ensure_stops(m_train);
        stops.push_back(make_stop(p, default_track(full_stop_configs[static_cast<std::size_t>(p)]), type));
        // The place at the end of the list, before the sort below moves the stop to its position.
        place = stops.size() - 1;
        events.push_back(std::make_shared<AddTrainStopEvent>(*route_id, direction, id, static_cast<int>(place),
                                                             stops.back()));
    } else {
        if (stop_type_of(*stop) == type)
            return false;
        // The stops lie side by side in the array, so the distance from the first one is the
        // place.
        place = static_cast<std::size_t>(stop - &(*find_array(m_train, "stops"))[0]);
        Json old_stop = *stop;
        (*stop)["stop_type"] = type;
        events.push_back(std::make_shared<ChangeTrainStopEvent>(*route_id, direction, id, p, old_stop, *stop));
    }

    // The two positions of a junction on one line are one stop for the
    // passenger: both get the same type.
    Json& stops = *find_array(m_train, "stops"); // holds the changed stop
    // The sort may move the stops to a new array, so `stop` is not used after this; the place is
    // translated instead. neighbours_of needs the sorted list.
    place = new_place_of(sort_stops(stops), place);
    const std::string entry = jsonutil::str_or(stops[place], "station_entry_id");
    const Neighbours neighbours = neighbours_of(stops, place);
    for (const std::optional<std::size_t>& neighbour : {neighbours.before, neighbours.after}) {
        if (!neighbour)
            continue;
        Json& other = stops[*neighbour];
        // Two segments that meet on one line give adjacent positions with the same station entry,
        // say 2 as an end and 3 as a start. Setting the type at either also sets it at the other,
        // while a neighbour with another entry is left alone.
        if (jsonutil::str_or(other, "station_entry_id") != entry)
            continue;
        Json old_stop = other;
        other["stop_type"] = type;
        events.push_back(std::make_shared<ChangeTrainStopEvent>(*route_id, direction, id,
                                                                stop_idx_of(other).value_or(0), old_stop, other));
    }
    _push_events(std::move(events));
    _trigger_update(column);
    return true;
}

// Sets the track at this one position; unlike the stop type, it is not carried over to the other
// half of a junction.
bool TimetableModel::set_track(int column, const StationRow& row, const QVariant& value) {
    Json& m_train = *master_at(column);
    const std::string id = *train_id_at(column);
    const Json track = id_or_null(value);
    EventList events;

    Json* stop = const_cast<Json*>(stop_at(m_train, row.stop_idx));
    if (!stop) {
        // No stop has no track already.
        if (track.is_null())
            return false;
        // A stop without times is made just to hold the track. It goes to the end of the list; the
        // normalising in _trigger_update sorts it into place and enters it in the map.
        Json& stops = ensure_stops(m_train);
        stops.push_back(make_stop(row.stop_idx, track, 1));
        events.push_back(std::make_shared<AddTrainStopEvent>(*route_id, direction, id,
                                                             static_cast<int>(stops.size() - 1), stops.back()));
    } else {
        if (equal_by_value(member_or_null(*stop, "track_id"), track))
            return false;
        Json old_stop = *stop;
        (*stop)["track_id"] = track;
        events.push_back(std::make_shared<ChangeTrainStopEvent>(*route_id, direction, id, row.stop_idx, old_stop, *stop));
    }
    _push_events(std::move(events));
    _trigger_update(column);
    return true;
}

// Writes one time, then lets it spread: to the other time of the same stop, to later stops copied
// from a similar train, or as a shift of the later times. The events are worked out at the end
// from the difference to the train before. If _format_time gives no value, the time is cleared.
bool TimetableModel::set_time(int column, const StationRow& row, const QVariant& value) {
    const std::optional<std::string> new_time = _format_time(value.toString());
    Json& m_train = *master_at(column);
    const std::string id = *train_id_at(column);
    const int p = row.stop_idx;
    const StopConfig& pos = full_stop_configs[static_cast<std::size_t>(p)];
    const bool arrival_row = row.type == "arr";
    const char* edited_key = arrival_row ? "arrival_time" : "departure_time";

    // The train before the edit: whether it had any time, at how many
    // positions, and each stop as it was.
    bool untimed = true;
    std::unordered_set<int> timed_positions;
    std::unordered_map<int, Json> before;
    static const Json no_stops = Json::array();
    const Json* stops_before = find_array(m_train, "stops");
    for (const Json& stop : stops_before ? *stops_before : no_stops) {
        const auto q = stop_idx_of(stop);
        if (is_timed(stop)) {
            untimed = false;
            if (q)
                timed_positions.insert(*q);
        }
        if (q)
            before.try_emplace(*q, stop); // the first stop of a position is the one shown
    }
    auto was_set = [&before](int q, const char* key) {
        auto it = before.find(q);
        return it != before.end() && has_value(it->second, key);
    };

    Json* stop = const_cast<Json*>(stop_at(m_train, p));
    if (!stop) {
        if (!new_time)
            return false;
        Json& stops = ensure_stops(m_train);
        stops.push_back(make_stop(p, default_track(pos), 1));
        // neighbours_of works on a sorted list only, so the new stop is put in its place first and
        // then found again through the returned order.
        const std::size_t place = new_place_of(sort_stops(stops), stops.size() - 1);
        // A new stop at a junction of one line takes the type of its other half.
        const std::string& entry = pos.station_entry_id;
        const Neighbours neighbours = neighbours_of(stops, place);
        for (const std::optional<std::size_t>& neighbour : {neighbours.before, neighbours.after})
            if (neighbour && jsonutil::str_or(stops[*neighbour], "station_entry_id") == entry)
                stops[place]["stop_type"] = stop_type_of(stops[*neighbour]);
        // Taken by place and not through stop_at, since _stop_map does not know the new stop until
        // the train is normalised.
        stop = &stops[place];
    }
    Json& stops = *find_array(m_train, "stops"); // holds the edited stop

    const Json* old_edited = find(*stop, edited_key);
    const bool old_set = !is_empty(old_edited);
    // Clearing an empty time or entering the stored one again changes nothing. A stop made just
    // above cannot end here, since it exists only if there is a new time and its old one is empty,
    // so no timeless leftover stays in the list.
    if ((!old_set && !new_time) || (old_set && new_time && old_edited->is_string() &&
                                    old_edited->get_ref<const std::string&>() == *new_time))
        return false;
    // Read now, because old_edited points at the member that the next write replaces.
    const std::optional<long long> old_seconds = old_set ? _time_to_seconds(old_edited) : std::nullopt;
    const Json new_json = new_time ? Json(*new_time) : Json(nullptr);

    (*stop)[edited_key] = new_json;
    if (arrival_row) {
        // An arrival row in the middle of a segment belongs to a station shown
        // with both times; its empty departure follows the arrival.
        if (!pos.is_segment_end && new_time && !has_value(*stop, "departure_time"))
            (*stop)["departure_time"] = new_json;
    } else if (is_single_row_position(p)) {
        (*stop)["arrival_time"] = new_json; // one row stands for both times
    }
    (*stop)["track_id"] = default_track(pos);

    // Both options cannot apply to one edit, as the second needs at least two positions that had
    // times. Once auto_fill has run, `stop` may be stale, because stops are appended and sorted
    // there; `stops` itself stays good.
    if (auto_fill_enabled && untimed && new_time) {
        auto_fill(column, m_train, row, *_time_to_seconds(std::string_view(*new_time)));
    } else if (adjust_later_enabled && timed_positions.size() >= 2 && old_set && new_time && old_seconds) {
        // Moving a departure from 10:00 to 10:05 gives 300 seconds, which are added to the times
        // at all later positions; moving it back to 09:58 would take 120 away. Earlier positions
        // keep their times.
        const long long offset = *_time_to_seconds(std::string_view(*new_time)) - *old_seconds;
        auto shift = [offset](Json& s, const char* key) {
            Json* t = find(s, key);
            if (const auto seconds = _time_to_seconds(t))
                *t = _seconds_to_time(*seconds + offset);
        };
        // Only times that were there before the edit move: a departure just
        // filled from the arrival already carries the new time.
        std::unordered_set<int> shifted;
        for (Json& s : stops) {
            const auto q = stop_idx_of(s);
            if (!q || !shifted.insert(*q).second)
                continue;
            // A new arrival takes along the departure at the same station, so the length of the
            // halt is kept. A new departure leaves the arrival alone.
            if (*q == p && arrival_row && was_set(p, "departure_time"))
                shift(s, "departure_time");
            if (*q > p)
                for (const char* key : {"arrival_time", "departure_time"})
                    if (was_set(*q, key))
                        shift(s, key);
        }
    }

    // Comparing the final list with the copies taken at the start catches each change, whichever
    // step made it: a position that had no stop gives an add event, one whose stop differs a
    // change event with both versions, and an unchanged one gives none.
    EventList events;
    std::unordered_set<int> recorded;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json& s = stops[i];
        const auto q = stop_idx_of(s);
        if (!q || !recorded.insert(*q).second)
            continue; // the edit reached only the first stop of a position
        auto it = before.find(*q);
        if (it == before.end())
            events.push_back(std::make_shared<AddTrainStopEvent>(*route_id, direction, id, static_cast<int>(i), s));
        else if (!equal_by_value(it->second, s))
            events.push_back(std::make_shared<ChangeTrainStopEvent>(*route_id, direction, id, *q, it->second, s));
    }
    _push_events(std::move(events));
    _trigger_update(column);
    return true;
}

// Continues a train that has just got its first time after the pattern of another one. If the
// other train has 09:00 here and 09:10 at the next position, entering 10:00 gives an offset of
// 3600 seconds and 10:10 at the next.
void TimetableModel::auto_fill(int column, Json& m_train, const StationRow& row, long long new_seconds) {
    const int p = row.stop_idx;
    const bool arrival_row = row.type == "arr";
    const Json own_type = member_or_null(m_train, "train_type_id");

    // The nearest train to the left of the same type with a time here.
    const Json* reference = nullptr;
    const Json* reference_stop = nullptr;
    // Runs leftwards from the edited column and stops at the first match, so a train further left
    // serves only if the nearer ones have another type or no time at this position.
    for (int c = column - 1; c >= 0 && !reference; --c) {
        const Json* candidate = master_at(c);
        if (!candidate || candidate == &m_train || !equal_by_value(member_or_null(*candidate, "train_type_id"), own_type))
            continue;
        const Json* s = stop_at(*candidate, p);
        if (s && is_timed(*s)) {
            reference = candidate;
            reference_stop = s;
        }
    }
    if (!reference)
        return;
    const char* kind = arrival_row ? "arrival_time" : "departure_time";
    const char* other = arrival_row ? "departure_time" : "arrival_time";
    const auto reference_seconds =
        _time_to_seconds(find(*reference_stop, has_value(*reference_stop, kind) ? kind : other));
    if (!reference_seconds)
        return;
    const long long offset = new_seconds - *reference_seconds;

    Json& stops = ensure_stops(m_train);
    const Json* reference_stops = find_array(*reference, "stops");
    std::unordered_set<int> copied; // the reference's first stop of each position is the one shown
    for (const Json& ref : *reference_stops) {
        const auto q = stop_idx_of(ref);
        // Positions up to and including the edited one are left alone. The insert stands last in
        // the test, so only a stop that passes the other checks marks its position as copied.
        if (!q || *q <= p || static_cast<std::size_t>(*q) >= full_stop_configs.size() || !copied.insert(*q).second)
            continue;
        const StopConfig& c = full_stop_configs[static_cast<std::size_t>(*q)];
        // A stop the train already has there keeps its track and type and just receives times.
        // None are overwritten by this, as auto_fill is called only for a train that had no times
        // before the edit.
        Json* target = find_stop_in(stops, *q);
        if (!target) {
            Json made = Json::object();
            made["segment_id"] = c.segment_id;
            // What the reference stop leaves empty comes from the position.
            const Json* entry = find(ref, "station_entry_id");
            made["station_entry_id"] = !is_empty(entry) ? *entry : Json(c.station_entry_id);
            const Json* track = find(ref, "track_id");
            made["track_id"] = !is_empty(track) ? *track : default_track(c);
            made["arrival_time"] = nullptr;
            made["departure_time"] = nullptr;
            made["stop_type"] = stop_type_of(ref);
            made["stop_idx"] = *q;
            stops.push_back(std::move(made));
            // Appending may move the whole array, so the pointer is taken after it and is not kept
            // for the next round.
            target = &stops.back();
        }
        for (const char* key : {"arrival_time", "departure_time"})
            if (const auto seconds = _time_to_seconds(find(ref, key)))
                (*target)[key] = _seconds_to_time(*seconds + offset);
    }
    // set_time records the places of added stops from this list, so it has to be in its final
    // order on return.
    sort_stops(stops);
}

// Turns the placeholders in the edited column and left of it into real trains. With real trains in
// columns 0 to 2 and an edit in column 5, columns 3, 4 and 5 are converted, so that no placeholder
// is left between real trains. The result tells whether placeholders have to be topped up.
bool TimetableModel::convert_placeholders_up_to(int column) {
    bool converted = false;
    if (Json* d_trains = shown_d_trains()) {
        const Json& order = train_ids();
        for (int c = 0; c <= column && static_cast<std::size_t>(c) < order.size(); ++c) {
            const Json& id = order[static_cast<std::size_t>(c)];
            Json* d = id.is_string() ? find_object(*d_trains, id.get_ref<const std::string&>()) : nullptr;
            if (d && is_placeholder_train(*d)) {
                (*d)["to_be_saved"] = true;
                converted = true;
            }
        }
    }
    return converted;
}

// The common end of the edits made through setData. The stops are normalised before the signal
// goes out, so that views reading the cells in response find a map that fits the list.
void TimetableModel::_trigger_update(int column) {
    clear_destination_cache();
    const bool converted = convert_placeholders_up_to(column);
    if (const std::string* id = train_id_at(column))
        _normalize_train_stops(*id);
    Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole, Qt::ForegroundRole});
    if (converted && !m_reload_pending) {
        // Tops the placeholders up again on the next turn, before the view
        // moves its editor to the cell below. One reload serves every cell
        // of a multi-cell action.
        m_reload_pending = true;
        // The model is passed as context, so the call is dropped if the model is destroyed first.
        // It reloads whatever is shown when it runs, which need not be what was shown when it was
        // scheduled.
        QTimer::singleShot(0, this, [this] {
            // Reset before the reload, so that an edit triggered by the reload can schedule
            // another one.
            m_reload_pending = false;
            update_data(route_id, diagram_id, direction);
        });
    }
}

void TimetableModel::move_train(int from_idx, int to_idx) {
    if (from_idx == to_idx)
        return;
    // Columns that belong to no stored block cannot be edited, moved included.
    if (!shown_route() || !shown_d_trains() || !find_array(*shown_block(), order_key_of(direction)))
        return;
    // The checks above make sure that this is the stored list and not the detached one.
    Json& order = train_ids();
    const int size = static_cast<int>(order.size());
    if (from_idx < 0 || from_idx >= size || to_idx < 0 || to_idx >= size)
        return;
    // The views let go of the columns before the order changes under them.
    beginResetModel();
    auto& list = order.get_ref<Json::array_t&>();
    Json moved = std::move(list[static_cast<std::size_t>(from_idx)]);
    list.erase(list.begin() + from_idx);
    // to_idx is the train's final place, counted after its removal: moving A from 0 to 2 in A, B,
    // C, D gives B, C, A, D. The last column is valid too, as it is then the end of the shortened
    // list.
    list.insert(list.begin() + to_idx, moved);
    const std::string train_id = moved.is_string() ? moved.get<std::string>() : std::string();

    // Every placeholder left of the last real train becomes a real train.
    Json& d_trains = *shown_d_trains();
    auto d_train_of = [&d_trains](const Json& id) {
        return id.is_string() ? find_object(d_trains, id.get_ref<const std::string&>()) : nullptr;
    };
    // Moving column 2 to 5 where 0 to 2 are real trains and 3 to 5 placeholders leaves
    // placeholders at 2 to 4 with the train behind them; those three are converted. With no real
    // train at all the value stays -1 and nothing is converted.
    int last_saved = -1;
    for (int c = size - 1; c >= 0 && last_saved < 0; --c)
        if (const Json* d = d_train_of(list[static_cast<std::size_t>(c)]); d && !is_placeholder_train(*d))
            last_saved = c;
    std::vector<std::string> converted;
    for (int c = 0; c < last_saved; ++c)
        if (Json* d = d_train_of(list[static_cast<std::size_t>(c)]); d && is_placeholder_train(*d)) {
            (*d)["to_be_saved"] = true;
            converted.push_back(list[static_cast<std::size_t>(c)].get<std::string>());
        }

    // Converted columns leave fewer placeholders: the grid is loaded again
    // within the same reset, which tops them up.
    if (!converted.empty())
        load_grid(route_id, diagram_id, direction);
    endResetModel();

    // Sent straight to the history, so a move does not join an open batch. The event names the
    // converted placeholders along with both places, as they changed in the same step.
    if (history_manager)
        history_manager->push_events({std::make_shared<ReorderTrainsEvent>(*route_id, direction, train_id, *diagram_id,
                                                                           from_idx, to_idx, converted)});
    Q_EMIT trainsReordered();
}
