/*
 * Builds the editor for a project's routes and the small dialog that adds one. The route list on
 * the left drives everything: selecting a row loads the id and name fields, the segment rows and
 * the station preview from the project's JSON, which is edited in place as the user works, without
 * an OK step. Handlers find their record again through the selected row's id, change the document,
 * mark the window modified and, for segments, queue a rebuild of the rows and preview. Segment
 * rows are tied to the document by position alone, so a rebuild has to follow each change to the
 * segment array.
 */
#include "dialogs/route.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/project_window.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/route_layout.h"
#include "core/qstring_util.h"
#include "dialogs/editor_support.h"
#include "dialogs/route_segment_dialogs.h"
#include "dialogs/route_stops.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::str_or;
using jsonutil::text_of;

namespace {

// Falls back to #333333 both when the line is missing (null) and when its colour is absent or
// empty, so callers can pass the result of a failed lookup straight in.
QString line_color_of(const Json* line) {
    const std::string color = line ? str_or(*line, "line_color") : std::string();
    return qs(color.empty() ? "#333333" : color);
}

// Names come from the document and may contain characters such as "<". QLabel guesses the format
// by default, so plain text is forced to show them as typed.
QLabel* plain_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Only the width is fixed; the height comes from the row's layout, so the bar runs along the row
// it is placed in.
QWidget* colour_bar(const QString& color, int width, QWidget* parent) {
    auto* bar = new QFrame(parent);
    bar->setFixedWidth(width);
    bar->setStyleSheet(QStringLiteral("background-color: %1;").arg(html_escape(color)));
    return bar;
}

} // namespace

