#include "core/stop_map.h"

#include "core/json_util.h"

namespace {

Json::array_t& emptied_list(Json& map) {
    if (!map.is_array())
        map = Json::array();
    Json::array_t& list = map.get_ref<Json::array_t&>();
    list.clear();
    return list;
}

// The first stop at a position wins.
void place(Json::array_t& index_of, std::size_t position, std::size_t i) {
    if (position >= index_of.size())
        index_of.resize(position + 1);
    if (index_of[position].is_null())
        index_of[position] = static_cast<long long>(i);
}

// Fills `map` for `stops`, reusing its storage: the undo of a large paste
// refreshes a train's map once per stop.
void fill_stop_map(const Json& stops, Json& map) {
    Json::array_t& index_of = emptied_list(map);
    if (!stops.is_array())
        return;
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (const auto position = stop_map_position(jsonutil::find(stops[i], "stop_idx")))
            place(index_of, *position, i);
}

} // namespace

std::optional<std::size_t> stop_map_position(const Json* stop_idx) {
    if (!stop_idx || !stop_idx->is_number_integer() || stop_idx->get<long long>() < 0)
        return std::nullopt;
    // Positions are the rows of one route; nothing larger is a position.
    const long long p = stop_idx->get<long long>();
    if (p > 1'000'000)
        return std::nullopt;
    return static_cast<std::size_t>(p);
}

void fill_stop_map(const std::vector<std::optional<std::size_t>>& positions, Json& map) {
    Json::array_t& index_of = emptied_list(map);
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (positions[i])
            place(index_of, *positions[i], i);
}

Json build_stop_map(const Json& stops) {
    Json map = Json::array();
    fill_stop_map(stops, map);
    return map;
}

void rebuild_stop_map(Json& m_train) {
    // Both branches are references: a temporary in one would copy the stops.
    static const Json no_stops = Json::array();
    const Json* stops = jsonutil::find_array(m_train, "stops");
    const Json& from = stops ? *stops : no_stops;
    fill_stop_map(from, m_train["_stop_map"]);
}

std::optional<std::size_t> stop_map_index(const Json& m_train, int stop_idx) {
    const Json* map = jsonutil::find_array(m_train, "_stop_map");
    if (!map || stop_idx < 0 || static_cast<std::size_t>(stop_idx) >= map->size())
        return std::nullopt;
    const Json& entry = (*map)[static_cast<std::size_t>(stop_idx)];
    if (!entry.is_number_integer() || entry.get<long long>() < 0)
        return std::nullopt;
    return static_cast<std::size_t>(entry.get<long long>());
}
