/*
 * Shows one operation as a column running from leaving the depot to returning to it, with its
 * trains and stablings in time order between and the distance run above. The constructor settles
 * the operation's id and creates the scroll area; _build_content then refreshes the operation's
 * record, has _collect_assigned_trains turn it into rows and a distance, and swaps the finished
 * widget in. Clicking a train row opens that train, and the edit button runs the editor and calls
 * _build_content again, so the record must be refreshed before the rows are collected.
 */
#include "previews/operation_detail.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/project_window.h"
#include "common/widgets.h"
#include "core/chart_time.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/operation.h"
#include "previews/train_detail.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::str_or;

namespace operation_detail {

// Pads hours and minutes to two digits and drops seconds, so "7:5:30" gives "07:05". Hours are not
// wrapped at 24: "25:10" stays as it is. Text without a colon is returned unchanged, while an
// empty value or parts that are not numbers give "--:--".
QString _format_time_hhmm(const Json* time_text) {
    if (jsonutil::is_empty(time_text))
        return QStringLiteral("--:--");
    const QString text = QString::fromStdString(jsonutil::text_of(time_text));
    const QStringList parts = text.split(':');
    if (parts.size() < 2)
        return text;
    const std::optional<long long> h = jsonutil::parse_int(parts[0]);
    const std::optional<long long> m = jsonutil::parse_int(parts[1]);
    if (!h || !m)
        return QStringLiteral("--:--");
    return QStringLiteral("%1:%2").arg(*h, 2, 10, QLatin1Char('0')).arg(*m, 2, 10, QLatin1Char('0'));
}

std::optional<long long> _time_to_seconds(const Json* time_text) {
    return chart_time::seconds_of_two_or_three(time_text);
}

} // namespace operation_detail

using operation_detail::_format_time_hhmm;
using operation_detail::_time_to_seconds;

namespace {

// Sort key in seconds for an entry whose time cannot be read. It is one more than the 86400
// seconds of a day, so such an entry falls behind any time up to 24:00:00.
constexpr long long kNoTime = 86401;

// Points into the project rather than at a copy. The constructor relies on this when it compares
// record addresses. Null when the diagram or its operations are missing.
const Json* diagram_operations(const QuorelProject& project, const std::string& diagram_id) {
    const Json* diagram = find_object(project.diagrams, diagram_id);
    return diagram ? find_object(*diagram, "operations") : nullptr;
}

// One train or stabling before sorting and merging.
struct Entry {
    // A stabling fills only this flag, sort_time and stabling_html. Its train number stays empty,
    // which also decides its place among entries of equal time.
    bool stabling = false;
    long long sort_time = kNoTime;
    std::string train_number;
    std::string train_type_id;
    TrainKey key;
    std::vector<std::string> subsequent_ids;
    QString type_name;
    QString type_color;
    QString first_initial;
    QString last_initial;
    QString departure;
    QString arrival;
    QString stabling_html;
};

// An empty or unreadable colour gives the fallback; a readable one is rewritten by QColor, so
// "red" becomes "#ff0000".
QString label_css_color(const std::string& stored, const char* fallback) {
    // Only a colour goes into the style sheet, never other text from the file.
    const QColor color(QString::fromStdString(stored.empty() ? std::string(fallback) : stored));
    return color.isValid() ? color.name() : QString::fromLatin1(fallback);
}

} // namespace

OperationDetailPreviewDialog::OperationDetailPreviewDialog(QWidget* parent, QuorelProject& project,
                                                           const std::string& diagram_id, const Json& operation,
                                                           const std::optional<std::string>& operation_id,
                                                           const std::optional<std::string>& group_id)
    : QDialog(parent),
      m_project(project),
      m_diagram_id(diagram_id),
      m_operation(operation),
      m_operation_id(operation_id),
      m_group_id(group_id) {
    // Finds the id by address, not by content: an equal copy of the record would not match, and
    // the id would stay unset. The parameter is compared because m_operation is a copy with an
    // address of its own.
    if (!m_operation_id) {
        // The caller handed the diagram's own record: its key is the id.
        if (const Json* ops = diagram_operations(m_project, m_diagram_id))
            for (const auto& [id, record] : ops->items())
                if (&record == &operation) {
                    m_operation_id = id;
                    break;
                }
    }
    setFixedSize(480, 640);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll);
    _build_content();
}

