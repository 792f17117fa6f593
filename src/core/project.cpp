#include "core/project.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/json_util.h"
#include "core/project_validation.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;

std::string direction_train_key(const std::string& direction) {
    return direction == "inbound" ? "inbound_trains" : "outbound_trains";
}

std::string direction_order_key(const std::string& direction) {
    return direction_train_key(direction) + "_order";
}

Json make_train_ref(const std::string& route_id, const std::string& direction, const std::string& train_id) {
    // Straight into the map: loading makes one of these per link and lookup
    // entry, and the keys are known to be new.
    Json ref = Json::object();
    Json::object_t& members = ref.get_ref<Json::object_t&>();
    members.emplace("route_id", route_id);
    members.emplace("direction", direction);
    members.emplace("train_id", train_id);
    return ref;
}

bool train_ref_equals(const Json& ref, const std::string& route_id, const std::string& direction,
                      const std::string& train_id) {
    const std::string* r = jsonutil::find_string(ref, "route_id");
    const std::string* d = jsonutil::find_string(ref, "direction");
    const std::string* t = jsonutil::find_string(ref, "train_id");
    return r && d && t && *r == route_id && *d == direction && *t == train_id;
}

bool is_placeholder_train(const Json& d_train) {
    const Json* flag = jsonutil::find(d_train, "to_be_saved");
    return flag && !jsonutil::is_true(flag);
}

Json new_operation_record(const std::string& operation_number) {
    Json record = Json::object();
    record["operation_number"] = operation_number;
    record["car_count"] = 0;
    record["min_car_count"] = 0;
    record["max_car_count"] = 0;
    record["main_color"] = "#ffffff";
    record["start_location"] = "";
    record["start_track"] = nullptr;
    record["start_time"] = nullptr;
    record["end_location"] = "";
    record["end_track"] = nullptr;
    record["end_time"] = nullptr;
    record["note"] = "";
    record["temporary_stabling_events"] = Json::array();
    return record;
}

namespace {

// The operation id of one entry of an `operations` list, or nullptr.
const std::string* operation_id_of(const Json& entry) {
    const Json* id = entry.is_string() ? &entry : find(entry, "operation_id");
    return is_nonempty_str(id) ? &id->get_ref<const std::string&>() : nullptr;
}

} // namespace

std::vector<std::string> operation_ids_of(const Json& ops) {
    std::vector<std::string> ids;
    if (!ops.is_array())
        return ids;
    // The views point into `ops`, which outlives this call.
    std::unordered_set<std::string_view> seen;
    for (const Json& entry : ops) {
        const std::string* id = operation_id_of(entry);
        if (id && seen.insert(*id).second)
            ids.push_back(*id);
    }
    return ids;
}

