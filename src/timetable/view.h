#pragma once

#include <QTableView>

// The grid view of the timetable. Placeholder until the grid view with its
// headers, keys and context menu is built: a plain table view.
class TimetableView : public QTableView {
    Q_OBJECT
public:
    explicit TimetableView(QWidget* parent = nullptr);
};
