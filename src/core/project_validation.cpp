/*
 * Checks the kinds of value in a parsed project file and throws at the first one that is wrong.
 * validate_project_data descends from the root through the check_ functions, which name the
 * members of one sort of record and leave the walking to list_of_maps, map_of_maps and
 * list_of_texts. A Path travels down beside the value and gains a link per level, so that a
 * failure deep inside can name its place. Nothing is changed, and keys that no check names are let
 * through. validate_migrated_project_data is a narrower second pass that relies on the first one
 * having succeeded.
 */
#include "core/project_validation.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace {

enum class Kind { Object, Array, Text, Number };

const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::Object: return "a map";
    case Kind::Array: return "a list";
    case Kind::Text: return "a text";
    case Kind::Number: return "a number";
    }
    // Not reached for the four kinds; it gives the function a value on every path.
    return "";
}

// Whole and fractional numbers both count as Number, but true and false do not.
bool has_kind(const Json& v, Kind kind) {
    switch (kind) {
    case Kind::Object: return v.is_object();
    case Kind::Array: return v.is_array();
    case Kind::Text: return v.is_string();
    case Kind::Number: return v.is_number();
    }
    return false;
}

// The place being checked, as a chain on the stack; it is only turned into
// text when a check fails, so checking a large file allocates nothing.
struct Path {
    const Path* parent = nullptr;
    // A view, not a copy, so the key text must live as long as the Path. String literals do, and
    // so do the keys of the map being walked, which stays unchanged meanwhile.
    std::string_view key;
    // Only meaningful when is_index is set; otherwise the link is described by key.
    std::size_t index = 0;
    bool is_index = false;

    // A child refers to its parent, so the parent must outlive it: never call
    // these on a temporary.
    Path child(std::string_view k) const& { return Path{this, k, 0, false}; }
    Path at(std::size_t i) const& { return Path{this, {}, i, true}; }
    Path child(std::string_view) const&& = delete;
    Path at(std::size_t) const&& = delete;

    // Recurses to the root first and adds one link on the way back. The chain root, "entities",
    // "routes", index 0, "stops" grows from "" to "entities", "entities.routes",
    // "entities.routes[0]" and finally "entities.routes[0].stops".
    std::string text() const {
        std::string prefix = parent ? parent->text() : std::string();
        if (is_index)
            return prefix + "[" + std::to_string(index) + "]";
        // The root has an empty key and adds nothing, and the empty prefix it hands on keeps a
        // first-level key free of a leading dot.
        if (key.empty())
            return prefix;
        return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
    }
};

[[noreturn]] void fail(const Path& path, const std::string& what) {
    throw std::runtime_error("Invalid project file: " + path.text() + " " + what);
}

void require(const Json& v, Kind kind, const Path& path) {
    if (!has_kind(v, kind))
        fail(path, std::string("is not ") + kind_name(kind));
}

// An optional member: missing is fine, and so is null when `nullable`.
const Json* member(const Json& obj, std::string_view key, Kind kind, const Path& path, bool nullable = false) {
    auto it = obj.find(key);
    // Without `nullable`, a null goes on to require and fails like any other wrong kind: "stops":
    // null is reported as not a list.
    if (it == obj.end() || (nullable && it->is_null()))
        return nullptr;
    require(*it, kind, path.child(key));
    // Points into obj, so it holds only while obj is left unchanged.
    return &*it;
}

// Optional members holding text or null (ids, times, tracks).
void texts(const Json& obj, std::initializer_list<std::string_view> keys, const Path& path) {
    // The returned pointer is dropped; the call is made for the exception it may throw.
    for (std::string_view key : keys)
        member(obj, key, Kind::Text, path, true);
}

// Null passes here as it does for texts, so a reader still has to expect a missing or null number.
void numbers(const Json& obj, std::initializer_list<std::string_view> keys, const Path& path) {
    for (std::string_view key : keys)
        member(obj, key, Kind::Number, path, true);
}

