// The Preferences and About entries of the window's menus.

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "core/settings.h"
#include "dialogs/about.h"
#include "dialogs/preferences.h"
#include "version.h"
#include "window_fixture.h"

using MenuDialogsTest = WindowTest;

// The rounds build on each other in one window: a cancelled change keeps the 3 minute timer, an
// accepted one stops it, and the last starts it again with 7 minutes.
TEST_F(MenuDialogsTest, PreferencesAcceptedRearmTheBackupTimer) {
    // Stored before the window is built, because the timer is checked right after construction.
    // The setting is in minutes and the timer in milliseconds, so 3 becomes 180000.
    AppSettings().save_autobackup_interval(3);
    auto window = new_window(project_data(1, 1));
    ASSERT_TRUE(window->autobackup_timer->isActive());
    EXPECT_EQ(window->autobackup_timer->interval(), 3 * 60000);

    // Cancelled: the stored value and the timer stay.
    dialog_hooks::hooks().exec_dialog = [](QDialog& dialog) {
        // The cast to a reference throws std::bad_cast if another kind of dialog arrives, so the
        // test cannot go on with the wrong one.
        auto& preferences = dynamic_cast<PreferencesDialog&>(dialog);
        preferences.chk_autobackup->setChecked(false);
        preferences.btn_cancel->click();
        return dialog.result();
    };
    window->_on_preferences();
    EXPECT_TRUE(window->autobackup_timer->isActive());
    EXPECT_EQ(AppSettings().load_autobackup_interval(), 3);

    dialog_hooks::hooks().exec_dialog = [](QDialog& dialog) {
        auto& preferences = dynamic_cast<PreferencesDialog&>(dialog);
        preferences.chk_autobackup->setChecked(false);
        preferences.btn_ok->click();
        return dialog.result();
    };
    window->_on_preferences();
    EXPECT_FALSE(window->autobackup_timer->isActive());
    // Reads the raw key, since the disabled state is stored as a word in place of a number of
    // minutes.
    EXPECT_EQ(QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME))
                  .value("backup/autobackup_interval")
                  .toString(),
              "disabled");

    dialog_hooks::hooks().exec_dialog = [](QDialog& dialog) {
        auto& preferences = dynamic_cast<PreferencesDialog&>(dialog);
        preferences.chk_autobackup->setChecked(true);
        // Differs from the initial 3, so a leftover interval cannot satisfy the last check.
        preferences.spin_autobackup_interval->setValue(7);
        preferences.btn_ok->click();
        return dialog.result();
    };
    window->_on_preferences();
    EXPECT_TRUE(window->autobackup_timer->isActive());
    EXPECT_EQ(window->autobackup_timer->interval(), 7 * 60000);
}

TEST_F(MenuDialogsTest, AboutCopiesTheTextThatEndsTheTitle) {
    auto window = new_window(project_data(1, 1));
    // Stays null unless the hook runs, so the comparison with the window also proves that a dialog
    // was opened.
    QWidget* parent = nullptr;
    dialog_hooks::hooks().exec_dialog = [&parent](QDialog& dialog) {
        parent = dialog.parentWidget();
        return int(QDialog::Accepted);
    };
    window->_on_about();
    EXPECT_EQ(parent, window.get());
    EXPECT_TRUE(window->windowTitle().endsWith(u' ' + AboutDialog::copy_text()));
}
