/*
 * Lets the user choose, order and flip the operations that one train runs in a diagram, as a popup
 * with one widget for each entry. A change in a widget, a drag or a deletion ends in
 * sync_operations_to_project(), which rewrites the train's list from the rows, records an undo
 * event and notifies the grid's model. Edits thus reach the project at once, and closing the popup
 * does not take them back; it only drops entries without an operation. Each row also keeps its
 * choice as item data, from which a widget lost in a move is built again.
 */
#include "timetable/dialogs.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "dialogs/operation.h"
#include "timetable/model.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

// Missing, null and empty data all mean that nothing is chosen, so the prompt row of a combo box,
// which carries an empty QVariant, reads as no id.
std::optional<std::string> id_of(const QVariant& value) {
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString().toStdString();
}

// The reverse of id_of(): no id becomes an invalid QVariant, which id_of() reads back as no id.
QVariant variant_of(const std::optional<std::string>& id) {
    return id ? QVariant(qs(*id)) : QVariant();
}

// An element of an `operations` list in either form: the record, or the
// older bare id (not reversed).
std::pair<std::optional<std::string>, bool> read_element(const Json& element) {
    // The bare text "op1" gives ("op1", false), and a record with that id and a true flag gives
    // ("op1", true). An empty or missing id keeps its entry, only without an operation.
    if (element.is_string())
        return {element.get<std::string>().empty() ? std::nullopt
                                                   : std::optional<std::string>(element.get<std::string>()),
                false};
    const Json* id = jsonutil::find(element, "operation_id");
    return {is_nonempty_str(id) ? std::optional<std::string>(id->get<std::string>()) : std::nullopt,
            jsonutil::truthy(jsonutil::find(element, "formation_is_reversed"))};
}

// The dialog is 300 wide with margins of 5 on both sides, which leaves 290 for the list; rows of
// 280 fit inside.
constexpr int kRowWidth = 280;

} // namespace

// --- the list ------------------------------------------------------------------

DragDropListWidget::DragDropListWidget(OperationPickerDialog* parent_dialog)
    : QListWidget(parent_dialog), m_dialog(parent_dialog) {
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setFrameShape(QFrame::NoFrame);
}

void DragDropListWidget::dropEvent(QDropEvent* event) {
    // The dragged row is taken to be the current one. Drops from other widgets, or without a
    // current row, are refused.
    const int from = currentRow();
    if (event->source() != this || from < 0) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex target = indexAt(pos);
    // A drop below the last row hits no index and means the end of the list.
    int to = count();
    if (target.isValid()) {
        const QRect rect = visualRect(target);
        // The lower half of a row means the gap after it, the upper half the gap before it.
        to = target.row() + (pos.y() > rect.center().y() ? 1 : 0);
    }
    // The row is moved here, not by the drag: nothing is taken away after it.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The gap was counted with the dragged row still in place, while move_entry() wants the
    // position after its removal. Dragging row 1 to the lower half of row 3 gives gap 4, which
    // becomes 3; dragging row 3 to the upper half of row 1 stays 1.
    m_dialog->move_entry(from, to > from ? to - 1 : to);
}

// --- one entry -----------------------------------------------------------------

