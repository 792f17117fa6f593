/*
 * Drives the calendar period editors of the diagram dialog through their widgets and compares the
 * result with the project's JSON list. An editor knows its record by position, so adding, deleting
 * and sorting must keep widgets and list in step. Questions are caught by scripted hooks, which
 * record them and give the answer set beforehand. A test therefore sets the answer before the
 * click or date change that asks. Dates may be unset, which is stored as null and shown as 未定義.
 */
#include <memory>
#include <string>

#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/calendar_period.h"
#include "dialogs/diagram.h"
#include "dialogs/unset_date_edit.h"
#include "editor_fixture.h"
#include "test_support.h"

namespace {

using test_support::parse;

// A null date and a missing key are titled alike, so the last two records give the same text.
TEST(CalendarPeriodAccordion, IsTitledWithThePeriodsDates) {
    QuorelProject project;
    project.calendar_periods = parse(R"([
        {"start_date": "2026-04-01", "end_date": "2026-09-30"},
        {"start_date": "2026-10-01", "end_date": null},
        {"start_date": null},
        {}])");
    const char* titles[] = {"2026-04-01 〜 2026-09-30", "2026-10-01 〜 未定義", "未定義 〜 未定義", "未定義 〜 未定義"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CalendarPeriodAccordion section(nullptr, project, i);
        EXPECT_EQ(section.title(), QString::fromUtf8(titles[i]));
        // Comparing addresses proves that the section works on the project's own element and not
        // on a copy.
        EXPECT_EQ(section.period(), &project.calendar_periods[static_cast<std::size_t>(i)]);
    }
}

TEST(CalendarPeriodAccordion, FindsItsPeriodByPositionAfterTheListChanged) {
    QuorelProject project;
    project.calendar_periods = parse(R"([{"start_date": "2026-04-01"}, {"start_date": "2026-10-01"}])");
    // Built before the list grows: a pointer taken now would dangle once the array reallocates,
    // while position 1 still finds the same record.
    CalendarPeriodAccordion second(nullptr, project, 1);

    // Growing the list moves its elements.
    for (int i = 0; i < 64; ++i)
        project.calendar_periods.push_back(parse(R"({"start_date": "2027-01-01"})"));
    ASSERT_NE(second.period(), nullptr);
    EXPECT_EQ(second.period(), &project.calendar_periods[1]);
    EXPECT_EQ(second.period()->at("start_date"), "2026-10-01");

    project.calendar_periods = Json::array();
    EXPECT_EQ(second.period(), nullptr) << "a position no longer in the list";
    // Without a record the title is empty, unlike a record with no dates, which reads 未定義 〜 未定義. A
    // negative position counts as outside the list too.
    EXPECT_EQ(CalendarPeriodAccordion(nullptr, project, 0).title(), "");
    EXPECT_EQ(CalendarPeriodAccordion(nullptr, project, -1).period(), nullptr);
}

QString today_text() {
    return QDate::currentDate().toString(Qt::ISODate);
}

// Gives the tests a project with one diagram, "wd". The dialog is declared last and so destroyed
// first, while the window and project it was given still exist.
class PeriodsTest : public ::testing::Test {
protected:
    PeriodsTest() {
        project.diagrams = parse(R"({"wd": {"diagram_id": "wd", "diagram_name": "平日"}})");
        project.diagrams_order = parse(R"(["wd"])");
    }

    // Replaces any dialog opened earlier, so references and editor pointers taken from that one
    // are invalid afterwards. The new dialog reads the project as it is now, which is why tests
    // fill the periods before calling this.
    DiagramEditorDialog& open() {
        dialog = std::make_unique<DiagramEditorDialog>(&window, project);
        return *dialog;
    }

    // An unset start gives an empty string. The index must exist, and since this operator[] is not
    // const, a missing start_date would be added as null.
    std::string start_of(std::size_t i) { return jsonutil::text_of(project.calendar_periods[i]["start_date"]); }

    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
    std::unique_ptr<DiagramEditorDialog> dialog;
};

