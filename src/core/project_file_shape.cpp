/*
 * Turns the in-memory project into the layout of the project file. One walk over the project sends
 * begin, end, key and value events to a FileShapeSink, so the sink that builds a tree and the one
 * that writes text get the same content in the same order. On the way, maps with a separate order
 * list become arrays, memory-only keys and placeholder trains are left out, and split stops are
 * joined. Events must nest properly, with a key before every member of an object; the sinks rely
 * on this and do not check it.
 */
#include "core/project_file_shape.h"

#include <optional>
#include <unordered_set>

#include "core/json_util.h"
#include "core/project.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;

namespace {

// emit_master_train skips these keys. A new key kept on trains only in memory has to be added
// here, or it will be written to the file.
bool is_memory_only_train_key(std::string_view key) {
    return key == "to_be_saved" || key == "_diagram_ids" || key == "_stop_map" || key == "_preceding_trains";
}

bool has_time(const Json* v) {
    return v && !v->is_null();
}

// The records of an order list, in its order, skipping ids the map lacks.
template <class Each>
void for_each_in_order(const Json& map, const Json* order, Each&& each) {
    // With an order list, only listed ids are visited: for the map {a, b, c} and the order [c, x,
    // a], that is c, then a. Without a list, every record is visited in the map's own order.
    if (order && order->is_array()) {
        for (const Json& id : *order)
            if (id.is_string())
                if (const Json* record = find(map, id.get_ref<const std::string&>()))
                    each(*record);
    } else if (map.is_object()) {
        for (const Json& record : map)
            each(record);
    }
}

void emit_ordered_array(FileShapeSink& sink, const Json& map, const Json* order) {
    // The brackets are sent even when no record is visited, so the member is then an empty array
    // and not absent.
    sink.begin_array();
    for_each_in_order(map, order, [&sink](const Json& record) { sink.value(record); });
    sink.end_array();
}

// One stop as the file holds it: the record without `stop_idx`, with some
// times replaced. A replaced time whose key the stop lacks goes after its keys.
struct CleanStop {
    // Not owned: it points into the project's tree, which must outlive this object and stay
    // unchanged meanwhile.
    const Json* stop = nullptr;
    // nullopt means that the stop's own value stands, while a Json null inside means that null is
    // written in its place.
    std::optional<Json> arrival;
    std::optional<Json> departure;
    // Keys to append, in the order in which they were first set.
    std::vector<std::string_view> appended;

    // Gives the time as it will be written, replacement first. The result is null when there is
    // neither a replacement nor a key in the stop.
    const Json* effective(std::string_view key) const {
        const std::optional<Json>& o = key == "arrival_time" ? arrival : departure;
        return o ? &*o : find(*stop, key);
    }
    void set(std::string_view key, Json v) {
        (key == "arrival_time" ? arrival : departure) = std::move(v);
        // A key the stop already has is replaced at its old position by emit_stop, so only absent
        // keys are appended, each once. The views must outlast this object; the callers pass
        // literals.
        if (!stop->contains(key) && std::find(appended.begin(), appended.end(), key) == appended.end())
            appended.push_back(key);
    }
};

// Stops with neither time are dropped, so every stop kept has at least one. The dereferences near
// the end depend on that.
std::vector<CleanStop> clean_stops(const Json& stops) {
    std::vector<const Json*> timed;
    for (const Json& stop : stops)
        if (has_time(find(stop, "arrival_time")) || has_time(find(stop, "departure_time")))
            timed.push_back(&stop);

    // A stop split into an arrival row and a departure row of the same place
    // is one stop in the file.
    std::vector<CleanStop> out;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        const Json& a = *timed[i];
        CleanStop clean{&a, std::nullopt, std::nullopt, {}};
        if (i + 1 < timed.size()) {
            const Json& b = *timed[i + 1];
            const Json* entry_a = find(a, "station_entry_id");
            const Json* entry_b = find(b, "station_entry_id");
            const Json* seg_a = find(a, "segment_id");
            const Json* seg_b = find(b, "segment_id");
            // An absent id is treated as null, so two rows that both lack an id agree on it.
            const bool same_place = (entry_a ? *entry_a : Json()) == (entry_b ? *entry_b : Json()) &&
                                    (seg_a ? *seg_a : Json()) == (seg_b ? *seg_b : Json());
            // Joins only an arrival-only row directly followed by a departure-only row: arrival
            // 10:00 and then departure 10:02 at the same entry and segment become one stop with
            // both times. The other fields come from the first row.
            if (same_place && has_time(find(a, "arrival_time")) && !has_time(find(a, "departure_time")) &&
                !has_time(find(b, "arrival_time")) && has_time(find(b, "departure_time"))) {
                clean.set("departure_time", *find(b, "departure_time"));
                // Skips the departure row, which would otherwise be written a second time.
                ++i;
            }
        }
        out.push_back(std::move(clean));
    }
    if (out.empty())
        return out;