// The station mapped to the entry id wins; the station id given with the stop serves only when the
// mapping is missing or empty. A station without an initial shows as "？", so the row keeps its
// shape.
QString OperationDetailPreviewDialog::_get_station_initial_or_first_char(const std::string& station_entry_id,
                                                                        const std::string& fallback_station_id) const {
    std::string station_id = fallback_station_id;
    if (const std::string* s = jsonutil::find_string(m_project.station_entry_to_station_id, station_entry_id);
        s && !s->empty())
        station_id = *s;
    const QString initial = first_character(station_initial(m_project, station_id));
    return initial.isEmpty() ? QStringLiteral("？") : initial;
}

// Works in four steps: gather trains and stablings as entries, sort them by time, group trains
// that continue into each other, and write one row for each group. Without an operation id the
// result has no rows, not even stablings, although those come from m_operation itself.
OperationDetailPreviewDialog::Collected OperationDetailPreviewDialog::_collect_assigned_trains() const {
    Collected result;
    if (!m_operation_id)
        return result;
    const std::string& op_id = *m_operation_id;

    // Maps a station entry id to its kilometre value, across all lines. The pointers refer to the
    // project's own data, which is not changed while they are in use. An entry without the field
    // is kept as null, and km_of reports it as having no value.
    std::map<std::string, const Json*> kilometres;
    for (const Json& line : m_project.lines)
        if (const Json* entries = find_array(line, "station_entries"))
            for (const Json& entry : *entries)
                if (const std::string* id = jsonutil::find_string(entry, "station_entry_id"))
                    kilometres[*id] = jsonutil::find(entry, "operating_kilometers");
    auto km_of = [&kilometres](const Json& stop) -> std::optional<double> {
        const std::string* id = jsonutil::find_string(stop, "station_entry_id");
        const auto it = id ? kilometres.find(*id) : kilometres.end();
        if (it == kilometres.end() || !it->second || !it->second->is_number())
            return std::nullopt;
        return it->second->get<double>();
    };

    // Starts at zero, not empty, so an operation without trains shows 0.0 km. Empty means the
    // total cannot be known, and once reset it stays empty for the remaining trains.
    std::optional<double> distance = 0.0;
    std::vector<Entry> entries;
    for (const TrainRef& ref : m_project.operation_train_lookup.refs(m_diagram_id, op_id)) {
        const std::string route_id = ref.route_id;
        const std::string direction = ref.direction;
        const std::string train_id = ref.train_id;
        const Json* m_train = m_project.find_master_train(route_id, direction, train_id);
        const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
        // A train without a master record or stops gets no row and leaves the distance untouched.
        // The check also guards front and back below, which need at least one stop.
        if (!stops || stops->empty())
            continue;
        const Json& first = stops->front();
        const Json& last = stops->back();
        // The first stop may hold only an arrival and the last only a departure, so each falls
        // back to the stop's other time.
        const Json* departure = jsonutil::find(first, "departure_time");
        if (jsonutil::is_empty(departure))
            departure = jsonutil::find(first, "arrival_time");
        const Json* arrival = jsonutil::find(last, "arrival_time");
        if (jsonutil::is_empty(arrival))
            arrival = jsonutil::find(last, "departure_time");

        Entry e;
        e.key = TrainKey{route_id, direction, train_id};
        e.sort_time = _time_to_seconds(departure).value_or(kNoTime);
        e.train_number = jsonutil::text_of(jsonutil::find(*m_train, "train_number"));
        e.train_type_id = str_or(*m_train, "train_type_id");
        // The trains that follow are read from the diagram's record of this train, while number,
        // type and stops come from the master train.
        if (const Json* d_train = m_project.find_diagram_train(route_id, m_diagram_id, direction, train_id))
            if (const Json* subs = find_array(*d_train, "subsequent_trains"))
                for (const Json& sub : *subs)
                    if (const std::string* id = jsonutil::find_string(sub, "train_id"))
                        e.subsequent_ids.push_back(*id);
        const Json* type = e.train_type_id.empty() ? nullptr : find_object(m_project.train_types, e.train_type_id);
        e.type_name = type ? QString::fromStdString(str_or(*type, "train_type_short_name")) : QString();
        const std::string color = type ? str_or(*type, "main_color") : std::string();
        e.type_color = QString::fromStdString(color.empty() ? "#333333" : color);
        e.first_initial = _get_station_initial_or_first_char(str_or(first, "station_entry_id"),
                                                            str_or(first, "station_id"));
        e.last_initial = _get_station_initial_or_first_char(str_or(last, "station_entry_id"), str_or(last, "station_id"));
        e.departure = _format_time_hhmm(departure);
        e.arrival = _format_time_hhmm(arrival);

        if (distance) {
            // Kilometres per segment, the segments in the order the train meets them.
            std::vector<std::string> order;
            // Holds the first and last stop of each segment: a new segment starts with both set to
            // the same stop, and later stops move the second. Stops at 10.0, 12.5 and 15.2 km in
            // one segment and 0.0 and 3.1 km in the next give 5.2 + 3.1 = 8.3 km. A segment with
            // one stop adds nothing.
            std::map<std::string, std::pair<const Json*, const Json*>> ends;
            for (const Json& stop : *stops) {
                const std::string segment = str_or(stop, "segment_id");
                auto [it, added] = ends.try_emplace(segment, &stop, &stop);
                if (added)
                    order.push_back(segment);
                else
                    it->second.second = &stop;
            }
            double train_km = 0.0;
            for (const std::string& segment : order) {
                const std::optional<double> a = km_of(*ends[segment].first);
                const std::optional<double> b = km_of(*ends[segment].second);
                // One unknown end makes the total of the whole operation unknown, because a
                // partial sum would look like a real distance. The train still gets its row.
                if (!a || !b) {
                    distance.reset();
                    break;
                }
                // The absolute value lets trains running towards lower kilometres count the same
                // as the others.
                train_km += std::fabs(*b - *a);
            }
            // The loop above may have reset the distance, and an empty optional must not be
            // dereferenced.
            if (distance)
                *distance += train_km;
        }
        entries.push_back(std::move(e));
    }

    if (const Json* stablings = find_array(m_operation, "temporary_stabling_events")) {
        for (const Json& s : *stablings) {
            Entry e;
            e.stabling = true;
            e.sort_time = _time_to_seconds(jsonutil::find(s, "start_time")).value_or(kNoTime);
            const bool exchange = jsonutil::is_true(jsonutil::find(s, "formations_can_changed"));
            // Passing the texts to a single arg call replaces the markers in one pass, so a "%2"
            // inside a location name is not taken for a marker.
            e.stabling_html = QStringLiteral("<b>%1</b><span style=\"color:%2\">待機</span>&nbsp;&nbsp;%3 〜 %4")
                                  .arg(html_escape(jsonutil::text_of(jsonutil::find(s, "stabled_location"))),
                                       exchange ? QStringLiteral("#cc3333") : QStringLiteral("#666666"),
                                       html_escape(_format_time_hhmm(jsonutil::find(s, "start_time"))),
                                       html_escape(_format_time_hhmm(jsonutil::find(s, "end_time"))));
            entries.push_back(std::move(e));
        }
    }

    // At equal times the train number decides, compared as text: "1001" comes before "999". A
    // stabling's empty number puts it ahead of a numbered train starting at the same moment.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.sort_time, a.train_number) < std::tie(b.sort_time, b.train_number);
    });

    // Trains of one number and type that continue into each other share a row.
    std::vector<std::vector<const Entry*>> groups;
    // The groups hold pointers into entries, so entries must already be sorted and must not grow
    // or be reordered from here on.
    for (const Entry& e : entries) {
        if (!e.stabling && !groups.empty() && !groups.back().front()->stabling) {
            // Each train is compared with the last one of the group, not the first, so A followed
            // by B followed by C becomes a single row. A stabling or an unrelated train sorted
            // between them ends the group.
            const Entry& prev = *groups.back().back();
            if (prev.train_type_id == e.train_type_id && prev.train_number == e.train_number &&
                std::find(prev.subsequent_ids.begin(), prev.subsequent_ids.end(), e.key.train_id) !=
                    prev.subsequent_ids.end()) {
                groups.back().push_back(&e);
                continue;
            }
        }
        groups.push_back({&e});
    }

    for (const std::vector<const Entry*>& group : groups) {
        const Entry& first = *group.front();
        if (first.stabling) {
            result.rows.push_back(Row{first.stabling_html, std::nullopt});
            continue;
        }
        // A merged row joins the start of its first train to the end of its last: 08:10 to 08:40
        // and 08:42 to 09:15 show as 08:10 → 09:15. Its click target is the first train.
        const Entry& last = *group.back();
        const QString html =
            QStringLiteral("<b><span style=\"color:%1\">%2 %3</span></b>&nbsp;&nbsp;%4 %5 → %6 %7")
                .arg(html_escape(first.type_color), html_escape(first.type_name), html_escape(first.train_number),
                     html_escape(first.first_initial), html_escape(first.departure), html_escape(last.arrival),
                     html_escape(last.last_initial));
        result.rows.push_back(Row{html, first.key});
    }
    result.distance = distance;
    return result;
}

