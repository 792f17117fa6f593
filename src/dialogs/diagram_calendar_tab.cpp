// The calendar tab of DiagramEditorDialog: the month calendar with its
// details, the date exceptions and the calendar periods.

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/calendar_widget.h"
#include "dialogs/diagram.h"
#include "dialogs/editor_support.h"

namespace {

// Year, month and day are zero-padded and in that order, so dates in this format compare as plain
// strings in time order: "2024-09-30" < "2024-10-01". The period sort and the overlap check rely
// on this and never parse the dates.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// A start that is missing, null or empty reads as UNSET_PERIOD_START, so sorting and overlap
// checks can compare strings without a special case for open periods.
std::string period_start(const Json& period) {
    const std::string* text = jsonutil::find_string(period, "start_date");
    return text && !text->empty() ? *text : UNSET_PERIOD_START;
}

// The counterpart for the end: a record fresh from _on_add_period has a null end_date and so reads
// as UNSET_PERIOD_END here.
std::string period_end(const Json& period) {
    const std::string* text = jsonutil::find_string(period, "end_date");
    return text && !text->empty() ? *text : UNSET_PERIOD_END;
}

// Tells three cases apart: no id at all, an id without a record in project.diagrams (shown raw, as
// when the calendar still names a deleted diagram), and a known diagram shown by its display name.
QString default_label_text(const QuorelProject& project, const std::optional<std::string>& id) {
    if (!id)
        return QStringLiteral("未設定");
    if (!jsonutil::find(project.diagrams, *id))
        return QString::fromStdString(*id);
    return diagram_display_name(project, *id);
}

} // namespace

// Creates the widgets that the other methods reach through members. The combo and the detail
// labels stay empty here; _refresh_calendar_tab fills them. The signals are connected last, so
// nothing done while building reaches a slot.
QWidget* DiagramEditorDialog::build_calendar_tab() {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setProperty("class", "scroll_content");
    content->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(15);

    auto* top = new QHBoxLayout();
    top->setSpacing(15);
    // The calendar gets the address of the same holiday_sets that _update_calendar_details passes
    // to get_diagram_for_date, so both work from one set of holidays.
    calendar_widget = new DiagramCalendarWidget(m_project, content, &holiday_sets);
    // At its natural size: expanded period editors make the area scroll
    // instead of squeezing the month.
    calendar_widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    top->addWidget(calendar_widget);
    auto* details = new QVBoxLayout();
    details->setContentsMargins(0, 5, 0, 5);
    details->setSpacing(8);
    selection_label = new QLabel(content);
    QFont bold = selection_label->font();
    bold.setBold(true);
    selection_label->setFont(bold);
    details->addWidget(selection_label);
    cal_diag_combo = new QComboBox(content);
    details->addWidget(cal_diag_combo);
    details->addSpacing(10);
    auto* default_heading = new QLabel(QStringLiteral("指定しない場合のダイヤ:"), content);
    default_heading->setStyleSheet(QStringLiteral("color: #555555;"));
    details->addWidget(default_heading);
    cal_default_diag_label = new QLabel(content);
    cal_default_diag_label->setStyleSheet(QStringLiteral("color: #555555; font-size: 13px; padding-left: 10px;"));
    details->addWidget(cal_default_diag_label);
    details->addStretch();
    // The calendar has a fixed size, so the stretch of 1 gives the remaining width to the details.
    top->addLayout(details, 1);
    column->addLayout(top);
    column->addSpacing(10);

    auto* heading = new QLabel(QStringLiteral("曜日別の所定ダイヤ:"), content);
    heading->setStyleSheet(QStringLiteral("font-size: 14px;"));
    column->addWidget(heading);
    // Holds the hint first and the period editors after it. It must be added to the column before
    // the first add_period_editor call, which takes the editors' parent from this layout's
    // parentWidget().
    m_period_area = new QVBoxLayout();
    m_period_area->setContentsMargins(0, 0, 0, 0);
    m_period_area->setSpacing(8);
    periods_hint_label = new QLabel(QStringLiteral("曜日別の所定ダイヤを設定するには運行区分を追加してください"), content);
    periods_hint_label->setStyleSheet(
        QStringLiteral("color: #888888; font-size: 13px; padding-top: 4px; padding-bottom: 4px;"));
    m_period_area->addWidget(periods_hint_label);
    column->addLayout(m_period_area);
    add_period_button = new QPushButton(QStringLiteral("期間別の運行区分を追加"), content);
    add_period_button->setFixedHeight(32);
    column->addWidget(add_period_button);
    sort_button = new QPushButton(QStringLiteral("運行区分を時系列順にソート"), content);
    sort_button->setProperty("class", "text_button");
    sort_button->setCursor(Qt::PointingHandCursor);
    column->addWidget(sort_button);
    column->addStretch();
    scroll->setWidget(content);

    connect(calendar_widget, &DiagramCalendarWidget::dates_selection_changed, this,
            &DiagramEditorDialog::_update_calendar_details);
    connect(cal_diag_combo, &QComboBox::currentIndexChanged, this, &DiagramEditorDialog::_on_cal_diag_combo_changed);
    connect(add_period_button, &QPushButton::clicked, this, &DiagramEditorDialog::_on_add_period);
    connect(sort_button, &QPushButton::clicked, this, &DiagramEditorDialog::_sort_periods);
    return scroll;
}