// The project is held by reference and edited directly, so it must outlive the dialog. The widgets
// are built first, then the signals are connected, and the route list is filled last, because
// filling it selects a row and that selection is what loads the form.
RouteEditorDialog::RouteEditorDialog(QWidget* parent, QuorelProject& project,
                                     const std::optional<std::string>& initial_route_id_)
    : QDialog(parent), initial_route_id(initial_route_id_), m_project(project) {
    setWindowTitle(QStringLiteral("運行系統情報"));
    setFixedSize(960, 640);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* sidebar = new QWidget(this);
    QVBoxLayout* side = make_dialog_sidebar(sidebar, 200);
    side->addWidget(new QLabel(QStringLiteral("<b>運行系統一覧</b>"), sidebar));
    route_list_widget = new QListWidget(sidebar);
    route_list_widget->setStyleSheet(QStringLiteral("font-size: 14px;"));
    // An internal move makes the list's model report rowsMoved, which is connected below to store
    // the new order.
    route_list_widget->setDragDropMode(QAbstractItemView::InternalMove);
    side->addWidget(route_list_widget);
    add_route_button = new QPushButton(QStringLiteral("運行系統の追加"), sidebar);
    side->addWidget(add_route_button);
    side->addSpacing(10);
    side->addWidget(make_hint_label(QStringLiteral("運行系統や路線の区間はドラッグ操作で並び替え可能です"), sidebar));
    root->addWidget(sidebar);

    right_stack = new QStackedWidget(this);
    placeholder_page = new QWidget(right_stack);
    auto* placeholder_layout = new QVBoxLayout(placeholder_page);
    auto* placeholder = new QLabel(QStringLiteral("運行系統を追加してください"), placeholder_page);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setProperty("class", "placeholder_label");
    placeholder_layout->addWidget(placeholder);
    right_stack->addWidget(placeholder_page);

    edit_form_page = new QWidget(right_stack);
    auto* page_layout = new QHBoxLayout(edit_form_page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(0);
    auto* form_area = new QWidget(edit_form_page);
    auto* form_layout = new QVBoxLayout(form_area);
    form_layout->setContentsMargins(20, 20, 20, 20);
    form_layout->setSpacing(10);
    auto* fields = new QFormLayout;
    route_id_edit = new QLineEdit(form_area);
    // The id is the key of the route in the project, and _on_route_name_changed reads it back from
    // this field to find its record, so it must not be editable here.
    route_id_edit->setReadOnly(true);
    route_name_edit = new QLineEdit(form_area);
    fields->addRow(QStringLiteral("運行系統ID(変更不可):"), route_id_edit);
    fields->addRow(QStringLiteral("運行系統名:"), route_name_edit);
    form_layout->addLayout(fields);
    form_layout->addSpacing(10);
    form_layout->addWidget(new QLabel(QStringLiteral("<b>含まれる路線とその区間</b>"), form_area));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // Stands in for the 10 pixel colour bar that begins each segment row, so that the headings
    // line up with the columns below.
    header->addSpacing(10);
    // The widths repeat those of the segment rows: 140 for the name label and 154 for the buttons,
    // three of 50 with two gaps of 2 between them. A width of 0 marks the column that stretches.
    // Change these together with _populate_segment_list.
    for (auto [text, width] : {std::pair{"路線名", 140}, std::pair{"区間", 0}, std::pair{"操作", 154}}) {
        auto* label = new QLabel(QString::fromUtf8(text), form_area);
        label->setAlignment(Qt::AlignCenter);
        if (width > 0)
            label->setFixedWidth(width);
        header->addWidget(label, width > 0 ? 0 : 1);
    }
    form_layout->addLayout(header);
    auto* rule = new QFrame(form_area);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background-color: #cccccc;"));
    form_layout->addWidget(rule);
    segment_list_widget = new QListWidget(form_area);
    segment_list_widget->setDragDropMode(QAbstractItemView::InternalMove);
    segment_list_widget->setFocusPolicy(Qt::NoFocus);
    segment_list_widget->setFrameShape(QFrame::NoFrame);
    // The selection is made invisible because a selected segment row has no meaning here; the
    // actions come from the buttons inside each row.
    segment_list_widget->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; border: none; }"
        "QListWidget::item:selected { background: transparent; }"
        "QListWidget::item:hover { background: #dddddd; }"));
    form_layout->addWidget(segment_list_widget, 1);
    add_segment_button = new QPushButton(QStringLiteral("路線の区間を追加"), form_area);
    form_layout->addWidget(add_segment_button);
    delete_route_button = make_delete_button(QStringLiteral("この運行系統を削除"), form_area);
    form_layout->addWidget(delete_route_button, 0, Qt::AlignRight);
    page_layout->addWidget(form_area, 1);

    auto* preview = new QScrollArea(edit_form_page);
    preview->setFixedWidth(220);
    preview->setWidgetResizable(true);
    preview->setFrameShape(QFrame::NoFrame);
    preview->setStyleSheet(QStringLiteral("QScrollArea { border: none; border-left: 1px solid #dddddd; }"));
    auto* content = new QWidget(preview);
    content->setProperty("class", "scroll_content");
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(10, 10, 10, 10);
    content_layout->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("駅順序プレビュー"), content);
    title->setStyleSheet(QStringLiteral("font-size: 14px;"));
    content_layout->addWidget(title);
    direction_label = new QLabel(QStringLiteral("下り列車の経由順で表示中"), content);
    direction_label->setProperty("class", "informational_text");
    direction_label->setStyleSheet(QStringLiteral("margin-top: 10px; margin-bottom: 20px;"));
    content_layout->addWidget(direction_label);
    // The station rows get a container and layout of their own, so _populate_station_preview can
    // empty that layout completely without removing the title and the direction text above it.
    auto* rows = new QWidget(content);
    preview_layout = new QVBoxLayout(rows);
    preview_layout->setContentsMargins(0, 0, 0, 0);
    preview_layout->setSpacing(0);
    content_layout->addWidget(rows);
    content_layout->addStretch();
    preview->setWidget(content);
    page_layout->addWidget(preview);
    right_stack->addWidget(edit_form_page);
    root->addWidget(right_stack, 1);

    connect(route_list_widget, &QListWidget::itemSelectionChanged, this, &RouteEditorDialog::_on_route_selected);
    // The move signals belong to the models, not to the list widgets, so a QSignalBlocker on a
    // list widget does not hold them back.
    connect(route_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &RouteEditorDialog::_on_routes_reordered);
    connect(segment_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &RouteEditorDialog::_on_segments_reordered);
    connect(route_name_edit, &QLineEdit::textChanged, this, &RouteEditorDialog::_on_route_name_changed);
    connect(add_route_button, &QPushButton::clicked, this, &RouteEditorDialog::_on_add_route);
    connect(add_segment_button, &QPushButton::clicked, this, &RouteEditorDialog::_on_add_segment);
    connect(delete_route_button, &QPushButton::clicked, this, &RouteEditorDialog::_on_delete_route);

    // Must come after the connections: the row selected in here reaches _on_route_selected through
    // the signal, and without it the form would open empty.
    _populate_route_list();
    editor_support::make_return_press_no_button(this);
}

