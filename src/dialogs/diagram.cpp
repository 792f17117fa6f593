/*
 * Builds the dialog that edits a project's diagrams, with its first tab and the forms for adding
 * and duplicating a diagram. Each list row carries a diagram id, and the handlers look up the
 * selected row's id in the document each time they run. Edits of a field go straight into the
 * object found, then to the row and the calendar where these show the value. Adding, duplicating
 * and deleting change the document first and refill the list from it afterwards.
 */
#include "dialogs/diagram.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/widgets.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/calendar_widget.h"
#include "dialogs/diagram_edits.h"
#include "dialogs/editor_support.h"

using editor_support::text_of_key;
using jsonutil::find_object;

QString diagram_display_name(const QuorelProject& project, const std::string& diagram_id) {
    const Json* diagram = find_object(project.diagrams, diagram_id);
    const QString name = QString::fromStdString(jsonutil::text_of(diagram ? jsonutil::find(*diagram, "diagram_name") : nullptr));
    return name.isEmpty() ? QString::fromStdString(diagram_id) : name;
}

namespace {

// The shared column of the add and duplicate forms.
struct FormFields {
    QLineEdit* id_edit;
    QLineEdit* name_edit;
    QLineEdit* initial_edit;
    QLabel* error_label;
    QPushButton* ok_button;
    QPushButton* cancel_button;
};

struct FormLabels {
    const char* id;
    const char* name;
    const char* initial;
    const char* ok;
};

// Sets the text only when there is something to cut: 平日 becomes 平, while 平 is left alone and fires
// no textChanged. In the editor dialog that signal is what stores the shortened text.
void cut_to_first_character(QLineEdit* edit) {
    const QString text = edit->text();
    const QString first = jsonutil::first_characters(text, 1);
    if (text.size() > first.size())
        edit->setText(first);
}

// The form's check of the trimmed texts: the first failure is shown inline
// and the form stays open.
void validate_and_accept(QDialog* dialog, const FormFields& f, const QuorelProject& project) {
    // Both marks go first, so a field corrected since the last attempt does not stay marked when
    // the other one fails.
    editor_support::clear_field_error(f.id_edit);
    editor_support::clear_field_error(f.initial_edit);
    const QString id = f.id_edit->text().trimmed();
    // The id is looked up in its trimmed form, the same form run_form returns, so the id checked
    // is the id added. An id that is already a key of the diagrams is reported as taken.
    const QString id_error = typed_id_error(id, jsonutil::find(project.diagrams, id.toStdString()) != nullptr);
    if (!id_error.isEmpty()) {
        editor_support::show_field_error(f.error_label, f.id_edit, id_error);
        return;
    }
    // The name is not checked: an empty one is accepted, and lists then show the id in its place.
    if (f.initial_edit->text().trimmed().isEmpty()) {
        editor_support::show_field_error(f.error_label, f.initial_edit, QStringLiteral("1文字表記を指定してください"));
        return;
    }
    dialog->accept();
}

FormFields build_form(QDialog* dialog, const FormLabels& labels, const QuorelProject& project) {
    dialog->setFixedSize(480, 320);
    auto* column = new QVBoxLayout(dialog);
    FormFields f{};
    column->addWidget(new QLabel(QString::fromUtf8(labels.id), dialog));
    f.id_edit = new QLineEdit(dialog);
    f.id_edit->setPlaceholderText(QStringLiteral("例) weekday"));
    column->addWidget(f.id_edit);
    // The one error label sits below the id field but also carries the message for the initial.
    f.error_label = editor_support::make_error_label(dialog);
    column->addWidget(f.error_label);
    column->addWidget(new QLabel(QString::fromUtf8(labels.name), dialog));
    f.name_edit = new QLineEdit(dialog);
    f.name_edit->setPlaceholderText(QStringLiteral("例) 平日ダイヤ"));
    column->addWidget(f.name_edit);
    column->addWidget(new QLabel(QString::fromUtf8(labels.initial), dialog));
    f.initial_edit = new QLineEdit(dialog);
    f.initial_edit->setFixedWidth(80);
    f.initial_edit->setPlaceholderText(QStringLiteral("例) 平"));
    column->addWidget(f.initial_edit);
    column->addStretch();
    f.ok_button = new QPushButton(QString::fromUtf8(labels.ok), dialog);
    f.cancel_button = new QPushButton(QStringLiteral("キャンセル"), dialog);
    column->addLayout(primary_cancel_row(f.ok_button, f.cancel_button));

    // The lambdas copy f, since the struct here is gone when they run. Its pointers stay good
    // because the widgets are children of the dialog, which is also the context of the
    // connections.
    QObject::connect(f.id_edit, &QLineEdit::textChanged, dialog, [f] {
        f.error_label->clear();
        editor_support::clear_field_error(f.id_edit);
    });
    QObject::connect(f.initial_edit, &QLineEdit::editingFinished, dialog,
                     [f] { cut_to_first_character(f.initial_edit); });
    // The project is held by reference and read at each click, so it must outlive the form.
    QObject::connect(f.ok_button, &QPushButton::clicked, dialog,
                     [dialog, f, &project] { validate_and_accept(dialog, f, project); });
    QObject::connect(f.cancel_button, &QPushButton::clicked, dialog, &QDialog::reject);
    return f;
}

} // namespace

