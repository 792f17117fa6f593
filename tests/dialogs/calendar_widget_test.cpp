/*
 * Checks how the diagram calendar colours its cells, turns mouse input into a set of selected
 * dates, and describes that set beside the calendar in the editor. The colour cases call a plain
 * function on a project. The widget cases send press, move and release events to the table's
 * viewport and read selected_dates back, so a step often builds on the selection and anchor left
 * by the step before. The details cases use no mouse: they assign selected_dates themselves and
 * then ask the dialog to refresh its labels and combo.
 */
#include <optional>
#include <set>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include "core/project.h"
#include "dialogs/calendar_widget.h"
#include "dialogs/diagram.h"
#include "editor_fixture.h"
#include "test_support.h"

namespace {

using editor_fixture::send_mouse;
using test_support::parse;

// The diagrams cover a grey on either side of the black-or-white text limit, a colour given by
// name, and strings that yield no colour. "odd", "named" and "blank" also lack a diagram_name.
QuorelProject coloured_project() {
    QuorelProject project;
    project.diagrams = parse(R"({
        "wd": {"diagram_id": "wd", "diagram_name": "平日", "background_color": "#808080"},
        "hol": {"diagram_id": "hol", "diagram_name": "休日", "background_color": "#818181"},
        "odd": {"diagram_id": "odd", "background_color": "red\" size=\"7"},
        "named": {"diagram_id": "named", "background_color": "red"},
        "blank": {"diagram_id": "blank", "background_color": ""}})");
    project.diagrams_order = parse(R"(["wd", "hol", "odd", "named", "blank"])");
    return project;
}

TEST(CalendarCellColors, FillAndTextByTheDiagramsColour) {
    const QuorelProject project = coloured_project();
    struct Case {
        std::optional<std::string> diagram;
        bool in_month;
        const char* fill;
        const char* text;
    };
    // In a grey the three channels are equal, so its luminance is the channel value: 0x80 is 128
    // and 0x81 is 129, one on each side of the limit. "gone" is not among the project's diagrams
    // and must look the same as having no diagram.
    const Case cases[] = {
        {"wd", true, "#808080", "#ffffff"},   // luminance exactly 128: white text
        {"hol", false, "#818181", "#000000"}, // above 128: black, also outside the month
        {"named", true, "#ff0000", "#ffffff"},
        {"odd", true, "#ffffff", "#000000"},  // not a colour: the plain look
        {"blank", false, "#f7f7f7", "#aaaaaa"},
        {"gone", true, "#ffffff", "#000000"},
        {std::nullopt, true, "#ffffff", "#000000"},
        {std::nullopt, false, "#f7f7f7", "#aaaaaa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagram.value_or("(none)") + (c.in_month ? " in month" : " outside"));
        const CalendarCellColors colors = calendar_cell_colors(project, c.diagram, c.in_month);
        // QColor::name() gives lower-case #rrggbb, which is why the colour stored as "red" is
        // expected as #ff0000.
        EXPECT_EQ(colors.fill.name(), c.fill);
        EXPECT_EQ(colors.text.name(), c.text);
    }
}

// The calendar is constructed from project and the address of cache, and members are initialised
// in declaration order. Both must therefore stay declared above calendar, which also keeps them
// alive until it is destroyed.
class CalendarWidgetTest : public ::testing::Test {
protected:
    // A QCalendarWidget opens on the current month, so the page is set to June 2025 to make the
    // cell positions below independent of today's date.
    CalendarWidgetTest() : calendar(project, nullptr, &cache) {
        calendar.resize(420, 320);
        calendar.show();
        calendar.setCurrentPage(2025, 6);
    }

    // Item views receive their mouse events through the viewport, and visualRect() answers in
    // viewport coordinates, so the events have to be sent here and not to the table itself.
    QWidget* viewport() { return calendar.table_view()->viewport(); }

    // The centre of the day cell in week row `row` (0-5) and column `column`.
    QPoint cell(int row, int column) {
        // Row 0 of the model holds the weekday names, hence row + 1: cell(0, 0) is model row 1,
        // column 0.
        return calendar.table_view()->visualRect(calendar.table_view()->model()->index(row + 1, column)).center();
    }

    // Sends a press and a release on the same cell. The held buttons differ as in Qt's own events:
    // the press already counts the left button as held, the release no longer does.
    void click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send_mouse(viewport(), QEvent::MouseButtonPress, cell(row, column), Qt::LeftButton, Qt::LeftButton,
                   modifiers);
        send_mouse(viewport(), QEvent::MouseButtonRelease, cell(row, column), Qt::LeftButton, Qt::NoButton,
                   modifiers);
    }

    // The result is ordered and free of duplicates, so comparing it with selected_dates does not
    // depend on the order of the clicks.
    std::set<QDate> dates(std::initializer_list<const char*> texts) {
        std::set<QDate> result;
        for (const char* t : texts)
            result.insert(QDate::fromString(QString::fromLatin1(t), Qt::ISODate));
        return result;
    }

    QuorelProject project = coloured_project();
    HolidayCache cache;
    DiagramCalendarWidget calendar;
};