namespace {

// The three values of a subsequent-train entry, when all are non-empty strings.
struct RefTriple {
    std::string route_id, direction, train_id;
    bool operator==(const RefTriple&) const = default;
};

std::optional<RefTriple> complete_ref(const Json& ref) {
    if (!is_nonempty_str(ref, "route_id") || !is_nonempty_str(ref, "direction") || !is_nonempty_str(ref, "train_id"))
        return std::nullopt;
    return RefTriple{ref.at("route_id").get<std::string>(), ref.at("direction").get<std::string>(),
                     ref.at("train_id").get<std::string>()};
}

// A link from a train to the train continuing it, as met while the links are
// built: the views point into the document, which does not move meanwhile.
struct Link {
    const Json* target;
    std::string_view route_id;
    std::string_view direction;
    std::string_view train_id;
    bool operator==(const Link&) const = default;
};

struct LinkHash {
    std::size_t operator()(const Link& link) const {
        std::size_t h = std::hash<const Json*>()(link.target);
        for (std::string_view part : {link.route_id, link.direction, link.train_id})
            h = h * 1000003u ^ std::hash<std::string_view>()(part);
        return h;
    }
};

// Appends `ref` to the array unless an equal ref is there.
void append_ref_once(Json& list, const std::string& route_id, const std::string& direction,
                     const std::string& train_id) {
    for (const Json& r : list)
        if (train_ref_equals(r, route_id, direction, train_id))
            return;
    list.push_back(make_train_ref(route_id, direction, train_id));
}

// The master train's list of the trains it continues, made a list if need be.
Json& preceding_trains_of(Json& m_train) {
    Json* list = find(m_train, "_preceding_trains");
    if (!list)
        list = &m_train["_preceding_trains"];
    if (!list->is_array())
        *list = Json::array();
    return *list;
}

void remove_refs(Json& list, const std::string& route_id, const std::string& direction, const std::string& train_id) {
    if (!list.is_array())
        return;
    Json kept = Json::array();
    for (Json& r : list)
        if (!train_ref_equals(r, route_id, direction, train_id))
            kept.push_back(std::move(r));
    list = std::move(kept);
}

// Splits an id-keyed array into a map from id to record and the ids in array
// order. A record without a non-empty id is dropped; a repeated id keeps its
// first place in the order and the later record's data. `placed(record,
// first)` sees each record as it takes its place, `first` false for a record
// that replaces one of the same id.
template <class Placed>
void split_by_id(Json&& array, const char* id_key, Json& map, Json& order, Placed&& placed) {
    map = Json::object();
    order = Json::array();
    if (!array.is_array())
        return;
    Json::object_t& records = map.get_ref<Json::object_t&>();
    for (Json& record : array) {
        const Json* id = find(record, id_key);
        if (!is_nonempty_str(id))
            continue;
        std::string key = id->get<std::string>();
        auto [it, inserted] = records.emplace(key, nullptr);
        it->second = std::move(record);
        placed(it->second, inserted);
        if (inserted)
            order.push_back(std::move(key));
    }
    // Only moved-from nulls are left. Cleared here, they spare the library's
    // teardown, which would first move each into a list of its own.
    array.get_ref<Json::array_t&>().clear();
}

void split_by_id(Json&& array, const char* id_key, Json& map, Json& order) {
    split_by_id(std::move(array), id_key, map, order, [](Json&, bool) {});
}

// Replaces the array under `key` of `record` by its split map (same place among
// the record's keys) and appends the order list as `key` + "_order".
template <class Placed>
void split_member(Json& record, const char* key, const char* id_key, Placed&& placed) {
    Json* member = find(record, key);
    if (!member)
        return;
    Json map, order;
    split_by_id(std::move(*member), id_key, map, order, placed);
    *member = std::move(map);
    record[std::string(key) + "_order"] = std::move(order);
}

void split_member(Json& record, const char* key, const char* id_key) {
    split_member(record, key, id_key, [](Json&, bool) {});
}

// Moves the member out of `obj` and removes its key, so that what stays behind
// is only what the program does not know.
Json take_member(Json& obj, const char* key, Json fallback) {
    auto it = obj.find(key);
    if (it == obj.end())
        return fallback;
    Json value = std::move(*it);
    obj.erase(it);
    return value;
}

const char* const kDirections[] = {"inbound", "outbound"};

// The operation lookup, made train by train: for each diagram, the trains of
// each operation in the order they are met. Within one diagram they must be
// met route by route, then inbound before outbound, then in the block's order.
class OperationLookupBuilder {
public:
    // What the lookup's parts cost: an operation's place with its share of
    // the hash table (which grows by doubling), a train's place in an
    // operation's list, and a train in the lookup's table (kept in blocks
    // that never move, so never copied).
    static constexpr std::int64_t kOperation = sizeof(std::string) + 16 + 2 * 32;
    static constexpr std::int64_t kRefPlace = 8;
    static constexpr std::int64_t kTrain = sizeof(TrainRef);

    // A diagram's first operation brings its first block of places and its
    // hash table.
    static constexpr std::int64_t kFirstOperation = 4 * (sizeof(std::string) + 16) + 8 * 8 + 32;

    OperationLookupBuilder(OperationLookup& lookup, const Json& diagrams_order, LoadBudget* budget)
        : m_lookup(lookup), m_budget(budget) {
        m_lookup.clear();
        // A diagram listed twice is built once, at its first place.
        m_places.reserve(diagrams_order.size());
        for (const Json& diagram_id : diagrams_order) {
            const std::size_t before = m_lookup_size;
            const std::size_t place = m_lookup.diagram(diagram_id.get_ref<const std::string&>());
            m_lookup_size = std::max(m_lookup_size, place + 1);
            m_places.push_back(m_lookup_size > before ? place : kRepeated);
        }
        m_has_operations.assign(m_lookup_size, false);
    }

