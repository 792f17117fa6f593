/*
 * Collects what the user types or picks when adding a line, a station or a track, or when editing
 * a track. The constructors build the widgets, and the three adding dialogs also copy the ids
 * already in use into a set. Each accept() checks the input against that set or against emptiness,
 * and calls QDialog::accept() only when the input passes, so a refused input leaves the dialog
 * open with a message. The project itself is only read here. The results stay in the public
 * widgets, and for an import also in the loaded project, where the caller picks them up after
 * acceptance.
 */
#include "dialogs/line_station_dialogs.h"

#include <exception>
#include <new>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/qstring_util.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::text_of;

namespace {

const QString kErrorStyle = QStringLiteral("background-color: #ffeeee;");

// Switching off sets an empty style sheet, which removes the field's own override and lets it fall
// back to the inherited look.
void set_error_colour(QLineEdit* edit, bool on) {
    edit->setStyleSheet(on ? kErrorStyle : QString());
}

// The label starts without text. The accept() functions fill it when they refuse an input, and a
// change of the id text empties it again.
QLabel* make_warning_label(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: #cc3333; margin-left: 5px;"));
    return label;
}

void warn(QWidget* parent, const QString& text) {
    message_hooks::show_message(message_hooks::Icon::Warning, parent, QStringLiteral("エラー"), text);
}

// The bottom-right row of a form: the primary button and "キャンセル".
QHBoxLayout* button_row(QPushButton* primary, QPushButton* cancel) {
    // The dynamic property "class" is there for style sheet selectors to match. It is set while
    // the form is being built, because a later change would need the widget to be polished again.
    primary->setProperty("class", "ok_button");
    auto* row = new QHBoxLayout;
    // The stretch takes up the free width on the left and so pushes both buttons to the right
    // edge.
    row->addStretch();
    row->addWidget(primary);
    row->addWidget(cancel);
    return row;
}

// Cuts a short-name field to two characters when its editing finishes.
void cut_on_finish(QLineEdit* edit) {
    // The cut waits for editingFinished, so text longer than two characters may stand in the field
    // while it is being typed or composed in an input method. Passing the field as the context
    // object ends the connection together with the field.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        const QString cut = first_characters(edit->text(), 2);
        // setText moves the cursor and clears the undo history, so it is called only when there is
        // something to cut.
        if (cut != edit->text())
            edit->setText(cut);
    });
}

