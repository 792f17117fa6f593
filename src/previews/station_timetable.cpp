/*
 * Builds an hourly departure board for one station from the project's JSON records. The
 * constructor picks a diagram and a starting mode, fills the target list and only then connects
 * the controls. After that a change of mode refills the list, and a change of target, direction or
 * filter rebuilds the board: departures are collected and sorted, turned into HTML and handed to
 * the text browser. The HTML step relies on that sort order. A press on a departure comes back as
 * a link of route, direction and train, which opens that train's detail dialog.
 */
#include "previews/station_timetable.h"

#include <algorithm>
#include <map>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "previews/train_detail.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::find_string;
using jsonutil::str_or;

namespace {

// The program writes hours of at most three digits; a larger hour would make
// a row for every hour up to it.
constexpr long long kMaxHour = 999;

// The positions of a segment's two ends among its line's entries, matched by
// entry id, else (segments of older files) by station id.
std::optional<std::pair<int, int>> segment_positions(const Json& line, const Json& segment) {
    const Json* entries = find_array(line, "station_entries");
    if (!entries)
        return std::nullopt;
    const std::string* start = find_string(segment, "start_station_entry");
    const std::string* end = find_string(segment, "end_station_entry");
    for (const char* key : {"station_entry_id", "station_id"}) {
        // Both ends must be found under the same key. The positions start over at -1 for
        // station_id, so an entry id match for one end is never paired with a station match for
        // the other.
        int s = -1;
        int e = -1;
        for (int i = 0; i < static_cast<int>(entries->size()); ++i) {
            const std::string* id = find_string((*entries)[i], key);
            if (!id)
                continue;
            // The first match counts, so a station listed twice resolves to its earlier entry when
            // matched by station id. With entries A, B, C, D, a segment from D to B gives (3, 1);
            // the pair is left unsorted because its order tells which way the segment runs along
            // the line.
            if (s < 0 && start && *id == *start)
                s = i;
            if (e < 0 && end && *id == *end)
                e = i;
        }
        if (s >= 0 && e >= 0)
            return std::make_pair(s, e);
    }
    return std::nullopt;
}

// Expects positions that segment_positions returned for this same line: the entry array is then
// known to exist and both indexes to lie inside it, so neither is checked again. The smaller
// position is taken as the start because a segment may run against the line's order, as in (3, 1).
bool segment_holds_station(const Json& line, std::pair<int, int> pos, const std::string& station_id) {
    const Json& entries = *find_array(line, "station_entries");
    for (int i = std::min(pos.first, pos.second); i <= std::max(pos.first, pos.second); ++i)
        if (const std::string* id = find_string(entries[i], "station_id"); id && *id == station_id)
            return true;
    return false;
}

// The diagram trains of one route direction in one diagram, or null.
const Json* diagram_trains(const Json& route, const std::string& diagram_id, const std::string& direction) {
    // Goes down from diagram id to direction, and a missing level at either step ends in null.
    // These records say which trains run in the diagram; the stops and times are in the route's
    // master trains.
    const Json* blocks = find_object(route, "trains_by_diagram");
    const Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
    return block ? find_object(*block, direction_train_key(direction)) : nullptr;
}

// A train without a type, or whose type record is missing, counts as not in service, so it is
// listed only while the check box for such trains is on.
bool is_in_service_train(const QuorelProject& project, const Json& m_train) {
    const std::string type_id = str_or(m_train, "train_type_id");
    const Json* type = type_id.empty() ? nullptr : find_object(project.train_types, type_id);
    return type && jsonutil::is_true(jsonutil::find(*type, "is_in_service"));
}

bool has_time(const Json& stop, const char* key) {
    const Json* t = jsonutil::find(stop, key);
    return t && !jsonutil::is_empty(t);
}

} // namespace

// Tests each segment's own stretch of its line, not the whole line, so a station beyond the
// segment's ends does not count. A segment whose line is missing or whose ends cannot be placed is
// passed over, and the search goes on with the next one.
bool is_station_in_route(const QuorelProject& project, const std::string& route_id, const std::string& station_id) {
    const Json* route = find_object(project.routes, route_id);
    const Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    if (!segments)
        return false;
    for (const Json& segment : *segments) {
        const std::string line_id = str_or(segment, "line_id");
        const Json* line = line_id.empty() ? nullptr : find_object(project.lines, line_id);
        if (!line)
            continue;
        if (const auto pos = segment_positions(*line, segment); pos && segment_holds_station(*line, *pos, station_id))
            return true;
    }
    return false;
}

