#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/json.h"

class QuorelProject;

// Open while the history runs one step, from taking it off its stack until its
// receivers have heard of it. A paste's step holds tens of thousands of stop
// events.
// - The values the events take out of the document are destroyed on the
//   reclaimer's thread once the step is over (`step_checks::discard`), so that
//   the window does not wait for a large undo's frees.
// - While a `Checks` is open (the events running, nobody told yet), the
//   lookups in `step_checks` remember what they worked out about the layout:
//   no event changes a route's segments or the lines, and each stop event
//   checks where its stop lies. Outside it they work it out every time.
// Both nest; each ends when its outermost one closes.
class HistoryStepScope {
public:
    HistoryStepScope();
    ~HistoryStepScope();
    HistoryStepScope(const HistoryStepScope&) = delete;
    HistoryStepScope& operator=(const HistoryStepScope&) = delete;

    class Checks {
    public:
        explicit Checks(const QuorelProject& project);
        ~Checks();
        Checks(const Checks&) = delete;
        Checks& operator=(const Checks&) = delete;
    };
};

namespace step_checks {

// route_layout::position_of for the route with this id.
std::optional<std::size_t> position_of(const QuorelProject& project, const std::string& route_id, const Json& route,
                                       bool inbound, const std::string& segment_id, const std::string& entry_id);

// Whether some line's `station_entries` holds an entry with this id.
bool line_holds_entry(const QuorelProject& project, const std::string& entry_id);

// Destroys a value taken out of the document, which nothing refers into: on
// the reclaimer's thread after the step while a step is open, here and now
// otherwise.
void discard(Json&& value);

} // namespace step_checks
