/*
 * Saves the size and toolbar position of one main window and loads them into a second one, using a
 * settings store that is first shown to lie in the test's own configuration directory and then
 * cleared.
 */
#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QToolBar>

#include <gtest/gtest.h>

#include "common/window_settings.h"
#include "core/settings.h"
#include "version.h"

namespace {

TEST(WindowSettingsTest, AMainWindowGetsBackItsSizeAndToolbarState) {
    QSettings store(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME));
    // The test main points the configuration home at a temporary directory.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
    ASSERT_TRUE(store.fileName().startsWith(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).absolutePath() + "/"));
    store.clear();
    AppSettings settings;
    {
        QMainWindow window;
        window.resize(640, 480);
        auto* toolbar = window.addToolBar("tools");
        toolbar->setObjectName("tools");
        window.addToolBar(Qt::LeftToolBarArea, toolbar);
        save_window_settings(settings, window);
    }
    QMainWindow window;
    // The second window starts with another size and toolbar area, so only loading can make the
    // expectations hold. Qt matches saved toolbars by object name, hence the same name here.
    window.resize(200, 100);
    auto* toolbar = window.addToolBar("tools");
    toolbar->setObjectName("tools");
    load_window_settings(settings, window);
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_EQ(window.toolBarArea(toolbar), Qt::LeftToolBarArea);
}

} // namespace
