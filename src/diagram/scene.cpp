/*
 * Builds the train chart from the project's JSON, with time along x and stations down y, and the
 * scenes for its hour header and station names. update_diagram drives the chart: it stores the
 * selection, empties the scene, turns the chosen route or line into station rows, then derives the
 * grid and the trains from them. Trains are walked along their stops into polylines, which
 * add_train turns into items and records. Search and highlighting work on those records and hold
 * plain pointers to them, so an update ends their validity. The rows also go back to the caller as
 * JSON with the keys that update_stations reads for the name column.
 */
#include "diagram/scene.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QPainter>

#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "diagram/operation_overlay.h"
#include "diagram/train_items.h"

namespace {

// Blank pixels above a row at time 0 and again below the last row. The five-minute lines start at
// this height, the hour lines at 0.
constexpr double kTopMargin = 40.0;

// Sized in pixels, not points, so that text keeps its proportion to the pixel offsets used here
// whatever the screen's resolution setting.
QFont pixel_font(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Empty when the value is missing or not a number, so that callers can tell an unset time from a
// real 0.
std::optional<double> running_time(const Json& entry) {
    const Json* v = jsonutil::find(entry, "absolute_standard_running_time");
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

// Falls back to the id, so a row still gets a text when its station or the name is not found.
std::string station_name_of(const QuorelProject& project, const std::string& station_id) {
    if (const Json* station = jsonutil::find_object(project.stations, station_id))
        if (const std::string* name = jsonutil::find_string(*station, "station_name"))
            return *name;
    return station_id;
}

// A station that is not found counts as not major.
bool is_major(const QuorelProject& project, const std::string& station_id) {
    const Json* station = jsonutil::find_object(project.stations, station_id);
    return station && jsonutil::is_true(jsonutil::find(*station, "is_major_station"));
}

// A segment end: the key of today's files, else the older one.
std::string segment_end(const Json& segment, const char* key, const char* older_key) {
    // Presence alone decides: once `key` is found the older key is not consulted, whatever the
    // value is.
    if (jsonutil::find(segment, key))
        return jsonutil::str_or(segment, key);
    return jsonutil::str_or(segment, older_key);
}

// The first match wins and -1 means none. Elements that are not objects are skipped but still
// counted, so the result indexes `entries` directly.
int entry_position(const Json& entries, const std::string& entry_id) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].is_object() && jsonutil::str_or(entries[i], "station_entry_id") == entry_id)
            return static_cast<int>(i);
    return -1;
}

// The members of a master train that the chart reads, found in one pass.
struct TrainFields {
    // The raw value of whatever type; add_train turns it into text.
    const Json* number = nullptr;
    // Null unless text.
    const std::string* type_id = nullptr;
    // Null unless an array.
    const Json* stops = nullptr;
};

// `m_train` must be an object, since key() throws on other values. The pointers lead into the
// document itself and hold until that document is changed.
TrainFields read_train(const Json& m_train) {
    TrainFields fields;
    for (auto it = m_train.begin(); it != m_train.end(); ++it) {
        const std::string& key = it.key();
        if (key == "train_number")
            fields.number = &*it;
        else if (key == "train_type_id" && it->is_string())
            fields.type_id = &it->get_ref<const std::string&>();
        else if (key == "stops" && it->is_array())
            fields.stops = &*it;
    }
    return fields;
}

// Asks for the records of the trains after `at` while the one at `at` is
// drawn: on a full chart they are no longer in the caches, and a record is a
// chain of heap nodes. Each train further on is taken one link less far, so
// that every request finds the link before it already fetched.
void prefetch_trains_ahead(const Json::object_t& trains, Json::object_t::const_iterator at) {
    // Counts the train at `at` too: with 5 left, at + 4 is the last one. The checks below keep the
    // iterators inside the map; the prefetches themselves are hints and change no result.
    const auto left = trains.end() - at;
    if (left > 4)
        __builtin_prefetch(&*(at + 4));
    // Reads the entry that the request above asked for one train earlier, when it was still four
    // ahead.
    if (left > 3 && (at + 3)->second.is_object())
        __builtin_prefetch(&(at + 3)->second.get_ref<const Json::object_t&>());
    // The member list of this train was asked for when it was three ahead, so walking it here
    // should not wait for memory.
    if (left > 2 && (at + 2)->second.is_object())
        for (const auto& member : (at + 2)->second.get_ref<const Json::object_t&>())
            __builtin_prefetch(&member);
    // A master's stops: the array, whose first stops the walk asks for.
    if (left > 1 && (at + 1)->second.is_object())
        for (const auto& [key, value] : (at + 1)->second.get_ref<const Json::object_t&>())
            if (value.is_array() && key == "stops")
                __builtin_prefetch(&value.get_ref<const Json::array_t&>());
}

