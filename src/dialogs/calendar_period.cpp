/*
 * Shows one calendar period as a foldable panel with its two dates, a diagram choice per weekday
 * and a delete button. Each edit is written at once into the project's period record, found again
 * by position, and then reported to the dialog, or marked as a modification when there is none.
 * The widgets are filled before their signals are connected, and refilling the choices later
 * blocks signals, so that only real edits reach the record.
 */
#include "dialogs/calendar_period.h"

#include <cstddef>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/calendar.h"
#include "dialogs/diagram.h"
#include "dialogs/editor_support.h"
#include "dialogs/unset_date_edit.h"

namespace {

QString date_text(const Json& period, const char* key) {
    const QString text = QString::fromStdString(jsonutil::text_of(jsonutil::find(period, key)));
    return text.isEmpty() ? QStringLiteral("未定義") : text;
}

// Must hold before period() calls at(), which throws for a position past the end.
bool holds_position(const Json& periods, int index) {
    return periods.is_array() && index >= 0 && static_cast<std::size_t>(index) < periods.size();
}

QPushButton* clear_button(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("クリア"), parent);
    button->setProperty("class", "borderless_button");
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    return button;
}

} // namespace

// The date keys are put in order first, because the title and the date edits read them.
CalendarPeriodAccordion::CalendarPeriodAccordion(DiagramEditorDialog* dialog, QuorelProject& project,
                                                 int period_index, QWidget* parent)
    : AccordionWidget(QString(), parent), m_dialog(dialog), m_project(project), m_period_index(period_index) {
    // Every period shown has both date keys; a missing or empty one is unset.
    if (Json* p = period(); p && p->is_object())
        for (const char* key : {"start_date", "end_date"})
            if (jsonutil::is_empty(jsonutil::find(*p, key)))
                (*p)[key] = nullptr;
    update_title();
    build_content();
}

// Looks the record up on each call instead of keeping a pointer, which would dangle when the array
// reallocates. The position must therefore follow the list when periods are added or removed
// before this one. Null when there is no such period, which callers check.
Json* CalendarPeriodAccordion::period() const {
    Json& periods = m_project.calendar_periods;
    return holds_position(periods, m_period_index) ? &periods.at(static_cast<std::size_t>(m_period_index)) : nullptr;
}

// A period from 2024-04-01 without an end reads "2024-04-01 〜 未定義".
void CalendarPeriodAccordion::update_title() {
    const Json* p = period();
    set_title(p ? date_text(*p, "start_date") + QStringLiteral(" 〜 ") + date_text(*p, "end_date") : QString());
}

void CalendarPeriodAccordion::build_content() {
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    auto* dates = new QHBoxLayout();
    dates->setSpacing(8);
    dates->addWidget(new QLabel(QStringLiteral("期間:"), content));
    start_date_edit = new PeriodDateEdit(content);
    start_clear_button = clear_button(content);
    end_date_edit = new PeriodDateEdit(content);
    end_clear_button = clear_button(content);
    dates->addWidget(start_date_edit);
    dates->addWidget(start_clear_button);
    dates->addWidget(new QLabel(QStringLiteral(" 〜 "), content));
    dates->addWidget(end_date_edit);
    dates->addWidget(end_clear_button);
    dates->addStretch();
    column->addLayout(dates);

    warning_label = new QLabel(content);
    warning_label->setStyleSheet(QStringLiteral("color: #cc3333; font-size: 12px;"));
    column->addWidget(warning_label);

    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    for (std::size_t i = 0; i < DAYS_OF_WEEK.size(); ++i) {
        // Four days to a line, each line taking two grid rows, labels above boxes. Sunday to
        // Wednesday use rows 0 and 1; Thursday (i = 4) starts again at row 2, column 0, with its
        // box in row 3.
        const int row = 2 * static_cast<int>(i / 4);
        const int col = static_cast<int>(i % 4);
        grid->addWidget(new QLabel(QString::fromUtf8(DAYS_OF_WEEK[i].letter) + QStringLiteral("曜日のダイヤ:"), content),
                        row, col);
        auto* combo = new QComboBox(content);
        grid->addWidget(combo, row + 1, col);
        // The weekday key here is also the member name in the period record, so the same key
        // serves for showing and for storing the choice.
        combo_boxes[DAYS_OF_WEEK[i].key] = combo;
    }
    column->addLayout(grid);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    delete_button = new QPushButton(QStringLiteral("この運行区分を削除"), content);
    delete_button->setProperty("class", "delete_button");
    delete_button->setCursor(Qt::PointingHandCursor);
    QFont font = delete_button->font();
    font.setPixelSize(12);
    delete_button->setFont(font);
    bottom->addWidget(delete_button);
    column->addLayout(bottom);
    set_content_widget(content);

    // Shown before anything is connected, so that showing writes nothing.
    if (const Json* p = period()) {
        start_date_edit->show_stored(jsonutil::find(*p, "start_date"));
        end_date_edit->show_stored(jsonutil::find(*p, "end_date"));
    }
    refresh_combos();

    connect(start_date_edit, &QDateEdit::dateChanged, this, [this] { on_date_changed("start_date", start_date_edit); });
    connect(end_date_edit, &QDateEdit::dateChanged, this, [this] { on_date_changed("end_date", end_date_edit); });
    // The clear buttons act on the edits only; the record is written in on_date_changed().
    connect(start_clear_button, &QPushButton::clicked, start_date_edit, &UnsetDateEdit::clear_date);
    connect(end_clear_button, &QPushButton::clicked, end_date_edit, &UnsetDateEdit::clear_date);
    for (auto& [key, combo] : combo_boxes) {
        // The lambda gets its own copies of the key and the box pointer, independent of the loop's
        // bindings.
        QComboBox* c = combo;
        const std::string k = key;
        connect(c, &QComboBox::currentIndexChanged, this, [this, k, c] { on_weekday_chosen(k, c); });
    }
    connect(delete_button, &QPushButton::clicked, this, &CalendarPeriodAccordion::on_delete);
}