TEST_F(PeriodsTest, ANewPeriodStartsAfterTheLastEndOrToday) {
    struct Case {
        const char* last_end;  // JSON
        std::string expected_start;
    };
    // The day after the last end is used while it is no later than 2200-12-31: an end of
    // 2200-12-30 still gives that day, one day more falls back to today. A null or unreadable end
    // falls back as well.
    const Case cases[] = {
        {R"("2026-03-31")", "2026-04-01"},
        {"null", today_text().toStdString()},
        {R"("2200-12-30")", "2200-12-31"},
        {R"("2200-12-31")", today_text().toStdString()},  // the day after could not be shown
        {R"("2201-01-01")", today_text().toStdString()},
        {R"("31.03.2026")", today_text().toStdString()},  // no date
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_end);
        // The end is pasted in as raw JSON, which is why the cases carry their own quotes and null
        // can go without.
        project.calendar_periods = Json::array({parse((std::string(R"({"start_date": "2026-01-01", "end_date": )") +
                                                       c.last_end + "}").c_str())});
        DiagramEditorDialog& d = open();
        // One period leaves nothing to sort; the button is enabled once the second is added.
        EXPECT_FALSE(d.sort_button->isEnabled());
        d.add_period_button->click();
        ASSERT_EQ(project.calendar_periods.size(), 2u);
        // The whole record is compared, so a new period must hold all seven weekdays as explicit
        // nulls and not leave them out.
        EXPECT_EQ(project.calendar_periods[1], parse(("{\"start_date\": \"" + c.expected_start + R"(", "end_date": null,
            "sunday": null, "monday": null, "tuesday": null, "wednesday": null, "thursday": null,
            "friday": null, "saturday": null})").c_str()));
        ASSERT_EQ(d.period_widgets.size(), 2u);
        EXPECT_EQ(d.period_widgets[1]->start_date_edit->date().toString(Qt::ISODate).toStdString(), c.expected_start);
        EXPECT_TRUE(d.sort_button->isEnabled());
    }
}

TEST_F(PeriodsTest, DeletingTheSecondOfTwoEqualPeriodsRemovesTheSecond) {
    DiagramEditorDialog& d = open();
    EXPECT_FALSE(d.periods_hint_label->isHidden());
    d.add_period_button->click();
    d.add_period_button->click();
    d.add_period_button->click();
    // Each new period has no end, so the next one starts today again and the records are equal. A
    // delete that searched by content would hit the first. The Monday set on the third tells it
    // apart from the other two.
    ASSERT_EQ(project.calendar_periods[0], project.calendar_periods[1]);
    EXPECT_TRUE(d.periods_hint_label->isHidden());
    project.calendar_periods[2]["monday"] = "wd";
    CalendarPeriodAccordion* first = d.period_widgets[0];
    CalendarPeriodAccordion* third = d.period_widgets[2];
    const int modified = window.modified_count;

    // Declining comes first and must leave all three records in place, so the removal below is due
    // to the Yes.
    hooks.answer = QMessageBox::No;
    d.period_widgets[1]->delete_button->click();
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0].title, "運行区分の削除");
    EXPECT_EQ(hooks.questions[0].default_button, QMessageBox::No);
    EXPECT_EQ(project.calendar_periods.size(), 3u);

    hooks.answer = QMessageBox::Yes;
    d.period_widgets[1]->delete_button->click();
    ASSERT_EQ(d.period_widgets.size(), 2u);
    EXPECT_EQ(d.period_widgets[0], first);
    EXPECT_EQ(d.period_widgets[1], third);
    EXPECT_EQ(third->period_index(), 1) << "renumbered";
    EXPECT_EQ(third->period(), &project.calendar_periods[1]);
    EXPECT_EQ(project.calendar_periods[1]["monday"], "wd");
    EXPECT_GT(window.modified_count, modified);
    // Deferred deletes do not run by themselves here. Sending them destroys the removed editor, so
    // the edit below shows that the remaining ones do not depend on it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The renumbered editor writes into its own record.
    third->combo_boxes["tuesday"]->setCurrentIndex(1);
    EXPECT_EQ(project.calendar_periods[1]["tuesday"], "wd");
    EXPECT_TRUE(project.calendar_periods[0]["tuesday"].is_null());
}

