/*
 * Adds, copies and removes diagrams directly in the project's JSON. A diagram's id appears in the
 * diagrams map, the order list, each route's trains_by_diagram and the `_diagram_ids` of master
 * trains, and the three public functions keep these places in step. Copying works route by route:
 * the source block is reduced to its real trains, the matching master trains gain the new id, and
 * the operation lookup is rebuilt once all routes are done. Routes that are not objects are
 * skipped throughout.
 */
#include "dialogs/diagram_edits.h"

#include <algorithm>

#include "core/json_util.h"
#include "core/project.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;

namespace diagram_edits {

namespace {

const char* const DIRECTIONS[] = {"inbound", "outbound"};

// The keys are those that direction_train_key and direction_order_key are expected to yield for
// both DIRECTIONS; a change to one needs the other.
Json empty_block() {
    Json block = Json::object();
    block["inbound_trains"] = Json::object();
    block["inbound_trains_order"] = Json::array();
    block["outbound_trains"] = Json::object();
    block["outbound_trains_order"] = Json::array();
    return block;
}

// Creates the map when the route has none and replaces a value of another type, so callers can
// insert at once. The reference points into the route.
Json& trains_by_diagram(Json& route) {
    Json& map = route["trains_by_diagram"];
    if (!map.is_object())
        map = Json::object();
    return map;
}

// The source block with, in each direction it has, only its real trains in
// column order. Only those trains are copied, not the whole block.
Json copy_real_trains(const Json& source) {
    Json copy = Json::object();
    for (const auto& [key, value] : source.items()) {
        bool is_train_key = false;
        for (const char* direction : DIRECTIONS)
            if (key == direction_train_key(direction) || key == direction_order_key(direction))
                is_train_key = true;
        // Train keys get a null for now. The loop below replaces it, since it handles a direction
        // as soon as either of its keys exists.
        copy[key] = is_train_key ? Json() : value;
    }
    for (const char* direction : DIRECTIONS) {
        const std::string train_key = direction_train_key(direction);
        const std::string order_key = direction_order_key(direction);
        if (!source.contains(train_key) && !source.contains(order_key))
            continue;
        const Json* d_trains = find_object(source, train_key);
        const Json* order = find_array(source, order_key);
        Json new_trains = Json::object();
        Json new_order = Json::array();
        // If either the object or the order list is missing, both come out empty, so the two
        // always name the same trains.
        if (d_trains && order) {
            for (const Json& id : *order) {
                if (!id.is_string())
                    continue;
                const std::string& train_id = id.get_ref<const std::string&>();
                const Json* d_train = find(*d_trains, train_id);
                // Drops ids without a record, placeholders and repeats. With t1 real, p1 a
                // placeholder and t9 unknown, the order [t1, p1, t1, t9] becomes [t1].
                if (!d_train || is_placeholder_train(*d_train) || new_trains.contains(train_id))
                    continue;
                new_trains[train_id] = *d_train;
                new_order.push_back(train_id);
            }
        }
        copy[train_key] = std::move(new_trains);
        copy[order_key] = std::move(new_order);
    }
    return copy;
}

// Adds the id at most once, and turns a missing or non-array `_diagram_ids` into a list first.
void append_diagram_id(Json& m_train, const std::string& diagram_id) {
    Json& ids = m_train["_diagram_ids"];
    if (!ids.is_array())
        ids = Json::array();
    for (const Json& id : ids)
        if (id == diagram_id)
            return;
    ids.push_back(diagram_id);
}

// Removes every occurrence and keeps the order of the rest; a value that is not an array is left
// alone.
void erase_id(Json& list, const std::string& id) {
    if (!list.is_array())
        return;
    auto& values = list.get_ref<Json::array_t&>();
    values.erase(std::remove(values.begin(), values.end(), Json(id)), values.end());
}

} // namespace

// Expects an id not yet in use: an existing record or block under it would be replaced, and the
// order list would name it twice.
void add_diagram(QuorelProject& project, const std::string& diagram_id, const std::string& name,
                 const std::string& initial) {
    Json record = Json::object();
    record["diagram_id"] = diagram_id;
    record["diagram_name"] = name;
    record["diagram_initial"] = initial;
    record["background_color"] = "#cccccc";
    record["operations"] = Json::object();
    record["operation_groups"] = Json::object();
    record["operation_groups_order"] = Json::array();
    project.diagrams[diagram_id] = std::move(record);
    project.diagrams_order.push_back(diagram_id);
    for (auto& [route_id, route] : project.routes.items())
        if (route.is_object())
            trains_by_diagram(route)[diagram_id] = empty_block();
}

void duplicate_diagram(QuorelProject& project, const std::string& source_id, const std::string& diagram_id,
                       const std::string& name, const std::string& initial) {
    const Json* source = find(project.diagrams, source_id);
    // Copied as a whole before the insertion below, which may move the map's elements and leave
    // `source` dangling. A missing source yields a record with just the three members set here.
    Json record = source && source->is_object() ? *source : Json::object();
    record["diagram_id"] = diagram_id;
    record["diagram_name"] = name;
    record["diagram_initial"] = initial;
    project.diagrams[diagram_id] = std::move(record);
    project.diagrams_order.push_back(diagram_id);

    for (auto& [route_id, route] : project.routes.items()) {
        if (!route.is_object())
            continue;
        Json& blocks = trains_by_diagram(route);
        const Json* source_block = find_object(blocks, source_id);
        if (!source_block) {
            blocks[diagram_id] = empty_block();
            continue;
        }
        // The copy is finished before blocks[diagram_id] is created, because that insertion may
        // invalidate source_block.
        Json copy = copy_real_trains(*source_block);
        for (const char* direction : DIRECTIONS) {
            const Json* d_trains = find_object(copy, direction_train_key(direction));
            Json* masters = find_object(route, direction_train_key(direction));
            if (!d_trains || !masters)
                continue;
            // The copy holds exactly the source's real trains.
            for (const auto& [train_id, d_train] : d_trains->items())
                if (Json* m_train = find_object(*masters, train_id))
                    append_diagram_id(*m_train, diagram_id);
        }
        blocks[diagram_id] = std::move(copy);
    }
    // Comes last, as the lookup must see the new record and the blocks of all routes.
    project._build_operation_train_lookup();
}

// An id that is not present changes nothing. A master train with `_diagram_ids` [a, b] keeps [b]
// when a is deleted, and one with [a] keeps an empty list.
void delete_diagram(QuorelProject& project, const std::string& diagram_id) {
    project.diagrams.erase(diagram_id);
    erase_id(project.diagrams_order, diagram_id);
    for (auto& [route_id, route] : project.routes.items()) {
        if (!route.is_object())
            continue;
        // Looks the map up without creating it, so a route that has none stays as it is.
        if (Json* blocks = find_object(route, "trains_by_diagram"))
            blocks->erase(diagram_id);
        for (const char* direction : DIRECTIONS)
            if (Json* masters = find_object(route, direction_train_key(direction)))
                for (auto& [train_id, m_train] : masters->items())
                    if (Json* ids = find_array(m_train, "_diagram_ids"))
                        erase_id(*ids, diagram_id);
    }
}

} // namespace diagram_edits
