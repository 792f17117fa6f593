#include "common/project_window.h"

#include <QWidget>

ProjectWindow* project_window_of(QWidget* widget) {
    // A dialog is a window of its own, so its top-level window is itself: walk
    // the parents, which lead from a dialog to the window that opened it.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* window = dynamic_cast<ProjectWindow*>(w))
            return window;
        if (auto* window = dynamic_cast<ProjectWindow*>(w->window()))
            return window;
    }
    return nullptr;
}
