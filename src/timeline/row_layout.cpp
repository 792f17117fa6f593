/*
 * Reads one operation of a diagram into plain values that the scene can draw without going back to
 * the document. Trains found through the operation lookup become bars sorted by start, and
 * stabling records become boxes. Both also leave their span in one list, from which the free
 * stretches are computed last. Records that lack what a bar or box needs are skipped, so one bad
 * record does not stop the row. Distances come from a kilometre map that the caller builds
 * beforehand and shares between rows.
 */
#include "timeline/row_layout.h"

#include <algorithm>
#include <cmath>

#include <QTextDocument>

#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::find_string;

namespace {

// The difference of two clamped values is at most 134217728, which still fits an int, so widths
// can be computed without overflow.
constexpr int kMinuteLimit = 1 << 26;  // about 127 years: far right of any scene

// Segment groups keep a pointer to their key, so the key of a stop without a segment must outlive
// the loop.
const std::string kEmpty;

// The first shown time of a stop: `first` when set, else `second`.
QString shown_time(const Json& stop, const char* first, const char* second) {
    // An origin without a departure time thus shows its arrival time, and a terminus without an
    // arrival time shows its departure.
    const Json* a = find(stop, first);
    if (jsonutil::is_nonempty_str(a))
        return hour_minute_part(a);
    return hour_minute_part(find(stop, second));
}

// A train's distance: per segment (in order of first appearance), the distance
// between the kilometres of the segment's first and last stop.
std::optional<double> train_distance(const Json& stops, const KilometreMap& kilometres) {
    // Points into the stops and their strings, which must stay unchanged while the groups are in
    // use.
    struct Group {
        const std::string* segment;
        const Json* first;
        const Json* last;
    };
    // Kilometres are compared only within a segment, as two segments may count from different
    // zeros. Stops at 0 and 5 in one segment and at 2 and 9 in the next give 5 + 7 = 12.
    std::vector<Group> groups;
    for (const Json& stop : stops) {
        const std::string* segment = find_string(stop, "segment_id");
        const std::string& key = segment ? *segment : kEmpty;
        // A segment that comes back later in the run joins its first group and only moves that
        // group's last stop.
        auto it = std::find_if(groups.begin(), groups.end(), [&key](const Group& g) { return *g.segment == key; });
        if (it == groups.end())
            groups.push_back({&key, &stop, &stop});
        else
            it->last = &stop;
    }
    // A stop without an entry id, an id absent from the map and an entry without a number all give
    // none.
    auto km_of = [&kilometres](const Json& stop) -> std::optional<double> {
        const std::string* entry = find_string(stop, "station_entry_id");
        if (!entry)
            return std::nullopt;
        const auto it = kilometres.find(*entry);
        return it == kilometres.end() ? std::nullopt : it->second;
    };
    double total = 0.0;
    for (const Group& g : groups) {
        const std::optional<double> a = km_of(*g.first);
        const std::optional<double> b = km_of(*g.last);
        // One unknown end makes the whole distance unknown rather than too short. Stops between
        // the ends are not consulted, so their kilometres may be missing.
        if (!a || !b)
            return std::nullopt;
        total += std::fabs(*b - *a);
    }
    return total;
}

// The bar together with the values needed only to compare and add up trains; those are dropped
// once the row is assembled.
struct TrainRead {
    TimelineTrainBar bar;
    std::string first_station;
    std::string last_station;
    std::optional<double> distance;
};

// The operation numbers of a diagram train's list joined by "+", this row's in bold.
QString operations_text(const Json* ops, const Json* diagram_ops, const std::string& op_id) {
    QString text;
    if (!ops || !ops->is_array())
        return text;
    bool first = true;
    for (const Json& entry : *ops) {
        // An entry is either the id itself or an object that carries it.
        const Json* id_value = entry.is_string() ? &entry : find(entry, "operation_id");
        const std::string id = jsonutil::text_of(id_value);
        const Json* op = diagram_ops ? find_object(*diagram_ops, id) : nullptr;
        // An operation the diagram lacks is shown by its id. The escaping comes before the bold
        // tags are added, so that they remain markup.
        const QString number = html_escape(op ? qs(jsonutil::text_of(find(*op, "operation_number"))) : qs(id));
        if (!first)
            text += u'+';
        first = false;
        // For operations numbered 11 and 12, the row of the second reads 11+<b>12</b>.
        text += id == op_id ? QStringLiteral("<b>") + number + QStringLiteral("</b>") : number;
    }
    return text;
}

} // namespace

int clamp_minutes(long long minutes) {
    return static_cast<int>(std::clamp<long long>(minutes, -kMinuteLimit, kMinuteLimit));
}

