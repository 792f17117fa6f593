#pragma once

#include <QColor>
#include <QString>

#include "core/json.h"

class QLabel;
class QLineEdit;
class QWidget;

// What the master-data editors share: marking the project modified, the check
// of typed ids and its inline error display, and colours read from records.
namespace editor_support {

// set_modified(true) on the project window that `widget` belongs to, if any.
void mark_modified(QWidget* widget);

// The message for a typed id (already trimmed) that cannot be used: empty,
// not only ASCII letters, digits and "_", or already a key of `collection`.
// Empty when the id may be used.
QString typed_id_error(const QString& id, const Json& collection);

// The inline error of the add forms: the message under the id field, the
// failing field on a light red background. Clearing removes both from the
// field given.
QLabel* make_error_label(QWidget* parent);
void show_field_error(QLabel* label, QLineEdit* field, const QString& message);
void clear_field_error(QLineEdit* field);

// A stored colour text as a colour, or `fallback` when it is missing or not
// one. Rows and cells take stored colours only through this.
QColor stored_color(const Json* value, const char* fallback);

} // namespace editor_support
