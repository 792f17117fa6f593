#include "dialogs/diagram.h"

#include <cstddef>

#include "core/json_util.h"
#include "core/project.h"

DiagramEditorDialog::DiagramEditorDialog(QWidget* parent, QuorelProject&, const std::optional<std::string>&)
    : QDialog(parent) {}

int DiagramEditorDialog::exec() {
    return QDialog::Rejected;
}

namespace {
QString date_text(const Json& period, const char* key) {
    const QString text = QString::fromStdString(jsonutil::text_of(jsonutil::find(period, key)));
    return text.isEmpty() ? QStringLiteral("未定義") : text;
}

QString period_title(const Json& period) {
    return date_text(period, "start_date") + QStringLiteral(" 〜 ") + date_text(period, "end_date");
}

bool holds_position(const Json& periods, int index) {
    return periods.is_array() && index >= 0 && static_cast<std::size_t>(index) < periods.size();
}

QString title_at(const QuorelProject& project, int index) {
    const Json& periods = project.calendar_periods;
    return holds_position(periods, index)
               ? period_title(periods.at(static_cast<std::size_t>(index)))
               : QString();
}
} // namespace

CalendarPeriodAccordion::CalendarPeriodAccordion(DiagramEditorDialog*, QuorelProject& project, int period_index,
                                                 QWidget* parent)
    : AccordionWidget(title_at(project, period_index), parent), m_project(project), m_period_index(period_index) {}

Json* CalendarPeriodAccordion::period() const {
    Json& periods = m_project.calendar_periods;
    return holds_position(periods, m_period_index) ? &periods.at(static_cast<std::size_t>(m_period_index)) : nullptr;
}

void CalendarPeriodAccordion::refresh_combos() {}