QString hour_minute_part(const Json* value) {
    if (!value || !value->is_string())
        return QString();
    const std::string& text = value->get_ref<const std::string&>();
    // A text with no colon or just one is returned whole; otherwise everything from the second
    // colon on is cut off.
    const std::size_t first = text.find(':');
    if (first == std::string::npos)
        return qs(text);
    const std::size_t second = text.find(':', first + 1);
    return qs(second == std::string::npos ? text : text.substr(0, second));
}

KilometreMap build_kilometre_map(const QuorelProject& project) {
    KilometreMap map;
    for (const auto& [line_id, line] : project.lines.items()) {
        (void)line_id;
        const Json* entries = find_array(line, "station_entries");
        if (!entries)
            continue;
        for (const Json& entry : *entries) {
            const std::string* id = find_string(entry, "station_entry_id");
            if (!id)
                continue;
            const Json* km = find(entry, "operating_kilometers");
            // An entry without a number is stored all the same, so it also replaces a number found
            // earlier under that id.
            map[*id] = km && km->is_number() ? std::optional<double>(km->get<double>()) : std::nullopt;
        }
    }
    return map;
}

// Sweeps the spans by start while remembering the furthest end so far. The spans (0,0), (300,360),
// (330,400) and (2160,2160) give the blanks (0,300) and (400,2160).
std::vector<std::pair<int, int>> find_blank_spaces(std::vector<std::pair<int, int>> spans) {
    std::vector<std::pair<int, int>> blanks;
    if (spans.empty())
        return blanks;
    std::stable_sort(spans.begin(), spans.end());
    // Starting from the end of the first span means that nothing before that span is reported as
    // free.
    int reached = spans.front().second;
    for (const auto& [start, end] : spans) {
        // Spans that merely touch leave no blank, so every blank is longer than zero.
        if (start > reached)
            blanks.emplace_back(reached, start);
        // A span inside an earlier one must not pull the mark back: after (0,100), the span
        // (10,20) leaves it at 100.
        reached = std::max(reached, end);
    }
    return blanks;
}

