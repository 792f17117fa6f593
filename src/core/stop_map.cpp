#include "core/stop_map.h"

#include <vector>

#include "core/json_util.h"

Json build_stop_map(const Json& stops) {
    std::vector<long long> index_of;
    if (stops.is_array()) {
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const Json* idx = jsonutil::find(stops[i], "stop_idx");
            if (!idx || !idx->is_number_integer() || idx->get<long long>() < 0)
                continue;
            // Positions are the rows of one route; nothing larger is a position.
            const long long p = idx->get<long long>();
            if (p > 1'000'000)
                continue;
            if (static_cast<std::size_t>(p) >= index_of.size())
                index_of.resize(static_cast<std::size_t>(p) + 1, -1);
            if (index_of[static_cast<std::size_t>(p)] < 0)
                index_of[static_cast<std::size_t>(p)] = static_cast<long long>(i);
        }
    }
    Json map = Json::array();
    map.get_ref<Json::array_t&>().reserve(index_of.size());
    for (long long i : index_of)
        map.push_back(i < 0 ? Json(nullptr) : Json(i));
    return map;
}

void rebuild_stop_map(Json& m_train) {
    const Json* stops = jsonutil::find_array(m_train, "stops");
    m_train["_stop_map"] = build_stop_map(stops ? *stops : Json::array());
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