// Unlike the route test, this looks at the whole line and needs no segment. A line can therefore
// be offered as a target although no route serves the station on it, and its board is then empty.
bool is_station_in_line(const QuorelProject& project, const std::string& line_id, const std::string& station_id) {
    const Json* line = find_object(project.lines, line_id);
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return false;
    return std::any_of(entries->begin(), entries->end(), [&station_id](const Json& entry) {
        const std::string* id = find_string(entry, "station_id");
        return id && *id == station_id;
    });
}

namespace {

// The destination walk. `cache` keeps the results of trains whose walk met
// no train twice: such a train's chain is the same from any start that
// reaches it, and can hold none of the trains before it (they would repeat
// in it), so its result holds for every later walk of the same rebuild.
// `clean` turns false once this walk met a train again.
QString destination_walk(const QuorelProject& project, const TrainKey& key, const std::string& diagram_id,
                         std::set<TrainKey>& seen, std::map<TrainKey, QString>* cache, bool& clean) {
    if (cache)
        if (const auto it = cache->find(key); it != cache->end())
            return it->second;
    // Meeting a train again gives an empty result, which sends the caller on to its own terminal
    // station. The flag is shared by the whole recursion, so the trains further up the chain are
    // not cached either. For A to B to A, a walk from A ends with B's terminal and one from B with
    // A's, so neither result would hold for the other start.
    if (!seen.insert(key).second) {
        clean = false;
        return QString();
    }
    // Results go through here so that each is stored only while no repeat has been met. An empty
    // result is stored too, which spares a second walk that would find nothing again.
    auto done = [&](QString result) {
        if (cache && clean)
            cache->emplace(key, result);
        return result;
    };
    if (!find_object(project.routes, key.route_id))
        return done(QString());
    if (const Json* d_train = project.find_diagram_train(key.route_id, diagram_id, key.direction, key.train_id)) {
        // A destination set on the diagram's train wins over the trains that follow it and over
        // the timetable.
        if (jsonutil::is_nonempty_str(*d_train, "destination"))
            return done(first_character(QString::fromStdString(str_or(*d_train, "destination"))));
        // Only the first continuing train is followed; the others have no influence on the mark.
        // If its chain yields nothing, the walk falls through to this train's own stops instead of
        // returning empty.
        if (const Json* subs = find_array(*d_train, "subsequent_trains"); subs && !subs->empty())
            if (const std::optional<TrainKey> next = train_key_of(subs->front())) {
                const QString found = destination_walk(project, *next, diagram_id, seen, cache, clean);
                if (!found.isEmpty())
                    return done(found);
            }
    }
    const Json* m_train = project.find_master_train(key.route_id, key.direction, key.train_id);
    const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
    if (!stops || stops->empty())
        return done(QString());
    // Trailing stops without a time are skipped, so the terminal is the last stop with an arrival
    // or a departure. With times at X and Y but none at a final Z, Y is taken. If no stop has a
    // time, the last one stands.
    const Json* terminal = &stops->back();
    for (auto it = stops->rbegin(); it != stops->rend(); ++it)
        if (has_time(*it, "arrival_time") || has_time(*it, "departure_time")) {
            terminal = &*it;
            break;
        }
    return done(first_character(station_initial(project, stop_station_id(project, *terminal))));
}

} // namespace

QString get_train_destination_char(const QuorelProject& project, const std::string& route_id,
                                   const std::string& direction, const std::string& train_id,
                                   const std::string& diagram_id, std::set<TrainKey>* visited) {
    // A set passed in by the caller is extended by the walk. Passing the same set again for the
    // same train gives an empty mark, because the train then counts as already met. No cache is
    // used here, so each call walks the chain anew.
    std::set<TrainKey> own;
    bool clean = true;
    return destination_walk(project, TrainKey{route_id, direction, train_id}, diagram_id, visited ? *visited : own,
                            nullptr, clean);
}

