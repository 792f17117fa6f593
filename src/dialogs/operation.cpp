/*
 * Runs the window for editing the vehicle operations of one diagram, with operation groups listed
 * at the side and tabs for the selected group's operations and its own name and colour. List rows
 * carry ids, and records are looked up by id when needed, so rows and document have to change
 * together. Selecting a group rebuilds the operation list, which selects its first row, which in
 * turn loads the fields. Field edits go straight into the document through store(), which also
 * marks the project as modified. Because widgets are also filled by code, signal blockers and two
 * flags keep such filling from being taken for the user's edits.
 */
#include "dialogs/operation.h"

#include <algorithm>
#include <utility>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/widgets.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/editor_support.h"
#include "dialogs/operation_edits.h"
#include "dialogs/operation_widgets.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::text_of;

namespace {

QString text_at(const Json& record, const char* key) {
    return QString::fromStdString(text_of(jsonutil::find(record, key)));
}

// Clamps while the value is still a long long, so a huge number cannot wrap in the cast: 1200
// gives 999 and -3 gives 0. A missing or non-integer value gives 0, which on_car_count_changed
// treats as a limit that is not set.
int int_at(const Json& record, const char* key) {
    const std::optional<long long> value = jsonutil::int_value(jsonutil::find(record, key));
    return value ? static_cast<int>(std::clamp<long long>(*value, 0, 999)) : 0;
}

// The range has to match the clamp in int_at. With a narrower one, a stored count would be cut
// when it is shown.
QSpinBox* car_spin(QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(0, 999);
    spin->setSuffix(QStringLiteral("両"));
    spin->setFixedWidth(100);
    return spin;
}

QLabel* label(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

} // namespace

// Builds all widgets and connections first and fills the group list last, because selecting the
// opening row runs the selection slots, and these use the widgets of both tabs.
VehicleOperationEditorDialog::VehicleOperationEditorDialog(QWidget* parent, QuorelProject& project,
                                                           const std::string& diagram_id_,
                                                           const std::optional<std::string>& initial_group_id,
                                                           const std::optional<std::string>& initial_operation_id)
    : QDialog(parent), diagram_id(diagram_id_), m_project(project) {
    const Json* record = find_object(std::as_const(project.diagrams), diagram_id);
    const QString name = QString::fromStdString(text_of(record ? jsonutil::find(*record, "diagram_name") : nullptr));
    setWindowTitle(name.isEmpty() ? QStringLiteral("車両運用情報") : name + QStringLiteral("の車両運用情報"));
    resize(960, 640);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* column = new QWidget(this);
    QVBoxLayout* side = make_dialog_sidebar(column, 240);
    side->addWidget(editor_support::bold_label(QStringLiteral("運用グループ"), column));
    group_list_widget = new OperationGroupListWidget(this, column);
    side->addWidget(group_list_widget);
    add_group_button = new QPushButton(QStringLiteral("運用グループの追加"), column);
    side->addWidget(add_group_button);
    side->addSpacing(10);
    side->addWidget(
        make_hint_label(QStringLiteral("ドラッグ操作により運用の並び替えや別の運用グループへの移動が可能です"), column));
    row->addWidget(column, 1);

    stack = new QStackedWidget(this);
    tab_widget = new QTabWidget(stack);
    tab_widget->addTab(build_operation_tab(), QStringLiteral("運用情報"));
    tab_widget->addTab(build_group_tab(), QStringLiteral("運用グループ情報"));
    stack->addWidget(tab_widget);
    placeholder_page = editor_support::make_placeholder_page(stack, QStringLiteral("運用グループを追加してください"));
    stack->addWidget(placeholder_page);
    row->addWidget(stack, 3);

    connect(group_list_widget, &QListWidget::itemSelectionChanged, this,
            &VehicleOperationEditorDialog::_on_group_selected);
    // QListWidget has no signal of its own for a moved row, so the connection goes to its model.
    connect(group_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &VehicleOperationEditorDialog::_on_groups_reordered);
    connect(add_group_button, &QPushButton::clicked, this, &VehicleOperationEditorDialog::_on_add_operation_group);
    editor_support::make_return_press_no_button(this);
    // The shortcut belongs to the dialog, not to the tab, so it also fires while the placeholder
    // page is shown. _on_add_operation therefore checks the visible page itself.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+I")), this);
    connect(shortcut, &QShortcut::activated, this, &VehicleOperationEditorDialog::_on_add_operation);

    // Opening: the group that lists the operation when only the operation is named.
    std::optional<std::string> group_id = initial_group_id;
    const Json* d = diagram();
    const Json* groups = d ? find_object(*d, "operation_groups") : nullptr;
    if (!group_id && initial_operation_id && groups)
        for (const auto& [id, group] : groups->items())
            if (const Json* ops = find_array(group, "operations");
                ops && std::find(ops->begin(), ops->end(), Json(*initial_operation_id)) != ops->end()) {
                // If several groups list the operation, the first one found is opened.
                group_id = id;
                break;
            }
    int initial_row = 0;
    {
        // Blocks only the signals of the widget itself. Those of its model still reach the view,
        // so the rows appear as usual.
        const QSignalBlocker blocker(group_list_widget);
        if (const Json* order = d ? find_array(*d, "operation_groups_order") : nullptr)
            for (const Json& id : *order) {
                if (!id.is_string())
                    continue;
                const std::string& gid = id.get_ref<const std::string&>();
                // An id in the order without a group record still gets a row, with an empty name.
                // Selecting that row finds no group, so the edit slots return without writing.
                const Json* group = groups ? find_object(*groups, gid) : nullptr;
                auto* item = new QListWidgetItem(group ? text_at(*group, "operation_group_name") : QString(),
                                                 group_list_widget);
                item->setData(Qt::UserRole, QString::fromStdString(gid));
                item->setSizeHint(QSize(0, 32));
                item->setBackground(editor_support::stored_color(
                    group ? jsonutil::find(*group, "main_color") : nullptr, "#ffffff"));
                // The row number comes from the list's count, not from the position in the order
                // array, because skipped non-string ids would shift the two apart. The item's
                // constructor has already appended the row, so it is the last one.
                if (group_id && gid == *group_id)
                    initial_row = group_list_widget->count() - 1;
            }
    }
    if (group_list_widget->count() > 0) {
        stack->setCurrentWidget(tab_widget);
        // The signal is handled before this call returns: _on_group_selected has filled the
        // operation list by then, so select_operation_row below can find the requested operation.
        // The other way round it would search an empty list.
        group_list_widget->setCurrentRow(initial_row);
        if (initial_operation_id)
            select_operation_row(*initial_operation_id);
    } else {
        stack->setCurrentWidget(placeholder_page);
        // Without rows no selection signal comes, so the slot is called directly to empty and
        // disable the fields.
        _on_group_selected();
    }
}

QWidget* VehicleOperationEditorDialog::build_operation_tab() {
    auto* tab = new QWidget(this);
    auto* row = new QHBoxLayout(tab);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* column = new QWidget(tab);
    column->setFixedWidth(160);
    auto* list_column = new QVBoxLayout(column);
    list_column->setContentsMargins(0, 0, 0, 0);
    list_column->setSpacing(5);
    list_column->addWidget(editor_support::bold_label(QStringLiteral("運用"), column));
    operation_list_widget = new OperationListWidget(column);
    list_column->addWidget(operation_list_widget);
    add_operation_button = new QPushButton(QStringLiteral("運用の追加 (Ctrl+I)"), column);
    list_column->addWidget(add_operation_button);
    row->addWidget(column);

    auto* scroll = new QScrollArea(tab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes over ownership of the fields widget, which build_fields created as a
    // child of the dialog.
    scroll->setWidget(build_fields());
    row->addWidget(scroll, 1);

    connect(operation_list_widget, &QListWidget::itemSelectionChanged, this,
            &VehicleOperationEditorDialog::_on_operation_selected);
    connect(operation_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &VehicleOperationEditorDialog::_on_ops_reordered);
    connect(add_operation_button, &QPushButton::clicked, this, &VehicleOperationEditorDialog::_on_add_operation);
    return tab;
}

// Creates the fields first and connects them at the end, so the starting values set here reach no
// slot. After that a change in a field is stored at once, without a separate step to apply it.
QWidget* VehicleOperationEditorDialog::build_fields() {
    fields_widget = new QWidget(this);
    fields_widget->setProperty("class", "scroll_content");
    fields_widget->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(fields_widget);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(10);

    column->addWidget(label(QStringLiteral("運用番号:"), fields_widget));
    number_edit = new QLineEdit(fields_widget);
    column->addWidget(number_edit);
    column->addWidget(label(QStringLiteral("所定の編成両数:"), fields_widget));
    car_count_spin = car_spin(fields_widget);
    column->addWidget(car_count_spin);
    column->addWidget(label(QStringLiteral("充当可能な編成両数:"), fields_widget));
    auto* limits = new QHBoxLayout();
    limits->addWidget(label(QStringLiteral("最小:"), fields_widget));
    min_car_count_spin = car_spin(fields_widget);
    limits->addWidget(min_car_count_spin);
    limits->addWidget(label(QStringLiteral(" 最大:"), fields_widget));
    max_car_count_spin = car_spin(fields_widget);
    limits->addWidget(max_car_count_spin);
    limits->addStretch();
    column->addLayout(limits);
    column->addWidget(label(QStringLiteral("表示色:"), fields_widget));
    color_picker = new ColorPickerWidget(QStringLiteral("#ffffff"), fields_widget);
    column->addWidget(color_picker);

    // Describes one end of an operation's day. The last five members point to the dialog's own
    // widget pointers, so a single loop can build both boxes and still set the members that the
    // slots use later.
    struct End {
        const char* title;
        const char* place;
        const char* track;
        const char* time;
        const char* button;
        QLineEdit** place_edit;
        QLineEdit** track_edit;
        OperationHourSpinBox** hour;
        OperationMinuteSpinBox** minute;
        QPushButton** use_button;
    };
    const End ends[] = {
        {"出庫", "出庫場所:", "出庫番線等:", "出庫時間:", "初列車の情報を使用", &start_location_edit,
         &start_track_edit, &start_hour_spin, &start_min_spin, &first_train_button},
        {"入庫", "入庫場所:", "入庫番線等:", "入庫時間:", "終列車の情報を使用", &end_location_edit, &end_track_edit,
         &end_hour_spin, &end_min_spin, &last_train_button},
    };
    for (const End& e : ends) {
        auto* box = new QGroupBox(QString::fromUtf8(e.title), fields_widget);
        auto* form = new QFormLayout(box);
        form->setContentsMargins(10, 10, 10, 10);
        form->setSpacing(8);
        *e.place_edit = new QLineEdit(box);
        *e.track_edit = new QLineEdit(box);
        form->addRow(QString::fromUtf8(e.place), *e.place_edit);
        form->addRow(QString::fromUtf8(e.track), *e.track_edit);
        auto* time = new QHBoxLayout();
        *e.hour = new OperationHourSpinBox(box);
        *e.minute = new OperationMinuteSpinBox(box);
        time->addWidget(*e.hour);
        time->addWidget(*e.minute);
        time->addStretch();
        *e.use_button = new QPushButton(QString::fromUtf8(e.button), box);
        (*e.use_button)->setCursor(Qt::PointingHandCursor);
        (*e.use_button)->setProperty("class", "borderless_button");
        QFont font = (*e.use_button)->font();
        font.setPixelSize(12);
        (*e.use_button)->setFont(font);
        time->addWidget(*e.use_button);
        form->addRow(QString::fromUtf8(e.time), time);
        column->addWidget(box);
    }
    column->addWidget(label(QStringLiteral("備考:"), fields_widget));
    note_edit = new QPlainTextEdit(fields_widget);
    note_edit->setMaximumHeight(80);
    column->addWidget(note_edit);
    column->addStretch();
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    delete_operation_button = new QPushButton(QStringLiteral("この運用を削除"), fields_widget);
    delete_operation_button->setProperty("class", "delete_button");
    bottom->addWidget(delete_operation_button);
    column->addLayout(bottom);

    // Besides storing the number, this renames the selected row. store() checks the selection too,
    // but the early return here also keeps the row untouched when there is no record. value(0)
    // gives a null pointer for an empty selection.
    connect(number_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!selected_operation())
            return;
        store("operation_number", text.toStdString());
        if (QListWidgetItem* item = operation_list_widget->selectedItems().value(0))
            item->setText(text);
    });
    connect(car_count_spin, &QSpinBox::valueChanged, this, &VehicleOperationEditorDialog::on_car_count_changed);
    // The flag is passed by reference, so that on_limit_changed can switch off the automatic
    // following of this one limit.
    connect(min_car_count_spin, &QSpinBox::valueChanged, this,
            [this] { on_limit_changed(min_car_count_spin, "min_car_count", _min_car_count_auto); });
    connect(max_car_count_spin, &QSpinBox::valueChanged, this,
            [this] { on_limit_changed(max_car_count_spin, "max_car_count", _max_car_count_auto); });
    connect(color_picker, &ColorPickerWidget::colorChanged, this,
            [this](const QString& color) { store("main_color", color.toStdString()); });
    connect(start_location_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { store("start_location", text.toStdString()); });
    connect(end_location_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { store("end_location", text.toStdString()); });
    // An emptied track is stored as null, unlike the locations above, which are stored as an empty
    // string.
    connect(start_track_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        store("start_track", text.isEmpty() ? Json() : Json(text.toStdString()));
    });
    connect(end_track_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        store("end_track", text.isEmpty() ? Json() : Json(text.toStdString()));
    });
    // The hour and minute boxes of one end share a handler and a key, since the two form one
    // stored time. The bool tells the handler which of them changed, and the pair rule depends on
    // that.
    connect(start_hour_spin, &QSpinBox::valueChanged, this,
            [this] { on_time_box_changed(start_hour_spin, start_min_spin, true, "start_time"); });
    connect(start_min_spin, &QSpinBox::valueChanged, this,
            [this] { on_time_box_changed(start_hour_spin, start_min_spin, false, "start_time"); });
    connect(end_hour_spin, &QSpinBox::valueChanged, this,
            [this] { on_time_box_changed(end_hour_spin, end_min_spin, true, "end_time"); });
    connect(end_min_spin, &QSpinBox::valueChanged, this,
            [this] { on_time_box_changed(end_hour_spin, end_min_spin, false, "end_time"); });
    connect(note_edit, &QPlainTextEdit::textChanged, this,
            [this] { store("note", note_edit->toPlainText().toStdString()); });
    connect(first_train_button, &QPushButton::clicked, this, &VehicleOperationEditorDialog::_on_use_first_train_info);
    connect(last_train_button, &QPushButton::clicked, this, &VehicleOperationEditorDialog::_on_use_last_train_info);
    connect(delete_operation_button, &QPushButton::clicked, this, &VehicleOperationEditorDialog::_on_delete_operation);
    return fields_widget;
}

