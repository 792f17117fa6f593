/*
 * Applies and reverts recorded edits on a QuorelProject kept as JSON. An event holds the ids of
 * the place it edits and copies of the data it puts in or takes out. Its validate methods write
 * nothing and throw HistoryExecutionError when that place has gone or changed, so they belong
 * before undo or redo, which mostly return quietly when a place is missing. Opposite edits share
 * one pair of put and take helpers with the roles swapped. The helpers also keep derived data in
 * step with the JSON: the operation lookup, the links between continuing trains, `_diagram_ids`
 * and `_stop_map`.
 */
#include "core/events.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "core/json_util.h"
#include "core/project.h"
#include "core/history_step_scope.h"
#include "core/stop_map.h"

using jsonutil::equal_by_value;
using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;

namespace {

// Joins the subject to a fixed sentence whose ending depends on the direction of the step:
// failure("列車", true) gives "列車情報が変更されたためこれ以上操作を元に戻すことができません".
std::string failure(const char* subject, bool is_undo) {
    return std::string(subject) + "情報が変更されたためこれ以上操作を" +
           (is_undo ? "元に戻すことができません" : "やり直すことができません");
}

// The member `key` of `parent`, created as an empty object (array) when missing
// or null. Any other value there is data this program did not write; the
// history reports it as a failed step.
Json& ensure_object(Json& parent, const std::string& key) {
    // operator[] adds a missing key with a null value, so missing and null both reach the next
    // test as null.
    Json& value = parent[key];
    if (value.is_null())
        value = Json::object();
    if (!value.is_object())
        throw std::runtime_error("'" + key + "' is not a map");
    return value;
}

Json& ensure_array(Json& parent, const std::string& key) {
    // As in ensure_object, the key exists from here on, even when the type test below throws.
    Json& value = parent[key];
    if (value.is_null())
        value = Json::array();
    if (!value.is_array())
        throw std::runtime_error("'" + key + "' is not a list");
    return value;
}

// Appended at or past the end, otherwise inserted before the element at
// `index`. Positions below 0 do not occur; they count as the front.
void insert_at(Json& list, int index, Json value) {
    // Negative values are raised to 0 before the cast; cast directly, -1 would become a huge
    // position and the value would land at the end instead of the front. With [a, b, c], index 1
    // gives [a, x, b, c] and index 7 gives [a, b, c, x].
    const auto position = static_cast<std::size_t>(std::max(index, 0));
    if (position >= list.size())
        list.push_back(std::move(value));
    else
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(value));
}

// Guards the steps that erase, overwrite or read an existing element. Unlike insert_at, which
// clamps, an index that does not fit makes those steps leave the list alone. An empty list has no
// valid index.
bool in_range(const Json& list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size();
}

// The type test has to come first, because get_ref throws on a value that is not a string. A null
// or a number in a list of ids therefore just does not match.
bool is_id(const Json& value, const std::string& id) {
    return value.is_string() && value.get_ref<const std::string&>() == id;
}

// Used before an insertion to keep an id from standing twice in a list; false for an empty list.
bool contains_id(const Json& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const Json& v) { return is_id(v, id); });
}

// Takes `id` out of the list at its first occurrence, if it is there.
void erase_first(Json& list, const std::string& id) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (is_id(*it, id)) {
            // The erase invalidates `it`, so the function has to leave before the loop would
            // advance it.
            list.erase(it);
            return;
        }
}

// Wraps a single assignment so that _validate_operations, which takes a list, can check it.
// push_back makes the value one element even if it is itself an array.
Json one_element_list(const Json& value) {
    Json list = Json::array();
    list.push_back(value);
    return list;
}

// The `operations` of a diagram train, null when it has none.
const Json& operations_of(const Json& d_train) {
    // A static null gives the returned reference something to point at after the call ends.
    // _validate_operations then receives null for a train without operations and finds no ids in
    // it.
    static const Json none;
    const Json* ops = find(d_train, "operations");
    return ops ? *ops : none;
}

// The result points into the project, so writes through it change the project directly; callers
// test it for null.
Json* find_route(QuorelProject& project, const std::string& route_id) {
    return find_object(project.routes, route_id);
}

// Goes from the route to its `trains_by_diagram` and on to the diagram's block, and gives null at
// the first level that is missing. It creates nothing, which is why the removing steps use it
// while the adding steps use ensure_object.
Json* find_block(QuorelProject& project, const std::string& route_id, const std::string& diagram_id) {
    Json* route = find_route(project, route_id);
    Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
    return blocks ? find_object(*blocks, diagram_id) : nullptr;
}

// Looks in the diagram's own `operations`, keyed by operation id, and not in the `operations` list
// of a diagram train, which merely refers to them. Serves both the existence check and the
// stabling helpers.
Json* find_operation(QuorelProject& project, const std::string& diagram_id, const std::string& operation_id) {
    Json* diagram = find_object(project.diagrams, diagram_id);
    Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    return operations ? find_object(*operations, operation_id) : nullptr;
}

// The derived data of one train, kept in step by the events.
struct TrainLinks {
    // Both members are references, so an instance must not outlive the undo or redo that builds
    // it. The event supplies the route, direction and train id for the updates.
    QuorelProject& project;
    const BaseEvent& event;

    // The lookup is updated from an old and a new list. An empty old list makes each operation of
    // the train count as gained; a train without operations needs no call.
    void lookup_add(const std::string& diagram_id, const Json& d_train) const {
        const Json* ops = find(d_train, "operations");
        if (!jsonutil::is_empty(ops))
            project.update_operation_train_lookup(diagram_id, event.route_id, event.direction, event.train_id,
                                                  Json::array(), *ops);
    }
    // The mirror of lookup_add: the train's operations are the old list and the new one is empty.
    // It reads the train it is given, so it still works after that train has left the project.
    void lookup_remove(const std::string& diagram_id, const Json& d_train) const {
        const Json* ops = find(d_train, "operations");
        if (!jsonutil::is_empty(ops))
            project.update_operation_train_lookup(diagram_id, event.route_id, event.direction, event.train_id, *ops,
                                                  Json::array());
    }
    // Registers one link per entry of `subsequent_trains`, passing the whole entry on.
    void link_subsequents(const Json& d_train) const {
        if (const Json* subs = find_array(d_train, "subsequent_trains"))
            for (const Json& sub : *subs)
                project.add_subsequent_link(event.route_id, event.direction, event.train_id, sub);
    }
    // Has to see the same entries that link_subsequents saw, or links would stay behind. Callers
    // pass the event's own copy of the diagram train, which does not depend on what the project
    // still holds.
    void unlink_subsequents(const Json& d_train) const {
        if (const Json* subs = find_array(d_train, "subsequent_trains"))
            for (const Json& sub : *subs)
                project.remove_subsequent_link(event.route_id, event.direction, event.train_id, sub);
    }
};

// Adds the diagram to a master train's `_diagram_ids` (when it keeps that list
// and lacks the id) and sorts the list by `diagrams_order`, unknown ids last.
void add_diagram_id(QuorelProject& project, Json& m_train, const std::string& diagram_id) {
    // A master train without the list is left without one; the early return also keeps an id that
    // is already there from being added twice.
    Json* ids = find_array(m_train, "_diagram_ids");
    if (!ids || contains_id(*ids, diagram_id))
        return;
    ids->push_back(diagram_id);
    // The rank of an id is its place in `diagrams_order`. With the order [A, B, C] and the ids [C,
    // X] plus the new B, the ranks are 2, 999 and 1, which sorts them to [B, C, X].
    auto rank = [&project](const Json& id) {
        const Json& order = project.diagrams_order;
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i] == id)
                return i;
        // Written as a std::size_t because both returns of the lambda must have the same type for
        // its return type to be deduced.
        return std::size_t{999};
    };
    std::vector<Json> sorted(ids->begin(), ids->end());
    // Unknown ids share one rank, so the sort must be stable for them to keep their order among
    // themselves.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Json& a, const Json& b) { return rank(a) < rank(b); });
    *ids = Json(std::move(sorted));
}