    // A train of one stop keeps both its times: that stop is first and last at
    // once, and either nulling would lose or move what was typed.
    if (out.size() == 1)
        return out;

    // The file holds no arrival at the first stop and no departure at the last.
    // Where that would leave a stop without any time, the time moves into the
    // field that is kept, so that nothing typed is lost.
    CleanStop& first = out.front();
    CleanStop& last = out.back();
    // Must come before the arrival is set to null, as the time is taken from there. A first stop
    // with only an arrival of 10:00 ends up with departure 10:00 and arrival null.
    if (!has_time(first.effective("departure_time")))
        first.set("departure_time", *first.effective("arrival_time"));
    first.set("arrival_time", nullptr);
    // The mirror image for the last stop. At least two stops remain here, so `first` and `last`
    // are different objects.
    if (!has_time(last.effective("arrival_time")))
        last.set("arrival_time", *last.effective("departure_time"));
    last.set("departure_time", nullptr);
    return out;
}

// Keeps the stop's own key order, putting replaced times in place, and then adds the keys it
// lacked.
void emit_stop(FileShapeSink& sink, const CleanStop& clean) {
    sink.begin_object();
    for (auto it = clean.stop->begin(); it != clean.stop->end(); ++it) {
        const std::string& key = it.key();
        if (key == "stop_idx")
            continue;
        sink.key(key);
        if (key == "arrival_time" && clean.arrival)
            sink.value(*clean.arrival);
        else if (key == "departure_time" && clean.departure)
            sink.value(*clean.departure);
        else
            sink.value(it.value());
    }
    for (std::string_view key : clean.appended) {
        sink.key(key);
        // Never a null pointer: a key gets into `appended` only through set(), which stored a
        // value for it.
        sink.value(*clean.effective(key));
    }
    sink.end_object();
}

void emit_master_train(FileShapeSink& sink, const Json& train) {
    sink.begin_object();
    for (auto it = train.begin(); it != train.end(); ++it) {
        const std::string& key = it.key();
        if (is_memory_only_train_key(key))
            continue;
        sink.key(key);
        // Only a list of stops is cleaned; any other value under this key is written as it stands.
        if (key == "stops" && it->is_array()) {
            sink.begin_array();
            for (const CleanStop& clean : clean_stops(*it))
                emit_stop(sink, clean);
            sink.end_array();
        } else {
            sink.value(it.value());
        }
    }
    sink.end_object();
}

void emit_diagram_train(FileShapeSink& sink, const Json& d_train) {
    sink.begin_object();
    for (auto it = d_train.begin(); it != d_train.end(); ++it) {
        if (it.key() == "to_be_saved")
            continue;
        sink.key(it.key());
        sink.value(it.value());
    }
    sink.end_object();
}

bool is_direction_key(std::string_view key) {
    return key == "inbound_trains" || key == "outbound_trains";
}

bool is_direction_order_key(std::string_view key) {
    return key == "inbound_trains_order" || key == "outbound_trains_order";
}

// Turns the train maps of one diagram into arrays. The order lists are not written, since the
// position in the array now carries that information.
void emit_block(FileShapeSink& sink, const Json& block) {
    if (!block.is_object()) {
        sink.value(block);
        return;
    }
    sink.begin_object();
    for (auto it = block.begin(); it != block.end(); ++it) {
        const std::string& key = it.key();
        if (is_direction_order_key(key))
            continue;
        sink.key(key);
        if (is_direction_key(key) && it->is_object()) {
            sink.begin_array();
            for_each_in_order(*it, find_array(block, key + "_order"), [&sink](const Json& d_train) {
                // The same test decides in emit_route which master trains are kept, so a train
                // written here also has its master marked for saving.
                if (!is_placeholder_train(d_train))
                    emit_diagram_train(sink, d_train);
            });
            sink.end_array();
        } else {
            sink.value(it.value());
        }
    }
    sink.end_object();
}

