/*
 * Checks get_holiday_set(), which takes a year and returns that year's holidays as a set of
 * "MM-DD" strings. The tests go from chosen dates and counts per year, through one complete year,
 * to the equinox days of nine years in a row and to far years in which the equinox rule runs out
 * of valid days.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/holidays.h"

namespace {

struct YearCase {
    int year;
    int count;                          // -1: not checked
    std::vector<std::string> includes;  // must be holidays
    std::vector<std::string> excludes;  // must not be
};

TEST(HolidaySet, FollowsTheRulesYearByYear) {
    // In 2024 five holidays fall on a Sunday, among them 11 February, so 16 days plus 5
    // substitutes make 21. In 2026, 3 May is a Sunday and the 4th and 5th are holidays already, so
    // the substitute moves to the 6th; 22 September lies between two holidays and becomes one too,
    // which gives 16 + 2 = 18.
    const YearCase cases[] = {
        {1999, 0, {}, {}},
        {2021, 0, {}, {"01-01", "05-03"}},
        {2024, 21, {"02-12", "05-06", "08-12", "09-23", "11-04", "09-22"}, {}},
        {2026, 18, {"05-06", "09-21", "09-22", "09-23"}, {"05-07"}},
        {2032, -1, {"09-20", "09-21", "09-22"}, {}},
        // New Year on a Sunday: its substitute is the 2nd.
        {2023, -1, {"01-01", "01-02", "01-09"}, {}},
        // 29 April on a Sunday: the 30th.
        {2029, -1, {"04-29", "04-30"}, {}},
        {2200, -1, {"01-01", "11-23"}, {}},
    };
    for (const YearCase& c : cases) {
        SCOPED_TRACE(c.year);
        const std::set<std::string> days = get_holiday_set(c.year);
        if (c.count >= 0)
            EXPECT_EQ(static_cast<int>(days.size()), c.count);
        for (const std::string& d : c.includes)
            EXPECT_TRUE(days.count(d)) << d;
        for (const std::string& d : c.excludes)
            EXPECT_FALSE(days.count(d)) << d;
    }
}

// No holiday of 2022 falls on a Sunday, so the set has its 16 regular days and no substitute.
// Comparing whole sets also catches a day too many.
TEST(HolidaySet, TheExactSetOf2022) {
    const std::set<std::string> expected = {"01-01", "01-10", "02-11", "02-23", "03-21", "04-29",
                                            "05-03", "05-04", "05-05", "07-18", "08-11", "09-19",
                                            "09-23", "10-10", "11-03", "11-23"};
    EXPECT_EQ(get_holiday_set(2022), expected);
}

TEST(HolidaySet, EquinoxDays) {
    // Both arrays are indexed by year - 2022 and cover 2022 to 2030; the loop bound has to match
    // their length.
    const int march[] = {21, 21, 20, 20, 20, 21, 20, 20, 20};
    const int september[] = {23, 23, 22, 23, 23, 23, 22, 23, 23};
    auto md = [](int m, int d) {
        char t[8];
        std::snprintf(t, sizeof t, "%02d-%02d", m, d);
        return std::string(t);
    };
    for (int i = 0; i < 9; ++i) {
        const int year = 2022 + i;
        SCOPED_TRACE(year);
        const std::set<std::string> days = get_holiday_set(year);
        EXPECT_TRUE(days.count(md(3, march[i])));
        // The range ends at the 21st on purpose: 21 March 2027 is a Sunday, so the 22nd may be a
        // holiday as its substitute. September gets no such check, because days beside the equinox
        // can be holidays, as 22 September is in 2026.
        for (int d = 19; d <= 21; ++d)
            if (d != march[i])
                EXPECT_FALSE(days.count(md(3, d))) << "only one equinox day";
        EXPECT_TRUE(days.count(md(9, september[i])));
    }
    const std::set<std::string> y2100 = get_holiday_set(2100);
    EXPECT_TRUE(y2100.count("03-19"));
    EXPECT_TRUE(y2100.count("09-22"));
}

TEST(HolidaySet, YearsWhereTheEquinoxRuleGivesNoDateStillReturn) {
    for (int year : {4523, 4524, 6000, 9999}) {
        SCOPED_TRACE(year);
        const std::set<std::string> days = get_holiday_set(year);
        EXPECT_TRUE(days.count("01-01"));
        for (const std::string& d : days) {
            // The length check comes first because the next two lines index into the string. A day
            // of -1 printed with "%02d" gives "03--1", which is also five characters long, so the
            // minus sign at index 3 is tested separately.
            ASSERT_EQ(d.size(), 5u);
            EXPECT_NE(d.substr(3), "00") << "no day 0";
            EXPECT_NE(d[3], '-') << "no negative day";
        }
    }
    EXPECT_FALSE(get_holiday_set(9999).count("03-00"));
    // rfind() with position 0 is a prefix test. The equinox is the only regular March holiday, so
    // a year without any "03-" entry has no equinox day; 4523 and 4524 are the two sides of that
    // limit.
    bool has_march = false;
    for (const std::string& d : get_holiday_set(4524))
        has_march = has_march || d.rfind("03-", 0) == 0;
    EXPECT_FALSE(has_march) << "the vernal equinox day is below 1 from 4524 on";
    bool has_march_4523 = false;
    for (const std::string& d : get_holiday_set(4523))
        has_march_4523 = has_march_4523 || d.rfind("03-", 0) == 0;
    EXPECT_TRUE(has_march_4523);
}

} // namespace
