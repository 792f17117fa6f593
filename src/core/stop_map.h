#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/json.h"

// A master train's `_stop_map` finds the stop at a grid position without a
// scan: it is a list indexed by the position (`stop_idx`) whose element is the
// index of that position's stop in the train's `stops`, or null where the train
// has no stop. It holds indexes, not the stops themselves, so it is built again
// whenever `stops` changes. The first stop with a given `stop_idx` wins; stops
// without a non-negative integer `stop_idx` are not in the map.
Json build_stop_map(const Json& stops);
void rebuild_stop_map(Json& m_train);

// The entry of the map that lists a stop whose `stop_idx` is this value: a
// whole number from 0 to 1,000,000; none for anything else (or no value).
std::optional<std::size_t> stop_map_position(const Json* stop_idx);
// Writes into `map` (made a list when it is none, its storage reused) the map
// of stops whose entries, in list order, are `positions`: for a caller that
// has just read every stop's `stop_idx` anyway.
void fill_stop_map(const std::vector<std::optional<std::size_t>>& positions, Json& map);

// The index in `stops` that the train's map gives for `stop_idx`, when the
// train has a map with an entry there.
std::optional<std::size_t> stop_map_index(const Json& m_train, int stop_idx);
