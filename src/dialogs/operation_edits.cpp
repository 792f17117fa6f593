/*
 * Links vehicle operations to the trains that work them, deletes operations and groups from a
 * project's JSON document, and does the arithmetic for time texts and hour/minute pairs. A route
 * keeps its trains twice: the diagram's block carries the operation entries, the route's own
 * direction block carries the stops, and the two are joined by train id. Deletions collect the
 * removed values in one vector, rebuild the project's operation lookup, and only then hand the
 * vector to the reclaimer. The time functions touch no document.
 */
#include "dialogs/operation_edits.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include <QStringList>

#include "core/json_util.h"
#include "core/project.h"
#include "core/reclaimer.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;

namespace operation_edits {

namespace {

const char* const DIRECTIONS[] = {"inbound", "outbound"};

// An entry is either the bare id string or an object with the id under "operation_id". The pointer
// is not a copy, so it must not be used once the entry has been moved or erased. Null means the
// entry names no operation.
const std::string* entry_operation_id(const Json& entry) {
    if (entry.is_string())
        return &entry.get_ref<const std::string&>();
    return jsonutil::find_string(entry, "operation_id");
}

bool names_operation(const Json& ops, const std::string& operation_id) {
    if (!ops.is_array())
        return false;
    for (const Json& entry : ops)
        if (const std::string* id = entry_operation_id(entry); id && *id == operation_id)
            return true;
    return false;
}

// Null when the stop has no usable text under the key, which sends the searches below on to the
// next stop.
const std::string* time_of(const Json& stop, const char* key) {
    const Json* value = find(stop, key);
    return is_nonempty_str(value) ? &value->get_ref<const std::string&>() : nullptr;
}

// The first stop's (or last stop's) time of `key`, else of `fallback`.
std::string first_time(const Json& stops, const char* key, const char* fallback) {
    // The key is the outer loop, so a departure at a later stop beats an arrival at an earlier
    // one. With only an arrival of 08:00 at stop one and a departure of 08:05 at stop two, the
    // departure search gives 08:05.
    for (const char* k : {key, fallback})
        for (const Json& stop : stops)
            if (const std::string* t = time_of(stop, k))
                return *t;
    return {};
}

std::string last_time(const Json& stops, const char* key, const char* fallback) {
    for (const char* k : {key, fallback})
        for (auto it = stops.rbegin(); it != stops.rend(); ++it)
            if (const std::string* t = time_of(*it, k))
                return *t;
    return {};
}

// A station_id in the stop wins; otherwise its station_entry_id is translated through the
// project's map. When neither works the id is empty, and the caller still keeps the train.
std::string station_of(const QuorelProject& project, const Json& stop) {
    if (is_nonempty_str(stop, "station_id"))
        return stop.at("station_id").get<std::string>();
    if (const std::string* entry = jsonutil::find_string(stop, "station_entry_id"))
        if (const Json* station = find(project.station_entry_to_station_id, *entry); is_nonempty_str(station))
            return station->get<std::string>();
    return {};
}

// Takes every entry naming one of the ids out of the diagram's trains, in one
// pass and in place, into `removed`; the other entries keep their order.
template <class Named>
void remove_entries(QuorelProject& project, const std::string& diagram_id, const Named& is_named,
                    std::vector<Json>& removed) {
    for (auto& [route_id, route] : project.routes.items()) {
        Json* blocks = find_object(route, "trains_by_diagram");
        Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
        if (!block)
            continue;
        for (const char* direction : DIRECTIONS) {
            Json* d_trains = find_object(*block, direction_train_key(direction));
            if (!d_trains)
                continue;
            for (auto& [train_id, d_train] : d_trains->items()) {
                Json* ops = find_array(d_train, "operations");
                if (!ops)
                    continue;
                auto named = [&](const Json& entry) {
                    const std::string* id = entry_operation_id(entry);
                    return id && is_named(*id);
                };
                auto& list = ops->get_ref<Json::array_t&>();
                // A list without a match is left before anything moves. Starting at the first
                // match also keeps `kept` behind `it` from then on, so no element is move-assigned
                // onto itself.
                auto kept = std::find_if(list.begin(), list.end(), named);
                if (kept == list.end())
                    continue;
                // Matches move out to `removed` and the others slide down. For [A, X, B, X] with X
                // named, `kept` starts at index 1, B moves there, and the erase cuts the last two
                // slots, leaving [A, B].
                for (auto it = kept; it != list.end(); ++it) {
                    if (named(*it))
                        removed.push_back(std::move(*it));
                    else
                        *kept++ = std::move(*it);
                }
                list.erase(kept, list.end());
            }
        }
    }
}

// The removed entries and records go to the reclaimer: deleting a busy
// operation or a whole group empties thousands of small lists at once.
void take_operation(Json& diagram, const std::string& operation_id, std::vector<Json>& removed) {
    Json* operations = find_object(diagram, "operations");
    if (!operations)
        return;
    const auto it = operations->find(operation_id);
    if (it == operations->end())
        return;
    removed.push_back(std::move(it.value()));
    operations->erase(it);
}

} // namespace

// Parts weigh 3600, 60 and 1, and parts after the third are ignored: "08:05:30" gives 28800 + 300
// + 30 = 29130. Hours past 23 count on, so "25:10" (90600) sorts after "23:50" (85800).
int time_text_seconds(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(':'));
    const int weights[] = {3600, 60, 1};
    long long total = 0;
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        const std::optional<long long> value = jsonutil::parse_int(parts[i]);
        // Parts the program never writes count as missing rather than overflow.
        if (value && *value > -1000000 && *value < 1000000)
            total += *value * weights[i];
    }
    // An hour part of 999999 is still let through and weighs about 3.6 billion, more than an int
    // holds, so the sum stays in long long until it is clamped.
    return static_cast<int>(std::clamp<long long>(total, -2000000000LL, 2000000000LL));
}

