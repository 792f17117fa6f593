#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/json.h"

// Stop times as the grid stores them: "HH:MM:SS" text, hours counted on past
// midnight (24, 25, ...) with no day field; an unset time is null.
namespace timetable {

// Typed text to a stored time. Accepts "930", "0930", "9:30", "9:30:15" and
// the same in full-width digits and colon; anything else, or a value out of
// range (hours 0-99, minutes and seconds 0-59), gives none.
std::optional<std::string> _format_time(const QString& text);

// A stored time to seconds: exactly three colon-separated whole numbers, with
// no range check below a billion per part. Absent, null, empty or other text
// gives none.
std::optional<long long> _time_to_seconds(std::string_view text);
std::optional<long long> _time_to_seconds(const Json* value);

// Seconds to a stored time. A negative count gives "00:00:00"; hours are
// neither wrapped at 24 nor capped at 99 (a shift can pass hour 99).
std::string _seconds_to_time(long long seconds);
std::optional<std::string> _seconds_to_time(std::optional<long long> seconds);

// A stored time as the grid shows it: "HH:MM:SS", eight characters, as
// "HH:MM"; anything else (hours of three digits and more among them) in full.
QString shown_time(std::string_view stored);
// A cell's stored time value as the grid shows it: nothing when it is missing
// or empty, a value that is no text as its text.
QString shown_time(const Json* stored);

} // namespace timetable
