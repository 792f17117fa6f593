/*
 * Checks that the JSON object type keeps its keys in insertion order and still finds them by
 * lookup after replacing, erasing, copying and moving. The parameterised cases build an object of
 * n keys, change it through Json and compare the walked key order with a plain vector. The others
 * go partly down to the underlying map, Json::object_t, where one long pseudo-random run makes the
 * same changes to a map and a vector and compares positions.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"

namespace {

std::vector<std::string> keys_of(const Json& obj) {
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Small maps are scanned, large ones indexed: every behaviour is checked on both.
class OrderedMapTest : public ::testing::TestWithParam<int> {
protected:
    Json make(int n) {
        Json obj = Json::object();
        for (int i = 0; i < n; ++i)
            obj["k" + std::to_string(i)] = i;
        return obj;
    }
    std::vector<std::string> expected_keys(int n) {
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i)
            keys.push_back("k" + std::to_string(i));
        return keys;
    }
};

// Follows k1 through replace, erase and re-insert. With n = 3 the order goes k0 k1 k2, then k0 k2,
// then k0 k2 k1. A size below 2 would break the test, since keys.begin() + 1 must point at k1.
TEST_P(OrderedMapTest, KeepsInsertionOrderThroughReplaceEraseAndReinsert) {
    const int n = GetParam();
    Json obj = make(n);
    EXPECT_EQ(keys_of(obj), expected_keys(n));

    obj["k1"] = "replaced";
    EXPECT_EQ(keys_of(obj), expected_keys(n)) << "a replaced value keeps its place";
    EXPECT_EQ(obj["k1"], "replaced");

    obj.erase("k1");
    auto keys = expected_keys(n);
    keys.erase(keys.begin() + 1);
    EXPECT_EQ(keys_of(obj), keys) << "erasing closes the gap";
    EXPECT_FALSE(obj.contains("k1"));

    obj["k1"] = 1;
    keys.push_back("k1");
    EXPECT_EQ(keys_of(obj), keys) << "a re-inserted key goes last";
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(obj.contains("k" + std::to_string(i)));
    EXPECT_EQ(obj.at("k" + std::to_string(n - 1)), n - 1);
}

TEST_P(OrderedMapTest, LookupsFindEveryKeyAfterErasingFromTheMiddle) {
    const int n = GetParam();
    Json obj = make(n);
    for (int i = 0; i < n; i += 2)
        obj.erase("k" + std::to_string(i));
    for (int i = 0; i < n; ++i) {
        const std::string key = "k" + std::to_string(i);
        auto it = obj.find(key);
        if (i % 2 == 0) {
            EXPECT_EQ(it, obj.end()) << key;
        } else {
            ASSERT_NE(it, obj.end()) << key;
            EXPECT_EQ(it.key(), key);
            EXPECT_EQ(*it, i);
        }
    }
    // Only odd keys are left: of 9 keys k0, k2, k4, k6 and k8 go, and 9 / 2 = 4 remain.
    EXPECT_EQ(obj.size(), static_cast<std::size_t>(n / 2));
    EXPECT_THROW(static_cast<void>(obj.at("missing")), Json::out_of_range);
    EXPECT_EQ(obj.count("missing"), 0u);
}

TEST_P(OrderedMapTest, CopiesAreDeepAndKeepOrder) {
    const int n = GetParam();
    Json obj = make(n);
    obj["nested"] = Json::object({{"a", 1}});
    Json copy = obj;
    copy["nested"]["a"] = 2;
    copy["k0"] = "changed";
    copy.erase("k1");
    // The copy was changed at three depths: a nested value, a plain value and the key list. If any
    // storage were shared, one of these would show it in the source.
    EXPECT_EQ(obj["nested"]["a"], 1);
    EXPECT_EQ(obj["k0"], 0);
    EXPECT_TRUE(obj.contains("k1"));
    Json again = obj;
    EXPECT_EQ(keys_of(again), keys_of(obj));
    EXPECT_EQ(again, obj);
}

TEST_P(OrderedMapTest, ValuesKeepTheirAddressWhileOtherKeysComeAndGo) {
    const int n = GetParam();
    Json obj = make(n);
    obj["held"] = Json::object({{"name", "record"}});
    // The pointers are taken before the object grows and shrinks. With n = 3 it goes from 4
    // entries to 104, then loses those in front of the held one, so its position moves while its
    // address must not.
    Json* held = &obj["held"];
    const std::string* key = &obj.find("held").key();
    for (int i = 0; i < 100; ++i)
        obj["extra" + std::to_string(i)] = i;
    for (int i = 0; i < n; ++i)
        obj.erase("k" + std::to_string(i));
    for (int i = 0; i < 100; i += 3)
        obj.erase("extra" + std::to_string(i));
    EXPECT_EQ(&obj["held"], held);
    EXPECT_EQ(&obj.find("held").key(), key);
    EXPECT_EQ((*held)["name"], "record");
}

INSTANTIATE_TEST_SUITE_P(SmallAndIndexed, OrderedMapTest, ::testing::Values(3, 8, 9, 40, 2000));

TEST(OrderedMap, AgreesWithAPlainListThroughLongRunsOfInsertionsAndErasures) {
    // The index is a table probed in a line: keys that crowd one stretch of
    // it, tables that grow, and erasures from the front, the middle and in
    // ranges must all leave every key found at its place.
    using Map = Json::object_t;
    Map map;
    std::vector<std::string> model;
    std::uint64_t state = 12345;
    // A linear congruential generator with a fixed start, so a failing step comes back on each
    // run. Unsigned wrap-around is intended, and the upper 31 bits are used. The bound must not be
    // 0.
    auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    auto check = [&](int step) {
        ASSERT_EQ(map.size(), model.size()) << step;
        for (std::size_t i = 0; i < model.size(); ++i) {
            auto it = map.find(model[i]);
            ASSERT_NE(it, map.end()) << model[i] << " at step " << step;
            ASSERT_EQ(static_cast<std::size_t>(it - map.begin()), i) << model[i] << " at step " << step;
        }
    };
    for (int step = 0; step < 6000; ++step) {
        const std::string key = "k" + std::to_string(next(3000));
        const auto in_model = std::find(model.begin(), model.end(), key);
        // Below 20 keys the step is forced to insert, so the range erase further down never asks
        // next() for a number below 0 keys. Otherwise 0 to 5 inserts, 6 to 8 erases one key and 9
        // erases a range.
        const std::uint64_t what = model.size() < 20 ? 0 : next(10);
        if (what < 6) {
            const bool added = map.emplace(key, step).second;
            // The iterator in_model dates from before the change, so it is compared first;
            // push_back may invalidate it.
            ASSERT_EQ(added, in_model == model.end()) << key;
            if (added)
                model.push_back(key);
        } else if (what < 9) {
            ASSERT_EQ(map.erase(key), in_model == model.end() ? 0u : 1u) << key;
            if (in_model != model.end())
                model.erase(in_model);
        } else {
            const std::size_t from = next(model.size());
            // The range holds 1 to 40 entries, cut at the end: with 25 keys, from = 20 and a draw
            // of 9, 30 becomes 25 and five go.
            const std::size_t to = std::min(model.size(), from + 1 + next(40));
            map.erase(map.begin() + static_cast<std::ptrdiff_t>(from), map.begin() + static_cast<std::ptrdiff_t>(to));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(from), model.begin() + static_cast<std::ptrdiff_t>(to));
        }
        // A full check looks up each key, so it runs only now and then, and after each range
        // erase, which shifts the positions of whatever follows the gap.
        if (step % 500 == 0 || what == 9)
            check(step);
        ASSERT_EQ(map.count("missing"), 0u);
    }
    check(-1);
    // A copy must answer lookups with positions in its own storage, so they are measured from
    // copy.begin().
    Map copy(map);
    for (std::size_t i = 0; i < model.size(); i += 7)
        ASSERT_EQ(copy.find(model[i]) - copy.begin(), static_cast<std::ptrdiff_t>(i)) << "copy, " << model[i];
}

TEST(OrderedMap, ParsesAndDumpsInFileOrder) {
    const Json obj = Json::parse(R"({"z": 1, "a": {"y": [1, 2], "b": null}, "m": "x"})");
    EXPECT_EQ(keys_of(obj), (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(obj.dump(), R"({"z":1,"a":{"y":[1,2],"b":null},"m":"x"})");
}

TEST(OrderedMap, TreeEqualityIsOrderedWhileItemsCanBeReordered) {
    const Json a = Json::parse(R"({"x": 1, "y": 2})");
    const Json b = Json::parse(R"({"y": 2, "x": 1})");
    // Both objects hold the same pairs, and only the order differs. Comparisons of whole trees in
    // these tests therefore check key order too.
    EXPECT_NE(a, b) << "the tree's own == compares in key order";
    Json c = a;
    EXPECT_EQ(a, c);
}

TEST(OrderedMap, ErasingByIteratorAndRangeKeepsTheRest) {
    Json obj = Json::parse(R"({"a": 1, "b": 2, "c": 3, "d": 4})");
    auto it = obj.erase(obj.find("b"));
    EXPECT_EQ(it.key(), "c");
    EXPECT_EQ(keys_of(obj), (std::vector<std::string>{"a", "c", "d"}));

    using Map = Json::object_t;
    Map map;
    for (int i = 0; i < 20; ++i)
        map.emplace("k" + std::to_string(i), i);
    // The end of the range is exclusive: k2 to k14 go, 13 of 20, which leaves k0, k1 and k15 to
    // k19. The returned iterator stands on the first entry after the gap.
    auto next = map.erase(map.begin() + 2, map.begin() + 15);
    EXPECT_EQ(next->first, "k15");
    EXPECT_EQ(map.size(), 7u);
    EXPECT_EQ(map.at("k16"), 16) << "lookups after a range erase";
    EXPECT_EQ(map.count("k5"), 0u);
    Map moved(std::move(map));
    EXPECT_EQ(moved.size(), 7u);
    EXPECT_EQ(moved.at("k19"), 19);
    Map assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.begin()->first, "k0");
    EXPECT_EQ(assigned.at("k1"), 1);
    // A key already present keeps its place and takes the new value, while a new key goes last.
    obj.update(Json::parse(R"({"e": 5, "a": 9})"));
    EXPECT_EQ(keys_of(obj), (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(obj["a"], 9);
}

} // namespace