QWidget* VehicleOperationEditorDialog::build_group_tab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("運用グループ名:"), tab));
    group_name_edit = new QLineEdit(tab);
    column->addWidget(group_name_edit);
    column->addSpacing(10);
    column->addWidget(label(QStringLiteral("運用グループの表示色:"), tab));
    group_color_picker = new ColorPickerWidget(QStringLiteral("#ffffff"), tab);
    column->addWidget(group_color_picker);
    column->addStretch();
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    delete_group_button = new QPushButton(QStringLiteral("この運用グループを削除"), tab);
    delete_group_button->setProperty("class", "delete_button");
    bottom->addWidget(delete_group_button);
    column->addLayout(bottom);
    connect(group_name_edit, &QLineEdit::textChanged, this, &VehicleOperationEditorDialog::_on_group_name_changed);
    connect(group_color_picker, &ColorPickerWidget::colorChanged, this,
            &VehicleOperationEditorDialog::_on_group_color_changed);
    connect(delete_group_button, &QPushButton::clicked, this,
            &VehicleOperationEditorDialog::_on_delete_operation_group);
    return tab;
}

// ---------------------------------------------------------------------------
// Lookups

Json* VehicleOperationEditorDialog::diagram() {
    // Looked up on each call instead of being kept as a pointer, because edits to the document can
    // move or remove records. The result is null when the diagram does not exist, and callers have
    // to check for that.
    return find_object(m_project.diagrams, diagram_id);
}

