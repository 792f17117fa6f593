#pragma once

#include <memory>

#include <QDialog>

class AppSettings;
class QCheckBox;
class QPushButton;
class QSpinBox;

// The Preferences dialog: the automatic-backup interval, read when the
// dialog is built and stored only on OK.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    // Without `app_settings` the dialog opens the settings store itself.
    explicit PreferencesDialog(QWidget* parent = nullptr, AppSettings* app_settings = nullptr);
    ~PreferencesDialog() override;

    QCheckBox* chk_autobackup = nullptr;
    QSpinBox* spin_autobackup_interval = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

    void _load_preferences();
    void _on_ok_clicked();

private:
    std::unique_ptr<AppSettings> m_own_settings;
    AppSettings* m_app_settings;
};