// Rebuilds each weekday's list from the project's diagram order and selects the stored diagram
// again, so it can be called whenever the diagrams change.
void CalendarPeriodAccordion::refresh_combos() {
    const Json* p = period();
    for (auto& [key, combo] : combo_boxes) {
        // Without this, clear() would signal index -1 once the boxes are connected, and
        // on_weekday_chosen() would overwrite the stored diagram with null.
        const QSignalBlocker blocker(combo);
        combo->clear();
        // Carries no data, which on_weekday_chosen() stores as null.
        combo->addItem(QStringLiteral("未設定"));
        for (const Json& id : m_project.diagrams_order) {
            // get_ref() below throws for anything but a string.
            if (!id.is_string())
                continue;
            const std::string& diagram_id = id.get_ref<const std::string&>();
            combo->addItem(diagram_display_name(m_project, diagram_id), QString::fromStdString(diagram_id));
        }
        const std::string* stored = p ? jsonutil::find_string(*p, key) : nullptr;
        // A stored id that is not in the list gives -1 and shows as 未設定. The record keeps that id
        // until the user picks something, as signals are blocked here.
        const int index = stored ? combo->findData(QString::fromStdString(*stored)) : -1;
        combo->setCurrentIndex(index >= 0 ? index : 0);
    }
}

// Stores the new date before anything else, so that the title and the dialog already read the
// changed record. A changed start date has its own notice to the dialog, apart from the one for
// the end date.
void CalendarPeriodAccordion::on_date_changed(const char* key, PeriodDateEdit* edit) {
    Json* p = period();
    if (!p)
        return;
    (*p)[key] = edit->stored_value();
    update_title();
    if (!m_dialog) {
        editor_support::mark_modified(this);
        return;
    }
    // Compared as a std::string, since == on two char pointers would compare addresses.
    if (std::string(key) == "start_date")
        m_dialog->_on_period_start_date_modified();
    else
        m_dialog->_on_period_changed();
}

void CalendarPeriodAccordion::on_weekday_chosen(const std::string& key, QComboBox* combo) {
    Json* p = period();
    if (!p)
        return;
    // Invalid for the first item, which holds no id.
    const QVariant data = combo->currentData();
    (*p)[key] = data.isValid() ? Json(data.toString().toStdString()) : Json();
    if (m_dialog)
        m_dialog->_on_calendar_changed();
    else
        editor_support::mark_modified(this);
}

// Changes nothing in the list itself: after a yes, the dialog is handed this panel and does the
// removal.
void CalendarPeriodAccordion::on_delete() {
    if (ask_yes_no(this, QStringLiteral("運行区分の削除"), QStringLiteral("この運行区分を削除しますか？")) && m_dialog)
        m_dialog->_remove_period_accordion(this);
}