// An empty string stands for no selection. selected_group() and _move_operation_to_group test for
// it before they use the id.
std::string VehicleOperationEditorDialog::selected_group_id() const {
    const QList<QListWidgetItem*> selected = group_list_widget->selectedItems();
    return selected.isEmpty() ? std::string() : selected.first()->data(Qt::UserRole).toString().toStdString();
}

std::string VehicleOperationEditorDialog::selected_operation_id() const {
    const QList<QListWidgetItem*> selected = operation_list_widget->selectedItems();
    return selected.isEmpty() ? std::string() : selected.first()->data(Qt::UserRole).toString().toStdString();
}

// Returns a pointer into the document, or null as soon as one step fails: no selection, no
// diagram, no groups object or no record for the id. Do not hold it across a call that may delete
// the group.
Json* VehicleOperationEditorDialog::selected_group() {
    const std::string id = selected_group_id();
    Json* d = diagram();
    Json* groups = d ? find_object(*d, "operation_groups") : nullptr;
    return groups && !id.empty() ? find_object(*groups, id) : nullptr;
}

Json* VehicleOperationEditorDialog::selected_operation() {
    const std::string id = selected_operation_id();
    Json* d = diagram();
    Json* operations = d ? find_object(*d, "operations") : nullptr;
    return operations && !id.empty() ? find_object(*operations, id) : nullptr;
}