// ---------------------------------------------------------------------------
// The forms

AddDiagramDialog::AddDiagramDialog(QWidget* parent, const QuorelProject& project) : QDialog(parent) {
    setWindowTitle(QStringLiteral("運転ダイヤの追加"));
    const FormFields f = build_form(this, {"ダイヤID:", "ダイヤ名:", "ダイヤ名の1文字表記:", "追加"}, project);
    id_edit = f.id_edit;
    name_edit = f.name_edit;
    initial_edit = f.initial_edit;
    error_label = f.error_label;
    ok_button = f.ok_button;
    cancel_button = f.cancel_button;
    // Only the user's own typing (textEdited) ends the filling from the name.
    connect(initial_edit, &QLineEdit::textEdited, this, [this] { m_initial_edited_by_user = true; });
    // Typing 平日ダイヤ as the name puts 平 here. Once the user has typed an initial, the flag stays set
    // for the life of the form, even if the field is emptied again.
    connect(name_edit, &QLineEdit::textChanged, this, [this](const QString& name) {
        if (!m_initial_edited_by_user)
            initial_edit->setText(jsonutil::first_characters(name, 1));
    });
}

DuplicateDiagramDialog::DuplicateDiagramDialog(QWidget* parent, const QuorelProject& project,
                                               const std::string& source_diagram_id)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("ダイヤの複製"));
    const FormFields f =
        build_form(this, {"新しいダイヤのID:", "新しいダイヤ名:", "ダイヤ名の1文字表記:", "OK"}, project);
    id_edit = f.id_edit;
    name_edit = f.name_edit;
    initial_edit = f.initial_edit;
    error_label = f.error_label;
    ok_button = f.ok_button;
    cancel_button = f.cancel_button;
    const Json* source = find_object(project.diagrams, source_diagram_id);
    // For the source weekday this suggests weekday_copy. The suggestion is not checked here; if
    // that id exists already, pressing OK reports it. The initial starts empty, so the user has to
    // fill it in before the form is accepted.
    id_edit->setText(QString::fromStdString(source_diagram_id) + QStringLiteral("_copy"));
    name_edit->setText((source ? text_of_key(*source, "diagram_name") : QString()) + QStringLiteral("のコピー"));
}

// ---------------------------------------------------------------------------
// DiagramEditorDialog: construction and the first tab

DiagramEditorDialog::DiagramEditorDialog(QWidget* parent, QuorelProject& project,
                                         const std::optional<std::string>& initial_diagram_id_)
    : QDialog(parent), initial_diagram_id(initial_diagram_id_), m_project(project) {
    setWindowTitle(QStringLiteral("運転ダイヤ情報"));
    setFixedSize(800, 640);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    tab_widget = new QTabWidget(this);
    // Both tabs are built before anything is filled in, because the handlers of the first tab also
    // reach for widgets of the calendar tab.
    tab_widget->addTab(build_diagram_tab(), QStringLiteral("ダイヤ情報"));
    tab_widget->addTab(build_calendar_tab(), QStringLiteral("カレンダー"));
    outer->addWidget(tab_widget);

    _populate_diagram_list();
    _populate_cal_diag_combo();
    _rebuild_period_accordions();
    _update_calendar_details();
    // Index 1 is the calendar tab, by the order of the addTab calls above; a change of that order
    // must be followed here.
    connect(tab_widget, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            _refresh_calendar_tab();
    });
    editor_support::make_return_press_no_button(this);
}

