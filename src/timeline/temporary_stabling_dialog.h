#pragma once

#include <optional>

#include <QDialog>
#include <QSpinBox>
#include <QString>

#include "core/json.h"

class QBoxLayout;
class QCheckBox;
class QPushButton;
class QLineEdit;
class QPlainTextEdit;

// The minute of a time field: -1 and 60 exist only for a moment, so that the
// dialog sees a step past either end and carries into the hour.
class RolloverMinuteSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit RolloverMinuteSpinBox(QWidget* parent = nullptr);
    // Two digits; -1 shows as "59" and 60 as "00".
    QString textFromValue(int value) const override;
    // The minute the field stands for (-1 is 59, 60 is 0).
    int minute() const;
};

// An hour field of 0 to 99, shown with two digits like the minute.
class HourSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit HourSpinBox(QWidget* parent = nullptr);
    QString textFromValue(int value) const override;
};

// Carries a minute step past 59 or below 0 into the hour field: 23:59 up gives
// 24:00, 00:00 down gives 00:59, 99:59 up gives 99:00 (the hour clamps).
void connect_minute_carry(RolloverMinuteSpinBox* minute, QSpinBox* hour);

// Hours and minutes of a time text's first two parts; 0:00 for null, empty or
// unreadable text.
std::pair<int, int> parse_hour_minute(const std::optional<QString>& text);
// "HH:MM:00" with two-digit hours and minutes.
QString time_text(int hour, int minute);
// A minute count as hours rounded down and the minute 0..59 left over, so
// that -1 gives -1:59.
std::pair<int, int> hour_minute_of(int minutes);


// The form of one temporary stabling period. It only collects values: the
// caller stores the record that get_data() returns.
class TemporaryStablingDialog : public QDialog {
    Q_OBJECT
public:
    // `event_data` is the record to change (a copy; never written), or none
    // for a new period starting and ending at the default times.
    explicit TemporaryStablingDialog(QWidget* parent = nullptr, std::optional<Json> event_data = std::nullopt,
                                     std::optional<QString> default_start_time = std::nullopt,
                                     std::optional<QString> default_end_time = std::nullopt);

    // A new record: stabled_location, start_time, end_time,
    // formations_can_changed, note, in this order.
    Json get_data() const;

    const std::optional<Json> event_data;

    QLineEdit* txt_location = nullptr;
    HourSpinBox* spin_start_hour = nullptr;
    RolloverMinuteSpinBox* spin_start_min = nullptr;
    HourSpinBox* spin_end_hour = nullptr;
    RolloverMinuteSpinBox* spin_end_min = nullptr;
    QCheckBox* chk_formations = nullptr;
    QPlainTextEdit* txt_note = nullptr;

private:
    void _init_values(const std::optional<QString>& default_start_time,
                      const std::optional<QString>& default_end_time);
    void _on_accept();
};
