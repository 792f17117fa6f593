#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/json.h"

class QuorelProject;

// The history runs a step's checks and changes one event after the other, and
// no event changes a route's segments or the lines. A paste's step holds tens
// of thousands of stop events, each of which checks where its stop lies, so
// while a scope is open the lookups below remember what they worked out about
// the layout and give the same answers again. Outside a scope they work it
// out every time. Scopes nest; the memory is dropped when the outermost one
// closes.
class StepCheckScope {
public:
    explicit StepCheckScope(const QuorelProject& project);
    ~StepCheckScope();
    StepCheckScope(const StepCheckScope&) = delete;
    StepCheckScope& operator=(const StepCheckScope&) = delete;
};

namespace step_checks {

// route_layout::position_of for the route with this id.
std::optional<std::size_t> position_of(const QuorelProject& project, const std::string& route_id, const Json& route,
                                       bool inbound, const std::string& segment_id, const std::string& entry_id);

// Whether some line's `station_entries` holds an entry with this id.
bool line_holds_entry(const QuorelProject& project, const std::string& entry_id);

} // namespace step_checks
