#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "core/json.h"
#include "core/project.h"

// A small network for the previews, built in code, in file shape:
//
//   line L1 (#d04040): A(K01, 0.0 km) - B(K02, 5.5) - J(K03, 12.3)
//   line L2 (#4060d0): Y(M01, 0.0)    - X(M02, 3.0) - J(M03, 7.7)
//   route R1: s1 on L1 from A to J, then s2 on L2 from J back to Y (against
//             L2's order), so J is a junction with two stops
//   route R2: s3 on L2 from Y to J
//   types: tL 普通 and tR 快速 in service, tD 回送 without the flag
//   diagrams: d1 (background #ddeeff, operations op1 4 cars, op2 6 cars),
//             d2 (no background)
namespace preview_fixture {

// One stop: segment, entry, arrival, departure (empty = null), stop type
// (none = no key).
Json stop(const char* segment, const char* entry, const char* arrival, const char* departure,
          std::optional<int> stop_type = std::nullopt);

// A through outbound run of R1 starting at hh:mm at A, all stops timed.
Json r1_outbound_stops(int hour, int minute);

struct TrainSpec {
    std::string route_id = "R1";
    std::string direction = "outbound";
    std::string train_id;
    Json master = Json::object();  // train_number, train_type_id, stops, ...
    std::vector<std::string> diagrams = {"d1"};
    Json diagram_train = Json::object();  // merged into every diagram's record
};

class Builder {
public:
    Builder();
    Json data;

    // Adds a master train and its diagram trains; returns the builder.
    Builder& train(TrainSpec spec);
    // The shortest form: a train of type tL with the given number, stops and
    // continuing trains (ids on the same route and direction).
    Builder& simple(const std::string& id, const std::string& number, Json stops,
                    const std::vector<std::string>& subsequent = {}, const std::string& direction = "outbound");
    Json& diagram(const std::string& id);
    Json& station(const std::string& id);
    Json& line(const std::string& id);

    std::unique_ptr<QuorelProject> build() const;
};

// The stops of a train that only departs at A at the given time.
Json departs_a(const char* time);

} // namespace preview_fixture