// Every element of an optional list member must be a map, checked by `each`.
template <class Each>
void list_of_maps(const Json& obj, std::string_view key, const Path& path, Each&& each) {
    const Json* list = member(obj, key, Kind::Array, path);
    if (!list)
        return;
    // Kept in a named variable because every element's Path points back to it; chaining child and
    // at in one expression would hit the deleted overloads and not compile.
    const Path base = path.child(key);
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Path p = base.at(i);
        require((*list)[i], Kind::Object, p);
        // Called only once the element is known to be a map, so the check_ functions can look up
        // members without testing that again.
        each((*list)[i], p);
    }
}

// Every value of an optional map member must be a map, checked by `each`.
template <class Each>
void map_of_maps(const Json& obj, std::string_view key, const Path& path, Each&& each) {
    const Json* map = member(obj, key, Kind::Object, path);
    if (!map)
        return;
    const Path base = path.child(key);
    for (auto it = map->begin(); it != map->end(); ++it) {
        const Path p = base.child(it.key());
        // The map's own key becomes part of the place, as T1 does in "outbound_trains.T1".
        require(it.value(), Kind::Object, p);
        each(it.value(), p);
    }
}

// Elements of an optional list member that must be text (or null, or a map
// when `maps_too`, checked by `each`).
template <class Each>
void list_of_texts(const Json& obj, std::string_view key, const Path& path, bool maps_too, Each&& each) {
    const Json* list = member(obj, key, Kind::Array, path);
    if (!list)
        return;
    const Path base = path.child(key);
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& v = (*list)[i];
        // Texts and nulls are accepted here without `each` seeing them; it is called for maps
        // alone.
        if (v.is_string() || v.is_null())
            continue;
        if (!maps_too || !v.is_object())
            fail(base.at(i), maps_too ? "is neither a text nor a map" : "is not a text");
        each(v, base.at(i));
    }
}

void check_stop(const Json& stop, const Path& path) {
    texts(stop, {"segment_id", "station_entry_id", "station_id", "track_id", "arrival_time", "departure_time"}, path);
    numbers(stop, {"stop_type"}, path);
}

void check_master_train(const Json& train, const Path& path) {
    texts(train, {"train_type_id"}, path);
    numbers(train, {"named_train_number"}, path);
    list_of_maps(train, "stops", path, check_stop);
}

void check_diagram_train(const Json& train, const Path& path) {
    texts(train, {"train_id", "destination"}, path);
    numbers(train, {"car_count"}, path);
    // An operation may be a plain text or a map; only the map form has an operation_id to check.
    list_of_texts(train, "operations", path, true,
                  [](const Json& op, const Path& p) { texts(op, {"operation_id"}, p); });
    list_of_maps(train, "subsequent_trains", path,
                 [](const Json& s, const Path& p) { texts(s, {"route_id", "direction", "train_id"}, p); });
}

void check_route(const Json& route, const Path& path) {
    texts(route, {"route_id"}, path);
    list_of_maps(route, "line_segments", path, [](const Json& s, const Path& p) {
        texts(s, {"segment_id", "line_id", "start_station_entry", "end_station_entry", "start_station", "end_station"},
              p);
    });
    for (std::string_view key : {"inbound_trains", "outbound_trains"}) {
        // Files from before entry ids may hold master trains as a list; the
        // first migration reads both forms.
        auto it = route.find(key);
        // A missing key and a value of a wrong kind both take the else branch: map_of_maps passes
        // the first and reports the second as not a map.
        if (it != route.end() && it->is_array())
            list_of_maps(route, key, path, check_master_train);
        else
            map_of_maps(route, key, path, check_master_train);
    }
    // Unlike the route's own trains, which are normally maps, the trains inside each block are
    // lists per direction under the same two keys.
    map_of_maps(route, "trains_by_diagram", path, [](const Json& block, const Path& p) {
        for (std::string_view key : {"inbound_trains", "outbound_trains"})
            list_of_maps(block, key, p, check_diagram_train);
    });
}

