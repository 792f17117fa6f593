/*
 * Edits a project's metadata in a dialog with two tabs, one for the general fields and one for a
 * reorderable list of publisher boxes. The constructor builds the tabs, fills them from the
 * metadata and connects the handlers last; from then on the widgets hold the edits, and the
 * project is written only when OK passes the ID check. The same check guards leaving the first
 * tab, with _current_tab_index remembering which tab is being left. Publisher boxes report their
 * delete button through a callback, and their numbers follow the row order.
 */
#include "dialogs/project_meta.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/editor_support.h"
#include "dialogs/time_zones.h"

namespace {

QString text_at(const Json& record, const char* key) {
    return QString::fromStdString(jsonutil::text_of(jsonutil::find(record, key)));
}

// Blank or whitespace-only text becomes JSON null instead of an empty string; other text loses its
// outer blanks.
Json trimmed_or_null(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? Json() : Json(trimmed.toStdString());
}

} // namespace

// ---------------------------------------------------------------------------
// RevisionDateEdit

RevisionDateEdit::RevisionDateEdit(QWidget* parent)
    : UnsetDateEdit(QStringLiteral("未設定"), QDate(2200, 12, 31), parent) {}

void RevisionDateEdit::on_popup_opened_unset() {
    QCalendarWidget* calendar = calendarWidget();
    if (!calendar)
        return;
    // The pop-up writes every change of its selection into the editor: with its
    // signals blocked, today is only shown, and closing the pop-up keeps "未設定".
    const QSignalBlocker blocker(calendar);
    calendar->setSelectedDate(QDate::currentDate());
    // Still covered by the blocker, which lasts to the end of the function.
    turn_popup_to_today();
}

// ---------------------------------------------------------------------------
// PublisherItemWidget

PublisherItemWidget::PublisherItemWidget(int index, const QString& name, const QString& url,
                                         std::function<void(PublisherItemWidget*)> on_delete, QWidget* parent)
    : QGroupBox(parent), m_on_delete(std::move(on_delete)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* form = new QFormLayout();
    form->setSpacing(6);
    name_edit = new QLineEdit(name, this);
    url_edit = new QLineEdit(url, this);
    form->addRow(QStringLiteral("作成者名:"), name_edit);
    form->addRow(QStringLiteral("作成者URL:"), url_edit);
    column->addLayout(form);
    auto* bottom = new QHBoxLayout();
    bottom->addStretch();
    delete_button = new QPushButton(QStringLiteral("この作成者を削除"), this);
    delete_button->setProperty("class", "delete_button");
    delete_button->setAutoDefault(false);
    bottom->addWidget(delete_button);
    column->addLayout(bottom);
    update_index(index);
    // The box does not know its row, so it hands itself to the callback, and remove_publisher
    // finds the row by comparing pointers.
    connect(delete_button, &QPushButton::clicked, this, [this] {
        if (m_on_delete)
            m_on_delete(this);
    });
}

// The number is only the box's place in the list, counted from 1, and is not stored;
// renumber_publishers sets it again after rows move or go.
void PublisherItemWidget::update_index(int index) {
    setTitle(QStringLiteral("作成者%1").arg(index));
}

Json PublisherItemWidget::get_publisher_data() const {
    Json record = Json::object();
    // The name is stored as typed, even when empty, while a blank URL becomes null.
    record["publisher_name"] = name_edit->text().toStdString();
    record["publisher_url"] = trimmed_or_null(url_edit->text());
    return record;
}

// ---------------------------------------------------------------------------
// ProjectPropertiesDialog

ProjectPropertiesDialog::ProjectPropertiesDialog(QWidget* parent, QuorelProject& project)
    : QDialog(parent), m_project(project) {
    setWindowTitle(QStringLiteral("プロジェクトのプロパティ"));
    resize(480, 640);
    auto* column = new QVBoxLayout(this);
    tab_widget = new QTabWidget(this);
    // The build functions create the fields, so they have to run before the metadata is loaded
    // into them below.
    tab_widget->addTab(build_basic_tab(), QStringLiteral("基本情報"));
    tab_widget->addTab(build_publisher_tab(), QStringLiteral("作成者情報"));
    column->addWidget(tab_widget);
    ok_button = add_ok_cancel_row(*column, *this);
    // Enter in a field means OK. Left to itself the dialog would give Enter to
    // the first button after the field, which clears the date or deletes a publisher.
    ok_button->setDefault(true);

    const Json& meta = project.metadata;
    railroad_id_edit->setText(text_at(meta, "railroad_id"));
    railroad_name_edit->setText(text_at(meta, "railroad_name"));
    revision_date_edit->show_stored(jsonutil::find(meta, "timetable_revision_date"));
    _populate_timezones();
    description_edit->setPlainText(text_at(meta, "description"));
    license_edit->setPlainText(text_at(meta, "license_text"));
    if (const Json* publishers = jsonutil::find_array(meta, "publishers"))
        for (const Json& publisher : *publishers)
            add_publisher(text_at(publisher, "publisher_name"), text_at(publisher, "publisher_url"));

    // Connected after the tabs exist, because adding the first tab already emits currentChanged
    // and would call the handler in a half-built dialog.
    connect(tab_widget, &QTabWidget::currentChanged, this, &ProjectPropertiesDialog::_on_tab_changed);
    connect(ok_button, &QPushButton::clicked, this, &ProjectPropertiesDialog::_on_ok_clicked);
}

