/*
 * Builds the form that collects the conditions of a train duplication and reads them back. The
 * constructor creates the widgets, sets their starting states and connects the signals last; the
 * slots then enable dependent fields and roll the minute box over into the hour. The getters read
 * the widgets directly, so they give the values of the moment they are called. Accepting goes
 * through one check, which refuses a repetition without a positive offset.
 */
#include "timetable/dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/message_hooks.h"

namespace {

QSpinBox* spin(QWidget* parent, int minimum, int maximum, int value, const QString& suffix = QString()) {
    auto* box = new QSpinBox(parent);
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
}

} // namespace

DuplicateTrainWithConditionsDialog::DuplicateTrainWithConditionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("条件を指定して列車を複製"));
    setFixedSize(540, 480);
    auto* layout = new QVBoxLayout(this);
    auto* halves = new QHBoxLayout();
    halves->setContentsMargins(10, 10, 10, 0);
    auto* left = new QVBoxLayout();
    left->setContentsMargins(0, 0, 10, 0);
    auto* right = new QVBoxLayout();
    right->setContentsMargins(10, 0, 0, 0);
    halves->addLayout(left, 1);
    halves->addLayout(right, 1);
    layout->addLayout(halves);

    left->addWidget(new QLabel(QStringLiteral("指定時間後の列車として複製する"), this));
    btn_group = new QButtonGroup(this);
    btn_group->setExclusive(true);
    const std::pair<const char*, std::optional<int>> choices[] = {
        {"0分", 0},     {"10分", 10},    {"12分", 12},    {"15分", 15},    {"20分", 20},
        {"30分", 30},   {"1時間", 60},   {"2時間", 120},  {"3時間", 180},  {"カスタム", std::nullopt},
    };
    // Button ids run in step with the indexes of radio_buttons. get_offset_minutes uses the
    // checked id as an index, and _on_radio_toggled takes the last id as the custom choice, so
    // that row has to stay last.
    int id = 0;
    for (const auto& [label, minutes] : choices) {
        auto* button = new QRadioButton(QString::fromUtf8(label), this);
        if (!minutes)
            left->addSpacing(10);
        left->addWidget(button);
        btn_group->addButton(button, id++);
        radio_buttons.emplace_back(button, minutes);
    }
    // Checked before idToggled is connected: the slot would touch spin_box, which is still null
    // here. The box is therefore disabled by hand below.
    radio_buttons.front().first->setChecked(true);
    spin_box = spin(this, -360, 360, 0, QStringLiteral(" 分"));
    spin_box->setEnabled(false);
    left->addWidget(spin_box);
    left->addStretch();

    duplicate_subs_cb = new QCheckBox(QStringLiteral("連続する列車も複製"), this);
    right->addWidget(duplicate_subs_cb);
    right->addSpacing(30);
    right->addWidget(new QLabel(QStringLiteral("列車番号の増加量:"), this));
    train_num_inc_spin = spin(this, 0, 99999, 0);
    right->addWidget(train_num_inc_spin);
    right->addSpacing(10);
    right->addWidget(new QLabel(QStringLiteral("号数の増加量:"), this));
    named_num_inc_spin = spin(this, 0, 999, 0);
    right->addWidget(named_num_inc_spin);
    right->addSpacing(30);
    repeat_until_cb = new QCheckBox(QStringLiteral("指定時刻まで反復して複製"), this);
    right->addWidget(repeat_until_cb);
    auto* until_row = new QHBoxLayout();
    // Hours go past 24 because the limit is counted from midnight without wrapping: 25 h 30 min
    // gives 25 * 3600 + 30 * 60 = 91800 seconds.
    repeat_hour_spin = spin(this, 0, 99, 24, QStringLiteral(" 時"));
    repeat_min_spin = spin(this, -1, 60, 0, QStringLiteral(" 分"));
    repeat_until_label = new QLabel(QStringLiteral("始発まで"), this);
    until_row->addWidget(repeat_hour_spin);
    until_row->addWidget(repeat_min_spin);
    until_row->addWidget(repeat_until_label);
    until_row->addStretch();
    right->addLayout(until_row);
    right->addStretch();
    // The check box starts unchecked and its signal is not connected yet, so the disabled state is
    // set directly.
    _on_repeat_until_toggled(false);

    layout->addSpacing(10);
    ok_btn = add_ok_cancel_row(*layout, *this);
    // The cancel button is taken to be the other push button among the children, which holds as
    // long as the dialog has just these two.
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button != ok_btn)
            cancel_btn = button;

    connect(btn_group, &QButtonGroup::idToggled, this, &DuplicateTrainWithConditionsDialog::_on_radio_toggled);
    connect(repeat_until_cb, &QCheckBox::toggled, this, &DuplicateTrainWithConditionsDialog::_on_repeat_until_toggled);
    connect(repeat_min_spin, &QSpinBox::valueChanged, this, &DuplicateTrainWithConditionsDialog::_on_repeat_min_changed);
    connect(ok_btn, &QPushButton::clicked, this, &DuplicateTrainWithConditionsDialog::_on_ok_clicked);
}

