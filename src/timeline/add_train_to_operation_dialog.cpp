/*
 * Offers the trains of one diagram that can take an operation and writes that operation into the
 * chosen train's "operations" array. The constructor reads and sorts the eligible trains once into
 * `prepared`; typing a filter or toggling the box only picks from that vector and rebuilds the
 * list. Each row carries ids, and OK uses them to find the train in the project again instead of
 * keeping pointers into its JSON. When the train already has operations, a second modal dialog
 * supplies the insertion index. The change then goes to the JSON, the history and the project's
 * operation lookup, in that order.
 */
#include "timeline/add_train_to_operation_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"

using jsonutil::find_array;
using jsonutil::find_object;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The first of the two keys that holds a time, else the second.
const Json* time_of(const Json& stop, const char* first, const char* second) {
    const Json* value = jsonutil::find(stop, first);
    // The second value is returned even when it is empty or missing, so callers must cope with a
    // null pointer; _format_time_hhmm turns it into "--:--".
    return jsonutil::is_empty(value) ? jsonutil::find(stop, second) : value;
}

// The column order of a direction of a diagram's block: its order list, else
// the key order of its train map.
std::vector<std::string> column_order(const Json& block, const std::string& direction_key, const Json& d_trains) {
    std::vector<std::string> ids;
    // The ids are passed on as listed, unchecked against d_trains. _prepare_candidates skips an id
    // that has no train, and a train that the order list leaves out is not offered.
    if (const Json* order = find_array(block, direction_key + "_order")) {
        for (const Json& id : *order)
            ids.push_back(jsonutil::text_of(id));
    } else {
        for (const auto& [id, d_train] : d_trains.items()) {
            (void)d_train;
            ids.push_back(id);
        }
    }
    return ids;
}

bool names_operation(const Json* ops, const std::string& op_id) {
    // A train without an operations array arrives here as null and names nothing.
    if (!ops)
        return false;
    const std::vector<std::string> ids = operation_ids_of(*ops);
    return std::find(ids.begin(), ids.end(), op_id) != ids.end();
}


} // namespace

namespace assignment {

QString _format_time_hhmm(const Json* time) {
    if (jsonutil::is_empty(time))
        return QStringLiteral("--:--");
    const QString text = qs(jsonutil::text_of(time));
    const QStringList parts = text.split(u':');
    // Parts after the second are ignored and both numbers are padded: "7:5:30" gives "07:05". "7"
    // has a single part, so h and m stay unset and the text itself is shown. Hours are not
    // wrapped, so "25:10" stays "25:10".
    const std::optional<long long> h = parts.size() >= 2 ? jsonutil::parse_int(parts[0]) : std::nullopt;
    const std::optional<long long> m = parts.size() >= 2 ? jsonutil::parse_int(parts[1]) : std::nullopt;
    if (!h || !m)
        return jsonutil::first_characters(text, 5);
    return QStringLiteral("%1:%2").arg(*h, 2, 10, QLatin1Char('0')).arg(*m, 2, 10, QLatin1Char('0'));
}

QString coupling_label(const QuorelProject* project, const std::string& diagram_id, const Json& entry) {
    // A formation entry is either a bare operation id or an object that holds one under
    // "operation_id"; both forms occur in the same kind of list. Each lookup below accepts a null
    // from the one before, so a missing project, diagram or record ends in the id and "?".
    const std::string op_id =
        entry.is_string() ? entry.get<std::string>() : jsonutil::text_of(jsonutil::find(entry, "operation_id"));
    const Json* diagram = project ? find_object(project->diagrams, diagram_id) : nullptr;
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    const Json* record = operations ? find_object(*operations, op_id) : nullptr;
    const Json* number = record ? jsonutil::find(*record, "operation_number") : nullptr;
    const Json* cars = record ? jsonutil::find(*record, "car_count") : nullptr;
    const QString shown_number = number && !number->is_null() ? qs(jsonutil::text_of(*number)) : qs(op_id);
    const QString shown_cars = cars && !cars->is_null() ? qs(jsonutil::text_of(*cars)) : QStringLiteral("?");
    return shown_number + QStringLiteral(" (") + shown_cars + QStringLiteral("両)");
}

} // namespace assignment

