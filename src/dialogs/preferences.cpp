/*
 * Lets the user switch automatic backup on or off and set its interval in minutes. The constructor
 * builds the widgets and then loads the stored value into them; OK writes it back and closes,
 * while Cancel saves nothing. Checkbox and number travel as one optional value, in which a missing
 * interval means off.
 */
#include "dialogs/preferences.h"

#include <algorithm>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/settings.h"

namespace {
constexpr int kDefaultInterval = 5;
}

PreferencesDialog::PreferencesDialog(QWidget* parent, AppSettings* app_settings)
    : QDialog(parent), m_app_settings(app_settings) {
    if (!m_app_settings) {
        // m_own_settings only keeps the object alive; loading and saving go through m_app_settings
        // in both cases. A settings object passed in must outlive the dialog.
        m_own_settings = std::make_unique<AppSettings>();
        m_app_settings = m_own_settings.get();
    }
    setWindowTitle(QStringLiteral("環境設定"));
    setFixedSize(640, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    chk_autobackup = new QCheckBox(QStringLiteral("編集中のファイルを自動でバックアップする"), this);
    layout->addWidget(chk_autobackup);
    auto* interval_row = new QHBoxLayout();
    interval_row->setContentsMargins(20, 0, 0, 0);
    interval_row->setSpacing(8);
    interval_row->addWidget(new QLabel(QStringLiteral("自動バックアップの間隔:"), this));
    spin_autobackup_interval = new QSpinBox(this);
    spin_autobackup_interval->setFixedWidth(80);
    spin_autobackup_interval->setRange(1, 60);
    spin_autobackup_interval->setSuffix(QStringLiteral(" 分"));
    interval_row->addWidget(spin_autobackup_interval);
    interval_row->addStretch();
    layout->addLayout(interval_row);
    connect(chk_autobackup, &QCheckBox::toggled, spin_autobackup_interval, &QWidget::setEnabled);

    layout->addStretch();
    btn_ok = new QPushButton(QStringLiteral("OK"), this);
    connect(btn_ok, &QPushButton::clicked, this, &PreferencesDialog::_on_ok_clicked);
    btn_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(primary_cancel_row(btn_ok, btn_cancel));

    _load_preferences();
}

// Defined here because the header only forward-declares AppSettings, and unique_ptr needs the
// complete type to delete it.
PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::_load_preferences() {
    const std::optional<int> interval = m_app_settings->load_autobackup_interval();
    if (interval) {
        chk_autobackup->setChecked(true);
        // A stored value outside the box's range is pulled to its edge: 90 shows as 60, and OK
        // then saves 60.
        spin_autobackup_interval->setValue(std::clamp(*interval, 1, 60));
        spin_autobackup_interval->setEnabled(true);
    } else {
        chk_autobackup->setChecked(false);
        spin_autobackup_interval->setValue(kDefaultInterval);
        // Needed because a new checkbox is already unchecked: setChecked(false) emits no toggled,
        // and the connection alone would leave the number box enabled.
        spin_autobackup_interval->setEnabled(false);
    }
}

void PreferencesDialog::_on_ok_clicked() {
    if (chk_autobackup->isChecked())
        m_app_settings->save_autobackup_interval(spin_autobackup_interval->value());
    else
        m_app_settings->save_autobackup_interval(std::nullopt);
    accept();
}