// The first stops of a master train, which its walk reads first.
void prefetch_first_stops(const Json& m_train) {
    // The caller passes the next master before checking its type, and get_ref throws on a value
    // that is not an object.
    if (!m_train.is_object())
        return;
    for (const auto& [key, value] : m_train.get_ref<const Json::object_t&>())
        if (value.is_array() && key == "stops") {
            for (std::size_t i = 0; i < 4; ++i)
                prefetch_record(value, i);
            return;
        }
}

// Example: U+FF21 comes before U+1F600 by code point. In UTF-16 the latter starts with the unit
// D83D and would sort first; in UTF-8 the leading bytes EF and F0 give the right order.
bool code_point_less(const QString& a, const QString& b) {
    // UTF-8 bytes sort in code-point order; UTF-16 units do not (beyond the BMP).
    return a.toUtf8() < b.toUtf8();
}

} // namespace

// ---------------------------------------------------------------------------
// DiagramScene

DiagramScene::DiagramScene(QObject* parent, double scale_x, double scale_y)
    : QGraphicsScene(parent), scale_x(scale_x), scale_y(scale_y), m_label_font(pixel_font(12)), m_label_metrics(m_label_font) {
    // The label font and its metrics are made once with the scene and handed to the label of each
    // train, instead of being set up per train.
    setBackgroundBrush(Qt::white);
}

// Stores the factors without moving anything: rows, grid lines and items hold finished
// coordinates, so a new scale shows after the next update_diagram.
void DiagramScene::set_scales(double new_scale_x, double new_scale_y) {
    scale_x = new_scale_x;
    scale_y = new_scale_y;
}

