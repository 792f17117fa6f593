#include "dialogs/diagram.h"

DiagramEditorDialog::DiagramEditorDialog(QWidget* parent, QuorelProject&, const std::optional<std::string>&)
    : QDialog(parent) {}

int DiagramEditorDialog::exec() {
    return QDialog::Rejected;
}

CalendarPeriodAccordion::CalendarPeriodAccordion(DiagramEditorDialog*, Json& period, QWidget* parent)
    : AccordionWidget(QString(), parent), period(&period) {}

void CalendarPeriodAccordion::refresh_combos() {}
