/*
 * Edits one stabling period as a location, two times, a flag and a note, and turns the fields back
 * into a JSON record. The constructor creates the widgets, ties both minute fields to their hour
 * fields and then loads either the given record or the default times. From then on the widgets
 * hold the state: stepping a minute past its end changes the hour, and get_data() reads the fields
 * whenever it is called. Confirming marks the project as modified and closes the dialog, but
 * stores no record itself. The time helpers are free functions without state.
 */
#include "timeline/temporary_stabling_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "common/project_window.h"
#include "core/json_util.h"

RolloverMinuteSpinBox::RolloverMinuteSpinBox(QWidget* parent) : QSpinBox(parent) {
    // The range is one step wider than 0 to 59 at both ends. Without the extra values a step up
    // from 59 would be refused and connect_minute_carry() would not hear of it.
    setRange(-1, 60);
    setWrapping(false);
}

QString RolloverMinuteSpinBox::textFromValue(int value) const {
    if (value == -1)
        return QStringLiteral("59");
    if (value == 60)
        return QStringLiteral("00");
    return QString::number(value).rightJustified(2, u'0');
}

int RolloverMinuteSpinBox::minute() const {
    // get_data() needs this instead of value(), because a minute loaded with blocked signals can
    // rest on -1 or 60 with no handler run to reset it.
    const int v = value();
    return v == -1 ? 59 : v == 60 ? 0 : v;
}

HourSpinBox::HourSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 99);
}

QString HourSpinBox::textFromValue(int value) const {
    return QString::number(value).rightJustified(2, u'0');
}

void connect_minute_carry(RolloverMinuteSpinBox* minute, QSpinBox* hour) {
    // The minute field is also the context object, so the connection ends when that field is
    // destroyed. The hour pointer is captured as it is and has to stay valid for as long as the
    // minute field can emit.
    QObject::connect(minute, &QSpinBox::valueChanged, minute, [minute, hour](int value) {
        if (value == 60) {
            {
                // Blocked so that the reset does not send a second valueChanged for the same step.
                QSignalBlocker blocker(minute);
                minute->setValue(0);
            }
            hour->setValue(hour->value() + 1);
        } else if (value == -1) {
            {
                QSignalBlocker blocker(minute);
                minute->setValue(59);
            }
            // The check keeps the hour from going below 0 even for a spin box whose range would
            // allow it.
            if (hour->value() > 0)
                hour->setValue(hour->value() - 1);
        }
    });
}

std::pair<int, int> parse_hour_minute(const std::optional<QString>& text) {
    if (!text || text->isEmpty())
        return {0, 0};
    const QStringList parts = text->split(u':');
    // Parts after the second are ignored, so "08:30:15" gives {8, 30}, while "8" has too few parts
    // and gives {0, 0}.
    if (parts.size() < 2)
        return {0, 0};
    const auto h = jsonutil::parse_int(parts[0]);
    const auto m = jsonutil::parse_int(parts[1]);
    // One unreadable part discards both, so a parsed hour is not paired with an invented minute.
    if (!h || !m)
        return {0, 0};
    // The fields clamp; a clamp here keeps the values representable.
    auto clamp = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -1000, 1000)); };
    return {clamp(*h), clamp(*m)};
}

QString time_text(int hour, int minute) {
    // Padding adds digits but does not cut them, so hour 100 stays "100". The seconds are fixed: a
    // loaded "08:30:15" is written back as "08:30:00".
    return QString::number(hour).rightJustified(2, u'0') + u':' + QString::number(minute).rightJustified(2, u'0') +
           QStringLiteral(":00");
}

std::pair<int, int> hour_minute_of(int minutes) {
    // Integer division rounds toward zero, so a negative count is negated and rounded up instead.
    // For -61 that is (61 + 59) / 60 = 2, hence hour -2 and minute -61 + 120 = 59.
    const int hours = minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60);
    return {hours, minutes - hours * 60};
}