// Puts a diagram train under a master train that already exists: the redo of adding a train to a
// diagram and the undo of removing it from one. It undoes take_diagram_train step by step. Without
// the route it does nothing.
void put_diagram_train(QuorelProject& project, const BaseEvent& event, const std::string& diagram_id, int index,
                       const Json& d_train) {
    Json* route = find_route(project, event.route_id);
    if (!route)
        return;
    // A route may have no block yet for this diagram, so the levels on the way down are created as
    // needed.
    Json& block = ensure_object(ensure_object(*route, "trains_by_diagram"), diagram_id);
    Json& d_trains = ensure_object(block, event.train_key());
    Json& order = ensure_array(block, event.order_key());
    d_trains[event.train_id] = d_train;
    // The id is inserted without looking for it first, so the train must not already stand in this
    // diagram's order.
    insert_at(order, index, event.train_id);
    if (Json* m_train = project.find_master_train(event.route_id, event.direction, event.train_id))
        add_diagram_id(project, *m_train, diagram_id);
    const TrainLinks links{project, event};
    // Links and lookup come from the recorded train, the same value that was just stored, so the
    // derived data matches what the block now holds.
    links.link_subsequents(d_train);
    links.lookup_add(diagram_id, d_train);
}

// Takes the train out of one diagram and leaves its master train in place, less this diagram's id.
// The order list and the train map are tested separately, so whichever of them exists is still
// cleaned up.
void take_diagram_train(QuorelProject& project, const BaseEvent& event, const std::string& diagram_id,
                        const Json& d_train) {
    if (Json* block = find_block(project, event.route_id, diagram_id)) {
        if (Json* order = find_array(*block, event.order_key()))
            erase_first(*order, event.train_id);
        if (Json* d_trains = find_object(*block, event.train_key()))
            d_trains->erase(event.train_id);
    }
    if (Json* m_train = project.find_master_train(event.route_id, event.direction, event.train_id))
        if (Json* ids = find_array(*m_train, "_diagram_ids"))
            erase_first(*ids, diagram_id);
    // Not tied to the block being found: links and lookup are kept outside it and have to lose
    // this train in either case.
    const TrainLinks links{project, event};
    links.unlink_subsequents(d_train);
    links.lookup_remove(diagram_id, d_train);
}

// A null value is stored as null under the key; the key is not erased. An undo back to "no value"
// therefore leaves the key present.
void set_master_field(QuorelProject& project, const BaseEvent& event, const char* key, const Json& value) {
    if (Json* m_train = project.find_master_train(event.route_id, event.direction, event.train_id))
        (*m_train)[key] = value;
}

// The diagram train is looked up again at each step, and nothing is created when it is missing.
// DiagramTrainFieldEvent checks the master train but not the diagram train, so this test is what
// covers that case.
void set_diagram_field(QuorelProject& project, const BaseEvent& event, const std::string& diagram_id,
                       const char* key, const Json& value) {
    if (Json* d_train = project.find_diagram_train(event.route_id, diagram_id, event.direction, event.train_id))
        (*d_train)[key] = value;
}

// Adds one entry to the train's operations and hands the lookup the list as it was and as it is.
// Shared by the redo of an addition and the undo of a removal; take_operation reverses it.
void insert_operation(QuorelProject& project, const BaseEvent& event, const std::string& diagram_id, int index,
                      const Json& operation) {
    Json* d_train = project.find_diagram_train(event.route_id, diagram_id, event.direction, event.train_id);
    if (!d_train)
        return;
    Json& ops = ensure_array(*d_train, "operations");
    // A copy is needed because `ops` refers to the live list. Without it the lookup would be given
    // the same changed list twice and see no difference.
    const Json before = ops;
    insert_at(ops, index, operation);
    project.update_operation_train_lookup(diagram_id, event.route_id, event.direction, event.train_id, before, ops);
}

// Removes whatever stands at `index`. check_entry_at, run during validation, is what ties that
// position to the event's own operation.
void take_operation(QuorelProject& project, const BaseEvent& event, const std::string& diagram_id, int index) {
    Json* d_train = project.find_diagram_train(event.route_id, diagram_id, event.direction, event.train_id);
    Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    // With nothing to take out, the lookup is left alone too, so list and lookup still agree.
    if (!ops || !in_range(*ops, index))
        return;
    const Json before = *ops;
    // The cast selects the erase that takes a position.
    ops->erase(static_cast<std::size_t>(index));
    project.update_operation_train_lookup(diagram_id, event.route_id, event.direction, event.train_id, before, *ops);
}

// The entry about to be taken out at `index` is the event's own. The operation
// editor deletes entries outside the history, which shifts the others; taking
// out whatever now stands there would drop an assignment nobody removed.
void check_entry_at(const QuorelProject& project, const BaseEvent& event, const std::string& diagram_id, int index,
                    const Json& operation, bool is_undo) {
    // An assignment is either a bare id string or an object with an `operation_id`; both forms are
    // reduced to a pointer to the id.
    const Json* id = operation.is_string() ? &operation : find(operation, "operation_id");
    // An entry recorded without an id cannot be compared, so the step is let through.
    if (!is_nonempty_str(id))
        return;
    const Json* d_train = project.find_diagram_train(event.route_id, diagram_id, event.direction, event.train_id);
    const Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    // take_operation ignores a position that does not exist, so there is nothing to protect here.
    if (!ops || !in_range(*ops, index))
        return;
    // The single entry is wrapped in a list so that operation_ids_of reads its id by the same rule
    // as elsewhere. If A was added at index 1 and the list is now [B, C], the entry found is C and
    // the step fails.
    const std::vector<std::string> there = operation_ids_of(Json::array({(*ops)[static_cast<std::size_t>(index)]}));
    // An entry with no id at that place counts as foreign as well, because the event's own entry
    // had one.
    if (there.empty() || there.front() != id->get_ref<const std::string&>())
        throw HistoryExecutionError(failure("車両運用", is_undo));
}

// The live editors' lists are put back without the entries that were still
// being chosen (no id yet): the history runs only while no such editor is
// open, so an entry without an id would be left over for good.
void replace_operations(QuorelProject& project, const BaseEvent& event, const std::string& diagram_id,
                        const Json& from, const Json& to) {
    // Without the diagram train neither the list nor the lookup is touched.
    // ChangeTrainOperationEvent rules this out beforehand with _validate_diagram_train.
    Json* d_train = project.find_diagram_train(event.route_id, diagram_id, event.direction, event.train_id);
    if (!d_train)
        return;
    (*d_train)["operations"] = jsonutil::entries_with_id(to, "operation_id");
    // The lookup moves from one recorded list to the other and does not read what the train held.
    // `from` must therefore be the list in force before the step: the new one for an undo, the old
    // one for a redo.
    project.update_operation_train_lookup(diagram_id, event.route_id, event.direction, event.train_id, from, to);
}

// A stop's `stop_idx`. The grid writes it after the stop's other fields, so
// a record of a few fields is searched from its last key: the undo of a large
// paste reads it in every stop of a train for each of tens of thousands of events.
const Json* find_stop_idx(const Json& stop) {
    constexpr std::size_t few_fields = 8;
    // The type test must come before get_ref below, which throws on anything but an object. Larger
    // records go through the general search.
    if (!stop.is_object() || stop.size() > few_fields)
        return find(stop, "stop_idx");
    const Json::object_t& fields = stop.get_ref<const Json::object_t&>();
    // Walks backwards by stepping down before reading, since end() itself cannot be read. For a
    // stop with the fields station_id, segment_id, stop_idx the first comparison already matches.
    // An empty record skips the loop and gives null.
    for (auto it = fields.end(); it != fields.begin();) {
        --it;
        if (it->first == "stop_idx")
            return &it->second;
    }
    return nullptr;
}

