#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "dialogs/calendar.h"
#include "dialogs/calendar_period.h"

class ColorPickerWidget;
class DiagramCalendarWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class QuorelProject;

// A diagram's name as lists and choices show it: its `diagram_name`, or its id
// when it has none.
QString diagram_display_name(const QuorelProject& project, const std::string& diagram_id);

// The diagrams with the form of the selected one (first tab) and the
// operating calendar (second tab). Every change is written into the document
// at once and marks the project modified; nothing is recorded for undo.
class DiagramEditorDialog : public QDialog {
    Q_OBJECT
public:
    DiagramEditorDialog(QWidget* parent, QuorelProject& project,
                        const std::optional<std::string>& initial_diagram_id = std::nullopt);

    const std::optional<std::string> initial_diagram_id;
    // Shared by the calendar's painting and the details, for the dialog's life.
    HolidayCache holiday_sets;

    QTabWidget* tab_widget = nullptr;
    // First tab.
    QListWidget* diagram_list_widget = nullptr;
    QPushButton* add_button = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* placeholder_page = nullptr;
    QWidget* form_page = nullptr;
    QLineEdit* id_edit = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* initial_edit = nullptr;
    ColorPickerWidget* color_picker = nullptr;
    QPushButton* duplicate_button = nullptr;
    QPushButton* delete_button = nullptr;
    // Second tab.
    DiagramCalendarWidget* calendar_widget = nullptr;
    QLabel* selection_label = nullptr;
    QComboBox* cal_diag_combo = nullptr;
    QLabel* cal_default_diag_label = nullptr;
    QLabel* periods_hint_label = nullptr;
    QPushButton* add_period_button = nullptr;
    QPushButton* sort_button = nullptr;
    // In the order of the project's calendar periods at every moment.
    std::vector<CalendarPeriodAccordion*> period_widgets;

    // First tab.
    void _populate_diagram_list();
    void _set_editing_enabled(bool enabled);
    void _on_diagram_selected();
    void _on_add_diagram();
    void _on_duplicate_diagram();
    void _on_delete_diagram();

    // Second tab.
    void _refresh_calendar_tab();
    void _populate_cal_diag_combo();
    void _update_calendar_details();
    void _on_cal_diag_combo_changed();
    void _update_periods_ui_state();
    void _sort_periods();
    void _rebuild_period_accordions();
    void _remove_period_accordion(CalendarPeriodAccordion* editor);
    void _on_add_period();
    void _on_period_start_date_modified();
    void _check_period_overlaps();
    // A period's end date changed: overlaps, cells, details, modified.
    void _on_period_changed();
    // A weekday choice or an exception changed: cells, details, modified.
    void _on_calendar_changed();

private:
    QWidget* build_diagram_tab();
    QWidget* build_calendar_tab();
    std::string selected_id() const;
    Json* selected_diagram();
    void select_id(const std::string& id);
    void on_name_edited(const QString& text);
    void on_initial_edited(const QString& text);
    void on_initial_finished();
    void on_color_chosen(const QString& color);
    void on_rows_moved();
    CalendarPeriodAccordion* add_period_editor(int index);
    // After adding or duplicating: the list refilled with the new row selected.
    void show_new_diagram(const std::string& id);

    QuorelProject& m_project;
    QVBoxLayout* m_period_area = nullptr;
};

// The form that asks for a new diagram's id, name and initial.
class AddDiagramDialog : public QDialog {
    Q_OBJECT
public:
    AddDiagramDialog(QWidget* parent, const QuorelProject& project);

    QLineEdit* id_edit = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* initial_edit = nullptr;
    QLabel* error_label = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

private:
    bool m_initial_edited_by_user = false;
};

// The form that asks for the id, name and initial of a diagram's copy.
class DuplicateDiagramDialog : public QDialog {
    Q_OBJECT
public:
    DuplicateDiagramDialog(QWidget* parent, const QuorelProject& project, const std::string& source_diagram_id);

    QLineEdit* id_edit = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* initial_edit = nullptr;
    QLabel* error_label = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;
};
