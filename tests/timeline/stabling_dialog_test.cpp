/*
 * Builds the temporary stabling dialog in memory, either from the two times of a blank span or
 * from a stored record, then drives its spin boxes and buttons directly. Results are read back
 * through get_data(), whose times always end in zero seconds, or through the modified calls that
 * FakeProjectWindow records. One further test covers hour_minute_of, the split of a minute count
 * into hour and minute.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "timeline/temporary_stabling_dialog.h"
#include "timeline_fixture.h"

namespace {

using namespace timeline_test;

// Matches the whole caption and returns null when no button has it. The tests use the result at
// once, so a caption changed in the dialog must be changed here too.
QPushButton* button(QDialog& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(TemporaryStablingDialog, ANewPeriodTakesTheBlankSpansTimes) {
    TemporaryStablingDialog dialog(nullptr, std::nullopt, QString("05:30:00"), QString("07:30:00"));
    EXPECT_EQ(dialog.windowTitle(), "一時入庫の設定");
    EXPECT_EQ(dialog.spin_start_hour->text(), "05");
    EXPECT_EQ(dialog.spin_start_min->text(), "30");
    EXPECT_EQ(dialog.spin_end_hour->value(), 7);
    const Json data = dialog.get_data();
    // Comparing the dumped text fixes the order of the keys as well as their values.
    EXPECT_EQ(data.dump(), R"({"stabled_location":"","start_time":"05:30:00","end_time":"07:30:00",)"
                           R"("formations_can_changed":false,"note":""})");
}

TEST(TemporaryStablingDialog, StoredValuesComeBackWithSecondsZeroAndBlanksKept) {
    struct Case {
        const char* name;
        Json start;
        const char* expected_start;
    };
    // Only the start time varies. A text that cannot be read as a time becomes 00:00:00, while
    // "120:05:00" loses only its excess hours and keeps its five minutes.
    const Case cases[] = {
        {"seconds dropped", "25:10:30", "25:10:00"},
        {"malformed", "abc", "00:00:00"},
        {"one part", "7", "00:00:00"},
        {"missing", nullptr, "00:00:00"},
        {"hour clamped", "120:05:00", "99:05:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = stabling("  留置線 ", "", "26:00:00", true, "一行目\n二行目");
        record["start_time"] = c.start;
        record["extra"] = "kept by the caller";
        // Taken before the dialog exists, so the last check shows that event_data still holds the
        // record as given, "extra" included, although get_data() leaves that key out.
        const Json copy = record;
        TemporaryStablingDialog dialog(nullptr, record);
        const Json data = dialog.get_data();
        EXPECT_EQ(data["start_time"], c.expected_start);
        EXPECT_EQ(data["end_time"], "26:00:00");
        EXPECT_EQ(data["stabled_location"], "  留置線 ");
        EXPECT_EQ(data["formations_can_changed"], true);
        EXPECT_EQ(data["note"], "一行目\n二行目");
        EXPECT_FALSE(data.contains("extra"));
        EXPECT_EQ(*dialog.event_data, copy);
    }
}

TEST(TemporaryStablingDialog, MinuteStepsCarryIntoTheHourButLoadingNever) {
    struct Case {
        int hour, minute, step;
        const char* expected;
    };
    // The hour does not wrap at midnight: 23:59 plus one is 24:00. At either end of the hour range
    // the minute still wraps while the hour stays, so 0:00 minus one gives 00:59 and 99:59 plus
    // one gives 99:00.
    const Case cases[] = {
        {23, 59, 1, "24:00:00"}, {10, 0, -1, "09:59:00"}, {0, 0, -1, "00:59:00"}, {99, 59, 1, "99:00:00"},
        {5, 30, 1, "05:31:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TemporaryStablingDialog dialog(nullptr, std::nullopt, time_text(c.hour, c.minute), QString("01:00:00"));
        dialog.spin_start_min->stepBy(c.step);
        EXPECT_EQ(dialog.get_data()["start_time"], c.expected);
        // Characters 3 and 4 of the expected time are its minutes, "00" in "24:00:00", so the
        // field must show two digits.
        EXPECT_EQ(dialog.spin_start_min->text(), QString(c.expected).mid(3, 2));
    }
    // A stored 60th minute is clamped by the field without carrying.
    TemporaryStablingDialog loaded(nullptr, stabling("", "05:60:00", "06:00:00"));
    EXPECT_EQ(loaded.spin_start_hour->value(), 5);
    EXPECT_EQ(loaded.get_data()["start_time"], "05:00:00");
}

TEST(TimelineTimeFields, MinuteCountsSplitWithTheHourRoundedDown) {
    struct Case {
        int minutes, hour, minute;
    };
    // Rounding down keeps the minute between 0 and 59 for negative counts: -61 is hour -2 plus 59
    // minutes, where plain integer division would give -1 and -1.
    const Case cases[] = {{0, 0, 0}, {59, 0, 59}, {60, 1, 0}, {1439, 23, 59}, {2160, 36, 0},
                          {-1, -1, 59}, {-60, -1, 0}, {-61, -2, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes);
        EXPECT_EQ(hour_minute_of(c.minutes), std::make_pair(c.hour, c.minute));
    }
}

TEST(TemporaryStablingDialog, OkMarksTheWindowModifiedAndCancelDoesNot) {
    FakeProjectWindow window;
    {
        TemporaryStablingDialog dialog(&window, stabling("A", "10:00:00", "11:00:00"));
        button(dialog, "キャンセル")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(window.modified_calls.empty());
    }
    TemporaryStablingDialog dialog(&window, stabling("A", "10:00:00", "11:00:00"));
    QPushButton* ok = button(dialog, "OK");
    EXPECT_EQ(ok->property("class").toString(), "ok_button");
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Comparing the whole list proves a single call with true, since the cancelled dialog left the
    // list empty.
    EXPECT_EQ(window.modified_calls, std::vector<bool>{true});
}

} // namespace