// Stops are matched by their `stop_idx` value (null when missing), numbers by value.
const Json& stop_idx_of(const Json& stop) {
    // Lets a stop without the field be compared like the others, through a reference that outlives
    // the call.
    static const Json none;
    const Json* idx = find_stop_idx(stop);
    return idx ? *idx : none;
}

// Turns a stop's number into something that can be ordered. A missing or non-numeric stop_idx
// counts as 0.0 and sorts with the stops at 0. This serves ordering alone; whether two stops are
// the same one is decided by equal_by_value.
double sort_key_of(const Json* stop_idx) {
    return stop_idx && stop_idx->is_number() ? stop_idx->get<double>() : 0.0;
}

// Strictly less, as the sort requires. Stops with equal keys count as equivalent, and the stable
// sort leaves them in their existing order.
bool by_stop_idx(const Json& a, const Json& b) {
    return sort_key_of(find_stop_idx(a)) < sort_key_of(find_stop_idx(b));
}

// Rebuilds the map from the stop list, for the steps that sorted the list or overwrote a stop. A
// train that carries no map is not given one.
void refresh_stop_map(Json& m_train) {
    if (m_train.contains("_stop_map"))
        rebuild_stop_map(m_train);
}

// What one walk over a train's stops reads of each kept stop's stop_idx. A
// paste's undo and redo put and take tens of thousands of stops, so each
// stop's number is looked up once per event.
struct KeptStops {
    // Both lists run parallel to the kept stops: entry i of each belongs to the i-th stop left in
    // the list. An insertion into the stops has to be repeated at the same place in whichever list
    // is used afterwards.
    std::vector<double> sort_keys;
    // A stop that yields no position still gets an entry, an empty optional, so the places stay
    // aligned.
    std::vector<std::optional<std::size_t>> map_positions;
};

// Takes out every stop whose stop_idx equals `stop_idx`; the others keep their order.
// An undo of a large paste takes out tens of thousands of stops, each a record
// of a dozen allocations: they are discarded, not destroyed here.
KeptStops erase_stops_at(Json::array_t& stops, const Json& stop_idx) {
    // Stands in for a missing stop_idx. Taking out a stop without a number therefore takes out the
    // others without one as well.
    static const Json none;
    KeptStops kept;
    kept.sort_keys.reserve(stops.size());
    kept.map_positions.reserve(stops.size());
    // The place the next kept stop goes to. The list is closed up in one pass instead of by one
    // erase per match: for stops 0, 1, 2, 3 and a stop_idx of 1, stop 2 moves to place 1 and stop
    // 3 to place 2, `count` ends at 3 and the last place is cut off.
    std::size_t count = 0;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const Json* idx = find_stop_idx(stops[i]);
        if (equal_by_value(idx ? *idx : none, stop_idx)) {
            // Leaves an emptied value at place i, which a later kept stop overwrites or the final
            // erase cuts off.
            step_checks::discard(std::move(stops[i]));
            continue;
        }
        // `idx` points into stops[i], so the key and the map position must be read before that
        // stop is moved below.
        kept.sort_keys.push_back(sort_key_of(idx));
        kept.map_positions.push_back(stop_map_position(idx));
        // Until the first match both places are the same, and a stop must not be moved onto
        // itself.
        if (count != i)
            stops[count] = std::move(stops[i]);
        ++count;
    }
    // The places from `count` on hold moved-out values. When nothing matched, `count` equals the
    // size and this erases nothing.
    stops.erase(stops.begin() + static_cast<std::ptrdiff_t>(count), stops.end());
    return kept;
}

// Puts the stop back in its place, replacing any stop with the same stop_idx.
// The list ends up as a stable sort by stop_idx would leave the other stops
// followed by this one: when they are in order already, that is the stop's
// upper bound among them.
void put_stop(QuorelProject& project, const BaseEvent& event, const Json& stop) {
    // The train is looked up by id each time; when it has been deleted the stop is dropped without
    // an error, as stated for the stop events further down.
    Json* m_train = project.find_master_train(event.route_id, event.direction, event.train_id);
    if (!m_train)
        return;
    Json* list = find_array(*m_train, "stops");
    // A train that never had a stop list gets an empty one, so the rest of the function has a
    // single path.
    if (!list) {
        Json& created = (*m_train)["stops"];
        created = Json::array();
        list = &created;
    }
    Json::array_t& stops = list->get_ref<Json::array_t&>();
    // Runs before the place is worked out, because the keys it returns describe the list without
    // the old stop, which is the list the new one is inserted into.
    KeptStops kept = erase_stops_at(stops, stop_idx_of(stop));
    // upper_bound needs sorted keys. A list that is out of order takes the slow path: append, sort
    // the whole list, and rebuild the map, since the collected positions no longer match the new
    // order.
    if (!std::is_sorted(kept.sort_keys.begin(), kept.sort_keys.end())) {
        stops.push_back(stop);
        std::stable_sort(stops.begin(), stops.end(), by_stop_idx);
        refresh_stop_map(*m_train);
        return;
    }
    const Json* own = find_stop_idx(stop);
    // The first kept key greater than the stop's own gives the place. With kept keys 0, 1, 3, 4
    // and a stop numbered 2, that is place 2, between 1 and 3. A number above the last key gives
    // the end of the list, and so does an empty list.
    const auto at = std::upper_bound(kept.sort_keys.begin(), kept.sort_keys.end(), sort_key_of(own)) -
                    kept.sort_keys.begin();
    stops.insert(stops.begin() + at, stop);
    if (Json* map = find(*m_train, "_stop_map")) {
        // The stop's own map position goes in at the same place as the stop, so the map can be
        // filled from the collected positions without reading the stops again. `own` points into
        // the event's copy, so the insertion above did not disturb it.
        kept.map_positions.insert(kept.map_positions.begin() + at, stop_map_position(own));
        fill_stop_map(kept.map_positions, *map);
    }
}

// The stop to remove is found by its stop_idx, not by its contents, so later changes to its other
// fields do not hide it. Taking stops out cannot put the rest out of order, so no sorting follows.
// If none matches, the list stays as it was.
void take_stop(QuorelProject& project, const BaseEvent& event, const Json& stop) {
    Json* m_train = project.find_master_train(event.route_id, event.direction, event.train_id);
    Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
    if (!stops)
        return;
    const KeptStops kept = erase_stops_at(stops->get_ref<Json::array_t&>(), stop_idx_of(stop));
    // Refilled from the positions gathered during the removal, which saves a second walk over the
    // stops.
    if (Json* map = find(*m_train, "_stop_map"))
        fill_stop_map(kept.map_positions, *map);
}

// Overwrites the first stop with this number and leaves it in its place. Since nothing is sorted
// afterwards, the list stays in order only if the new record carries the same stop_idx. When no
// stop has the number, nothing is added.
void replace_stop(QuorelProject& project, const BaseEvent& event, int stop_idx, const Json& stop) {
    Json* m_train = project.find_master_train(event.route_id, event.direction, event.train_id);
    Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
    if (!stops)
        return;
    // Converted once, so the loop compares JSON values with each other.
    const Json wanted = stop_idx;
    for (Json& st : *stops)
        if (equal_by_value(stop_idx_of(st), wanted)) {
            st = stop;
            // The map is brought up to date before leaving, as the record it was built from has
            // been replaced as a whole.
            refresh_stop_map(*m_train);
            return;
        }
}

// Shared by the redo of an addition and the undo of a removal. An operation without
// `temporary_stabling_events` gets the list created; a missing operation is skipped.
void insert_stabling(QuorelProject& project, const BaseTemporaryStablingEvent& event, int index, const Json& record) {
    if (Json* operation = find_operation(project, event.diagram_id, event.operation_id))
        insert_at(ensure_array(*operation, "temporary_stabling_events"), index, record);
}

