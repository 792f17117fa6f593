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
// calendar period, writing into `period` itself.
class CalendarPeriodAccordion : public AccordionWidget {
    Q_OBJECT
public:
    CalendarPeriodAccordion(DiagramEditorDialog* dialog, Json& period, QWidget* parent = nullptr);

    void refresh_combos();

    Json* period;
};
