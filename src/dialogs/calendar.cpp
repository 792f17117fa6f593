/*
 * Finds which diagram runs on a date. A date exception comes first, then the calendar periods in
 * stored order, where the weekday or a holiday picks the entry to read. Dates are compared as
 * texts, which works only because year, month and day have fixed widths.
 */
#include "dialogs/calendar.h"

#include <QDate>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/holidays.h"

const std::array<DayOfWeek, 7> DAYS_OF_WEEK = {{{"日", "sunday"},
                                               {"月", "monday"},
                                               {"火", "tuesday"},
                                               {"水", "wednesday"},
                                               {"木", "thursday"},
                                               {"金", "friday"},
                                               {"土", "saturday"}}};

const std::array<const char*, 7> WEEKDAY_TO_KEY = {"monday", "tuesday",  "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};

namespace {

// Only the canonical form compares correctly with the stored texts, so only
// it counts as a date.
bool is_date_text(const QString& text, QDate* date) {
    *date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date->isValid() && date->toString(QStringLiteral("yyyy-MM-dd")) == text;
}

// Expects a text that is_date_text() accepted, so the cuts fall right: "2024-05-03" gives the year
// key "2024" and the day "05-03". Without a cache the year's set is fetched on each call.
bool is_holiday(const QDate& date, const QString& date_str, HolidayCache* cache) {
    const std::string year_key = date_str.left(4).toStdString();
    const std::string md = date_str.mid(5).toStdString();
    if (cache) {
        auto it = cache->find(year_key);
        if (it == cache->end())
            it = cache->emplace(year_key, get_holiday_set(date.year())).first;
        return it->second.count(md) > 0;
    }
    return get_holiday_set(date.year()).count(md) > 0;
}

} // namespace

std::optional<std::string> get_diagram_for_date(const QuorelProject& project, const QString& date_str,
                                                bool ignore_date_exceptions, HolidayCache* holiday_sets) {
    const std::string key = date_str.toStdString();
    // Looked up by the raw text before the date check, so an exception is found even when there
    // are no periods.
    if (!ignore_date_exceptions)
        if (const std::string* id = jsonutil::find_string(project.date_exceptions, key))
            return *id;
    const Json& periods = project.calendar_periods;
    if (!periods.is_array() || periods.empty())
        return std::nullopt;
    QDate date;
    if (!is_date_text(date_str, &date))
        return std::nullopt;
    // QDate counts Monday as 1 and Sunday as 7, hence the - 1. A holiday on a Wednesday reads the
    // "sunday" entry.
    const char* weekday = is_holiday(date, date_str, holiday_sets) ? "sunday" : WEEKDAY_TO_KEY[date.dayOfWeek() - 1];
    for (const Json& period : periods) {
        // Both bounds belong to the period, and an unset bound leaves that side open.
        if (jsonutil::is_nonempty_str(period, "start_date") && key < period.at("start_date").get<std::string>())
            continue;
        if (jsonutil::is_nonempty_str(period, "end_date") && key > period.at("end_date").get<std::string>())
            continue;
        if (jsonutil::is_nonempty_str(period, weekday))
            return period.at(weekday).get<std::string>();
        // The first period containing the date decides: with no diagram for that weekday the
        // answer is none, and later periods are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}