// The record is chosen by its index alone, so the index has to mean what it meant when the event
// was recorded. That holds as long as the steps run back and forth in their original order.
void take_stabling(QuorelProject& project, const BaseTemporaryStablingEvent& event, int index) {
    Json* operation = find_operation(project, event.diagram_id, event.operation_id);
    Json* list = operation ? find_array(*operation, "temporary_stabling_events") : nullptr;
    if (list && in_range(*list, index))
        list->erase(static_cast<std::size_t>(index));
}

// Swaps the whole record at its place; the neighbours keep their indexes, so the same index serves
// both undo and redo.
void replace_stabling(QuorelProject& project, const BaseTemporaryStablingEvent& event, int index, const Json& record) {
    Json* operation = find_operation(project, event.diagram_id, event.operation_id);
    Json* list = operation ? find_array(*operation, "temporary_stabling_events") : nullptr;
    if (list && in_range(*list, index))
        (*list)[static_cast<std::size_t>(index)] = record;
}

} // namespace

// --- errors and bases -------------------------------------------------------

HistoryExecutionError::HistoryExecutionError(std::string message) : m_message(std::move(message)) {}

// The pointer leads into the exception's own string and is valid for as long as the exception
// object is.
const char* HistoryExecutionError::what() const noexcept {
    return m_message.c_str();
}

// By default an event has nothing to check, and the step goes ahead. The classes below override
// both methods.
void EditEvent::validate_undo(QuorelProject&) {}
void EditEvent::validate_redo(QuorelProject&) {}

// The ids are taken by value and moved in, so the event owns them and can still name its train
// after that train has been removed from the project.
BaseEvent::BaseEvent(std::string route_id_, std::string direction_, std::string train_id_)
    : route_id(std::move(route_id_)), direction(std::move(direction_)), train_id(std::move(train_id_)) {}

// The same key is used at two levels: in a route it leads to the master trains of this direction,
// in a diagram's block to the diagram trains.
std::string BaseEvent::train_key() const {
    return direction_train_key(direction);
}

// Leads, inside a diagram's block, to the list of train ids that gives the order of the columns.
std::string BaseEvent::order_key() const {
    return direction_order_key(direction);
}

// Like the other checks below, it returns quietly or throws; `is_undo` affects nothing but the
// wording of the message.
void BaseEvent::_validate_route(QuorelProject& project, bool is_undo) const {
    if (!find(project.routes, route_id))
        throw HistoryExecutionError(failure("運行系統", is_undo));
}

// Looks in `project.diagrams`, not in the route's `trains_by_diagram`, because a route can still
// hold a block for a diagram that has been deleted.
void BaseEvent::_validate_diagram(QuorelProject& project, const std::string& diagram_id, bool is_undo) const {
    if (!find(project.diagrams, diagram_id))
        throw HistoryExecutionError(failure("運転ダイヤ", is_undo));
}

// Checks the master train, so it can pass for a train that is not in the diagram at hand;
// _validate_diagram_train covers that. A missing route is reported as a missing train.
void BaseEvent::_validate_train(QuorelProject& project, bool is_undo) const {
    const Json* route = find_object(project.routes, route_id);
    const Json* masters = route ? find_object(*route, train_key()) : nullptr;
    if (!masters || !find(*masters, train_id))
        throw HistoryExecutionError(failure("列車", is_undo));
}

// A missing diagram train gives the same message as a missing master train.
void BaseEvent::_validate_diagram_train(QuorelProject& project, const std::string& diagram_id, bool is_undo) const {
    if (!project.find_diagram_train(route_id, diagram_id, direction, train_id))
        throw HistoryExecutionError(failure("列車", is_undo));
}

// Checks that a stop about to go back into a train still has a station and, where it names an
// entry, a line that holds it. It is called for the stop being put in, not for one being taken
// out.
void BaseEvent::_validate_stop_station(QuorelProject& project, const Json& stop, bool is_undo) const {
    // The stop's own station_id comes first; failing that, the station is looked up through its
    // entry. If neither gives an id this stays empty and the station test is passed over.
    std::string station_id;
    if (is_nonempty_str(stop, "station_id")) {
        station_id = stop.at("station_id").get<std::string>();
    } else if (const std::string* entry_id = jsonutil::find_string(stop, "station_entry_id")) {
        const Json* found = find(project.station_entry_to_station_id, *entry_id);
        if (is_nonempty_str(found))
            station_id = found->get<std::string>();
    }
    if (!station_id.empty() && !find(project.stations, station_id))
        throw HistoryExecutionError(failure("駅", is_undo));
    // The lookup keeps the ids of deleted entries until the next load, so a
    // known id that no line holds any more is an entry that was deleted: a
    // stop put back there would sit where no line is.
    const std::string* entry_id = jsonutil::find_string(stop, "station_entry_id");
    // An entry unknown to the lookup passes, a known one passes if some line still holds it, and a
    // known one that no line holds fails. The test applies even when the stop names its station
    // directly.
    if (entry_id && find(project.station_entry_to_station_id, *entry_id) && !step_checks::line_holds_entry(project, *entry_id))
        throw HistoryExecutionError(failure("駅", is_undo));
}

// Checks that the stop's segment is still part of the route, that the stop's entry still has a
// position on it and, with `at_position`, that this position is still the recorded stop_idx.
void BaseEvent::_validate_stop_segment(QuorelProject& project, const Json& stop, bool is_undo, bool at_position) const {
    const std::string* segment_id = jsonutil::find_string(stop, "segment_id");
    const Json* route = find_object(project.routes, route_id);
    const Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    // A stop without a segment, or a route without a list of segments, gives nothing to compare
    // with and passes.
    if (!segment_id || !segments)
        return;
    const Json* segment = nullptr;
    for (const Json& candidate : *segments)
        if (const std::string* id = jsonutil::find_string(candidate, "segment_id"); id && *id == *segment_id) {
            segment = &candidate;
            break;
        }
    // The route has segments but no longer this one, so the stop would refer to a part of the
    // route that is gone.
    if (!segment)
        throw HistoryExecutionError(failure("運行系統", is_undo));
    const std::string* entry_id = jsonutil::find_string(stop, "station_entry_id");
    // Without a known entry no position can be worked out, so the check ends with the segment.
    if (!entry_id || !find(project.station_entry_to_station_id, *entry_id))
        return;
    // A direction other than "inbound" is handled as the opposite one. The direction matters
    // because the same entry can have a different position each way.
    const bool inbound = direction == "inbound";
    const std::optional<std::size_t> position =
        step_checks::position_of(project, route_id, *route, inbound, *segment_id, *entry_id);
    if (!position)
        throw HistoryExecutionError(failure("運行系統", is_undo));
    // When the master train is gone the stop steps change nothing, so a shifted position must not
    // make them fail.
    if (!at_position || !project.find_master_train(route_id, direction, train_id))
        return;
    // If the stop was recorded with stop_idx 5 and its entry now has position 6, number 5 belongs
    // to another place on the route and the step fails. A stop_idx that does not read as an
    // integer is not compared.
    const auto stop_idx = jsonutil::int_value(find(stop, "stop_idx"));
    if (stop_idx && *stop_idx != static_cast<long long>(*position))
        throw HistoryExecutionError(failure("運行系統", is_undo));
}