// Returns no value when a needed running time is missing, an empty array when there are no
// stations to show, and otherwise one object per row in order. The project is kept by pointer, so
// it must stay alive while the scene works with it.
std::optional<Json> DiagramScene::update_diagram(QuorelProject& new_project, const std::string& new_selected_target,
                                                 const std::optional<std::string>& new_route_id,
                                                 const std::optional<std::string>& new_diagram_id,
                                                 const std::optional<std::string>& new_filter_train_type_id) {
    ++update_count;
    project = &new_project;
    selected_target = new_selected_target;
    route_id = new_route_id;
    diagram_id = new_diagram_id;
    filter_train_type_id = new_filter_train_type_id;
    // Reset by hand, not through clear_highlight: the items are about to be deleted and the record
    // it points to goes as well. A pointer left here would lead the next clear_highlight to freed
    // memory.
    current_highlight_train = nullptr;
    clear();
    // The trains' lists of line items keep their storage for this update's
    // trains: a redraw of a full chart would free and make one per train.
    for (RenderedTrain& train : rendered_trains) {
        // The items were deleted by clear() above, so these pointers are dropped without being
        // followed. Clearing the list keeps its capacity, which add_train takes over again.
        train.path_items.clear();
        m_spare_item_lists.push_back(std::move(train.path_items));
    }
    rendered_trains.clear();
    drawn_trains.clear();
    background_lines.clear();
    // Entries of drawn_trains point to styles held here, so they had to be emptied before the old
    // styles are replaced.
    styles.emplace(new_project);
    // The grid lines are not scene items, so changing them triggers no repaint by itself; this
    // asks for one of the whole scene.
    update();

    // For anything but "route", selected_target is itself the id of the line to show.
    const auto rows = selected_target == "route" ? collect_route_stations() : collect_line_stations();
    if (!rows) {
        draw_error_message();
        return std::nullopt;
    }
    Json result = Json::array();
    if (rows->empty()) {
        setSceneRect(0, 0, 100, 100);
        return result;
    }
    const double max_y = rows->back().y;
    // The last row is taken as the lowest. With max_y 300 the scene is 340 high; with max_y 120
    // the sum is 160 and the minimum of 200 applies.
    const double height = std::max(max_y + kTopMargin, 200.0);
    const double width = chart_time::axis_width(scale_x);
    setSceneRect(0, 0, width, height);
    build_grid(*rows, width, height);
    // The operations read where the drawn trains start and end, so they come after draw_trains. A
    // type filter leaves trains out, and then the operations are left out too.
    if (diagram_id && !diagram_id->empty()) {
        draw_trains(*rows);
        if (!filter_train_type_id)
            _render_operations(*this);
    }

    for (const StationRow& row : *rows) {
        Json item = Json::object();
        item["station_entry_id"] = row.station_entry_id;
        item["station_id"] = row.station_id;
        item["station_name"] = row.station_name;
        item["y"] = row.y;
        // Rows of a route carry a segment and a time counted from the route's start; rows of a
        // line carry a null segment and the time as stored.
        if (row.segment_id) {
            item["segment_id"] = *row.segment_id;
            item["rel_time"] = row.rel_time;
        } else {
            item["segment_id"] = nullptr;
            // Whole times are written as integers: 12.0 becomes 12, while 12.5 stays as it is. The
            // bound keeps the cast within the range of long long and also turns away infinity.
            if (row.abs_time == std::floor(row.abs_time) && std::abs(row.abs_time) < 1e15)
                item["abs_time"] = static_cast<long long>(row.abs_time);
            else
                item["abs_time"] = row.abs_time;
        }
        result.push_back(std::move(item));
    }
    return result;
}

// Fills what both kinds of row share; the callers add the time, y and, for a route, the segment.
DiagramScene::StationRow DiagramScene::station_row(const Json& entry) const {
    StationRow row;
    row.station_entry_id = jsonutil::str_or(entry, "station_entry_id");
    row.station_id = jsonutil::str_or(entry, "station_id");
    row.station_name = station_name_of(*project, row.station_id);
    return row;
}

// Strings the segments together on one growing time axis. Example: a first segment with times 0,
// 5, 12 gives rel_time 0, 5, 12; a second one run backwards from 20 to 14 gives 12 and 18. With
// scale_y 2, the row at 12 has y 40 + 24 = 64. An unknown route gives an empty list, whereas a
// missing time gives no list at all.
std::optional<std::vector<DiagramScene::StationRow>> DiagramScene::collect_route_stations() const {
    std::vector<StationRow> rows;
    if (!route_id)
        return rows;
    const Json* route = jsonutil::find_object(project->routes, *route_id);
    const Json* segments = route ? jsonutil::find_array(*route, "line_segments") : nullptr;
    if (!segments)
        return rows;
    double accumulated = 0;
    for (const Json& segment : *segments) {
        if (!segment.is_object())
            continue;
        const Json* line = jsonutil::find_object(project->lines, jsonutil::str_or(segment, "line_id"));
        const Json* entries = line ? jsonutil::find_array(*line, "station_entries") : nullptr;
        if (!entries)
            continue;
        const int start = entry_position(*entries, segment_end(segment, "start_station_entry", "start_station"));
        const int end = entry_position(*entries, segment_end(segment, "end_station_entry", "end_station"));
        // A segment whose ends are not both found is left out and adds no time, so the next one
        // follows directly on the one before.
        if (start < 0 || end < 0)
            continue;
        const auto start_time = running_time((*entries)[static_cast<std::size_t>(start)]);
        const auto end_time = running_time((*entries)[static_cast<std::size_t>(end)]);
        if (!start_time || !end_time)
            return std::nullopt;
        const std::string segment_id = jsonutil::str_or(segment, "segment_id");
        // A segment may run against the order of the line's entries. The absolute differences
        // below make its times grow either way.
        const int step = start <= end ? 1 : -1;
        // Has no end condition because the end entry belongs to the segment in both directions;
        // the break follows after its row is stored. With start equal to end this gives one row.
        for (int i = start;; i += step) {
            const Json& entry = (*entries)[static_cast<std::size_t>(i)];
            const auto t = running_time(entry);
            // The ends were checked above, but an entry between them may still lack its time, and
            // that gives up the whole chart.
            if (!t)
                return std::nullopt;
            StationRow row = station_row(entry);
            row.rel_time = accumulated + std::abs(*t - *start_time);
            row.y = kTopMargin + row.rel_time * scale_y;
            row.segment_id = segment_id;
            rows.push_back(std::move(row));
            if (i == end)
                break;
        }
        // The next segment starts at the time where this one ended, so the two rows at the joint
        // share the same y. update_stations relies on this when it moves names apart.
        accumulated += std::abs(*end_time - *start_time);
    }
    return rows;
}