    // `diagram` is the diagram's position in the order the builder was given.
    void add(std::size_t diagram, const std::string& route_id, const char* direction, const std::string& train_id,
             const Json& d_train) {
        const std::size_t place = m_places[diagram];
        if (place == kRepeated)
            return;
        const Json* ops = find_array(d_train, "operations");
        if (!ops)
            return;
        std::optional<OperationLookup::RefId> ref;
        for (const Json& entry : *ops) {
            const std::string* op_id = operation_id_of(entry);
            if (!op_id)
                continue;
            if (!ref) {
                ref = m_lookup.add_train(route_id, direction, train_id);
                charge(kTrain + LoadBudget::text_cost(route_id.size()) + LoadBudget::text_cost(train_id.size()));
            }
            bool new_operation = false;
            // Route, direction and train are met once per diagram, so a list
            // holds this train only when this train put it there, a moment
            // ago: a repeated id.
            if (m_lookup.add_in_train_order(place, *op_id, *ref, &new_operation))
                charge(kRefPlace);
            if (new_operation) {
                charge(kOperation + LoadBudget::text_cost(op_id->size()));
                if (!m_has_operations[place]) {
                    m_has_operations[place] = true;
                    charge(kFirstOperation);
                }
            }
        }
    }

private:
    void charge(std::int64_t bytes) {
        if (m_budget)
            m_budget->charge(bytes);
    }

    static constexpr std::size_t kRepeated = static_cast<std::size_t>(-1);

    OperationLookup& m_lookup;
    LoadBudget* m_budget;
    std::vector<std::size_t> m_places;
    std::vector<bool> m_has_operations;
    std::size_t m_lookup_size = 0;
};

} // namespace

QuorelProject::QuorelProject(Json data, LoadBudget* budget) : m_budget(budget) {
    if (data.is_null())
        data = Json::object();
    build_from(data);
    m_budget = nullptr;
}

void QuorelProject::build_from(Json& data) {
    validate_project_data(data);

    auto version_of = [&data]() -> Json {
        const Json* meta = find_object(data, "metadata");
        const Json* v = meta ? find(*meta, "project_schema_version") : nullptr;
        return v ? *v : Json("");
    };
    if (is_older_schema_version(version_of(), "2026.09.002"))
        migrate_to_2026_09_002(data);
    if (is_older_schema_version(version_of(), "2026.10.001"))
        migrate_to_2026_10_001(data);
    validate_migrated_project_data(data);

    metadata = take_member(data, "metadata", Json::object());
    const std::pair<const char*, Json> metadata_defaults[] = {
        {"railroad_id", nullptr},          {"railroad_name", ""},
        {"timetable_revision_date", nullptr}, {"description", ""},
        {"license_text", ""},              {"timezone", "Asia/Tokyo"},
        {"publishers", Json::array()},     {"project_schema_version", PROJECT_SCHEMA_VERSION},
    };
    for (const auto& [key, value] : metadata_defaults)
        if (!metadata.contains(key))
            metadata[key] = value;

    Json entities = take_member(data, "entities", Json::object());
    split_by_id(take_member(entities, "agencies", Json::array()), "agency_id", agencies, agencies_order);
    split_by_id(take_member(entities, "lines", Json::array()), "line_id", lines, lines_order);

    station_entry_to_station_id = Json::object();
    for (const auto& [line_id, line] : lines.items()) {
        const Json* entries = find_array(line, "station_entries");
        if (!entries)
            continue;
        for (const Json& entry : *entries)
            if (is_nonempty_str(entry, "station_entry_id") && is_nonempty_str(entry, "station_id"))
                station_entry_to_station_id[entry.at("station_entry_id").get<std::string>()] = entry.at("station_id");
    }

    stations = take_member(entities, "stations", Json::object());
    for (auto& [station_id, station] : stations.items())
        split_member(station, "tracks", "track_id");

    split_by_id(take_member(entities, "routes", Json::array()), "route_id", routes, routes_order);
    for (auto& [route_id, route] : routes.items()) {
        for (const char* key : {"inbound_trains", "outbound_trains"})
            if (!route.contains(key))
                route[key] = Json::object();
        Json* blocks = find_object(route, "trains_by_diagram");
        if (!blocks)
            continue;
        for (auto& [diagram_id, block] : blocks->items()) {
            for (const char* key : {"inbound_trains", "outbound_trains"}) {
                if (!block.contains(key))
                    continue;
                // Marked while the record is at hand, not in a second pass.
                split_member(block, key, "train_id", [this](Json& d_train, bool first) {
                    if (first)
                        charge(LoadBudget::kMember + LoadBudget::kScalar);
                    d_train.get_ref<Json::object_t&>()["to_be_saved"] = true;
                });
            }
        }
    }

    split_by_id(take_member(entities, "train_types", Json::array()), "train_type_id", train_types, train_types_order);
    split_by_id(take_member(entities, "diagrams", Json::array()), "diagram_id", diagrams, diagrams_order);
    for (auto& [diagram_id, diagram] : diagrams.items()) {
        if (!diagram.contains("operations"))
            diagram["operations"] = Json::object();
        if (!diagram.contains("operation_groups"))
            diagram["operation_groups"] = Json::array();
        split_member(diagram, "operation_groups", "operation_group_id");
    }

    calendar_periods = take_member(entities, "calendar_periods", Json::array());
    date_exceptions = take_member(entities, "date_exceptions", Json::object());

    // Whatever is left is not ours; it goes back into the file unchanged.
    _unknown_entity_keys = Json::object();
    for (auto& [key, value] : entities.items())
        _unknown_entity_keys[key] = std::move(value);
    _unknown_top_level_keys = Json::object();
    for (auto& [key, value] : data.items())
        _unknown_top_level_keys[key] = std::move(value);

    build_train_links();
    repair_last_stops();
}