// Each cell maps to the day number it shows, whichever day begins the week.
TEST_F(CalendarWidgetTest, EveryCellSelectsTheDateItShowsWithSundayAndMondayFirstLocales) {
    struct Case {
        QLocale locale;
        int year, month;
        const char* first_cell;
    };
    // A month that begins on the week's first day is still preceded by a full week of the month
    // before: 1 June 2025 is a Sunday, so with Sunday first the top left cell is 25 May. 1 October
    // 2025 is a Wednesday, so only 28 to 30 September come before it.
    const Case cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), 2025, 6, "2025-05-25"},  // June begins on a Sunday
        {QLocale(QLocale::Japanese, QLocale::Japan), 2025, 10, "2025-09-28"},
        {QLocale(QLocale::German, QLocale::Germany), 2025, 9, "2025-08-25"},  // September begins on a Monday
        {QLocale(QLocale::German, QLocale::Germany), 2025, 6, "2025-05-26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + std::to_string(c.month));
        calendar.setLocale(c.locale);
        calendar.setFirstDayOfWeek(c.locale.firstDayOfWeek());
        calendar.setCurrentPage(c.year, c.month);
        const QDate first = QDate::fromString(QString::fromLatin1(c.first_cell), Qt::ISODate);
        EXPECT_EQ(DiagramCalendarWidget::date_at_cell(c.year, c.month, calendar.firstDayOfWeek(), 0, 0), first);
        for (int row = 0; row < 6; ++row)
            for (int column = 0; column < 7; ++column) {
                // Dates run on without a gap over the 42 cells. For June 2025 with Sunday first,
                // row 5, column 6 is 25 May plus 41 days, 5 July.
                const QDate expected = first.addDays(row * 7 + column);
                const QString shown =
                    calendar.table_view()->model()->index(row + 1, column).data(Qt::DisplayRole).toString();
                // The shown number gives the day but not the month; the selected date checked
                // after the click settles that.
                ASSERT_EQ(shown.toInt(), expected.day()) << row << "," << column;
                click(row, column);
                ASSERT_EQ(calendar.selected_dates, std::set<QDate>{expected});
                // A click on a day of a neighbouring month turns the page, after which the same
                // cell would stand for another date. The page is put back before the next cell is
                // tried.
                calendar.setCurrentPage(c.year, c.month);
            }
    }
}

