/*
 * Shows one train's timetable together with those of the trains linked before and after it, as one
 * HTML page with a table for each. Every refresh gathers the related trains by following the links
 * both ways, sorts them by first time, and renders a header, station rows and, where needed, links
 * to the continuing trains. The same gathered list supplies the anchor names, so a press scrolls
 * only to a table that is on the page. The two check boxes affect the station rows alone, but a
 * change of either rebuilds the whole page.
 */
#include "previews/train_detail.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::find_string;
using jsonutil::str_or;

namespace {

// The start is level 0. A train at level 5 is still gathered but its links are not followed, so
// the page reaches at most five links each way.
constexpr int kMaxLevel = 5;
// One second past 24:00:00, which is 86400, so a train without a readable time sorts behind those
// that start within the day.
constexpr long long kNoTime = 86401;
const QString kDefaultColor = QStringLiteral("#333333");

// Breadth first, so that every train is expanded once, at the lowest level at
// which the walk meets it; a cycle ends at the level limit like any chain.
template <class Next>
void walk_links(const TrainKey& start, Next&& next, std::set<TrainKey>& gathered) {
    // The level map doubles as the record of trains already queued. If A links to B and C, and B
    // also links to C, C gets level 1 from A and the later offer of level 2 is refused.
    std::map<TrainKey, int> level{{start, 0}};
    std::deque<TrainKey> queue{start};
    while (!queue.empty()) {
        const TrainKey key = std::move(queue.front());
        queue.pop_front();
        gathered.insert(key);
        const int at = level.at(key);
        if (at >= kMaxLevel)
            continue;
        // The map stores a copy of the key first; only then is the key moved into the queue.
        // Reversing the two would record an emptied key.
        for (TrainKey& n : next(key))
            if (level.emplace(n, at + 1).second)
                queue.push_back(std::move(n));
    }
}

// The references of a list that name a train completely, each once, in order.
void append_refs(const Json* refs, std::vector<TrainKey>& out) {
    // Adds to what the list already holds, so a caller can merge several reference lists and still
    // get each train once, at its first position. Anything but an array adds nothing.
    if (!refs || !refs->is_array())
        return;
    for (const Json& ref : *refs)
        if (std::optional<TrainKey> key = train_key_of(ref))
            if (std::find(out.begin(), out.end(), *key) == out.end())
                out.push_back(std::move(*key));
}

// Takes the first stop with a readable time, preferring its departure and using its arrival only
// when the departure is empty. A departure that is present but unreadable moves the search on to
// the next stop. A first departure of 06:30 gives 23400.
long long first_time_of(const Json& m_train) {
    const Json* stops = find_array(m_train, "stops");
    if (!stops)
        return kNoTime;
    for (const Json& stop : *stops) {
        const Json* departure = jsonutil::find(stop, "departure_time");
        const Json* time = jsonutil::is_empty(departure) ? jsonutil::find(stop, "arrival_time") : departure;
        if (const std::optional<long long> s = chart_time::seconds_of_two_or_three(time))
            return *s;
    }
    return kNoTime;
}

// One part of a time with at least two digits; none when it is no number.
std::optional<QString> two_digits(const QString& part) {
    const std::optional<long long> v = jsonutil::parse_int(part);
    if (!v)
        return std::nullopt;
    // The sign is added after padding because it would otherwise use up one of the two places: 5
    // gives 05, -5 gives -05, and 100 stays 100.
    const QString digits = QStringLiteral("%1").arg(*v < 0 ? -*v : *v, 2, 10, QLatin1Char('0'));
    return *v < 0 ? QStringLiteral("-") + digits : digits;
}

// The stops behind one station entry on the page: a single stop, or two in a row at the same
// station. For a single stop both pointers name it, so arrival can be read from the first and
// departure from the second without a case distinction. The pointers lead into the train's stop
// array.
struct StationGroup {
    bool merged = false;
    std::string station_id;
    const Json* first = nullptr;
    const Json* second = nullptr;
};

int stop_type_of(const StationGroup& group) {
    // The second stop's type wins in a merged pair, and the first is asked only when the second
    // has none. A type that is no number counts as 1, as does a missing one.
    for (const Json* stop : {group.second, group.first}) {
        if (const Json* type = jsonutil::find(*stop, "stop_type"))
            return static_cast<int>(jsonutil::int_value(type).value_or(1));
    }
    return 1;
}

} // namespace