namespace {

QHBoxLayout* time_row(QSpinBox* hour, QSpinBox* minute, QWidget* parent) {
    // The row has no parent yet; addLayout() in the constructor hands it to the dialog's layout.
    auto* row = new QHBoxLayout();
    row->addWidget(hour);
    row->addWidget(new QLabel(QStringLiteral("時"), parent));
    row->addWidget(minute);
    row->addWidget(new QLabel(QStringLiteral("分"), parent));
    row->addStretch();
    return row;
}

std::optional<QString> text_member(const Json& record, const char* key) {
    const Json* value = jsonutil::find(record, key);
    // A value of another type counts as missing, which also keeps get_ref() from throwing.
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

} // namespace

TemporaryStablingDialog::TemporaryStablingDialog(QWidget* parent, std::optional<Json> event_data_in,
                                                 std::optional<QString> default_start_time,
                                                 std::optional<QString> default_end_time)
    : QDialog(parent), event_data(std::move(event_data_in)) {
    setWindowTitle(QStringLiteral("一時入庫の設定"));
    resize(400, 400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    layout->addWidget(new QLabel(QStringLiteral("入庫場所名:"), this));
    txt_location = new QLineEdit(this);
    layout->addWidget(txt_location);

    layout->addWidget(new QLabel(QStringLiteral("入庫時刻:"), this));
    spin_start_hour = new HourSpinBox(this);
    spin_start_min = new RolloverMinuteSpinBox(this);
    layout->addLayout(time_row(spin_start_hour, spin_start_min, this));

    layout->addWidget(new QLabel(QStringLiteral("出庫時刻:"), this));
    spin_end_hour = new HourSpinBox(this);
    spin_end_min = new RolloverMinuteSpinBox(this);
    layout->addLayout(time_row(spin_end_hour, spin_end_min, this));

    chk_formations = new QCheckBox(QStringLiteral("編成の差し替えが可能"), this);
    layout->addWidget(chk_formations);

    layout->addWidget(new QLabel(QStringLiteral("備考:"), this));
    txt_note = new QPlainTextEdit(this);
    layout->addWidget(txt_note);
    layout->addStretch();

    QPushButton* ok = add_ok_cancel_row(*layout, *this);
    connect(ok, &QPushButton::clicked, this, &TemporaryStablingDialog::_on_accept);

    connect_minute_carry(spin_start_min, spin_start_hour);
    connect_minute_carry(spin_end_min, spin_end_hour);
    // Comes last because it writes to the fields created above.
    _init_values(default_start_time, default_end_time);
}

void TemporaryStablingDialog::_init_values(const std::optional<QString>& default_start_time,
                                           const std::optional<QString>& default_end_time) {
    std::pair<int, int> start, end;
    // A given record wins outright: the default times are not consulted even where its own times
    // are missing, and those load as 0:00.
    if (event_data) {
        txt_location->setText(text_member(*event_data, "stabled_location").value_or(QString()));
        start = parse_hour_minute(text_member(*event_data, "start_time"));
        end = parse_hour_minute(text_member(*event_data, "end_time"));
        chk_formations->setChecked(jsonutil::is_true(jsonutil::find(*event_data, "formations_can_changed")));
        txt_note->setPlainText(text_member(*event_data, "note").value_or(QString()));
    } else {
        start = parse_hour_minute(default_start_time);
        end = parse_hour_minute(default_end_time);
    }
    // Loading never carries: the minutes are set with their signals blocked.
    spin_start_hour->setValue(start.first);
    {
        // With signals live, a stored minute of 60 would be reset to 0 and push the hour just set
        // up by one.
        QSignalBlocker blocker(spin_start_min);
        spin_start_min->setValue(start.second);
    }
    spin_end_hour->setValue(end.first);
    {
        QSignalBlocker blocker(spin_end_min);
        spin_end_min->setValue(end.second);
    }
}

Json TemporaryStablingDialog::get_data() const {
    // Starts from an empty object, so further keys that event_data may hold are not carried over.
    Json record = Json::object();
    record["stabled_location"] = txt_location->text().toStdString();
    record["start_time"] = time_text(spin_start_hour->value(), spin_start_min->minute()).toStdString();
    record["end_time"] = time_text(spin_end_hour->value(), spin_end_min->minute()).toStdString();
    record["formations_can_changed"] = chk_formations->isChecked();
    record["note"] = txt_note->toPlainText().toStdString();
    return record;
}

void TemporaryStablingDialog::_on_accept() {
    // The values are not compared, so confirming an unchanged form marks the project too. Where no
    // project window is found, the dialog just closes as accepted.
    if (ProjectWindow* window = project_window_of(parentWidget()))
        window->set_modified(true);
    accept();
}