TEST_F(CalendarWidgetTest, ClicksWithCtrlAndShiftAndDragsSelect) {
    calendar.setFirstDayOfWeek(Qt::Sunday);
    int signals = 0;
    QObject::connect(&calendar, &DiagramCalendarWidget::dates_selection_changed, [&] { ++signals; });
    // June 2025: row 1 is 1-7 June.
    click(1, 2);
    EXPECT_EQ(calendar.selected_dates, dates({"2025-06-03"}));
    EXPECT_EQ(calendar.selectedDate(), QDate(2025, 6, 3));
    click(1, 2, Qt::ControlModifier);
    EXPECT_EQ(calendar.selected_dates, dates({"2025-06-03"})) << "the only selected date stays";
    click(2, 0, Qt::ControlModifier);
    // Ctrl together with Shift acts as Ctrl alone: only the 12th joins the 8th, not the days
    // between them.
    click(2, 4, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(calendar.selected_dates, dates({"2025-06-03", "2025-06-08", "2025-06-12"}));
    click(1, 2, Qt::ControlModifier);
    EXPECT_EQ(calendar.selected_dates, dates({"2025-06-08", "2025-06-12"})) << "deselected among others";
    // Shift: from the last Ctrl-clicked date (the anchor, also when that click deselected it).
    click(1, 5, Qt::ShiftModifier);
    // The range from the 3rd to the 6th replaces the 8th and 12th instead of adding to them.
    EXPECT_EQ(calendar.selected_dates, dates({"2025-06-03", "2025-06-04", "2025-06-05", "2025-06-06"}));
    click(1, 0, Qt::ShiftModifier);
    // 1 to 3 June are three dates. Had the previous Shift-click moved the anchor to the 6th, there
    // would be six.
    EXPECT_EQ(calendar.selected_dates.size(), 3u) << "backwards; the anchor stayed on the 3rd";
    EXPECT_EQ(*calendar.selected_dates.begin(), QDate(2025, 6, 1));

    // A drag from the 10th to the 17th replaces everything gathered before.
    click(2, 1, Qt::ControlModifier);
    // The pointer jumps from the 10th to the 16th and then to the 17th, with no move over the days
    // between. Eight selected dates therefore show that the range is filled in, not merely the
    // cells the pointer touched.
    send_mouse(viewport(), QEvent::MouseButtonPress, cell(2, 2), Qt::LeftButton, Qt::LeftButton);
    send_mouse(viewport(), QEvent::MouseMove, cell(3, 1), Qt::NoButton, Qt::LeftButton);
    send_mouse(viewport(), QEvent::MouseMove, cell(3, 2), Qt::NoButton, Qt::LeftButton);
    send_mouse(viewport(), QEvent::MouseButtonRelease, cell(3, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(calendar.selected_dates.size(), 8u);
    EXPECT_EQ(*calendar.selected_dates.begin(), QDate(2025, 6, 10));
    EXPECT_EQ(*calendar.selected_dates.rbegin(), QDate(2025, 6, 17));
    // After the release a move selects nothing.
    send_mouse(viewport(), QEvent::MouseMove, cell(4, 3), Qt::NoButton, Qt::NoButton);
    // The move went to 25 June; a drag still in progress would have grown the selection to 16
    // dates.
    EXPECT_EQ(calendar.selected_dates.size(), 8u);
    // Only a lower bound, so the exact number of signals per mouse event is left open.
    EXPECT_GT(signals, 8);

    // The weekday row takes no part.
    const QPoint header = calendar.table_view()->visualRect(calendar.table_view()->model()->index(0, 3)).center();
    send_mouse(viewport(), QEvent::MouseButtonPress, header, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(calendar.selected_dates.size(), 8u);
}

TEST_F(CalendarWidgetTest, ADateInTheNextMonthTurnsThePage) {
    calendar.setFirstDayOfWeek(Qt::Sunday);
    click(5, 3);  // 2 July 2025
    EXPECT_EQ(calendar.selected_dates, dates({"2025-07-02"}));
    EXPECT_EQ(calendar.monthShown(), 7);
}

// The grid of December 9999 runs on into the year 10000, and that of January of year 1 starts in
// the year before, which QDate counts as -1 because it has no year 0.
TEST_F(CalendarWidgetTest, PagesToTheFarEndsPaintWithoutFailing) {
    // The period is open at both ends, so it contains these far dates too, and it has no keys at
    // all for Tuesday to Saturday.
    project.calendar_periods = parse(R"([{"start_date": null, "end_date": null, "sunday": "wd", "monday": "hol"}])");
    for (auto [year, month] : {std::pair{9999, 12}, std::pair{4524, 3}, std::pair{1, 1}, std::pair{-10, 5}}) {
        SCOPED_TRACE(year);
        calendar.setCurrentPage(year, month);
        // grab() renders the widget at once, so the cells are painted inside this call and not in
        // some later event.
        EXPECT_FALSE(calendar.grab().isNull());
    }
}

// ---------------------------------------------------------------------------
// The details beside the calendar, in the editor.

class CalendarDetailsTest : public ::testing::Test {
protected:
    // The week of 11 May 2026 gives different outcomes: Thursday the 14th names an id that is no
    // diagram, Friday the 15th is null, and the 12th and 13th carry exceptions. The dialog is left
    // to the tests, which create it once the project is filled.
    CalendarDetailsTest() {
        project.diagrams = parse(R"({"wd": {"diagram_id": "wd", "diagram_name": "平日"},
                                     "hol": {"diagram_id": "hol"}})");
        project.diagrams_order = parse(R"(["wd", "hol"])");
        project.calendar_periods = parse(R"([{"start_date": "2026-04-01", "end_date": null, "sunday": "hol",
            "monday": "wd", "tuesday": "wd", "wednesday": "wd", "thursday": "gone", "friday": null, "saturday": "wd"}])");
        project.date_exceptions = parse(R"({"2026-05-12": "hol", "2026-05-13": "wd"})");
    }

    // Assigning the member sends no signal, so the details have to be refreshed by hand. The
    // dialog must exist before this is called.
    void select(std::initializer_list<QDate> list) {
        dialog->calendar_widget->selected_dates = std::set<QDate>(list);
        dialog->_update_calendar_details();
    }

    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
    // Declared last so that it is destroyed first, while the window and project it was given still
    // exist.
    std::unique_ptr<DiagramEditorDialog> dialog;
};

TEST_F(CalendarDetailsTest, LabelsAndTheExceptionCombo) {
    dialog = std::make_unique<DiagramEditorDialog>(&window, project);
    QComboBox* combo = dialog->cal_diag_combo;
    // Entry 0 stands for "no exception" and the diagrams follow in their order, so a diagram's
    // combo index is its list row plus one.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "指定しない");
    EXPECT_EQ(combo->itemText(1), "平日");
    EXPECT_EQ(combo->itemText(2), "hol") << "the id of a diagram without a name";

    struct Case {
        std::initializer_list<QDate> dates;
        const char* selection;
        const char* combo;
        const char* default_label;
    };
    // The combo shows the exceptions, the last label what applies without them. 12 May, a Tuesday,
    // has the exception "hol" but defaults to "wd". With several dates the combo is blank when
    // their exceptions differ: the 12th has one and the 19th none, though both default to "wd".
    // The 14th and 15th agree on having no exception, but their defaults differ.
    const Case cases[] = {
        {{QDate(2026, 5, 12)}, "2026-05-12のダイヤ:", "hol", "平日"},
        {{QDate(2026, 5, 6)}, "2026-05-06のダイヤ:", "指定しない", "hol"},  // a holiday: Sunday's entry
        {{QDate(2026, 5, 14)}, "2026-05-14のダイヤ:", "指定しない", "gone"},  // not a diagram: its bare id
        {{QDate(2026, 5, 15)}, "2026-05-15のダイヤ:", "指定しない", "未設定"},
        {{QDate(2026, 3, 2)}, "2026-03-02のダイヤ:", "指定しない", "未設定"},   // before every period
        {{QDate(2026, 5, 11), QDate(2026, 5, 13)}, "2件の日付に対応するダイヤ", "", "平日"},
        {{QDate(2026, 5, 14), QDate(2026, 5, 15)}, "2件の日付に対応するダイヤ", "指定しない", "複数種類のダイヤ"},
        {{QDate(2026, 5, 12), QDate(2026, 5, 19)}, "2件の日付に対応するダイヤ", "", "平日"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        select(c.dates);
        EXPECT_EQ(dialog->selection_label->text(), QString::fromUtf8(c.selection));
        EXPECT_EQ(combo->currentText(), QString::fromUtf8(c.combo));
        EXPECT_EQ(dialog->cal_default_diag_label->text(), QString::fromUtf8(c.default_label));
    }
    // Setting the combo from code can raise the same change signal as a choice by the user, so
    // refreshing the details must not be taken for an edit.
    EXPECT_EQ(window.modified_count, 0) << "showing writes nothing";
}

TEST_F(CalendarDetailsTest, ChoosingAnExceptionAppliesItToEverySelectedDate) {
    dialog = std::make_unique<DiagramEditorDialog>(&window, project);
    select({QDate(2026, 5, 12), QDate(2026, 5, 13), QDate(2026, 5, 14)});
    // The three dates hold "hol", "wd" and no exception, so no single entry fits.
    EXPECT_EQ(dialog->cal_diag_combo->currentIndex(), -1);
    dialog->cal_diag_combo->setCurrentIndex(1);
    EXPECT_EQ(project.date_exceptions,
              parse(R"({"2026-05-12": "wd", "2026-05-13": "wd", "2026-05-14": "wd"})"));
    // One choice counts as one modification, however many dates it covers.
    EXPECT_EQ(window.modified_count, 1);
    dialog->cal_diag_combo->setCurrentIndex(0);
    // Choosing entry 0 removes the dates from the object instead of storing null for them.
    EXPECT_EQ(project.date_exceptions, Json::object());
    EXPECT_EQ(dialog->cal_default_diag_label->text(), "複数種類のダイヤ");

    // The exception combo keeps its choice over a refill and follows renames.
    dialog->cal_diag_combo->setCurrentIndex(2);
    // Row 1 of the list is "hol", the diagram at combo index 2. The rename changes that entry's
    // text and must leave it the current one.
    dialog->diagram_list_widget->setCurrentRow(1);
    dialog->name_edit->setText("休日");
    EXPECT_EQ(dialog->cal_diag_combo->currentText(), "休日");
}

} // namespace
