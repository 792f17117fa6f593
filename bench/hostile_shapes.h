#pragma once

#include <cstddef>
#include <string>

// Project files that are small and valid but costly to load when the loader
// is careless: each is the compact text of a file, with `n` the size of what
// repeats. The benchmark times them; the tests load them at a small `n`.
namespace hostile_shapes {

// One route "r" of outbound trains, in diagram "d"; `block` is the diagram's
// outbound list, `masters` the route's outbound master trains.
inline std::string project_with_block(const std::string& masters, const std::string& block) {
    return R"({"metadata":{"project_schema_version":"2026.10.001"},"entities":{"routes":[{"route_id":"r",)"
           R"("line_segments":[],"inbound_trains":{},"outbound_trains":{)" +
           masters + R"(},"trains_by_diagram":{"d":{"inbound_trains":[],"outbound_trains":[)" + block +
           R"(]}}}],"diagrams":[{"diagram_id":"d","operations":{"op":{}}}]}})";
}

// `n` pieces joined by commas, piece i given by `piece(i)`.
template <class Piece>
std::string joined(long long n, std::size_t piece_size, Piece&& piece) {
    std::string text;
    text.reserve(static_cast<std::size_t>(n) * (piece_size + 1));
    for (long long i = 0; i < n; ++i) {
        if (i > 0)
            text += ',';
        text += piece(i);
    }
    return text;
}

inline std::string train_id(long long i) {
    std::string id = "t";
    id += std::to_string(i);
    return id;
}

// `n` diagram trains t1..tn, each continued by the same train t0.
inline std::string subsequent_trains_to_one(long long n) {
    const std::string block = joined(n, 96, [](long long i) {
        return R"({"train_id":")" + train_id(i + 1) +
               R"(","subsequent_trains":[{"route_id":"r","direction":"outbound","train_id":"t0"}]})";
    });
    return project_with_block(R"("t0":{"stops":[]})", block);
}

// `n` diagram trains that all run operation "op".
inline std::string trains_sharing_one_operation(long long n) {
    return project_with_block("", joined(n, 56, [](long long i) {
        return R"({"train_id":")" + train_id(i) + R"(","operations":[{"operation_id":"op"}]})";
    }));
}

// One diagram train listing `n` different operation ids.
inline std::string one_train_of_many_operations(long long n) {
    const std::string ops =
        joined(n, 28, [](long long i) { return R"({"operation_id":"o)" + std::to_string(i) + R"("})"; });
    return project_with_block("", R"({"train_id":"t0","operations":[)" + ops + "]}");
}

// `n` empty maps under a key the program does not know.
inline std::string empty_maps_under_unknown_key(long long n) {
    return R"({"metadata":{},"unknown":[)" + joined(n, 2, [](long long) { return "{}"; }) + "]}";
}

// A top level that is a list of `n` empty maps, no project at all.
inline std::string top_level_list_of_empty_maps(long long n) {
    return "[" + joined(n, 2, [](long long) { return "{}"; }) + "]";
}

} // namespace hostile_shapes