QWidget* DiagramEditorDialog::build_diagram_tab() {
    auto* tab = new QWidget(this);
    auto* row = new QHBoxLayout(tab);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const editor_support::ListColumn column =
        editor_support::make_list_column(tab, 220, QStringLiteral("ダイヤの一覧"), QStringLiteral("ダイヤの追加"));
    diagram_list_widget = column.list;
    add_button = column.add_button;
    row->addWidget(column.widget);

    // The stack has two pages, the hint and the form; _set_editing_enabled switches between them.
    stack = new QStackedWidget(tab);
    placeholder_page = editor_support::make_placeholder_page(stack, QStringLiteral("ダイヤを追加してください"));
    stack->addWidget(placeholder_page);

    form_page = new QWidget(stack);
    auto* form = new QVBoxLayout(form_page);
    form->setContentsMargins(20, 20, 20, 20);
    form->setSpacing(10);
    form->addWidget(new QLabel(QStringLiteral("ダイヤID(変更不可):"), form_page));
    id_edit = new QLineEdit(form_page);
    // The id is the key by which the document and the list rows find the diagram, so it can be
    // read here but not changed.
    id_edit->setReadOnly(true);
    id_edit->setStyleSheet(QStringLiteral("background-color: #eeeeee; color: #888888;"));
    form->addWidget(id_edit);
    form->addWidget(new QLabel(QStringLiteral("ダイヤ名:"), form_page));
    name_edit = new QLineEdit(form_page);
    form->addWidget(name_edit);
    form->addWidget(new QLabel(QStringLiteral("ダイヤ名の1文字表記:"), form_page));
    initial_edit = new QLineEdit(form_page);
    initial_edit->setFixedWidth(80);
    form->addWidget(initial_edit);
    form->addSpacing(10);
    form->addWidget(new QLabel(QStringLiteral("背景色:"), form_page));
    color_picker = new ColorPickerWidget(QStringLiteral("#cccccc"), form_page);
    form->addWidget(color_picker);
    form->addStretch();
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    duplicate_button = new QPushButton(QStringLiteral("このダイヤを複製"), form_page);
    duplicate_button->setProperty("class", "text_button");
    duplicate_button->setCursor(Qt::PointingHandCursor);
    delete_button = new QPushButton(QStringLiteral("このダイヤを削除"), form_page);
    delete_button->setFixedSize(120, 30);
    delete_button->setProperty("class", "delete_button");
    buttons->addWidget(duplicate_button);
    buttons->addWidget(delete_button);
    form->addLayout(buttons);
    stack->addWidget(form_page);
    row->addWidget(stack, 1);

    connect(diagram_list_widget, &QListWidget::itemSelectionChanged, this, &DiagramEditorDialog::_on_diagram_selected);
    // A reorder of rows is reported by the list's model, as QListWidget has no signal of its own
    // for it.
    connect(diagram_list_widget->model(), &QAbstractItemModel::rowsMoved, this, &DiagramEditorDialog::on_rows_moved);
    connect(add_button, &QPushButton::clicked, this, &DiagramEditorDialog::_on_add_diagram);
    connect(duplicate_button, &QPushButton::clicked, this, &DiagramEditorDialog::_on_duplicate_diagram);
    connect(delete_button, &QPushButton::clicked, this, &DiagramEditorDialog::_on_delete_diagram);
    // textChanged also fires for setText, unlike textEdited. Code that only fills these fields
    // must therefore block their signals, or showing a diagram would write it back and mark the
    // project modified.
    connect(name_edit, &QLineEdit::textChanged, this, &DiagramEditorDialog::on_name_edited);
    connect(initial_edit, &QLineEdit::textChanged, this, &DiagramEditorDialog::on_initial_edited);
    connect(initial_edit, &QLineEdit::editingFinished, this, &DiagramEditorDialog::on_initial_finished);
    connect(color_picker, &ColorPickerWidget::colorChanged, this, &DiagramEditorDialog::on_color_chosen);
    return tab;
}

