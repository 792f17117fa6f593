#pragma once

#include <QColor>
#include <QString>

#include "core/json.h"

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// What the master-data editors share: marking the project modified, the inline
// error display of typed ids, and texts and colours read from records.
namespace editor_support {

// set_modified(true) on the project window that `widget` belongs to, if any.
void mark_modified(QWidget* widget);

// The inline error of the add forms: the message under the id field, the
// failing field on a light red background. Clearing removes both from the
// field given.
QLabel* make_error_label(QWidget* parent);
void show_field_error(QLabel* label, QLineEdit* field, const QString& message);
void clear_field_error(QLineEdit* field);

// A record's member as shown in a field: jsonutil::text_of, so a missing or
// null member is empty and a number reads in decimal.
QString text_of_key(const Json& record, const char* key);

// A stored colour text as a colour, or `fallback` when it is missing or not
// one. Rows and cells take stored colours only through this.
QColor stored_color(const Json* value, const char* fallback);

// The left column of a list editor: a bold heading, the list (rows reordered
// by dragging inside it) and the add button, `width` px wide.
struct ListColumn {
    QWidget* widget;
    QListWidget* list;
    QPushButton* add_button;
};
ListColumn make_list_column(QWidget* parent, int width, const QString& heading, const QString& add_text);

// The page shown while an editor has nothing to edit: a centred hint.
QWidget* make_placeholder_page(QWidget* parent, const QString& hint);

QLabel* bold_label(const QString& text, QWidget* parent, int pixel_size = 0);

// The editors write every field as it is typed and have no OK button: Return
// at the end of a value must not press the dialog's first button (which adds
// a line, a route, a group...). Call once the dialog's buttons are built.
void make_return_press_no_button(QDialog* dialog);

} // namespace editor_support
