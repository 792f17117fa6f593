/*
 * Holds one program-wide memory that the scopes open and close by counting, and that the
 * `step_checks` functions consult. An open step makes `discard` collect values until the outermost
 * step ends, when they go to the reclaimer in one batch. An open `Checks` makes the two lookups
 * store their answers; when the outermost one closes, these are forgotten. With neither open, each
 * function does its work directly.
 */
#include "core/history_step_scope.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json_util.h"
#include "core/project.h"
#include "core/reclaimer.h"
#include "core/route_layout.h"

namespace {

// What a lookup found, under the keys it was asked with.
template <typename Value>
using By = std::unordered_map<std::string, Value>;

struct Memory {
    int steps = 0;
    int checks = 0;
    const QuorelProject* project = nullptr;
    // [inbound] route id -> segment id -> entry id -> position.
    By<By<By<std::optional<std::size_t>>>> positions[2];
    By<bool> line_entries;
    std::vector<Json> discarded;
};

Memory& memory() {
    // Shared by all scopes and used without a lock, so scopes and `step_checks` calls must stay on
    // one thread.
    static Memory m;
    return m;
}

// The memory when a scope is open for this project.
Memory* open_for(const QuorelProject& project) {
    Memory& m = memory();
    // Answers belong to the project of the outermost `Checks`. A lookup for another project gets
    // null here and is worked out afresh.
    return m.checks > 0 && m.project == &project ? &m : nullptr;
}

bool scan_lines_for(const QuorelProject& project, const std::string& entry_id) {
    if (!project.lines.is_object())
        return false;
    for (const auto& [line_id, line] : project.lines.items()) {
        (void)line_id;
        if (const Json* entries = jsonutil::find_array(line, "station_entries"))
            for (const Json& entry : *entries)
                if (const std::string* id = jsonutil::find_string(entry, "station_entry_id"); id && *id == entry_id)
                    return true;
    }
    return false;
}

} // namespace

HistoryStepScope::HistoryStepScope() {
    ++memory().steps;
}

HistoryStepScope::~HistoryStepScope() {
    Memory& m = memory();
    // The exchange leaves an empty list behind, ready for the next step.
    if (--m.steps == 0)
        reclaimer::dispose(std::exchange(m.discarded, {}));
}

HistoryStepScope::Checks::Checks(const QuorelProject& project) {
    Memory& m = memory();
    if (m.checks++ == 0)
        m.project = &project;
}

HistoryStepScope::Checks::~Checks() {
    Memory& m = memory();
    if (--m.checks == 0) {
        m.project = nullptr;
        m.positions[0].clear();
        m.positions[1].clear();
        m.line_entries.clear();
    }
}

namespace step_checks {

std::optional<std::size_t> position_of(const QuorelProject& project, const std::string& route_id, const Json& route,
                                       bool inbound, const std::string& segment_id, const std::string& entry_id) {
    Memory* m = open_for(project);
    if (!m)
        return route_layout::position_of(project, route, inbound, segment_id, entry_id);
    auto& known = m->positions[inbound ? 1 : 0][route_id][segment_id];
    if (const auto it = known.find(entry_id); it != known.end())
        return it->second;
    // An empty result is stored too, so a failed search isn't repeated. The right side is
    // evaluated first: if it throws, no entry is left under this id.
    return known[entry_id] = route_layout::position_of(project, route, inbound, segment_id, entry_id);
}

bool line_holds_entry(const QuorelProject& project, const std::string& entry_id) {
    Memory* m = open_for(project);
    if (!m)
        return scan_lines_for(project, entry_id);
    if (const auto it = m->line_entries.find(entry_id); it != m->line_entries.end())
        return it->second;
    return m->line_entries[entry_id] = scan_lines_for(project, entry_id);
}

void discard(Json&& value) {
    Memory& m = memory();
    if (m.steps > 0) {
        m.discarded.push_back(std::move(value));
        return;
    }
    // Moving into a local is what ends the value here; the reference alone would leave it alive
    // with the caller.
    const Json gone = std::move(value);
}

} // namespace step_checks