// Unlike time_text_seconds this checks ranges, and a bad hour discards the minute too: "25:10:00"
// gives {25, 10}, "7:75" gives {7, -1}, "100:10" gives {-1, -1}. Seconds are not looked at.
std::pair<int, int> _parse_time(const QString& text) {
    if (text.trimmed().isEmpty())
        return {-1, -1};
    const QStringList parts = text.split(QLatin1Char(':'));
    const std::optional<long long> hour = jsonutil::parse_int(parts[0]);
    if (!hour || *hour < 0 || *hour > 99)
        return {-1, -1};
    if (parts.size() < 2)
        return {static_cast<int>(*hour), -1};
    const std::optional<long long> minute = jsonutil::parse_int(parts[1]);
    if (!minute || *minute < 0 || *minute > 59)
        return {static_cast<int>(*hour), -1};
    return {static_cast<int>(*hour), static_cast<int>(*minute)};
}

std::vector<OperationTrainInfo> _get_operation_trains_info(const QuorelProject& project,
                                                            const std::string& diagram_id,
                                                            const std::string& operation_id) {
    std::vector<OperationTrainInfo> result;
    for (const auto& [route_id, route] : project.routes.items()) {
        const Json* blocks = find_object(route, "trains_by_diagram");
        const Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
        if (!block)
            continue;
        for (const char* direction : DIRECTIONS) {
            const Json* d_trains = find_object(*block, direction_train_key(direction));
            // The entries come from the diagram's block and the times from the route's own block,
            // so a direction lacking either is skipped.
            const Json* masters = find_object(route, direction_train_key(direction));
            if (!d_trains || !masters)
                continue;
            for (const auto& [train_id, d_train] : d_trains->items()) {
                const Json* ops = find(d_train, "operations");
                if (!ops || !names_operation(*ops, operation_id))
                    continue;
                // A train without a counterpart or without stops is left out, which also makes
                // front() and back() below valid.
                const Json* m_train = find_object(*masters, train_id);
                const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
                if (!stops || stops->empty())
                    continue;
                OperationTrainInfo info;
                info.first_dep_str = first_time(*stops, "departure_time", "arrival_time");
                info.last_arr_str = last_time(*stops, "arrival_time", "departure_time");
                // Each search falls back to the other key, so the two texts are both filled or
                // both empty. A train without times would otherwise count as departing at second 0
                // and win first_train.
                if (info.first_dep_str.empty() && info.last_arr_str.empty())
                    continue;
                info.route_id = route_id;
                info.direction = direction;
                info.train_id = train_id;
                info.first_dep_sec = time_text_seconds(info.first_dep_str);
                info.last_arr_sec = time_text_seconds(info.last_arr_str);
                info.first_station_id = station_of(project, stops->front());
                info.last_station_id = station_of(project, stops->back());
                result.push_back(std::move(info));
            }
        }
    }
    return result;
}