// The check for steps that bring back a whole master train with its stops. It tests that the
// segments exist but not the positions within them.
void BaseEvent::_validate_train_stop_segments(QuorelProject& project, const Json& m_train, bool is_undo) const {
    const Json* route = find_object(project.routes, route_id);
    const Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    const Json* stops = find_array(m_train, "stops");
    if (!segments || !stops)
        return;
    // The ids are collected once, so the check takes one pass over the segments and one over the
    // stops instead of a search per stop.
    std::unordered_set<std::string> ids;
    for (const Json& segment : *segments)
        if (const std::string* id = jsonutil::find_string(segment, "segment_id"))
            ids.insert(*id);
    // A stop without a segment_id passes, as in _validate_stop_segment.
    for (const Json& stop : *stops)
        if (const std::string* id = jsonutil::find_string(stop, "segment_id"); id && !ids.count(*id))
            throw HistoryExecutionError(failure("運行系統", is_undo));
}

// Each id named in the list must exist in this diagram's own operations. A list that names no ids
// passes, and the first missing operation ends the check.
void BaseEvent::_validate_operations(QuorelProject& project, const std::string& diagram_id, const Json& operations,
                                     bool is_undo) const {
    for (const std::string& operation_id : operation_ids_of(operations))
        if (!find_operation(project, diagram_id, operation_id))
            throw HistoryExecutionError(failure("車両運用", is_undo));
}

BaseTemporaryStablingEvent::BaseTemporaryStablingEvent(std::string diagram_id_, std::string operation_id_)
    : diagram_id(std::move(diagram_id_)), operation_id(std::move(operation_id_)) {}

// A stabling event belongs to an operation and not to a train, so it has no route to check and
// starts from the diagram.
void BaseTemporaryStablingEvent::_validate_diagram(QuorelProject& project, bool is_undo) const {
    if (!find(project.diagrams, diagram_id))
        throw HistoryExecutionError(failure("運転ダイヤ", is_undo));
}

// A missing diagram would be reported here as a missing operation, so the callers check the
// diagram first to get the more exact message.
void BaseTemporaryStablingEvent::_validate_operation(QuorelProject& project, bool is_undo) const {
    const Json* diagram = find_object(project.diagrams, diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    if (!operations || !find(*operations, operation_id))
        throw HistoryExecutionError(failure("車両運用", is_undo));
}

namespace {
// Undoing an add and redoing a removal delete the master train. A diagram
// that gained a diagram train of it outside the history (a duplicated
// diagram) would keep a column without a master, so such a step fails.
template <typename Named>
void check_held_only_by(const QuorelProject& project, const BaseEvent& event, const Named& is_named, bool is_undo) {
    // Without the route or its blocks no diagram can hold the train, so the check passes.
    const Json* route = find_object(project.routes, event.route_id);
    const Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
    if (!blocks)
        return;
    for (const auto& [diagram_id, block] : blocks->items()) {
        // Passes over the diagrams the event removes the train from itself, as well as blocks
        // whose diagram no longer exists. If the event names A and a copy B also holds the train,
        // A is skipped and B makes the step fail.
        if (is_named(diagram_id) || !find(project.diagrams, diagram_id))
            continue;
        const Json* d_trains = find_object(block, event.train_key());
        if (d_trains && find(*d_trains, event.train_id))
            throw HistoryExecutionError(failure("列車", is_undo));
    }
}
} // namespace

// --- AddTrainEvent ------------------------------------------------------------

AddTrainEvent::AddTrainEvent(std::string route_id_, std::string direction_, std::string train_id_,
                             std::string diagram_id_, int index_, Json d_train_, Json m_train_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), index(index_), d_train(std::move(d_train_)), m_train(std::move(m_train_)) {}

// The undo deletes the master train, so the event may name just one diagram as its own: the one
// the train was added to.
void AddTrainEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
    check_held_only_by(project, *this, [this](const std::string& id) { return id == diagram_id; }, true);
}

// The train does not exist before the redo, so only its places are checked,
// and the operations its diagram train names.
void AddTrainEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    // The undo of this event takes the operations out with the train; the redo brings them back,
    // so here they must still exist.
    _validate_operations(project, diagram_id, operations_of(d_train), false);
    _validate_train_stop_segments(project, m_train, false);
}

void AddTrainEvent::undo(QuorelProject& project) {
    if (!find_route(project, route_id))
        return;
    // Names no entries, unlike unlink_subsequents, because the whole train is going and none of
    // its links may remain.
    project.remove_all_train_links(route_id, direction, train_id);
    if (Json* block = find_block(project, route_id, diagram_id)) {
        if (Json* order = find_array(*block, order_key()))
            erase_first(*order, train_id);
        if (Json* d_trains = find_object(*block, train_key()))
            d_trains->erase(train_id);
    }
    // The master train goes along with the diagram train, which is the difference from
    // take_diagram_train.
    if (Json* route = find_route(project, route_id))
        if (Json* masters = find_object(*route, train_key()))
            masters->erase(train_id);
    // Uses the recorded diagram train, as the one in the project has just been erased. These are
    // the operations that redo enters.
    TrainLinks{project, *this}.lookup_remove(diagram_id, d_train);
}

void AddTrainEvent::redo(QuorelProject& project) {
    Json* route = find_route(project, route_id);
    if (!route)
        return;
    // Does the work of put_diagram_train for a train that has no master yet, so both levels of the
    // route are filled here.
    Json& block = ensure_object(ensure_object(*route, "trains_by_diagram"), diagram_id);
    Json& d_trains = ensure_object(block, train_key());
    Json& order = ensure_array(block, order_key());
    Json& masters = ensure_object(*route, train_key());
    d_trains[train_id] = d_train;
    // The master train goes in as recorded, including any `_diagram_ids` it carried, so
    // add_diagram_id is not needed.
    masters[train_id] = m_train;
    insert_at(order, index, train_id);
    const TrainLinks links{project, *this};
    links.link_subsequents(d_train);
    links.lookup_add(diagram_id, d_train);
}

// --- RemoveTrainEvent -----------------------------------------------------------

RemoveTrainEvent::RemoveTrainEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                   Json d_trains_by_diagram_, Json m_train_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      d_trains_by_diagram(std::move(d_trains_by_diagram_)), m_train(std::move(m_train_)) {}

namespace {
// A view of one entry of `d_trains_by_diagram`. `d_train` refers into the event's data and is not
// a copy, so a value of this type is for use within the loop that made it.
struct PlacedDiagramTrain {
    int position;
    const Json& d_train;
};

PlacedDiagramTrain placed_diagram_train(const Json& pair) {
    // The shape is tested before the elements are read. A pair such as [3, {...}] means the train
    // stood at position 3 of that diagram's order. Anything else raises std::invalid_argument, a
    // different type from the failed checks.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer())
        throw std::invalid_argument("a removed diagram train is not a [position, train] pair");
    return {pair[0].get<int>(), pair[1]};
}
} // namespace

// Only the diagrams that still exist get their diagram train back (see undo),
// so only their operations are checked.
void RemoveTrainEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    for (const auto& [diagram_id, pair] : d_trains_by_diagram.items())
        if (find(project.diagrams, diagram_id))
            _validate_operations(project, diagram_id, operations_of(placed_diagram_train(pair).d_train), true);
    // Stops belong to the master train, so one check covers all the diagrams.
    _validate_train_stop_segments(project, m_train, true);
}

void RemoveTrainEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    // The event's own diagrams are the keys of `d_trains_by_diagram`. A diagram outside that set
    // that holds the train would be left without a master, so the redo is refused.
    check_held_only_by(project, *this, [this](const std::string& id) { return d_trains_by_diagram.contains(id); },
                       false);
}