void emit_route(FileShapeSink& sink, const Json& route) {
    // A master train is written when some diagram of the route holds it as a
    // real train.
    std::unordered_set<std::string> saved_ids;
    // Collected before anything is written, because the master trains may come ahead of
    // trains_by_diagram among the route's keys. Ids are taken from the maps, not from the order
    // lists. A route without diagrams leaves the set empty, and its master trains are all left
    // out.
    if (const Json* blocks = find_object(route, "trains_by_diagram"))
        for (const Json& block : *blocks)
            for (const char* key : {"inbound_trains", "outbound_trains"})
                if (const Json* d_trains = find_object(block, key))
                    for (auto it = d_trains->begin(); it != d_trains->end(); ++it)
                        if (!is_placeholder_train(*it))
                            saved_ids.insert(it.key());

    sink.begin_object();
    for (auto it = route.begin(); it != route.end(); ++it) {
        const std::string& key = it.key();
        sink.key(key);
        if (is_direction_key(key) && it->is_object()) {
            sink.begin_object();
            // Master trains stay in a map keyed by id, unlike the diagram trains, which become an
            // array.
            for (auto t = it->begin(); t != it->end(); ++t)
                if (saved_ids.count(t.key())) {
                    sink.key(t.key());
                    emit_master_train(sink, t.value());
                }
            sink.end_object();
        } else if (key == "trains_by_diagram" && it->is_object()) {
            sink.begin_object();
            for (auto b = it->begin(); b != it->end(); ++b) {
                sink.key(b.key());
                emit_block(sink, b.value());
            }
            sink.end_object();
        } else {
            sink.value(it.value());
        }
    }
    sink.end_object();
}

// A record whose id-keyed member `key` is split into a map and `key`_order in
// memory: the member becomes the array of its records again.
void emit_with_split_member(FileShapeSink& sink, const Json& record, const std::string& key) {
    // For the key "tracks" this is "tracks_order". That member is dropped from the output even
    // when the member it orders is not a map.
    const std::string order_key = key + "_order";
    sink.begin_object();
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.key() == order_key)
            continue;
        sink.key(it.key());
        if (it.key() == key && it->is_object())
            emit_ordered_array(sink, *it, find_array(record, order_key));
        else
            sink.value(it.value());
    }
    sink.end_object();
}

} // namespace

void emit_file_shape(const QuorelProject& p, FileShapeSink& sink) {
    sink.begin_object();
    sink.key("metadata");
    sink.value(p.metadata);
    sink.key("entities");
    sink.begin_object();
    sink.key("agencies");
    emit_ordered_array(sink, p.agencies, &p.agencies_order);
    sink.key("lines");
    emit_ordered_array(sink, p.lines, &p.lines_order);
    sink.key("stations");
    sink.begin_object();
    // Stations stay keyed by id and have no order list, so they are written in the map's own
    // order.
    for (auto it = p.stations.begin(); it != p.stations.end(); ++it) {
        sink.key(it.key());
        if (it->is_object())
            emit_with_split_member(sink, it.value(), "tracks");
        else
            sink.value(it.value());
    }
    sink.end_object();
    sink.key("routes");
    sink.begin_array();
    for_each_in_order(p.routes, &p.routes_order, [&sink](const Json& route) { emit_route(sink, route); });
    sink.end_array();
    sink.key("train_types");
    emit_ordered_array(sink, p.train_types, &p.train_types_order);
    sink.key("diagrams");
    sink.begin_array();
    for_each_in_order(p.diagrams, &p.diagrams_order,
                      [&sink](const Json& diagram) { emit_with_split_member(sink, diagram, "operation_groups"); });
    sink.end_array();
    sink.key("calendar_periods");
    sink.value(p.calendar_periods);
    sink.key("date_exceptions");
    sink.value(p.date_exceptions);
    // Members the program does not know are carried through a save. They must not repeat a name
    // written above: the text sink would write it twice, and the tree sink would overwrite the
    // first value.
    for (auto it = p._unknown_entity_keys.begin(); it != p._unknown_entity_keys.end(); ++it) {
        sink.key(it.key());
        sink.value(it.value());
    }
    sink.end_object();
    for (auto it = p._unknown_top_level_keys.begin(); it != p._unknown_top_level_keys.end(); ++it) {
        sink.key(it.key());
        sink.value(it.value());
    }
    sink.end_object();
}

// --- JsonTreeSink ----------------------------------------------------------

Json& JsonTreeSink::place() {
    // Finds where the next value goes: the root when nothing is open, the member named by the last
    // key() in an object, or a new last element in an array.
    if (m_stack.empty())
        return m_result;
    Json& top = *m_stack.back();
    if (top.is_object())
        return top[m_key];
    top.push_back(nullptr);
    return top.back();
}