// The one way by which the field slots write to an operation. It does nothing without a selected
// record, so the project is not marked as modified then. A key that the record lacks is created.
void VehicleOperationEditorDialog::store(const char* key, Json value) {
    Json* operation = selected_operation();
    if (!operation)
        return;
    (*operation)[key] = std::move(value);
    editor_support::mark_modified(this);
}

// ---------------------------------------------------------------------------
// Selections

void VehicleOperationEditorDialog::_on_group_selected() {
    const Json* group = selected_group();
    {
        // Without the blocker, setText would run _on_group_name_changed, which writes the name
        // back and marks the project as modified although the user only selected a group.
        const QSignalBlocker blocker(group_name_edit);
        group_name_edit->setText(group ? text_at(*group, "operation_group_name") : QString());
    }
    group_color_picker->set_color(
        editor_support::stored_color(group ? jsonutil::find(*group, "main_color") : nullptr, "#ffffff").name());
    rebuild_operation_list();
}

// Shows the selected group's operations in their stored order. Leaves the first row selected, so a
// caller that wants another row has to call select_operation_row afterwards.
void VehicleOperationEditorDialog::rebuild_operation_list() {
    {
        const QSignalBlocker blocker(operation_list_widget);
        operation_list_widget->clear();
        const Json* group = selected_group();
        const Json* d = diagram();
        const Json* operations = d ? find_object(*d, "operations") : nullptr;
        if (const Json* ids = group ? find_array(*group, "operations") : nullptr)
            for (const Json& id : *ids) {
                // Unlike the group list, this one leaves out an id that has no record.
                if (!id.is_string() || !operations)
                    continue;
                const Json* operation = find_object(*operations, id.get_ref<const std::string&>());
                if (!operation)
                    continue;
                auto* item = new QListWidgetItem(text_at(*operation, "operation_number"), operation_list_widget);
                item->setData(Qt::UserRole, QString::fromStdString(id.get<std::string>()));
            }
    }
    // Selecting the first row loads the fields through the selection signal, which is why the
    // blocker's scope ends above. An empty list sends no such signal, so the slot is called by
    // hand to clear and disable the fields.
    if (operation_list_widget->count() > 0)
        operation_list_widget->setCurrentRow(0);
    else
        _on_operation_selected();
}

