#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QString>

class QuorelProject;

// Holiday sets by the four-digit year text. The diagram editor owns one for
// its life and shares it with its calendar, so each year is computed once.
using HolidayCache = std::map<std::string, std::set<std::string>>;

struct DayOfWeek {
    const char* letter; // UTF-8
    const char* key;
};

// The weekdays in display order, Sunday first: day letter and weekday key.
extern const std::array<DayOfWeek, 7> DAYS_OF_WEEK;
// Weekday number counted from Monday = 0 to the weekday key.
extern const std::array<const char*, 7> WEEKDAY_TO_KEY;

// Comparison stand-ins for an unset period start and end.
inline constexpr const char UNSET_PERIOD_START[] = "1901-01-01";
inline constexpr const char UNSET_PERIOD_END[] = "2200-12-31";

// The diagram that runs on a date given as "yyyy-MM-dd": its exception unless
// exceptions are ignored, else the first calendar period containing the date,
// by its weekday entry (holidays count as Sunday). A text that is no such
// date gives none. The holiday sets used are taken from and added to the cache.
std::optional<std::string> get_diagram_for_date(const QuorelProject& project, const QString& date_str,
                                                bool ignore_date_exceptions = false,
                                                HolidayCache* holiday_sets = nullptr);
