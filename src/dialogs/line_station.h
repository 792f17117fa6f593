#pragma once

#include <QDialog>

class QListWidget;
class QuorelProject;

// Placeholder until the line and station editor is built: exec() shows nothing and returns at once.
class LineStationEditorDialog : public QDialog {
    Q_OBJECT
public:
    LineStationEditorDialog(QWidget* parent, QuorelProject& project);

    int exec() override;

    // Lines (item data: line id) and the station entries of the selected line
    // (item data: station entry id); the placeholder leaves both empty.
    QListWidget* line_list_widget;
    QListWidget* station_list_widget;
};
