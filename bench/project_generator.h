#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/json.h"

namespace bench {

// The shape of a synthetic project. The same parameters and seed always give
// the same project, byte for byte.
//
// The network is a tree of lines: line 0 is the trunk and every further line
// branches off an earlier one at a junction station, which both lines share.
// Every line has a route of its own (one segment); every branch also has a
// through route of two segments, from the start of its parent line to the
// junction and on along the branch.
struct ProjectGeneratorParams {
    int lines = 6;
    // Entries per line, the junction included; at least 4.
    int stations_per_line = 25;
    // Master trains per route and direction; outbound train i turns back as
    // inbound train i.
    int trains_per_direction = 100;
    // The first diagram runs every train; each further one about three in four.
    int diagrams = 2;
    bool through_routes = true;
    // Operations of each route's group (chains of trains: a set that works
    // outbound i next works outbound i + operations_per_group); 0 leaves it to
    // the time a set needs for its round trip.
    int operations_per_group = 0;
    // Temporary stabling periods of each operation, one after each of its
    // first inbound trains.
    int stabling_periods_per_operation = 0;
    std::uint32_t seed = 20261001;
};

struct GeneratedRoute {
    std::string route_id;
    int segments = 0;
    // Stops of a train that runs the whole route: one per entry, the junction
    // of a two-segment route twice (once on each line).
    int positions = 0;
};

struct GeneratedProject {
    // The project in file shape, as the program writes it.
    Json data;
    std::vector<GeneratedRoute> routes;
    std::vector<std::string> diagram_ids;
    long long stops = 0;
    long long master_trains = 0;
    long long diagram_trains = 0;
    long long operations = 0;
    long long stations = 0;
};

GeneratedProject generate_project(const ProjectGeneratorParams& params);

// The grid benchmarks' project: one line of 60 stations without through
// routes, 2000 trains per direction, two diagrams.
ProjectGeneratorParams grid_bench_params();

// The trains per route and direction that give about `target_stops` stops with
// the other parameters as given.
int trains_per_direction_for(ProjectGeneratorParams params, long long target_stops);

} // namespace bench
