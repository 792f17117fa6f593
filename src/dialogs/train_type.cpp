/*
 * Edits the train types of a project directly in its JSON: there is no separate working copy, so a
 * change in the form reaches the record at once. The list holds one row per id in
 * train_types_order, with the id in the row's Qt::UserRole data, and the other methods find the
 * current record through that id. Selecting a row loads the record into the form; a form signal
 * then writes the form back, redraws the sample and the row, and marks the project modified.
 * Adding, copying and deleting change the project first, then rebuild the list and select a row. A
 * second, small dialog collects and checks the names for a new type.
 */
#include "dialogs/train_type.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/widgets.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/train_type_record.h"
#include "dialogs/editor_support.h"

using editor_support::text_of_key;
using jsonutil::find_object;
using jsonutil::str_or;

namespace {

// One choice of a combo: text is the UTF-8 label shown, value is the string written to and looked
// up in the record.
struct ComboEntry {
    const char* text;
    const char* value;
};
// The first entry of each table is also the fallback: a record whose value matches none is shown
// with index 0, here "normal" and "solid".
const ComboEntry kWeights[] = {{"標準", "normal"}, {"太", "bold"}, {"細", "thin"}};
const ComboEntry kStyles[] = {{"実線", "solid"}, {"破線", "dashed"}, {"点線", "dotted"}};

// N is deduced from the array, so a table can grow without a separate count. The value goes in as
// item data, which is what findData and currentData work on later.
template <std::size_t N>
void fill_combo(QComboBox* combo, const ComboEntry (&entries)[N]) {
    for (const ComboEntry& e : entries)
        combo->addItem(QString::fromUtf8(e.text), QString::fromUtf8(e.value));
}

// The row is drawn as HTML, so the name the user typed has to be escaped; a name such as "A<B"
// would otherwise be read as markup.
QString row_html(const Json& train_type) {
    const QColor color = editor_support::stored_color(jsonutil::find(train_type, "main_color"), "#333333");
    return QStringLiteral("<font color=\"%1\">%2</font>")
        .arg(color.name(), html_escape(train_type_display_name(train_type)));
}

// The two colours take different paths: the main colour is part of the HTML text, the background
// is set on the item itself. The default colours are the same ones the form's pickers fall back
// to, so row and form agree when a record has none.
void style_row(QListWidgetItem* item, const Json& train_type) {
    item->setText(row_html(train_type));
    item->setBackground(editor_support::stored_color(jsonutil::find(train_type, "background_color"), "#ffffff"));
}

} // namespace

// Removes a type in three places: its record, its entries in the order, and the references held by
// trains. The trains themselves stay and get a null train_type_id, so no train is left pointing at
// an id without a record.
void delete_train_type(QuorelProject& project, const std::string& train_type_id) {
    project.train_types.erase(train_type_id);
    // get_ref needs the value to really be an array. The remove and erase pair then drops every
    // occurrence of the id, not just the first.
    if (project.train_types_order.is_array()) {
        auto& ids = project.train_types_order.get_ref<Json::array_t&>();
        ids.erase(std::remove(ids.begin(), ids.end(), Json(train_type_id)), ids.end());
    }
    // Both directions of each route are searched; a direction without a train object is passed
    // over, and so is a train whose train_type_id is not a string.
    for (auto& [route_id, route] : project.routes.items())
        for (const char* direction : {"inbound", "outbound"})
            if (Json* masters = find_object(route, direction_train_key(direction)))
                for (auto& [train_id, m_train] : masters->items())
                    if (const std::string* type = jsonutil::find_string(m_train, "train_type_id");
                        type && *type == train_type_id)
                        m_train["train_type_id"] = nullptr;
}

// Joins name and nickname with one space, for example "特急" and "ラピート" to "特急 ラピート"; without a
// nickname there is no trailing space. The result is plain text, so a caller that shows it as HTML
// must escape it.
QString train_type_display_name(const Json& train_type) {
    const QString name = text_of_key(train_type, "train_type_name");
    const QString nickname = text_of_key(train_type, "train_name");
    return nickname.isEmpty() ? name : name + QLatin1Char(' ') + nickname;
}

// ---------------------------------------------------------------------------
// TrainTypeEditorDialog