// Returns a pointer into the project's own JSON, or null when no row is selected or the id has no
// record. Writing through it changes the document. It stops being valid once the route is erased,
// so handlers ask again after a dialog instead of keeping it.
Json* RouteEditorDialog::selected_route() {
    const QList<QListWidgetItem*> selected = route_list_widget->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    return find_object(m_project.routes, ss(selected.front()->data(Qt::UserRole).toString()));
}

// The window is looked up from the dialog's parent; when there is none, the change stays in the
// project but nothing is flagged.
void RouteEditorDialog::mark_modified() {
    if (ProjectWindow* window = project_window_of(parentWidget()))
        window->set_modified(true);
}

void RouteEditorDialog::refresh_route() {
    const Json* route = selected_route();
    if (!route)
        return;
    // Both rebuilds read from one copy, so they show the same state and hold no reference into the
    // live document.
    const Json copy = *route;
    _populate_segment_list(copy);
    _populate_station_preview(copy);
}

// Waits until control is back in the event loop. The callers run inside a click on a button that
// sits in a segment row, or inside the list's own move signal, and a direct rebuild would destroy
// that row or clear that list while its signal is still being handled. With the dialog as context,
// the call is dropped if the dialog is destroyed first.
void RouteEditorDialog::refresh_route_later() {
    QTimer::singleShot(0, this, [this] { refresh_route(); });
}

// --- Routes -----------------------------------------------------------------------

void RouteEditorDialog::_populate_route_list() {
    // Row to select after the fill. It stays 0, the first route, unless the route the dialog was
    // opened with is found in the list.
    int remembered = 0;
    {
        // Silences selection changes while the list is cleared and refilled, so the form is not
        // reloaded from a half-built list. The block ends before setCurrentRow below, whose signal
        // has to get through.
        const QSignalBlocker blocker(route_list_widget);
        route_list_widget->clear();
        for (const Json& id_value : std::as_const(m_project.routes_order)) {
            const std::string route_id = text_of(id_value);
            const Json* route = find_object(std::as_const(m_project.routes), route_id);
            // A route without a name, or an id in the order list without a record, is still
            // listed, under its id.
            const Json* name = route ? jsonutil::find(*route, "route_name") : nullptr;
            auto* item = new QListWidgetItem(qs(name ? text_of(name) : route_id));
            item->setData(Qt::UserRole, qs(route_id));
            // The count is read before the item is added, so it equals the row the item is about
            // to take: with two items present, the third gets row 2.
            if (initial_route_id && *initial_route_id == route_id)
                remembered = route_list_widget->count();
            route_list_widget->addItem(item);
        }
    }
    // With no rows there is nothing to select and so no signal, so the handler is called directly
    // to empty the form of the route shown before.
    if (route_list_widget->count() == 0) {
        right_stack->setCurrentWidget(placeholder_page);
        _on_route_selected();
        return;
    }
    right_stack->setCurrentWidget(edit_form_page);
    route_list_widget->setCurrentRow(remembered);
}

// Loads the form for the selected route, or empties it when there is none. It runs from the
// selection signal and also directly from _populate_route_list.
void RouteEditorDialog::_on_route_selected() {
    const Json* route = selected_route();
    if (!route) {
        // Clearing the name field must not count as typing; otherwise _on_route_name_changed would
        // take the empty text for a new name.
        const QSignalBlocker blocker(route_name_edit);
        route_id_edit->clear();
        route_name_edit->clear();
        segment_list_widget->clear();
        return;
    }
    route_id_edit->setText(qs(ss(route_list_widget->selectedItems().front()->data(Qt::UserRole).toString())));
    {
        // Loading a name is not an edit. Unblocked, merely selecting a route would write its name
        // back and mark the project modified.
        const QSignalBlocker blocker(route_name_edit);
        route_name_edit->setText(qs(str_or(*route, "route_name")));
    }
    refresh_route();
}