// Keeps the stored times without shifting them to start at 0: a first entry at time 3 with scale_y
// 10 sits at 40 + 30 = 70. One station without a time gives up the whole list, while elements that
// are not objects are passed over.
std::optional<std::vector<DiagramScene::StationRow>> DiagramScene::collect_line_stations() const {
    std::vector<StationRow> rows;
    const Json* line = jsonutil::find_object(project->lines, selected_target);
    const Json* entries = line ? jsonutil::find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return rows;
    for (const Json& entry : *entries) {
        if (!entry.is_object())
            continue;
        const auto t = running_time(entry);
        if (!t)
            return std::nullopt;
        StationRow row = station_row(entry);
        row.abs_time = *t;
        row.y = kTopMargin + *t * scale_y;
        rows.push_back(std::move(row));
    }
    return rows;
}

void DiagramScene::draw_error_message() {
    // Used when no view shows the scene yet; otherwise the first view's size is taken, so that the
    // text is centred in what the user sees.
    QSizeF size(300, 200);
    const QList<QGraphicsView*> shown_by = views();
    if (!shown_by.isEmpty())
        size = shown_by.first()->rect().size();
    setSceneRect(0, 0, size.width(), size.height());
    auto* text = addSimpleText(
        QStringLiteral("表示対象の路線に基準運転時分の設定されていない駅が含まれます。\n"
                       "ダイヤグラムを表示するには基準運転時分の設定を完了してください。"),
        pixel_font(18));
    text->setBrush(QColor(0x88, 0x88, 0x88));
    const QRectF box = text->boundingRect();
    text->setPos((size.width() - box.width()) / 2, (size.height() - box.height()) / 2);
}

// `rows` must not be empty, as back() is read; update_diagram returns before this for an empty
// list. The lines are painted in the order they are added, so station lines lie over the time
// lines.
void DiagramScene::build_grid(const std::vector<StationRow>& rows, double width, double height) {
    const QPen hour_pen(QColor(0xaa, 0xaa, 0xaa), 2);
    const QPen solid_minute(QColor(0xdd, 0xdd, 0xdd), 1);
    const QPen dotted_minute(QColor(0xdd, 0xdd, 0xdd), 1, Qt::DotLine);
    const double max_y = rows.back().y;
    // Runs to 36 inclusive, unlike the minute loop, so that the last hour is closed by a line on
    // its right.
    for (int hour = 0; hour <= 36; ++hour) {
        const double x = chart_time::axis_x_of_minutes(hour * 60, scale_x);
        background_lines.push_back({QLineF(x, 0, x, height), hour_pen});
    }
    for (int hour = 0; hour < 36; ++hour)
        for (int minute = 5; minute < 60; minute += 5) {
            const double x = chart_time::axis_x_of_minutes(hour * 60 + minute, scale_x);
            // Multiples of ten get a solid line, the fives between them (5, 15, 25 and so on) a
            // dotted one. These lines stop at the last station row, where the hour lines go on to
            // the scene's edge.
            background_lines.push_back({QLineF(x, kTopMargin, x, max_y), minute % 10 ? dotted_minute : solid_minute});
        }
    for (const StationRow& row : rows)
        background_lines.push_back(
            {QLineF(0, row.y, width, row.y), is_major(*project, row.station_id) ? hour_pen : solid_minute});
}