TrainTypeEditorDialog::TrainTypeEditorDialog(QWidget* parent, QuorelProject& project)
    : QDialog(parent), m_project(project) {
    setWindowTitle(QStringLiteral("種別情報"));
    setFixedSize(720, 540);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const editor_support::ListColumn column =
        editor_support::make_list_column(this, 180, QStringLiteral("種別の一覧"), QStringLiteral("種別の追加"));
    train_type_list_widget = column.list;
    add_button = column.add_button;
    QFont list_font = train_type_list_widget->font();
    list_font.setPixelSize(12);
    train_type_list_widget->setFont(list_font);
    train_type_list_widget->setItemDelegate(new HtmlDelegate(train_type_list_widget));
    row->addWidget(column.widget);

    // One of two pages shows at a time: the form when the selected row has a record, otherwise the
    // hint to add a type.
    stack = new QStackedWidget(this);
    editor_page = build_form();
    stack->addWidget(editor_page);
    placeholder_page = editor_support::make_placeholder_page(stack, QStringLiteral("種別を追加してください"));
    stack->addWidget(placeholder_page);
    row->addWidget(stack, 1);

    connect(train_type_list_widget, &QListWidget::itemSelectionChanged, this,
            &TrainTypeEditorDialog::_on_train_type_selected);
    // Reordering by drag is reported by the list's model, not by the list widget.
    connect(train_type_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &TrainTypeEditorDialog::on_rows_moved);
    connect(add_button, &QPushButton::clicked, this, &TrainTypeEditorDialog::_on_add_train_type);

    // build_form must have run by now, because delete_button is created there. The connections are
    // in place too, so selecting row 0 below loads the first record into the form.
    stack->setCurrentWidget(placeholder_page);
    delete_button->setEnabled(false);
    _populate_list();
    if (train_type_list_widget->count() > 0)
        train_type_list_widget->setCurrentRow(0);
    editor_support::make_return_press_no_button(this);
}

// Creates the form page and sets the members for its fields and buttons. The selection handler
// uses nearly all of them, so this has to come before the first _populate_list.
QWidget* TrainTypeEditorDialog::build_form() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(10, 10, 10, 10);
    auto* form = new QFormLayout();
    name_edit = new QLineEdit(page);
    nickname_edit = new QLineEdit(page);
    short_name_edit = new QLineEdit(page);
    short_name_edit->setFixedWidth(100);
    form->addRow(QStringLiteral("列車種別名:"), name_edit);
    form->addRow(QStringLiteral("列車愛称:"), nickname_edit);
    form->addRow(QStringLiteral("短縮表記:"), short_name_edit);
    form->addItem(new QSpacerItem(0, 5));
    in_service_check = new QCheckBox(QStringLiteral("営業列車"), page);
    form->addRow(in_service_check);
    form->addItem(new QSpacerItem(0, 5));
    main_color_picker = new ColorPickerWidget(QStringLiteral("#333333"), page);
    background_color_picker = new ColorPickerWidget(QStringLiteral("#ffffff"), page);
    form->addRow(QStringLiteral("種別の基本色:"), main_color_picker);
    form->addRow(QStringLiteral("時刻表での背景色:"), background_color_picker);
    form->addItem(new QSpacerItem(0, 10));
    form->addRow(editor_support::bold_label(QStringLiteral("ダイヤグラムでの表示"), page, 14));
    weight_combo = new QComboBox(page);
    fill_combo(weight_combo, kWeights);
    style_combo = new QComboBox(page);
    fill_combo(style_combo, kStyles);
    auto* combos = new QHBoxLayout();
    combos->addWidget(weight_combo);
    combos->addWidget(style_combo);
    combos->addStretch();
    form->addRow(QStringLiteral("線のスタイル:"), combos);
    line_sample = new LineSampleWidget(page);
    form->addRow(QStringLiteral("プレビュー:"), line_sample);
    column->addLayout(form);
    column->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    copy_button = new QPushButton(QStringLiteral("この種別のコピーを作成"), page);
    copy_button->setFixedWidth(200);
    copy_button->setProperty("class", "text_button");
    delete_button = new QPushButton(QStringLiteral("この種別を削除"), page);
    delete_button->setFixedSize(120, 30);
    delete_button->setProperty("class", "delete_button");
    buttons->addWidget(copy_button);
    buttons->addWidget(delete_button);
    column->addLayout(buttons);

    // Text fields, check box and combos share one slot that writes all of them back together,
    // whichever one changed.
    for (QLineEdit* edit : {name_edit, nickname_edit, short_name_edit})
        connect(edit, &QLineEdit::textChanged, this, &TrainTypeEditorDialog::_on_train_type_form_changed);
    connect(in_service_check, &QCheckBox::toggled, this, &TrainTypeEditorDialog::_on_train_type_form_changed);
    for (QComboBox* combo : {weight_combo, style_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, &TrainTypeEditorDialog::_on_train_type_form_changed);
    // The colours have slots of their own because the shared slot does not read the pickers; the
    // new colour arrives as the signal's argument.
    connect(main_color_picker, &ColorPickerWidget::colorChanged, this, &TrainTypeEditorDialog::on_main_color);
    connect(background_color_picker, &ColorPickerWidget::colorChanged, this,
            &TrainTypeEditorDialog::on_background_color);
    connect(copy_button, &QPushButton::clicked, this, &TrainTypeEditorDialog::_on_copy_train_type);
    connect(delete_button, &QPushButton::clicked, this, &TrainTypeEditorDialog::_on_delete_train_type);
    return page;
}