// Runs on each change of the text, so the document follows the typing, with spaces kept as typed.
// The route is found by the id field, not by the selection, and the list row is renamed only when
// it carries the same id, so the wrong row cannot take the name.
void RouteEditorDialog::_on_route_name_changed(const QString& text) {
    const std::string route_id = ss(route_id_edit->text());
    Json* route = route_id.empty() ? nullptr : find_object(m_project.routes, route_id);
    if (!route)
        return;
    (*route)["route_name"] = ss(text);
    const QList<QListWidgetItem*> selected = route_list_widget->selectedItems();
    if (!selected.isEmpty() && ss(selected.front()->data(Qt::UserRole).toString()) == route_id)
        selected.front()->setText(text);
    mark_modified();
}

void RouteEditorDialog::_on_routes_reordered() {
    // The rows already stand in their new order when this runs, so the stored order is simply read
    // back from them. The route records themselves are not touched.
    m_project.routes_order = row_ids(route_list_widget);
    mark_modified();
}

void RouteEditorDialog::_on_add_route() {
    // AddRouteDialog::accept refuses to close on an id it finds faulty or already in use, so after
    // acceptance the insertion below cannot overwrite an existing route.
    AddRouteDialog dialog(this, m_project);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    const std::string route_id = ss(dialog.id_edit->text().trimmed());
    Json route = Json::object();
    route["route_id"] = route_id;
    route["route_name"] = ss(dialog.name_edit->text().trimmed());
    route["line_segments"] = Json::array();
    route["inbound_trains"] = Json::object();
    route["outbound_trains"] = Json::object();
    Json blocks = Json::object();
    // Gives the new route an empty block for each existing diagram, with a map and an order array
    // for each direction. With two diagrams, for example, trains_by_diagram starts with two keys.
    for (const Json& diagram_id : std::as_const(m_project.diagrams_order)) {
        Json block = Json::object();
        block["inbound_trains"] = Json::object();
        block["inbound_trains_order"] = Json::array();
        block["outbound_trains"] = Json::object();
        block["outbound_trains_order"] = Json::array();
        blocks[text_of(diagram_id)] = std::move(block);
    }
    route["trains_by_diagram"] = std::move(blocks);
    // A route has to be in both places: the map holds the record, and the order array is what the
    // list is filled from. An entry in the map alone would not be listed.
    m_project.routes[route_id] = std::move(route);
    m_project.routes_order.push_back(route_id);
    // The refill selects the initial or first route, so the new one has to be searched for by id
    // and selected afterwards, which loads it into the form.
    _populate_route_list();
    for (int row = 0; row < route_list_widget->count(); ++row)
        if (ss(route_list_widget->item(row)->data(Qt::UserRole).toString()) == route_id)
            route_list_widget->setCurrentRow(row);
    mark_modified();
}

void RouteEditorDialog::_on_delete_route() {
    const Json* route = selected_route();
    if (!route)
        return;
    // The id is copied out now because it is needed after the erase, when the route pointer and
    // the name pointer taken from it no longer refer to anything.
    const std::string route_id = ss(route_list_widget->selectedItems().front()->data(Qt::UserRole).toString());
    const Json* name = jsonutil::find(*route, "route_name");
    const QString shown = qs(name && name->is_string() ? name->get<std::string>() : route_id);
    const QString text = QStringLiteral("「") + shown +
                         QStringLiteral("」を削除しますか？\nこの運行系統を削除すると、この運行系統に登録されている列車も全"
                                        "て削除されます。\n本当に運行系統を削除しますか？");
    if (dialog_hooks::question({this, QStringLiteral("運行系統の削除"), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No}) != QMessageBox::Yes)
        return;
    // Removes the record together with the trains stored in it, then removes the id from the order
    // array. Leaving the id behind would keep a row for a route without a record.
    m_project.routes.erase(route_id);
    auto& order = m_project.routes_order.get_ref<Json::array_t&>();
    // Removes each entry equal to the id, so an id listed twice leaves no second row. The id is
    // wrapped in Json because the array holds JSON values.
    order.erase(std::remove(order.begin(), order.end(), Json(route_id)), order.end());
    // The rebuild moves the selection to the route the dialog was opened with, if it still exists,
    // and otherwise to the first row.
    _populate_route_list();
    mark_modified();
}

