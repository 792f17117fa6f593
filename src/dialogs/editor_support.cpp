#include "dialogs/editor_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

#include "common/project_window.h"
#include "core/json_util.h"

namespace editor_support {

void mark_modified(QWidget* widget) {
    if (ProjectWindow* window = project_window_of(widget))
        window->set_modified(true);
}

QString typed_id_error(const QString& id, const Json& collection) {
    static const QRegularExpression pattern(QStringLiteral("\\A[a-zA-Z0-9_]+\\z"));
    if (id.isEmpty())
        return QStringLiteral("IDを指定してください");
    if (!pattern.match(id).hasMatch())
        return QStringLiteral("IDには半角英数字とアンダーバーのみが使用可能です");
    if (jsonutil::find(collection, id.toStdString()))
        return QStringLiteral("既に使用されているIDです");
    return QString();
}

QLabel* make_error_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("error_label"));
    label->setStyleSheet(QStringLiteral("color: #cc3333; padding-left: 5px;"));
    label->setWordWrap(true);
    return label;
}

void show_field_error(QLabel* label, QLineEdit* field, const QString& message) {
    label->setText(message);
    field->setStyleSheet(QStringLiteral("background-color: #ffeeee;"));
}

void clear_field_error(QLineEdit* field) {
    field->setStyleSheet(QString());
}

QColor stored_color(const Json* value, const char* fallback) {
    if (jsonutil::is_nonempty_str(value)) {
        const QColor color(QString::fromStdString(value->get<std::string>()));
        if (color.isValid())
            return color;
    }
    return QColor(QString::fromLatin1(fallback));
}

} // namespace editor_support
