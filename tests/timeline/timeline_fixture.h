/*
 * Gives the timeline tests a small project, a view that draws it and builders for the JSON records
 * involved. A test first adds operations and trains to the project, then calls show(), and only
 * then looks up the drawn items through row_of() or bar(). The helpers write straight into the
 * project's JSON, so a later change appears in the view only after another draw. TimelineInWindow
 * places the same view in a window and connects the undo history, for tests that send mouse events
 * with send_mouse().
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGraphicsItem>
#include <QMainWindow>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "common/project_window.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "test_support.h"
#include "timeline/drag_controller.h"
#include "timeline/items.h"
#include "timeline/scene.h"
#include "timeline/view.h"
#include "timetable/model.h"

namespace timeline_test {

using test_support::parse;

// A window that records what the timeline asks of it.
class FakeProjectWindow : public QMainWindow, public ProjectWindow {
public:
    // Keeps every call in order, so a test can check how often the window was told as well as what
    // it was told.
    void set_modified(bool modified) override { modified_calls.push_back(modified); }
    // Null unless a test sets model, which stands for a window that shows no timetable.
    TimetableModel* shown_timetable_model() override { return model; }

    std::vector<bool> modified_calls;
    TimetableModel* model = nullptr;
};

// One stop: station entry, segment, arrival, departure (empty: null).
inline Json stop(const std::string& entry, const std::string& segment, const std::string& arrival,
                 const std::string& departure) {
    Json s = Json::object();
    s["segment_id"] = segment;
    s["station_entry_id"] = entry;
    s["track_id"] = nullptr;
    // An empty string is stored as a JSON null, not as "". The first stop of a run thus has no
    // arrival and the last no departure.
    s["arrival_time"] = arrival.empty() ? Json(nullptr) : Json(arrival);
    s["departure_time"] = departure.empty() ? Json(nullptr) : Json(departure);
    s["stop_type"] = 1;
    return s;
}

inline Json op_entry(const std::string& op_id) {
    Json e = Json::object();
    e["operation_id"] = op_id;
    e["formation_is_reversed"] = false;
    return e;
}

// The times are stored exactly as given, without any check, so tests can also pass malformed ones
// such as "05:60:00".
inline Json stabling(const std::string& location, const std::string& start, const std::string& end,
                     bool can_change = false, const std::string& note = "") {
    Json s = Json::object();
    s["stabled_location"] = location;
    s["start_time"] = start;
    s["end_time"] = end;
    s["formations_can_changed"] = can_change;
    s["note"] = note;
    return s;
}

// Stations A, B, C, D ("D" has no initial but a name, "N" neither) on two
// lines: line L1 A(0.0) B(12.5) C(20.0) N(no km), line L2 B(0.0) D(4.0).
// Route r1 runs segment s1 of L1 and s2 of L2. Diagram d1 with group g1.
class TimelineFixture : public ::testing::Test {
protected:
    TimelineFixture() {
        project.stations = parse(R"({
            "A": {"station_id": "A", "station_name": "青山", "station_initial": "青"},
            "B": {"station_id": "B", "station_name": "坂下", "station_initial": "坂"},
            "C": {"station_id": "C", "station_name": "中原", "station_initial": "中"},
            "D": {"station_id": "D", "station_name": "出町", "station_initial": ""},
            "N": {"station_id": "N", "station_name": "", "station_initial": ""}})");
        project.lines = parse(R"({
            "L1": {"line_id": "L1", "station_entries": [
                {"station_entry_id": "eA", "station_id": "A", "operating_kilometers": 0.0},
                {"station_entry_id": "eB", "station_id": "B", "operating_kilometers": 12.5},
                {"station_entry_id": "eC", "station_id": "C", "operating_kilometers": 20},
                {"station_entry_id": "eN", "station_id": "N", "operating_kilometers": null}]},
            "L2": {"line_id": "L2", "station_entries": [
                {"station_entry_id": "eB2", "station_id": "B", "operating_kilometers": 0.0},
                {"station_entry_id": "eD", "station_id": "D", "operating_kilometers": 4.0}]}})");
        project.lines_order = parse(R"(["L1", "L2"])");
        // Repeats by hand the entries of both lines above, so an entry added there needs its pair
        // here. Station B has two entries, eB on L1 and eB2 on L2, and both lead back to B.
        project.station_entry_to_station_id =
            parse(R"({"eA": "A", "eB": "B", "eC": "C", "eN": "N", "eB2": "B", "eD": "D"})");
        project.train_types = parse(R"({
            "local": {"train_type_id": "local", "train_type_short_name": "普", "main_color": "#2255cc"},
            "rapid": {"train_type_id": "rapid", "train_type_short_name": "快", "main_color": "#cc3300"}})");
        project.train_types_order = parse(R"(["local", "rapid"])");
        project.routes = parse(R"({"r1": {"route_id": "r1", "route_name": "本線",
            "line_segments": [{"segment_id": "s1", "line_id": "L1", "start_station_entry": "eA", "end_station_entry": "eC"},
                              {"segment_id": "s2", "line_id": "L2", "start_station_entry": "eB2", "end_station_entry": "eD"}],
            "inbound_trains": {}, "outbound_trains": {},
            "trains_by_diagram": {"d1": {"inbound_trains": {}, "inbound_trains_order": [],
                                         "outbound_trains": {}, "outbound_trains_order": []}}}})");
        project.routes_order = parse(R"(["r1"])");
        // Group g1 starts without operations; add_operation() fills both the operations object and
        // the group's list.
        project.diagrams = parse(R"({"d1": {"diagram_id": "d1", "operations": {},
            "operation_groups": {"g1": {"operation_group_id": "g1", "operations": []}},
            "operation_groups_order": ["g1"]}})");
        project.diagrams_order = parse(R"(["d1"])");
    }

    Json& diagram() { return project.diagrams["d1"]; }
    // Returns a reference into the project, so an assignment changes the document itself. An
    // unknown id does not fail but creates an entry, which is what add_operation() relies on.
    Json& operation(const std::string& op_id) { return diagram()["operations"][op_id]; }

    // An operation of d1, appended to group g1.
    void add_operation(const std::string& op_id, const std::string& number, const Json& start_time = nullptr,
                       const Json& end_time = nullptr, Json stabling_events = Json::array()) {
        Json op = Json::object();
        op["operation_number"] = number;
        op["start_time"] = start_time;
        op["end_time"] = end_time;
        op["temporary_stabling_events"] = std::move(stabling_events);
        diagram()["operations"][op_id] = std::move(op);
        // The group's list decides which operations are drawn and in what order, so an operation
        // stored only in the object above would get no row.
        diagram()["operation_groups"]["g1"]["operations"].push_back(op_id);
    }

    // A train of r1 in d1 working `ops` (entries or bare ids).
    void add_train(const std::string& train_id, const std::string& number, Json stops, Json ops,
                   const std::string& direction = "outbound", const std::string& type_id = "local") {
        Json& route = project.routes["r1"];
        // The same key names the train objects of the route and of the diagram; with "_order"
        // added it names the list of ids, as in "outbound_trains" and "outbound_trains_order".
        const std::string key = direction_train_key(direction);
        Json m = Json::object();
        m["train_number"] = number;
        m["train_type_id"] = type_id.empty() ? Json(nullptr) : Json(type_id);
        m["stops"] = std::move(stops);
        // A train is stored in two halves under one id: number, type and stops on the route, and
        // operations and car count in the diagram block. Both halves and the order entry must be
        // written for the train to be complete.
        route[key][train_id] = std::move(m);
        Json d = Json::object();
        d["train_id"] = train_id;
        d["operations"] = std::move(ops);
        d["car_count"] = 4;
        Json& block = route["trains_by_diagram"]["d1"];
        block[key][train_id] = std::move(d);
        block[key + "_order"].push_back(train_id);
    }

    // A train from station entry `from` to `to` on segment s1 between two times.
    void add_simple_train(const std::string& train_id, const std::string& number, const std::string& dep,
                          const std::string& arr, Json ops, const std::string& from = "eA",
                          const std::string& to = "eC") {
        // The first stop gets only a departure and the last only an arrival. With "08:00:00" and
        // "08:20:00" the train leaves eA at 08:00 and reaches eC at 08:20, with no stop recorded
        // at B.
        add_train(train_id, number, Json::array({stop(from, "s1", "", dep), stop(to, "s1", arr, "")}), std::move(ops));
    }

    // Gives the diagram half of the train, with its operations and car count; number and stops are
    // in the route half. The reference allows a test to edit it in place.
    Json& d_train(const std::string& train_id, const std::string& direction = "outbound") {
        return project.routes["r1"]["trains_by_diagram"]["d1"][direction_train_key(direction)][train_id];
    }

    // Draws group g1 of d1 in the view.
    void show() {
        // The trains were written directly into the JSON, so the lookup from operations to trains
        // has to be rebuilt before the view draws from the project.
        project._build_operation_train_lookup();
        view.update_timeline(project, std::string("d1"), std::string("g1"));
    }

    TimelineScene& scene() { return *view.scene(); }

    template <class T>
    std::vector<T*> row_of(const std::string& op_id) {
        // Collects the items of one row that have the wanted type, in the order the scene holds
        // them. QGraphicsItem is not a QObject, so the type is tested with dynamic_cast. The scene
        // keeps its items; only pointers are returned.
        std::vector<T*> out;
        for (QGraphicsItem* item : scene().row_items[op_id])
            if (auto* t = dynamic_cast<T*>(item))
                out.push_back(t);
        return out;
    }

    // Searches the row of the given operation only, so the same train in another row is not found
    // here. Null means that this row has no bar for the train.
    TrainTimelineItem* bar(const std::string& op_id, const std::string& train_id) {
        for (TrainTimelineItem* t : row_of<TrainTimelineItem>(op_id))
            if (t->train_id == train_id)
                return t;
        return nullptr;
    }

    std::vector<std::string> ops_of(const std::string& train_id) {
        return operation_ids_of(d_train(train_id)["operations"]);
    }

    void answer_questions(QMessageBox::StandardButton button) {
        // Every question gets the same answer and is also recorded in questions, so a test can
        // check what was asked. The hook captures this and must not be called once the fixture is
        // gone.
        dialog_hooks::hooks().question = [this, button](const dialog_hooks::QuestionRequest& q) {
            questions.push_back(q);
            return button;
        };
    }

    dialog_hooks::ScopedHooks scoped_hooks;
    test_support::MessageRecorder messages;
    std::vector<dialog_hooks::QuestionRequest> questions;
    QuorelProject project;
    HistoryManager history;
    FakeProjectWindow window;
    // Takes the address of window and therefore has to be declared after it. Members are destroyed
    // in reverse order, so the view goes before the window, the history and the project.
    TimelineView view{&window};
};

// The view as the window's central widget, large enough to reach every item
// without scrolling, its scene recording undo steps: for the tests that press
// and click as a person would.
class TimelineInWindow : public TimelineFixture {
protected:
    TimelineInWindow() {
        view.resize(1900, 500);
        window.resize(1900, 500);
        // This makes the window the owner of the view, although the view is a member of the
        // fixture; the destructor takes it back.
        window.setCentralWidget(&view);
        scene().set_history_manager(&history);
    }
    // Without this the window would still count the view, which was not created with new, among
    // the children it deletes.
    ~TimelineInWindow() override { window.takeCentralWidget(); }

    // The viewport point at the middle of the item.
    QPoint at(const QGraphicsItem* item) { return view.mapFromScene(item->sceneBoundingRect().center()); }
};

// Mouse events through the view's viewport, as a person would make them.
inline void send_mouse(QWidget* viewport, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // For Qt, button is the one that caused the event and buttons are those held down afterwards:
    // a move passes NoButton as the first, a release leaves its own button out of the second.
    QMouseEvent event(type, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and its effects can be checked right after the call.
    QCoreApplication::sendEvent(viewport, &event);
}

} // namespace timeline_test