// --- Segments -----------------------------------------------------------------------

void RouteEditorDialog::_populate_segment_list(const Json& route) {
    // Clearing removes the rows along with their widgets and buttons, which is why this must not
    // run inside a click on one of them; see refresh_route_later.
    segment_list_widget->clear();
    const Json* segments = find_array(route, "line_segments");
    if (!segments)
        return;
    // Collected once from all segments of the route, then compared with the stations of each
    // segment in the loop.
    const std::vector<std::string> ends = segment_checks::end_stations(m_project, *segments);
    for (std::size_t index = 0; index < segments->size(); ++index) {
        const Json& segment = (*segments)[index];
        const std::string line_id = str_or(segment, "line_id");
        const Json* line = find_object(m_project.lines, line_id);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->addWidget(colour_bar(line_color_of(line), 10, row));
        // A segment whose line is missing, or whose line has no name, shows the line id instead.
        QLabel* name = plain_label(qs(line ? str_or(*line, "line_name", line_id) : line_id), row);
        name->setFixedWidth(140);
        name->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);

        const std::vector<std::string> entries = route_layout::segment_entries(m_project, segment);
        const std::vector<std::string> inside = segment_checks::branch_entries_inside(m_project, entries, ends);
        QLabel* text = nullptr;
        // When the segment passes an end station of the route's segments on its way, the warning
        // replaces the usual "start - end" text, and the tooltip names the stations concerned.
        if (!inside.empty()) {
            text = plain_label(QStringLiteral("【!】分岐駅を途中に含む"), row);
            text->setStyleSheet(QStringLiteral("color: #cc6600;"));
            QStringList names;
            // The tooltip is rich text, unlike the label, so the names have to be escaped here.
            for (const std::string& entry : inside)
                names << html_escape(
                    station_display_name(m_project, segment_checks::station_of_entry(m_project, entry)));
            text->setToolTip(QStringLiteral("<qt>途中に含まれる他区間の末端駅:<br>") + names.join(QStringLiteral("<br>")) +
                             QStringLiteral("</qt>"));
        } else {
            const auto station_name = [&](const char* key) {
                return station_display_name(m_project,
                                            segment_checks::station_of_entry(m_project, str_or(segment, key)));
            };
            text = plain_label(station_name("start_station_entry") + QStringLiteral(" - ") +
                                   station_name("end_station_entry"),
                               row);
        }
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text, 1);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(2);
        // The click handler keeps this number by value. It stays right only until the segments are
        // moved, added or removed, so each such change queues a rebuild that numbers the rows
        // afresh.
        const int position = static_cast<int>(index);
        for (const char* label : {"編集", "分割", "削除"}) {
            auto* button = new QPushButton(QString::fromUtf8(label), row);
            button->setFixedSize(50, 30);
            buttons->addWidget(button);
            // Held as std::string so that the comparisons below go by content; comparing the bare
            // literals would compare their addresses.
            const std::string kind = label;
            if (kind == "削除")
                button->setStyleSheet(QStringLiteral("color: #cc3333;"));
            connect(button, &QPushButton::clicked, this, [this, position, kind] {
                // The record is read by its position at the last rebuild.
                const Json* current = selected_route();
                const Json* list = current ? find_array(*current, "line_segments") : nullptr;
                if (!list || static_cast<std::size_t>(position) >= list->size())
                    return;
                // A copy, because the handlers open dialogs and change the segment array while
                // still using the values.
                const Json segment_copy = (*list)[static_cast<std::size_t>(position)];
                if (kind == "編集")
                    _on_edit_segment(segment_copy, position);
                else if (kind == "分割")
                    _on_split_segment(segment_copy, position);
                else
                    _on_delete_segment(position);
            });
        }
        layout->addLayout(buttons);

        auto* item = new QListWidgetItem;
        // The position travels with the item when it is dragged; _on_segments_reordered reads it
        // to learn which segment each row stands for.
        item->setData(Qt::UserRole, position);
        // A list item does not take its size from the widget placed on it, so without this hint
        // the row would not get the height its contents need.
        item->setSizeHint(row->sizeHint());
        segment_list_widget->addItem(item);
        segment_list_widget->setItemWidget(item, row);
    }
}

