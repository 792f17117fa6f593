#pragma once

#include <map>
#include <string>

#include "common/widgets.h"
#include "core/json.h"

class DiagramEditorDialog;
class PeriodDateEdit;
class QComboBox;
class QLabel;
class QPushButton;
class QuorelProject;

// The collapsible editor of one calendar period: its dates, its overlap
// warning, one diagram choice per weekday and its delete button. It writes
// into the period at once and tells the dialog, which keeps the rest of the
// calendar tab in step.
class CalendarPeriodAccordion : public AccordionWidget {
    Q_OBJECT
public:
    // The period is the element `period_index` of the project's calendar
    // periods. It is kept by position and looked up when needed, since the
    // list may change while the editor is open; the dialog renumbers its
    // editors when a period before this one goes.
    CalendarPeriodAccordion(DiagramEditorDialog* dialog, QuorelProject& project, int period_index,
                            QWidget* parent = nullptr);

    // The period as the list holds it now, or nullptr when the position is gone.
    Json* period() const;
    int period_index() const { return m_period_index; }
    void set_period_index(int index) { m_period_index = index; }

    // Refills the seven weekday choices from the diagrams, without storing anything.
    void refresh_combos();
    void update_title();

    std::map<std::string, QComboBox*> combo_boxes;
    QLabel* warning_label = nullptr;
    PeriodDateEdit* start_date_edit = nullptr;
    PeriodDateEdit* end_date_edit = nullptr;
    QPushButton* start_clear_button = nullptr;
    QPushButton* end_clear_button = nullptr;
    QPushButton* delete_button = nullptr;

private:
    void build_content();
    void on_date_changed(const char* key, PeriodDateEdit* edit);
    void on_weekday_chosen(const std::string& key, QComboBox* combo);
    void on_delete();

    DiagramEditorDialog* m_dialog;
    QuorelProject& m_project;
    int m_period_index;
};