// The combo is refilled before the details are updated, because the details look up the shared
// exception among the combo's items.
void DiagramEditorDialog::_refresh_calendar_tab() {
    _populate_cal_diag_combo();
    for (CalendarPeriodAccordion* editor : period_widgets)
        editor->refresh_combos();
    calendar_widget->updateCells();
    _update_calendar_details();
}

void DiagramEditorDialog::_populate_cal_diag_combo() {
    // Clearing and refilling would otherwise emit currentIndexChanged, and
    // _on_cal_diag_combo_changed would write the passing selection into the exceptions of the
    // selected dates.
    const QSignalBlocker blocker(cal_diag_combo);
    const QVariant current = cal_diag_combo->currentData();
    cal_diag_combo->clear();
    // This item carries no data, and the invalid QVariant is what marks "no exception" in
    // _on_cal_diag_combo_changed. It has to stay at index 0, which this method and
    // _update_calendar_details use as the fallback.
    cal_diag_combo->addItem(QStringLiteral("指定しない"));
    for (const Json& id : m_project.diagrams_order)
        if (id.is_string())
            cal_diag_combo->addItem(diagram_display_name(m_project, id.get<std::string>()),
                                    QString::fromStdString(id.get<std::string>()));
    // The previous choice is found again by id, since renaming or reordering diagrams changes
    // texts and positions. If its diagram is gone, findData gives -1 and the selection falls back
    // to index 0.
    const int index = current.isValid() ? cal_diag_combo->findData(current) : -1;
    cal_diag_combo->setCurrentIndex(index >= 0 ? index : 0);
}

// Derives the heading, the combo and the default label from the selected dates and writes nothing
// to the project. With no date selected, the heading counts 0, the combo shows index 0 and the
// default reads as unset.
void DiagramEditorDialog::_update_calendar_details() {
    const std::set<QDate>& dates = calendar_widget->selected_dates;
    if (dates.size() == 1)
        selection_label->setText(dates.begin()->toString(kDateFormat) + QStringLiteral("のダイヤ:"));
    else
        selection_label->setText(QString::number(dates.size()) + QStringLiteral("件の日付に対応するダイヤ"));

    // Exceptions: one shared value (no exception counts as one) or none at all.
    std::optional<std::optional<std::string>> shared_exception;
    // The outer optional tells whether a date has been read yet, the inner one whether that date
    // has a value. With "d1" on the first date and no exception on the second, the second compares
    // nullopt with "d1" and the flag is set.
    bool exceptions_differ = false;
    std::optional<std::optional<std::string>> shared_default;
    bool defaults_differ = false;
    for (const QDate& date : dates) {
        const QString text = date.toString(kDateFormat);
        const std::string* exception = jsonutil::find_string(m_project.date_exceptions, text.toStdString());
        const std::optional<std::string> e = exception ? std::optional<std::string>(*exception) : std::nullopt;
        if (!shared_exception)
            shared_exception = e;
        else if (*shared_exception != e)
            exceptions_differ = true;
        const std::optional<std::string> d = get_diagram_for_date(m_project, text, true, &holiday_sets);
        if (!shared_default)
            shared_default = d;
        else if (*shared_default != d)
            defaults_differ = true;
    }
    {
        // Setting the index by code must not count as a choice by the user: the slot would write
        // to the project and then call this method again.
        const QSignalBlocker blocker(cal_diag_combo);
        if (exceptions_differ) {
            // Index -1 leaves the combo blank for mixed exceptions. The slot ignores negative
            // indexes, so the differing values stay as they are until the user picks an item.
            cal_diag_combo->setCurrentIndex(-1);
        } else {
            int index = 0;
            // An id that the combo does not list gives -1, which max turns into index 0; the
            // stored exception is not touched by that.
            if (shared_exception && *shared_exception)
                index = std::max(0, cal_diag_combo->findData(QString::fromStdString(**shared_exception)));
            cal_diag_combo->setCurrentIndex(index);
        }
    }
    if (defaults_differ)
        cal_default_diag_label->setText(QStringLiteral("複数種類のダイヤ"));
    else
        cal_default_diag_label->setText(
            default_label_text(m_project, shared_default ? *shared_default : std::nullopt));
}