TimelineRowLayout layout_operation_row(const QuorelProject& project, const std::string& diagram_id,
                                       const std::string& op_id, const KilometreMap& kilometres) {
    TimelineRowLayout row;
    const Json* diagram = find_object(project.diagrams, diagram_id);
    const Json* diagram_ops = diagram ? find_object(*diagram, "operations") : nullptr;
    const Json* operation = diagram_ops ? find_object(*diagram_ops, op_id) : nullptr;
    const Json empty_record = Json::object();
    const Json& op = operation ? *operation : empty_record;

    // Trains, from the lookup rather than a scan of every train.
    std::vector<TrainRead> trains;
    const OperationLookup::Refs refs = project.operation_train_lookup.refs(diagram_id, op_id);
    if (!refs.empty()) {
        for (const TrainRef& ref : refs) {
            const std::string route_id = ref.route_id;
            const std::string direction = ref.direction;
            const std::string train_id = ref.train_id;
            const Json* route = find_object(project.routes, route_id);
            if (!route)
                continue;
            const Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, train_id);
            const Json* m_train = project.find_master_train(route_id, direction, train_id);
            // Both records are needed: the master train has the stops, number and type, the
            // diagram train the list of operations.
            if (!d_train || !m_train)
                continue;
            const Json* stops = find_array(*m_train, "stops");
            if (!stops || stops->empty())
                continue;
            // The extent is the smallest and largest time over all stops, whatever their order:
            // 330, 325 and 400 give 325 to 400.
            std::optional<long long> lo, hi;
            for (const Json& stop : *stops) {
                for (const char* key : {"arrival_time", "departure_time"}) {
                    const std::optional<long long> m = chart_time::minutes_of(find(stop, key));
                    if (!m)
                        continue;
                    lo = lo ? std::min(*lo, *m) : *m;
                    hi = hi ? std::max(*hi, *m) : *m;
                }
            }
            // A train without a single readable time has no place on the axis. `hi` is set
            // together with `lo`, so one test covers both.
            if (!lo)
                continue;

            TrainRead t;
            t.bar.route_id = route_id;
            t.bar.direction_key = direction_train_key(direction);
            t.bar.train_id = train_id;
            t.bar.first_m = clamp_minutes(*lo);
            t.bar.last_m = clamp_minutes(*hi);
            const Json& first_stop = stops->front();
            const Json& last_stop = stops->back();
            t.first_station = stop_station_id(project, first_stop);
            t.last_station = stop_station_id(project, last_stop);
            t.distance = train_distance(*stops, kilometres);

            const QString number = qs(jsonutil::text_of(find(*m_train, "train_number")));
            t.bar.train_number = number;
            const std::string type_id = jsonutil::str_or(*m_train, "train_type_id");
            const Json* type = type_id.empty() ? nullptr : find_object(project.train_types, type_id);
            QColor color;
            if (type && jsonutil::is_nonempty_str(*type, "main_color"))
                color = QColor(qs(jsonutil::str_or(*type, "main_color")));
            // Dark grey stands in for a missing type, a missing colour and a colour text that Qt
            // cannot parse.
            t.bar.color = color.isValid() ? color : QColor(0x33, 0x33, 0x33);
            const QString short_name = type ? qs(jsonutil::text_of(find(*type, "train_type_short_name"))) : QString();
            const QString first_initial = station_initial(project, t.first_station);
            const QString last_initial = station_initial(project, t.last_station);
            t.bar.initial = first_initial;
            // Three lines of rich text: type and number, operations, then both ends with their
            // times. Texts from the document are escaped; operations_text() does this for its own
            // part.
            t.bar.tooltip = html_escape(short_name) + u' ' + html_escape(number) + QStringLiteral("<br>") +
                            operations_text(find(*d_train, "operations"), diagram_ops, op_id) +
                            QStringLiteral("<br>") + html_escape(first_initial) + u' ' +
                            html_escape(shown_time(first_stop, "departure_time", "arrival_time")) +
                            QStringLiteral(" → ") +
                            html_escape(shown_time(last_stop, "arrival_time", "departure_time")) + u' ' +
                            html_escape(last_initial);
            trains.push_back(std::move(t));
        }
    }
    // Trains with the same start keep the order of the lookup.
    std::stable_sort(trains.begin(), trains.end(),
                     [](const TrainRead& a, const TrainRead& b) { return a.bar.first_m < b.bar.first_m; });

    std::vector<std::pair<int, int>> spans;
    // Points into `trains`, which is not resized in the loop; only the bars are moved out, so the
    // station ids stay readable.
    const std::string* previous_last = nullptr;
    for (TrainRead& t : trains) {
        // Once none, the sum stays none: 12.5, unknown and 3 end as unknown, not 15.5.
        if (!t.distance)
            row.distance = std::nullopt;
        else if (row.distance)
            *row.distance += *t.distance;
        // Red where the set would have to jump: the previous train ended elsewhere.
        t.bar.initial_is_red = previous_last && !previous_last->empty() && *previous_last != t.first_station;
        previous_last = &t.last_station;
        // Must come before the bar is moved into the row.
        spans.emplace_back(t.bar.first_m, t.bar.last_m);
        row.trains.push_back(std::move(t.bar));
    }

    if (const auto m = chart_time::minutes_of(find(op, "start_time")))
        row.start_m = clamp_minutes(*m);
    if (const auto m = chart_time::minutes_of(find(op, "end_time")))
        row.end_m = clamp_minutes(*m);

    if (const Json* events = find_array(op, "temporary_stabling_events")) {
        for (const Json& record : *events) {
            const auto start = chart_time::minutes_of(find(record, "start_time"));
            const auto end = chart_time::minutes_of(find(record, "end_time"));
            // A period with one unreadable end gets no box and occupies no time, so its stretch
            // can appear as blank.
            if (!start || !end)
                continue;
            TimelineStablingBox box;
            box.record = record;
            box.start_m = clamp_minutes(*start);
            box.end_m = clamp_minutes(*end);
            box.location = qs(jsonutil::text_of(find(record, "stabled_location")));
            box.formations_can_change = jsonutil::is_true(find(record, "formations_can_changed"));
            QString text = box.location + u'\n' + hour_minute_part(find(record, "start_time")) +
                           QStringLiteral(" - ") + hour_minute_part(find(record, "end_time"));
            const QString note = qs(jsonutil::text_of(find(record, "note")));
            if (!note.isEmpty())
                text += u'\n' + note;
            // Qt would take a tooltip that looks like markup as rich text.
            box.tooltip = Qt::convertFromPlainText(text);
            spans.emplace_back(box.start_m, box.end_m);
            row.boxes.push_back(std::move(box));
        }
    }

    // The two limits occupy no time themselves but let gaps open next to them. A row without
    // trains, boxes or readable times is therefore one blank from 0 to 2160.
    spans.emplace_back(row.start_m.value_or(0), row.start_m.value_or(0));
    const int end = row.end_m.value_or(2160);
    spans.emplace_back(end, end);
    row.blank_spaces = find_blank_spaces(std::move(spans));
    return row;
}
