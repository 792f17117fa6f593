/*
 * Edits a date whose earliest value stands for no date. The constructor makes that value both the
 * minimum and the start, so Qt shows the special text for it; show_stored and stored_value
 * translate from and to JSON, and eventFilter turns the calendar to today when it opens unset.
 */
#include "dialogs/unset_date_edit.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QTimer>

namespace {
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
}

UnsetDateEdit::UnsetDateEdit(const QString& unset_text, const QDate& maximum, QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(kDateFormat);
    setCalendarPopup(true);
    setDateRange(unset_date(), maximum);
    setSpecialValueText(unset_text);
    setDate(unset_date());
    // Asking for the pop-up's calendar creates the pop-up, so its opening can be watched.
    if (QCalendarWidget* calendar = calendarWidget())
        calendar->window()->installEventFilter(this);
}

void UnsetDateEdit::show_stored(const Json* value) {
    QDate date;
    if (value && value->is_string())
        date = QDate::fromString(QString::fromStdString(value->get<std::string>()), kDateFormat);
    if (!date.isValid() || date < minimumDate() || date > maximumDate())
        date = minimumDate();
    setDate(date);
}

Json UnsetDateEdit::stored_value() const {
    // A stored 1901-01-01 comes back as null, because it equals the minimum that means no date.
    if (is_unset())
        return Json();
    return date().toString(kDateFormat).toStdString();
}

bool UnsetDateEdit::eventFilter(QObject* watched, QEvent* event) {
    QCalendarWidget* calendar = calendarWidget();
    if (calendar && watched == calendar->window() && event->type() == QEvent::Show && is_unset()) {
        on_popup_opened_unset();
        // The queued call runs after this Show event. Passing this as context drops it if the
        // editor is destroyed first, and the date is tested again because it may have been set
        // meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (is_unset())
                on_popup_opened_unset();
        });
    }
    return QDateEdit::eventFilter(watched, event);
}

void UnsetDateEdit::on_popup_opened_unset() {
    turn_popup_to_today();
}

void UnsetDateEdit::turn_popup_to_today() {
    if (QCalendarWidget* calendar = calendarWidget()) {
        const QDate today = QDate::currentDate();
        calendar->setCurrentPage(today.year(), today.month());
    }
}

PeriodDateEdit::PeriodDateEdit(QWidget* parent)
    : UnsetDateEdit(QStringLiteral("未定義"), QDate(2200, 12, 31), parent) {}