void RouteEditorDialog::_populate_station_preview(const Json& route) {
    // takeAt hands over the layout item but leaves its widget alive under its parent, so both have
    // to be disposed of: the widget through deleteLater, the item directly.
    while (QLayoutItem* item = preview_layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const Json* segments = find_array(route, "line_segments");
    // A missing array and an empty one both lead to the hint that there is nothing to show.
    const bool has_segments = segments && !segments->empty();
    direction_label->setText(has_segments ? QStringLiteral("下り列車の経由順で表示中")
                                          : QStringLiteral("表示する駅がありません\n路線の区間を追加してください"));
    if (!segments)
        return;
    const std::vector<std::string> ends_list = segment_checks::end_stations(m_project, *segments);
    const std::set<std::string> ends(ends_list.begin(), ends_list.end());
    const QString suffix = QStringLiteral(" <span style='font-size: 12px; color: gray; font-weight: normal;'>%1</span>");
    for (const Json& segment : *segments) {
        // A segment for which no run can be worked out is left out of the preview, and the others
        // are still drawn.
        const auto run = route_layout::segment_run(m_project, segment, false);
        if (!run)
            continue;
        const QString color = line_color_of(run->line);
        for (std::size_t i = 0; i < run->size(); ++i) {
            // The entry's own number: a station served twice has one per entry.
            const Json& entry = run->entry(i);
            const std::string entry_id = str_or(entry, "station_entry_id");
            const std::string station_id = segment_checks::station_of_entry(m_project, entry_id);
            // The label is rich text because of the grey suffix, so the station name, and the
            // number below, are escaped before they are joined to the markup.
            QString text = html_escape(station_display_name(m_project, station_id));
            const std::string number = text_of(jsonutil::find(entry, "station_number"));
            if (!number.empty())
                text = QStringLiteral("[") + html_escape(qs(number)) + QStringLiteral("] ") + text;
            // In a run of four entries, index 0 gets the departure mark, index 3 the arrival mark,
            // and 1 and 2 none. A run of one entry is both first and last and gets the departure
            // mark alone.
            const bool first = i == 0;
            const bool last = i + 1 == run->size();
            if (first)
                text += suffix.arg(QStringLiteral("(発)"));
            else if (last)
                text += suffix.arg(QStringLiteral("(着)"));

            auto* row = new QWidget;
            row->setFixedHeight(40);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(5);
            layout->addWidget(colour_bar(color, 5, row));
            auto* label = new QLabel(text, row);
            label->setTextFormat(Qt::RichText);
            const Json* station = find_object(m_project.stations, station_id);
            // The first case that fits decides the look: an end station passed midway is orange,
            // then a signal station is grey, then a major station is bold. A station that is both
            // signal and major is therefore grey and not bold.
            if (!first && !last && ends.count(station_id)) {
                label->setStyleSheet(QStringLiteral("color: #cc6600;"));
            } else if (station && jsonutil::truthy(jsonutil::find(*station, "is_signal_station"))) {
                label->setStyleSheet(QStringLiteral("color: #666666;"));
            } else if (station && jsonutil::truthy(jsonutil::find(*station, "is_major_station"))) {
                QFont font = label->font();
                font.setBold(true);
                label->setFont(font);
            }
            layout->addWidget(label);
            layout->addStretch();
            preview_layout->addWidget(row);
        }
    }
}

// Rebuilds the segment array in the order of the rows. If the rows for segments A, B, C now carry
// 2, 0, 1, the result is C, A, B. The document is replaced only after all rows have been checked.
void RouteEditorDialog::_on_segments_reordered() {
    Json* route = selected_route();
    Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    if (!segments)
        return;
    // Rows carry their segment's position, so segments that share an id (or
    // have none) are neither lost nor doubled.
    std::vector<bool> seen(segments->size(), false);
    Json reordered = Json::array();
    for (int row = 0; row < segment_list_widget->count(); ++row) {
        const int position = segment_list_widget->item(row)->data(Qt::UserRole).toInt();
        // A position out of range or met twice means the rows no longer match the document. The
        // move is then given up and the list redrawn from the unchanged segments.
        if (position < 0 || static_cast<std::size_t>(position) >= segments->size() ||
            seen[static_cast<std::size_t>(position)])
            return refresh_route_later();
        seen[static_cast<std::size_t>(position)] = true;
        reordered.push_back((*segments)[static_cast<std::size_t>(position)]);
    }
    // Catches the remaining mismatch, fewer rows than segments, which would otherwise drop the
    // segments that have no row.
    if (reordered.size() != segments->size())
        return refresh_route_later();
    *segments = std::move(reordered);
    // Needed even though the rows already look right: they and their buttons still carry the old
    // positions, and the preview shows the old order.
    refresh_route_later();
    mark_modified();
}

void RouteEditorDialog::_on_add_segment() {
    bool any_line = false;
    for (const Json& id_value : m_project.lines_order) {
        const Json* line = find_object(m_project.lines, text_of(id_value));
        const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
        // A segment needs a start and an end, so a line counts only when it has at least two
        // station entries.
        any_line = any_line || (entries && entries->size() >= 2);
    }
    if (!any_line) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("情報"),
                                    QStringLiteral("追加可能な路線がありません"));
        return;
    }
    const Json* route = selected_route();
    if (!route)
        return;
    const Json* segments = find_array(*route, "line_segments");
    SelectSegmentDialog dialog(this, m_project, true, std::nullopt, std::nullopt, std::nullopt,
                               segments ? *segments : Json::array());
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    // Looked up again after the dialog, because the pointer from before it may no longer match the
    // selection or the document.
    Json* target = selected_route();
    if (!target)
        return;
    // A route without a segment array gets an empty one first, so that the push below has an array
    // to append to.
    if (!find_array(*target, "line_segments"))
        (*target)["line_segments"] = Json::array();
    (*target)["line_segments"].push_back(dialog.get_data());
    refresh_route_later();
    mark_modified();
}