// The unset start comes first, then 2025-01-01, then the two periods of 2026-04-01 in their old
// order, "a" before "b". The editors are made anew, numbered from 0 and collapsed.
TEST_F(PeriodsTest, SortingIsStableAndCountsAnUnsetStartAsEarliest) {
    project.calendar_periods = parse(R"([
        {"start_date": "2026-04-01", "end_date": null, "monday": "a"},
        {"start_date": null, "end_date": "2025-12-31"},
        {"start_date": "2026-04-01", "end_date": null, "monday": "b"},
        {"start_date": "2025-01-01", "end_date": null}])");
    DiagramEditorDialog& d = open();
    CalendarPeriodAccordion* before = d.period_widgets[0];
    d.sort_button->click();
    EXPECT_EQ(start_of(0), "");
    EXPECT_EQ(start_of(1), "2025-01-01");
    EXPECT_EQ(project.calendar_periods[2]["monday"], "a");
    EXPECT_EQ(project.calendar_periods[3]["monday"], "b");
    ASSERT_EQ(d.period_widgets.size(), 4u);
    EXPECT_NE(d.period_widgets[0], before) << "rebuilt";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d.period_widgets[static_cast<std::size_t>(i)]->period_index(), i);
        EXPECT_FALSE(d.period_widgets[static_cast<std::size_t>(i)]->is_expanded());
    }
}

// Moving the second start from 2026-04-01 to 2025-06-01 puts it before the first, 2026-01-01. Yes
// sorts the list, so the period is found at index 0; No leaves it at index 1. The new date is
// stored either way.
TEST_F(PeriodsTest, AStartDateOutOfOrderAsksToSort) {
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        project.calendar_periods = parse(R"([
            {"start_date": "2026-01-01", "end_date": "2026-03-31"},
            {"start_date": "2026-04-01", "end_date": null}])");
        DiagramEditorDialog& d = open();
        // Emptied after opening, so the count covers just the question raised by the date change.
        hooks.questions.clear();
        hooks.answer = answer;
        d.period_widgets[1]->start_date_edit->setDate(QDate(2025, 6, 1));
        ASSERT_EQ(hooks.questions.size(), 1u);
        EXPECT_EQ(hooks.questions[0].title, "確認");
        EXPECT_EQ(hooks.questions[0].default_button, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(start_of(0), "2025-06-01");
            EXPECT_EQ(d.period_widgets[0]->title(), "2025-06-01 〜 未定義");
        } else {
            EXPECT_EQ(start_of(1), "2025-06-01") << "kept in place, still stored";
            EXPECT_EQ(d.period_widgets[1]->title(), "2025-06-01 〜 未定義");
        }
        // The editor whose handler asked goes only after the current event.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The end date asks nothing.
    hooks.questions.clear();
    // The dialog left from the Yes round is used. The new end lies before the period's own start
    // of 2025-06-01, and still no question comes.
    dialog->period_widgets[0]->end_date_edit->setDate(QDate(2020, 1, 1));
    EXPECT_TRUE(hooks.questions.empty());
}

