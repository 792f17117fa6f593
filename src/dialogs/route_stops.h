#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/route_layout.h"

class QuorelProject;

// The rewriting of a route's train stops that goes with a change of one of its
// segments, as plain functions over the document. Each operation changes the
// segment list and the stops of both directions together.
namespace route_stops {

// The positions that a train of the direction passes, for a segment list.
std::vector<route_layout::Position> _get_expected_route_sequence(const QuorelProject& project, const Json& segments,
                                                                 bool is_inbound);

// First and last position of segment `index` in that sequence; last is
// first - 1 when the segment has no entries.
std::pair<long long, long long> _get_segment_range_in_sequence(const QuorelProject& project, const Json& segments,
                                                               std::size_t index, bool is_inbound);

// The positions of every entry id in a sequence, ascending.
using PositionIndex = std::unordered_map<std::string, std::vector<long long>>;
PositionIndex index_positions(const std::vector<route_layout::Position>& sequence);

// The matched position of every stop (or -1): each stop takes the first
// position at or after the cursor with its entry id, and the cursor moves past it.
std::vector<long long> match_stops(const Json& stops, const std::vector<route_layout::Position>& sequence);

// Replaces segment `index` by `new_segment` and drops or trims the stops that lay on it.
bool edit_segment(QuorelProject& project, const std::string& route_id, std::size_t index, const Json& new_segment);
// Splits segment `index` at the entry `split_entry_id` into `first_id` (start to
// the split entry) and `second_id` (the split entry to the end).
bool split_segment(QuorelProject& project, const std::string& route_id, std::size_t index,
                   const std::string& split_entry_id, const std::string& first_id, const std::string& second_id);
// Removes segment `index` and the stops that lay on it, keeping the junction
// records of the neighbouring segments.
bool delete_segment(QuorelProject& project, const std::string& route_id, std::size_t index);

} // namespace route_stops
