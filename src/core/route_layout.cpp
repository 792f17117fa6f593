/*
 * Resolves the line segments of a route to runs of station entries on their lines, and reads ids
 * and positions off those runs. run_between does the look-up for every other function, directly or
 * through segment_run. Travelling inbound reverses both the order of the segments and the two ends
 * of each. A SegmentRun holds pointers into the project and the segment, so it must not be kept
 * across a change to either.
 */
#include "core/route_layout.h"

#include "core/json_util.h"
#include "core/project.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::str_or;

namespace route_layout {

namespace {

// The first match wins; entries without a text under `key` are passed over.
std::optional<std::size_t> index_by(const Json& entries, const char* key, const std::string& value) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const std::string* s = jsonutil::find_string(entries[i], key); s && *s == value)
            return i;
    return std::nullopt;
}

std::optional<SegmentRun> run_between(const QuorelProject& project, const Json* segment, const std::string& line_id,
                                      const std::string& start, const std::string& end) {
    const Json* line = find_object(project.lines, line_id);
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return std::nullopt;
    std::optional<std::size_t> from = index_by(*entries, "station_entry_id", start);
    std::optional<std::size_t> to = index_by(*entries, "station_entry_id", end);
    // If either end is not found, both are looked up again, so a run never mixes an entry id with
    // a station id. A station that occurs twice on the line resolves to its first entry.
    if (!from || !to) {
        // An older segment names stations instead of entries.
        from = index_by(*entries, "station_id", start);
        to = index_by(*entries, "station_id", end);
    }
    if (!from || !to)
        return std::nullopt;
    SegmentRun run;
    run.segment = segment;
    run.line = line;
    run.from = *from;
    run.to = *to;
    return run;
}

} // namespace

const Json& SegmentRun::entry(std::size_t i) const {
    // Against the line the index counts down: with from at 5, i = 2 gives entry 3. The index is
    // unsigned, so i must stay within the run.
    return line->at("station_entries")[along_line() ? from + i : from - i];
}

std::optional<SegmentRun> segment_run(const QuorelProject& project, const Json& segment, bool inbound) {
    const std::string start = str_or(segment, "start_station_entry");
    const std::string end = str_or(segment, "end_station_entry");
    // Only the ends are swapped: a segment stored as A to D is resolved as D to A when inbound.
    return run_between(project, &segment, str_or(segment, "line_id"), inbound ? end : start, inbound ? start : end);
}

std::vector<std::string> segment_entries(const QuorelProject& project, const std::string& line_id,
                                         const std::string& start, const std::string& end) {
    std::vector<std::string> ids;
    // No segment is passed, so run->segment is null here and must not be read.
    const std::optional<SegmentRun> run = run_between(project, nullptr, line_id, start, end);
    if (!run)
        return ids;
    ids.reserve(run->size());
    for (std::size_t i = 0; i < run->size(); ++i)
        ids.push_back(str_or(run->entry(i), "station_entry_id"));
    return ids;
}

std::vector<std::string> segment_entries(const QuorelProject& project, const Json& segment) {
    return segment_entries(project, str_or(segment, "line_id"), str_or(segment, "start_station_entry"),
                           str_or(segment, "end_station_entry"));
}

std::optional<std::string> segment_direction(const QuorelProject& project, const std::string& line_id,
                                             const std::string& start, const std::string& end) {
    const std::optional<SegmentRun> run = run_between(project, nullptr, line_id, start, end);
    if (!run)
        return std::nullopt;
    return run->along_line() ? "forward" : "reverse";
}

std::vector<SegmentRun> route_runs(const QuorelProject& project, const Json& route, bool inbound) {
    std::vector<SegmentRun> runs;
    const Json* segments = find_array(route, "line_segments");
    if (!segments)
        return runs;
    const std::size_t n = segments->size();
    for (std::size_t k = 0; k < n; ++k)
        if (auto run = segment_run(project, (*segments)[inbound ? n - 1 - k : k], inbound))
            runs.push_back(*run);
    return runs;
}

std::vector<Position> route_positions(const QuorelProject& project, const Json& route, bool inbound) {
    std::vector<Position> positions;
    for (const SegmentRun& run : route_runs(project, route, inbound)) {
        const std::string segment_id = str_or(*run.segment, "segment_id");
        const std::string line_id = str_or(*run.segment, "line_id");
        // Nothing is merged where runs meet: an entry that occurs in two runs gets a position in
        // each.
        for (std::size_t i = 0; i < run.size(); ++i)
            positions.push_back({segment_id, line_id, str_or(run.entry(i), "station_entry_id")});
    }
    return positions;
}

// Gives the index the entry has in route_positions for the same direction, so both must walk the
// segments in the same order and skip the same ones.
std::optional<std::size_t> position_of(const QuorelProject& project, const Json& route, bool inbound,
                                       const std::string& segment_id, const std::string& entry_id) {
    const Json* segments = find_array(route, "line_segments");
    if (!segments)
        return std::nullopt;
    const std::size_t n = segments->size();
    std::size_t offset = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const Json& segment = (*segments)[inbound ? n - 1 - k : k];
        const std::optional<SegmentRun> run = segment_run(project, segment, inbound);
        // An unresolved segment adds nothing to the offset, just as it adds no positions to the
        // list.
        if (!run)
            continue;
        if (str_or(segment, "segment_id") == segment_id) {
            for (std::size_t i = 0; i < run->size(); ++i)
                if (str_or(run->entry(i), "station_entry_id") == entry_id)
                    return offset + i;
        }
        // After a first run of 4 entries the offset is 4, so the entry at i = 1 of the second run
        // is position 5.
        offset += run->size();
    }
    return std::nullopt;
}

} // namespace route_layout
