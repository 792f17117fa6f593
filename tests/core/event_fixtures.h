/*
 * Supplies the small railway document that the event tests edit, with helpers to reach into it.
 * make_project() parses the JSON text and then adds the stop numbers and stop maps that the events
 * rely on. The accessors return references into the live project, so a test can prepare or damage
 * a record in place. lookup() and state_of() return copies instead, which stay as they were when
 * the project changes afterwards.
 */
#pragma once

#include <memory>
#include <string>

#include "core/json_util.h"
#include "core/project.h"
#include "core/stop_map.h"
#include "test_support.h"

namespace event_fixtures {

// One route with three stations. Outbound t1 runs in diagrams d1 and d2 and
// continues into inbound t3; t2 runs in d1 only. Operation op1 (d1) has t1 and
// t3 and two stabling periods; op2 (d2) has t1; op3 (d1) is unused.
inline const char* kProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [{"line_id": "L1", "station_entries": [
        {"station_entry_id": "e1", "station_id": "A"},
        {"station_entry_id": "e2", "station_id": "B"},
        {"station_entry_id": "e3", "station_id": "C"}]}],
    "stations": {"A": {"station_id": "A", "station_name": "A"},
                 "B": {"station_id": "B", "station_name": "B"},
                 "C": {"station_id": "C", "station_name": "C"}},
    "routes": [{
      "route_id": "r1", "route_name": "main",
      "line_segments": [{"segment_id": "s1", "line_id": "L1",
                         "start_station_entry": "e1", "end_station_entry": "e3"}],
      "outbound_trains": {
        "t1": {"train_number": "101", "train_type_id": "local", "named_train_number": null, "note": "",
               "stops": [
                 {"segment_id": "s1", "station_entry_id": "e1", "track_id": null,
                  "arrival_time": null, "departure_time": "10:00:00", "stop_type": 1},
                 {"segment_id": "s1", "station_entry_id": "e2", "track_id": null,
                  "arrival_time": "10:05:00", "departure_time": "10:06:00", "stop_type": 1},
                 {"segment_id": "s1", "station_entry_id": "e3", "track_id": null,
                  "arrival_time": "10:10:00", "departure_time": "10:10:00", "stop_type": 1}]},
        "t2": {"train_number": "103", "train_type_id": "local", "named_train_number": null, "note": "",
               "stops": [
                 {"segment_id": "s1", "station_entry_id": "e1", "track_id": null,
                  "arrival_time": null, "departure_time": "11:00:00", "stop_type": 1},
                 {"segment_id": "s1", "station_entry_id": "e3", "track_id": null,
                  "arrival_time": "11:10:00", "departure_time": "11:10:00", "stop_type": 1}]}},
      "inbound_trains": {
        "t3": {"train_number": "102", "train_type_id": "local", "named_train_number": null, "note": "",
               "stops": []}},
      "trains_by_diagram": {
        "d1": {
          "outbound_trains": [
            {"train_id": "t1", "car_count": 4, "destination": null,
             "operations": [{"operation_id": "op1", "formation_is_reversed": false}],
             "subsequent_trains": [{"route_id": "r1", "direction": "inbound", "train_id": "t3"}]},
            {"train_id": "t2", "car_count": null, "destination": null, "operations": [],
             "subsequent_trains": []}],
          "inbound_trains": [
            {"train_id": "t3", "car_count": 4, "destination": null,
             "operations": [{"operation_id": "op1", "formation_is_reversed": false}],
             "subsequent_trains": []}]},
        "d2": {
          "outbound_trains": [
            {"train_id": "t1", "car_count": 2, "destination": null,
             "operations": [{"operation_id": "op2", "formation_is_reversed": true}],
             "subsequent_trains": []}]}}}],
    "diagrams": [
      {"diagram_id": "d1", "diagram_name": "weekday", "operations": {
         "op1": {"operation_number": "1", "temporary_stabling_events": [
            {"stabled_location": "A", "start_time": "12:00:00", "end_time": "13:00:00",
             "formations_can_changed": false, "note": ""},
            {"stabled_location": "C", "start_time": "15:00:00", "end_time": "16:00:00",
             "formations_can_changed": true, "note": "night"}]},
         "op3": {"operation_number": "3"}}},
      {"diagram_id": "d2", "diagram_name": "holiday", "operations": {
         "op2": {"operation_number": "2"}}}]
  }
})";

