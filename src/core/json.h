#pragma once

#include <nlohmann/json.hpp>

#include "core/ordered_map.h"

// The document tree: every record of a project is a Json value, with maps that
// keep insertion order (see OrderedMap).
using Json = nlohmann::basic_json<quorel::OrderedMap>;
