#pragma once

#include <QDateEdit>

#include "core/json.h"

// A date editor in which the earliest date of its range stands for "no date":
// it shows a word instead, and is stored as null. Its calendar pop-up, opened
// while no date is set, turns to today's month without choosing any date.
class UnsetDateEdit : public QDateEdit {
    Q_OBJECT
public:
    UnsetDateEdit(const QString& unset_text, const QDate& maximum, QWidget* parent = nullptr);

    static QDate unset_date() { return QDate(1901, 1, 1); }
    bool is_unset() const { return date() == minimumDate(); }
    void clear_date() { setDate(minimumDate()); }

    // Shows a stored "yyyy-MM-dd" text; anything else (null, an unreadable or
    // out-of-range text) shows as unset. Emits dateChanged like setDate.
    void show_stored(const Json* value);
    // What to store for the date shown: null while unset, else its text.
    Json stored_value() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs when the pop-up opens on an unset date, and once more at the next
    // turn of the event loop while the date is still unset.
    virtual void on_popup_opened_unset();
    void turn_popup_to_today();
};

// The start or end date of a calendar period: 1901-01-01 to 2200-12-31, the
// earliest shown as "未定義".
class PeriodDateEdit : public UnsetDateEdit {
    Q_OBJECT
public:
    explicit PeriodDateEdit(QWidget* parent = nullptr);
};