// Names shown in check-box and group-box titles would otherwise turn "&" into a shortcut.
QString literal_title(QString text) {
    // The text is taken by value, so the replacement works on a private copy. "A&B" becomes
    // "A&&B", which Qt draws as "A&B".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// --- AddLineDialog ------------------------------------------------------------

AddLineDialog::AddLineDialog(QWidget* parent, const QuorelProject& project) : QDialog(parent) {
    setWindowTitle(QStringLiteral("路線の追加"));
    setFixedSize(480, 480);
    // The ids are copied so that accept() and show_import_lines() can test for duplicates without
    // going back to the project. If `lines` is not an object the set stays empty.
    if (project.lines.is_object())
        for (const auto& [id, line] : project.lines.items()) {
            (void)line;
            m_line_ids.insert(id);
        }

    auto* layout = new QVBoxLayout(this);
    new_line_radio = new QRadioButton(QStringLiteral("路線を新規作成"), this);
    import_radio = new QRadioButton(QStringLiteral("他のプロジェクトファイルから路線をインポート"), this);
    // The button is checked before the toggled connection below exists, so no page switch runs
    // here. The stack shows the new-line page anyway, because the first page added becomes the
    // current one.
    new_line_radio->setChecked(true);
    layout->addWidget(new_line_radio);
    layout->addWidget(import_radio);

    page_stack = new QStackedWidget(this);
    auto* new_page = new QWidget(page_stack);
    auto* new_layout = new QVBoxLayout(new_page);
    new_layout->setContentsMargins(0, 8, 0, 0);
    new_layout->addWidget(new QLabel(QStringLiteral("路線ID:"), new_page));
    id_edit = new QLineEdit(new_page);
    id_edit->setPlaceholderText(QStringLiteral("例) osaka_loop_line"));
    new_layout->addWidget(id_edit);
    warning_label = make_warning_label(new_page);
    new_layout->addWidget(warning_label);
    new_layout->addWidget(new QLabel(QStringLiteral("路線名:"), new_page));
    name_edit = new QLineEdit(new_page);
    name_edit->setPlaceholderText(QStringLiteral("例) 大阪環状線"));
    new_layout->addWidget(name_edit);
    new_layout->addStretch();
    // The order of the two addWidget calls fixes the indices: 0 is the new-line page and 1 the
    // import page. The toggled handler below relies on these numbers.
    page_stack->addWidget(new_page);

    auto* import_page = new QWidget(page_stack);
    auto* import_layout = new QVBoxLayout(import_page);
    import_layout->setContentsMargins(0, 8, 0, 0);
    select_file_button = new QPushButton(QStringLiteral("プロジェクトファイルを選択"), import_page);
    import_layout->addWidget(select_file_button);
    auto* scroll = new QScrollArea(import_page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The check boxes arrive only after a file has been read. A resizable content widget lets the
    // scroll area follow its layout as the boxes are added or removed.
    scroll->setWidgetResizable(true);
    auto* content = new QWidget(scroll);
    content->setProperty("class", "scroll_content");
    m_import_list = new QVBoxLayout(content);
    m_import_list->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    import_layout->addWidget(scroll);
    page_stack->addWidget(import_page);
    layout->addWidget(page_stack);

    ok_button = new QPushButton(QStringLiteral("OK"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(button_row(ok_button, cancel_button));

    // One connection is enough. The two radio buttons share a parent and exclude each other, so
    // choosing either of them toggles this one as well.
    connect(new_line_radio, &QRadioButton::toggled, this,
            [this](bool on) { page_stack->setCurrentIndex(on ? 0 : 1); });
    // Any change to the id withdraws the last refusal, so the message and the colour never refer
    // to text that is no longer there.
    connect(id_edit, &QLineEdit::textChanged, this, [this] {
        warning_label->clear();
        set_error_colour(id_edit, false);
    });
    connect(select_file_button, &QPushButton::clicked, this, &AddLineDialog::_on_select_file);
    connect(ok_button, &QPushButton::clicked, this, &AddLineDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &AddLineDialog::reject);
}

// Reads the id back from the property set in show_import_lines(), since the visible label may
// carry a suffix and doubled ampersands. isEnabled() is also false while a parent widget is
// disabled, so call this while the dialog is enabled.
std::vector<std::string> AddLineDialog::get_checked_import_line_ids() const {
    std::vector<std::string> ids;
    for (const QCheckBox* box : import_checkboxes)
        if (box->isChecked() && box->isEnabled())
            ids.push_back(box->property("line_id").toString().toStdString());
    return ids;
}

// The radio button decides which page is checked, and input left on the other page is ignored. A
// bad id is reported beside its field, while the import page uses message boxes.
void AddLineDialog::accept() {
    if (new_line_radio->isChecked()) {
        // Blanks around the id are ignored for the check, but the field keeps them. Whoever reads
        // id_edit after acceptance has to trim in the same way.
        const QString id = id_edit->text().trimmed();
        set_error_colour(id_edit, false);
        const QString error = typed_id_error(id, m_line_ids.count(id.toStdString()) > 0);
        if (!error.isEmpty()) {
            warning_label->setText(error);
            set_error_colour(id_edit, true);
            return;
        }
        QDialog::accept();
        return;
    }
    // The pointer is set only by a successful load, so null means that no file has been read yet.
    // This is asked first because the check boxes come from that project, and without it the next
    // message would be misleading.
    if (!_imported_project) {
        warn(this, QStringLiteral("プロジェクトファイルを選択してください。"));
        return;
    }
    if (get_checked_import_line_ids().empty()) {
        warn(this, QStringLiteral("インポートする路線を1つ以上選択してください。"));
        return;
    }
    QDialog::accept();
}

void AddLineDialog::_on_select_file() {
    // An empty path is taken as no file chosen, and the project loaded before, with its ticks,
    // stays in place.
    const QString path = dialog_hooks::open_file({this, QStringLiteral("プロジェクトファイルを選択"),
                                                  QStringLiteral("Quorelプロジェクトファイル (*.qrlz *.quorel)")});
    if (path.isEmpty())
        return;
    // The file is outside input: whatever goes wrong while reading it is
    // reported here and leaves the page as it was.
    QString failure;
    try {
        // Loading goes into a local pointer first. If load_project throws, the assignment is not
        // reached, and the earlier project still matches the check boxes on the page. The order of
        // the handlers matters too: std::bad_alloc derives from std::exception, so behind the
        // general handler it would never get its own message.
        std::unique_ptr<QuorelProject> loaded = load_project(path);
        _imported_project = std::move(loaded);
    } catch (const SchemaVersionError&) {
        return;  // the loader has told the user
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("メモリが不足しています");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("不明なエラー");
    }
    // The test is for null and not for empty. An exception whose text is empty gives an empty but
    // non-null string, and so is still reported.
    if (!failure.isNull()) {
        message_hooks::show_message(message_hooks::Icon::Critical, this, QStringLiteral("エラー"),
                                    QStringLiteral("ファイルの読み込みに失敗しました。\n") + failure);
        return;
    }
    show_import_lines();
}

void AddLineDialog::show_import_lines() {
    // Deleting a check box also takes it out of its parent and layout. The vector is cleared
    // straight afterwards, so no pointer to a deleted box is left for
    // get_checked_import_line_ids().
    for (QCheckBox* box : import_checkboxes)
        delete box;
    import_checkboxes.clear();
    const QuorelProject& other = *_imported_project;
    // The boxes follow the other project's lines_order. An id listed there without a line object
    // behind it gets no box.
    for (const Json& id_value : other.lines_order) {
        const std::string line_id = text_of(id_value);
        const Json* line = find_object(other.lines, line_id);
        if (!line)
            continue;
        QString label = qs(jsonutil::str_or(*line, "line_name", line_id));
        // A line this project already has stays visible but cannot be ticked, because lines are
        // keyed by id and a second one with the same id could not be stored beside the first.
        const bool registered = m_line_ids.count(line_id) > 0;
        if (registered)
            label += QStringLiteral("(登録済み)");
        auto* box = new QCheckBox(literal_title(label));
        box->setProperty("line_id", qs(line_id));
        box->setEnabled(!registered);
        // The box was created without a parent. Adding it to the layout hands it to the content
        // widget, which owns it from here on.
        m_import_list->addWidget(box);
        import_checkboxes.push_back(box);
    }
}

// --- AddStationDialog ---------------------------------------------------------

AddStationDialog::AddStationDialog(QWidget* parent, const QuorelProject& project)
    : QDialog(parent), m_project(project) {
    // The project is held by reference, because fill_station_combo() reads it again at each change
    // of line, so it must outlive the dialog. The station ids, in contrast, are copied once below.
    setWindowTitle(QStringLiteral("駅の追加"));
    setFixedSize(480, 480);
    if (project.stations.is_object())
        for (const auto& [id, station] : project.stations.items()) {
            (void)station;
            m_station_ids.insert(id);
        }

    auto* layout = new QVBoxLayout(this);
    new_station_radio = new QRadioButton(QStringLiteral("このプロジェクトでは未登録の駅を追加する"), this);
    existing_station_radio = new QRadioButton(QStringLiteral("既に別路線等に登録済みの駅を追加する"), this);
    new_station_radio->setChecked(true);
    layout->addWidget(new_station_radio);
    layout->addWidget(existing_station_radio);
    layout->addSpacing(10);

    page_stack = new QStackedWidget(this);
    auto* new_page = new QWidget(page_stack);
    auto* new_layout = new QVBoxLayout(new_page);
    new_layout->setContentsMargins(0, 0, 0, 0);
    auto_id_checkbox = new QCheckBox(QStringLiteral("駅名のひらがな表記から駅IDを自動生成"), new_page);
    auto_id_checkbox->setChecked(true);
    new_layout->addWidget(auto_id_checkbox);
    new_layout->addWidget(new QLabel(QStringLiteral("駅ID:"), new_page));
    station_id_edit = new QLineEdit(new_page);
    station_id_edit->setPlaceholderText(QStringLiteral("例) osaka"));
    // Matches the ticked box above. The toggled handler is connected later and does not run for
    // this first state, so the field has to be disabled by hand.
    station_id_edit->setEnabled(false);
    new_layout->addWidget(station_id_edit);
    warning_label = make_warning_label(new_page);
    new_layout->addWidget(warning_label);
    new_layout->addWidget(new QLabel(QStringLiteral("駅名:"), new_page));
    station_name_edit = new QLineEdit(new_page);
    station_name_edit->setPlaceholderText(QStringLiteral("例) 大阪"));
    new_layout->addWidget(station_name_edit);
    new_layout->addWidget(new QLabel(QStringLiteral("駅名(ひらがな):"), new_page));
    station_name_kana_edit = new QLineEdit(new_page);
    station_name_kana_edit->setPlaceholderText(QStringLiteral("例) おおさか"));
    new_layout->addWidget(station_name_kana_edit);
    new_layout->addSpacing(20);
    auto_track_checkbox = new QCheckBox(QStringLiteral("発着番線の自動設定"), new_page);
    auto_track_checkbox->setChecked(true);
    new_layout->addWidget(auto_track_checkbox);
    new_layout->addSpacing(10);
    track_row = new QWidget(new_page);
    auto* row = new QHBoxLayout(track_row);
    row->setContentsMargins(0, 0, 0, 0);
    track_start_spin = new QSpinBox(track_row);
    track_start_spin->setRange(0, 99);
    track_start_spin->setValue(1);
    track_end_spin = new QSpinBox(track_row);
    track_end_spin->setRange(0, 99);
    track_end_spin->setValue(2);
    // The field holds only "番". The "線" that follows it is a plain label and not part of the
    // field's text.
    track_suffix_edit = new QLineEdit(QStringLiteral("番"), track_row);
    track_suffix_edit->setFixedWidth(60);
    row->addWidget(track_start_spin);
    row->addWidget(new QLabel(QStringLiteral("〜"), track_row));
    row->addWidget(track_end_spin);
    row->addWidget(track_suffix_edit);
    row->addWidget(new QLabel(QStringLiteral("線"), track_row));
    row->addStretch();
    new_layout->addWidget(track_row);
    new_layout->addStretch();
    page_stack->addWidget(new_page);

    auto* existing_page = new QWidget(page_stack);
    auto* existing_layout = new QVBoxLayout(existing_page);
    existing_layout->setContentsMargins(0, 0, 0, 0);
    existing_layout->addWidget(new QLabel(QStringLiteral("路線の選択:"), existing_page));
    line_combo = new QComboBox(existing_page);
    for (const Json& id_value : project.lines_order) {
        const std::string line_id = text_of(id_value);
        const Json* line = find_object(project.lines, line_id);
        if (!line)
            continue;
        // The line id travels as item data because names need not be unique. fill_station_combo()
        // reads the data and not the text.
        line_combo->addItem(qs(jsonutil::str_or(*line, "line_name", line_id)), qs(line_id));
    }
    existing_layout->addWidget(line_combo);
    existing_layout->addWidget(new QLabel(QStringLiteral("駅の選択:"), existing_page));
    station_combo = new QComboBox(existing_page);
    existing_layout->addWidget(station_combo);
    existing_layout->addStretch();
    page_stack->addWidget(existing_page);
    layout->addWidget(page_stack);
    layout->addStretch();

    add_button = new QPushButton(QStringLiteral("追加"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(button_row(add_button, cancel_button));

    // The first line became current while the items were added, before any slot was connected, so
    // the station list for it has to be filled by hand once.
    fill_station_combo();
    // Both buttons run the same lambda, and it looks at the state of one of them instead of the
    // signal's argument. Whichever signal comes first, the page ends up right.
    connect(new_station_radio, &QRadioButton::toggled, this,
            [this] { page_stack->setCurrentIndex(new_station_radio->isChecked() ? 0 : 1); });
    connect(existing_station_radio, &QRadioButton::toggled, this,
            [this] { page_stack->setCurrentIndex(new_station_radio->isChecked() ? 0 : 1); });
    connect(line_combo, &QComboBox::currentIndexChanged, this, &AddStationDialog::fill_station_combo);
    connect(auto_id_checkbox, &QCheckBox::toggled, this, &AddStationDialog::on_auto_id_toggled);
    // While the box is ticked, the id is rebuilt from the whole reading at each change, not
    // extended letter by letter. The setText call also fires the id field's own textChanged, so a
    // generated id clears an old warning just as a typed one does.
    connect(station_name_kana_edit, &QLineEdit::textChanged, this, [this](const QString& kana) {
        if (auto_id_checkbox->isChecked())
            station_id_edit->setText(_hiragana_to_hepburn(kana));
    });
    connect(station_id_edit, &QLineEdit::textChanged, this, [this] {
        warning_label->clear();
        set_error_colour(station_id_edit, false);
    });
    // Disabling the row disables the spin boxes and the suffix field inside it together. Both the
    // box and the row start in the "on" state, so they agree without a first call.
    connect(auto_track_checkbox, &QCheckBox::toggled, track_row, &QWidget::setEnabled);
    connect(add_button, &QPushButton::clicked, this, &AddStationDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &AddStationDialog::reject);
    station_name_edit->setFocus();
}

// Ticking the box overwrites a typed id with the one made from the reading. Unticking it leaves
// the generated id in the field as a starting point for typing.
void AddStationDialog::on_auto_id_toggled(bool on) {
    station_id_edit->setEnabled(!on);
    if (on)
        station_id_edit->setText(_hiragana_to_hepburn(station_name_kana_edit->text()));
}

// Rebuilds the list from nothing. It stays empty when the line is not found or has no
// station_entries array, and accept() then refuses the existing-station choice. A station that the
// line lists twice appears twice.
void AddStationDialog::fill_station_combo() {
    station_combo->clear();
    const std::string line_id = line_combo->currentData().toString().toStdString();
    const Json* line = find_object(m_project.lines, line_id);
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return;
    for (const Json& entry : *entries) {
        const std::string station_id = text_of(jsonutil::find(entry, "station_id"));
        const Json* station = find_object(m_project.stations, station_id);
        std::string name = station ? jsonutil::str_or(*station, "station_name") : std::string();
        // A missing station record and an empty name both end up here, and the id is shown
        // instead, so the item is never blank because of a missing name.
        if (name.empty())
            name = station_id;
        station_combo->addItem(qs(name), qs(station_id));
    }
}

void AddStationDialog::accept() {
    if (!new_station_radio->isChecked()) {
        // For an existing station it is enough that the list has items, since a filled combo box
        // that is not editable keeps one of them current.
        if (station_combo->count() == 0) {
            warn(this, QStringLiteral("追加する駅を選択してください。"));
            return;
        }
        QDialog::accept();
        return;
    }
    const QString id = station_id_edit->text().trimmed();
    warning_label->clear();
    set_error_colour(station_id_edit, false);
    QString error;
    // The checks run from the most basic to the most specific, and the first failure gives the one
    // message shown. The empty case also covers an automatic id: a reading without any kana of the
    // table gives an empty id, although the id field itself is disabled then.
    if (id.isEmpty())
        error = QStringLiteral("駅IDを入力してください。");
    else if (!matches_id_rule(id))
        error = QStringLiteral("IDには半角英数字とアンダーバーのみ使用可能です。");
    else if (m_station_ids.count(id.toStdString()))
        error = QStringLiteral("この駅IDは既に使用されています。");
    if (!error.isEmpty()) {
        warning_label->setText(error);
        set_error_colour(station_id_edit, true);
        return;
    }
    QDialog::accept();
}

// --- AddTrackDialog -----------------------------------------------------------

AddTrackDialog::AddTrackDialog(QWidget* parent, const Json& station) : QDialog(parent) {
    setWindowTitle(QStringLiteral("発着番線の追加"));
    setFixedSize(400, 300);
    // Only this station's track ids matter, since the same track id may occur at other stations.
    // The set is a copy, so the record need not outlive the constructor.
    if (const Json* tracks = find_object(station, "tracks"))
        for (const auto& [id, track] : tracks->items()) {
            (void)track;
            m_track_ids.insert(id);
        }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("発着番線ID:"), this));
    id_edit = new QLineEdit(this);
    id_edit->setPlaceholderText(QStringLiteral("例) 1"));
    layout->addWidget(id_edit);
    warning_label = make_warning_label(this);
    layout->addWidget(warning_label);
    layout->addWidget(new QLabel(QStringLiteral("発着番線名:"), this));
    number_edit = new QLineEdit(this);
    number_edit->setPlaceholderText(QStringLiteral("例) 1番"));
    layout->addWidget(number_edit);
    layout->addWidget(new QLabel(QStringLiteral("発着番線名の省略表記(2文字以内):"), this));
    short_number_edit = new QLineEdit(this);
    short_number_edit->setPlaceholderText(QStringLiteral("例) 1"));
    layout->addWidget(short_number_edit);
    layout->addStretch();
    add_button = new QPushButton(QStringLiteral("追加"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(button_row(add_button, cancel_button));

    connect(id_edit, &QLineEdit::textChanged, this, &AddTrackDialog::on_id_changed);
    // Only the user's own edits stop the copying; the copying itself uses setText,
    // which textEdited does not report.
    connect(number_edit, &QLineEdit::textEdited, this, [this] { m_name_edited = true; });
    connect(short_number_edit, &QLineEdit::textEdited, this, [this] { m_short_name_edited = true; });
    cut_on_finish(short_number_edit);
    connect(add_button, &QPushButton::clicked, this, &AddTrackDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &AddTrackDialog::reject);
}

// Carries the id over into both name fields until the user edits them. Typing "12a" gives the name
// "12a" and the short name "12". The two flags are separate, so editing the name leaves the short
// name following the id. Once set, a flag stays set for the life of the dialog.
void AddTrackDialog::on_id_changed(const QString& text) {
    warning_label->clear();
    set_error_colour(id_edit, false);
    if (!m_name_edited)
        number_edit->setText(text);
    if (!m_short_name_edited)
        short_number_edit->setText(first_characters(text, 2));
}

void AddTrackDialog::accept() {
    // Cuts once more, because accept() can run without the field having reported the end of its
    // editing.
    short_number_edit->setText(first_characters(short_number_edit->text(), 2));
    const QString id = id_edit->text().trimmed();
    const QString name = number_edit->text().trimmed();
    const QString short_name = short_number_edit->text().trimmed();
    QString error;
    // Remembers which field to colour. The first three checks are about the id, so only the two
    // name checks change it.
    QLineEdit* field = id_edit;
    if (id.isEmpty())
        error = QStringLiteral("発着番線IDを入力してください");
    else if (!matches_id_rule(id))
        error = QStringLiteral("IDには半角英数字とアンダーバーのみが使用可能です");
    else if (m_track_ids.count(id.toStdString()))
        error = QStringLiteral("発着番線IDが既に現在の駅で使用されています");
    else if (name.isEmpty()) {
        error = QStringLiteral("発着番線名を入力してください");
        field = number_edit;
    } else if (short_name.isEmpty()) {
        error = QStringLiteral("発着番線名の省略表記を入力してください");
        field = short_number_edit;
    }
    if (!error.isEmpty()) {
        warning_label->setText(error);
        set_error_colour(field, true);
        return;
    }
    QDialog::accept();
}

// --- EditTrackDialog ----------------------------------------------------------

EditTrackDialog::EditTrackDialog(QWidget* parent, const QString& track_id, const QString& track_name,
                                 const QString& track_short_name)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("発着番線の編集"));
    setFixedSize(400, 280);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("発着番線ID(変更不可):"), this));
    id_edit = new QLineEdit(track_id, this);
    // Read-only instead of disabled, so the id can still be selected and copied. As it cannot
    // change, accept() has no need to check it.
    id_edit->setReadOnly(true);
    layout->addWidget(id_edit);
    layout->addWidget(new QLabel(QStringLiteral("発着番線名:"), this));
    number_edit = new QLineEdit(track_name, this);
    layout->addWidget(number_edit);
    layout->addWidget(new QLabel(QStringLiteral("発着番線名の省略表記(2文字以内):"), this));
    short_number_edit = new QLineEdit(track_short_name, this);
    layout->addWidget(short_number_edit);
    cut_on_finish(short_number_edit);
    layout->addStretch();
    ok_button = new QPushButton(QStringLiteral("OK"), this);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    layout->addLayout(button_row(ok_button, cancel_button));
    connect(ok_button, &QPushButton::clicked, this, &EditTrackDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &EditTrackDialog::reject);
}

// Shortens first, so that the emptiness test looks at the text the caller will read. There is no
// warning label in this dialog, so refusals are shown as message boxes.
void EditTrackDialog::accept() {
    short_number_edit->setText(first_characters(short_number_edit->text(), 2));
    if (number_edit->text().trimmed().isEmpty()) {
        warn(this, QStringLiteral("発着番線名を入力してください。"));
        return;
    }
    if (short_number_edit->text().trimmed().isEmpty()) {
        warn(this, QStringLiteral("発着番線名の省略表記を入力してください。"));
        return;
    }
    QDialog::accept();
}