int DuplicateTrainWithConditionsDialog::get_offset_minutes() const {
    const int checked = btn_group->checkedId();
    if (checked < 0 || static_cast<std::size_t>(checked) >= radio_buttons.size())
        return 0;
    // Only the custom choice has no minutes, and then the spin box decides; its value may be
    // negative, for copies that run earlier.
    return radio_buttons[static_cast<std::size_t>(checked)].second.value_or(spin_box->value());
}

bool DuplicateTrainWithConditionsDialog::should_duplicate_subsequent() const {
    return duplicate_subs_cb->isChecked();
}

int DuplicateTrainWithConditionsDialog::get_train_num_increment() const {
    return train_num_inc_spin->value();
}

int DuplicateTrainWithConditionsDialog::get_named_num_increment() const {
    return named_num_inc_spin->value();
}

bool DuplicateTrainWithConditionsDialog::is_repeat_until_enabled() const {
    return repeat_until_cb->isChecked();
}

int DuplicateTrainWithConditionsDialog::get_repeat_until_time_seconds() const {
    return repeat_hour_spin->value() * 3600 + repeat_min_spin->value() * 60;
}

void DuplicateTrainWithConditionsDialog::_on_radio_toggled(int id, bool checked) {
    // A change of choice toggles two buttons, the old one off and the new one on; only the latter
    // tells whether the spin box applies.
    if (checked)
        spin_box->setEnabled(id == static_cast<int>(radio_buttons.size()) - 1);
}

void DuplicateTrainWithConditionsDialog::_on_repeat_until_toggled(bool checked) {
    repeat_hour_spin->setEnabled(checked);
    repeat_min_spin->setEnabled(checked);
    repeat_until_label->setEnabled(checked);
}

// The minute box runs from -1 to 60 so that one step past either end turns
// the hour over.
void DuplicateTrainWithConditionsDialog::_on_repeat_min_changed(int val) {
    if (val != -1 && val != 60)
        return;
    {
        const QSignalBlocker blocker(repeat_min_spin);
        repeat_min_spin->setValue(val == -1 ? 59 : 0);
    }
    // From 10 h 59 min a step up gives 60, which becomes 11 h 0 min; a step down from there gives
    // -1 and leads back to 10 h 59 min.
    const int hour = repeat_hour_spin->value();
    if (val == -1 && hour > 0)
        repeat_hour_spin->setValue(hour - 1);
    else if (val == 60 && hour < 99)
        repeat_hour_spin->setValue(hour + 1);
}

void DuplicateTrainWithConditionsDialog::_on_ok_clicked() {
    // Copies repeated by zero or negative minutes would not get past the limit, so the dialog
    // stays open with a message.
    if (is_repeat_until_enabled() && get_offset_minutes() <= 0) {
        message_hooks::show_message(message_hooks::Icon::Critical, this, QStringLiteral("エラー"),
                                    QStringLiteral("時刻の増加量が0以下に設定されているときに列車を反復して複製することはできません"));
        return;
    }
    accept();
}