// A timer of 0 ms fires once control is back in the event loop, so the rows are not deleted while
// the code that asked for the rebuild is still running. With the dialog as context, the call is
// dropped if the dialog is destroyed first.
void VehicleOperationEditorDialog::rebuild_operation_list_later() {
    QTimer::singleShot(0, this, [this] { rebuild_operation_list(); });
}

// When the id is not in the list, the selection stays as it is, which after a rebuild means the
// first row.
void VehicleOperationEditorDialog::select_operation_row(const std::string& op_id) {
    for (int i = 0; i < operation_list_widget->count(); ++i)
        if (operation_list_widget->item(i)->data(Qt::UserRole).toString().toStdString() == op_id) {
            operation_list_widget->setCurrentRow(i);
            return;
        }
}

void VehicleOperationEditorDialog::clear_fields() {
    // The newly selected operation is already current when the fields are cleared. Without these
    // blockers each reset would pass through store() and overwrite its record, for example with an
    // empty number and a car count of 0.
    const QSignalBlocker b1(number_edit), b2(car_count_spin), b3(min_car_count_spin), b4(max_car_count_spin),
        b5(start_location_edit), b6(start_track_edit), b7(start_hour_spin), b8(start_min_spin), b9(end_location_edit),
        b10(end_track_edit), b11(end_hour_spin), b12(end_min_spin), b13(note_edit);
    number_edit->clear();
    car_count_spin->setValue(0);
    min_car_count_spin->setValue(0);
    max_car_count_spin->setValue(0);
    color_picker->set_color(QStringLiteral("#ffffff"));
    for (QLineEdit* edit : {start_location_edit, start_track_edit, end_location_edit, end_track_edit})
        edit->clear();
    // The list type is spelled out because the hour and minute boxes are different classes, and a
    // plain braced list of them has no common type to deduce.
    for (QSpinBox* box : std::initializer_list<QSpinBox*>{start_hour_spin, start_min_spin, end_hour_spin, end_min_spin})
        box->setValue(-1);
    note_edit->clear();
}

void VehicleOperationEditorDialog::_on_operation_selected() {
    // Whether a limit follows the car count is remembered only while the operation stays selected.
    // If the flags survived a change of selection, the next operation's stored limits would be
    // overwritten at its first change of car count.
    _min_car_count_auto = false;
    _max_car_count_auto = false;
    clear_fields();
    const Json* operation = selected_operation();
    fields_widget->setEnabled(operation != nullptr);
    if (!operation)
        return;
    // The blockers in clear_fields ended when it returned, so loading the stored values needs its
    // own. Otherwise each value would be written back and the project marked as modified just by
    // selecting a row.
    const QSignalBlocker b1(number_edit), b2(car_count_spin), b3(min_car_count_spin), b4(max_car_count_spin),
        b5(start_location_edit), b6(start_track_edit), b7(start_hour_spin), b8(start_min_spin), b9(end_location_edit),
        b10(end_track_edit), b11(end_hour_spin), b12(end_min_spin), b13(note_edit);
    number_edit->setText(text_at(*operation, "operation_number"));
    car_count_spin->setValue(int_at(*operation, "car_count"));
    min_car_count_spin->setValue(int_at(*operation, "min_car_count"));
    max_car_count_spin->setValue(int_at(*operation, "max_car_count"));
    color_picker->set_color(editor_support::stored_color(jsonutil::find(*operation, "main_color"), "#ffffff").name());
    start_location_edit->setText(text_at(*operation, "start_location"));
    start_track_edit->setText(text_at(*operation, "start_track"));
    end_location_edit->setText(text_at(*operation, "end_location"));
    end_track_edit->setText(text_at(*operation, "end_track"));
    const auto [sh, sm] = operation_edits::_parse_time(text_at(*operation, "start_time"));
    start_hour_spin->setValue(sh);
    start_min_spin->setValue(sm);
    const auto [eh, em] = operation_edits::_parse_time(text_at(*operation, "end_time"));
    end_hour_spin->setValue(eh);
    end_min_spin->setValue(em);
    note_edit->setPlainText(text_at(*operation, "note"));
}

