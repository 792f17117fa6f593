#pragma once

class AppSettings;
class QMainWindow;

// Stores and restores a main window's geometry and toolbar/dock state through
// the settings, which take the byte blocks only.
void save_window_settings(AppSettings& settings, const QMainWindow& window);
void load_window_settings(const AppSettings& settings, QMainWindow& window);
