/*
 * Turns stored time texts into seconds, minutes or parts, and finds a stop's station and a
 * station's short mark. The text readers split at colons and send the pieces they use through one
 * bounded integer reader; a piece that fails makes the whole time none. The Json overloads turn a
 * non-string into an empty text, which also reads as none. For strings, stop_seconds first tries
 * two readers that need no QString.
 */
#include "core/chart_time.h"

#include <QStringList>

#include "core/json_util.h"
#include "core/project.h"

namespace chart_time {

namespace {

// Keeps the arithmetic small: the largest hours part times 3600 is about 3.6e12, far inside a long
// long.
constexpr long long kPartLimit = 999'999'999;

// The bound holds on both sides, so a negative value within it passes.
std::optional<long long> part(const QString& text) {
    const std::optional<long long> v = jsonutil::parse_int(text);
    if (!v || *v > kPartLimit || *v < -kPartLimit)
        return std::nullopt;
    return v;
}

QString text_of_time(const Json* value) {
    if (!value || !value->is_string())
        return QString();
    return QString::fromStdString(value->get_ref<const std::string&>());
}

} // namespace

std::optional<long long> stop_seconds(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(':');
    if (parts.size() < 2)
        return std::nullopt;
    const auto h = part(parts[0]);
    const auto m = part(parts[1]);
    const auto s = parts.size() >= 3 ? part(parts[2]) : std::optional<long long>(0);
    if (!h || !m || !s)
        return std::nullopt;
    // Parts are not held to clock ranges: "25:70" gives 90000 + 4200 = 94200.
    return *h * 3600 + *m * 60 + *s;
}

namespace {

// The stored form of nearly every stop time ("05:10:00"): parts of one to
// nine ASCII digits, which parse_int reads as their plain value. Anything
// else (blanks, signs, other digits, long parts) is left to the general
// reader. A chart reads every stop of every train, so this skips a QString
// and its split per time.
bool plain_stop_seconds(const std::string& text, long long& seconds) {
    long long parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (count < 3) {
        std::size_t digits = 0;
        long long v = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + (text[i] - '0');
            ++i;
            // Leading zeros can make a longer part small, so a tenth digit is no error here, only
            // a reason to leave the text to the general reader.
            if (++digits > 9)
                return false;
        }
        if (digits == 0)
            return false;
        parts[count++] = v;
        // "5:10" ends here with count 2 and the third part still 0, giving 18600.
        if (i == n)
            break;
        if (text[i] != ':')
            return false;
        ++i;
        if (count == 3)
            break;  // later parts are ignored, whatever they hold
    }
    if (count < 2)
        return false;
    seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    return true;
}

} // namespace

std::optional<long long> stop_seconds(const Json* value) {
    if (value && value->is_string()) {
        long long seconds = 0;
        const std::string& text = value->get_ref<const std::string&>();
        // Cheapest form first. False from both does not mean "no time": the general reader below
        // decides.
        if (stored_form_seconds(text, seconds) || plain_stop_seconds(text, seconds))
            return seconds;
    }
    return stop_seconds(text_of_time(value));
}

// The third piece is never read, so "5:10:xx" still gives 310, while stop_seconds rejects it.
std::optional<long long> minutes_of(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(':');
    if (parts.size() < 2)
        return std::nullopt;
    const auto h = part(parts[0]);
    const auto m = part(parts[1]);
    if (!h || !m)
        return std::nullopt;
    return *h * 60 + *m;
}

std::optional<long long> minutes_of(const Json* value) {
    return minutes_of(text_of_time(value));
}

std::optional<TimeParts> parts_of_two_or_three(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    const QStringList parts = text.split(':');
    // A fourth piece is refused here, where stop_seconds would ignore it.
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    const auto h = part(parts[0]);
    const auto m = part(parts[1]);
    const auto s = parts.size() == 3 ? part(parts[2]) : std::optional<long long>(0);
    if (!h || !m || !s)
        return std::nullopt;
    return TimeParts{*h, *m, *s};
}

std::optional<long long> seconds_of_two_or_three(const QString& text) {
    const std::optional<TimeParts> p = parts_of_two_or_three(text);
    if (!p)
        return std::nullopt;
    return p->hours * 3600 + p->minutes * 60 + p->seconds;
}

std::optional<long long> seconds_of_two_or_three(const Json* value) {
    return seconds_of_two_or_three(text_of_time(value));
}

} // namespace chart_time

QString station_initial(const QuorelProject& project, const std::string& station_id) {
    const Json* station = jsonutil::find_object(project.stations, station_id);
    if (!station)
        return QString();
    // A stored mark is returned whole, whatever its length; only the name is cut to one character.
    if (jsonutil::is_nonempty_str(*station, "station_initial"))
        return QString::fromStdString(jsonutil::str_or(*station, "station_initial"));
    return first_character(QString::fromStdString(jsonutil::str_or(*station, "station_name")));
}

// An entry id that is missing from the map, or mapped to an empty id, falls through to the stop's
// own station_id.
const std::string* find_stop_station_id(const QuorelProject& project, const Json& stop) {
    if (const std::string* entry = jsonutil::find_string(stop, "station_entry_id"))
        if (const std::string* station = jsonutil::find_string(project.station_entry_to_station_id, *entry))
            if (!station->empty())
                return station;
    return jsonutil::find_string(stop, "station_id");
}

// Returns a copy, so the result stays usable after the document changes.
std::string stop_station_id(const QuorelProject& project, const Json& stop) {
    const std::string* station = find_stop_station_id(project, stop);
    return station ? *station : std::string();
}

QString first_character(const QString& text) {
    return jsonutil::first_characters(text, 1);
}