// ---------------------------------------------------------------------------
// Adding, reordering, moving

void VehicleOperationEditorDialog::_on_add_operation_group() {
    Json* d = diagram();
    if (!d)
        return;
    // Indexing creates a missing key with a null value, so the check below covers both a missing
    // entry and one of the wrong type. The same pattern is used for the order array and for the
    // operations.
    Json& groups = (*d)["operation_groups"];
    if (!groups.is_object())
        groups = Json::object();
    std::string id;
    // Draws again until the id is unused, since an existing group under the same id would be
    // overwritten.
    do
        id = generate_random_id(12);
    while (groups.contains(id));
    Json group = Json::object();
    group["operation_group_id"] = id;
    group["operation_group_name"] = "新しい運用グループ";
    group["main_color"] = "#ffffff";
    group["operations"] = Json::array();
    groups[id] = std::move(group);
    Json& order = (*d)["operation_groups_order"];
    if (!order.is_array())
        order = Json::array();
    order.push_back(id);
    auto* item = new QListWidgetItem(QStringLiteral("新しい運用グループ"));
    item->setData(Qt::UserRole, QString::fromStdString(id));
    item->setSizeHint(QSize(0, 32));
    item->setBackground(QColor(Qt::white));
    group_list_widget->addItem(item);
    stack->setCurrentWidget(tab_widget);
    // Selecting the row runs _on_group_selected, which looks up the group by its id. The record
    // therefore has to be in the document before this line.
    group_list_widget->setCurrentRow(group_list_widget->count() - 1);
    editor_support::mark_modified(this);
}

void VehicleOperationEditorDialog::_on_add_operation() {
    Json* group = selected_group();
    Json* d = diagram();
    if (!group || !d || stack->currentWidget() != tab_widget)
        return;
    Json& operations = (*d)["operations"];
    if (!operations.is_object())
        operations = Json::object();
    std::string id;
    do
        id = generate_random_id();
    while (operations.contains(id));
    // The record goes in first, then its id into the group, then the row. Selecting the row at the
    // end loads the fields from the record, and without one they would stay disabled.
    operations[id] = new_operation_record("新しい運用");
    Json& listed = (*group)["operations"];
    if (!listed.is_array())
        listed = Json::array();
    listed.push_back(id);
    auto* item = new QListWidgetItem(QStringLiteral("新しい運用"), operation_list_widget);
    item->setData(Qt::UserRole, QString::fromStdString(id));
    operation_list_widget->setCurrentItem(item);
    editor_support::mark_modified(this);
}

// Takes the whole order from the rows after the move instead of applying the single move to the
// array. With rows A, B, C and C dragged to the top, the stored order becomes C, A, B.
void VehicleOperationEditorDialog::_on_groups_reordered() {
    Json* d = diagram();
    if (!d)
        return;
    (*d)["operation_groups_order"] = row_ids(group_list_widget);
    editor_support::mark_modified(this);
}

void VehicleOperationEditorDialog::_on_ops_reordered() {
    Json* group = selected_group();
    if (!group)
        return;
    (*group)["operations"] = row_ids(operation_list_widget);
    editor_support::mark_modified(this);
    // The list shows the document again once the drag is over; the moved row stays selected.
    const std::string selected = selected_operation_id();
    // The id is captured by value, because the rebuild deletes the rows it was read from and
    // selects the first one. select_operation_row then goes back to the moved operation.
    QTimer::singleShot(0, this, [this, selected] {
        rebuild_operation_list();
        select_operation_row(selected);
    });
}

// Moves an operation from the shown group to another by changing the two groups' id lists; the
// operation's own record stays untouched. Dropping it on its own group, or on a group without a
// record, changes nothing.
void VehicleOperationEditorDialog::_move_operation_to_group(const std::string& op_id,
                                                            const std::string& target_group_id) {
    const std::string source_id = selected_group_id();
    Json* d = diagram();
    Json* groups = d ? find_object(*d, "operation_groups") : nullptr;
    if (source_id.empty() || !groups || source_id == target_group_id)
        return;
    Json* source = find_object(*groups, source_id);
    Json* target = find_object(*groups, target_group_id);
    Json* source_ops = source ? find_array(*source, "operations") : nullptr;
    if (!source || !target || !source_ops)
        return;
    // Only an operation that the shown group lists moves.
    auto& list = source_ops->get_ref<Json::array_t&>();
    // std::remove only shifts the kept ids forward and returns their new end, so an unchanged end
    // means that the id was not listed. Repeated ids go together: removing a from a, b, a leaves
    // b.
    const auto kept_end = std::remove(list.begin(), list.end(), Json(op_id));
    if (kept_end == list.end())
        return;
    list.erase(kept_end, list.end());
    Json& target_ops = (*target)["operations"];
    if (!target_ops.is_array())
        target_ops = Json::array();
    // The target may list the operation already, and a second entry would show it twice.
    if (std::find(target_ops.begin(), target_ops.end(), Json(op_id)) == target_ops.end())
        target_ops.push_back(op_id);
    editor_support::mark_modified(this);
    rebuild_operation_list_later();
}