// The dialog starts from the segment's present line and ends, and also receives the whole segment
// list with this segment's index. The change itself is made by route_stops, which is given the
// route id and index rather than a pointer.
void RouteEditorDialog::_on_edit_segment(const Json& segment, int index) {
    const Json* route = selected_route();
    if (!route)
        return;
    const Json* segments = find_array(*route, "line_segments");
    SelectSegmentDialog dialog(this, m_project, false, str_or(segment, "line_id"),
                               str_or(segment, "start_station_entry"), str_or(segment, "end_station_entry"),
                               segments ? *segments : Json::array(), static_cast<std::size_t>(index));
    // The second test also protects the next step: reading the first selected item requires that
    // something is still selected.
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted || !selected_route())
        return;
    const std::string route_id = ss(route_list_widget->selectedItems().front()->data(Qt::UserRole).toString());
    route_stops::edit_segment(m_project, route_id, static_cast<std::size_t>(index), dialog.get_data());
    refresh_route_later();
    mark_modified();
}

void RouteEditorDialog::_on_split_segment(const Json& segment, int index) {
    if (!selected_route())
        return;
    const std::string line_id = str_or(segment, "line_id");
    const std::string start = str_or(segment, "start_station_entry");
    const std::string end = str_or(segment, "end_station_entry");
    const Json* line = find_object(m_project.lines, line_id);
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    // Positions of the two ends among the line's entries. The first match counts for each, and if
    // either end is not found the split is quietly abandoned.
    std::optional<long long> from;
    std::optional<long long> to;
    for (std::size_t i = 0; entries && i < entries->size(); ++i) {
        const std::string id = str_or((*entries)[i], "station_entry_id");
        if (!from && id == start)
            from = static_cast<long long>(i);
        if (!to && id == end)
            to = static_cast<long long>(i);
    }
    if (!from || !to)
        return;
    // The distance is taken without sign because a segment may run against the order of its line.
    // Ends at 3 and 4 have no station between them to split at; ends at 5 and 3 have one, at 4.
    if (std::llabs(*from - *to) < 2) {
        message_hooks::show_message(message_hooks::Icon::Information, this, QStringLiteral("情報"),
                                    QStringLiteral("この区間はこれ以上分割できません"));
        return;
    }
    SplitSegmentDialog dialog(this, m_project, line_id, start, end);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted || !selected_route())
        return;
    const std::string route_id = ss(route_list_widget->selectedItems().front()->data(Qt::UserRole).toString());
    route_stops::split_segment(m_project, route_id, static_cast<std::size_t>(index),
                               dialog.get_selected_station_entry_id(), generate_random_id(12), generate_random_id(12));
    refresh_route_later();
    mark_modified();
}