// The operation lookup is built in the same pass (see below).
void QuorelProject::build_train_links() {
    for (const Json& route_id : routes_order) {
        Json* route = find_object(routes, route_id.get_ref<const std::string&>());
        if (!route)
            continue;
        for (const char* direction : kDirections)
            if (Json* masters = find_object(*route, direction_train_key(direction)))
                for (auto& [train_id, m_train] : masters->items()) {
                    charge(2 * (LoadBudget::kMember + LoadBudget::kContainer));
                    m_train["_diagram_ids"] = Json::array();
                    m_train["_preceding_trains"] = Json::array();
                }
    }
    // The links made so far, once a train may come up a second time (in a
    // second diagram, or without a master train to tell): until then a
    // repeated link can only be one the train made a moment ago, the last of
    // its target's list, and no set is needed.
    std::optional<std::unordered_set<Link, LinkHash>> linked;
    // Built in the same pass: on a large project each pass over the trains
    // costs a walk through memory long out of the cache.
    OperationLookupBuilder lookup(operation_train_lookup, diagrams_order, m_budget);
    auto links_so_far = [this] {
        std::unordered_set<Link, LinkHash> links;
        for (auto& [route_id, route] : routes.items())
            for (const char* direction : kDirections)
                if (const Json* masters = find_object(route, direction_train_key(direction)))
                    for (const auto& [train_id, m_train] : masters->items())
                        if (const Json* preceding = find_array(m_train, "_preceding_trains"))
                            for (const Json& ref : *preceding)
                                links.insert(Link{&m_train, ref.at("route_id").get_ref<const std::string&>(),
                                                  ref.at("direction").get_ref<const std::string&>(),
                                                  ref.at("train_id").get_ref<const std::string&>()});
        return links;
    };
    for (const Json& route_id_json : routes_order) {
        const std::string& route_id = route_id_json.get_ref<const std::string&>();
        Json* route = find_object(routes, route_id);
        Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
        if (!blocks)
            continue;
        const bool one_block = std::count_if(diagrams_order.begin(), diagrams_order.end(), [&](const Json& id) {
                                   return find_object(*blocks, id.get_ref<const std::string&>()) != nullptr;
                               }) <= 1;
        for (std::size_t diagram = 0; diagram < diagrams_order.size(); ++diagram) {
            const Json& diagram_id_json = diagrams_order[diagram];
            const std::string& diagram_id = diagram_id_json.get_ref<const std::string&>();
            Json* block = find_object(*blocks, diagram_id);
            if (!block)
                continue;
            for (const char* direction : kDirections) {
                const std::string key = direction_train_key(direction);
                Json* d_trains = find_object(*block, key);
                if (!d_trains)
                    continue;
                Json* masters = find_object(*route, key);
                for (auto& [train_id, d_train] : d_trains->items()) {
                    lookup.add(diagram, route_id, direction, train_id, d_train);
                    bool first_visit = one_block;
                    if (Json* m_train = masters ? find_object(*masters, train_id) : nullptr) {
                        // Each diagram is visited once, so its id can only be
                        // the last one added.
                        Json& ids = (*m_train)["_diagram_ids"];
                        first_visit = first_visit || ids.empty();
                        if (ids.empty() || ids.back() != diagram_id_json) {
                            charge(LoadBudget::kString + LoadBudget::text_cost(diagram_id.size()));
                            ids.push_back(diagram_id);
                        }
                    }
                    const Json* subs = find_array(d_train, "subsequent_trains");
                    if (!subs)
                        continue;
                    if (!first_visit && !linked)
                        linked = links_so_far();
                    for (const Json& sub : *subs) {
                        Json* target_train = subsequent_target(sub);
                        if (!target_train)
                            continue;
                        charge(LoadBudget::kString + LoadBudget::kTrainRef);  // the set's entry, the reference
                        Json& preceding = preceding_trains_of(*target_train);
                        if (linked ? !linked->insert(Link{target_train, route_id, direction, train_id}).second
                                   : !preceding.empty() &&
                                         train_ref_equals(preceding.back(), route_id, direction, train_id))
                            continue;
                        preceding.push_back(make_train_ref(route_id, direction, train_id));
                    }
                }
            }
        }
    }
}