// The base call fills in the background brush and has to come first, or it would cover the lines.
void DiagramScene::drawBackground(QPainter* painter, const QRectF& rect) {
    QGraphicsScene::drawBackground(painter, rect);
    // Widened by 2 so that a line just outside the exposed area, whose stroke reaches into it, is
    // still painted.
    const QRectF area = rect.adjusted(-2, -2, 2, 2);
    const QPen* current = nullptr;
    for (const BackgroundLine& bl : background_lines) {
        QLineF line = bl.line;
        const double left = std::min(line.x1(), line.x2()), right = std::max(line.x1(), line.x2());
        const double top = std::min(line.y1(), line.y2()), bottom = std::max(line.y1(), line.y2());
        if (right < area.left() || left > area.right() || bottom < area.top() || top > area.bottom())
            continue;
        // Only the stretch inside the exposed area is stroked; a dotted line
        // keeps its dot pattern because the cut lands on whole pixels.
        if (line.y1() == line.y2()) {
            // Example: an exposed area from x 100 to 180 is widened to 98 and 182, and a station
            // line from 0 to 2000 is cut to that stretch. The max and min keep a line from growing
            // past its own ends.
            line.setP1(QPointF(std::max(left, std::floor(area.left())), line.y1()));
            line.setP2(QPointF(std::min(right, std::ceil(area.right())), line.y1()));
        } else if (line.x1() == line.x2()) {
            line.setP1(QPointF(line.x1(), std::max(top, std::floor(area.top()))));
            line.setP2(QPointF(line.x1(), std::min(bottom, std::ceil(area.bottom()))));
        }
        // Sets the pen when it differs from the last one used; neighbouring lines often share a
        // pen, and a change costs painter work.
        if (!current || !(*current == bl.pen)) {
            painter->setPen(bl.pen);
            current = &bl.pen;
        }
        painter->drawLine(line);
    }
}

// Makes the rows searchable by segment and entry for the stop walks. Rows of a line have no
// segment and are entered under an empty string.
void DiagramScene::draw_trains(const std::vector<StationRow>& rows) {
    StationIndex index;
    for (const StationRow& row : rows)
        index.add(row.segment_id.value_or(std::string()), row.station_entry_id, row.y);
    if (selected_target == "route")
        draw_route_trains(index);
    else
        draw_line_trains(index);
}

