#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "common/project_window.h"
#include "core/history_manager.h"
#include "core/json.h"
#include "core/json_util.h"
#include "core/project.h"
#include "timetable/delegate.h"
#include "timetable/model.h"
#include "timetable/view.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace grid_fixture {

// The network of every grid test, in file shape:
//
// line L1: A (tracks 1, 2), B (shown with arrival times), C, D
// line L2, listed F, E, D': route r1's second segment runs against its order
// route r1: s1 = L1 A..D, s2 = L2 D'..F; a junction of two lines at D
//   outbound rows: A [発] | B [着] B [発] | C | D [着] | D [発] | E | F [着]
//   positions:       0         1          2     3        4      5     6
// route r2: t1 = L1 A..B, t2 = L1 B..D; a junction on one line at B
//   outbound rows: A [発] | B [着] | B [発] | C | D [着]
// stations: A shows its tracks, B is a major station, E a signal station
// diagrams d1 (平), d2 (休); train types tx (short name), ty (name only)
// d1's operations: op4 "A1" (groups g1 and g2), op2 "B7" (g2), op7 "C3" (no group)
inline Json network() {
    return Json::parse(R"({
      "metadata": {"project_schema_version": "2026.10.001"},
      "entities": {
        "lines": [
          {"line_id": "L1", "line_name": "本線", "line_color": "#aa0000", "station_entries": [
            {"station_entry_id": "e_a", "station_id": "A", "outbound_main_track": "1", "inbound_main_track": "2"},
            {"station_entry_id": "e_b", "station_id": "B", "outbound_main_track": "b1", "inbound_main_track": "b2"},
            {"station_entry_id": "e_c", "station_id": "C"},
            {"station_entry_id": "e_d", "station_id": "D", "outbound_main_track": "d1", "inbound_main_track": "d2"}]},
          {"line_id": "L2", "line_name": "支線", "station_entries": [
            {"station_entry_id": "e_f", "station_id": "F"},
            {"station_entry_id": "e_e", "station_id": "E", "outbound_main_track": "eo", "inbound_main_track": "ei"},
            {"station_entry_id": "e_d2", "station_id": "D", "outbound_main_track": "x1", "inbound_main_track": "x2"}]}
        ],
        "stations": {
          "A": {"station_id": "A", "station_name": "甲", "show_track_name": true, "tracks": [
                 {"track_id": "1", "track_name": "1番線", "track_short_name": "1"},
                 {"track_id": "2", "track_name": "2番線", "track_short_name": "2"}]},
          "B": {"station_id": "B", "station_name": "乙", "show_arrival_time": true, "is_major_station": true},
          "C": {"station_id": "C", "station_name": "丙"},
          "D": {"station_id": "D", "station_name": "丁"},
          "E": {"station_id": "E", "station_name": "戊", "is_signal_station": true},
          "F": {"station_id": "F", "station_name": "己己己己己己己己己己"}
        },
        "routes": [
          {"route_id": "r1", "route_name": "直通", "line_segments": [
             {"segment_id": "s1", "line_id": "L1", "start_station_entry": "e_a", "end_station_entry": "e_d"},
             {"segment_id": "s2", "line_id": "L2", "start_station_entry": "e_d2", "end_station_entry": "e_f"}],
           "outbound_trains": {}, "inbound_trains": {},
           "trains_by_diagram": {
             "d1": {"outbound_trains": [], "inbound_trains": []},
             "d2": {"outbound_trains": [], "inbound_trains": []}}},
          {"route_id": "r2", "route_name": "区間", "line_segments": [
             {"segment_id": "t1", "line_id": "L1", "start_station_entry": "e_a", "end_station_entry": "e_b"},
             {"segment_id": "t2", "line_id": "L1", "start_station_entry": "e_b", "end_station_entry": "e_d"}],
           "outbound_trains": {}, "inbound_trains": {},
           "trains_by_diagram": {
             "d1": {"outbound_trains": [], "inbound_trains": []},
             "d2": {"outbound_trains": [], "inbound_trains": []}}}
        ],
        "train_types": [
          {"train_type_id": "tx", "train_type_name": "普通", "train_type_short_name": "普",
           "main_color": "#112233", "background_color": "#eeeeff"},
          {"train_type_id": "ty", "train_type_name": "快速", "train_type_short_name": ""}
        ],
        "diagrams": [
          {"diagram_id": "d1", "diagram_name": "平日", "diagram_initial": "平", "operations": {
             "op4": {"operation_number": "A1", "car_count": 4},
             "op2": {"operation_number": "B7", "car_count": 2},
             "op7": {"operation_number": "C3"}},
           "operation_groups": [
             {"operation_group_id": "g1", "operation_group_name": "甲組", "operations": ["op4"]},
             {"operation_group_id": "g2", "operation_group_name": "乙組", "operations": ["op2", "op4"]}]},
          {"diagram_id": "d2", "diagram_name": "休日", "diagram_initial": "休"}
        ]
      }
    })");
}