TrainDetailPreviewDialog::TrainDetailPreviewDialog(QWidget* parent, const QuorelProject& project,
                                                   std::string route_id, std::string direction, std::string train_id)
    : QDialog(parent),
      route_id(std::move(route_id)),
      direction(std::move(direction)),
      train_id(std::move(train_id)),
      m_project(project) {
    // The parameters have the members' names and were moved from above, so the members must be
    // named through this; the bare names would give emptied strings.
    const Json* m_train = m_project.find_master_train(this->route_id, this->direction, this->train_id);
    setWindowTitle(QStringLiteral("列車 %1 の詳細")
                       .arg(m_train ? qs(jsonutil::text_of(jsonutil::find(*m_train, "train_number"))) : QString()));
    setFixedSize(480, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(10, 0, 10, 0);
    bar_layout->setSpacing(15);
    chk_show_seconds = new QCheckBox(QStringLiteral("秒まで表示"), bar);
    chk_show_pass = new QCheckBox(QStringLiteral("通過時刻も表示"), bar);
    bar_layout->addWidget(chk_show_seconds);
    bar_layout->addWidget(chk_show_pass);
    bar_layout->addStretch(1);
    layout->addWidget(bar);
    text_browser = new QTextBrowser(this);
    // Stops the browser from following links by itself. Presses go to _on_anchor_clicked, which
    // scrolls only to names it knows.
    text_browser->setOpenLinks(false);
    text_browser->setOpenExternalLinks(false);
    layout->addWidget(text_browser, 1);

    connect(text_browser, &QTextBrowser::anchorClicked, this, &TrainDetailPreviewDialog::_on_anchor_clicked);
    connect(chk_show_seconds, &QCheckBox::toggled, this, &TrainDetailPreviewDialog::_update_content);
    connect(chk_show_pass, &QCheckBox::toggled, this, &TrainDetailPreviewDialog::_update_content);
    // The first fill comes last because it reads both check boxes and writes to the browser.
    _update_content();
}

// The table's anchor, the links to it and the names in m_anchors all come from here and must
// agree. Route r1, outbound, train 12 gives train_r1_outbound_12.
QString TrainDetailPreviewDialog::anchor_name(const TrainKey& key) {
    return QStringLiteral("train_") + qs(key.route_id) + '_' + qs(key.direction) + '_' + qs(key.train_id);
}

// Merges the links from all diagrams in project order, since the link is stored with the diagram's
// train and may differ between diagrams. A train named in several diagrams appears once.
std::vector<TrainKey> TrainDetailPreviewDialog::continuing_trains(const TrainKey& key) const {
    std::vector<TrainKey> out;
    for (const Json& diagram_id : m_project.diagrams_order) {
        if (!diagram_id.is_string())
            continue;
        if (const Json* d_train = m_project.find_diagram_train(key.route_id, diagram_id.get_ref<const std::string&>(),
                                                               key.direction, key.train_id))
            append_refs(jsonutil::find(*d_train, "subsequent_trains"), out);
    }
    return out;
}

// Backward links are read from the master train, so unlike the forward ones they need no pass over
// the diagrams.
std::vector<TrainKey> TrainDetailPreviewDialog::preceding_trains(const TrainKey& key) const {
    std::vector<TrainKey> out;
    if (const Json* m_train = m_project.find_master_train(key.route_id, key.direction, key.train_id))
        append_refs(jsonutil::find(*m_train, "_preceding_trains"), out);
    return out;
}

std::vector<TrainDetailPreviewDialog::RelatedTrain> TrainDetailPreviewDialog::_collect_related_trains() const {
    const TrainKey start{route_id, direction, train_id};
    // Each walk has a set of its own: one shared with the forward walk would
    // keep the backward walk from expanding a train the forward walk reached.
    std::set<TrainKey> gathered;
    walk_links(start, [this](const TrainKey& k) { return continuing_trains(k); }, gathered);
    walk_links(start, [this](const TrainKey& k) { return preceding_trains(k); }, gathered);

    std::vector<RelatedTrain> trains;
    for (const TrainKey& key : gathered) {
        const Json* m_train = m_project.find_master_train(key.route_id, key.direction, key.train_id);
        // Links may name trains that have no master record. Dropping them here is what lets
        // table_html use the record without a check. If nothing is left, the page is empty.
        if (!m_train || jsonutil::is_empty(m_train))
            continue;
        RelatedTrain t;
        t.key = key;
        t.first_time = first_time_of(*m_train);
        t.train_number = jsonutil::text_of(jsonutil::find(*m_train, "train_number"));
        t.train_type_id = str_or(*m_train, "train_type_id");
        t.named_train_number = jsonutil::int_value(jsonutil::find(*m_train, "named_train_number"));
        trains.push_back(std::move(t));
    }
    // The ids break ties, so that "the next table" does not depend on set order.
    std::sort(trains.begin(), trains.end(), [](const RelatedTrain& a, const RelatedTrain& b) {
        return std::tie(a.first_time, a.train_number, a.key) < std::tie(b.first_time, b.train_number, b.key);
    });
    return trains;
}

QString TrainDetailPreviewDialog::_format_time(const Json* time_text, bool show_seconds) {
    if (jsonutil::is_empty(time_text))
        return QString();
    const QString stored = qs(jsonutil::text_of(time_text));
    const QStringList parts = stored.split(':');
    int used = 0;
    QString suffix;
    if (show_seconds) {
        // Examples with seconds on: 8:05:30 gives 08:05:30, and 8:05 gives 08:05:00. With seconds
        // off both give 08:05. Text that does not split into a fitting number of parts comes back
        // as stored.
        if (parts.size() == 3) {
            used = 3;
        } else if (parts.size() == 2) {
            used = 2;
            suffix = QStringLiteral(":00");
        }
    } else if (parts.size() >= 2) {
        used = 2;
    }
    if (used == 0)
        return stored;
    QStringList out;
    for (int i = 0; i < used; ++i) {
        const std::optional<QString> p = two_digits(parts[i]);
        // One part that is no number returns the whole stored text, so a time is never shown half
        // converted.
        if (!p)
            return stored;
        out << *p;
    }
    return out.join(':') + suffix;
}

TrainDetailPreviewDialog::SegmentStationInfo TrainDetailPreviewDialog::_get_segment_station_info(
    const std::string& route, const std::string& segment_id, const std::string& station_entry_id) const {
    // Starts with the defaults and fills in what can be found. Each early return hands back the
    // state reached so far, so a missing record costs only the details that depend on it.
    SegmentStationInfo info{std::nullopt, kDefaultColor, QString()};
    if (station_entry_id.empty())
        return info;
    const Json* route_record = find_object(m_project.routes, route);
    const Json* segments = route_record ? find_array(*route_record, "line_segments") : nullptr;
    if (!segments)
        return info;
    const Json* segment = nullptr;
    for (const Json& s : *segments)
        if (const std::string* id = find_string(s, "segment_id"); id && *id == segment_id) {
            segment = &s;
            break;
        }
    if (!segment || !jsonutil::is_nonempty_str(*segment, "line_id"))
        return info;
    // Set before the line record is looked up, so station_rows_html can still tell two lines apart
    // when a record is missing.
    info.line_id = str_or(*segment, "line_id");
    const Json* line = find_object(m_project.lines, *info.line_id);
    if (!line)
        return info;
    info.line_color = qs(str_or(*line, "line_color", kDefaultColor.toStdString()));
    // The default given above covers a missing colour; this covers one stored as an empty text.
    if (info.line_color.isEmpty())
        info.line_color = kDefaultColor;
    if (const Json* entries = find_array(*line, "station_entries"))
        for (const Json& entry : *entries)
            if (const std::string* id = find_string(entry, "station_entry_id"); id && *id == station_entry_id) {
                info.station_number = qs(jsonutil::text_of(jsonutil::find(entry, "station_number")));
                break;
            }
    return info;
}

QString TrainDetailPreviewDialog::header_html(const RelatedTrain& train) const {
    QString color = kDefaultColor;
    QString type_name = QStringLiteral("種別未設定");
    if (!train.train_type_id.empty()) {
        // The text for an unset type applies only when the train names no type. If it names one
        // whose record is missing, the name stays empty and is left out of the title.
        type_name.clear();
        if (const Json* type = find_object(m_project.train_types, train.train_type_id)) {
            const std::string main = str_or(*type, "main_color");
            if (!main.empty())
                color = qs(main);
            type_name = qs(str_or(*type, "train_type_short_name"));
        }
    }

    // Operations and cars from the first diagram that runs the train.
    QStringList operations;
    std::optional<long long> car_count;
    for (const Json& diagram_id : m_project.diagrams_order) {
        if (!diagram_id.is_string())
            continue;
        const std::string& did = diagram_id.get_ref<const std::string&>();
        const Json* d_train = m_project.find_diagram_train(train.key.route_id, did, train.key.direction,
                                                           train.key.train_id);
        if (!d_train)
            continue;
        const Json* diagram = find_object(m_project.diagrams, did);
        const Json* diagram_ops = diagram ? find_object(*diagram, "operations") : nullptr;
        // Adds up the cars of the operations found, for use when the train itself has no count.
        // Operations with 4 and 6 cars show as (10両).
        long long sum = 0;
        if (const Json* ops = find_array(*d_train, "operations")) {
            for (const Json& entry : *ops) {
                // An entry is either the operation's id itself or an object that carries it.
                const std::string id = entry.is_string() ? entry.get<std::string>() : str_or(entry, "operation_id");
                if (id.empty())
                    continue;
                const Json* operation = diagram_ops ? find_object(*diagram_ops, id) : nullptr;
                if (!operation) {
                    // An operation missing from the diagram is still shown, by its id, but adds no
                    // cars.
                    operations << qs(id);
                    continue;
                }
                const std::string number = jsonutil::text_of(jsonutil::find(*operation, "operation_number"));
                operations << qs(number.empty() ? id : number);
                sum += jsonutil::int_value(jsonutil::find(*operation, "car_count")).value_or(0);
            }
        }
        // The train's own count wins over the sum, even when it is 0. A sum of 0 is treated as
        // unknown and shows nothing.
        car_count = jsonutil::int_value(jsonutil::find(*d_train, "car_count"));
        if (!car_count && sum > 0)
            car_count = sum;
        // Stops at the first diagram that has the train, even if no operation is assigned there,
        // so the figures of different diagrams are never mixed.
        break;
    }

    QStringList title;
    if (!type_name.isEmpty())
        title << html_escape(type_name);
    // A number of 0 is treated like none.
    if (train.named_train_number && *train.named_train_number != 0)
        title << QString::number(*train.named_train_number) + QStringLiteral("号");
    title << html_escape(train.train_number) + QStringLiteral("列車");
    QStringList pieces{QStringLiteral("<span style=\"color:%1\">%2</span>").arg(html_escape(color), title.join(' '))};
    const QString grey = QStringLiteral("<span style=\"color:#666666; font-size:14px\">%1</span>");
    if (!operations.isEmpty())
        pieces << grey.arg(html_escape(operations.join('+')));
    if (car_count)
        pieces << grey.arg(QStringLiteral("(%1両)").arg(*car_count));
    // The four columns spanned are the ones each station entry fills: blank, station number, time
    // and name.
    return QStringLiteral("<tr><td class=\"header_cell\" colspan=\"4\">%1</td></tr>").arg(pieces.join(' '));
}

QString TrainDetailPreviewDialog::station_rows_html(const RelatedTrain& train, const Json& m_train) const {
    const Json* stops = find_array(m_train, "stops");
    if (!stops)
        return QString();
    std::vector<StationGroup> groups;
    for (std::size_t i = 0; i < stops->size(); ++i) {
        const Json& stop = (*stops)[i];
        // Starts as a single stop, with both pointers on the same record.
        StationGroup g{false, stop_station_id(m_project, stop), &stop, &stop};
        // Two stops in a row at one station become one group, and the second is stepped over by
        // advancing the index here. Three in a row give a pair and a single. Stops without a
        // station id are never joined, as their empty ids would make strangers match.
        if (!g.station_id.empty() && i + 1 < stops->size() &&
            stop_station_id(m_project, (*stops)[i + 1]) == g.station_id) {
            g.merged = true;
            g.second = &(*stops)[++i];
        }
        groups.push_back(g);
    }

    const bool show_seconds = chk_show_seconds->isChecked();
    const bool show_pass = chk_show_pass->isChecked();
    QString html;
    // Counts only the stations drawn, so the stripes keep alternating when others are hidden.
    int shown = 0;
    for (const StationGroup& g : groups) {
        const int stop_type = stop_type_of(g);
        if (!show_pass && stop_type != 1)
            continue;
        // Every cell carries the row's colours, so both table rows of a group match.
        QString row_style = QStringLiteral("background-color:%1").arg(shown % 2 == 0 ? "#ffffff" : "#f7f7f7");
        if (stop_type != 1)
            row_style += QStringLiteral("; color:#888888");
        ++shown;

        // In a merged pair the arrival belongs to the first stop and the departure to the second.
        const QString arrival = _format_time(jsonutil::find(*g.first, "arrival_time"), show_seconds);
        const QString departure = _format_time(jsonutil::find(*g.second, "departure_time"), show_seconds);
        QStringList times;
        if (stop_type == 0) {
            // This type shows the departure alone, in brackets. An empty text is still added when
            // there is none: the code below reads the first time without a check, so the list must
            // hold one or two entries.
            times << (departure.isEmpty() ? QString() : QStringLiteral("(") + departure + ')');
        } else if (arrival == departure || arrival.isEmpty() || departure.isEmpty()) {
            // The comparison uses the formatted texts. 08:10:15 and 08:10:45 are both 08:10 with
            // seconds off and show once; with seconds on they show as two times.
            times << (departure.isEmpty() ? arrival : departure);
        } else {
            times << arrival << departure;
        }

        const Json* station = find_object(m_project.stations, g.station_id);
        std::string name = station ? str_or(*station, "station_name") : std::string();
        if (name.empty())
            name = g.station_id;

        const std::string first_segment = str_or(*g.first, "segment_id");
        const std::string second_segment = str_or(*g.second, "segment_id");
        const SegmentStationInfo first_info =
            _get_segment_station_info(train.key.route_id, first_segment, str_or(*g.first, "station_entry_id"));
        const SegmentStationInfo second_info =
            second_segment != first_segment
                ? _get_segment_station_info(train.key.route_id, second_segment, str_or(*g.second, "station_entry_id"))
                : first_info;
        // Compares lines, not segments, so a change of segment within one line still gets a single
        // number cell.
        const bool two_lines = first_info.line_id != second_info.line_id;
        const bool two_times = times.size() == 2;

        // A cell: its width, whether it spans both rows, extra style, content.
        auto cell = [&row_style](const QString& attrs, bool span, const QString& style, const QString& content) {
            return QStringLiteral("<td%1%2 style=\"%3%4\">%5</td>")
                .arg(attrs, span ? QStringLiteral(" rowspan=\"2\"") : QString(), row_style, style, content);
        };
        auto number_cell = [](const SegmentStationInfo& info, bool span, bool inset) {
            // Without the inset, the inline style cancels the vertical padding set for this class
            // in the page's style sheet, for cells stacked two to a station.
            return QStringLiteral("<td class=\"station_number_cell\" width=\"40\"%1 bgcolor=\"%2\"%3>%4</td>")
                .arg(span ? QStringLiteral(" rowspan=\"2\"") : QString(), html_escape(info.line_color),
                     inset ? QString() : QStringLiteral(" style=\"padding:0px\""), html_escape(info.station_number));
        };
        const QString blank_attrs = QStringLiteral(" width=\"30\"");
        const QString time_attrs = QStringLiteral(" width=\"70\" align=\"center\"");
        const QString name_attrs = QStringLiteral(" width=\"330\"");
        // A time with seconds is wider than the column leaves it: it runs into
        // the inset rather than break in the middle of its digits.
        const QString one_line = QStringLiteral("; white-space:nowrap");
        const QString tight = one_line + QStringLiteral("; padding:0px 5px");
        const QString name_html = html_escape(name);

        if (!two_lines && !two_times) {
            html += QStringLiteral("<tr>") + cell(blank_attrs, false, QString(), QString()) +
                    number_cell(first_info, false, true) + cell(time_attrs, false, one_line, html_escape(times[0])) +
                    cell(name_attrs, false, QString(), name_html) + QStringLiteral("</tr>");
        } else if (!two_lines) {
            // The blank, number and name cells span two table rows, so the second row supplies the
            // departure time alone. Further cells there would push the table beyond its four
            // columns.
            html += QStringLiteral("<tr>") + cell(blank_attrs, true, QString(), QString()) +
                    number_cell(first_info, true, true) + cell(time_attrs, false, tight, html_escape(times[0])) +
                    cell(name_attrs, true, QString(), name_html) + QStringLiteral("</tr>");
            html += QStringLiteral("<tr>") + cell(time_attrs, false, tight, html_escape(times[1])) +
                    QStringLiteral("</tr>");
        } else {
            // Each line gets its own number cell, one per row. A single time spans both rows, and
            // then the second row must not add a time cell.
            html += QStringLiteral("<tr>") + cell(blank_attrs, true, QString(), QString()) +
                    number_cell(first_info, false, false) +
                    (two_times ? cell(time_attrs, false, tight, html_escape(times[0]))
                               : cell(time_attrs, true, one_line, html_escape(times[0]))) +
                    cell(name_attrs, true, QString(), name_html) + QStringLiteral("</tr>");
            html += QStringLiteral("<tr>") + number_cell(second_info, false, false) +
                    (two_times ? cell(time_attrs, false, tight, html_escape(times[1])) : QString()) +
                    QStringLiteral("</tr>");
        }
    }
    return html;
}

QString TrainDetailPreviewDialog::table_html(const RelatedTrain& train, const std::optional<TrainKey>& next_table) const {
    // Used below without a null check, so the train must come from _collect_related_trains, which
    // keeps only trains with a master record.
    const Json* m_train = m_project.find_master_train(train.key.route_id, train.key.direction, train.key.train_id);
    const QString anchor = html_escape(anchor_name(train.key));
    QString html = QStringLiteral("<a name=\"%1\"></a><table id=\"%1\" width=\"470\" cellspacing=\"0\" cellpadding=\"0\">")
                       .arg(anchor);
    html += header_html(train);
    html += station_rows_html(train, *m_train);

    const std::vector<TrainKey> continuing = continuing_trains(train.key);
    // The link row is dropped when the only continuing train is the very next table, where the
    // reader arrives anyway. With two or more continuing trains the row stays, even if one of them
    // comes next.
    const bool only_next = continuing.size() == 1 && next_table && continuing.front() == *next_table;
    if (!continuing.empty() && !only_next) {
        QStringList links;
        for (const TrainKey& key : continuing) {
            const Json* target = m_project.find_master_train(key.route_id, key.direction, key.train_id);
            const std::string number = target ? jsonutil::text_of(jsonutil::find(*target, "train_number")) : std::string();
            // A linked train can lack a table, being past the level limit or without a master
            // record. Its link is still drawn, and _on_anchor_clicked ignores a press on it.
            links << QStringLiteral("<a href=\"#%1\">%2</a>")
                         .arg(html_escape(anchor_name(key)),
                              number.empty() ? QStringLiteral("(番号なし)") : html_escape(number));
        }
        html += QStringLiteral("<tr class=\"subsequent_links_row\"><td colspan=\"4\">連続する列車: %1</td></tr>")
                    .arg(links.join(' '));
    }
    return html + QStringLiteral("</table>");
}

// Gives the page for the current state without touching the browser or the list of known anchors.
QString TrainDetailPreviewDialog::_build_html() const {
    return html_of(_collect_related_trains());
}

QString TrainDetailPreviewDialog::html_of(const std::vector<RelatedTrain>& trains) const {
    if (trains.empty())
        return QString();
    QString html = QStringLiteral(
        "<html><head><style>"
        "body { margin:0px; padding:0px; font-family:sans-serif; line-height:0px; }"
        "table { border-collapse:collapse; margin:0px; border:none; font-size:14px; line-height:20px; }"
        "td { border:none; padding:10px 5px; }"
        "td.header_cell { border:2px solid #efefef; border-bottom:4px solid #efefef; padding:10px 8px;"
        " font-size:16px; font-weight:normal; text-align:left; }"
        "td.station_number_cell { color:#ffffff; font-size:10px; text-align:center; padding:10px 0px; }"
        "tr.subsequent_links_row td { padding-left:20px; }"
        "a { color:#666666; text-decoration:underline; }"
        "</style></head><body>");
    for (std::size_t i = 0; i < trains.size(); ++i) {
        // The train of the table directly below, which table_html needs to decide on the link row;
        // the last table has none.
        const std::optional<TrainKey> next =
            i + 1 < trains.size() ? std::optional<TrainKey>(trains[i + 1].key) : std::nullopt;
        html += table_html(trains[i], next);
    }
    return html + QStringLiteral("</body></html>");
}

void TrainDetailPreviewDialog::_update_content() {
    // Gathered once for both the anchor names and the page, so the two cannot disagree.
    const std::vector<RelatedTrain> trains = _collect_related_trains();
    m_anchors.clear();
    for (const RelatedTrain& t : trains)
        m_anchors << anchor_name(t.key);
    const QString html = html_of(trains);
    if (html.isEmpty())
        text_browser->clear();
    else
        text_browser->setHtml(html);
}

void TrainDetailPreviewDialog::_on_anchor_clicked(const QUrl& url) {
    // The links consist of a fragment only, decoded here to match the plain names in m_anchors. If
    // no fragment is reported, the whole text is taken, less a leading #.
    QString name = url.fragment(QUrl::FullyDecoded);
    if (name.isEmpty()) {
        name = url.toString();
        if (name.startsWith('#'))
            name.remove(0, 1);
    }
    // A name that is not among the tables of the last refresh leaves the view where it is.
    if (name.isEmpty() || !m_anchors.contains(name))
        return;
    text_browser->scrollToAnchor(name);
}