void DiagramEditorDialog::_populate_diagram_list() {
    {
        // Keeps the selection handler from running while the list is half filled. The block ends
        // with this scope, so the row chosen below is announced as usual.
        const QSignalBlocker blocker(diagram_list_widget);
        diagram_list_widget->clear();
        for (const Json& id : m_project.diagrams_order) {
            // get_ref needs a string, so other entries get no row. on_rows_moved later writes the
            // order from the rows alone.
            if (!id.is_string())
                continue;
            const std::string& diagram_id = id.get_ref<const std::string&>();
            auto* item = new QListWidgetItem(diagram_display_name(m_project, diagram_id), diagram_list_widget);
            item->setData(Qt::UserRole, QString::fromStdString(diagram_id));
            const Json* diagram = find_object(m_project.diagrams, diagram_id);
            item->setBackground(
                editor_support::stored_color(diagram ? jsonutil::find(*diagram, "background_color") : nullptr, "#cccccc"));
        }
    }
    // With no rows there is nothing to select, so the handler is called directly to bring up the
    // hint page and empty the fields.
    if (diagram_list_widget->count() == 0) {
        _on_diagram_selected();
        return;
    }
    // Each refill goes back to the diagram the dialog was opened with, or to the first row when
    // there is none or it is not in the list. The earlier selection is not kept.
    int row = 0;
    if (initial_diagram_id)
        for (int i = 0; i < diagram_list_widget->count(); ++i)
            if (diagram_list_widget->item(i)->data(Qt::UserRole).toString().toStdString() == *initial_diagram_id)
                row = i;
    diagram_list_widget->setCurrentRow(row);
    // The direct call fills the form even if setting the row fired no selection signal; running
    // twice only fills it again.
    _on_diagram_selected();
}

void DiagramEditorDialog::_set_editing_enabled(bool enabled) {
    stack->setCurrentWidget(enabled ? form_page : placeholder_page);
    for (QWidget* w : std::initializer_list<QWidget*>{name_edit, initial_edit, color_picker, duplicate_button,
                                                      delete_button})
        w->setEnabled(enabled);
}

// Returns a copy, so the id can still be used after the list is refilled. An empty string means
// that no row is selected.
std::string DiagramEditorDialog::selected_id() const {
    const QList<QListWidgetItem*> selected = diagram_list_widget->selectedItems();
    return selected.isEmpty() ? std::string() : selected.first()->data(Qt::UserRole).toString().toStdString();
}

// The pointer leads into the document and may dangle once diagrams are added or removed, so fetch
// it anew in each handler instead of keeping it.
Json* DiagramEditorDialog::selected_diagram() {
    const std::string id = selected_id();
    return id.empty() ? nullptr : find_object(m_project.diagrams, id);
}

void DiagramEditorDialog::select_id(const std::string& id) {
    for (int i = 0; i < diagram_list_widget->count(); ++i)
        if (diagram_list_widget->item(i)->data(Qt::UserRole).toString().toStdString() == id)
            diagram_list_widget->setCurrentRow(i);
}

void DiagramEditorDialog::_on_diagram_selected() {
    // Filling the fields is not an edit: these blockers keep the texts set below from reaching
    // on_name_edited and on_initial_edited.
    const QSignalBlocker b1(id_edit), b2(name_edit), b3(initial_edit);
    if (diagram_list_widget->selectedItems().isEmpty()) {
        _set_editing_enabled(false);
        id_edit->clear();
        name_edit->clear();
        initial_edit->clear();
        return;
    }
    const Json* diagram = selected_diagram();
    // A row comes from the order list, so its id may have no diagram object. The hint page then
    // covers the fields, and their old texts are not seen.
    if (!diagram) {
        _set_editing_enabled(false);
        return;
    }
    _set_editing_enabled(true);
    id_edit->setText(QString::fromStdString(selected_id()));
    name_edit->setText(text_of_key(*diagram, "diagram_name"));
    initial_edit->setText(text_of_key(*diagram, "diagram_initial"));
    color_picker->set_color(editor_support::stored_color(jsonutil::find(*diagram, "background_color"), "#cccccc").name());
}

// Runs at each keystroke and stores the text untrimmed. The row label is worked out again instead
// of taking the text, so clearing the name of weekday makes its row read weekday.
void DiagramEditorDialog::on_name_edited(const QString& text) {
    Json* diagram = selected_diagram();
    if (!diagram)
        return;
    (*diagram)["diagram_name"] = text.toStdString();
    if (QListWidgetItem* item = diagram_list_widget->selectedItems().value(0))
        item->setText(diagram_display_name(m_project, selected_id()));
    editor_support::mark_modified(this);
    _refresh_calendar_tab();
}

