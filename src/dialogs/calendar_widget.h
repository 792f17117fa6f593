#pragma once

#include <optional>
#include <set>
#include <string>

#include <QCalendarWidget>
#include <QColor>
#include <QDate>

#include "dialogs/calendar.h"

class QTableView;
class QuorelProject;

// The fill and text colour of a day cell showing the given diagram (none, or
// one that is no diagram with a readable colour, gives the plain look).
struct CalendarCellColors {
    QColor fill;
    QColor text;
};
CalendarCellColors calendar_cell_colors(const QuorelProject& project, const std::optional<std::string>& diagram_id,
                                        bool in_shown_month);

// The month calendar of the operating calendar: each day cell coloured by the
// diagram that runs on it, and a selection of any number of dates made with
// the mouse (click, Ctrl-click, Shift-click, drag).
class DiagramCalendarWidget : public QCalendarWidget {
    Q_OBJECT
public:
    DiagramCalendarWidget(const QuorelProject& project, QWidget* parent, HolidayCache* holiday_sets);

    // Repaints every day cell; the editors call it after changes the cells show.
    using QCalendarWidget::updateCells;

    // The date shown in a cell of the date grid of a month: `row` counts the
    // six week rows from 0, `column` the days from the first day of the week.
    // The first row always shows days of the previous month.
    static QDate date_at_cell(int year, int month, Qt::DayOfWeek first_day_of_week, int row, int column);

    // The date of the day cell under a position of the date grid's viewport,
    // none for the weekday row and outside the cells.
    std::optional<QDate> date_at(const QPoint& viewport_pos) const;
    QTableView* table_view() const { return m_view; }

    std::set<QDate> selected_dates;
    QDate _anchor_date;
    bool _is_mouse_down = false;

Q_SIGNALS:
    void dates_selection_changed();

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select_range(const QDate& a, const QDate& b);
    void finish_selection_change(const QDate& date);

    const QuorelProject& m_project;
    HolidayCache* m_holiday_sets;
    QTableView* m_view = nullptr;
};
