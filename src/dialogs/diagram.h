#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "common/widgets.h"
#include "core/json.h"

class QuorelProject;

// Placeholder until the diagram editor is built: exec() shows nothing and returns at once.
class DiagramEditorDialog : public QDialog {
    Q_OBJECT
public:
    DiagramEditorDialog(QWidget* parent, QuorelProject& project,
                        const std::optional<std::string>& initial_diagram_id = std::nullopt);

    int exec() override;
};

// Placeholder until the diagram editor is built: the collapsible editor of one
// calendar period, titled with its start date, " 〜 " and its end date, each
// "未定義" when unset.
class CalendarPeriodAccordion : public AccordionWidget {
    Q_OBJECT
public:
    // The period is the element `period_index` of the project's calendar
    // periods. It is kept by position and looked up when needed, since the
    // list may change while the editor is open.
    CalendarPeriodAccordion(DiagramEditorDialog* dialog, QuorelProject& project, int period_index,
                            QWidget* parent = nullptr);

    // The period as the list holds it now, or nullptr when the position is gone.
    Json* period() const;
    int period_index() const { return m_period_index; }

    void refresh_combos();

private:
    QuorelProject& m_project;
    int m_period_index;
};
