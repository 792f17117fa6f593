#include "dialogs/editor_support.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/project_window.h"
#include "core/json_util.h"
#include "core/qstring_util.h"

namespace editor_support {

void mark_modified(QWidget* widget) {
    if (ProjectWindow* window = project_window_of(widget))
        window->set_modified(true);
}

QLabel* make_error_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("error_label"));
    label->setStyleSheet(QStringLiteral("color: #cc3333; padding-left: 5px;"));
    label->setWordWrap(true);
    // A word-wrapped label that has held text and is cleared again shrinks to no
    // height, although it had a line's height before: the fields below would move
    // up under the pointer once the user mends the value.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

void show_field_error(QLabel* label, QLineEdit* field, const QString& message) {
    label->setText(message);
    field->setStyleSheet(QStringLiteral("background-color: #ffeeee;"));
}

void clear_field_error(QLineEdit* field) {
    field->setStyleSheet(QString());
}

QString text_of_key(const Json& record, const char* key) {
    return qs(jsonutil::text_of(jsonutil::find(record, key)));
}

QColor stored_color(const Json* value, const char* fallback) {
    if (jsonutil::is_nonempty_str(value)) {
        const QColor color(qs(value->get<std::string>()));
        if (color.isValid())
            return color;
    }
    return QColor(QString::fromLatin1(fallback));
}

ListColumn make_list_column(QWidget* parent, int width, const QString& heading, const QString& add_text) {
    auto* column = new QWidget(parent);
    column->setProperty("class", "dialog_sidebar");
    column->setAttribute(Qt::WA_StyledBackground);
    column->setFixedWidth(width);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);
    layout->addWidget(bold_label(heading, column));
    auto* list = new QListWidget(column);
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    layout->addWidget(list);
    auto* button = new QPushButton(add_text, column);
    layout->addWidget(button);
    return {column, list, button};
}

QWidget* make_placeholder_page(QWidget* parent, const QString& hint) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(hint, page);
    label->setProperty("class", "placeholder_label");
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

QLabel* bold_label(const QString& text, QWidget* parent, int pixel_size) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    if (pixel_size > 0)
        font.setPixelSize(pixel_size);
    label->setFont(font);
    return label;
}

void make_return_press_no_button(QDialog* dialog) {
    // A dialog presses its first auto-default button on Return; a button built
    // later (a list row's) is pressed only while it has the focus itself.
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

} // namespace editor_support
