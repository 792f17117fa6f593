/*
 * Checks the conversions a timetable time goes through: typed text to the stored "HH:MM:SS",
 * stored text to seconds and back, and stored text to what a cell shows. Most tests run a table of
 * inputs and expected results, with nullopt standing for text that is refused or is no time. The
 * typed form has limits on hours, minutes and seconds, while the conversion to seconds only limits
 * the size of each part. One test chains the functions to show that a stored time survives the
 * trip through seconds.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "timetable/time_text.h"

using timetable::_format_time;
using timetable::_seconds_to_time;
using timetable::_time_to_seconds;
using timetable::shown_time;

namespace {

struct FormatCase {
    const char* typed;
    std::optional<std::string> stored;
};

TEST(FormatTime, TypedTextToStoredTime) {
    // Without colons the digits are split from the right: one or two are minutes ("9" is 00:09),
    // three or four are hours and minutes ("930" is 9 and 30), five or six end in seconds ("12345"
    // is 1, 23, 45). So "12360" fails on its 60 seconds. With colons the parts count by value,
    // which lets "009:030" through.
    const FormatCase cases[] = {
        {"930", "09:30:00"},     {"0930", "09:30:00"},   {"9", "00:09:00"},      {"12", "00:12:00"},
        {"123", "01:23:00"},     {"2400", "24:00:00"},   {"12345", "01:23:45"},  {"123456", "12:34:56"},
        {"000000", "00:00:00"},  {"9:30", "09:30:00"},   {"9:5", "09:05:00"},    {"25:10", "25:10:00"},
        {"009:030", "09:30:00"}, {"9:30:15", "09:30:15"}, {"9959", "99:59:00"}, {"99:59", "99:59:00"},
        {"99:59:59", "99:59:59"},
        // Refused: too long, out of range, empty parts, too many colons,
        // other characters (blanks included: the editor's text is taken as is).
        {"", std::nullopt},       {"1234567", std::nullopt}, {"2460", std::nullopt},  {"99:60", std::nullopt},
        {"100:00", std::nullopt}, {"9:30:60", std::nullopt}, {"12360", std::nullopt}, {":30", std::nullopt},
        {"9:", std::nullopt},     {"9:30:", std::nullopt},   {"::", std::nullopt},    {"1:2:3:4", std::nullopt},
        {"9.30", std::nullopt},   {" 930", std::nullopt},    {"-930", std::nullopt},  {"abc", std::nullopt},
        {"99999999999999999999:00", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_format_time(QString::fromUtf8(c.typed)), c.stored) << "typed: \"" << c.typed << "\"";
}

TEST(FormatTime, AcceptsFullWidthDigitsAndColon) {
    EXPECT_EQ(_format_time(QStringLiteral("１２：３４")), "12:34:00");
    EXPECT_EQ(_format_time(QStringLiteral("０９３０")), "09:30:00");
    // ASCII digits and full-width colons may be mixed in one text.
    EXPECT_EQ(_format_time(QStringLiteral("9：30：15")), "09:30:15");
    // Other non-ASCII digits are not digits here.
    EXPECT_EQ(_format_time(QStringLiteral("٩٣٠")), std::nullopt);
}

TEST(TimeToSeconds, ReadsThreePartsWithoutRangeCheck) {
    // Parts are multiplied out as they stand: "00:99:99" is 99 * 60 + 99 = 6039, and a negative
    // part is subtracted. The limit is on a part's value and not its length, so "0000000001" still
    // reads as 1.
    const std::pair<const char*, std::optional<long long>> cases[] = {
        {"00:00:00", 0},       {"09:30:00", 34200},  {"24:00:00", 86400}, {"100:05:00", 360300},
        {"1:2:3", 3723},       {"00:99:99", 6039},   {"", std::nullopt},  {"09:30", std::nullopt},
        {"1:2:3:4", std::nullopt}, {"a:b:c", std::nullopt}, {"9::00", std::nullopt},
        // Parts below a billion read; larger ones are no time, so that
        // shifting a time by the difference of two others cannot overflow.
        {"-01:00:00", -3600}, {"999999999:00:00", 3599999996400LL}, {"0:999999999:-999999999", 58999999941LL},
        {"00:00:0000000001", 1}, {"1000000000:00:00", std::nullopt}, {"0:0:-1000000000", std::nullopt},
        {"2000000000000000:00:00", std::nullopt}, {"-2000000000000000:00:00", std::nullopt},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(_time_to_seconds(std::string_view(text)), seconds) << text;

    const Json null_value = nullptr;
    const Json number = 34200;
    const Json time = "09:30:00";
    // The cast picks the overload for a Json pointer. A missing value, a JSON null and a number
    // all give no time; the number 34200 is not taken as seconds.
    EXPECT_EQ(_time_to_seconds(static_cast<const Json*>(nullptr)), std::nullopt);
    EXPECT_EQ(_time_to_seconds(&null_value), std::nullopt);
    EXPECT_EQ(_time_to_seconds(&number), std::nullopt);
    EXPECT_EQ(_time_to_seconds(&time), 34200);
}

TEST(SecondsToTime, ClampsBelowZeroAndNeverCapsHours) {
    // 359999 is the last value with two-digit hours; 360300 is 100 * 3600 + 5 * 60 and keeps all
    // three hour digits.
    const std::pair<long long, const char*> cases[] = {
        {0, "00:00:00"},      {34200, "09:30:00"}, {86400, "24:00:00"},  {359999, "99:59:59"},
        {360300, "100:05:00"}, {-60, "00:00:00"},   {3723, "01:02:03"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(_seconds_to_time(seconds), text) << seconds;
    EXPECT_EQ(_seconds_to_time(std::optional<long long>()), std::nullopt);
}

TEST(TimeText, StoredTimesRoundTrip) {
    // "9959" is stored as 99:59:00, becomes 359940 seconds and must come back as the same text,
    // without wrapping at 24 hours.
    for (const char* typed : {"0000", "0930", "2359", "2400", "9959", "12:34:56"}) {
        const auto stored = _format_time(QString::fromUtf8(typed));
        ASSERT_TRUE(stored) << typed;
        EXPECT_EQ(_seconds_to_time(*_time_to_seconds(std::string_view(*stored))), *stored);
    }
}

TEST(ShownTime, CutsEightCharactersToFiveAndShowsAnythingElseWhole) {
    // Only the length decides, not the content: "abcdefgh" is cut like a time, while "100:05:00"
    // has nine characters and stays whole. The \U escape takes exactly eight hex digits, so the 9
    // after it is a character of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"09:30:00", "09:30"}, {"100:05:00", "100:05:00"}, {"9:30", "9:30"}, {"", ""}, {"abcdefgh", "abcde"},
        // Characters, not bytes, are counted: eight bytes of seven characters
        // stay whole; a pair of surrogates is one character.
        {"é:30:00", "é:30:00"}, {"é1:30:00", "é1:30"}, {"０９：３０：００", "０９：３０"},
        {"\U0001D7D89:30:00", "\U0001D7D89:30"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(shown_time(std::string_view(stored)), QString::fromUtf8(shown)) << stored;

    const Json null_value = nullptr, empty = "", number = 930, time = "09:30:00";
    EXPECT_EQ(shown_time(static_cast<const Json*>(nullptr)), QString());
    EXPECT_EQ(shown_time(&null_value), QString());
    EXPECT_EQ(shown_time(&empty), QString());
    // A number is shown as its digits; at three characters it is not cut.
    EXPECT_EQ(shown_time(&number), QStringLiteral("930"));
    EXPECT_EQ(shown_time(&time), QStringLiteral("09:30"));
}

} // namespace