// Puts the train back only into the diagrams that still exist: a diagram
// deleted since would get back a block that no view shows, and a train in it
// would be saved although nobody can reach it.
void RemoveTrainEvent::undo(QuorelProject& project) {
    Json* route = find_route(project, route_id);
    if (!route)
        return;
    // The filtering below works on a copy. The event keeps its full record, so a later undo
    // filters again by the diagrams that exist then.
    Json restored = m_train;
    if (Json* ids = find_array(restored, "_diagram_ids")) {
        Json kept = Json::array();
        // With ids [A, B, C] and B deleted since, the train gets [A, C], which matches the
        // diagrams the loop below fills.
        for (const Json& id : *ids)
            if (id.is_string() && find(project.diagrams, id.get_ref<const std::string&>()))
                kept.push_back(id);
        *ids = std::move(kept);
    }
    // The master train is put back even if none of its diagrams is left.
    ensure_object(*route, train_key())[train_id] = std::move(restored);
    const TrainLinks links{project, *this};
    for (const auto& [diagram_id, pair] : d_trains_by_diagram.items()) {
        // Read before the diagram is tested, so a malformed pair is reported even for a diagram
        // that would be skipped.
        const PlacedDiagramTrain placed = placed_diagram_train(pair);
        if (!find(project.diagrams, diagram_id))
            continue;
        Json& block = ensure_object(ensure_object(*find_route(project, route_id), "trains_by_diagram"), diagram_id);
        Json& d_trains = ensure_object(block, train_key());
        Json& order = ensure_array(block, order_key());
        d_trains[train_id] = placed.d_train;
        // Keeps the id from standing twice in the order if it is there already; the diagram train
        // itself is written in either case.
        if (!contains_id(order, train_id))
            insert_at(order, placed.position, train_id);
        links.link_subsequents(placed.d_train);
        links.lookup_add(diagram_id, placed.d_train);
    }
}

// The lookup of a diagram deleted since is left alone: updating it would
// bring back an (empty) entry for that diagram.
void RemoveTrainEvent::redo(QuorelProject& project) {
    if (!find_route(project, route_id))
        return;
    // Done once for the whole train, before the loop, because the links are not kept per diagram;
    // the loop has just the lookup left to update.
    project.remove_all_train_links(route_id, direction, train_id);
    const TrainLinks links{project, *this};
    for (const auto& [diagram_id, pair] : d_trains_by_diagram.items()) {
        const PlacedDiagramTrain placed = placed_diagram_train(pair);
        // The block is cleaned even when its diagram has been deleted. The test for the diagram
        // further down applies to the lookup alone.
        if (Json* block = find_block(project, route_id, diagram_id)) {
            if (Json* order = find_array(*block, order_key()))
                erase_first(*order, train_id);
            if (Json* d_trains = find_object(*block, train_key()))
                d_trains->erase(train_id);
        }
        if (find(project.diagrams, diagram_id))
            links.lookup_remove(diagram_id, placed.d_train);
    }
    // The master train goes last, once no block handled by the loop refers to it.
    if (Json* route = find_route(project, route_id))
        if (Json* masters = find_object(*route, train_key()))
            masters->erase(train_id);
}

// --- ReorderTrainsEvent ---------------------------------------------------------

ReorderTrainsEvent::ReorderTrainsEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                       std::string diagram_id_, int old_index_, int new_index_,
                                       std::vector<std::string> converted_train_ids_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), old_index(old_index_), new_index(new_index_),
      converted_train_ids(std::move(converted_train_ids_)) {}

// Checks the places but not the position. Whether the train still stands where the event left it
// is tested in move_column.
void ReorderTrainsEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
}

void ReorderTrainsEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
}

namespace {
// Moves the train from `from` to `to` when it stands at `from`, then marks the
// converted placeholder trains.
void move_column(QuorelProject& project, const ReorderTrainsEvent& event, int from, int to, bool to_be_saved) {
    // Without a block for the diagram there is neither an order to change nor a train to mark.
    Json* block = find_block(project, event.route_id, event.diagram_id);
    if (!block)
        return;
    // Three tests guard the move: the order exists, `from` lies within it, and this very train
    // stands there. If one fails, the order is left alone, but the marks below are still set.
    if (Json* order = find_array(*block, event.order_key()); order && in_range(*order, from) &&
                                                              is_id((*order)[static_cast<std::size_t>(from)],
                                                                    event.train_id)) {
        // `to` counts places in the list after the train has been taken out. Moving a from 0 to 2
        // in [a, b, c, d] goes through [b, c, d] to [b, c, a, d]; the undo moves it from 2 to 0
        // and gives the first list again.
        order->erase(static_cast<std::size_t>(from));
        insert_at(*order, to, event.train_id);
    }
    // `to_be_saved` is set to true by a redo and back to false by an undo. Converted trains that
    // no longer exist are skipped.
    if (Json* d_trains = find_object(*block, event.train_key()))
        for (const std::string& id : event.converted_train_ids)
            if (Json* d_train = find_object(*d_trains, id))
                (*d_train)["to_be_saved"] = to_be_saved;
}
} // namespace

// The two indexes trade places, because the train now stands where the redo put it.
void ReorderTrainsEvent::undo(QuorelProject& project) {
    move_column(project, *this, new_index, old_index, false);
}

void ReorderTrainsEvent::redo(QuorelProject& project) {
    move_column(project, *this, old_index, new_index, true);
}

// --- AddTrainDiagramEvent / RemoveTrainDiagramEvent -----------------------------

AddTrainDiagramEvent::AddTrainDiagramEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                           std::string diagram_id_, int index_, Json d_train_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), index(index_), d_train(std::move(d_train_)) {}

// No operations are checked, since the undo takes the diagram train out and puts no ids back.
void AddTrainDiagramEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
}

// The master train must exist here, because the redo adds a diagram train beneath it and does not
// restore a master.
void AddTrainDiagramEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
    _validate_operations(project, diagram_id, operations_of(d_train), false);
}

// The recorded train is passed along so that its links and operations can be withdrawn from the
// derived data.
void AddTrainDiagramEvent::undo(QuorelProject& project) {
    take_diagram_train(project, *this, diagram_id, d_train);
}

void AddTrainDiagramEvent::redo(QuorelProject& project) {
    put_diagram_train(project, *this, diagram_id, index, d_train);
}

RemoveTrainDiagramEvent::RemoveTrainDiagramEvent(std::string route_id_, std::string direction_,
                                                 std::string train_id_, std::string diagram_id_, int index_,
                                                 Json d_train_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), index(index_), d_train(std::move(d_train_)) {}

// The undo puts the diagram train back with its operations, so this side carries the check that
// AddTrainDiagramEvent makes on redo.
void RemoveTrainDiagramEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
    _validate_operations(project, diagram_id, operations_of(d_train), true);
}

// Taking the train out needs no operations to exist, so none are looked up.
void RemoveTrainDiagramEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
}

// The train returns to the column position it had when it was removed, or to the end if the order
// has become shorter than that.
void RemoveTrainDiagramEvent::undo(QuorelProject& project) {
    put_diagram_train(project, *this, diagram_id, index, d_train);
}

void RemoveTrainDiagramEvent::redo(QuorelProject& project) {
    take_diagram_train(project, *this, diagram_id, d_train);
}

// --- master-train fields ----------------------------------------------------------

MasterTrainFieldEvent::MasterTrainFieldEvent(const char* key, std::string route_id_, std::string direction_,
                                             std::string train_id_, Json old_value_, Json new_value_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      old_value(std::move(old_value_)), new_value(std::move(new_value_)), m_key(key) {}

// The value going back is not checked, just the place it goes to. A field that holds an id is
// written as recorded.
void MasterTrainFieldEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_train(project, true);
}

void MasterTrainFieldEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_train(project, false);
}

// m_key is the pointer the constructor received, not a copy of the text, so the key must outlive
// the event. The subclasses pass string literals.
void MasterTrainFieldEvent::undo(QuorelProject& project) { set_master_field(project, *this, m_key, old_value); }
void MasterTrainFieldEvent::redo(QuorelProject& project) { set_master_field(project, *this, m_key, new_value); }

