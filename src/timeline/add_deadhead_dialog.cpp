/*
 * Lets the user enter a train with just a first and a last stop and writes it into the project
 * under a chosen route and direction. Route and direction determine one running list of stations,
 * from which the two station combos are filled; each choice keeps its place in that list so that
 * the order of the stops can be checked on OK. Accepting validates first and only then changes the
 * project: a master record on the route, a record for the diagram under the same id, and an entry
 * in the column order. The history event and the operation lookup follow, once the train is in
 * place.
 */
#include "timeline/add_deadhead_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timeline/temporary_stabling_dialog.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;

namespace {

// Falls back to the id when the record is null or the key is missing or not a string. A name that
// is an empty string is returned as it is.
QString name_or_id(const Json* record, const char* key, const std::string& id) {
    const Json* name = record ? find(*record, key) : nullptr;
    return name && name->is_string() ? qs(name->get<std::string>()) : qs(id);
}

// The returned layout has no parent yet; the caller hands it to addLayout, which takes it over.
QHBoxLayout* time_row(QSpinBox* hour, QSpinBox* minute, QWidget* parent) {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("時刻:"), parent));
    row->addWidget(hour);
    row->addWidget(new QLabel(QStringLiteral("時"), parent));
    row->addWidget(minute);
    row->addWidget(new QLabel(QStringLiteral("分"), parent));
    row->addStretch();
    return row;
}

// The minute box is silenced because the constructor has already linked it to the hour through
// connect_minute_carry; a change made here must not be taken for a rollover and alter the hour
// just set.
void set_time(QSpinBox* hour, RolloverMinuteSpinBox* minute, int minutes) {
    const auto [h, m] = hour_minute_of(minutes);
    hour->setValue(h);
    QSignalBlocker blocker(minute);
    minute->setValue(m);
}

// Relies on the combo and the vector having been filled in the same order. The pointer goes into
// the vector, so it is good only until _on_route_or_dir_changed rebuilds the choices. No selection
// (-1) gives null.
const DeadheadStationChoice* chosen(const QComboBox* combo, const std::vector<DeadheadStationChoice>& choices) {
    const int i = combo->currentIndex();
    return i >= 0 && static_cast<std::size_t>(i) < choices.size() ? &choices[static_cast<std::size_t>(i)] : nullptr;
}

} // namespace