// The row shows only the name and the colour, so it needs no update. During typing the document
// may hold more than one character, until on_initial_finished cuts the field.
void DiagramEditorDialog::on_initial_edited(const QString& text) {
    Json* diagram = selected_diagram();
    if (!diagram)
        return;
    (*diagram)["diagram_initial"] = text.toStdString();
    editor_support::mark_modified(this);
}

void DiagramEditorDialog::on_initial_finished() {
    // If 平日 was typed, the cut sets 平, which fires textChanged, and on_initial_edited stores it
    // over the longer text.
    if (selected_diagram())
        cut_to_first_character(initial_edit);
}

void DiagramEditorDialog::on_color_chosen(const QString& color) {
    Json* diagram = selected_diagram();
    if (!diagram)
        return;
    (*diagram)["background_color"] = color.toStdString();
    if (QListWidgetItem* item = diagram_list_widget->selectedItems().value(0))
        item->setBackground(editor_support::stored_color(jsonutil::find(*diagram, "background_color"), "#cccccc"));
    editor_support::mark_modified(this);
    // Cells look up the colour each time they are painted, so a repaint is enough and the calendar
    // tab needs no refresh.
    calendar_widget->updateCells();
}

// Runs after the move, so the rows already stand in their new order. The ids travel with the rows,
// and the order list is replaced as a whole.
void DiagramEditorDialog::on_rows_moved() {
    Json order = Json::array();
    for (int i = 0; i < diagram_list_widget->count(); ++i)
        order.push_back(diagram_list_widget->item(i)->data(Qt::UserRole).toString().toStdString());
    m_project.diagrams_order = std::move(order);
    editor_support::mark_modified(this);
    _refresh_calendar_tab();
}

namespace {
struct FormTexts {
    std::string id, name, initial;
};

// Runs an add or duplicate form; the trimmed texts when it was accepted.
template <class Form>
std::optional<FormTexts> run_form(Form& form) {
    // The two form classes share no base beyond QDialog; the template works because both name
    // their fields alike, so rename these only in both. The texts are copies and outlive the form.
    if (dialog_hooks::exec_dialog(form) != QDialog::Accepted)
        return std::nullopt;
    return FormTexts{form.id_edit->text().trimmed().toStdString(), form.name_edit->text().trimmed().toStdString(),
                     form.initial_edit->text().trimmed().toStdString()};
}
} // namespace

// The diagram must be in the document already. The refill selects the initial diagram or the first
// row, so the new one can be selected only after it.
void DiagramEditorDialog::show_new_diagram(const std::string& id) {
    _populate_diagram_list();
    select_id(id);
    editor_support::mark_modified(this);
    _refresh_calendar_tab();
}

void DiagramEditorDialog::_on_add_diagram() {
    std::optional<FormTexts> texts;
    {
        // The form is destroyed at the end of this block, before the document changes; only the
        // texts remain.
        AddDiagramDialog form(this, m_project);
        texts = run_form(form);
    }
    if (!texts)
        return;
    diagram_edits::add_diagram(m_project, texts->id, texts->name, texts->initial);
    show_new_diagram(texts->id);
}

void DiagramEditorDialog::_on_duplicate_diagram() {
    // The source is fixed before the form opens, and the same id serves for the suggested texts
    // and for the copy.
    const std::string source_id = selected_id();
    if (source_id.empty())
        return;
    std::optional<FormTexts> texts;
    {
        DuplicateDiagramDialog form(this, m_project, source_id);
        texts = run_form(form);
    }
    if (!texts)
        return;
    diagram_edits::duplicate_diagram(m_project, source_id, texts->id, texts->name, texts->initial);
    show_new_diagram(texts->id);
}

void DiagramEditorDialog::_on_delete_diagram() {
    const std::string id = selected_id();
    if (id.empty())
        return;
    // The name has to be read before the deletion, while the diagram can still be looked up.
    const QString text = QStringLiteral("「%1」を削除しますか？\n"
                                        "このダイヤを削除すると、このダイヤのみに登録されている列車も全て削除されます。\n"
                                        "本当にダイヤを削除しますか？")
                             .arg(diagram_display_name(m_project, id));
    if (!ask_yes_no(this, QStringLiteral("運転ダイヤの削除"), text))
        return;
    diagram_edits::delete_diagram(m_project, id);
    // The refill also moves the form off the deleted diagram, to the initial or first one left, or
    // to the hint page when the list is empty. The calendar is refreshed last, when the document
    // is final.
    _populate_diagram_list();
    editor_support::mark_modified(this);
    _refresh_calendar_tab();
}
