#pragma once

class MainWindow;
class QString;
class QWidget;

// The main window whose grid the CSV export and import work on: `parent` is
// a MainWindow showing one of its two timetable tabs, with a route and a
// diagram chosen. Null for any other widget or state, after a warning box
// with `missing_text`.
MainWindow* window_showing_grid(QWidget* parent, const QString& missing_text);
