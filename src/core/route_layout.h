#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

class QuorelProject;

// Where a route's trains stop: every reader of a route's layout (the grid, the
// route editor, the stop rewriting and the undo checks) walks the segments
// through these functions, so that they all see the same positions.
namespace route_layout {

// One segment as a direction's trains pass it: the entries of its line from
// `from` to `to` (positions in the line's `station_entries`, counting down when
// `from` > `to`), both included.
struct SegmentRun {
    const Json* segment = nullptr;
    const Json* line = nullptr;
    std::size_t from = 0;
    std::size_t to = 0;

    bool along_line() const { return from <= to; }
    std::size_t size() const { return (along_line() ? to - from : from - to) + 1; }
    // The `i`-th entry record in travel order.
    const Json& entry(std::size_t i) const;
};

// The run of a segment for inbound or outbound trains: outbound from its start
// entry to its end entry, inbound the other way. None when the line does not
// exist or an end is not on it. An end is found by its entry id; a segment of
// an older file whose ends both hold station ids is found by those.
std::optional<SegmentRun> segment_run(const QuorelProject& project, const Json& segment, bool inbound);

// The entry ids of the stretch of a line from `start` to `end`, both included,
// counting down when the start lies after the end; empty when the line does
// not exist or an end is not on it.
std::vector<std::string> segment_entries(const QuorelProject& project, const std::string& line_id,
                                         const std::string& start, const std::string& end);
// The entry ids of a segment record from its start to its end.
std::vector<std::string> segment_entries(const QuorelProject& project, const Json& segment);

// "forward" when the segment runs along its line's entry order (also when
// its start is its end), "reverse" otherwise; none when it cannot be placed.
std::optional<std::string> segment_direction(const QuorelProject& project, const std::string& line_id,
                                             const std::string& start, const std::string& end);

struct Position {
    std::string segment_id;
    std::string line_id;
    std::string station_entry_id;
};

// The runs of a route's segments in travel order (outbound: list order;
// inbound: reverse order), leaving out the segments that cannot be placed.
std::vector<SegmentRun> route_runs(const QuorelProject& project, const Json& route, bool inbound);

// The stop positions of a route for a direction: one per entry of every run,
// both ends included, so a junction has two positions.
std::vector<Position> route_positions(const QuorelProject& project, const Json& route, bool inbound);

// The position at which a stop of `segment_id` at `entry_id` lies in the
// route's layout for the direction, worked out from the segments' entry counts
// without building the layout; none when the pair is no position.
std::optional<std::size_t> position_of(const QuorelProject& project, const Json& route, bool inbound,
                                       const std::string& segment_id, const std::string& entry_id);

} // namespace route_layout