// Applies the chosen item to all selected dates at once: an item with an id stores it as the
// exception, the item without data removes the date's entry.
void DiagramEditorDialog::_on_cal_diag_combo_changed() {
    const int index = cal_diag_combo->currentIndex();
    if (index < 0)
        return;
    const QVariant data = cal_diag_combo->itemData(index);
    for (const QDate& date : calendar_widget->selected_dates) {
        const std::string key = date.toString(kDateFormat).toStdString();
        if (data.isValid())
            m_project.date_exceptions[key] = data.toString().toStdString();
        else
            m_project.date_exceptions.erase(key);
    }
    // This comes back to the combo through _update_calendar_details, whose signal blocker keeps
    // the slot from running again.
    _on_calendar_changed();
}

// The common end of every calendar edit in this class; it expects the project data to be changed
// already, as the cells and details are read from it anew.
void DiagramEditorDialog::_on_calendar_changed() {
    calendar_widget->updateCells();
    _update_calendar_details();
    editor_support::mark_modified(this);
}

// Used after period edits. A moved date can create or clear an overlap in other periods too, so
// all warnings are recomputed, not just those of the edited one.
void DiagramEditorDialog::_on_period_changed() {
    _check_period_overlaps();
    _on_calendar_changed();
}

// Has to follow each change in the number of editors: the hint stands in for an empty list, and
// sorting has an effect only from two periods on.
void DiagramEditorDialog::_update_periods_ui_state() {
    periods_hint_label->setVisible(period_widgets.empty());
    sort_button->setEnabled(period_widgets.size() >= 2);
}

// Keeps period_widgets[i] as the editor of calendar_periods[i]. The editor goes to the end of both
// the layout and the vector, so callers must add in index order, with the record already in the
// array. Hint and sort button are left to the caller.
CalendarPeriodAccordion* DiagramEditorDialog::add_period_editor(int index) {
    auto* editor = new CalendarPeriodAccordion(this, m_project, index, m_period_area->parentWidget());
    m_period_area->addWidget(editor);
    period_widgets.push_back(editor);
    return editor;
}

void DiagramEditorDialog::_rebuild_period_accordions() {
    // An editor may be the one whose handler is running (the sort question).
    for (CalendarPeriodAccordion* editor : period_widgets) {
        // deleteLater acts only once control is back in the event loop, so the old editor is taken
        // out of the layout and hidden now; otherwise it would still show beside the new ones.
        m_period_area->removeWidget(editor);
        editor->hide();
        editor->deleteLater();
    }
    // Emptied before the new editors are added, so that indexes start at 0 again and the overlap
    // check below does not touch editors awaiting deletion.
    period_widgets.clear();
    if (m_project.calendar_periods.is_array())
        for (std::size_t i = 0; i < m_project.calendar_periods.size(); ++i)
            add_period_editor(static_cast<int>(i));
    _update_periods_ui_state();
    _check_period_overlaps();
}

// Removes the record and its editor together, as both share one position. An editor no longer in
// the list is ignored, so a repeated call cannot delete a second record.
void DiagramEditorDialog::_remove_period_accordion(CalendarPeriodAccordion* editor) {
    auto it = std::find(period_widgets.begin(), period_widgets.end(), editor);
    if (it == period_widgets.end())
        return;
    // Taken before the erase below, which invalidates the iterator.
    const auto position = static_cast<std::size_t>(it - period_widgets.begin());
    Json& periods = m_project.calendar_periods;
    if (periods.is_array() && position < periods.size())
        periods.erase(position);
    period_widgets.erase(it);
    // Later records have moved down by one. After removing position 1 of three, the editor that
    // had index 2 is now at 1 and must be told so before _on_period_changed asks it for its
    // period.
    for (std::size_t i = position; i < period_widgets.size(); ++i)
        period_widgets[i]->set_period_index(static_cast<int>(i));
    m_period_area->removeWidget(editor);
    editor->hide();
    editor->deleteLater();
    _update_periods_ui_state();
    _on_period_changed();
}