void QuorelProject::repair_last_stops() {
    for (auto& [route_id, route] : routes.items()) {
        for (const char* direction : kDirections) {
            Json* masters = find_object(route, direction_train_key(direction));
            if (!masters)
                continue;
            for (auto& [train_id, m_train] : masters->items()) {
                // The grid's position keys never come from a file: a file that
                // holds them anyway must not be trusted for them.
                m_train.erase("_stop_map");
                Json* stops = find_array(m_train, "stops");
                if (!stops || stops->empty())
                    continue;
                for (Json& stop : *stops)
                    stop.erase("stop_idx");
                Json& last = stops->back();
                const Json* departure = find(last, "departure_time");
                if (departure && !departure->is_null())
                    continue;
                bool shows_arrival = false;
                if (const Json* entry = find(last, "station_entry_id"); is_nonempty_str(entry))
                    if (const Json* station_id = find(station_entry_to_station_id, entry->get_ref<const std::string&>());
                        is_nonempty_str(station_id))
                        if (const Json* station = find_object(stations, station_id->get_ref<const std::string&>()))
                            shows_arrival = jsonutil::truthy(find(*station, "show_arrival_time"));
                if (!shows_arrival) {
                    const Json* arrival = find(last, "arrival_time");
                    last["departure_time"] = arrival ? *arrival : Json(nullptr);
                }
            }
        }
    }
}

void QuorelProject::_build_operation_train_lookup() {
    OperationLookupBuilder lookup(operation_train_lookup, diagrams_order, m_budget);
    for (std::size_t diagram = 0; diagram < diagrams_order.size(); ++diagram) {
        const std::string& diagram_id = diagrams_order[diagram].get_ref<const std::string&>();
        for (const Json& route_id_json : routes_order) {
            const std::string& route_id = route_id_json.get_ref<const std::string&>();
            const Json* route = find_object(routes, route_id);
            const Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
            const Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
            if (!block)
                continue;
            for (const char* direction : kDirections)
                if (const Json* d_trains = find_object(*block, direction_train_key(direction)))
                    for (const auto& [train_id, d_train] : d_trains->items())
                        lookup.add(diagram, route_id, direction, train_id, d_train);
        }
    }
}

void QuorelProject::update_operation_train_lookup(const std::string& diagram_id, const std::string& route_id,
                                                  const std::string& direction, const std::string& train_id,
                                                  const Json& old_ops, const Json& new_ops) {
    const std::size_t diagram = operation_train_lookup.diagram(diagram_id);
    const std::vector<std::string> old_ids = operation_ids_of(old_ops);
    const std::vector<std::string> new_ids = operation_ids_of(new_ops);
    const std::unordered_set<std::string_view> old_set(old_ids.begin(), old_ids.end());
    const std::unordered_set<std::string_view> new_set(new_ids.begin(), new_ids.end());
    auto contains = [](const std::unordered_set<std::string_view>& set, const std::string& s) {
        return set.count(s) > 0;
    };
    for (const std::string& id : old_ids)
        if (!contains(new_set, id))
            operation_train_lookup.remove(diagram, id, route_id, direction, train_id);
    std::optional<OperationLookup::RefId> ref;
    for (const std::string& id : new_ids) {
        if (contains(old_set, id))
            continue;
        if (!ref)
            ref = operation_train_lookup.intern(route_id, direction, train_id);
        operation_train_lookup.add(diagram, id, *ref);
    }
}

Json* QuorelProject::subsequent_target(const Json& sub) {
    const auto target = complete_ref(sub);
    return target ? find_master_train(target->route_id, target->direction, target->train_id) : nullptr;
}

Json* QuorelProject::find_master_train(const std::string& route_id, const std::string& direction,
                                       const std::string& train_id) {
    Json* route = find_object(routes, route_id);
    Json* masters = route ? find_object(*route, direction_train_key(direction)) : nullptr;
    return masters ? find_object(*masters, train_id) : nullptr;
}

