#include "dialogs/holidays.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <QDate>

namespace {

std::string month_day(int month, int day) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d-%02d", month, day);
    return text;
}

// The k-th Monday of a month: with w the weekday of the 1st (0 Sunday), and 7
// added when the month begins on a Sunday or a Monday.
int nth_monday(int year, int month, int k) {
    int w = QDate(year, month, 1).dayOfWeek() % 7;
    if (w <= 1)
        w += 7;
    return 2 - w + 7 * k;
}

// The equinox approximation, evaluated in the order the rule states it.
int equinox_day(double base, int n, int q) {
    const double value = (base + 0.2421904 * n) - q;
    return static_cast<int>(std::trunc(value));
}

bool contains(const std::vector<std::pair<int, int>>& days, int month, int day) {
    for (const auto& [m, d] : days)
        if (m == month && d == day)
            return true;
    return false;
}

} // namespace

std::set<std::string> get_holiday_set(int year) {
    if (year < 2022)
        return {};
    std::vector<std::pair<int, int>> days = {{1, 1}, {2, 11}, {2, 23}, {4, 29}, {5, 3},
                                             {5, 4}, {5, 5},  {8, 11}, {11, 3}, {11, 23}};
    const int n = year - 2000;
    const int q = n / 4;
    const int vernal = equinox_day(20.69115, n, q);
    const int autumnal = equinox_day(23.09, n, q);
    // A rule day below 1 is no date: that year simply has no such holiday.
    if (vernal >= 1)
        days.emplace_back(3, vernal);
    if (autumnal >= 1)
        days.emplace_back(9, autumnal);
    days.emplace_back(1, nth_monday(year, 1, 2));
    days.emplace_back(7, nth_monday(year, 7, 3));
    days.emplace_back(9, nth_monday(year, 9, 3));
    days.emplace_back(10, nth_monday(year, 10, 2));

    // Substitutes appended during the walk are walked too.
    for (std::size_t i = 0; i < days.size(); ++i) {
        const auto [month, day] = days[i];
        if (QDate(year, month, day).dayOfWeek() != Qt::Sunday)
            continue;
        const int last = QDate(year, month, 1).daysInMonth();
        for (int next = day + 1; next <= last; ++next) {
            if (!contains(days, month, next)) {
                days.emplace_back(month, next);
                break;
            }
        }
    }
    if (autumnal >= 3 && contains(days, 9, autumnal - 2))
        days.emplace_back(9, autumnal - 1);

    std::set<std::string> result;
    for (const auto& [month, day] : days)
        result.insert(month_day(month, day));
    return result;
}