// Defines nothing but the constructor of a subclass. Checks, undo and redo come from
// MasterTrainFieldEvent, so a new field needs one more line below and its class declaration.
#define QUOREL_MASTER_FIELD_EVENT(Class, key)                                                                   \
    Class::Class(std::string route_id_, std::string direction_, std::string train_id_, Json old_value_,        \
                 Json new_value_)                                                                               \
        : MasterTrainFieldEvent(key, std::move(route_id_), std::move(direction_), std::move(train_id_),          \
                                std::move(old_value_), std::move(new_value_)) {}

QUOREL_MASTER_FIELD_EVENT(ChangeTrainNumberEvent, "train_number")
QUOREL_MASTER_FIELD_EVENT(ChangeTrainTypeEvent, "train_type_id")
QUOREL_MASTER_FIELD_EVENT(ChangeTrainNamedNumberEvent, "named_train_number")
QUOREL_MASTER_FIELD_EVENT(ChangeTrainNoteEvent, "note")
#undef QUOREL_MASTER_FIELD_EVENT

// --- diagram-train fields -----------------------------------------------------------

DiagramTrainFieldEvent::DiagramTrainFieldEvent(const char* key, std::string route_id_, std::string direction_,
                                               std::string train_id_, std::string diagram_id_, Json old_value_,
                                               Json new_value_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), old_value(std::move(old_value_)), new_value(std::move(new_value_)),
      m_key(key) {}

// Tests the master train and the diagram but not the diagram train itself; if that is missing,
// set_diagram_field writes nothing.
void DiagramTrainFieldEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
}

void DiagramTrainFieldEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
}

// old_value and new_value are whole values for the field, so a step overwrites it without looking
// at what it held.
void DiagramTrainFieldEvent::undo(QuorelProject& project) {
    set_diagram_field(project, *this, diagram_id, m_key, old_value);
}

void DiagramTrainFieldEvent::redo(QuorelProject& project) {
    set_diagram_field(project, *this, diagram_id, m_key, new_value);
}

// This subclass and the next one add nothing but the key of the field they change; the behaviour
// is inherited.
ChangeTrainCarCountEvent::ChangeTrainCarCountEvent(std::string route_id_, std::string direction_,
                                                   std::string train_id_, std::string diagram_id_, Json old_value_,
                                                   Json new_value_)
    : DiagramTrainFieldEvent("car_count", std::move(route_id_), std::move(direction_), std::move(train_id_),
                             std::move(diagram_id_), std::move(old_value_), std::move(new_value_)) {}

ChangeTrainDestinationEvent::ChangeTrainDestinationEvent(std::string route_id_, std::string direction_,
                                                         std::string train_id_, std::string diagram_id_,
                                                         Json old_value_, Json new_value_)
    : DiagramTrainFieldEvent("destination", std::move(route_id_), std::move(direction_), std::move(train_id_),
                             std::move(diagram_id_), std::move(old_value_), std::move(new_value_)) {}

// --- operations of a diagram train ----------------------------------------------------
// Whenever operation ids go back into a train, the operations must still exist:
// otherwise the step would write ids into the file that name nothing.

AddTrainOperationEvent::AddTrainOperationEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                               std::string diagram_id_, int index_, Json operation_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), index(index_), operation(std::move(operation_)) {}

void AddTrainOperationEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
    // Comes after the place checks, so a deleted diagram or train is reported as such. It stops
    // the undo from removing an entry that has moved into this index.
    check_entry_at(project, *this, diagram_id, index, operation, true);
}

void AddTrainOperationEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
    // The entry goes back into the train here, so its operation has to exist; on undo the same
    // entry leaves, and its position is checked instead.
    _validate_operations(project, diagram_id, one_element_list(operation), false);
}

// Relies on check_entry_at having matched the entry, because take_operation goes by the index
// alone.
void AddTrainOperationEvent::undo(QuorelProject& project) {
    take_operation(project, *this, diagram_id, index);
}

void AddTrainOperationEvent::redo(QuorelProject& project) {
    insert_operation(project, *this, diagram_id, index, operation);
}

RemoveTrainOperationEvent::RemoveTrainOperationEvent(std::string route_id_, std::string direction_,
                                                     std::string train_id_, std::string diagram_id_, int index_,
                                                     Json operation_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), index(index_), operation(std::move(operation_)) {}

// The checks are those of AddTrainOperationEvent with the directions exchanged: this undo inserts,
// so it looks for the operation.
void RemoveTrainOperationEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
    _validate_operations(project, diagram_id, one_element_list(operation), true);
}

void RemoveTrainOperationEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
    // The redo takes the entry out again, so what stands at the index must be the entry this event
    // removed.
    check_entry_at(project, *this, diagram_id, index, operation, false);
}

// The index is the entry's place before the removal, so the entries after it move back by one.
void RemoveTrainOperationEvent::undo(QuorelProject& project) {
    insert_operation(project, *this, diagram_id, index, operation);
}

void RemoveTrainOperationEvent::redo(QuorelProject& project) {
    take_operation(project, *this, diagram_id, index);
}

ChangeTrainOperationEvent::ChangeTrainOperationEvent(std::string route_id_, std::string direction_,
                                                     std::string train_id_, std::string diagram_id_,
                                                     Json old_operations_, Json new_operations_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), old_operations(std::move(old_operations_)),
      new_operations(std::move(new_operations_)) {}

void ChangeTrainOperationEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
    // Needed because replace_operations returns silently without a diagram train; this turns that
    // case into a failed step.
    _validate_diagram_train(project, diagram_id, true);
    // The list to check is the one going in: the old one for an undo, the new one for a redo.
    _validate_operations(project, diagram_id, old_operations, true);
}

void ChangeTrainOperationEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
    _validate_diagram_train(project, diagram_id, false);
    _validate_operations(project, diagram_id, new_operations, false);
}

// The order of the last two arguments matters: first the list now in force, then the one to
// restore. The lookup is updated from that pair.
void ChangeTrainOperationEvent::undo(QuorelProject& project) {
    replace_operations(project, *this, diagram_id, new_operations, old_operations);
}

void ChangeTrainOperationEvent::redo(QuorelProject& project) {
    replace_operations(project, *this, diagram_id, old_operations, new_operations);
}

// --- stops ----------------------------------------------------------------------------
// The stop events do not check the train: when it is gone they change nothing.

AddTrainStopEvent::AddTrainStopEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                     int index_, Json stop_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)), index(index_),
      stop(std::move(stop_)) {}

// No station is checked, because the stop is leaving. Its position is, because take_stop finds it
// by stop_idx: had the line shifted, that number could belong to a different stop.
void AddTrainStopEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_stop_segment(project, stop, true, true);
}

// Here the stop goes in, so its station must exist too.
void AddTrainStopEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_stop_station(project, stop, false);
    _validate_stop_segment(project, stop, false, true);
}

void AddTrainStopEvent::undo(QuorelProject& project) {
    take_stop(project, *this, stop);
}

// put_stop works out the place from the stop_idx, so the stop lands in order whatever has happened
// to its neighbours.
void AddTrainStopEvent::redo(QuorelProject& project) {
    put_stop(project, *this, stop);
}

RemoveTrainStopEvent::RemoveTrainStopEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                           int index_, Json stop_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)), index(index_),
      stop(std::move(stop_)) {}

// The undo brings the stop back, so it is checked for station and segment as in the redo of an
// addition.
void RemoveTrainStopEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_stop_station(project, stop, true);
    _validate_stop_segment(project, stop, true, true);
}

// Checks the segment but not the station: a stop may be taken out although its station is gone.
void RemoveTrainStopEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_stop_segment(project, stop, false, true);
}

void RemoveTrainStopEvent::undo(QuorelProject& project) {
    put_stop(project, *this, stop);
}

void RemoveTrainStopEvent::redo(QuorelProject& project) {
    take_stop(project, *this, stop);
}