// Rebuilds all rows from the project and leaves nothing selected, so each caller selects a row
// afterwards. Call it after the project has changed, since rows are styled from the records as
// they are at that moment.
void TrainTypeEditorDialog::_populate_list() {
    const QSignalBlocker blocker(train_type_list_widget);
    train_type_list_widget->clear();
    for (const Json& id : m_project.train_types_order) {
        if (!id.is_string())
            continue;
        const std::string& type_id = id.get_ref<const std::string&>();
        auto* item = new QListWidgetItem(train_type_list_widget);
        item->setData(Qt::UserRole, QString::fromStdString(type_id));
        // An id in the order without a record still gets a row, showing the escaped id. Selecting
        // it brings up the placeholder page, as there is nothing to edit.
        if (const Json* record = find_object(m_project.train_types, type_id))
            style_row(item, *record);
        else
            item->setText(html_escape(QString::fromStdString(type_id)));
    }
    // The signals were blocked: what the list shows now is no selection.
    _on_train_type_selected();
}

// Returns an empty string when no row is selected; callers treat that as "no type".
std::string TrainTypeEditorDialog::selected_id() const {
    const QList<QListWidgetItem*> selected = train_type_list_widget->selectedItems();
    if (selected.isEmpty())
        return {};
    return selected.first()->data(Qt::UserRole).toString().toStdString();
}

// The pointer leads into the project's own JSON, so writing through it edits the project. It is
// looked up afresh for each use and must not be kept past a deletion of the type.
Json* TrainTypeEditorDialog::selected_type() {
    const std::string id = selected_id();
    return id.empty() ? nullptr : find_object(m_project.train_types, id);
}

// Changing the current row fires the selection signal, which loads the form. An id that is not in
// the list leaves the selection as it was.
void TrainTypeEditorDialog::select_id(const std::string& id) {
    for (int i = 0; i < train_type_list_widget->count(); ++i)
        if (train_type_list_widget->item(i)->data(Qt::UserRole).toString().toStdString() == id) {
            train_type_list_widget->setCurrentRow(i);
            return;
        }
}

// Restyles the selected rows from the record of the given id, so the id has to be that of the
// selection; another id would paint its name and colours onto the wrong row.
void TrainTypeEditorDialog::update_row_text(const std::string& id) {
    const Json* record = find_object(m_project.train_types, id);
    if (!record)
        return;
    for (QListWidgetItem* item : train_type_list_widget->selectedItems())
        style_row(item, *record);
}

void TrainTypeEditorDialog::_on_train_type_selected() {
    const Json* record = selected_type();
    if (!record) {
        stack->setCurrentWidget(placeholder_page);
        delete_button->setEnabled(false);
        return;
    }
    stack->setCurrentWidget(editor_page);
    copy_button->setEnabled(true);
    delete_button->setEnabled(true);
    {
        // Without the blockers the first setText would run the form handler, which writes all
        // fields at once: going from type A to B, B's name would be set and A's nickname, short
        // name and line style, still in the other widgets, would be stored in B.
        const QSignalBlocker b1(name_edit), b2(nickname_edit), b3(short_name_edit), b4(in_service_check),
            b5(weight_combo), b6(style_combo);
        name_edit->setText(text_of_key(*record, "train_type_name"));
        nickname_edit->setText(text_of_key(*record, "train_name"));
        short_name_edit->setText(text_of_key(*record, "train_type_short_name"));
        const Json* in_service = jsonutil::find(*record, "is_in_service");
        // A record without the key counts as in service.
        in_service_check->setChecked(!in_service || jsonutil::truthy(in_service));
        main_color_picker->set_color(editor_support::stored_color(jsonutil::find(*record, "main_color"), "#333333").name());
        background_color_picker->set_color(
            editor_support::stored_color(jsonutil::find(*record, "background_color"), "#ffffff").name());
        // findData gives -1 for a value the combo does not know; index 0 is then shown. The record
        // keeps its own value until the next form change writes the combo's value over it.
        const int weight = weight_combo->findData(QString::fromStdString(str_or(*record, "line_weight")));
        weight_combo->setCurrentIndex(weight >= 0 ? weight : 0);
        const int style = style_combo->findData(QString::fromStdString(str_or(*record, "line_style")));
        style_combo->setCurrentIndex(style >= 0 ? style : 0);
    }
    _update_line_sample();
}

