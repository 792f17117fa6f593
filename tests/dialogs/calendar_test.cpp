#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/project.h"
#include "dialogs/calendar.h"
#include "test_support.h"

namespace {

using test_support::parse;

// Weekdays (Mon-Sat) run "wd", Sundays and holidays "hol". The first period
// (to 2026-03-31) leaves Tuesdays unset; the second, overlapping it in March,
// would give Tuesdays "wd".
QuorelProject calendar_project() {
    QuorelProject project;
    project.diagrams = parse(R"({"wd": {"diagram_id": "wd"}, "hol": {"diagram_id": "hol"}})");
    project.diagrams_order = parse(R"(["wd", "hol"])");
    project.calendar_periods = parse(R"([
        {"start_date": null, "end_date": "2026-03-31", "sunday": "hol", "monday": "wd", "tuesday": null,
         "wednesday": "wd", "thursday": "wd", "friday": "wd", "saturday": "wd"},
        {"start_date": "2026-03-01", "end_date": null, "sunday": "hol", "monday": "wd", "tuesday": "wd",
         "wednesday": "wd", "thursday": "wd", "friday": "wd", "saturday": "wd"}])");
    project.date_exceptions = parse(R"({"2026-03-04": "hol", "2026-12-30": "gone"})");
    return project;
}

TEST(DiagramForDate, ResolvesByExceptionsPeriodsWeekdaysAndHolidays) {
    const QuorelProject project = calendar_project();
    struct Case {
        const char* date;
        bool ignore_exceptions;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"2026-03-04", false, "hol"},      // exception
        {"2026-03-04", true, "wd"},        // exception ignored: Wednesday
        {"2026-12-30", false, "gone"},     // an exception names whatever it names
        {"2026-03-03", false, std::nullopt},  // Tuesday: the first containing period decides, unset
        {"2026-04-07", false, "wd"},       // Tuesday after the first period ends
        {"1800-01-01", false, "wd"},       // open start (a Wednesday)
        {"2026-03-31", false, std::nullopt},  // inclusive end, Tuesday of the first period
        {"9999-12-31", false, "wd"},       // open end (a Friday)
        {"2026-05-06", false, "hol"},      // substitute holiday on a Wednesday
        {"2026-09-22", false, "hol"},      // the day between two holidays
        {"2024-09-23", false, "hol"},      // substitute for the equinox on a Sunday
        {"2021-05-03", false, "wd"},       // before 2022: no holidays, a Monday
        {"2026-02-30", false, std::nullopt},
        {"2026-3-5", false, std::nullopt},
        {"", false, std::nullopt},
        {"abcd-ef-gh", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(get_diagram_for_date(project, QString::fromUtf8(c.date), c.ignore_exceptions), c.expected);
    }
}

TEST(DiagramForDate, WithoutPeriodsOnlyExceptionsGiveADiagram) {
    QuorelProject project = calendar_project();
    project.calendar_periods = Json::array();
    EXPECT_EQ(get_diagram_for_date(project, "2026-03-04"), "hol");
    EXPECT_EQ(get_diagram_for_date(project, "2026-03-05"), std::nullopt);
}

TEST(DiagramForDate, TheCacheGainsOneYearPerYearUsed) {
    const QuorelProject project = calendar_project();
    HolidayCache cache;
    for (const char* date : {"2026-01-05", "2026-07-20", "2026-09-22", "2024-09-23", "2026-05-06"})
        get_diagram_for_date(project, date, false, &cache);
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.count("2026"), 1u);
    EXPECT_EQ(cache.at("2024").count("09-23"), 1u);
    // A cached year is taken as it is, not computed again.
    cache["2026"].erase("05-06");
    EXPECT_EQ(get_diagram_for_date(project, "2026-05-06", false, &cache), "wd");
    get_diagram_for_date(project, "not a date", false, &cache);
    get_diagram_for_date(project, "2026-03-04", false, &cache);  // exception: no holidays needed
    EXPECT_EQ(cache.size(), 2u);
}

} // namespace