// Pairs the trains of the chosen diagram with the route's masters, direction by direction, and
// passes the ones that remain to `walk` and then add_train. The block decides which trains run;
// type, number and stops come from the master. diagram_id must be set, which update_diagram checks
// first.
template <class Walk>
void DiagramScene::draw_block_trains(const Json& route, const std::string& route_key, bool skip_without_stops,
                                     Walk&& walk) {
    const Json* blocks = jsonutil::find_object(route, "trains_by_diagram");
    const Json* block = blocks ? jsonutil::find_object(*blocks, *diagram_id) : nullptr;
    if (!block)
        return;
    static const Json no_stops = Json::array();
    // One buffer serves all trains, so its contents belong to the train walked last and must be
    // used up before the next walk.
    TrainWalk train_walk;
    for (const char* direction : {"outbound", "inbound"}) {
        const Json* d_trains = jsonutil::find_object(*block, direction_train_key(direction));
        const Json* masters = jsonutil::find_object(route, direction_train_key(direction));
        if (!d_trains || !masters)
            continue;
        // An upper bound, since trains skipped below need no place. It spares the containers from
        // growing step by step.
        rendered_trains.reserve(rendered_trains.size() + d_trains->size());
        drawn_trains.reserve(drawn_trains.size() + d_trains->size());
        const bool inbound = direction == std::string_view("inbound");
        // A block nearly always lists its trains in the order of the route's
        // masters: the master after the last one found is tried before a
        // lookup, which on a full chart costs several fetches from memory.
        const Json::object_t& master_map = masters->get_ref<const Json::object_t&>();
        auto next_master = master_map.begin();
        const Json::object_t& d_map = d_trains->get_ref<const Json::object_t&>();
        for (auto it = d_map.begin(); it != d_map.end(); ++it) {
            prefetch_trains_ahead(d_map, it);
            if (next_master != master_map.end())
                prefetch_trains_ahead(master_map, next_master);
            const auto& [train_id, d_train] = *it;
            if (!d_train.is_object() || is_placeholder_train(d_train))
                continue;
            auto master = next_master;
            // Example: with masters A, B, C, D and a block of A, C, D, A matches at once; C does
            // not match B and is looked up; D then matches again as the master after C.
            if (master == master_map.end() || master->first != train_id)
                master = master_map.find(train_id);
            // next_master stays where it is for a train without a master, so the shared order is
            // picked up again at the train after it.
            if (master == master_map.end())
                continue;
            next_master = std::next(master);
            const Json* m_train = master->second.is_object() ? &master->second : nullptr;
            if (!m_train)
                continue;
            const TrainFields fields = read_train(*m_train);
            // A train without type is hidden by every filter.
            if (filter_train_type_id && (!fields.type_id || *fields.type_id != *filter_train_type_id))
                continue;
            // Asked for by the route chart. The line chart keeps such trains, which then get a
            // record but no entry in drawn_trains.
            if (skip_without_stops && (!fields.stops || fields.stops->empty()))
                continue;
            walk(fields.stops ? *fields.stops : no_stops, train_walk);
            // The next train's first stops are asked for while this one's
            // items are made, which reads no document.
            if (next_master != master_map.end())
                prefetch_first_stops(next_master->second);
            add_train({route_key, inbound, train_id}, fields.number, fields.type_id, fields.stops, train_walk);
        }
    }
}

void DiagramScene::draw_route_trains(const StationIndex& index) {
    if (!route_id)
        return;
    const Json* route = jsonutil::find_object(project->routes, *route_id);
    if (!route)
        return;
    // Segment id to its index in line_segments. Elements that are not objects are skipped but
    // still counted, so the numbers keep the order of the route.
    StringViewMap<int> positions;
    if (const Json* segments = jsonutil::find_array(*route, "line_segments"))
        for (std::size_t i = 0; i < segments->size(); ++i)
            if ((*segments)[i].is_object())
                positions.emplace(jsonutil::str_or((*segments)[i], "segment_id"), static_cast<int>(i));
    draw_block_trains(*route, *route_id, true, [&](const Json& stops, TrainWalk& walk) {
        walk_route_stops(stops, index, positions, scale_x, walk);
    });
}

// Goes through the routes listed in routes_order, so that order is also the order in which trains
// are added, and a route absent from the list contributes none.
void DiagramScene::draw_line_trains(const StationIndex& index) {
    for (const Json& id : project->routes_order) {
        if (!id.is_string())
            continue;
        const Json* route = jsonutil::find_object(project->routes, id.get_ref<const std::string&>());
        const Json* segments = route ? jsonutil::find_array(*route, "line_segments") : nullptr;
        if (!segments)
            continue;
        // A route can use the line in more than one segment, so the ids are gathered in a set and
        // the walk receives them together.
        std::unordered_set<std::string, StringViewHash, std::equal_to<>> targets;
        for (const Json& segment : *segments)
            if (segment.is_object() && jsonutil::str_or(segment, "line_id") == selected_target)
                targets.insert(jsonutil::str_or(segment, "segment_id"));
        if (targets.empty())
            continue;
        draw_block_trains(*route, id.get_ref<const std::string&>(), false, [&](const Json& stops, TrainWalk& walk) {
            walk_line_stops(stops, index, targets, scale_x, walk);
        });
    }
}

