#include "timetable/time_text.h"

#include <algorithm>
#include <cstdio>

#include <QList>

#include "core/json_util.h"

namespace timetable {

namespace {

// The value of a run of ASCII digits, or none when it is empty, holds another
// character or is too long to be any hour, minute or second.
std::optional<int> small_number(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 1000000)
            return std::nullopt; // out of every range; stop before overflow
    }
    return static_cast<int>(value);
}

std::string two_digits_joined(int h, int m, int s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

} // namespace

std::optional<std::string> _format_time(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    int colons = 0;
    for (QChar qc : text) {
        char16_t c = qc.unicode();
        if (c >= u'０' && c <= u'９')
            c = static_cast<char16_t>(u'0' + (c - u'０'));
        else if (c == u'：')
            c = u':';
        if (c == u':')
            ++colons;
        else if (c < u'0' || c > u'9')
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }

    std::optional<int> h, m, s;
    if (colons == 0) {
        // "930" is 09:30: short text means hours and minutes, longer text
        // carries seconds too.
        if (ascii.size() <= 4)
            ascii += "00";
        if (ascii.size() > 6)
            return std::nullopt;
        ascii.insert(0, 6 - ascii.size(), '0');
        const std::string_view v(ascii);
        h = small_number(v.substr(0, 2));
        m = small_number(v.substr(2, 2));
        s = small_number(v.substr(4, 2));
    } else if (colons <= 2) {
        const std::string_view v(ascii);
        const std::size_t c1 = v.find(':');
        h = small_number(v.substr(0, c1));
        if (colons == 1) {
            m = small_number(v.substr(c1 + 1));
            s = 0;
        } else {
            const std::size_t c2 = v.find(':', c1 + 1);
            m = small_number(v.substr(c1 + 1, c2 - c1 - 1));
            s = small_number(v.substr(c2 + 1));
        }
    } else {
        return std::nullopt;
    }
    if (!h || !m || !s || *h > 99 || *m > 59 || *s > 59)
        return std::nullopt;
    return two_digits_joined(*h, *m, *s);
}

std::optional<long long> _time_to_seconds(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const std::size_t c1 = text.find(':');
    if (c1 == std::string_view::npos)
        return std::nullopt;
    const std::size_t c2 = text.find(':', c1 + 1);
    if (c2 == std::string_view::npos || text.find(':', c2 + 1) != std::string_view::npos)
        return std::nullopt;
    auto part = [](std::string_view p) {
        return jsonutil::parse_int(QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size())));
    };
    const auto h = part(text.substr(0, c1));
    const auto m = part(text.substr(c1 + 1, c2 - c1 - 1));
    const auto s = part(text.substr(c2 + 1));
    if (!h || !m || !s)
        return std::nullopt;
    // Stored hours have two or three digits, and shifts add the difference of
    // two times. Parts of a billion or more are no time: then no sum of a time
    // and such a difference comes near overflowing.
    constexpr long long limit = 999'999'999;
    for (long long part : {*h, *m, *s})
        if (part > limit || part < -limit)
            return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

std::optional<long long> _time_to_seconds(const Json* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return _time_to_seconds(std::string_view(value->get_ref<const std::string&>()));
}

std::string _seconds_to_time(long long seconds) {
    if (seconds < 0)
        seconds = 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return buf;
}

std::optional<std::string> _seconds_to_time(std::optional<long long> seconds) {
    if (!seconds)
        return std::nullopt;
    return _seconds_to_time(*seconds);
}

QString shown_time(std::string_view stored) {
    // Stored times are ASCII, where bytes are characters; every cell shown or
    // copied passes here.
    if (std::all_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size() == 8 ? 5 : stored.size()));
    const QString text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    // Characters are code points: a surrogate pair counts once.
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() != 8)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), 5);
}

QString shown_time(const Json* stored) {
    if (jsonutil::is_empty(stored))
        return QString();
    if (!stored->is_string())
        return QString::fromStdString(jsonutil::text_of(*stored));
    return shown_time(stored->get_ref<const std::string&>());
}

} // namespace timetable