// A stop in file shape.
inline Json stop(const char* segment, const char* entry, Json arrival, Json departure, int stop_type = 1,
                 Json track = nullptr) {
    Json s = Json::object();
    s["segment_id"] = segment;
    s["station_entry_id"] = entry;
    s["track_id"] = std::move(track);
    s["arrival_time"] = std::move(arrival);
    s["departure_time"] = std::move(departure);
    s["stop_type"] = stop_type;
    return s;
}

// Adds a train of route `route`, direction `direction`, to the diagrams given
// (file shape: master under the route, diagram record in each block).
inline void add_train(Json& file, const std::string& route, const std::string& direction, const std::string& id,
                      Json master, const std::vector<std::string>& diagrams, Json d_train = Json::object()) {
    for (Json& r : file["entities"]["routes"]) {
        if (r["route_id"] != route)
            continue;
        const std::string key = direction == "inbound" ? "inbound_trains" : "outbound_trains";
        for (const char* k : {"train_number", "note"})
            if (!master.contains(k))
                master[k] = "";
        if (!master.contains("stops"))
            master["stops"] = Json::array();
        r[key][id] = master;
        for (const std::string& diagram : diagrams) {
            Json d = d_train;
            d["train_id"] = id;
            for (const char* k : {"operations", "subsequent_trains"})
                if (!d.contains(k))
                    d[k] = Json::array();
            r["trains_by_diagram"][diagram][key].push_back(d);
        }
    }
}

// A master train in file shape: number, type (none when null) and stops.
inline Json master_train(std::initializer_list<Json> stops, const char* number = "", const char* type = nullptr) {
    Json m = Json::object();
    m["train_number"] = number;
    m["train_type_id"] = type ? Json(type) : Json(nullptr);
    m["stops"] = Json::array();
    for (const Json& s : stops)
        m["stops"].push_back(s);
    return m;
}

// A loaded project with its history and a model on it.
struct Grid {
    explicit Grid(Json file) : project(std::make_unique<QuorelProject>(std::move(file))) {
        model = std::make_unique<TimetableModel>(project.get(), &history);
    }

    void show(const char* route = "r1", const char* diagram = "d1", const char* direction = "outbound") {
        model->update_data(std::string(route), std::string(diagram), direction);
    }