const Json* QuorelProject::find_master_train(const std::string& route_id, const std::string& direction,
                                             const std::string& train_id) const {
    return const_cast<QuorelProject*>(this)->find_master_train(route_id, direction, train_id);
}

Json* QuorelProject::find_diagram_train(const std::string& route_id, const std::string& diagram_id,
                                        const std::string& direction, const std::string& train_id) {
    Json* route = find_object(routes, route_id);
    Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
    Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
    Json* d_trains = block ? find_object(*block, direction_train_key(direction)) : nullptr;
    return d_trains ? find_object(*d_trains, train_id) : nullptr;
}

const Json* QuorelProject::find_diagram_train(const std::string& route_id, const std::string& diagram_id,
                                              const std::string& direction, const std::string& train_id) const {
    return const_cast<QuorelProject*>(this)->find_diagram_train(route_id, diagram_id, direction, train_id);
}

void QuorelProject::add_subsequent_link(const std::string& from_route_id, const std::string& from_direction,
                                        const std::string& from_train_id, const Json& to_sub) {
    Json* m_train = subsequent_target(to_sub);
    if (!m_train)
        return;
    append_ref_once(preceding_trains_of(*m_train), from_route_id, from_direction, from_train_id);
}

void QuorelProject::remove_subsequent_link(const std::string& from_route_id, const std::string& from_direction,
                                           const std::string& from_train_id, const Json& to_sub) {
    const auto target = complete_ref(to_sub);
    if (!target)
        return;
    for (const Json& diagram_id : diagrams_order) {
        const Json* d_train =
            find_diagram_train(from_route_id, diagram_id.get_ref<const std::string&>(), from_direction, from_train_id);
        const Json* subs = d_train ? find_array(*d_train, "subsequent_trains") : nullptr;
        if (!subs)
            continue;
        for (const Json& sub : *subs)
            if (train_ref_equals(sub, target->route_id, target->direction, target->train_id))
                return;
    }
    Json* m_train = find_master_train(target->route_id, target->direction, target->train_id);
    if (Json* preceding = m_train ? find(*m_train, "_preceding_trains") : nullptr)
        remove_refs(*preceding, from_route_id, from_direction, from_train_id);
}

void QuorelProject::update_train_subsequent_links(const std::string& from_route_id,
                                                  const std::string& from_direction,
                                                  const std::string& from_train_id, const Json& old_subs,
                                                  const Json& new_subs) {
    auto triples = [](const Json& subs) {
        std::vector<Json> out;
        if (!subs.is_array())
            return out;
        for (const Json& sub : subs) {
            if (!is_nonempty_str(sub, "train_id"))
                continue;
            Json key = Json::object();
            key["route_id"] = sub.is_object() && sub.contains("route_id") ? sub.at("route_id") : Json(nullptr);
            key["direction"] = sub.is_object() && sub.contains("direction") ? sub.at("direction") : Json(nullptr);
            key["train_id"] = sub.at("train_id");
            if (std::find(out.begin(), out.end(), key) == out.end())
                out.push_back(std::move(key));
        }
        return out;
    };
    const std::vector<Json> old_set = triples(old_subs);
    const std::vector<Json> new_set = triples(new_subs);
    for (const Json& t : old_set)
        if (std::find(new_set.begin(), new_set.end(), t) == new_set.end())
            remove_subsequent_link(from_route_id, from_direction, from_train_id, t);
    for (const Json& t : new_set)
        if (std::find(old_set.begin(), old_set.end(), t) == old_set.end())
            add_subsequent_link(from_route_id, from_direction, from_train_id, t);
}

void QuorelProject::remove_all_train_links(const std::string& route_id, const std::string& direction,
                                           const std::string& train_id) {
    if (Json* m_train = find_master_train(route_id, direction, train_id))
        if (Json* preceding = find(*m_train, "_preceding_trains"))
            *preceding = Json::array();
    for (const Json& diagram_id : diagrams_order) {
        const Json* d_train = find_diagram_train(route_id, diagram_id.get_ref<const std::string&>(), direction, train_id);
        const Json* subs = d_train ? find_array(*d_train, "subsequent_trains") : nullptr;
        if (!subs)
            continue;
        for (const Json& sub : *subs) {
            Json* target_train = subsequent_target(sub);
            if (Json* preceding = target_train ? find(*target_train, "_preceding_trains") : nullptr)
                remove_refs(*preceding, route_id, direction, train_id);
        }
    }
}
