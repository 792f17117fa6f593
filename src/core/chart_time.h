#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "core/json.h"

class QuorelProject;

// The lenient readers of stored times that the charts, the timeline, its
// dialogs and the previews share. The grid's own reader
// (timetable::_time_to_seconds) wants exactly three parts; these do not.
// Every part is a whole number as jsonutil::parse_int reads it, and a part of
// a billion or more reads as no time, so no sum of parts can overflow.
namespace chart_time {

// A stop time on the chart: at least two colon-separated parts, hours x 3600
// + minutes x 60 + the third part (0 when missing); parts after the third are
// ignored. "25:05" and "7:5" are times. Missing, null, non-text or empty gives
// none.
std::optional<long long> stop_seconds(const Json* value);
std::optional<long long> stop_seconds(const QString& text);

// The form nearly every stored stop time has, "HH:MM:SS" of two digits each,
// read in place (stop_seconds reads it the same); false for any other text.
// A chart reads two times per stop of every train, so this one is inline.
inline bool stored_form_seconds(std::string_view text, long long& seconds) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    const auto digit = [text](std::size_t k) { return static_cast<unsigned>(text[k]) - '0'; };
    if (digit(0) > 9 || digit(1) > 9 || digit(3) > 9 || digit(4) > 9 || digit(6) > 9 || digit(7) > 9)
        return false;
    seconds = (digit(0) * 10 + digit(1)) * 3600LL + (digit(3) * 10 + digit(4)) * 60 + digit(6) * 10 + digit(7);
    return true;
}

// Minutes of a time: hours x 60 + minutes of the first two parts, seconds
// dropped. Fewer than two parts, or a part that does not read, gives none.
std::optional<long long> minutes_of(const QString& text);
std::optional<long long> minutes_of(const Json* value);

// The parts of a text of exactly two ("HH:MM") or three ("HH:MM:SS") whole
// numbers; seconds 0 when there are two. Anything else (one part, four or
// more, a part that does not read) gives none.
struct TimeParts {
    long long hours = 0;
    long long minutes = 0;
    long long seconds = 0;
};
std::optional<TimeParts> parts_of_two_or_three(const QString& text);

// Seconds of a text of exactly two ("HH:MM") or three ("HH:MM:SS") parts;
// anything else (one part, four or more) gives none.
std::optional<long long> seconds_of_two_or_three(const QString& text);
std::optional<long long> seconds_of_two_or_three(const Json* value);

// The time axis that the train diagram and the timeline share: 0:00 to
// 36:00, times after midnight continuing to the right, never wrapped.
inline constexpr int AXIS_MINUTES = 2160;

// x of a time on the axis at `scale_x` pixels per minute.
inline constexpr double axis_x_of_seconds(double seconds, double scale_x) {
    return seconds / 60.0 * scale_x;
}
inline constexpr double axis_x_of_minutes(double minutes, double scale_x) {
    return minutes * scale_x;
}
// The width of the whole axis.
inline constexpr double axis_width(double scale_x) {
    return AXIS_MINUTES * scale_x;
}

} // namespace chart_time

// The first character (code point, also outside the basic plane) of the text;
// empty for an empty text.
QString first_character(const QString& text);

// The station of a stop: its `station_entry_id` looked up in the project's
// `station_entry_to_station_id`, else the stop's own older `station_id`;
// empty when neither gives one.
std::string stop_station_id(const QuorelProject& project, const Json& stop);
// The same without a copy: null when neither gives one. Valid while the
// document does not change.
const std::string* find_stop_station_id(const QuorelProject& project, const Json& stop);

// A station's one-character mark: its `station_initial` when not empty, else
// the first character (code point) of its `station_name`, else empty. Empty
// for an id that names no station.
QString station_initial(const QuorelProject& project, const std::string& station_id);