// The location, track and time arguments are keys into m_operation. Location "A", track "3" and
// time "5:30" with the start mark give ○ A(3)出庫 05:30; without a track the brackets are left out.
// Values from the record are escaped, as the result is shown as rich text.
QString OperationDetailPreviewDialog::depot_html(const char* mark, const char* location, const char* track,
                                                 const char* time, const char* word) const {
    QString place = html_escape(jsonutil::text_of(jsonutil::find(m_operation, location)));
    if (const Json* t = jsonutil::find(m_operation, track); !jsonutil::is_empty(t))
        place += QStringLiteral("(") + html_escape(jsonutil::text_of(t)) + ')';
    return QStringLiteral("%1 <b>%2%3</b> %4")
        .arg(QString::fromUtf8(mark), place, QString::fromUtf8(word),
             html_escape(_format_time_hhmm(jsonutil::find(m_operation, time))));
}

QString OperationDetailPreviewDialog::start_label_html() const {
    return depot_html("○", "start_location", "start_track", "start_time", "出庫");
}

QString OperationDetailPreviewDialog::end_label_html() const {
    return depot_html("△", "end_location", "end_track", "end_time", "入庫");
}

// A missing car count shows as 0, whereas an unknown distance shows as "---.-", which keeps it
// apart from a real 0.0.
QString OperationDetailPreviewDialog::car_count_html(const std::optional<double>& distance) const {
    auto count = [this](const char* key) {
        return QString::number(jsonutil::int_value(jsonutil::find(m_operation, key)).value_or(0));
    };
    return QStringLiteral("%1両 <span style=\"font-size:12px\">(最小%2 〜 最大%3両)&nbsp;&nbsp;走行距離</span> %4km")
        .arg(count("car_count"), count("min_car_count"), count("max_car_count"),
             distance ? QString::number(*distance, 'f', 1) : QStringLiteral("---.-"));
}