OperationItemWidget::OperationItemWidget(OperationPickerDialog* parent_dialog, int index_1based,
                                         std::optional<std::string> operation_id_, bool formation_is_reversed_)
    : QWidget(), operation_id(std::move(operation_id_)), formation_is_reversed(formation_is_reversed_),
      m_dialog(parent_dialog) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 2, 0, 2);
    group_box = new QGroupBox(this);
    group_box->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid #aaa; border-radius: 4px; margin-top: 8px; background: #f7f7f7;"
        " padding-top: 2px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; padding: 0 5px;"
        " background: #f7f7f7; }"
        "QComboBox { border: 1px solid #aaa; border-radius: 3px; padding: 2px; min-height: 24px; }"));
    // Sets the title of the group box, so it has to come after the box is created.
    set_index(index_1based);
    outer->addWidget(group_box);
    auto* inner = new QVBoxLayout(group_box);
    inner->setContentsMargins(5, 10, 5, 0);
    group_combo = new QComboBox(group_box);
    operation_combo = new QComboBox(group_box);
    inner->addWidget(group_combo);
    inner->addWidget(operation_combo);
    auto* row = new QHBoxLayout();
    reversed_check = new QCheckBox(QStringLiteral("方反"), group_box);
    row->addWidget(reversed_check);
    row->addStretch();
    delete_button = new QPushButton(QStringLiteral("削除"), group_box);
    delete_button->setProperty("class", "delete_button");
    delete_button->setCursor(Qt::PointingHandCursor);
    delete_button->setAutoDefault(false);
    row->addWidget(delete_button);
    inner->addLayout(row);

    {
        const QSignalBlocker block_groups(group_combo);
        const QSignalBlocker block_operations(operation_combo);
        const QSignalBlocker block_check(reversed_check);
        group_combo->addItem(QStringLiteral("運用グループを選択"), QVariant());
        const Json* diagram = m_dialog->diagram();
        const Json* groups = diagram ? find_object(*diagram, "operation_groups") : nullptr;
        // The order list decides which groups are offered and in what sequence. A group without a
        // name, or without a record, is shown by its id.
        if (const Json* order = diagram ? find_array(*diagram, "operation_groups_order") : nullptr) {
            for (const Json& id_value : *order) {
                if (!id_value.is_string())
                    continue;
                const std::string& id = id_value.get_ref<const std::string&>();
                const Json* group = groups ? find_object(*groups, id) : nullptr;
                const Json* name = group ? jsonutil::find(*group, "operation_group_name") : nullptr;
                group_combo->addItem(name && !name->is_null() ? qs(text_of(*name)) : qs(id), qs(id));
            }
        }
        const std::optional<std::string> group = operation_id ? group_of(*operation_id) : std::nullopt;
        // findData() gives -1 for an id that is not listed, and the prompt in row 0 is selected
        // instead.
        const int group_row = group ? group_combo->findData(qs(*group)) : -1;
        group_combo->setCurrentIndex(group_row < 0 ? 0 : group_row);
        // Without a known group the second box lists all operations of the diagram, so one can be
        // picked directly.
        fill_operations(group_row < 0 ? std::nullopt : group);
        const int operation_row = operation_id ? operation_combo->findData(qs(*operation_id)) : -1;
        // An operation not listed keeps its id; the prompt shows.
        operation_combo->setCurrentIndex(operation_row < 0 ? 0 : operation_row);
        reversed_check->setChecked(formation_is_reversed);
    }

    // The handlers are connected only after the first fill, so selecting the initial rows cannot
    // clear operation_id or write to the project.
    connect(group_combo, &QComboBox::currentIndexChanged, this, &OperationItemWidget::on_group_changed);
    connect(operation_combo, &QComboBox::currentIndexChanged, this, &OperationItemWidget::on_operation_changed);
    connect(reversed_check, &QCheckBox::toggled, this, [this](bool checked) {
        // The member is updated before the sync, because the sync reads the widget's members and
        // not its controls.
        formation_is_reversed = checked;
        m_dialog->sync_operations_to_project();
    });
    connect(delete_button, &QPushButton::clicked, this, [this] { m_dialog->delete_item_widget(this); });
}

void OperationItemWidget::set_index(int index_1based) {
    group_box->setTitle(QString::number(index_1based) + QStringLiteral("つ目の運用"));
}

// Goes through the groups in their display order and returns the first that lists the operation. A
// group missing from the order list is not found, which matches what the group box offers.
std::optional<std::string> OperationItemWidget::group_of(const std::string& id) const {
    const Json* diagram = m_dialog->diagram();
    const Json* groups = diagram ? find_object(*diagram, "operation_groups") : nullptr;
    const Json* order = diagram ? find_array(*diagram, "operation_groups_order") : nullptr;
    if (!groups || !order)
        return std::nullopt;
    for (const Json& group_id : *order) {
        const Json* group = group_id.is_string() ? find_object(*groups, group_id.get_ref<const std::string&>()) : nullptr;
        const Json* members = group ? find_array(*group, "operations") : nullptr;
        if (members && std::find(members->begin(), members->end(), Json(id)) != members->end())
            return group_id.get<std::string>();
    }
    return std::nullopt;
}

