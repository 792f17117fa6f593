#include "core/stop_map.h"

#include <string>

#include "core/json_util.h"

void rebuild_stop_map(Json& m_train) {
    Json map = Json::object();
    if (const Json* stops = jsonutil::find_array(m_train, "stops")) {
        for (std::size_t i = 0; i < stops->size(); ++i) {
            const Json* idx = jsonutil::find((*stops)[i], "stop_idx");
            if (!idx || !idx->is_number_integer())
                continue;
            const std::string key = std::to_string(idx->get<long long>());
            if (!map.contains(key))
                map[key] = static_cast<long long>(i);
        }
    }
    m_train["_stop_map"] = std::move(map);
}
