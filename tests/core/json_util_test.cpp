/*
 * Runs a table of JSON values through int_value and compares each result with the expected
 * integer, or with nullopt where the value must be refused.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/json_util.h"

using jsonutil::int_value;

namespace {

TEST(JsonIntValue, WholeNumbersThatFitAndNothingElse) {
    constexpr long long max = std::numeric_limits<long long>::max();
    // A double holds -2^63 exactly but not 2^63 - 1, which rounds up to 2^63, so the float rows
    // accept the lower limit and refuse 9223372036854775808.0.
    constexpr long long min = std::numeric_limits<long long>::min();
    const struct {
        const char* name;
        // Keeps the number kind of its initializer: 2 is stored as an integer, 2.0 as a float.
        Json value;
        std::optional<long long> expected;
    } cases[] = {
        {"integer", 6, 6},
        {"negative integer", -1, -1},
        {"zero", 0, 0},
        {"largest integer", max, max},
        {"smallest integer", min, min},
        {"unsigned within range", static_cast<unsigned long long>(max), max},
        {"unsigned past the range", static_cast<unsigned long long>(max) + 1, std::nullopt},
        {"whole float", 2.0, 2},
        {"negative whole float", -1.0, -1},
        {"negative zero", -0.0, 0},
        {"-2^63 as a float", -9223372036854775808.0, min},
        {"2^63 as a float", 9223372036854775808.0, std::nullopt},
        {"huge float", 1e30, std::nullopt},
        {"huge negative float", -1e30, std::nullopt},
        {"fraction", 2.5, std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"NaN", std::nan(""), std::nullopt},
        {"text of a number", "6", std::nullopt},
        {"boolean", true, std::nullopt},
        {"null", nullptr, std::nullopt},
        {"array", Json::array({1}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int_value(&c.value), c.expected) << c.name;
    // A null pointer has no Json behind it, unlike the "null" row, so it cannot be a table row.
    EXPECT_EQ(int_value(nullptr), std::nullopt) << "missing";
}

} // namespace
