#pragma once

class QWidget;
class TimetableModel;

// What the charts, previews and editors may ask of the window that holds the
// project, without depending on the main window itself. The main window
// implements it; tests use a small fake.
class ProjectWindow {
public:
    virtual ~ProjectWindow() = default;

    // Notes a change of the project (title, next automatic backup).
    virtual void set_modified(bool modified) = 0;
    // The grid model of the window, or null while it has none.
    virtual TimetableModel* shown_timetable_model() = 0;
    // Refills the operation-group combo and rebuilds the operation list and
    // the timeline. Windows without an operation tab do nothing.
    virtual void _update_op_group_combo() {}
    // The refresh hub: shows the page of the selected tab and rebuilds the
    // grid (and the chart or timeline shown) from the document.
    virtual void _on_timetable_settings_changed(bool reset_scroll_pos = true) { (void)reset_scroll_pos; }
};

// The project window that `widget` belongs to: the first widget of its parent
// chain (itself included) that is one, or the top-level window of that chain
// when it is one; null when there is none.
ProjectWindow* project_window_of(QWidget* widget);
