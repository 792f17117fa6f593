/*
 * Shows a popup in which a train of one diagram, route and direction is searched for and clicked.
 * The constructor walks the diagram's column order, drops the trains that may not be chosen and
 * turns each of the others into a row of rich text plus a plain search text. Typing then only
 * hides or shows these rows, and a click stores the row's id and accepts the dialog. The free
 * functions that read a train's stops and build its row text do not depend on the dialog.
 */
#include "timetable/dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timetable/time_text.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

// The station a stop lies at: through its entry, else its own id of older data.
std::string station_of_stop(const QuorelProject& project, const Json& stop) {
    const Json* entry = jsonutil::find(stop, "station_entry_id");
    // An entry that is missing from the map, or mapped to something other than text, falls through
    // to the stop's own id.
    if (is_nonempty_str(entry))
        if (const Json* mapped = jsonutil::find(project.station_entry_to_station_id, entry->get_ref<const std::string&>());
            mapped && mapped->is_string())
            return mapped->get<std::string>();
    return jsonutil::str_or(stop, "station_id");
}

// A station that is unknown or has no name is shown by its id.
QString station_name(const QuorelProject& project, const std::string& station_id) {
    const Json* station = find_object(project.stations, station_id);
    if (station && is_nonempty_str(*station, "station_name"))
        return qs(text_of(jsonutil::find(*station, "station_name")));
    return qs(station_id);
}

} // namespace

// Goes by list order, not by the earliest clock time. The result points into the given record, so
// it holds only while that record is neither changed nor destroyed; it is null when no stop has a
// departure.
const Json* first_departure_stop(const Json& m_train) {
    const Json* stops = find_array(m_train, "stops");
    if (!stops)
        return nullptr;
    for (const Json& stop : *stops)
        if (is_nonempty_str(stop, "departure_time"))
            return &stop;
    return nullptr;
}

// Searches from the end and passes over stops without times. Within a stop the arrival comes
// first: a last stop with arrival 10:20 and departure 10:25 gives 10:20, and one with only a
// departure gives that.
std::optional<std::string> last_stop_time(const Json& m_train) {
    const Json* stops = find_array(m_train, "stops");
    if (!stops)
        return std::nullopt;
    for (auto it = stops->rbegin(); it != stops->rend(); ++it) {
        if (is_nonempty_str(*it, "arrival_time"))
            return it->at("arrival_time").get<std::string>();
        if (is_nonempty_str(*it, "departure_time"))
            return it->at("departure_time").get<std::string>();
    }
    return std::nullopt;
}

// Builds two forms of the same row: markup, in which stored names and numbers are escaped because
// the row is drawn as HTML, and an unescaped search text.
TrainRowText train_row_text(const QuorelProject& project, const Json& m_train) {
    QString number = qs(text_of(jsonutil::find(m_train, "train_number")));
    if (number.isEmpty())
        number = QStringLiteral("(番号なし)");

    QString type_text;
    QString colour = QStringLiteral("#333333");
    const Json* type_id = jsonutil::find(m_train, "train_type_id");
    if (const Json* type = is_nonempty_str(type_id)
                               ? find_object(project.train_types, type_id->get_ref<const std::string&>())
                               : nullptr) {
        // The short name is preferred and the full name stands in for it. A train without a known
        // type keeps an empty text and the default colour.
        if (is_nonempty_str(*type, "train_type_short_name"))
            type_text = qs(text_of(jsonutil::find(*type, "train_type_short_name")));
        else
            type_text = qs(text_of(jsonutil::find(*type, "train_type_name")));
        if (is_nonempty_str(*type, "main_color"))
            colour = colour_name_or(qs(text_of(jsonutil::find(*type, "main_color"))), colour);
    }

    TrainRowText row;
    row.markup = html_escape(number) + QStringLiteral(" <font color='") + colour + QStringLiteral("'>") +
                 html_escape(type_text) + QStringLiteral("</font>");
    QStringList search{number, type_text};
    // Only a train with a departure gets this part: one leaving at "09:30:00" shows the station
    // name and 09:30 in brackets. The name joins the search text, the time does not.
    if (const Json* first = first_departure_stop(m_train)) {
        const QString name = station_name(project, station_of_stop(project, *first));
        const QString time = timetable::shown_time(first->at("departure_time").get_ref<const std::string&>());
        row.markup += QStringLiteral(" <font color='#666666'>(") + html_escape(name) + QLatin1Char(' ') +
                      html_escape(time) + QStringLiteral("発)</font>");
        search.push_back(name);
    }
    // Lower-cased here because filter_list lower-cases what is typed; both sides must be treated
    // alike for a match.
    row.search_text = search.join(QLatin1Char(' ')).toLower();
    return row;
}