// Proposes a start that continues the last period in list order: an end of "2025-03-31" gives
// 2025-04-01. Without a valid end date there, the new period starts today.
void DiagramEditorDialog::_on_add_period() {
    QDate start = QDate::currentDate();
    const Json& periods = m_project.calendar_periods;
    if (periods.is_array() && !periods.empty()) {
        const std::string* end = jsonutil::find_string(periods.back(), "end_date");
        const QDate end_date = end ? QDate::fromString(QString::fromStdString(*end), kDateFormat) : QDate();
        // Past the editors' last date the day after could not be shown.
        if (end_date.isValid() && end_date.addDays(1) <= QDate(2200, 12, 31))
            start = end_date.addDays(1);
    }
    Json record = Json::object();
    record["start_date"] = start.toString(kDateFormat).toStdString();
    record["end_date"] = nullptr;
    // The record gets a key for every entry of DAYS_OF_WEEK, with null meaning that no diagram is
    // chosen yet.
    for (const DayOfWeek& day : DAYS_OF_WEEK)
        record[day.key] = nullptr;
    if (!m_project.calendar_periods.is_array())
        m_project.calendar_periods = Json::array();
    m_project.calendar_periods.push_back(std::move(record));
    // The index is the position of the record just pushed, so this must come after push_back.
    add_period_editor(static_cast<int>(m_project.calendar_periods.size()) - 1);
    _update_periods_ui_state();
    _on_period_changed();
}

void DiagramEditorDialog::_sort_periods() {
    Json& periods = m_project.calendar_periods;
    if (periods.is_array()) {
        auto& list = periods.get_ref<Json::array_t&>();
        // Stable, so periods with the same start keep their relative order; those without a start
        // sort by UNSET_PERIOD_START.
        std::stable_sort(list.begin(), list.end(),
                         [](const Json& a, const Json& b) { return period_start(a) < period_start(b); });
    }
    // Sorting moves the records under the editors, whose indexes would now name other periods, so
    // all editors are built anew.
    _rebuild_period_accordions();
    _on_period_changed();
}

// Compares neighbours only, which is enough to prove the whole list ordered; equal starts count as
// in order. If the user declines to sort, the list keeps its order and the change is still
// processed.
void DiagramEditorDialog::_on_period_start_date_modified() {
    const Json& periods = m_project.calendar_periods;
    bool in_order = true;
    for (std::size_t i = 0; periods.is_array() && i + 1 < periods.size(); ++i)
        if (period_start(periods[i]) > period_start(periods[i + 1]))
            in_order = false;
    if (!in_order) {
        const auto answer = dialog_hooks::question(
            {this, QStringLiteral("確認"),
             QStringLiteral("期間別運行区分の並び順が時系列順になっていません。\n運行区分を期間の時系列順にソートしますか？"),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes});
        if (answer == QMessageBox::Yes) {
            // Sorting already ends in _on_period_changed, hence the return. It also replaces the
            // editors, including one that may have led here.
            _sort_periods();
            return;
        }
    }
    _on_period_changed();
}

// Sets or clears the warning of every editor by comparing its period with all others. An editor
// without a period gets an empty warning.
void DiagramEditorDialog::_check_period_overlaps() {
    const Json& periods = m_project.calendar_periods;
    for (std::size_t i = 0; i < period_widgets.size(); ++i) {
        const Json* p = period_widgets[i]->period();
        bool overlaps = false;
        if (p && periods.is_array()) {
            const std::string s = period_start(*p);
            const std::string e = period_end(*p);
            for (std::size_t j = 0; j < periods.size() && !overlaps; ++j) {
                // The period recognises itself by address, so period() has to point into
                // calendar_periods and not at a copy. Two separate records with equal dates still
                // count as overlapping.
                if (&periods[j] == p)
                    continue;
                // Both ends belong to the period. One ending "2025-03-31" and another starting
                // that day overlap, since the string is not less than itself; with a start of
                // "2025-04-01" they are apart.
                const bool apart = e < period_start(periods[j]) || period_end(periods[j]) < s;
                overlaps = !apart;
            }
        }
        period_widgets[i]->warning_label->setText(overlaps ? QStringLiteral("指定された期間が他の期間と重複しています")
                                                           : QString());
    }
}
