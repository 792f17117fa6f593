#include "dialogs/operation.h"

#include <utility>

#include "core/json_util.h"
#include "core/project.h"

VehicleOperationEditorDialog::VehicleOperationEditorDialog(QWidget* parent, QuorelProject& project,
                                                           const std::string& diagram_id,
                                                           const std::optional<std::string>&,
                                                           const std::optional<std::string>&)
    : QDialog(parent) {
    const Json* diagram = jsonutil::find(std::as_const(project.diagrams), diagram_id);
    const QString name =
        QString::fromStdString(jsonutil::text_of(diagram ? jsonutil::find(*diagram, "diagram_name") : nullptr));
    setWindowTitle(name.isEmpty() ? QStringLiteral("車両運用情報") : name + QStringLiteral("の車両運用情報"));
    resize(960, 640);
}

int VehicleOperationEditorDialog::exec() {
    return QDialog::Rejected;
}