// Writes every field except the two colours from the widgets to the selected record. This relies
// on the widgets showing that same record, which the selection handler ensures.
void TrainTypeEditorDialog::_on_train_type_form_changed() {
    const std::string id = selected_id();
    Json* record = id.empty() ? nullptr : find_object(m_project.train_types, id);
    if (!record)
        return;
    (*record)["train_type_name"] = name_edit->text().toStdString();
    (*record)["train_type_short_name"] = short_name_edit->text().toStdString();
    // A blank nickname is stored as null rather than as an empty string. The name and the short
    // name are stored as typed, spaces included.
    const QString nickname = nickname_edit->text().trimmed();
    (*record)["train_name"] = nickname.isEmpty() ? Json() : Json(nickname.toStdString());
    (*record)["is_in_service"] = in_service_check->isChecked();
    (*record)["line_weight"] = weight_combo->currentData().toString().toStdString();
    (*record)["line_style"] = style_combo->currentData().toString().toStdString();
    // The sample and the row are drawn from the record, not from the widgets, so both must follow
    // the writes above.
    _update_line_sample();
    update_row_text(id);
    editor_support::mark_modified(this);
}

void TrainTypeEditorDialog::on_main_color(const QString& color) {
    // The colour has to be in the record before the shared handler runs, since that handler
    // redraws the sample and the row from the record and marks the project modified.
    if (Json* record = selected_type()) {
        (*record)["main_color"] = color.toStdString();
        _on_train_type_form_changed();
    }
}

void TrainTypeEditorDialog::on_background_color(const QString& color) {
    if (Json* record = selected_type()) {
        (*record)["background_color"] = color.toStdString();
        update_row_text(selected_id());
        _on_train_type_form_changed();
    }
}

void TrainTypeEditorDialog::_update_line_sample() {
    const Json* record = selected_type();
    // With no record selected an empty object stands in, so the sample shows a normal solid line
    // in #333333. The object is a named local because r refers to it until the end of the method.
    const Json empty = Json::object();
    const Json& r = record ? *record : empty;
    const QString weight = QString::fromStdString(str_or(r, "line_weight", "normal"));
    const QString style = QString::fromStdString(str_or(r, "line_style", "solid"));
    line_sample->set_line_properties(editor_support::stored_color(jsonutil::find(r, "main_color"), "#333333").name(), weight,
                                     style);
}

// Draws again while the id is taken; assigning to an id in use would overwrite that type's record.
std::string TrainTypeEditorDialog::new_type_id() const {
    std::string id;
    do
        id = generate_random_id(12);
    while (m_project.train_types.contains(id));
    return id;
}

void TrainTypeEditorDialog::_on_add_train_type() {
    // The strings are declared outside the block because the dialog, and its fields with it, is
    // destroyed at the block's end, before the list is rebuilt.
    std::string name, nickname, short_name;
    {
        AddTrainTypeDialog form(this);
        if (dialog_hooks::exec_dialog(form) != QDialog::Accepted)
            return;
        name = form.name_edit->text().trimmed().toStdString();
        nickname = form.nickname_edit->text().trimmed().toStdString();
        short_name = form.short_name_edit->text().trimmed().toStdString();
    }
    const std::string id = new_type_id();
    // The record goes in before the list is rebuilt; otherwise the new row would find none and
    // show the bare id.
    m_project.train_types[id] =
        new_train_type_record(id, name, short_name, nickname.empty() ? Json() : Json(nickname));
    m_project.train_types_order.push_back(id);
    _populate_list();
    select_id(id);
    editor_support::mark_modified(this);
}