StationTimetablePreviewDialog::StationTimetablePreviewDialog(QWidget* parent, const QuorelProject& project,
                                                             const std::string& station_id,
                                                             const std::optional<std::string>& diagram_id,
                                                             const std::optional<std::string>& initial_route_id,
                                                             const std::string& initial_direction)
    : QDialog(parent), m_project(project), m_station_id(station_id), m_diagram_id(diagram_id) {
    // Without a diagram from the caller the first in the project's order is used. If there is
    // none, the id stays unset and the board shows its message for no trains.
    if (!m_diagram_id && !project.diagrams_order.empty() && project.diagrams_order.front().is_string())
        m_diagram_id = project.diagrams_order.front().get<std::string>();

    const Json* station = find_object(project.stations, station_id);
    std::string name = station ? str_or(*station, "station_name") : std::string();
    if (name.empty())
        name = station_id;
    setWindowTitle(QString::fromStdString(name) + QStringLiteral("の時刻表"));
    setFixedSize(720, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);
    auto* kana = new QLabel(QString::fromStdString(station ? str_or(*station, "station_name_kana") : std::string()), this);
    kana->setObjectName(QStringLiteral("kana_label"));
    kana->setTextFormat(Qt::PlainText);
    kana->setAlignment(Qt::AlignCenter);
    kana->setStyleSheet(QStringLiteral("font-size: 14px; color: #555555;"));
    layout->addWidget(kana);
    auto* name_label = new QLabel(QString::fromStdString(name), this);
    name_label->setObjectName(QStringLiteral("name_label"));
    name_label->setTextFormat(Qt::PlainText);
    name_label->setAlignment(Qt::AlignCenter);
    name_label->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold;"));
    layout->addWidget(name_label);

    auto* modes = new QHBoxLayout;
    modes->setSpacing(20);
    radio_route = new QRadioButton(QStringLiteral("運行系統"), this);
    radio_line = new QRadioButton(QStringLiteral("路線"), this);
    modes->addStretch(1);
    modes->addWidget(radio_route);
    modes->addWidget(radio_line);
    modes->addStretch(1);
    layout->addLayout(modes);
    combo_target = new QComboBox(this);
    layout->addWidget(combo_target);
    layout->addSpacing(5);
    chk_non_in_service = new QCheckBox(QStringLiteral("営業列車以外も表示"), this);
    layout->addWidget(chk_non_in_service);
    layout->addStretch(1);
    tab_bar = new QTabBar(this);
    tab_bar->addTab(QStringLiteral("下り"));
    tab_bar->addTab(QStringLiteral("上り"));
    // The tab is chosen before the signals are connected, so this does not start a rebuild while
    // the text browser is still missing.
    tab_bar->setCurrentIndex(initial_direction == "inbound" ? 1 : 0);
    layout->addWidget(tab_bar);
    text_browser = new QTextBrowser(this);
    // The links hold train ids, not pages. With opening switched off the browser does not try to
    // load them and replace the board, but it still reports the press through anchorClicked.
    text_browser->setOpenLinks(false);
    text_browser->setOpenExternalLinks(false);
    text_browser->setFixedHeight(500);
    layout->addWidget(text_browser);

    // Tells whether at least one listed route or line passes the given station test; the two
    // public lookups share a signature so that either can be handed in.
    auto on_any = [this, &project](const Json& order, auto&& holds) {
        for (const Json& id : order)
            if (id.is_string() && holds(project, id.get_ref<const std::string&>(), m_station_id))
                return true;
        return false;
    };
    // The caller's route is used only if it really holds the station. Otherwise route mode is
    // preferred when some route does, then line mode, and route mode again with an empty list when
    // neither has the station.
    if (initial_route_id && is_station_in_route(project, *initial_route_id, station_id)) {
        radio_route->setChecked(true);
        initial_target_id = initial_route_id;
    } else if (on_any(project.routes_order, is_station_in_route)) {
        radio_route->setChecked(true);
    } else if (on_any(project.lines_order, is_station_in_line)) {
        radio_line->setChecked(true);
    } else {
        radio_route->setChecked(true);
    }
    // Runs once all widgets exist, since it ends by drawing the board, and before the connections
    // below, so the first fill happens exactly once.
    _populate_target_combo();

    // Both buttons report a switch; the one turned on refills the list.
    connect(radio_route, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            _populate_target_combo();
    });
    connect(radio_line, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            _populate_target_combo();
    });
    connect(combo_target, &QComboBox::currentIndexChanged, this, &StationTimetablePreviewDialog::_update_preview);
    connect(chk_non_in_service, &QCheckBox::toggled, this, &StationTimetablePreviewDialog::_update_preview);
    connect(tab_bar, &QTabBar::currentChanged, this, &StationTimetablePreviewDialog::_update_preview);
    connect(text_browser, &QTextBrowser::anchorClicked, this, &StationTimetablePreviewDialog::_on_anchor_clicked);
}

