#pragma once

#include <compare>
#include <optional>
#include <string>

#include "core/json.h"

// A train named by its route, direction and id. Ordered, so that the related
// trains and the destination walk can keep sets of them.
struct TrainKey {
    std::string route_id;
    std::string direction;
    std::string train_id;

    auto operator<=>(const TrainKey&) const = default;
};

// The train a reference {route_id, direction, train_id} names, or none when
// any of the three is missing, empty or not text.
std::optional<TrainKey> train_key_of(const Json& ref);
