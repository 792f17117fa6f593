/*
 * Finds the main window behind a dialog's parent and checks that its timetable grid is on screen,
 * warning the user when it is not.
 */
#include "dialogs/csv_target.h"

#include <QStackedWidget>

#include "core/message_hooks.h"
#include "quorel.h"
#include "timetable/model.h"

namespace {

MainWindow* shown_grid_window(QWidget* parent) {
    auto* window = qobject_cast<MainWindow*>(parent);
    if (!window || !window->right_stack || !window->timetable_content_stack || !window->timetable_model)
        return nullptr;
    // An empty stack has the index -1, so it fails this test too.
    if (window->right_stack->currentIndex() != 0 || window->timetable_content_stack->currentIndex() != 0)
        return nullptr;
    const TimetableModel* model = window->timetable_model;
    // An empty id counts as none chosen, so callers get two usable ids.
    if (!model->route_id || model->route_id->empty() || !model->diagram_id || model->diagram_id->empty())
        return nullptr;
    return window;
}

} // namespace

MainWindow* window_showing_grid(QWidget* parent, const QString& missing_text) {
    MainWindow* window = shown_grid_window(parent);
    if (!window)
        message_hooks::show_message(message_hooks::Icon::Warning, parent, QStringLiteral("警告"), missing_text);
    return window;
}
