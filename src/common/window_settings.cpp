/*
 * Saving hands the window's two Qt byte blocks to the settings; loading passes two callbacks that
 * apply them and ignore whether Qt accepted them.
 */
#include "common/window_settings.h"

#include <QMainWindow>

#include "core/settings.h"

void save_window_settings(AppSettings& settings, const QMainWindow& window) {
    settings.save_window_settings(window.saveGeometry(), window.saveState());
}

void load_window_settings(const AppSettings& settings, QMainWindow& window) {
    settings.load_window_settings([&window](const QByteArray& geometry) { window.restoreGeometry(geometry); },
                                  [&window](const QByteArray& state) { window.restoreState(state); });
}