void StationTimetablePreviewDialog::_populate_target_combo() {
    {
        // Clearing, adding and selecting would each report an index change and rebuild the board
        // from a half-filled list. The signals are held back until the end of this block, and the
        // single update after it does the work.
        const QSignalBlocker blocker(combo_target);
        combo_target->clear();
        const bool route_mode = radio_route->isChecked();
        const Json& order = route_mode ? m_project.routes_order : m_project.lines_order;
        const Json& records = route_mode ? m_project.routes : m_project.lines;
        const char* name_key = route_mode ? "route_name" : "line_name";
        for (const Json& id_value : order) {
            if (!id_value.is_string())
                continue;
            const std::string& id = id_value.get_ref<const std::string&>();
            if (route_mode ? !is_station_in_route(m_project, id, m_station_id)
                           : !is_station_in_line(m_project, id, m_station_id))
                continue;
            const Json* record = find_object(records, id);
            std::string name = record ? str_or(*record, name_key) : std::string();
            if (name.empty())
                name = id;
            combo_target->addItem(QString::fromStdString(name), QString::fromStdString(id));
        }
        // An empty list needs -1, which makes _collect_trains return nothing.
        int current = combo_target->count() > 0 ? 0 : -1;
        if (initial_target_id) {
            const int found = combo_target->findData(QString::fromStdString(*initial_target_id));
            if (found >= 0)
                current = found;
        }
        combo_target->setCurrentIndex(current);
        // The route asked for at the start is used for the first fill only. Later switches of mode
        // select the first target in the list.
        initial_target_id.reset();
    }
    _update_preview();
}

