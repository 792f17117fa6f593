/*
 * Builds the list from which a train type is picked, one coloured row per type with a row for "not
 * set" on top. Rows follow the project's order list, and each carries its type id as data, while
 * the "not set" row carries a null value. The row matching the current id is remembered along the
 * way and handed to the closing call.
 */
#include "timetable/dialogs.h"

#include <QListWidgetItem>

#include "common/gui_utils.h"
#include "core/json_util.h"
#include "core/project.h"

using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

TrainTypePicker::TrainTypePicker(QWidget* parent, const QuorelProject& project,
                                 const std::optional<std::string>& current_id)
    : IdListPicker(parent, 32) {
    list_widget->setItemDelegate(new HtmlDelegate(list_widget));
    QListWidgetItem* unset = add_row(QStringLiteral("<font color='#888888'>設定しない</font>"), QVariant());
    // Without a current id the "not set" row is the one to preselect. With an id it starts as
    // null, and stays null if no listed type has that id.
    QListWidgetItem* current = current_id ? nullptr : unset;
    for (const Json& id_value : project.train_types_order) {
        if (!id_value.is_string())
            continue;
        const std::string& id = id_value.get_ref<const std::string&>();
        // An id in the order list without a matching type object gets no row.
        const Json* type = find_object(project.train_types, id);
        if (!type)
            continue;
        QString name = QString::fromStdString(text_of(jsonutil::find(*type, "train_type_name")));
        if (is_nonempty_str(*type, "train_name"))
            name += QLatin1Char(' ') + QString::fromStdString(text_of(jsonutil::find(*type, "train_name")));
        const QString colour = colour_name_or(QString::fromStdString(text_of(jsonutil::find(*type, "main_color"))),
                                              QStringLiteral("#333333"));
        const QString background = colour_name_or(
            QString::fromStdString(text_of(jsonutil::find(*type, "background_color"))), QStringLiteral("#ffffff"));
        // Rows are rendered as HTML, so the name is escaped: a "<" in it would otherwise be read
        // as markup.
        QListWidgetItem* item = add_row(
            QStringLiteral("<font color='") + colour + QStringLiteral("'>") + html_escape(name) + QStringLiteral("</font>"),
            QString::fromStdString(id));
        item->setBackground(QColor::fromString(background));
        if (current_id && *current_id == id)
            current = item;
    }
    finish(200, 400, current);
}