// ---------------------------------------------------------------------------
// AddTrainToOperationDialog

AddTrainToOperationDialog::AddTrainToOperationDialog(QWidget* parent, QuorelProject* project, std::string diagram_id,
                                                     std::string target_op_id, int start_m,
                                                     std::optional<std::string> prev_last_station_id,
                                                     HistoryManager* history_manager)
    : QDialog(parent),
      m_project(project),
      m_diagram_id(std::move(diagram_id)),
      m_target_op_id(std::move(target_op_id)),
      m_start_m(start_m),
      m_prev_last_station_id(std::move(prev_last_station_id)),
      m_history_manager(history_manager) {
    setWindowTitle(QStringLiteral("列車の登録"));
    setFixedSize(300, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    txt_search = new QLineEdit(this);
    txt_search->setPlaceholderText(QStringLiteral("列車番号で絞り込み"));
    layout->addWidget(txt_search);
    list_trains = new QListWidget(this);
    // The item text is the candidate's row_html, which the default delegate would draw with its
    // tags visible.
    list_trains->setItemDelegate(new HtmlDelegate(list_trains));
    layout->addWidget(list_trains);
    chk_show_assigned = new QCheckBox(QStringLiteral("既に運用を割り当て済みの列車も表示する"), this);
    layout->addWidget(chk_show_assigned);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    chk_reversed = new QCheckBox(QStringLiteral("方反"), this);
    layout->addWidget(chk_reversed);
    btn_ok = add_ok_cancel_row(*layout, *this);

    // The order matters: the refresh reads the search field, the box and the list, so these must
    // exist, and it picks from `prepared`, which must be filled first.
    _prepare_candidates();
    _refresh_train_list();
    connect(txt_search, &QLineEdit::textChanged, this, &AddTrainToOperationDialog::_refresh_train_list);
    connect(chk_show_assigned, &QCheckBox::toggled, this, &AddTrainToOperationDialog::_refresh_train_list);
    connect(btn_ok, &QPushButton::clicked, this, &AddTrainToOperationDialog::_on_ok_clicked);
    // Both signals end in the same slot, which reads the list's current row and not the item that
    // the signal passes.
    connect(list_trains, &QListWidget::itemDoubleClicked, this, &AddTrainToOperationDialog::_on_ok_clicked);
}

// Joins the two records of a train: d_train, the diagram's, gives only the operations, while
// m_train, the route's, gives number, type and stops. m_project must not be null. first_dep and
// last_arr stay 0 here; _prepare_candidates sets them from the times it has already computed.
AssignmentCandidate AddTrainToOperationDialog::read_candidate(const std::string& route_id,
                                                              const std::string& direction_key,
                                                              const std::string& train_id, const Json& d_train,
                                                              const Json& m_train) const {
    AssignmentCandidate c;
    c.route_id = route_id;
    c.direction_key = direction_key;
    c.train_id = train_id;
    c.train_number = qs(jsonutil::text_of(jsonutil::find(m_train, "train_number")));
    c.train_type_id = jsonutil::text_of(jsonutil::find(m_train, "train_type_id"));
    const Json* ops = find_array(d_train, "operations");
    c.assigned = ops && !ops->empty();
    const Json& stops = *find_array(m_train, "stops");  // not empty: the caller checked
    const Json& first = stops.front();
    const Json& last = stops.back();
    c.first_station_id = stop_station_id(*m_project, first);
    c.last_station_id = stop_station_id(*m_project, last);
    // The first stop shows its departure and the last its arrival, each with the other time as
    // fallback. A first stop that has only an arrival of "9:30" therefore shows "09:30".
    c.first_time_hhmm = assignment::_format_time_hhmm(time_of(first, "departure_time", "arrival_time"));
    c.last_time_hhmm = assignment::_format_time_hhmm(time_of(last, "arrival_time", "departure_time"));

    const Json* type = c.train_type_id.empty() ? nullptr : find_object(m_project->train_types, c.train_type_id);
    // The colour enters the style attribute without escaping, so it goes through colour_name_or
    // with a fixed fallback. A train without a known type passes an empty string.
    const QString colour = colour_name_or(type ? qs(jsonutil::text_of(jsonutil::find(*type, "main_color"))) : QString(),
                                          QStringLiteral("#333333"));
    // The number and the initials are the user's text, and so is a time that
    // does not read (shown as typed): all go in escaped.
    c.row_html = QStringLiteral("<span style='color:") + colour + QStringLiteral("; font-weight:bold;'>") +
                 html_escape(c.train_number) + QStringLiteral("</span> <span style='color:#888888;'>") +
                 html_escape(station_initial(*m_project, c.first_station_id)) + html_escape(c.first_time_hhmm) +
                 QStringLiteral(" - ") + html_escape(c.last_time_hhmm) +
                 html_escape(station_initial(*m_project, c.last_station_id)) + QStringLiteral("</span>");
    return c;
}

// Walks the routes in routes_order, inbound before outbound, and matches each train of the
// diagram's block with the route's train of the same id. A train needs both records, at least one
// stop and at least one readable time to be kept.
void AddTrainToOperationDialog::_prepare_candidates() {
    prepared.clear();
    const Json* diagram = m_project ? find_object(m_project->diagrams, m_diagram_id) : nullptr;
    if (!diagram)
        return;
    for (const Json& route_id_value : m_project->routes_order) {
        const std::string route_id = jsonutil::text_of(route_id_value);
        const Json* route = find_object(m_project->routes, route_id);
        const Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
        const Json* block = blocks ? find_object(*blocks, m_diagram_id) : nullptr;
        if (!block)
            continue;
        for (const std::string key : {"inbound_trains", "outbound_trains"}) {
            const Json* d_trains = find_object(*block, key);
            const Json* masters = find_object(*route, key);
            if (!d_trains || !masters)
                continue;
            for (const std::string& train_id : column_order(*block, key, *d_trains)) {
                const Json* d_train = find_object(*d_trains, train_id);
                const Json* m_train = find_object(*masters, train_id);
                if (!d_train || !m_train || d_train->empty() || m_train->empty() || is_placeholder_train(*d_train))
                    continue;
                // A train that already works the target operation is left out here, not in the
                // filter, so even the box for assigned trains does not bring it back as a second
                // entry of the same operation.
                if (names_operation(find_array(*d_train, "operations"), m_target_op_id))
                    continue;
                const Json* stops = find_array(*m_train, "stops");
                if (!stops || stops->empty())
                    continue;
                // The span covers both times of all stops, not just the two ends. If minutes_of
                // gives 605, 620 and 640, earliest is 605 and latest 640; with m_start_m at 610
                // the train is dropped, although its later stops lie after that.
                std::optional<long long> earliest, latest;
                for (const Json& stop : *stops)
                    for (const char* time_key : {"arrival_time", "departure_time"})
                        if (const std::optional<long long> m = chart_time::minutes_of(jsonutil::find(stop, time_key))) {
                            earliest = earliest ? std::min(*earliest, *m) : *m;
                            latest = latest ? std::max(*latest, *m) : *m;
                        }
                // latest is set whenever earliest is, so this one check covers both dereferences
                // below. A train that begins exactly at m_start_m stays.
                if (!earliest || *earliest < m_start_m)
                    continue;
                AssignmentCandidate c = read_candidate(route_id, key, train_id, *d_train, *m_train);
                c.first_dep = *earliest;
                c.last_arr = *latest;
                prepared.push_back(std::move(c));
            }
        }
    }
    // The order does not depend on the filter or the box, so it is taken once;
    // picking from it keeps it.
    auto rank = [this](const AssignmentCandidate& c) {
        // The flag is compared before the time: a train from the preceding station at 700 ranks
        // (0, 700) and comes ahead of one from elsewhere at 620 with (1, 620). Without a preceding
        // station each flag is 1 and time alone decides.
        return std::pair(m_prev_last_station_id && *m_prev_last_station_id == c.first_station_id ? 0 : 1, c.first_dep);
    };
    // Stable, so trains of equal rank keep the route, direction and column order in which they
    // were read.
    std::stable_sort(prepared.begin(), prepared.end(),
                     [&rank](const AssignmentCandidate& a, const AssignmentCandidate& b) { return rank(a) < rank(b); });
}

std::vector<AssignmentCandidate> AddTrainToOperationDialog::_collect_candidate_trains() const {
    std::vector<AssignmentCandidate> out;
    const QString filter = txt_search->text().trimmed();
    const bool show_assigned = chk_show_assigned->isChecked();
    for (const AssignmentCandidate& c : prepared) {
        // The limit counts accepted rows, so trains that the filter rejects use up none of the
        // places.
        if (out.size() >= static_cast<std::size_t>(MAX_LISTED))
            break;
        if (c.assigned && !show_assigned)
            continue;
        // Matches from the start of the number and respects case: "12" finds "123M" but not
        // "512M". An empty or blank filter accepts all numbers.
        if (!filter.isEmpty() && !c.train_number.startsWith(filter, Qt::CaseSensitive))
            continue;
        out.push_back(c);
    }
    return out;
}

void AddTrainToOperationDialog::_refresh_train_list() {
    // Keeps the list from emitting its own signals for the half-built states between clear() and
    // the final selection.
    const QSignalBlocker blocker(list_trains);
    list_trains->clear();
    for (const AssignmentCandidate& c : _collect_candidate_trains()) {
        auto* item = new QListWidgetItem(c.row_html);
        QVariantMap data;
        data[QStringLiteral("route_id")] = qs(c.route_id);
        data[QStringLiteral("direction")] = qs(c.direction_key);
        data[QStringLiteral("train_id")] = qs(c.train_id);
        data[QStringLiteral("train_number")] = c.train_number;
        // A missing type is stored as an invalid QVariant, which a reader can tell from an empty
        // string.
        data[QStringLiteral("train_type_id")] = c.train_type_id.empty() ? QVariant() : QVariant(qs(c.train_type_id));
        data[QStringLiteral("first_station_id")] = qs(c.first_station_id);
        data[QStringLiteral("last_station_id")] = qs(c.last_station_id);
        data[QStringLiteral("first_dep")] = c.first_dep;
        data[QStringLiteral("last_arr")] = c.last_arr;
        data[QStringLiteral("first_time_hhmm")] = c.first_time_hhmm;
        data[QStringLiteral("last_time_hhmm")] = c.last_time_hhmm;
        item->setData(Qt::UserRole, data);
        list_trains->addItem(item);
    }
    // Selects the best ranked row so that OK has a train at once. An empty list leaves no current
    // item, and _on_ok_clicked then returns early.
    if (list_trains->count())
        list_trains->setCurrentRow(0);
}

// accept() is reached only after the operation is inserted; each early return leaves this dialog
// open for another choice.
void AddTrainToOperationDialog::_on_ok_clicked() {
    const QListWidgetItem* item = list_trains->currentItem();
    const QVariantMap data = item ? item->data(Qt::UserRole).toMap() : QVariantMap();
    if (data.isEmpty() || !m_project)
        return;
    const std::string route_id = data.value(QStringLiteral("route_id")).toString().toStdString();
    // The rows store the key of the train map, such as "inbound_trains", while find_diagram_train
    // and the history event take the short form "inbound".
    const std::string direction =
        data.value(QStringLiteral("direction")).toString() == QStringLiteral("inbound_trains") ? "inbound" : "outbound";
    const std::string train_id = data.value(QStringLiteral("train_id")).toString().toStdString();
    const Json* found = m_project->find_diagram_train(route_id, m_diagram_id, direction, train_id);
    if (!found)
        return;
    Json entry = Json::object();
    entry["operation_id"] = m_target_op_id;
    entry["formation_is_reversed"] = chk_reversed->isChecked();

    const Json* current = find_array(*found, "operations");
    int position = 0;
    // A train without operations has only one possible place, index 0, so the user is not asked.
    if (current && !current->empty()) {
        SelectCouplingPositionDialog coupling(this, m_project, m_diagram_id, *current);
        // Cancelling the position dialog comes back to the train list with nothing changed.
        if (dialog_hooks::exec_dialog(coupling) != QDialog::Accepted || !coupling.get_selected_index())
            return;
        position = *coupling.get_selected_index();
    }
    // The coupling dialog ran a loop of its own: the train is looked up again.
    Json* d_train = m_project->find_diagram_train(route_id, m_diagram_id, direction, train_id);
    if (!d_train)
        return;
    // operator[] creates a null member when the key is absent; the check below turns that, or a
    // value of another kind, into an empty array so that insert works.
    Json& ops = (*d_train)["operations"];
    if (!ops.is_array())
        ops = Json::array();
    // The position was chosen from the list as it stood before the coupling dialog ran, so it is
    // checked against the present length. A position equal to the size is valid and appends.
    if (position < 0 || static_cast<std::size_t>(position) > ops.size())
        return;
    // ops is a reference into the project, so the state before the insert must be copied now;
    // update_operation_train_lookup needs both the old and the new list.
    const Json old_ops = ops;
    // The entry goes in front of the one now at that index: position 1 in [A, B] gives [A, new,
    // B].
    ops.insert(ops.begin() + position, entry);
    (*d_train)["to_be_saved"] = true;
    const Json new_ops = ops;
    // Without a history manager the change is still made, only with no undo step. The event holds
    // ids, the position and the entry, not pointers into the JSON.
    if (m_history_manager)
        m_history_manager->push_events(
            {std::make_shared<AddTrainOperationEvent>(route_id, direction, train_id, m_diagram_id, position, entry)});
    m_project->update_operation_train_lookup(m_diagram_id, route_id, direction, train_id, old_ops, new_ops);
    accept();
}

// ---------------------------------------------------------------------------
// SelectCouplingPositionDialog

SelectCouplingPositionDialog::SelectCouplingPositionDialog(QWidget* parent, const QuorelProject* project,
                                                           const std::string& diagram_id, const Json& operations_list)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("連結位置の選択"));
    setFixedSize(200, 400);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(5);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(8);

    // Operation numbers are the user's text: every label here is plain text.
    auto add_label = [content, layout](const QString& text) {
        auto* label = new QLabel(text, content);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        return label;
    };
    auto add_button = [this, content, layout](int position) {
        auto* button = new QPushButton(QStringLiteral("ここに追加"), content);
        // The index is stored before accept() ends the dialog, so the caller can read it as soon
        // as exec returns. Closing the dialog in another way leaves m_selected unset.
        connect(button, &QPushButton::clicked, this, [this, position] {
            m_selected = position;
            accept();
        });
        layout->addWidget(button);
        position_buttons.push_back(button);
    };
    add_label(QStringLiteral("追加する運用が連結される位置を選択してください"))->setWordWrap(true);
    add_label(QStringLiteral("▲ 編成の前位側"))->setStyleSheet(QStringLiteral("font-weight: bold; color: #555555;"));
    add_button(0);
    // Buttons and labels alternate: two sets give button 0, set, button 1, set, button 2. A list
    // of n entries thus has n + 1 buttons, and an empty one or a value that is not an array has
    // just button 0.
    int position = 0;
    if (operations_list.is_array())
        for (const Json& entry : operations_list) {
            add_label(assignment::coupling_label(project, diagram_id, entry))->setAlignment(Qt::AlignCenter);
            add_button(++position);
        }
    layout->addStretch();
    scroll->setWidget(content);
}
