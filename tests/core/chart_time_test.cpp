/*
 * Pins down how stored time texts are read, how times map to the chart's x axis, and which short
 * name a station gets. One table runs the same text through the different time readers, because
 * they disagree on purpose about extra and unreadable parts. The readers are called with text and
 * with a pointer to a JSON value, which may be null. Failure is an empty optional, so a time of
 * zero stays distinct from no time.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/chart_time.h"
#include "core/project.h"
#include "test_support.h"

namespace {

constexpr std::optional<long long> none = std::nullopt;

TEST(ChartTime, TheThreeReadersTable) {
    struct Case {
        const char* text;
        std::optional<long long> stop_seconds, minutes, two_or_three;
    };
    // Hours may pass 24: "25:05" is 25 * 3600 + 5 * 60 = 90300 seconds, or 1505 minutes. The
    // minute reader drops seconds, so "07:30:15" gives 450.
    const Case cases[] = {
        {"07:30:15", 27015, 450, 27015},
        {"25:05", 90300, 1505, 90300},
        {"7:5", 25500, 425, 25500},
        {"100:05:00", 360300, 6005, 360300},
        {"07:30:15:99", 27015, 450, none},  // parts after the third: ignored, or refused
        {"07:30:xx", none, 450, none},      // seconds matter only where they are read
        {"0730", none, none, none},
        {"", none, none, none},
        {":", none, none, none},
        {"a:10", none, none, none},
        {" 7 : 05 ", 25500, 425, 25500},
        {"1000000000:00:00", none, none, none},  // a billion: no time, no overflow
        {"0000000001:00", 3600, 60, 3600},  // long parts of leading zeros still read
        {"05:10:", none, 310, none},
        {"05:10:00:", 18600, 310, none},
        {"999999999:59:59", 999999999LL * 3600 + 3599, 999999999LL * 60 + 59, 999999999LL * 3600 + 3599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(chart_time::stop_seconds(text), c.stop_seconds);
        EXPECT_EQ(chart_time::minutes_of(text), c.minutes);
        EXPECT_EQ(chart_time::seconds_of_two_or_three(text), c.two_or_three);
        const Json value = c.text;
        EXPECT_EQ(chart_time::stop_seconds(&value), c.stop_seconds);
    }
    // A null pointer, a JSON null and a JSON number all count as no time; the number 730 isn't
    // read as 7:30.
    const Json null_value = nullptr, number = 730;
    for (const Json* v : {static_cast<const Json*>(nullptr), &null_value, &number}) {
        EXPECT_EQ(chart_time::stop_seconds(v), none);
        EXPECT_EQ(chart_time::minutes_of(v), none);
        EXPECT_EQ(chart_time::seconds_of_two_or_three(v), none);
    }
}

TEST(ChartTime, PartsOfTwoOrThreeKeepEachPart) {
    // The board shows the hour and minute as stored, so 7:75 is not 8:15.
    const auto parts = chart_time::parts_of_two_or_three(QStringLiteral("7:75"));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->hours, 7);
    EXPECT_EQ(parts->minutes, 75);
    EXPECT_EQ(parts->seconds, 0);
    const auto with_seconds = chart_time::parts_of_two_or_three(QStringLiteral("24:05:30"));
    ASSERT_TRUE(with_seconds);
    // Packs the parts into one number: 24 * 10000 + 5 * 100 + 30 = 240530.
    EXPECT_EQ(with_seconds->hours * 10000 + with_seconds->minutes * 100 + with_seconds->seconds, 240530);
    EXPECT_FALSE(chart_time::parts_of_two_or_three(QStringLiteral("1:2:3:4")));
    EXPECT_FALSE(chart_time::parts_of_two_or_three(QStringLiteral("1")));
}

TEST(StationInitial, InitialElseFirstCodePointOfTheNameElseEmpty) {
    QuorelProject project;
    project.stations = test_support::parse(R"({
        "a": {"station_initial": "東", "station_name": "東京"},
        "b": {"station_initial": "", "station_name": "品川"},
        "c": {"station_initial": null, "station_name": "𠮷野"},
        "d": {"station_name": null},
        "e": {}
    })");
    EXPECT_EQ(station_initial(project, "a"), "東");
    EXPECT_EQ(station_initial(project, "b"), "品");
    // This character takes two UTF-16 units, so cutting the name after one unit would give half a
    // character.
    EXPECT_EQ(station_initial(project, "c"), "𠮷");
    EXPECT_EQ(station_initial(project, "d"), "");
    EXPECT_EQ(station_initial(project, "e"), "");
    EXPECT_EQ(station_initial(project, "gone"), "");
    // Asking for an unknown station must not add it to the project.
    EXPECT_FALSE(project.stations.contains("gone"));
}

} // namespace

namespace {

TEST(ChartTimeAxis, FiveInTheMorningAndTheAxisEnd) {
    // The default width preset is 6 px per minute.
    EXPECT_DOUBLE_EQ(chart_time::axis_x_of_seconds(5 * 3600, 6.0), 1800.0);
    // The axis starts at midnight and spans 36 hours, which is 2160 minutes: 6480 px at 3 px per
    // minute and 12960 px at 6.
    EXPECT_DOUBLE_EQ(chart_time::axis_x_of_minutes(36 * 60, 3.0), chart_time::axis_width(3.0));
    EXPECT_DOUBLE_EQ(chart_time::axis_width(6.0), 12960.0);
}

} // namespace