std::vector<StationTimetablePreviewDialog::Departure> StationTimetablePreviewDialog::_collect_trains() const {
    std::vector<Departure> out;
    if (combo_target->currentIndex() < 0 || !m_diagram_id)
        return out;
    const std::string target = combo_target->currentData().toString().toStdString();
    const std::string& diagram_id = *m_diagram_id;
    const std::string tab_direction = tab_bar->currentIndex() == 1 ? "inbound" : "outbound";
    const bool all_trains = chk_non_in_service->isChecked();

    // Keyed by train and time, so a stop reached twice is listed once. In line mode a stop without
    // a segment id matches every segment read, and two adjoining segments can both hold the
    // station. A train that calls at 08:10 and again at 09:40 keeps both departures.
    std::set<std::pair<TrainKey, QString>> listed;
    // Types are few and trains many: each type's flag is read once.
    std::map<std::string, bool> type_in_service;
    auto in_service = [&](const Json& m_train) {
        const std::string* type_id = find_string(m_train, "train_type_id");
        if (!type_id || type_id->empty())
            return false;
        // The entry is created with a placeholder value, and the type's record is looked up only
        // when the entry is new.
        auto [it, added] = type_in_service.try_emplace(*type_id, false);
        if (added)
            it->second = is_in_service_train(m_project, m_train);
        return it->second;
    };
    // Reads the stops of one route direction; `segment` limits them to one
    // segment (stops without a segment count as on it).
    auto read_direction = [&](const std::string& route_id, const Json& route, const std::string& direction,
                              const std::string* segment) {
        // A train needs both records: the diagram's decides that it runs, the master's supplies
        // its stops. A train found in only one of them is left out.
        const Json* d_trains = diagram_trains(route, diagram_id, direction);
        const Json* masters = find_object(route, direction_train_key(direction));
        if (!d_trains || !masters)
            return;
        for (const auto& [train_id, d_train] : d_trains->items()) {
            if (is_placeholder_train(d_train))
                continue;
            const Json* m_train = find_object(*masters, train_id);
            if (!m_train)
                continue;
            if (!all_trains && !in_service(*m_train))
                continue;
            const Json* stops = find_array(*m_train, "stops");
            if (!stops)
                continue;
            for (const Json& stop : *stops) {
                // The cheap tests first: most stops are elsewhere.
                const std::string* departure = find_string(stop, "departure_time");
                if (!departure || departure->empty())
                    continue;
                const std::string* station = find_stop_station_id(m_project, stop);
                if (!station || *station != m_station_id)
                    continue;
                if (segment) {
                    const Json* seg = jsonutil::find(stop, "segment_id");
                    if (!jsonutil::is_empty(seg) &&
                        !(seg->is_string() && seg->get_ref<const std::string&>() == *segment))
                        continue;
                }
                // A time of blanks alone passes the emptiness test above and is caught here.
                // Trimming also lets the same time with and without blanks count as one in the
                // duplicate check.
                const QString time = QString::fromStdString(*departure).trimmed();
                if (time.isEmpty())
                    continue;
                TrainKey key{route_id, direction, train_id};
                // The set takes its own copy of the key, which is why the key can be moved into
                // the departure afterwards.
                if (!listed.emplace(key, time).second)
                    continue;
                Departure d;
                d.key = std::move(key);
                // Points into the project's data instead of copying the train, so a departure must
                // not be kept beyond a change to the project.
                d.master_train = m_train;
                d.time_text = time;
                out.push_back(std::move(d));
            }
        }
    };

    if (radio_route->isChecked()) {
        if (const Json* route = find_object(m_project.routes, target))
            read_direction(target, *route, tab_direction, nullptr);
    } else if (const Json* line = find_object(m_project.lines, target)) {
        // A line has no trains of its own. They are gathered from the routes, in project order,
        // through each segment that uses this line and reaches the station.
        for (const Json& id_value : m_project.routes_order) {
            const Json* route = id_value.is_string() ? find_object(m_project.routes, id_value.get<std::string>())
                                                     : nullptr;
            const Json* segments = route ? find_array(*route, "line_segments") : nullptr;
            if (!segments)
                continue;
            const std::string route_id = str_or(*route, "route_id", id_value.get<std::string>());
            for (const Json& segment : *segments) {
                if (str_or(segment, "line_id") != target)
                    continue;
                const auto pos = segment_positions(*line, segment);
                if (!pos || !segment_holds_station(*line, *pos, m_station_id))
                    continue;
                // Along the line's order on 下り, against it on 上り, whichever
                // way the route runs the segment.
                const bool forward = pos->first <= pos->second;
                // Segment (5, 2) runs against the line, so on the 下り tab forward is false while
                // the tab is outbound, and the route's inbound trains are read. Segment (2, 5)
                // gives its outbound trains on the same tab.
                const std::string direction = forward == (tab_direction == "outbound") ? "outbound" : "inbound";
                const std::string segment_id = str_or(segment, "segment_id");
                read_direction(route_id, *route, direction, &segment_id);
            }
        }
    }

    // One destination walk per start train and rebuild (a loop lists a train
    // twice); trains met on a walk without a repeat keep their result too.
    std::map<TrainKey, QString> destinations;
    // Holds only results that are valid from any start. The result of a walk that met a repeat
    // goes into destinations alone, where it serves just the train it began with.
    std::map<TrainKey, QString> walked;
    std::vector<Departure> kept;
    kept.reserve(out.size());
    for (Departure& d : out) {
        const std::optional<chart_time::TimeParts> parts = chart_time::parts_of_two_or_three(d.time_text);
        // A departure whose time cannot be read, or whose hour is outside 0 to kMaxHour, is
        // dropped here, which also limits the number of rows _build_html can draw.
        if (!parts || parts->hours < 0 || parts->hours > kMaxHour)
            continue;
        d.hour = parts->hours;
        d.minute = parts->minutes;
        d.second = parts->seconds;
        d.train_number = jsonutil::text_of(jsonutil::find(*d.master_train, "train_number"));
        const std::string type_id = str_or(*d.master_train, "train_type_id");
        const Json* type = type_id.empty() ? nullptr : find_object(m_project.train_types, type_id);
        const std::string color = type ? str_or(*type, "main_color") : std::string();
        d.type_color = QString::fromStdString(color.empty() ? "#333333" : color);
        auto [it, added] = destinations.try_emplace(d.key);
        if (added) {
            // Each start train gets an empty set and a fresh flag, so a repeat in one walk does
            // not stop later walks from storing their results.
            std::set<TrainKey> seen;
            bool clean = true;
            it->second = destination_walk(m_project, d.key, diagram_id, seen, &walked, clean);
        }
        d.destination = it->second;
        kept.push_back(std::move(d));
    }
    // Compares numbers, not text, so 9:50 comes before 10:05. Seconds decide within a minute and
    // the train number after that; full ties keep the order in which they were collected.
    std::stable_sort(kept.begin(), kept.end(), [](const Departure& a, const Departure& b) {
        return std::tie(a.hour, a.minute, a.second, a.train_number) <
               std::tie(b.hour, b.minute, b.second, b.train_number);
    });
    return kept;
}