TrainPicker::TrainPicker(QWidget* parent, const QuorelProject& project, const std::string& diagram_id,
                         const std::string& route_id, const std::string& direction,
                         const std::set<std::string>& excluded_ids, const std::optional<std::string>& current_train_id,
                         const std::optional<std::string>& min_departure_time)
    : QDialog(parent, Qt::Popup) {
    // The popup takes its parent's width, and is 20 pixels taller when the hint line below the
    // list is needed.
    setFixedSize(parent ? parent->width() : 300, min_departure_time ? 240 : 220);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("TrainPicker { background: #f7f7f7; }"
                                 "QLineEdit { background: white; }"
                                 "QListWidget { background: white; border: 1px solid #dddddd; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(2);

    search_edit = new QLineEdit(this);
    search_edit->setPlaceholderText(QStringLiteral("列車番号で検索..."));
    layout->addWidget(search_edit);

    list_widget = new QListWidget(this);
    list_widget->setItemDelegate(new HtmlDelegate(list_widget));
    // Rows of one height: a keystroke that hides rows then lays out no rich text.
    list_widget->setUniformItemSizes(true);
    layout->addWidget(list_widget, 1);

    if (min_departure_time) {
        hint_label = make_hint_label(QStringLiteral("始発時刻がもとの列車の終着時刻より早い列車は表示されません"), this);
        layout->addWidget(hint_label);
    }

    // Text that cannot be read as a time gives none, and then no train is left out for its
    // departure.
    const std::optional<long long> min_seconds =
        min_departure_time ? timetable::_time_to_seconds(*min_departure_time) : std::nullopt;
    const Json* route = find_object(project.routes, route_id);
    const Json* blocks = route ? find_object(*route, "trains_by_diagram") : nullptr;
    const Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
    const Json* d_trains = block ? find_object(*block, direction_train_key(direction)) : nullptr;
    const Json* order = block ? find_array(*block, direction_order_key(direction)) : nullptr;
    const Json* masters = route ? find_object(*route, direction_train_key(direction)) : nullptr;
    QListWidgetItem* current = nullptr;
    if (d_trains && order && masters) {
        for (const Json& id_value : *order) {
            if (!id_value.is_string())
                continue;
            const std::string& id = id_value.get_ref<const std::string&>();
            if (excluded_ids.count(id))
                continue;
            const Json* d_train = find_object(*d_trains, id);
            const Json* m_train = find_object(*masters, id);
            // A row needs a real diagram record and a master, since its text comes from the
            // master.
            if (!d_train || !m_train || is_placeholder_train(*d_train))
                continue;
            // Leaves out trains that start before the limit. With 10:00:00, or 36000 seconds, a
            // start at 09:59:00 (35940) is dropped and one at exactly 10:00:00 stays. Hours run on
            // past midnight, so 24:10:00 counts as 87000 and stays too. A train whose start is
            // unknown is kept.
            if (min_seconds) {
                const Json* first = first_departure_stop(*m_train);
                const auto seconds = first ? timetable::_time_to_seconds(jsonutil::find(*first, "departure_time")) : std::nullopt;
                if (seconds && *seconds < *min_seconds)
                    continue;
            }
            const TrainRowText text = train_row_text(project, *m_train);
            auto* item = new QListWidgetItem(text.markup, list_widget);
            // The id is read back by on_item_clicked and the search text by filter_list, so the
            // roles must match in all three places.
            item->setData(Qt::UserRole, qs(id));
            item->setData(Qt::UserRole + 1, text.search_text);
            if (current_train_id && *current_train_id == id)
                current = item;
        }
    }
    if (current) {
        list_widget->setCurrentItem(current);
        list_widget->scrollToItem(current);
    }

    connect(search_edit, &QLineEdit::textChanged, this, &TrainPicker::filter_list);
    connect(list_widget, &QListWidget::itemClicked, this, &TrainPicker::on_item_clicked);
    search_edit->setFocus();
}

// Rows are hidden, not removed, so emptying the field brings them all back. The typed text may
// match any part of number, type or station name.
void TrainPicker::filter_list(const QString& text) {
    const QString needle = text.toLower();
    for (int row = 0; row < list_widget->count(); ++row) {
        QListWidgetItem* item = list_widget->item(row);
        item->setHidden(!needle.isEmpty() && !item->data(Qt::UserRole + 1).toString().contains(needle));
    }
}

void TrainPicker::on_item_clicked(QListWidgetItem* item) {
    if (!item)
        return;
    // Set before accept(), which closes the dialog, so that the choice is in place when the caller
    // is told of it.
    selected_train_id = item->data(Qt::UserRole).toString().toStdString();
    accept();
}