ChangeTrainStopEvent::ChangeTrainStopEvent(std::string route_id_, std::string direction_, std::string train_id_,
                                           int stop_idx_, Json old_stop_, Json new_stop_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)), stop_idx(stop_idx_),
      old_stop(std::move(old_stop_)), new_stop(std::move(new_stop_)) {}

// The station is checked for the old stop, which goes in. The segment and position are checked for
// both, since the number used to find the stop must still mean the same place for the record
// leaving and the record arriving.
void ChangeTrainStopEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_stop_station(project, old_stop, true);
    _validate_stop_segment(project, old_stop, true, true);
    _validate_stop_segment(project, new_stop, true, true);
}

// The same checks with the roles exchanged: now the new stop goes in, so its station is the one
// looked up.
void ChangeTrainStopEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_stop_station(project, new_stop, false);
    _validate_stop_segment(project, old_stop, false, true);
    _validate_stop_segment(project, new_stop, false, true);
}

// Undo and redo find the stop by the same `stop_idx`, which works because the replacement keeps
// the stop's number.
void ChangeTrainStopEvent::undo(QuorelProject& project) {
    replace_stop(project, *this, stop_idx, old_stop);
}

void ChangeTrainStopEvent::redo(QuorelProject& project) {
    replace_stop(project, *this, stop_idx, new_stop);
}

// --- continuing trains ------------------------------------------------------------------

RemoveSubsequentTrainEvent::RemoveSubsequentTrainEvent(std::string route_id_, std::string direction_,
                                                       std::string train_id_, std::string diagram_id_, int index_,
                                                       Json subsequent_train_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), index(index_), subsequent_train(std::move(subsequent_train_)) {}

// The continuing train named in the entry is not looked up; the checks cover the train that holds
// the list.
void RemoveSubsequentTrainEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
}

void RemoveSubsequentTrainEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
}

// Puts the entry back at its old index and restores its link. The link is kept outside the diagram
// train, so that step does not depend on the diagram train being found.
void RemoveSubsequentTrainEvent::undo(QuorelProject& project) {
    if (Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, train_id))
        insert_at(ensure_array(*d_train, "subsequent_trains"), index, subsequent_train);
    project.add_subsequent_link(route_id, direction, train_id, subsequent_train);
}

void RemoveSubsequentTrainEvent::redo(QuorelProject& project) {
    Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, train_id);
    // An index that no longer fits leaves the list unchanged; the link below is withdrawn by the
    // recorded entry, not by what stood at the index.
    if (Json* subs = d_train ? find_array(*d_train, "subsequent_trains") : nullptr; subs && in_range(*subs, index))
        subs->erase(static_cast<std::size_t>(index));
    project.remove_subsequent_link(route_id, direction, train_id, subsequent_train);
}

ChangeSubsequentTrainEvent::ChangeSubsequentTrainEvent(std::string route_id_, std::string direction_,
                                                       std::string train_id_, std::string diagram_id_,
                                                       Json old_subsequent_trains_, Json new_subsequent_trains_)
    : BaseEvent(std::move(route_id_), std::move(direction_), std::move(train_id_)),
      diagram_id(std::move(diagram_id_)), old_subsequent_trains(std::move(old_subsequent_trains_)),
      new_subsequent_trains(std::move(new_subsequent_trains_)) {}

// As for the single removal, the place is checked and not the trains named in the lists.
void ChangeSubsequentTrainEvent::validate_undo(QuorelProject& project) {
    _validate_route(project, true);
    _validate_diagram(project, diagram_id, true);
    _validate_train(project, true);
}

void ChangeSubsequentTrainEvent::validate_redo(QuorelProject& project) {
    _validate_route(project, false);
    _validate_diagram(project, diagram_id, false);
    _validate_train(project, false);
}

void ChangeSubsequentTrainEvent::undo(QuorelProject& project) {
    // Entries without a train_id are left out of the restored list, by the same filter
    // replace_operations uses for operations.
    if (Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, train_id))
        (*d_train)["subsequent_trains"] = jsonutil::entries_with_id(old_subsequent_trains, "train_id");
    // The links go from the new list to the old one. Both come from the event, so the result does
    // not depend on what the diagram train holds.
    project.update_train_subsequent_links(route_id, direction, train_id, new_subsequent_trains,
                                          old_subsequent_trains);
}

// The exact reverse of undo: the new list is stored, and the links go from old to new.
void ChangeSubsequentTrainEvent::redo(QuorelProject& project) {
    if (Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, train_id))
        (*d_train)["subsequent_trains"] = jsonutil::entries_with_id(new_subsequent_trains, "train_id");
    project.update_train_subsequent_links(route_id, direction, train_id, old_subsequent_trains,
                                          new_subsequent_trains);
}

// --- temporary stabling -------------------------------------------------------------------

#define QUOREL_STABLING_CHECKS(Class)                                                                              \
    void Class::validate_undo(QuorelProject& project) {                                                            \
        _validate_diagram(project, true);                                                                          \
        _validate_operation(project, true);                                                                        \
    }                                                                                                              \
    void Class::validate_redo(QuorelProject& project) {                                                            \
        _validate_diagram(project, false);                                                                         \
        _validate_operation(project, false);                                                                       \
    }

AddTemporaryStablingEvent::AddTemporaryStablingEvent(std::string diagram_id_, std::string operation_id_, int index_,
                                                     Json stabling_event_)
    : BaseTemporaryStablingEvent(std::move(diagram_id_), std::move(operation_id_)), index(index_),
      stabling_event(std::move(stabling_event_)) {}

// Expands to both validate methods. The diagram is tested before the operation, so a deleted
// diagram is reported as the diagram and not as a missing operation.
QUOREL_STABLING_CHECKS(AddTemporaryStablingEvent)

void AddTemporaryStablingEvent::undo(QuorelProject& project) {
    take_stabling(project, *this, index);
}

// The record returns to its recorded index; take_stabling uses that same index to take it out
// again.
void AddTemporaryStablingEvent::redo(QuorelProject& project) {
    insert_stabling(project, *this, index, stabling_event);
}

RemoveTemporaryStablingEvent::RemoveTemporaryStablingEvent(std::string diagram_id_, std::string operation_id_,
                                                           int index_, Json stabling_event_)
    : BaseTemporaryStablingEvent(std::move(diagram_id_), std::move(operation_id_)), index(index_),
      stabling_event(std::move(stabling_event_)) {}

QUOREL_STABLING_CHECKS(RemoveTemporaryStablingEvent)

void RemoveTemporaryStablingEvent::undo(QuorelProject& project) {
    // The record comes from the event's own copy, which is complete, so nothing has to be read
    // from the project to restore it.
    insert_stabling(project, *this, index, stabling_event);
}

// Finds the record by the index it had when first removed, which is also where the undo put it
// back.
void RemoveTemporaryStablingEvent::redo(QuorelProject& project) {
    take_stabling(project, *this, index);
}

ChangeTemporaryStablingEvent::ChangeTemporaryStablingEvent(std::string diagram_id_, std::string operation_id_,
                                                           int index_, Json old_stabling_event_,
                                                           Json new_stabling_event_)
    : BaseTemporaryStablingEvent(std::move(diagram_id_), std::move(operation_id_)), index(index_),
      old_stabling_event(std::move(old_stabling_event_)), new_stabling_event(std::move(new_stabling_event_)) {}

// The same pair of checks serves a change, since a replacement also needs the diagram and its
// operation to exist.
QUOREL_STABLING_CHECKS(ChangeTemporaryStablingEvent)
#undef QUOREL_STABLING_CHECKS

void ChangeTemporaryStablingEvent::undo(QuorelProject& project) {
    replace_stabling(project, *this, index, old_stabling_event);
}

// Overwrites in place, so the index is the same as for undo. If it no longer fits the list,
// nothing is written and no entry is added.
void ChangeTemporaryStablingEvent::redo(QuorelProject& project) {
    replace_stabling(project, *this, index, new_stabling_event);
}
