#pragma once

#include <cstddef>
#include <cstdint>

#include "core/json.h"

class QByteArray;

// What loading a project file may cost in memory, and what it has cost so far.
//
// A project file of a few hundred kilobytes can describe a tree of gigabytes:
// millions of empty maps cost a hundred bytes each in memory and three bytes
// of text. Loading charges what each value of the tree, and each entry of the
// lookups built beside it, costs (an upper estimate), and refuses the file as
// broken once the charges pass a multiple of its text plus an allowance. Real
// projects cost well under half of that multiple, so none is ever refused.
class LoadBudget {
public:
    struct Limits {
        // Text beyond this (plain, or inflated) is refused before it is held.
        std::int64_t max_text_bytes = std::int64_t(1) << 30;
        // The tree and the lookups may cost this many times the text (which
        // is held too while the tree is built)...
        std::int64_t bytes_per_text_byte = 15;
        // ...plus this, so that small files never count.
        std::int64_t allowance_bytes = std::int64_t(128) << 20;
    };

    // Heap cost of the values of the tree, in bytes, allocator overhead and
    // the slack of growing lists included: measured, and rounded up (an empty
    // map takes 101 bytes, an empty list 53, a short text 69, a number 21).
    static constexpr std::int64_t kScalar = 32;
    static constexpr std::int64_t kString = 80;
    static constexpr std::int64_t kContainer = 112;
    // A key with its value's place: 64 bytes in a small map, 130 in one large
    // enough for a hash index; a member's value is charged on its own.
    static constexpr std::int64_t kMember = 96;
    // A train reference {route_id, direction, train_id} in a list (437).
    static constexpr std::int64_t kTrainRef = 448;
    // Text past the short-string buffer lives in a block of its own.
    static std::int64_t text_cost(std::size_t length) {
        return length > 15 ? static_cast<std::int64_t>(length) + 17 : 0;
    }

    LoadBudget() = default;
    explicit LoadBudget(Limits limits) : m_limits(limits) {}

    const Limits& limits() const { return m_limits; }

    // Sets the text the file turned out to hold; the budget follows from it.
    void set_text_bytes(std::int64_t bytes) {
        m_budget = bytes * m_limits.bytes_per_text_byte + m_limits.allowance_bytes;
    }

    // Throws std::runtime_error when the charges pass the budget.
    void charge(std::int64_t bytes) {
        m_used += bytes;
        if (m_used > m_budget)
            refuse();
    }

    std::int64_t used() const { return m_used; }

private:
    [[noreturn]] void refuse() const;

    Limits m_limits;
    std::int64_t m_budget = 0;
    std::int64_t m_used = 0;
};

// Reads JSON text the way the project loader does: invalid UTF-8, nesting
// deeper than any project needs and a top level that is no map are refused,
// and the tree is charged to `budget` as it grows. Throws std::exception.
Json parse_json_map(const QByteArray& bytes, LoadBudget& budget);
