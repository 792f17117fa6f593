#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"

// A map keeps the addresses of its first few nodes inside itself and moves
// them to an array of their own when it grows. Moving or swapping whole maps
// on either side of that limit must keep every value where it is.
namespace {

using Map = Json::object_t;

Map make(int n, const std::string& prefix = "k") {
    Map m;
    for (int i = 0; i < n; ++i)
        m.emplace(prefix + std::to_string(i), Json(i));
    return m;
}

std::vector<const Json*> addresses(const Map& m) {
    std::vector<const Json*> out;
    for (const auto& [key, value] : m)
        out.push_back(&value);
    return out;
}

void expect_keys(const Map& m, int n, const std::string& prefix = "k") {
    ASSERT_EQ(m.size(), static_cast<std::size_t>(n));
    int i = 0;
    for (const auto& [key, value] : m) {
        EXPECT_EQ(key, prefix + std::to_string(i));
        EXPECT_EQ(value, Json(i));
        ++i;
    }
    for (int k = 0; k < n; ++k)
        EXPECT_TRUE(m.contains(prefix + std::to_string(k)));
}

class OrderedMapStorageTest : public ::testing::TestWithParam<int> {};

TEST_P(OrderedMapStorageTest, MovingKeepsOrderAndAddressesAndLeavesTheSourceEmpty) {
    const int n = GetParam();
    Map source = make(n);
    const std::vector<const Json*> before = addresses(source);

    Map moved(std::move(source));
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move): a moved-from map is empty
    expect_keys(moved, n);
    EXPECT_EQ(addresses(moved), before);

    // Growing past the inline room afterwards keeps the earlier values in place.
    for (int i = n; i < n + 10; ++i)
        moved.emplace("k" + std::to_string(i), Json(i));
    expect_keys(moved, n + 10);
    std::vector<const Json*> after = addresses(moved);
    after.resize(before.size());
    EXPECT_EQ(after, before);

    // Both forms of the source stay usable.
    source.emplace("again", Json(1));
    EXPECT_EQ(source.size(), 1u);
    EXPECT_EQ(source.at("again"), Json(1));
}

TEST_P(OrderedMapStorageTest, MoveAssignmentAndSwapWorkAcrossSizes) {
    const int n = GetParam();
    for (int other : {0, 3, 7, 8, 20}) {
        SCOPED_TRACE("other size " + std::to_string(other));
        Map a = make(n);
        Map b = make(other, "o");
        const std::vector<const Json*> a_before = addresses(a);
        const std::vector<const Json*> b_before = addresses(b);

        a.swap(b);
        expect_keys(a, other, "o");
        expect_keys(b, n);
        EXPECT_EQ(addresses(a), b_before);
        EXPECT_EQ(addresses(b), a_before);

        b = std::move(a);
        expect_keys(b, other, "o");
        EXPECT_EQ(addresses(b), b_before);
        EXPECT_TRUE(a.empty()); // NOLINT(bugprone-use-after-move)
    }
}

TEST_P(OrderedMapStorageTest, ErasingBelowTheInlineRoomAndRefillingKeepsOrder) {
    const int n = GetParam();
    Map m = make(n + 10);
    m.erase(m.begin() + 2, m.end());
    for (int i = 2; i < n + 10; ++i)
        m.emplace("k" + std::to_string(i), Json(i));
    expect_keys(m, n + 10);
    const Map copy = m;
    expect_keys(copy, n + 10);
}

INSTANTIATE_TEST_SUITE_P(AroundTheInlineRoom, OrderedMapStorageTest, ::testing::Values(0, 1, 6, 7, 8, 12));

} // namespace
