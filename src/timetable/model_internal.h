#pragma once

#include <limits>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/json_util.h"
#include "timetable/model.h"

// Readings of the grid's records that the files of the timetable model share.
namespace timetable_model {

// The value of an integer member when an int holds it.
inline std::optional<int> int_member(const Json& record, const char* key) {
    const auto v = jsonutil::int_value(jsonutil::find(record, key));
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

inline std::optional<int> stop_idx_of(const Json& stop) {
    return int_member(stop, "stop_idx");
}

inline bool has_value(const Json& stop, const char* key) {
    return !jsonutil::is_empty(jsonutil::find(stop, key));
}

inline bool is_timed(const Json& stop) {
    return has_value(stop, "arrival_time") || has_value(stop, "departure_time");
}

// Null for a missing member, so that a missing and a null field compare equal.
inline Json member_or_null(const Json& obj, const char* key) {
    const Json* v = jsonutil::find(obj, key);
    return v ? *v : Json(nullptr);
}

// The track a new stop at the position gets.
inline Json default_track(const StopConfig& c) {
    return c.track_id ? Json(*c.track_id) : Json(nullptr);
}

// The member as the given container, created when missing; nullptr when the
// key holds something else (which is then left alone).
inline Json* ensure_member(Json& obj, const std::string& key, Json::value_t type) {
    if (Json* v = jsonutil::find(obj, key))
        return v->type() == type ? v : nullptr;
    Json& v = obj[key];
    v = type == Json::value_t::object ? Json::object() : Json::array();
    return &v;
}

} // namespace timetable_model
