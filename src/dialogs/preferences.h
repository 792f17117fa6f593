#pragma once

#include <QDialog>

class AppSettings;

// The Preferences dialog. Placeholder until the backup-interval editor is
// built: OK and Cancel only, storing nothing.
class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesDialog(QWidget* parent = nullptr, AppSettings* app_settings = nullptr);

private:
    AppSettings* m_app_settings;
};