void OperationItemWidget::fill_operations(const std::optional<std::string>& group_id) {
    // Clearing and refilling changes the current index. With signals on, that would run
    // on_operation_changed() and overwrite operation_id with the prompt's empty choice.
    const QSignalBlocker block(operation_combo);
    operation_combo->clear();
    // The prompt is added before the diagram is looked at, so row 0 exists even when there are no
    // operations to list.
    operation_combo->addItem(QStringLiteral("運用を選択"), QVariant());
    const Json* diagram = m_dialog->diagram();
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    if (!operations)
        return;
    auto add = [this](const std::string& id, const Json& operation) {
        const Json* number = jsonutil::find(operation, "operation_number");
        operation_combo->addItem(number && !number->is_null() ? qs(text_of(*number)) : qs(id), qs(id));
    };
    // With a group, its own member order is kept, and members without an operation record are left
    // out. Without one, every operation is listed in the order of the map.
    if (group_id) {
        const Json* groups = find_object(*diagram, "operation_groups");
        const Json* group = groups ? find_object(*groups, *group_id) : nullptr;
        if (const Json* members = group ? find_array(*group, "operations") : nullptr)
            for (const Json& id : *members)
                if (const Json* operation = id.is_string() ? find_object(*operations, id.get_ref<const std::string&>())
                                                           : nullptr)
                    add(id.get<std::string>(), *operation);
    } else {
        for (auto it = operations->begin(); it != operations->end(); ++it)
            add(it.key(), it.value());
    }
}

void OperationItemWidget::on_group_changed(int row) {
    fill_operations(id_of(group_combo->itemData(row)));
    // The refill ran with signals blocked and left the box on its prompt, so the old choice has to
    // be cleared by hand. This applies even when the new group also holds that operation.
    operation_id.reset();
    m_dialog->sync_operations_to_project();
}

void OperationItemWidget::on_operation_changed(int row) {
    operation_id = id_of(operation_combo->itemData(row));
    if (operation_id) {
        // An operation picked from the full list brings its group along, so that the two boxes
        // agree.
        const std::optional<std::string> group = group_of(*operation_id);
        if (group && id_of(group_combo->currentData()) != group) {
            // Without the block, selecting the group would run on_group_changed(), which refills
            // the operations and clears the id just chosen.
            const QSignalBlocker block(group_combo);
            group_combo->setCurrentIndex(group_combo->findData(qs(*group)));
        }
    }
    m_dialog->sync_operations_to_project();
}

// --- the popup -----------------------------------------------------------------