QWidget* ProjectPropertiesDialog::build_basic_tab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(6);
    column->addWidget(new QLabel(QStringLiteral("路線系統ID:"), tab));
    railroad_id_edit = new QLineEdit(tab);
    railroad_id_edit->setPlaceholderText(QStringLiteral("例) nankai_nankai"));
    column->addWidget(railroad_id_edit);
    id_warning_label = editor_support::make_error_label(tab);
    column->addWidget(id_warning_label);
    column->addWidget(new QLabel(QStringLiteral("路線系統名:"), tab));
    railroad_name_edit = new QLineEdit(tab);
    railroad_name_edit->setPlaceholderText(QStringLiteral("例) 南海電鉄 南海本線・空港線"));
    column->addWidget(railroad_name_edit);

    column->addSpacing(10);
    column->addWidget(new QLabel(QStringLiteral("ダイヤ改正日:"), tab));
    auto* date_row = new QHBoxLayout();
    revision_date_edit = new RevisionDateEdit(tab);
    date_row->addWidget(revision_date_edit, 1);
    clear_date_button = new QPushButton(QStringLiteral("削除"), tab);
    clear_date_button->setFixedWidth(60);
    clear_date_button->setAutoDefault(false);
    date_row->addWidget(clear_date_button);
    column->addLayout(date_row);

    column->addSpacing(10);
    column->addWidget(new QLabel(QStringLiteral("タイムゾーン:"), tab));
    timezone_combo = new QComboBox(tab);
    timezone_combo->setEditable(false);
    column->addWidget(timezone_combo);

    column->addSpacing(10);
    column->addWidget(new QLabel(QStringLiteral("説明:"), tab));
    description_edit = new QPlainTextEdit(tab);
    column->addWidget(description_edit);

    column->addSpacing(10);
    column->addWidget(new QLabel(QStringLiteral("ライセンス:"), tab));
    license_edit = new QPlainTextEdit(tab);
    column->addWidget(license_edit);

    // The check itself waits for leaving the tab or OK; an edit only takes the
    // old verdict away.
    connect(railroad_id_edit, &QLineEdit::textChanged, this, [this] {
        id_warning_label->clear();
        editor_support::clear_field_error(railroad_id_edit);
    });
    connect(clear_date_button, &QPushButton::clicked, revision_date_edit, &UnsetDateEdit::clear_date);
    return tab;
}

QWidget* ProjectPropertiesDialog::build_publisher_tab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(10);
    publisher_list = new QListWidget(tab);
    publisher_list->setFrameShape(QFrame::NoFrame);
    // Each row is covered by its box, so the list's own hover and selection backgrounds are
    // switched off.
    publisher_list->setStyleSheet(QStringLiteral(
        "QListWidget { background: transparent; }"
        "QListWidget::item, QListWidget::item:hover, QListWidget::item:selected { background: transparent; }"));
    publisher_list->setFocusPolicy(Qt::NoFocus);
    publisher_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    publisher_list->setDragDropMode(QAbstractItemView::InternalMove);
    publisher_list->setDefaultDropAction(Qt::MoveAction);
    column->addWidget(publisher_list);
    add_publisher_button = new QPushButton(QStringLiteral("作成者の追加"), tab);
    add_publisher_button->setAutoDefault(false);
    column->addWidget(add_publisher_button);
    connect(add_publisher_button, &QPushButton::clicked, this, [this] {
        add_publisher(QString(), QString());
        publisher_list->scrollToBottom();
    });
    // A drag inside the list moves the row, and the box with it.
    connect(publisher_list->model(), &QAbstractItemModel::rowsMoved, this,
            &ProjectPropertiesDialog::renumber_publishers);
    return tab;
}

void ProjectPropertiesDialog::add_publisher(const QString& name, const QString& url) {
    // Giving the list as parent appends the item at once, so count() below already includes it:
    // the first box gets number 1, the second 2.
    auto* item = new QListWidgetItem(publisher_list);
    auto* widget = new PublisherItemWidget(publisher_list->count(), name, url,
                                           [this](PublisherItemWidget* box) { remove_publisher(box); });
    // The list does not measure a row's widget itself; without the hint the row would have the
    // height of an empty text item and cut the box off.
    item->setSizeHint(widget->sizeHint());
    // From here on the list owns the box, which is why it was created without a parent.
    publisher_list->setItemWidget(item, widget);
}