QString StationTimetablePreviewDialog::_build_html(const std::vector<Departure>& departures) const {
    // Besides showing the message, this return guards the calls to front and back below, which
    // need at least one departure.
    if (departures.empty())
        return QStringLiteral(
            "<html><body style=\"margin:0px\"><table width=\"100%\" height=\"250\" cellspacing=\"0\" cellpadding=\"0\">"
            "<tr><td height=\"250\" align=\"center\" valign=\"middle\" style=\"color:#888888; font-size:18px;"
            " font-family:sans-serif\">該当する列車はありません</td></tr></table></body></html>");
    const Json* diagram = m_diagram_id ? find_object(m_project.diagrams, *m_diagram_id) : nullptr;
    std::string even = diagram ? str_or(*diagram, "background_color") : std::string();
    if (even.empty())
        even = "#cccccc";
    const QString even_color = html_escape(QString::fromStdString(even));

    QString html = QStringLiteral(
        "<html><head><style>"
        "body { margin:0px; font-family:sans-serif; }"
        "table { border-collapse:collapse; font-size:18px; font-family:sans-serif; }"
        "td.hour_col { background-color:#888888; color:#ffffff; font-weight:bold; text-align:center;"
        " vertical-align:top; padding:4px 0px; }"
        "td.train_col { vertical-align:middle; padding:4px 8px; }"
        "a { text-decoration:none; white-space:nowrap; }"
        "</style></head><body>"
        "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">");
    // The sorted input makes the first and last elements the range of hours. Hours in between get
    // a row even without trains: departures at 5 and 7 also draw an empty row for 6.
    const long long first_hour = departures.front().hour;
    const long long last_hour = departures.back().hour;
    // Moves forward through the list once, across all rows. With unsorted input it would stop at
    // the first departure out of order and leave the rest undrawn.
    std::size_t next = 0;
    for (long long hour = first_hour; hour <= last_hour; ++hour) {
        QStringList items;
        for (; next < departures.size() && departures[next].hour == hour; ++next) {
            const Departure& d = departures[next];
            // The order of the three parts must match what _on_anchor_clicked reads back.
            const QString href = html_escape(QString::fromStdString(d.key.route_id + "/" + d.key.direction + "/" +
                                                                    d.key.train_id));
            // The texts are filled in by one arg call, so a percent sign and digit inside a
            // destination is not taken for a placeholder. The minute is padded to two digits, so 5
            // shows as 05.
            items << QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none; white-space:nowrap\">"
                                    "%3<span style=\"font-size:12px\">%4</span></a>")
                         .arg(href, html_escape(d.type_color), QStringLiteral("%1").arg(d.minute, 2, 10, QLatin1Char('0')),
                              html_escape(d.destination));
        }
        // The shade follows the hour itself, not the row's place, so hour 6 has the diagram's
        // colour whichever hour the board starts with.
        html += QStringLiteral("<tr><td class=\"hour_col\" width=\"40\">%1</td>"
                               "<td class=\"train_col\" bgcolor=\"%2\">%3</td></tr>")
                    .arg(QString::number(hour), hour % 2 == 0 ? even_color : QStringLiteral("#ffffff"),
                         items.join(QStringLiteral("&nbsp; ")));
    }
    return html + QStringLiteral("</table></body></html>");
}

void StationTimetablePreviewDialog::_update_preview() {
    text_browser->setHtml(_build_html(_collect_trains()));
}

void StationTimetablePreviewDialog::_on_anchor_clicked(const QUrl& url) {
    // The URL class may have percent-encoded characters of the ids, so they are decoded before the
    // split. A link that does not give exactly three parts is ignored.
    const QStringList parts = QUrl::fromPercentEncoding(url.toEncoded()).split('/');
    if (parts.size() != 3)
        return;
    TrainDetailPreviewDialog dialog(this, m_project, parts[0].toStdString(), parts[1].toStdString(),
                                    parts[2].toStdString());
    dialog_hooks::exec_dialog(dialog);
}