// The project and history pointers are stored as passed in, so both objects must outlive the
// dialog's use of them. Either may be null: without a project the lists stay empty and OK does
// nothing, without a history no event is pushed.
AddDeadheadDialog::AddDeadheadDialog(QWidget* parent, QuorelProject* project, std::string diagram_id,
                                     std::string operation_id, int default_start_m, int default_end_m,
                                     HistoryManager* history_manager)
    : QDialog(parent),
      m_project(project),
      m_diagram_id(std::move(diagram_id)),
      m_operation_id(std::move(operation_id)),
      m_history_manager(history_manager) {
    setWindowTitle(QStringLiteral("回送の追加"));
    resize(400, 500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    layout->addWidget(new QLabel(QStringLiteral("列車番号:"), this));
    txt_train_number = new QLineEdit(this);
    layout->addWidget(txt_train_number);
    layout->addWidget(new QLabel(QStringLiteral("種別:"), this));
    combo_train_type = new QComboBox(this);
    layout->addWidget(combo_train_type);
    layout->addWidget(new QLabel(QStringLiteral("登録先運行系統:"), this));
    combo_route = new QComboBox(this);
    layout->addWidget(combo_route);

    auto* direction_row = new QHBoxLayout();
    radio_outbound = new QRadioButton(QStringLiteral("下り"), this);
    radio_inbound = new QRadioButton(QStringLiteral("上り"), this);
    radio_outbound->setChecked(true);
    direction_row->addWidget(radio_outbound);
    direction_row->addWidget(radio_inbound);
    direction_row->addStretch();
    layout->addLayout(direction_row);

    // Builds one station group. The combo and spin boxes come in as references to the member
    // pointers, which are assigned here, so this must run before _init_data uses them.
    auto station_box = [this, layout](const QString& title, QComboBox*& combo, HourSpinBox*& hour,
                                      RolloverMinuteSpinBox*& minute) {
        auto* box = new QGroupBox(title, this);
        auto* inner = new QVBoxLayout(box);
        inner->setSpacing(8);
        auto* station_row = new QHBoxLayout();
        station_row->addWidget(new QLabel(QStringLiteral("駅:"), box));
        combo = new QComboBox(box);
        station_row->addWidget(combo, 1);
        inner->addLayout(station_row);
        hour = new HourSpinBox(box);
        minute = new RolloverMinuteSpinBox(box);
        inner->addLayout(time_row(hour, minute, box));
        connect_minute_carry(minute, hour);
        layout->addWidget(box);
    };
    station_box(QStringLiteral("始発"), combo_start_station, spin_start_hour, spin_start_min);
    station_box(QStringLiteral("終着"), combo_end_station, spin_end_hour, spin_end_min);

    chk_reversed = new QCheckBox(QStringLiteral("方反"), this);
    layout->addWidget(chk_reversed);
    layout->addStretch();

    QPushButton* ok = add_ok_cancel_row(*layout, *this);
    // OK does not close the dialog by itself; _on_ok_clicked calls accept only after the train has
    // been added, so a rejected entry can be corrected.
    connect(ok, &QPushButton::clicked, this, &AddDeadheadDialog::_on_ok_clicked);

    if (m_project)
        _init_data(default_start_m, default_end_m);
    // Connected after _init_data so that filling the route combo does not rebuild the station
    // lists; _init_data does that once at its end.
    connect(combo_route, &QComboBox::currentIndexChanged, this, &AddDeadheadDialog::_on_route_or_dir_changed);
    // The two radio buttons share a parent and exclude each other, so a change of direction always
    // toggles this one. Connecting the other too would rebuild the lists twice.
    connect(radio_outbound, &QRadioButton::toggled, this, &AddDeadheadDialog::_on_route_or_dir_changed);
}

std::string AddDeadheadDialog::direction() const {
    return radio_inbound->isChecked() ? "inbound" : "outbound";
}

void AddDeadheadDialog::_init_data(int default_start_m, int default_end_m) {
    int preselected = 0;
    for (const Json& id_value : m_project->train_types_order) {
        const std::string id = jsonutil::text_of(id_value);
        const Json* type = find_object(m_project->train_types, id);
        const QString name = name_or_id(type, "train_type_name", id);
        // count() before addItem is the index the new item will get: if two types are already
        // listed, a match here is stored as 2. With several matches the last wins, and with none
        // the first type stays selected.
        if (name == QStringLiteral("回送"))
            preselected = combo_train_type->count();
        combo_train_type->addItem(name, qs(id));
    }
    // With no types the index is -1, currentData is then invalid, and _on_ok_clicked stores a null
    // train_type_id.
    combo_train_type->setCurrentIndex(combo_train_type->count() ? preselected : -1);
    for (const Json& id_value : m_project->routes_order) {
        const std::string id = jsonutil::text_of(id_value);
        combo_route->addItem(name_or_id(find_object(m_project->routes, id), "route_name", id), qs(id));
    }
    set_time(spin_start_hour, spin_start_min, default_start_m);
    // An end default of 0 counts as not given and takes the start time instead.
    set_time(spin_end_hour, spin_end_min, default_end_m ? default_end_m : default_start_m);
    _on_route_or_dir_changed();
}

// Lists the stations of a route in the order a train of this direction passes them, segment by
// segment. Each segment names a line and two ends, and the part of the line's station_entries
// between those ends is copied out. An unknown route or one without segments gives an empty list.
std::vector<DeadheadStationChoice> AddDeadheadDialog::_get_stations_for_route_direction(
    const std::string& route_id, const std::string& dir) const {
    std::vector<DeadheadStationChoice> out;
    const Json* route = m_project && !route_id.empty() ? find_object(m_project->routes, route_id) : nullptr;
    const Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    if (!segments)
        return out;
    // Pointers let the segments be put in reverse order without copying them or touching the
    // project's own array.
    std::vector<const Json*> order;
    for (const Json& seg : *segments)
        order.push_back(&seg);
    const bool inbound = dir == "inbound";
    if (inbound)
        std::reverse(order.begin(), order.end());
    for (const Json* seg : order) {
        // Prefers the entry key and uses the old station key only when the first yields an empty
        // string.
        auto end_of = [seg](const char* key, const char* old_key) {
            const std::string value = jsonutil::str_or(*seg, key);
            return value.empty() ? jsonutil::str_or(*seg, old_key) : value;
        };
        std::string start = end_of("start_station_entry", "start_station");
        std::string end = end_of("end_station_entry", "end_station");
        // Reversing the order of the segments is not enough for inbound; each segment must also be
        // run from its end to its start.
        if (inbound)
            std::swap(start, end);
        const std::string line_id = jsonutil::str_or(*seg, "line_id");
        const Json* line = find_object(m_project->lines, line_id);
        const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
        if (!entries)
            continue;
        auto position = [entries](const char* key, const std::string& id) -> long long {
            for (std::size_t i = 0; i < entries->size(); ++i)
                if (jsonutil::str_or((*entries)[i], key) == id)
                    return static_cast<long long>(i);
            return -1;
        };
        // Both ends are looked up as entry ids first. If either fails, both are looked up again as
        // station ids, so the two kinds are never mixed within a segment. position returns the
        // first hit, which matters if a station occurs more than once on the line.
        long long a = position("station_entry_id", start), b = position("station_entry_id", end);
        if (a < 0 || b < 0) {
            a = position("station_id", start);
            b = position("station_id", end);
        }
        // A segment whose ends cannot be found on its line adds nothing, and the list goes on with
        // the next one.
        if (a < 0 || b < 0)
            continue;
        // Tells whether the run follows the line's stored order, which is independent of dir: an
        // outbound route can cross a line backwards, and its stops then take inbound_main_track.
        const bool along = a <= b;
        const QString line_name = name_or_id(line, "line_name", line_id);
        const std::size_t first_new = out.size();
        // The loop has no condition because it may count up or down; it ends after the entry at b
        // has been added, so both ends are included. For a = 4 and b = 2 it adds 4, 3, 2.
        for (long long i = a;; i += along ? 1 : -1) {
            const Json& entry = (*entries)[static_cast<std::size_t>(i)];
            DeadheadStationChoice c;
            c.station_entry_id = jsonutil::str_or(entry, "station_entry_id");
            c.station_id = jsonutil::str_or(entry, "station_id");
            c.station_name = name_or_id(find_object(m_project->stations, c.station_id), "station_name", c.station_id);
            c.line_name = line_name;
            c.segment_id = jsonutil::str_or(*seg, "segment_id");
            const Json* track = jsonutil::find(entry, along ? "outbound_main_track" : "inbound_main_track");
            c.track_id = track ? *track : Json(nullptr);
            // The position in the whole list, not in the segment, so stations of different
            // segments can be compared.
            c.seq_idx = static_cast<int>(out.size());
            // The line name tells apart the two entries of a station where one segment ends and
            // the next begins.
            c.display_name = c.station_name + u'(' + c.line_name + u')';
            out.push_back(std::move(c));
            if (i == b)
                break;
        }
        // At least one station was added above, since a and b are valid, so both accesses are in
        // range. A segment with a single station gets both flags.
        out[first_new].segment_first = true;
        out.back().segment_last = true;
    }
    return out;
}

// Segment ends are left out so that a junction shows up once per list. For segments A-B-C and C-D,
// numbered 0 to 4, the start list is A, B and the second C (3), while the end list is B, the first
// C (2) and D. A start thus belongs to the segment the train leaves on, an end to the one it
// arrives on.
void AddDeadheadDialog::_on_route_or_dir_changed() {
    const std::string route_id = combo_route->currentData().toString().toStdString();
    const std::vector<DeadheadStationChoice> sequence = _get_stations_for_route_direction(route_id, direction());
    start_choices.clear();
    end_choices.clear();
    for (const DeadheadStationChoice& c : sequence) {
        if (!c.segment_last)
            start_choices.push_back(c);
        if (!c.segment_first)
            end_choices.push_back(c);
    }
    QSignalBlocker start_blocker(combo_start_station);
    QSignalBlocker end_blocker(combo_end_station);
    combo_start_station->clear();
    combo_end_station->clear();
    for (const DeadheadStationChoice& c : start_choices)
        combo_start_station->addItem(c.display_name);
    for (const DeadheadStationChoice& c : end_choices)
        combo_end_station->addItem(c.display_name);
    combo_start_station->setCurrentIndex(start_choices.empty() ? -1 : 0);
    // The default end is the last station; for an empty list the expression gives -1, which means
    // no selection.
    combo_end_station->setCurrentIndex(static_cast<int>(end_choices.size()) - 1);
}

void AddDeadheadDialog::_on_ok_clicked() {
    const DeadheadStationChoice* first = chosen(combo_start_station, start_choices);
    const DeadheadStationChoice* last = chosen(combo_end_station, end_choices);
    if (!first || !last || !m_project)
        return;
    const std::string dir = direction();
    // Compares places in the full list, because the combo indexes count two lists that omit
    // different stations. At a junction the start C (3) and the end C (2) are also refused, as 3
    // >= 2.
    if (first->seq_idx >= last->seq_idx) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
                                    QStringLiteral("始発駅と終着駅の位置関係が") +
                                        (dir == "inbound" ? QStringLiteral("上り") : QStringLiteral("下り")) +
                                        QStringLiteral("の並び順に一致しません"));
        return;
    }
    const std::string route_id = combo_route->currentData().toString().toStdString();
    Json* route = find_object(m_project->routes, route_id);
    if (!route)
        return;
    const QString start_text = time_text(spin_start_hour->value(), spin_start_min->minute());
    const QString end_text = time_text(spin_end_hour->value(), spin_end_min->minute());
    // The times are compared as text, so time_text must keep a fixed width for this to follow the
    // clock. Equal times are accepted.
    if (start_text > end_text) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
                                    QStringLiteral("始発時刻と終着時刻が矛盾しています"));
        return;
    }

    // Checks that can refuse the entry end above this point; from here on the project is changed.
    // Containers that are missing or of the wrong type are replaced by empty ones, so a route
    // without trains needs no special case.
    Json& blocks = (*route)["trains_by_diagram"];
    if (!blocks.is_object())
        blocks = Json::object();
    Json& block = blocks[m_diagram_id];
    if (!block.is_object())
        block = Json::object();
    const std::string key = direction_train_key(dir);
    Json& d_trains = block[key];
    if (!d_trains.is_object())
        d_trains = Json::object();
    Json& order = block[direction_order_key(dir)];
    if (!order.is_array())
        order = Json::array();
    Json& masters = (*route)[key];
    if (!masters.is_object())
        masters = Json::object();

    std::string train_id;
    // The id keys both the master and the diagram record, so it is drawn again until neither table
    // contains it.
    do
        train_id = generate_random_id(16);
    while (d_trains.contains(train_id) || masters.contains(train_id));

    // Only the two ends become stops; stations passed in between are not recorded. The first stop
    // has a departure but no arrival.
    Json first_stop = Json::object();
    first_stop["segment_id"] = first->segment_id;
    first_stop["station_entry_id"] = first->station_entry_id;
    first_stop["track_id"] = first->track_id;
    first_stop["arrival_time"] = nullptr;
    first_stop["departure_time"] = start_text.toStdString();
    first_stop["stop_type"] = 1;
    const Json* station = find_object(m_project->stations, last->station_id);
    const bool arrival_only = station && jsonutil::is_true(jsonutil::find(*station, "show_arrival_time"));
    Json last_stop = Json::object();
    last_stop["segment_id"] = last->segment_id;
    last_stop["station_entry_id"] = last->station_entry_id;
    last_stop["track_id"] = last->track_id;
    last_stop["arrival_time"] = end_text.toStdString();
    // The departure repeats the arrival time unless the station's show_arrival_time is true, in
    // which case it is null.
    last_stop["departure_time"] = arrival_only ? Json(nullptr) : Json(end_text.toStdString());
    last_stop["stop_type"] = 1;

    // The master record holds what belongs to the train itself, such as number, type and stops;
    // d_train below holds what applies in this diagram, such as its operations.
    Json m_train = Json::object();
    m_train["train_number"] = txt_train_number->text().toStdString();
    const QVariant type = combo_train_type->currentData();
    m_train["train_type_id"] = type.isValid() ? Json(type.toString().toStdString()) : Json(nullptr);
    m_train["named_train_number"] = nullptr;
    m_train["note"] = "";
    m_train["stops"] = Json::array({std::move(first_stop), std::move(last_stop)});
    m_train["_diagram_ids"] = Json::array({m_diagram_id});

    Json operations = Json::array();
    // Without an operation the list stays empty and the state of the reversed check box is not
    // stored.
    if (!m_operation_id.empty()) {
        Json entry = Json::object();
        entry["operation_id"] = m_operation_id;
        entry["formation_is_reversed"] = chk_reversed->isChecked();
        operations.push_back(std::move(entry));
    }
    Json d_train = Json::object();
    d_train["train_id"] = train_id;
    d_train["operations"] = operations;
    d_train["car_count"] = nullptr;
    d_train["destination"] = nullptr;
    d_train["subsequent_trains"] = Json::array();
    d_train["to_be_saved"] = true;

    // After the last saved column, before the grid's blank placeholders.
    std::size_t index = 0;
    // Keeps the place after the last id that has a non-placeholder record, so blanks between saved
    // trains stay where they are. For saved, blank, saved, blank the index is 3 and the new train
    // goes before the final blank; with no saved train it is 0.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Json* existing = find_object(d_trains, jsonutil::text_of(order[i]));
        if (existing && !is_placeholder_train(*existing))
            index = i + 1;
    }
    // Both records are copied in rather than moved, because the history event below is built from
    // them too.
    masters[train_id] = m_train;
    d_trains[train_id] = d_train;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(index), train_id);

    // The event gets the insertion index and both records, so it must be created after index is
    // final and the records are complete.
    if (m_history_manager)
        m_history_manager->push_events({std::make_shared<AddTrainEvent>(route_id, dir, train_id, m_diagram_id,
                                                                        static_cast<int>(index), d_train, m_train)});
    // Comes after the train is stored under its id; a train without an operation has nothing to
    // register.
    if (!m_operation_id.empty())
        m_project->update_operation_train_lookup(m_diagram_id, route_id, dir, train_id, Json::array(), operations);
    accept();
}