// ---------------------------------------------------------------------------
// Editing

void VehicleOperationEditorDialog::_on_group_name_changed(const QString& text) {
    Json* group = selected_group();
    if (!group)
        return;
    (*group)["operation_group_name"] = text.toStdString();
    if (QListWidgetItem* item = group_list_widget->selectedItems().value(0))
        item->setText(text);
    editor_support::mark_modified(this);
}

void VehicleOperationEditorDialog::_on_group_color_changed(const QString& color) {
    Json* group = selected_group();
    if (!group)
        return;
    (*group)["main_color"] = color.toStdString();
    // Reads the colour back from the record through stored_color, as the constructor does, so the
    // row looks the same now as when the dialog is next opened.
    if (QListWidgetItem* item = group_list_widget->selectedItems().value(0))
        item->setBackground(editor_support::stored_color(jsonutil::find(*group, "main_color"), "#ffffff"));
    editor_support::mark_modified(this);
}

// A limit of 0 counts as not set and starts to follow the car count. The flag is needed from the
// second change on: stepping from 0 to 1 sets the minimum to 1, and at 2 the minimum is no longer
// 0, so without the flag it would stay at 1.
void VehicleOperationEditorDialog::on_car_count_changed(int value) {
    if (!selected_operation())
        return;
    store("car_count", value);
    // Setting a limit box below sends its valueChanged signal. Without this flag on_limit_changed
    // would take that for the user's input and stop the following straight away.
    _is_syncing_car_counts = true;
    struct Limit {
        QSpinBox* box;
        const char* key;
        // A reference to the dialog's member, so the assignment in the loop reaches the member
        // although the loop variable is a copy.
        bool& follows;
    };
    for (Limit limit : {Limit{min_car_count_spin, "min_car_count", _min_car_count_auto},
                        Limit{max_car_count_spin, "max_car_count", _max_car_count_auto}}) {
        if (limit.box->value() == 0 || limit.follows) {
            limit.follows = true;
            limit.box->setValue(value);
            // Stored here because on_limit_changed returns early while the flag is set.
            store(limit.key, value);
        }
    }
    _is_syncing_car_counts = false;
}

void VehicleOperationEditorDialog::on_limit_changed(QSpinBox* box, const char* key, bool& follows) {
    if (_is_syncing_car_counts)
        return;
    // A limit typed by the user stops following the car count. If it is set back to 0, the next
    // change of the car count makes it follow again.
    follows = false;
    store(key, box->value());
}

void VehicleOperationEditorDialog::set_time_boxes(OperationHourSpinBox* hour, OperationMinuteSpinBox* minute, int h,
                                                  int m) {
    // The flag covers both calls, since after the first one the boxes hold a mix of the old and
    // the new time. on_time_box_changed would otherwise run on that mix and call itself through
    // its own changes.
    _is_updating_time = true;
    hour->setValue(h);
    minute->setValue(m);
    _is_updating_time = false;
}

// Lets apply_time_pair_rule settle both boxes after a change to one of them, then stores them as
// one time. Whether the change came from a step matters only for the minute box, so it is passed
// as false for the hour.
void VehicleOperationEditorDialog::on_time_box_changed(OperationHourSpinBox* hour, OperationMinuteSpinBox* minute,
                                                       bool hour_changed, const char* key) {
    if (_is_updating_time)
        return;
    const auto [h, m] = operation_edits::apply_time_pair_rule(
        hour->value(), minute->value(),
        hour_changed ? operation_edits::TimeBox::Hour : operation_edits::TimeBox::Minute,
        !hour_changed && minute->changed_by_step());
    set_time_boxes(hour, minute, h, m);
    // Uses the values in the boxes, not h and m, so a value that a box limits to its range is
    // stored as shown. If the pair gives no text, null is stored.
    const std::optional<std::string> text = operation_edits::time_pair_text(hour->value(), minute->value());
    store(key, text ? Json(*text) : Json());
}

