#include "dialogs/csv_target.h"

#include <QStackedWidget>

#include "quorel.h"
#include "timetable/model.h"

MainWindow* window_showing_grid(QWidget* parent) {
    auto* window = qobject_cast<MainWindow*>(parent);
    if (!window || !window->right_stack || !window->timetable_content_stack || !window->timetable_model)
        return nullptr;
    if (window->right_stack->currentIndex() != 0 || window->timetable_content_stack->currentIndex() != 0)
        return nullptr;
    const TimetableModel* model = window->timetable_model;
    if (!model->route_id || model->route_id->empty() || !model->diagram_id || model->diagram_id->empty())
        return nullptr;
    return window;
}