// The strict comparison keeps the first of equal trains; the result is a copy, independent of the
// vector.
std::optional<OperationTrainInfo> first_train(const std::vector<OperationTrainInfo>& trains) {
    const OperationTrainInfo* best = nullptr;
    for (const OperationTrainInfo& t : trains)
        if (!best || t.first_dep_sec < best->first_dep_sec)
            best = &t;
    return best ? std::optional<OperationTrainInfo>(*best) : std::nullopt;
}

std::optional<OperationTrainInfo> last_train(const std::vector<OperationTrainInfo>& trains) {
    const OperationTrainInfo* best = nullptr;
    for (const OperationTrainInfo& t : trains)
        if (!best || t.last_arr_sec > best->last_arr_sec)
            best = &t;
    return best ? std::optional<OperationTrainInfo>(*best) : std::nullopt;
}

// The trains are cleaned even when the diagram or the operation record is missing, so leftover
// entries go too. The lookup is rebuilt only after both removals.
void _delete_operation_data(QuorelProject& project, const std::string& diagram_id, const std::string& operation_id) {
    std::vector<Json> removed;
    if (Json* diagram = find_object(project.diagrams, diagram_id))
        take_operation(*diagram, operation_id, removed);
    remove_entries(project, diagram_id, [&](const std::string& id) { return id == operation_id; }, removed);
    project._build_operation_train_lookup();
    reclaimer::dispose(std::move(removed));
}

void delete_operation_group(QuorelProject& project, const std::string& diagram_id, const std::string& group_id) {
    Json* diagram = find_object(project.diagrams, diagram_id);
    Json* groups = diagram ? find_object(*diagram, "operation_groups") : nullptr;
    Json* group = groups ? find_object(*groups, group_id) : nullptr;
    if (!group)
        return;
    // A set collapses ids listed twice and lets the single pass over the trains test each entry
    // with one hash lookup, however many operations the group has.
    std::unordered_set<std::string> ids;
    if (const Json* listed = find_array(*group, "operations"))
        for (const Json& id : *listed)
            if (id.is_string())
                ids.insert(id.get<std::string>());
    std::vector<Json> removed;
    for (const std::string& id : ids)
        take_operation(*diagram, id, removed);
    remove_entries(project, diagram_id, [&](const std::string& id) { return ids.count(id) > 0; }, removed);
    project._build_operation_train_lookup();
    reclaimer::dispose(std::move(removed));
    // `group` points into this object and dangles after the erase; its ids were copied out above.
    groups->erase(group_id);
    if (Json* order = find_array(*diagram, "operation_groups_order")) {
        auto& list = order->get_ref<Json::array_t&>();
        list.erase(std::remove(list.begin(), list.end(), Json(group_id)), list.end());
    }
}

std::pair<int, int> apply_time_pair_rule(int hour, int minute, TimeBox changed, bool by_step) {
    if (changed == TimeBox::Hour) {
        if (hour == -1)
            return {-1, -1};
        if (minute == -1)
            return {hour, 0};
        return {hour, minute};
    }
    // A minute set while the hour is unset starts from hour 0: {-1, 15} becomes {0, 15}, and {-1,
    // 60} rolls over to {1, 0}.
    if (hour == -1 && minute >= 0) {
        if (minute >= 60)
            return {1, 0};
        return {0, minute};
    }
    // A step up from 59 arrives as 60, so {8, 60} becomes {9, 0}. The hour stops at 99: {99, 60}
    // gives {99, 0}.
    if (hour >= 0 && minute >= 60)
        return {std::min(99, hour + 1), 0};
    // A step down from 00 arrives as -1: {8, -1} becomes {7, 59} by a step, but {-1, -1} when
    // typed. Below hour 0 there is nothing to borrow from, so there a step unsets the time as
    // well.
    if (hour >= 0 && minute == -1) {
        // Only a step down from 00 carries; "--" typed or an emptied minute unsets.
        if (!by_step || hour == 0)
            return {-1, -1};
        return {hour - 1, 59};
    }
    return {hour, minute};
}

std::optional<std::string> time_pair_text(int hour, int minute) {
    if (hour < 0 || minute < 0)
        return std::nullopt;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:00", hour, minute);
    return std::string(text);
}

} // namespace operation_edits
