#pragma once

#include "core/json.h"

// A master train's `_stop_map` maps each stop position (`stop_idx`, as decimal
// text) to the index of that stop in the train's `stops`. It holds positions,
// not the stops themselves, so it has to be built again whenever `stops`
// changes. The first stop with a given `stop_idx` wins; stops without an
// integer `stop_idx` are not in the map.
void rebuild_stop_map(Json& m_train);
