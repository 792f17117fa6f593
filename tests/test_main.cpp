#include <cstdlib>

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/gui_utils.h"

// Every test program runs headless, with a settings store of its own so that no
// test reads or writes the user's real settings.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config_home;
    if (!config_home.isValid())
        return 2;
    qputenv("XDG_CONFIG_HOME", config_home.path().toUtf8());
    qputenv("HOME", config_home.path().toUtf8());

    QApplication app(argc, argv);
    init_assets();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
