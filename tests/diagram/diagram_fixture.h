/*
 * Builds small projects in memory for tests that draw train diagrams, and picks the drawn items
 * back out of a scene. The base project has lines, stations and train types but no routes. Routes
 * are added to it first and trains after them, since a train is written into the JSON of its
 * route. Small helpers make the segments and stops that those two steps take over.
 */
#pragma once

#include <string>
#include <vector>

#include <QGraphicsItem>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QPointF>

#include "core/json.h"
#include "core/project.h"
#include "diagram/scene.h"
#include "test_support.h"

namespace diagram_test {

// Three lines and six stations, running times in seconds:
//   L1: e1 A 0, e2 B 300, e3 C 600 (C is a major station)
//   L2: f1 C 0, f2 D 600
//   L3: g1 E 120, g2 F 420
// and the train types t1 (bold, dashed, red) and t2 (thin, dotted, a colour
// text that is no colour).
inline QuorelProject network() {
    QuorelProject project;
    // C ends L1 and starts L2, so a route can run on from one to the other, while L3 stands apart.
    // Its times start at 120, so the running time from E to F is the difference, 300 seconds.
    project.lines = test_support::parse(R"({
        "L1": {"line_id": "L1", "station_entries": [
            {"station_entry_id": "e1", "station_id": "A", "absolute_standard_running_time": 0},
            {"station_entry_id": "e2", "station_id": "B", "absolute_standard_running_time": 300},
            {"station_entry_id": "e3", "station_id": "C", "absolute_standard_running_time": 600}]},
        "L2": {"line_id": "L2", "station_entries": [
            {"station_entry_id": "f1", "station_id": "C", "absolute_standard_running_time": 0},
            {"station_entry_id": "f2", "station_id": "D", "absolute_standard_running_time": 600}]},
        "L3": {"line_id": "L3", "station_entries": [
            {"station_entry_id": "g1", "station_id": "E", "absolute_standard_running_time": 120},
            {"station_entry_id": "g2", "station_id": "F", "absolute_standard_running_time": 420}]}
    })");
    project.lines_order = test_support::parse(R"(["L1", "L2", "L3"])");
    project.stations = test_support::parse(R"({
        "A": {"station_id": "A", "station_name": "甲"},
        "B": {"station_id": "B", "station_name": "乙"},
        "C": {"station_id": "C", "station_name": "丙", "is_major_station": true},
        "D": {"station_id": "D", "station_name": "丁"},
        "E": {"station_id": "E", "station_name": "戊"},
        "F": {"station_id": "F"}
    })");
    project.train_types = test_support::parse(R"({
        "t1": {"train_type_id": "t1", "main_color": "#cc0000", "line_weight": "bold", "line_style": "dashed"},
        "t2": {"train_type_id": "t2", "main_color": "#ff0000' onclick='x", "line_weight": "thin", "line_style": "dotted"}
    })");
    project.train_types_order = test_support::parse(R"(["t1", "t2"])");
    return project;
}

inline Json segment(const char* id, const char* line, const char* start, const char* end) {
    return Json{{"segment_id", id}, {"line_id", line}, {"start_station_entry", start}, {"end_station_entry", end}};
}

// A stop; an empty time is null.
inline Json stop(const char* segment_id, const char* entry, const char* arrival, const char* departure) {
    // Both pointers must be valid, since the first character is read: an empty string stands for
    // no time, and a null pointer is not accepted.
    Json s = {{"segment_id", segment_id}, {"station_entry_id", entry}};
    s["arrival_time"] = *arrival ? Json(arrival) : Json(nullptr);
    s["departure_time"] = *departure ? Json(departure) : Json(nullptr);
    return s;
}

// Adds a route of `segments` with empty train maps and a block for "d1".
inline Json& add_route(QuorelProject& project, const std::string& route_id, std::vector<Json> segments) {
    Json route = {{"route_id", route_id}, {"line_segments", Json::array()}};
    for (Json& s : segments)
        route["line_segments"].push_back(std::move(s));
    route["outbound_trains"] = Json::object();
    route["inbound_trains"] = Json::object();
    route["trains_by_diagram"]["d1"] = {{"outbound_trains", Json::object()},
                                        {"outbound_trains_order", Json::array()},
                                        {"inbound_trains", Json::object()},
                                        {"inbound_trains_order", Json::array()}};
    // Use each id once per project. A second call would replace the route but append its id to
    // routes_order again.
    project.routes[route_id] = std::move(route);
    project.routes_order.push_back(route_id);
    // d1 is made by the first route only, so a later one does not wipe what a test has put into
    // it.
    if (!project.diagrams.contains("d1"))
        project.diagrams["d1"] = {{"diagram_id", "d1"}, {"operations", Json::object()}};
    return project.routes[route_id];
}

// Adds a train to a route's master trains and its "d1" block.
inline void add_train(QuorelProject& project, const std::string& route_id, const std::string& direction,
                      const std::string& train_id, const std::string& number, std::vector<Json> stops,
                      const char* type_id = nullptr) {
    Json& route = project.routes[route_id];
    Json m = {{"train_id", train_id}, {"train_number", number}, {"stops", Json::array()}};
    for (Json& s : stops)
        m["stops"].push_back(std::move(s));
    if (type_id)
        m["train_type_id"] = type_id;
    // The train goes to three places that have to agree on its id: the route's master trains, the
    // block of d1 and the order of d1. Without a type id the master has no train_type_id at all,
    // not a null one.
    route[direction_train_key(direction)][train_id] = std::move(m);
    route["trains_by_diagram"]["d1"][direction_train_key(direction)][train_id] = {{"train_id", train_id}};
    route["trains_by_diagram"]["d1"][direction_order_key(direction)].push_back(train_id);
}

// The cast also finds classes derived from T. The list runs in stacking order from the bottom up,
// and the items still belong to the scene.
template <class T>
std::vector<T*> items_of(const QGraphicsScene& scene) {
    std::vector<T*> found;
    const QList<QGraphicsItem*> all = scene.items(Qt::AscendingOrder);
    for (QGraphicsItem* item : all)
        if (auto* t = dynamic_cast<T*>(item))
            found.push_back(t);
    return found;
}

// A braced list given directly to a test macro would be split at its commas; the parentheses of
// this call keep it whole.
inline std::vector<QPointF> points(std::initializer_list<QPointF> list) {
    return std::vector<QPointF>(list);
}

} // namespace diagram_test