// Asks first, naming both ends of the segment, with No as the default answer. The index is checked
// against the current array because it comes from the row's last rebuild.
void RouteEditorDialog::_on_delete_segment(int index) {
    const Json* route = selected_route();
    const Json* segments = route ? find_array(*route, "line_segments") : nullptr;
    if (!segments || index < 0 || static_cast<std::size_t>(index) >= segments->size())
        return;
    const Json& segment = (*segments)[static_cast<std::size_t>(index)];
    const auto name_of = [&](const char* key) {
        return station_display_name(m_project, segment_checks::station_of_entry(m_project, str_or(segment, key)));
    };
    const QString text = name_of("start_station_entry") + QStringLiteral("から") + name_of("end_station_entry") +
                         QStringLiteral("までの部分区間を削除しますか？");
    // The question text and the route id are both completed before the question is shown, so
    // nothing read from the segment is needed after it.
    const std::string route_id = ss(route_list_widget->selectedItems().front()->data(Qt::UserRole).toString());
    if (dialog_hooks::question({this, QStringLiteral("部分区間の削除"), text, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No}) != QMessageBox::Yes)
        return;
    route_stops::delete_segment(m_project, route_id, static_cast<std::size_t>(index));
    refresh_route_later();
    mark_modified();
}

// --- AddRouteDialog -------------------------------------------------------------

AddRouteDialog::AddRouteDialog(QWidget* parent, const QuorelProject& project) : QDialog(parent), m_project(project) {
    setWindowTitle(QStringLiteral("運行系統の追加"));
    setFixedSize(400, 240);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("運行系統ID:"), this));
    id_edit = new QLineEdit(this);
    id_edit->setPlaceholderText(QStringLiteral("例) midosuji_namboku"));
    layout->addWidget(id_edit);
    warning_label = new QLabel(this);
    warning_label->setStyleSheet(QStringLiteral("color: #cc3333; margin-left: 5px;"));
    layout->addWidget(warning_label);
    layout->addWidget(new QLabel(QStringLiteral("運行系統名:"), this));
    name_edit = new QLineEdit(this);
    name_edit->setPlaceholderText(QStringLiteral("例) 御堂筋線・南北線系統"));
    layout->addWidget(name_edit);
    layout->addStretch();
    add_button = new QPushButton(QStringLiteral("追加"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(primary_cancel_row(add_button, cancel_button));
    // Typing takes back the warning and the red background that a refused accept has set; the id
    // is not checked again until the next attempt.
    connect(id_edit, &QLineEdit::textChanged, this, [this] {
        warning_label->clear();
        id_edit->setStyleSheet(QString());
    });
    connect(add_button, &QPushButton::clicked, this, &AddRouteDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &AddRouteDialog::reject);
}

// Replaces the dialog's own accept, so the check applies however acceptance is triggered. On an
// error the base version is not called and the dialog stays open with the message shown.
void AddRouteDialog::accept() {
    // Trimmed in the same way as in _on_add_route, so the id that is checked is the id that is
    // stored: " abc " is tested and saved as "abc".
    const QString id = id_edit->text().trimmed();
    const QString error = typed_id_error(id, jsonutil::find(m_project.routes, ss(id)) != nullptr);
    if (!error.isEmpty()) {
        warning_label->setText(error);
        id_edit->setStyleSheet(QStringLiteral("background-color: #ffeeee;"));
        return;
    }
    QDialog::accept();
}