void check_line(const Json& line, const Path& path) {
    texts(line, {"line_id"}, path);
    // Either key may be present, or both; each list found is held to the same rules.
    for (std::string_view key : {"station_entries", "station_list"})
        list_of_maps(line, key, path, [](const Json& e, const Path& p) {
            texts(e, {"station_entry_id", "station_id", "station_number", "inbound_main_track", "outbound_main_track"},
                  p);
            numbers(e, {"operating_kilometers", "absolute_standard_running_time"}, p);
        });
}

void check_diagram(const Json& diagram, const Path& path) {
    texts(diagram, {"diagram_id"}, path);
    map_of_maps(diagram, "operations", path, [](const Json& op, const Path& p) {
        texts(op, {"start_time", "end_time"}, p);
        list_of_maps(op, "temporary_stabling_events", p,
                     [](const Json& s, const Path& sp) { texts(s, {"start_time", "end_time"}, sp); });
    });
    list_of_maps(diagram, "operation_groups", path, [](const Json& g, const Path& p) {
        texts(g, {"operation_group_id"}, p);
        // With maps_too false a map fails before `each` is reached, so the function passed here is
        // never called.
        list_of_texts(g, "operations", p, false, [](const Json&, const Path&) {});
    });
}

} // namespace

void validate_project_data(const Json& data) {
    if (!data.is_object())
        throw std::runtime_error("Invalid project file: the top level is not a map");
    // The start of every chain; it has to stay alive until the last check has returned.
    const Path root;
    // Only the kind of the metadata is checked, not what it holds.
    member(data, "metadata", Kind::Object, root);
    const Json* entities = member(data, "entities", Kind::Object, root);
    // A file without entities is valid, so an empty map passes.
    if (!entities)
        return;
    const Path e = root.child("entities");
    list_of_maps(*entities, "agencies", e, [](const Json& a, const Path& p) { texts(a, {"agency_id"}, p); });
    list_of_maps(*entities, "lines", e, check_line);
    // Stations are a map, unlike the lists around them, so a failure names the station's key
    // instead of an index.
    map_of_maps(*entities, "stations", e, [](const Json& s, const Path& p) {
        list_of_maps(s, "tracks", p, [](const Json& t, const Path& tp) { texts(t, {"track_id"}, tp); });
    });
    list_of_maps(*entities, "routes", e, check_route);
    list_of_maps(*entities, "train_types", e, [](const Json& t, const Path& p) { texts(t, {"train_type_id"}, p); });
    list_of_maps(*entities, "diagrams", e, check_diagram);
    list_of_maps(*entities, "calendar_periods", e, [](const Json& period, const Path& p) {
        texts(period,
              {"start_date", "end_date", "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"},
              p);
    });
    // The values are plain texts or nulls, not maps, so map_of_maps does not fit and the loop is
    // written out.
    if (const Json* exceptions = member(*entities, "date_exceptions", Kind::Object, e)) {
        const Path base = e.child("date_exceptions");
        for (auto it = exceptions->begin(); it != exceptions->end(); ++it)
            if (!it->is_string() && !it->is_null())
                fail(base.child(it.key()), "is not a text");
    }
}

// Example: an empty list as inbound_trains of the first route passes validate_project_data, but
// here it fails as "entities.routes[0].inbound_trains is not a map". A route without the key still
// passes.
void validate_migrated_project_data(const Json& data) {
    // Everything was checked before the migrations; only the list form of
    // master trains is left to refuse.
    const Json* entities = data.is_object() && data.contains("entities") ? &data.at("entities") : nullptr;
    const Json* routes = entities && entities->contains("routes") ? &entities->at("routes") : nullptr;
    if (!routes)
        return;
    const Path root;
    const Path entities_path = root.child("entities");
    // Each link has its own variable, since a Path must not be taken from a temporary.
    const Path e = entities_path.child("routes");
    for (std::size_t i = 0; i < routes->size(); ++i) {
        const Path route_path = e.at(i);
        for (std::string_view key : {"inbound_trains", "outbound_trains"}) {
            auto it = (*routes)[i].find(key);
            if (it != (*routes)[i].end() && !it->is_object())
                fail(route_path.child(key), "is not a map");
        }
    }
}