void VehicleOperationEditorDialog::use_train_info(bool first) {
    if (!selected_operation())
        return;
    const auto trains = operation_edits::_get_operation_trains_info(m_project, diagram_id, selected_operation_id());
    const std::optional<operation_edits::OperationTrainInfo> train =
        first ? operation_edits::first_train(trains) : operation_edits::last_train(trains);
    if (!train)
        return;
    // Hours and minutes from the seconds, which count a missing part as 0; the
    // seconds are dropped. An hour past 99 is clamped by the box.
    const int seconds = first || train->last_arr_str.empty() ? train->first_dep_sec : train->last_arr_sec;
    // The hour is not wrapped at midnight: 90600 seconds give hour 25 and minute 10. For the end
    // of the operation the seconds are the last train's arrival, or its departure when it has no
    // arrival text.
    const int h = seconds / 3600;
    const int m = seconds / 60 % 60;
    OperationHourSpinBox* hour = first ? start_hour_spin : end_hour_spin;
    OperationMinuteSpinBox* minute = first ? start_min_spin : end_min_spin;
    // _is_updating_time is not set here, so on_time_box_changed may run after each of these calls
    // and store a time in between. The store() below then writes the final pair.
    hour->setValue(h);
    minute->setValue(m);
    const std::optional<std::string> text = operation_edits::time_pair_text(hour->value(), minute->value());
    store(first ? "start_time" : "end_time", text ? Json(*text) : Json());
    const std::string& station_id = first ? train->first_station_id : train->last_station_id;
    // Setting the text stores the location through the field's own signal. If the station has no
    // record or no name, the location typed before is kept. The track field is left alone in
    // either case.
    if (const Json* station = find_object(m_project.stations, station_id))
        if (jsonutil::is_nonempty_str(*station, "station_name"))
            (first ? start_location_edit : end_location_edit)
                ->setText(QString::fromStdString(station->at("station_name").get<std::string>()));
}

void VehicleOperationEditorDialog::_on_use_first_train_info() {
    use_train_info(true);
}

void VehicleOperationEditorDialog::_on_use_last_train_info() {
    use_train_info(false);
}

// ---------------------------------------------------------------------------
// Deleting

void VehicleOperationEditorDialog::_on_delete_operation() {
    const Json* operation = selected_operation();
    if (!operation)
        return;
    // Taken before the deletion, as the id is needed for the group lists and for the record
    // itself.
    const std::string op_id = selected_operation_id();
    const auto answer = dialog_hooks::question(
        {this, QStringLiteral("運用の削除"),
         QStringLiteral("%1 運用を削除しますか？").arg(text_at(*operation, "operation_number")),
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel});
    if (answer != QMessageBox::Ok)
        return;
    Json* d = diagram();
    if (!d)
        return;
    // Removes the id from all groups of the diagram, not only the shown one, so no list is left
    // naming an operation that is gone.
    if (Json* groups = find_object(*d, "operation_groups"))
        for (auto& [gid, group] : groups->items())
            if (Json* ops = find_array(group, "operations")) {
                auto& list = ops->get_ref<Json::array_t&>();
                list.erase(std::remove(list.begin(), list.end(), Json(op_id)), list.end());
            }
    operation_edits::_delete_operation_data(m_project, diagram_id, op_id);
    const int row = operation_list_widget->currentRow();
    {
        // Taking the selected row out changes the selection, which would load the fields in the
        // middle of the deletion. takeItem hands the item over to the caller, so it has to be
        // deleted here.
        const QSignalBlocker blocker(operation_list_widget);
        delete operation_list_widget->takeItem(row);
    }
    // Moves to the row before the deleted one: deleting row 2 selects row 1, and deleting row 0
    // selects the new row 0.
    if (operation_list_widget->count() > 0)
        operation_list_widget->setCurrentRow(std::max(0, row - 1));
    // The row may have been current already, which reports no change.
    _on_operation_selected();
    editor_support::mark_modified(this);
}

void VehicleOperationEditorDialog::_on_delete_operation_group() {
    const Json* group = selected_group();
    if (!group)
        return;
    // Copied first, because the group pointer leads into the record that is about to be deleted
    // and must not be used after that.
    const std::string group_id = selected_group_id();
    const auto answer = dialog_hooks::question(
        {this, QStringLiteral("運用グループの削除"),
         QStringLiteral("運用グループ %1 を削除しますか？\nグループを削除すると、そこに含まれる運用も同時に削除されます。")
             .arg(text_at(*group, "operation_group_name")),
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel});
    if (answer != QMessageBox::Ok)
        return;
    operation_edits::delete_operation_group(m_project, diagram_id, group_id);
    const int row = group_list_widget->currentRow();
    {
        const QSignalBlocker blocker(group_list_widget);
        delete group_list_widget->takeItem(row);
    }
    // With the last group gone there is nothing to edit, so the placeholder page comes back, as
    // when the dialog opens without groups.
    if (group_list_widget->count() > 0) {
        stack->setCurrentWidget(tab_widget);
        group_list_widget->setCurrentRow(std::max(0, row - 1));
    } else {
        stack->setCurrentWidget(placeholder_page);
    }
    // Called directly because the selection signal does not come when no row is left or when the
    // chosen row was already current. It refreshes the group fields and the operation list in
    // those cases too.
    _on_group_selected();
    editor_support::mark_modified(this);
}