void OperationDetailPreviewDialog::_build_content() {
    // Replaces the copy with the project's current record, since the editor may have changed it.
    // If the record is no longer found, the previous copy stays on show.
    if (m_operation_id)
        if (const Json* ops = diagram_operations(m_project, m_diagram_id))
            if (const Json* fresh = find_object(*ops, *m_operation_id))
                m_operation = *fresh;

    const Collected collected = _collect_assigned_trains();
    const QString number = QString::fromStdString(jsonutil::text_of(jsonutil::find(m_operation, "operation_number")));
    setWindowTitle(number + QStringLiteral(" 運用の詳細情報"));

    // Created without a parent; the setWidget call at the end hands it to the scroll area, which
    // then owns it and its labels.
    auto* content = new QWidget;
    content->setProperty("class", "scroll_content");
    content->setAttribute(Qt::WA_StyledBackground, true);
    content->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"
                                          "QLabel[class=\"down_arrow\"] { color: #cccccc; font-size: 12px; }"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 30);
    layout->setSpacing(6);

    auto* title = new QLabel(number + QStringLiteral(" 運用"), content);
    title->setObjectName(QStringLiteral("title_label"));
    // Plain text keeps characters such as angle brackets in the operation number from being read
    // as rich text.
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(40);
    title->setStyleSheet(QStringLiteral("background-color: %1; font-size: 20px; font-weight: bold;")
                             .arg(label_css_color(str_or(m_operation, "main_color"), "#ffffff")));
    layout->addWidget(title);

    auto* cars = new QLabel(car_count_html(collected.distance), content);
    cars->setObjectName(QStringLiteral("car_count_label"));
    cars->setTextFormat(Qt::RichText);
    cars->setAlignment(Qt::AlignCenter);
    cars->setStyleSheet(QStringLiteral("color: #666666; font-size: 14px;"));
    layout->addWidget(cars);

    auto* edit = new QPushButton(QStringLiteral("この運用を編集"), content);
    edit->setObjectName(QStringLiteral("edit_button"));
    edit->setFixedHeight(30);
    edit->setCursor(Qt::PointingHandCursor);
    connect(edit, &QPushButton::clicked, this, &OperationDetailPreviewDialog::_open_editor);
    layout->addWidget(edit);

    // Takes the label from the caller so that plain and clickable labels share one setup. The html
    // must already be escaped.
    auto rich_label = [content](const QString& html, QLabel* label) {
        label->setParent(content);
        label->setTextFormat(Qt::RichText);
        label->setText(html);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedHeight(24);
        return label;
    };
    auto arrow = [content, layout]() {
        auto* down = new QLabel(QStringLiteral("▼"), content);
        // The value must match the class selector in the content's style sheet, which gives the
        // arrow its colour and size.
        down->setProperty("class", "down_arrow");
        down->setAlignment(Qt::AlignCenter);
        down->setFixedHeight(12);
        layout->addWidget(down);
    };

    QLabel* start = rich_label(start_label_html(), new QLabel);
    start->setObjectName(QStringLiteral("start_label"));
    layout->addWidget(start);
    arrow();
    // One arrow follows the start label and one follows each row, so three rows give four arrows
    // and no rows leave a single arrow between start and end.
    for (const Row& row : collected.rows) {
        if (row.target) {
            auto* label = new ClickableColorLabel;
            rich_label(row.html, label);
            label->setObjectName(QStringLiteral("train_row"));
            // Copied for the lambda, because the row belongs to a local result that is gone by the
            // time the label is clicked.
            const TrainKey key = *row.target;
            connect(label, &ClickableColorLabel::clicked, this, [this, key]() { open_train(key); });
            layout->addWidget(label);
        } else {
            QLabel* label = rich_label(row.html, new QLabel);
            label->setObjectName(QStringLiteral("stabling_row"));
            layout->addWidget(label);
        }
        arrow();
    }
    QLabel* end = rich_label(end_label_html(), new QLabel);
    end->setObjectName(QStringLiteral("end_label"));
    layout->addWidget(end);
    layout->addStretch(1);

    // The editor button that led here sits in the old content: setWidget would
    // delete it while its handler still runs.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    // Comes after the layout is filled, so the scroll area sizes a complete widget. On the first
    // build there was no old content to take out.
    m_scroll->setWidget(content);
}

void OperationDetailPreviewDialog::open_train(const TrainKey& key) {
    TrainDetailPreviewDialog dialog(this, m_project, key.route_id, key.direction, key.train_id);
    dialog_hooks::exec_dialog(dialog);
}

void OperationDetailPreviewDialog::_open_editor() {
    // The editor is opened over this dialog's parent, the same widget that is tested below for
    // being a project window.
    QWidget* parent = parentWidget();
    {
        VehicleOperationEditorDialog editor(parent, m_project, m_diagram_id, m_group_id, m_operation_id);
        dialog_hooks::exec_dialog(editor);
    }
    // The inner block has destroyed the editor by now. With a null parent or one of another type
    // the cast gives null and the combo update is skipped; the content is rebuilt either way,
    // whatever the editor's result.
    if (ProjectWindow* window = dynamic_cast<ProjectWindow*>(parent))
        window->_update_op_group_combo();
    _build_content();
}