TEST_F(PeriodsTest, OverlapWarningsAndTheClearButtons) {
    project.calendar_periods = parse(R"([
        {"start_date": "2026-01-01", "end_date": "2026-03-31"},
        {"start_date": "2026-04-01", "end_date": null},
        {"start_date": "2026-04-01", "end_date": null}])");
    DiagramEditorDialog& d = open();
    const QString warning = "指定された期間が他の期間と重複しています";
    // The first period ends the day before the others start, so touching ends do not count as an
    // overlap. The two equal ones each warn about the other.
    EXPECT_EQ(d.period_widgets[0]->warning_label->text(), "");
    EXPECT_EQ(d.period_widgets[1]->warning_label->text(), warning) << "equal content is another period";
    EXPECT_EQ(d.period_widgets[2]->warning_label->text(), warning);

    // Clearing the first's end makes it run to 2200-12-31.
    d.period_widgets[0]->end_clear_button->click();
    EXPECT_TRUE(project.calendar_periods[0]["end_date"].is_null());
    EXPECT_EQ(d.period_widgets[0]->end_date_edit->text(), "未定義");
    EXPECT_EQ(d.period_widgets[0]->title(), "2026-01-01 〜 未定義");
    // Without an end the first period now covers 2026-04-01, where the other two begin.
    EXPECT_EQ(d.period_widgets[0]->warning_label->text(), warning);

    // An unset start counts as earliest, so clearing the last one puts it out of order. Answering
    // No keeps it at index 2 for the checks that follow.
    hooks.answer = QMessageBox::No;
    d.period_widgets[2]->start_clear_button->click();
    EXPECT_TRUE(project.calendar_periods[2]["start_date"].is_null());
    const int asked = static_cast<int>(hooks.questions.size());
    d.period_widgets[2]->start_clear_button->click();
    EXPECT_EQ(static_cast<int>(hooks.questions.size()), asked) << "already unset: no change";
}

// Opening the dialog must not lose data it cannot show. The bad start date and the unknown diagram
// "gone" appear as unset but stay in the record; the empty end date does become null, yet the
// project is not marked as modified.
TEST_F(PeriodsTest, AnUnreadableStoredDateShowsUnsetAndStaysStored) {
    project.calendar_periods = parse(R"([{"start_date": "1.4.2026", "end_date": "", "monday": "gone"}])");
    DiagramEditorDialog& d = open();
    CalendarPeriodAccordion* editor = d.period_widgets[0];
    EXPECT_EQ(editor->start_date_edit->text(), "未定義");
    EXPECT_EQ(project.calendar_periods[0]["start_date"], "1.4.2026");
    EXPECT_TRUE(project.calendar_periods[0]["end_date"].is_null()) << "an empty date is stored as null";
    EXPECT_EQ(editor->combo_boxes["monday"]->currentText(), "未設定");
    EXPECT_EQ(project.calendar_periods[0]["monday"], "gone") << "shown, not changed";
    EXPECT_EQ(window.modified_count, 0);
}

TEST(PeriodDateEdit, ThePopupTurnsToTodayAndLeavesAnUnsetDateUnset) {
    PeriodDateEdit edit;
    edit.show();
    ASSERT_TRUE(edit.is_unset());
    EXPECT_EQ(edit.text(), "未定義");
    EXPECT_TRUE(edit.stored_value().is_null());
    int changes = 0;
    // Counts date changes, so a date that was set and then unset again while the pop-up was open
    // would be noticed too.
    QObject::connect(&edit, &QDateEdit::dateChanged, [&] { ++changes; });
    QCalendarWidget* calendar = edit.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->window()->show();
    // Lets the show event and anything queued by it run before the shown page is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    calendar->window()->hide();
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit.is_unset());
    EXPECT_EQ(changes, 0);

    // With a date set the pop-up stays on that date's month.
    edit.setDate(QDate(2030, 2, 3));
    // The test shows the calendar window directly, so it picks the page itself; the check is that
    // showing the pop-up does not turn it back to today.
    calendar->setCurrentPage(2030, 2);
    calendar->window()->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(calendar->yearShown(), 2030);
    calendar->window()->hide();
    EXPECT_EQ(edit.stored_value(), "2030-02-03");
}

} // namespace