// Uses up the walk: the final loop moves the points out of its polylines. Whatever reads them,
// namely the label, p0 and the display info, has to come before that loop.
void DiagramScene::add_train(const TrainRefView& ref, const Json* number, const std::string* type_id,
                             const Json* stops, TrainWalk& walk) {
    const TrainStyle& style = styles->of_type(type_id);
    RenderedTrain record;
    record.train_number = QString::fromStdString(jsonutil::text_of(number));
    record.sort_key = walk.sort_key;
    record.main_color = style.main_color;
    record.text_item = _render_train_number_label(*this, record.train_number, walk.polylines, style.text_color,
                                                  m_label_font, m_label_metrics);
    // Relies on the first polyline having at least one point. A train without polylines keeps the
    // default p0.
    if (!walk.polylines.empty())
        record.p0 = walk.polylines.front().points.front();
    // Trains without stops are left out here, so the operations do not find them, though they
    // still get a record for the search. The style's address stays good until the next update
    // replaces the styles.
    if (stops && !stops->empty())
        drawn_trains.emplace(ref, DrawnTrain{&style, walk.operation_sort_key, display_info_of(walk)});
    if (!m_spare_item_lists.empty()) {
        record.path_items = std::move(m_spare_item_lists.back());
        m_spare_item_lists.pop_back();
    }
    record.path_items.reserve(walk.polylines.size());
    for (WalkedPolyline& polyline : walk.polylines) {
        // The scene owns the item from addItem on; path_items merely refers to it, and clear()
        // deletes it.
        auto* item = new TrainLineItem(std::move(polyline.points), style.pen);
        item->setZValue(2);
        addItem(item);
        record.path_items.push_back(item);
    }
    rendered_trains.push_back(std::move(record));
}

// Matches part of the number, case-sensitively: "12" finds "12M" and "112". A blank query finds
// nothing, where contains() would accept every train. The pointers lead into rendered_trains and
// are good until the next update_diagram.
std::vector<const RenderedTrain*> DiagramScene::get_matching_trains(const QString& query) const {
    std::vector<const RenderedTrain*> found;
    const QString q = query.trimmed();
    if (q.isEmpty())
        return found;
    for (const RenderedTrain& train : rendered_trains)
        if (train.train_number.contains(q, Qt::CaseSensitive))
            found.push_back(&train);
    // Trains equal in both sort key and number keep the order in which they were added, thanks to
    // the stable sort.
    std::stable_sort(found.begin(), found.end(), [](const RenderedTrain* a, const RenderedTrain* b) {
        if (a->sort_key != b->sort_key)
            return a->sort_key < b->sort_key;
        return code_point_less(a->train_number, b->train_number);
    });
    return found;
}

// Clears first, so at most one train is highlighted; null therefore just removes the highlight.
// `train_data` must be a record of the current update, as its pointer is kept. Lines rise to 10
// and the label to 11, above the usual 2 and 3.
void DiagramScene::highlight_train(const RenderedTrain* train_data, const QString& query) {
    clear_highlight();
    if (!train_data)
        return;
    current_highlight_train = train_data;
    for (TrainLineItem* item : train_data->path_items) {
        item->set_marked(true);
        item->setZValue(10);
    }
    if (TrainLabelItem* label = train_data->text_item) {
        const QString q = query.trimmed();
        // The train may be highlighted with a query that is blank or not part of its number. Its
        // label is then raised without marking any text.
        if (!q.isEmpty() && train_data->train_number.contains(q))
            label->set_rich_text(highlighted_label_html(train_data->train_number, q, train_data->main_color));
        label->setZValue(11);
    }
}

// Undoes highlight_train, so a change to one has to be matched in the other. The 2 for lines is
// the value add_train gives them. Calling it with nothing highlighted does nothing.
void DiagramScene::clear_highlight() {
    if (!current_highlight_train)
        return;
    for (TrainLineItem* item : current_highlight_train->path_items) {
        item->set_marked(false);
        item->setZValue(2);
    }
    if (TrainLabelItem* label = current_highlight_train->text_item) {
        label->set_rich_text(QString());
        label->setZValue(3);
    }
    current_highlight_train = nullptr;
}

// ---------------------------------------------------------------------------
// DiagramHeaderScene