    int row(const QString& label) const {
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->headerData(r, Qt::Vertical).toString() == label)
                return r;
        return -1;
    }
    int row(const char* label) const { return row(QString::fromUtf8(label)); }

    int column(const std::string& train_id) const {
        const Json& ids = model->train_ids();
        for (std::size_t c = 0; c < ids.size(); ++c)
            if (ids[c] == train_id)
                return static_cast<int>(c);
        return -1;
    }

    QModelIndex cell(const char* row_label, int col) const { return model->index(row(row_label), col); }
    QModelIndex cell(int r, int col) const { return model->index(r, col); }

    QString text(const char* row_label, int col, int role = Qt::DisplayRole) const {
        return model->data(cell(row_label, col), role).toString();
    }
    QString text(int r, int col, int role = Qt::DisplayRole) const {
        return model->data(cell(r, col), role).toString();
    }

    bool edit(const char* row_label, int col, const QVariant& value, int role = Qt::EditRole) {
        return model->setData(cell(row_label, col), value, role);
    }
    bool edit(int r, int col, const QVariant& value, int role = Qt::EditRole) {
        return model->setData(cell(r, col), value, role);
    }

    const std::string& id_at(int col) const { return *model->train_id_at(col); }

    // The records of a train of the grid shown.
    Json& master(const std::string& id) {
        Json* m = project->find_master_train(*model->route_id, model->direction, id);
        if (!m)
            throw std::runtime_error("no master train " + id);
        return *m;
    }
    Json& d_train(const std::string& id) {
        Json* d = project->find_diagram_train(*model->route_id, *model->diagram_id, model->direction, id);
        if (!d)
            throw std::runtime_error("no diagram train " + id);
        return *d;
    }

    // The stop of a train at a position, or nullptr.
    const Json* stop_at(const std::string& id, int position) {
        return TimetableModel::stop_at(master(id), position);
    }
    Json time(const std::string& id, int position, const char* key) {
        const Json* s = stop_at(id, position);
        const Json* t = s ? jsonutil::find(*s, key) : nullptr;
        return t ? *t : Json(nullptr);
    }

    int placeholders() const {
        int n = 0;
        for (const Json& id : model->train_ids()) {
            const Json* d = project->find_diagram_train(*model->route_id, *model->diagram_id, model->direction,
                                                        id.get<std::string>());
            if (d && d->contains("to_be_saved") && d->at("to_be_saved") == false)
                ++n;
        }
        return n;
    }

    std::unique_ptr<QuorelProject> project;
    HistoryManager history;
    std::unique_ptr<TimetableModel> model;
};

// The reverse links and the operation lookup, in an order-free form.
inline std::vector<std::string> canonical(const Json& value) {
    std::vector<std::string> out;
    if (value.is_array())
        for (const Json& v : value)
            out.push_back(v.dump());
    std::sort(out.begin(), out.end());
    return out;
}

// The derived data equals what loading the saved document builds.
inline void expect_derived_as_loaded(const QuorelProject& project, const char* when) {
    QuorelProject loaded(project.to_dict());
    for (auto route = project.routes.begin(); route != project.routes.end(); ++route)
        for (const char* key : {"outbound_trains", "inbound_trains"})
            for (auto train = route.value()[key].begin(); train != route.value()[key].end(); ++train) {
                const Json* here = jsonutil::find(train.value(), "_preceding_trains");
                const Json* there_train = jsonutil::find(loaded.routes[route.key()][key], train.key());
                const Json* there = there_train ? jsonutil::find(*there_train, "_preceding_trains") : nullptr;
                EXPECT_EQ(canonical(here ? *here : Json::array()), canonical(there ? *there : Json::array()))
                    << when << ": preceding trains of " << train.key();
            }
    const Json lookup_here = project.operation_train_lookup.to_json();
    const Json lookup_loaded = loaded.operation_train_lookup.to_json();
    for (auto diagram = lookup_here.begin(); diagram != lookup_here.end();
         ++diagram)
        for (auto op = diagram.value().begin(); op != diagram.value().end(); ++op) {
            const Json* there_diagram = jsonutil::find(lookup_loaded, diagram.key());
            const Json* there = there_diagram ? jsonutil::find(*there_diagram, op.key()) : nullptr;
            EXPECT_EQ(canonical(op.value()), canonical(there ? *there : Json::array()))
                << when << ": lookup of " << diagram.key() << "/" << op.key();
        }
    // And nothing that loading builds is missing here.
    for (auto diagram = lookup_loaded.begin(); diagram != lookup_loaded.end();
         ++diagram)
        for (auto op = diagram.value().begin(); op != diagram.value().end(); ++op) {
            const Json* here_diagram = jsonutil::find(lookup_here, diagram.key());
            const Json* here = here_diagram ? jsonutil::find(*here_diagram, op.key()) : nullptr;
            EXPECT_EQ(canonical(here ? *here : Json::array()), canonical(op.value()))
                << when << ": loaded lookup of " << diagram.key() << "/" << op.key();
        }
}

