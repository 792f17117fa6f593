/*
 * Paints each day of a month grid in the colour of the diagram resolved for that date, and turns
 * mouse events on the grid into a set of selected dates. An event filter on the viewport of the
 * table inside QCalendarWidget finds the date under the pointer, changes the set and the anchor,
 * then signals the change and repaints. Painting reads the same set, so a change to it shows only
 * after updateCells.
 */
#include "dialogs/calendar_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTimer>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/editor_support.h"

CalendarCellColors calendar_cell_colors(const QuorelProject& project, const std::optional<std::string>& diagram_id,
                                        bool in_shown_month) {
    if (diagram_id) {
        const Json* diagram = jsonutil::find_object(project.diagrams, *diagram_id);
        const Json* stored = diagram ? jsonutil::find(*diagram, "background_color") : nullptr;
        const QColor fill = editor_support::stored_color(stored, "");
        if (fill.isValid()) {
            // The weights add up to 1000, so the result lies between 0 and 255. Pure yellow gives
            // 225.93 and gets black text; pure blue gives 29.07 and gets white.
            const double luminance = (299.0 * fill.red() + 587.0 * fill.green() + 114.0 * fill.blue()) / 1000.0;
            return {fill, luminance > 128.0 ? QColor(Qt::black) : QColor(Qt::white)};
        }
    }
    if (in_shown_month)
        return {QColor(Qt::white), QColor(Qt::black)};
    return {QColor(QStringLiteral("#f7f7f7")), QColor(QStringLiteral("#aaaaaa"))};
}

DiagramCalendarWidget::DiagramCalendarWidget(const QuorelProject& project, QWidget* parent,
                                             HolidayCache* holiday_sets)
    : QCalendarWidget(parent), m_project(project), m_holiday_sets(holiday_sets) {
    setGridVisible(true);
    // date_at reads a table column as a weekday, so a column of week numbers would shift its dates
    // by a day.
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QDate today = selectedDate();
    selected_dates.insert(today);
    _anchor_date = today;
    // This is the object name Qt gives its inner table. Without the table, date_at finds nothing
    // and eventFilter hands its events to the base class.
    m_view = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    if (m_view)
        m_view->viewport()->installEventFilter(this);
    // Painting follows the shown month at the next turn, once the page is set.
    connect(this, &QCalendarWidget::currentPageChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { updateCells(); }); });
}

QDate DiagramCalendarWidget::date_at_cell(int year, int month, Qt::DayOfWeek first_day_of_week, int row,
                                          int column) {
    const QDate first(year, month, 1);
    if (!first.isValid())
        return QDate();
    // The offset is the number of days shown before the 1st. With Sunday (7) first, a month
    // starting on Wednesday (3) has 3; one starting on Sunday gives 0, which becomes 7, so its 1st
    // moves to row 1.
    int offset = (first.dayOfWeek() - static_cast<int>(first_day_of_week) + 7) % 7;
    if (offset == 0)
        offset = 7;
    return first.addDays(static_cast<qint64>(row) * 7 + column - offset);
}

std::optional<QDate> DiagramCalendarWidget::date_at(const QPoint& viewport_pos) const {
    if (!m_view)
        return std::nullopt;
    const QModelIndex index = m_view->indexAt(viewport_pos);
    // The model's first row holds the weekday names.
    const int header_rows = horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    if (!index.isValid() || index.row() < header_rows || index.column() > 6)
        return std::nullopt;
    const QDate date = date_at_cell(yearShown(), monthShown(), firstDayOfWeek(), index.row() - header_rows,
                                    index.column());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void DiagramCalendarWidget::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    // Resolution goes by the text, which is what the calendar stores.
    const std::optional<std::string> diagram_id =
        get_diagram_for_date(m_project, date.toString(QStringLiteral("yyyy-MM-dd")), false, m_holiday_sets);
    const bool in_month = date.year() == yearShown() && date.month() == monthShown();
    const CalendarCellColors colors = calendar_cell_colors(m_project, diagram_id, in_month);
    painter->save();
    painter->fillRect(rect, colors.fill);
    // Inset by one pixel, the 2 pixel frame stays inside the cell. The tint is translucent, so the
    // diagram's colour shows through, and the day number is drawn last, on top of it.
    if (selected_dates.count(date)) {
        painter->setPen(QPen(QColor(QStringLiteral("#0066cc")), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
        painter->fillRect(rect, QColor(0, 102, 204, 50));
    }
    painter->setPen(colors.text);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
}

void DiagramCalendarWidget::select_range(const QDate& a, const QDate& b) {
    const QDate from = std::min(a, b);
    const QDate to = std::max(a, b);
    // The range replaces the whole selection, dates added by Ctrl-click included. Both ends belong
    // to it, and either may be the later one.
    selected_dates.clear();
    for (QDate d = from; d.isValid() && d <= to; d = d.addDays(1))
        selected_dates.insert(d);
}

// Call it after changing selected_dates, so that listeners see the new set. A date of a
// neighbouring month also turns the page.
void DiagramCalendarWidget::finish_selection_change(const QDate& date) {
    setSelectedDate(date);
    Q_EMIT dates_selection_changed();
    updateCells();
}

bool DiagramCalendarWidget::eventFilter(QObject* watched, QEvent* event) {
    if (!m_view || watched != m_view->viewport())
        return QCalendarWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second of two quick clicks arrives as a double click; treated as a press, it still
    // toggles with Ctrl.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const std::optional<QDate> date = date_at(mouse->position().toPoint());
        if (!date)
            break;
        const Qt::KeyboardModifiers modifiers = mouse->modifiers();
        if (modifiers & Qt::ControlModifier) {
            // The last selected date is not taken out: inserting it again changes nothing, so the
            // selection does not become empty here.
            if (selected_dates.count(*date) && selected_dates.size() > 1)
                selected_dates.erase(*date);
            else
                selected_dates.insert(*date);
            _anchor_date = *date;
        } else if (modifiers & Qt::ShiftModifier) {
            select_range(_anchor_date, *date);
        } else {
            selected_dates = {*date};
            _anchor_date = *date;
        }
        _is_mouse_down = true;
        finish_selection_change(*date);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_is_mouse_down || !(mouse->buttons() & Qt::LeftButton))
            break;
        // The range is rebuilt from the anchor on each move, so dragging back shrinks it; outside
        // the day cells it stays as it was.
        if (const std::optional<QDate> date = date_at(mouse->position().toPoint())) {
            select_range(_anchor_date, *date);
            finish_selection_change(*date);
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        _is_mouse_down = false;
        return true;
    default:
        break;
    }
    return QCalendarWidget::eventFilter(watched, event);
}