DiagramHeaderScene::DiagramHeaderScene(QObject* parent, double scale_x) : QGraphicsScene(parent), scale_x(scale_x) {
    setBackgroundBrush(Qt::white);
    // Built here because set_scale_x returns early for an unchanged scale and would leave a new
    // header empty.
    update_header();
}

void DiagramHeaderScene::set_scale_x(double new_scale_x) {
    if (new_scale_x == scale_x)
        return;
    scale_x = new_scale_x;
    update_header();
}

// Labels hours 0 to 35, counting on past midnight as 24, 25 and so on; the line at 36 ends the
// axis and gets no label. The scene is 20 pixels wider than the chart's axis.
void DiagramHeaderScene::update_header() {
    clear();
    setSceneRect(0, 0, chart_time::axis_width(scale_x) + 20, HEADER_HEIGHT);
    const QFont font = pixel_font(14);
    for (int hour = 0; hour < 36; ++hour) {
        auto* label = addSimpleText(QString::number(hour), font);
        label->setBrush(QColor(0x66, 0x66, 0x66));
        // The label's left edge, not its middle, sits at the hour, at the same x as the chart's
        // hour line if both scenes have the same scale.
        label->setPos(chart_time::axis_x_of_minutes(hour * 60, scale_x),
                      (HEADER_HEIGHT - label->boundingRect().height()) / 2);
    }
}

// ---------------------------------------------------------------------------
// DiagramStationScene

DiagramStationScene::DiagramStationScene(QObject* parent) : QGraphicsScene(parent) {
    setBackgroundBrush(Qt::white);
}

// Lays out the rows that update_diagram returned. Without rows, or after its error message, the
// column is left blank at a height of 100.
void DiagramStationScene::update_stations(QuorelProject& project, const std::optional<Json>& stations_data) {
    clear();
    if (!stations_data || !stations_data->is_array() || stations_data->empty()) {
        setSceneRect(0, 0, STATION_WIDTH, 100);
        return;
    }
    const Json& items = *stations_data;
    // A missing or non-numeric y counts as 0, so the name lands at the top edge.
    auto y_of = [](const Json& item) {
        const Json* y = jsonutil::find(item, "y");
        return y && y->is_number() ? y->get<double>() : 0.0;
    };
    setSceneRect(0, 0, STATION_WIDTH, std::max(y_of(items.back()) + 60, 200.0));
    const QFont plain = pixel_font(12);
    const QFont bold = pixel_font(12, true);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Json& item = items[i];
        double y = y_of(item);
        const std::string station_id = jsonutil::str_or(item, "station_id");
        const std::string segment = jsonutil::str_or(item, "segment_id");
        // Rows of a line have a null segment and skip this block, keeping their y. For a route,
        // the joints between segments need care, as two rows share a y there.
        if (jsonutil::is_nonempty_str(item, "segment_id")) {
            if (i > 0) {
                const Json& before = items[i - 1];
                // When a segment starts at the station where the one before ended, the name is
                // already written and the second row is dropped.
                if (jsonutil::str_or(before, "station_id") == station_id)
                    continue;
                // Different stations at a joint would have their names printed over each other.
                // With B ending one segment and C starting the next, both at y 100, C moves down
                // to 110 here and B moves up to 90 below. A segment of a single row between two
                // such joints gets both shifts and stays in place.
                if (jsonutil::str_or(before, "segment_id") != segment)
                    y += 10;
            }
            if (i + 1 < items.size()) {
                const Json& after = items[i + 1];
                if (jsonutil::str_or(after, "segment_id") != segment &&
                    jsonutil::str_or(after, "station_id") != station_id)
                    y -= 10;
            }
        }
        // Bold follows the same test that gives a station the heavier line in the chart's grid.
        auto* name = addSimpleText(QString::fromStdString(jsonutil::str_or(item, "station_name")),
                                   is_major(project, station_id) ? bold : plain);
        name->setBrush(QColor(0x66, 0x66, 0x66));
        const QRectF box = name->boundingRect();
        // Right-aligned with a gap of 5 pixels to the column's edge, and centred on y so that the
        // name stands level with its station line.
        name->setPos(STATION_WIDTH - box.width() - 5, y - box.height() / 2);
    }
}