PublisherItemWidget* ProjectPropertiesDialog::publisher_at(int row) const {
    return qobject_cast<PublisherItemWidget*>(publisher_list->itemWidget(publisher_list->item(row)));
}

void ProjectPropertiesDialog::remove_publisher(PublisherItemWidget* widget) {
    // The box's button is still being handled. The list disposes of a removed
    // row's widget with deleteLater, so the row goes now and the box after the
    // handler has returned.
    for (int row = 0; row < publisher_list->count(); ++row)
        if (publisher_at(row) == widget) {
            // takeItem gives up ownership of the item, hence the delete. The loop ends right after
            // it, as the rows behind have moved up and the count has changed.
            delete publisher_list->takeItem(row);
            break;
        }
    // A removal does not emit rowsMoved, so the numbers are renewed by hand: after deleting the
    // second of three boxes, the third becomes number 2.
    renumber_publishers();
}

void ProjectPropertiesDialog::renumber_publishers() {
    for (int row = 0; row < publisher_list->count(); ++row)
        if (PublisherItemWidget* box = publisher_at(row))
            box->update_index(row + 1);
}

void ProjectPropertiesDialog::_populate_timezones() {
    // Clearing and refilling changes the current entry; blocked signals keep this from looking
    // like a choice by the user.
    const QSignalBlocker blocker(timezone_combo);
    timezone_combo->clear();
    timezone_combo->addItems(available_time_zone_names());
    QString zone = QString::fromStdString(jsonutil::str_or(m_project.metadata, "timezone"));
    // A project without a time zone shows Asia/Tokyo, and OK then stores it, since OK writes
    // whatever the combo box shows.
    if (zone.isEmpty())
        zone = QStringLiteral("Asia/Tokyo");
    int index = timezone_combo->findText(zone, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored zone that is not in the list is appended rather than replaced, so OK writes it back
    // unchanged.
    if (index < 0) {
        timezone_combo->addItem(zone);
        index = timezone_combo->count() - 1;
    }
    timezone_combo->setCurrentIndex(index);
}

// An empty ID passes and is stored as null. The check and the storing both trim, so blanks around
// an ID are neither refused nor kept. Either outcome also updates the field: passing clears an old
// message, failing shows one.
bool ProjectPropertiesDialog::_validate_railroad_id() {
    const QString id = railroad_id_edit->text().trimmed();
    if (id.isEmpty() || matches_id_rule(id)) {
        id_warning_label->clear();
        editor_support::clear_field_error(railroad_id_edit);
        return true;
    }
    editor_support::show_field_error(id_warning_label, railroad_id_edit,
                                     QStringLiteral("IDには半角英数字とアンダーバーのみが使用可能です"));
    return false;
}

void ProjectPropertiesDialog::_on_tab_changed(int index) {
    // currentChanged arrives after the switch, so refusing means switching back.
    // _current_tab_index still names the tab being left and stays 0 on this path; the blocker
    // spares a nested call of this handler. Moves that do not leave the first tab are not checked.
    if (_current_tab_index == 0 && index != 0 && !_validate_railroad_id()) {
        const QSignalBlocker blocker(tab_widget);
        tab_widget->setCurrentIndex(0);
        return;
    }
    _current_tab_index = index;
}

void ProjectPropertiesDialog::_on_ok_clicked() {
    if (!_validate_railroad_id()) {
        // The message sits on the first tab, so that tab is brought forward. With signals blocked
        // _on_tab_changed does not run, and _current_tab_index has to be set here.
        const QSignalBlocker blocker(tab_widget);
        tab_widget->setCurrentIndex(0);
        _current_tab_index = 0;
        return;
    }
    // Nothing is written before this point, so a refused ID leaves the project as it was. Only the
    // keys below are replaced; other metadata entries stay.
    Json& meta = m_project.metadata;
    meta["railroad_id"] = trimmed_or_null(railroad_id_edit->text());
    meta["railroad_name"] = railroad_name_edit->text().toStdString();
    meta["timetable_revision_date"] = revision_date_edit->stored_value();
    meta["timezone"] = timezone_combo->currentText().toStdString();
    meta["description"] = description_edit->toPlainText().toStdString();
    meta["license_text"] = license_edit->toPlainText().toStdString();
    // The array is rebuilt from the rows, top to bottom: the order after dragging is the order
    // stored, and deleted boxes disappear from the project. A box left blank still adds a record,
    // with an empty name and a null URL.
    Json publishers = Json::array();
    for (int row = 0; row < publisher_list->count(); ++row)
        if (const PublisherItemWidget* box = publisher_at(row))
            publishers.push_back(box->get_publisher_data());
    meta["publishers"] = std::move(publishers);
    accept();
}
