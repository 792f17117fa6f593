#pragma once

#include <QDialog>

class QListWidget;
class QuorelProject;

// Placeholder until the line and station editor is built: the list of lines and
// the list of the current line's station entries, without the form; exec()
// shows nothing and returns at once.
class LineStationEditorDialog : public QDialog {
    Q_OBJECT
public:
    LineStationEditorDialog(QWidget* parent, QuorelProject& project);

    int exec() override;

    // The project's lines in their order (item data: line id). Making a row
    // current refills the station list; the first line is current at the start.
    QListWidget* line_list_widget;
    // The station entries of the current line in line order, shown by their
    // station's name (item data: station entry id); the first row is made
    // current after each refill.
    QListWidget* station_list_widget;

private:
    void fill_station_list();

    QuorelProject& m_project;
};