void TrainTypeEditorDialog::_on_copy_train_type() {
    const std::string source_id = selected_id();
    if (source_id.empty()) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
                                    QStringLiteral("複製する列車種別を選択してください。"));
        return;
    }
    const Json* source = find_object(m_project.train_types, source_id);
    if (!source) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
                                    QStringLiteral("選択された列車種別データが見つかりません。"));
        return;
    }
    const std::string id = new_type_id();
    // A full copy of the JSON value, so later edits to one type do not touch the other. The id
    // stored inside must then be replaced to match the new key.
    Json copy = *source;
    copy["train_type_id"] = id;
    // For example "急行" becomes "(コピー) 急行". Only the id and the name differ from the source.
    copy["train_type_name"] = "(コピー) " + jsonutil::text_of(jsonutil::find(*source, "train_type_name"));
    m_project.train_types[id] = std::move(copy);
    m_project.train_types_order.push_back(id);
    _populate_list();
    // The copy was just appended to the order, so its row is the last one.
    train_type_list_widget->setCurrentRow(train_type_list_widget->count() - 1);
    editor_support::mark_modified(this);
}

void TrainTypeEditorDialog::_on_delete_train_type() {
    // The id is copied out of the row now, since rebuilding the list destroys the row.
    const std::string id = selected_id();
    if (id.empty())
        return;
    if (!ask_yes_no(this, QStringLiteral("列車種別の削除"),
                    QStringLiteral("この列車種別を削除すると、この種別が設定されている全ての列車から種別情報が削除されます。\n"
                                   "本当に列車種別を削除しますか？")))
        return;
    delete_train_type(m_project, id);
    // If that was the last type, the rebuild has already switched to the placeholder page and
    // disabled the delete button, so there is no row to select.
    _populate_list();
    if (train_type_list_widget->count() > 0)
        train_type_list_widget->setCurrentRow(0);
    editor_support::mark_modified(this);
}

// Takes the new order from the rows: with A, B, C and C dragged to the top, the rows read C, A, B
// and that is stored. The records are untouched. An entry that got no row, being no string, drops
// out of the order here.
void TrainTypeEditorDialog::on_rows_moved() {
    Json order = Json::array();
    for (int i = 0; i < train_type_list_widget->count(); ++i)
        order.push_back(train_type_list_widget->item(i)->data(Qt::UserRole).toString().toStdString());
    m_project.train_types_order = std::move(order);
    editor_support::mark_modified(this);
}

// ---------------------------------------------------------------------------
// AddTrainTypeDialog

AddTrainTypeDialog::AddTrainTypeDialog(QWidget* parent) : QDialog(parent) {
    // The dialog changes nothing in the project; the caller reads the three fields after it is
    // accepted.
    setWindowTitle(QStringLiteral("種別の追加"));
    setFixedSize(480, 240);
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    name_edit = new QLineEdit(this);
    name_edit->setPlaceholderText(QStringLiteral("例) 区間急行"));
    nickname_edit = new QLineEdit(this);
    nickname_edit->setPlaceholderText(QStringLiteral("例) ラピート"));
    short_name_edit = new QLineEdit(this);
    short_name_edit->setFixedWidth(100);
    short_name_edit->setPlaceholderText(QStringLiteral("例) 区急"));
    form->addRow(QStringLiteral("列車種別名:"), name_edit);
    form->addRow(QStringLiteral("列車愛称(なければ空欄):"), nickname_edit);
    form->addRow(QStringLiteral("短縮表記:"), short_name_edit);
    column->addLayout(form);
    column->addStretch();
    add_button = new QPushButton(QStringLiteral("追加"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    column->addLayout(primary_cancel_row(add_button, cancel_button));
    connect(add_button, &QPushButton::clicked, this, &AddTrainTypeDialog::on_add);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Closes with acceptance only when name and short name hold more than spaces; the nickname may
// stay empty. Just the first problem is reported, and the dialog stays open with the input kept.
void AddTrainTypeDialog::on_add() {
    const char* problem = nullptr;
    if (name_edit->text().trimmed().isEmpty())
        problem = "列車種別名を入力してください。";
    else if (short_name_edit->text().trimmed().isEmpty())
        problem = "短縮表記を入力してください。";
    if (problem) {
        message_hooks::show_message(message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
                                    QString::fromUtf8(problem));
        return;
    }
    accept();
}