// The document as the grid leaves it: every stop numbered by its station's row
// on the route (e1 0, e2 1, e3 2) and the stop map built.
inline std::unique_ptr<QuorelProject> make_project() {
    // Each call parses the text anew, so a test may change its project freely without another test
    // seeing it.
    auto project = std::make_unique<QuorelProject>(test_support::parse(kProject));
    // Only the master trains of both directions have stops; the diagram trains under
    // trains_by_diagram refer to them by id and need no numbering.
    for (const char* direction : {"inbound", "outbound"})
        for (auto& [id, train] : project->routes["r1"][direction_train_key(direction)].items()) {
            // The digit of the entry id gives the row: "e2"[1] - '1' is 1. Train t2 stops at e1
            // and e3 only, so its stops get 0 and 2 and no stop has number 1.
            for (Json& stop : train["stops"])
                stop["stop_idx"] = stop["station_entry_id"].get<std::string>()[1] - '1';
            // This comes after the numbering because the map is indexed by stop_idx: its entry n
            // holds the position in the stops list of the stop numbered n, or null where the train
            // has none.
            rebuild_stop_map(train);
        }
    return project;
}

// Gives the route, direction and train id in the form that lookup lists, _preceding_trains and
// subsequent_trains are compared with.
inline Json ref(const char* route, const char* direction, const char* train) {
    return make_train_ref(route, direction, train);
}

// Throws on an unknown train, so a wrong id ends the test with the train's name instead of a null
// dereference. The reference becomes invalid once the train is erased, which several events do;
// fetch it again after an undo or redo.
inline Json& master(QuorelProject& p, const char* direction, const char* train) {
    Json* t = p.find_master_train("r1", direction, train);
    if (!t)
        throw std::runtime_error(std::string("no master train ") + train);
    return *t;
}

// Follows the same rule as master(): it throws on an unknown train, and the reference lasts only
// while the train stays in that diagram.
inline Json& diagram_train(QuorelProject& p, const char* diagram, const char* direction, const char* train) {
    Json* t = p.find_diagram_train("r1", diagram, direction, train);
    if (!t)
        throw std::runtime_error(std::string("no diagram train ") + train + " in " + diagram);
    return *t;
}

// The non-const operator[] adds a key that isn't there, so asking for an unknown diagram changes
// the document. Tests that need to know whether a block exists use contains() on the map instead.
inline Json& block(QuorelProject& p, const char* diagram) {
    return p.routes["r1"]["trains_by_diagram"][diagram];
}

// The lookup list of one operation, empty when it has no entry.
inline Json lookup(const QuorelProject& p, const char* diagram, const char* op) {
    // The two pointers below point into this local copy, so the copy has to outlive them and the
    // list is returned by value. An operation without an entry and one with an empty list both
    // come back as an empty array.
    const Json all = p.operation_train_lookup.to_json();
    const Json* d = jsonutil::find(all, diagram);
    const Json* list = d ? jsonutil::find(*d, op) : nullptr;
    return list ? *list : Json::array();
}

// Everything an event may touch, the memory-only keys and lookups included.
inline Json state_of(const QuorelProject& p) {
    // The saved form is kept next to the live data, so a change that shows only in the file, or
    // only in memory, still makes two states differ.
    Json state = Json::object();
    state["routes"] = p.routes;
    state["diagrams"] = p.diagrams;
    state["operation_train_lookup"] = p.operation_train_lookup.to_json();
    state["file"] = p.to_dict();
    return state;
}

} // namespace event_fixtures