// How many events of kind E an undo step holds.
template <class E>
inline int count_of(const EventList& step) {
    int n = 0;
    for (const auto& e : step)
        n += dynamic_cast<const E*>(e.get()) != nullptr;
    return n;
}

// Runs what edits deferred to the next turn of the event loop.
inline void next_turn() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The window a grid lives in: counts what the grid asks of it.
struct FakeWindow : QWidget, ProjectWindow {
    TimetableModel* model = nullptr;
    int modified = 0;
    int hub_runs = 0;
    void set_modified(bool is_modified) override { modified += is_modified ? 1 : 0; }
    TimetableModel* shown_timetable_model() override { return model; }
    void _on_timetable_settings_changed(bool) override {
        ++hub_runs;
        model->update_data(model->route_id, model->diagram_id, model->direction);
    }
};

// A grid as the window builds it: the view with both headers and the
// delegate, shown offscreen in a window. Every modal run and menu goes
// through the hooks: `on_dialog` answers (default: rejected) and the class
// names are recorded.
struct GridView : Grid {
    explicit GridView(Json file, const char* route = "r1", const char* diagram = "d1",
                      const char* direction = "outbound")
        : Grid(std::move(file)) {
        window.model = model.get();
        view = new TimetableView(&window);
        view->setModel(model.get());
        view->setVerticalHeader(new TimetableVerticalHeader(view));
        delegate = new TimetableDelegate(view);
        view->setItemDelegate(delegate);
        QObject::connect(model.get(), &QAbstractItemModel::dataChanged, &window, [this] { ++data_changed; });
        view->resize(1200, 900);
        window.resize(1200, 900);
        show(route, diagram, direction);
        dialog_hooks::hooks().exec_dialog = [this](QDialog& dialog) {
            dialogs.push_back(QString::fromUtf8(dialog.metaObject()->className()));
            return on_dialog ? on_dialog(dialog) : int(QDialog::Rejected);
        };
        dialog_hooks::hooks().exec_menu = [this](QMenu& menu, const QPoint&) -> QAction* {
            ++menus;
            return on_menu ? on_menu(menu) : nullptr;
        };
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        QApplication::processEvents();
    }

    // The cell editor open now, or nullptr.
    QLineEdit* editor() const {
        for (QObject* child : view->viewport()->children())
            if (auto* line = qobject_cast<QLineEdit*>(child); line && line->isVisible())
                return line;
        return nullptr;
    }
    bool editing() const { return editor() != nullptr; }
    // The widget that has the keyboard: the open editor, else the view.
    QWidget* keyboard() const {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == view || focus->parentWidget() == view->viewport()) ? focus : view;
    }
    // Types the text one key at a time, into whatever has the keyboard then.
    void type(const QString& text) const {
        for (const QChar c : text)
            QTest::keyClicks(keyboard(), QString(c));
    }

    // The centre of a cell on the viewport.
    QPoint centre(int row, int col) const { return view->visualRect(model->index(row, col)).center(); }

    dialog_hooks::ScopedHooks scoped_hooks;
    FakeWindow window;
    TimetableView* view = nullptr;
    TimetableDelegate* delegate = nullptr;
    QStringList dialogs;
    int menus = 0;
    int data_changed = 0;
    std::function<int(QDialog&)> on_dialog;
    std::function<QAction*(QMenu&)> on_menu;
};

} // namespace grid_fixture