OperationPickerDialog::OperationPickerDialog(QWidget* parent, QuorelProject& project_, std::string diagram_id_,
                                             std::string route_id_, std::string direction_, std::string train_id_)
    : QDialog(parent, Qt::Popup), project(project_), diagram_id(std::move(diagram_id_)),
      route_id(std::move(route_id_)), direction(std::move(direction_)), train_id(std::move(train_id_)),
      m_model(grid_model_of(parent)) {
    setWindowTitle(QStringLiteral("担当運用選択"));
    setFixedSize(300, 360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(4);
    layout->addWidget(new QLabel(QStringLiteral("列車の担当運用(編成の前位側から)"), this));
    list_widget = new DragDropListWidget(this);
    layout->addWidget(list_widget, 1);
    add_button = new QPushButton(QStringLiteral("担当運用の追加"), this);
    add_button->setAutoDefault(false);
    layout->addWidget(add_button);
    edit_operations_button = new QPushButton(QStringLiteral("運用の追加・編集"), this);
    edit_operations_button->setProperty("class", "borderless_button");
    edit_operations_button->setAutoDefault(false);
    layout->addWidget(edit_operations_button);

    // The rows are added without a sync, so opening the popup does not write to the project or the
    // history.
    if (const Json* d = d_train())
        if (const Json* ops = find_array(*d, "operations"))
            for (const Json& element : *ops) {
                const auto [id, reversed] = read_element(element);
                add_item(id, reversed);
            }

    // The new entry is written at once with a null id. If no operation is chosen for it, it is
    // taken out again when the popup closes.
    connect(add_button, &QPushButton::clicked, this, [this] {
        add_item();
        sync_operations_to_project();
    });
    connect(edit_operations_button, &QPushButton::clicked, this, &OperationPickerDialog::open_operation_editor);
}

// Points into the project's data and is null when the diagram does not exist, which callers have
// to check.
const Json* OperationPickerDialog::diagram() const {
    return find_object(project.diagrams, diagram_id);
}

// The record is looked up again on each call instead of being kept, since a stored pointer could
// go stale when the project changes. It may be null.
Json* OperationPickerDialog::d_train() const {
    return project.find_diagram_train(route_id, diagram_id, direction, train_id);
}

// Null when the row does not exist or has no widget at the moment, as happens right after a move.
OperationItemWidget* OperationPickerDialog::item_widget(int row) const {
    QListWidgetItem* item = list_widget->item(row);
    return item ? qobject_cast<OperationItemWidget*>(list_widget->itemWidget(item)) : nullptr;
}

void OperationPickerDialog::add_item(std::optional<std::string> operation_id, bool formation_is_reversed) {
    // Creating the item with the list as its parent already appends it, so count() below includes
    // it and is the entry's 1-based number: 1 for the first.
    auto* item = new QListWidgetItem(list_widget);
    item->setData(Qt::UserRole, variant_of(operation_id));
    item->setData(Qt::UserRole + 1, formation_is_reversed);
    item->setSizeHint(QSize(kRowWidth, 120));
    list_widget->setItemWidget(item, new OperationItemWidget(this, list_widget->count(), std::move(operation_id),
                                                             formation_is_reversed));
}

void OperationPickerDialog::delete_item_widget(OperationItemWidget* widget) {
    for (int row = 0; row < list_widget->count(); ++row) {
        if (item_widget(row) != widget)
            continue;
        // The view releases the row's widget later: its button is still on the stack.
        delete list_widget->takeItem(row);
        break;
    }
    // The entries behind the gap move up by one, so the titles are numbered again: after deleting
    // the second of three, the third shows 2.
    for (int row = 0; row < list_widget->count(); ++row)
        if (OperationItemWidget* w = item_widget(row))
            w->set_index(row + 1);
    sync_operations_to_project();
}

// Rows that still have a widget only get a new number. A row that lost its widget gets a new one
// from its item data, which must therefore be up to date before the row is moved.
void OperationPickerDialog::rebuild_item_widgets() {
    for (int row = 0; row < list_widget->count(); ++row) {
        if (OperationItemWidget* w = item_widget(row)) {
            w->set_index(row + 1);
            continue;
        }
        QListWidgetItem* item = list_widget->item(row);
        item->setSizeHint(QSize(kRowWidth, 110));
        list_widget->setItemWidget(item, new OperationItemWidget(this, row + 1, id_of(item->data(Qt::UserRole)),
                                                                 item->data(Qt::UserRole + 1).toBool()));
    }
}

void OperationPickerDialog::move_entry(int from, int to) {
    const int rows = list_widget->count();
    // The target is a position in the list after the removal, so the last valid one is rows - 1. A
    // drop on its own place does nothing.
    if (from < 0 || from >= rows || to < 0 || to >= rows || from == to)
        return;
    // The rows' data then holds every entry's choice, whatever widget the move drops.
    sync_operations_to_project();
    // Taking the item out drops its widget, and the rebuild below makes a new one. With rows A, B,
    // C, a move from 0 to 2 gives B, C, A.
    QListWidgetItem* item = list_widget->takeItem(from);
    list_widget->insertItem(to, item);
    list_widget->setCurrentRow(to);
    rebuild_item_widgets();
    // The second sync writes the new order to the project; the first one still saw the old order.
    sync_operations_to_project();
}

void OperationPickerDialog::sync_operations_to_project() {
    Json* d = d_train();
    if (!d)
        return;
    const Json* current = jsonutil::find(*d, "operations");
    // A copy, not a reference: the member is overwritten further down, while the undo event and
    // the lookup still need the former list. Anything but an array counts as an empty list.
    const Json old_list = current && current->is_array() ? *current : Json::array();
    Json new_list = Json::array();
    bool any_operation = false;
    for (int row = 0; row < list_widget->count(); ++row) {
        QListWidgetItem* item = list_widget->item(row);
        std::optional<std::string> id;
        bool reversed = false;
        // A widget holds the latest choice, so it wins and its row's data is refreshed from it.
        // The data alone is read only for a row without a widget.
        if (OperationItemWidget* w = item_widget(row)) {
            id = w->operation_id;
            reversed = w->formation_is_reversed;
            item->setData(Qt::UserRole, variant_of(id));
            item->setData(Qt::UserRole + 1, reversed);
        } else {
            id = id_of(item->data(Qt::UserRole));
            reversed = item->data(Qt::UserRole + 1).toBool();
        }
        Json element = Json::object();
        // Entries without an operation are written with a null id, so the stored list matches the
        // rows one for one while the popup is open.
        element["operation_id"] = id ? Json(*id) : Json(nullptr);
        element["formation_is_reversed"] = reversed;
        new_list.push_back(std::move(element));
        any_operation = any_operation || id.has_value();
    }
    (*d)["operations"] = new_list;
    // The mark is only ever set here. A list with no operation chosen leaves it as it was.
    if (any_operation)
        (*d)["to_be_saved"] = true;
    // A sync that changes nothing, such as the first one in a move, leaves no undo step and does
    // not touch the lookup.
    if (!jsonutil::equal_by_value(old_list, new_list)) {
        // Without a grid model or its history there is no undo event, but the lookup below is
        // still brought up to date.
        if (m_model && m_model->history_manager)
            m_model->history_manager->push_events({std::make_shared<ChangeTrainOperationEvent>(
                route_id, direction, train_id, diagram_id, old_list, new_list)});
        project.update_operation_train_lookup(diagram_id, route_id, direction, train_id, old_list, new_list);
    }
    report();
}

void OperationPickerDialog::report() {
    // The invalid indexes and the empty role list name no particular cell, so the signal says only
    // that something has changed.
    if (m_model)
        Q_EMIT m_model->dataChanged(QModelIndex(), QModelIndex(), {});
}

void OperationPickerDialog::remove_unset_entries() {
    Json* d = d_train();
    // Reports only when the call says that it dropped something, so an ordinary close does not
    // notify the model again.
    if (d && jsonutil::drop_entries_without_id(find_array(*d, "operations"), "operation_id"))
        report();
}

// QDialog ends both accept() and reject() in done(), so this clears unset entries whichever way
// the popup is closed.
void OperationPickerDialog::done(int result) {
    remove_unset_entries();
    QDialog::done(result);
}

void OperationPickerDialog::open_operation_editor() {
    // The popup's parent is the view, and the editor goes on the window that contains it, not on
    // the popup, which is closed in the next step.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    // Closing first also removes entries without an operation before the editor works on the
    // project.
    done(QDialog::Rejected);
    // The window's own parent, so that the editor's changes mark the project modified.
    VehicleOperationEditorDialog editor(window, project, diagram_id);
    dialog_hooks::exec_dialog(editor);
    // The editor may have changed what the grid displays, so a parent that is an item view is
    // repainted once it closes.
    if (QWidget* view = parentWidget())
        if (auto* item_view = qobject_cast<QAbstractItemView*>(view))
            item_view->viewport()->update();
}