void JsonTreeSink::begin_object() {
    Json& slot = place();
    slot = Json::object();
    // The pointer stays valid while it is on the stack, because events nest: a container gets no
    // new element until the one open inside it is closed.
    m_stack.push_back(&slot);
}

void JsonTreeSink::begin_array() {
    Json& slot = place();
    slot = Json::array();
    m_stack.push_back(&slot);
}

void JsonTreeSink::end_object() { m_stack.pop_back(); }
void JsonTreeSink::end_array() { m_stack.pop_back(); }
// Copied, because the caller's view need not outlive this call.
void JsonTreeSink::key(std::string_view key) { m_key.assign(key); }
void JsonTreeSink::value(const Json& value) { place() = value; }

// --- JsonTextSink ----------------------------------------------------------

struct JsonTextSink::SerializerHolder {
    // Appends straight to the given string, so dumped values land among the brackets and keys in
    // the order of the calls. The strict handler makes invalid UTF-8 throw instead of being
    // replaced.
    explicit SerializerHolder(std::string& out)
        : serializer(nlohmann::detail::output_adapter<char>(out), ' ', nlohmann::detail::error_handler_t::strict) {}
    nlohmann::detail::serializer<Json> serializer;
};

JsonTextSink::JsonTextSink(bool pretty, Writer write)
    : m_pretty(pretty), m_write(std::move(write)), m_serializer(std::make_unique<SerializerHolder>(m_buffer)) {}

// Defined here, where SerializerHolder is a complete type, as the unique_ptr needs that to delete
// it.
JsonTextSink::~JsonTextSink() = default;

void JsonTextSink::newline_and_indent(std::size_t depth) {
    m_buffer.push_back('\n');
    m_buffer.append(depth * 4, ' ');
}

void JsonTextSink::before_element() {
    // Inside an object, key() has already written the comma and the line break, so a value there
    // adds nothing. The outermost value has no separator either.
    if (m_levels.empty() || m_levels.back().is_object)
        return;
    Level& level = m_levels.back();
    if (level.count++ > 0)
        m_buffer.push_back(',');
    if (m_pretty)
        newline_and_indent(m_levels.size());
}

void JsonTextSink::begin_object() {
    before_element();
    m_buffer.push_back('{');
    m_levels.push_back({true, 0});
}

void JsonTextSink::begin_array() {
    before_element();
    m_buffer.push_back('[');
    m_levels.push_back({false, 0});
}

// The level is copied before the pop because its count is still needed. Popping first lines the
// bracket up with its parent, and an empty container stays on one line as {} or [].
void JsonTextSink::close(char bracket) {
    const Level level = m_levels.back();
    m_levels.pop_back();
    if (m_pretty && level.count > 0)
        newline_and_indent(m_levels.size());
    m_buffer.push_back(bracket);
    maybe_flush();
}

void JsonTextSink::end_object() { close('}'); }
void JsonTextSink::end_array() { close(']'); }

void JsonTextSink::key(std::string_view key) {
    Level& level = m_levels.back();
    if (level.count++ > 0)
        m_buffer.push_back(',');
    if (m_pretty)
        newline_and_indent(m_levels.size());
    // Printable ASCII without quote or backslash needs no escaping and is copied directly, which
    // avoids building a Json for each key. Anything else goes through the serializer.
    bool plain = true;
    for (char c : key)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\\')
            plain = false;
    if (plain) {
        m_buffer.push_back('"');
        m_buffer.append(key);
        m_buffer.push_back('"');
    } else {
        m_serializer->serializer.dump(Json(std::string(key)), false, false, 0);
    }
    m_buffer.append(m_pretty ? ": " : ":");
}

void JsonTextSink::value(const Json& value) {
    before_element();
    // Passing the current indentation lets a nested value continue at the right depth: with two
    // containers open it starts at 8 spaces and its own members stand at 12.
    m_serializer->serializer.dump(value, m_pretty, false, 4, static_cast<unsigned int>(m_levels.size() * 4));
    maybe_flush();
}

void JsonTextSink::maybe_flush() {
    // Checked only after a whole value or a closing bracket, so the buffer can go well past 1 MiB
    // when a single value is large.
    if (m_buffer.size() >= (1u << 20))
        flush();
}

// The user of the sink must call this after the last event, as the destructor does not hand over
// what is left.
void JsonTextSink::flush() {
    if (!m_buffer.empty())
        m_write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}
