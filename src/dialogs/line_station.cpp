/*
 * Edits the lines, stations and tracks of a project in place: a changed widget writes its own
 * field straight into the project's JSON and marks the window modified, with no step that gathers
 * or undoes the edits. Selecting a line fills its fields and the station list, which then selects
 * a station and fills the station form and track list. The members keep ids and an index rather
 * than JSON pointers, and the lookups resolve them afresh before a read or write. Signals are
 * blocked while fields are filled, because showing a value would otherwise write it back. Larger
 * edits go through network_edits, after which the affected lists are refilled.
 */
#include "dialogs/line_station.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/project_window.h"
#include "common/widgets.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "dialogs/editor_support.h"
#include "dialogs/line_station_dialogs.h"
#include "dialogs/network_edits.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::str_or;
using jsonutil::text_of;

namespace {

// Position of the row's entry in "station_entries", kept beside the id in Qt::UserRole. It tells
// apart two entries with the same id, and must be renumbered when the entries change order.
constexpr int kEntryIndexRole = Qt::UserRole + 1;

// The line's name, or its id when the record has no name.
QString line_title(const Json& line, const std::string& line_id) {
    // Only a missing or non-text name falls back to the id; a name stored as "" is returned as it
    // is.
    const Json* name = jsonutil::find(line, "line_name");
    return qs(name && name->is_string() ? name->get<std::string>() : line_id);
}

// A line row as rich text; the short form follows an edit of the selected line.
QString line_row_text(const Json& line, bool short_form) {
    // The row is drawn as rich text, so stored texts are escaped first: a name such as "A<B" would
    // otherwise be read as the start of a tag.
    const QString name = html_escape(str_or(line, "line_name"));
    const std::string symbol = text_of(jsonutil::find(line, "line_symbol"));
    // Without a symbol there is nothing to colour, and both forms are the bare name.
    if (symbol.empty())
        return name;
    const QString color = html_escape(str_or(line, "line_color", "#333333"));
    // Both values go into one arg() call, which replaces in a single pass. With two chained calls,
    // a "%2" inside the first value would be taken for the second placeholder.
    const QString head = QStringLiteral("<font color='%1'><b>[%2]</b></font>").arg(color, html_escape(symbol));
    if (short_form)
        return head + QStringLiteral(" ") + name;
    // The arg() belongs to the literal alone, not to the joined text, so a "%1" inside the symbol
    // is left untouched.
    return head + QStringLiteral("<font color='#333333'> %1</font>").arg(name);
}


// The stretch takes the free width and pushes the widget to the right. The row is made without a
// parent; the addLayout() call of the caller takes ownership.
QHBoxLayout* right_aligned(QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    return row;
}

// A stored number shown in a spin box: null (and anything not a number) at the
// minimum, which reads "未設定"; other values clamped by the widget itself.
void show_number(QDoubleSpinBox* spin, const Json* value) {
    spin->setValue(value && value->is_number() ? value->get<double>() : spin->minimum());
}

void show_number(QSpinBox* spin, const Json* value) {
    if (!value || !value->is_number()) {
        spin->setValue(spin->minimum());
        return;
    }
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined. With the range -1 to 86400, a stored 100000 shows as 86400. Rounding follows the
    // current mode, by default half to even: 90.5 becomes 90.
    const double v = std::clamp(value->get<double>(), double(spin->minimum()), double(spin->maximum()));
    spin->setValue(static_cast<int>(std::nearbyint(v)));
}

// The reverse of show_number: the minimum stands for "未設定" and is stored as null, not as a number.
// With the latitude box, -90.000001 gives null and -90.0 gives -90.0.
Json number_or_null(const QDoubleSpinBox* spin, double value) {
    return value <= spin->minimum() ? Json(nullptr) : Json(value);
}

// Text made of spaces alone counts as empty and is stored as null, so "  " and "" leave the same
// record.
Json stripped_or_null(const QString& text) {
    const QString stripped = text.trimmed();
    return stripped.isEmpty() ? Json(nullptr) : Json(ss(stripped));
}

// Makes a box whose minimum reads "未設定". A caller that needs its lowest real value must therefore
// pass a minimum one step below it.
QDoubleSpinBox* make_double_spin(double minimum, double maximum, int decimals, double step, const QString& suffix,
                                 QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    // Set before the range, because setRange rounds its bounds to the decimals in force: with the
    // default of two, -90.000001 would become -90.00.
    spin->setDecimals(decimals);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    spin->setSuffix(suffix);
    spin->setSpecialValueText(QStringLiteral("未設定"));
    spin->setValue(minimum);
    return spin;
}

// Blocks the signals of several objects until the end of the scope. QSignalBlocker restores the
// state it found, so an object that was already blocked stays so. Only signals sent by the listed
// objects are held back, not those of their models.
class Blockers {
public:
    explicit Blockers(std::initializer_list<QObject*> objects) {
        for (QObject* object : objects)
            m_blockers.push_back(std::make_unique<QSignalBlocker>(object));
    }

private:
    std::vector<std::unique_ptr<QSignalBlocker>> m_blockers;
};

} // namespace

LineStationEditorDialog::LineStationEditorDialog(QWidget* parent, QuorelProject& project)
    : QDialog(parent), m_project(project) {
    setWindowTitle(QStringLiteral("路線・駅情報"));
    setFixedSize(960, 640);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* sidebar = new QWidget(this);
    QVBoxLayout* side = make_dialog_sidebar(sidebar, 200);
    side->addWidget(new QLabel(QStringLiteral("<b>路線の一覧</b>"), sidebar));
    line_list_widget = new QListWidget(sidebar);
    line_list_widget->setStyleSheet(QStringLiteral("font-size: 14px;"));
    // Needed because the rows hold the markup of line_row_text, which a plain item view would show
    // as text.
    line_list_widget->setItemDelegate(new HtmlDelegate(line_list_widget));
    line_list_widget->setDragDropMode(QAbstractItemView::InternalMove);
    side->addWidget(line_list_widget);
    add_line_button = new QPushButton(QStringLiteral("路線の追加"), sidebar);
    side->addWidget(add_line_button);
    side->addSpacing(10);
    side->addWidget(make_hint_label(QStringLiteral("路線や駅はドラッグ操作で並び替え可能です"), sidebar));
    root->addWidget(sidebar);

    main_stack = new QStackedWidget(this);
    auto* no_line = new QLabel(QStringLiteral("まずは路線を追加してください"), main_stack);
    no_line->setAlignment(Qt::AlignCenter);
    no_line->setProperty("class", "placeholder_label");
    // The pages are chosen by number in _populate_line_list: 0 is this hint, 1 the tabs. Adding
    // them in another order would swap the two.
    main_stack->addWidget(no_line);
    tabs = new QTabWidget(main_stack);
    tabs->addTab(build_station_tab(), QStringLiteral("駅情報"));
    tabs->addTab(build_line_tab(), QStringLiteral("路線情報"));
    main_stack->addWidget(tabs);
    root->addWidget(main_stack, 1);

    // Runs after both tabs are built, since it connects their widgets, and before the first row is
    // selected, since that selection's signal fills the form.
    connect_writers();
    _populate_line_list();
    // Starts from cleared and disabled fields, which is also how a project without lines stays.
    _set_line_editing_enabled(false);
    if (line_list_widget->count() > 0)
        line_list_widget->setCurrentRow(0);

    // Belongs to the dialog, so it works on both tabs; the handler returns at once when no line is
    // selected.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), this);
    connect(shortcut, &QShortcut::activated, this, &LineStationEditorDialog::_on_add_station);
    editor_support::make_return_press_no_button(this);
}

// --- Building -----------------------------------------------------------------

QWidget* LineStationEditorDialog::build_line_tab() {
    // Made without a parent: addTab() adopts the page.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("路線ID(変更不可):"), page));
    line_id_edit = new QLineEdit(page);
    // The id is the key of the line in the project and is repeated in its order list, so it can be
    // shown and copied but not typed over.
    line_id_edit->setReadOnly(true);
    layout->addWidget(line_id_edit);
    layout->addWidget(new QLabel(QStringLiteral("路線名:"), page));
    line_name_edit = new QLineEdit(page);
    layout->addWidget(line_name_edit);
    layout->addWidget(new QLabel(QStringLiteral("路線の分類:"), page));
    line_type_combo = new QComboBox(page);
    // The label is for the eye and the code goes into the record. Row 0 doubles as the fallback
    // for a stored type that is not in the table.
    for (const LineType& type : LINE_TYPES)
        line_type_combo->addItem(QString::fromUtf8(type.label), QString::fromUtf8(type.code));
    layout->addWidget(line_type_combo);
    layout->addWidget(new QLabel(QStringLiteral("路線の色:"), page));
    line_color_picker = new ColorPickerWidget(QStringLiteral("#333333"), page);
    layout->addWidget(line_color_picker);
    layout->addWidget(new QLabel(QStringLiteral("路線記号等:"), page));
    line_symbol_edit = new QLineEdit(page);
    line_symbol_edit->setFixedWidth(80);
    layout->addWidget(line_symbol_edit);
    layout->addSpacing(20);
    inbound_direction_checkbox = new QCheckBox(QStringLiteral("編成の前位向きと列車の上り向きが一致する"), page);
    layout->addWidget(inbound_direction_checkbox);
    layout->addSpacing(40);
    calc_running_time_button = new QPushButton(QStringLiteral("この路線の基準運転時分を自動算出"), page);
    calc_running_time_button->setProperty("class", "text_button");
    calc_running_time_button->setStyleSheet(QStringLiteral("text-align: left;"));
    layout->addWidget(calc_running_time_button, 0, Qt::AlignLeft);
    layout->addStretch();
    delete_line_button = make_delete_button(QStringLiteral("この路線を削除"), page);
    layout->addLayout(right_aligned(delete_line_button));
    return page;
}

QWidget* LineStationEditorDialog::build_station_tab() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* left = new QWidget(page);
    left->setObjectName(QStringLiteral("station_left_panel"));
    QVBoxLayout* left_layout = make_dialog_sidebar(left, 180);
    station_list_label = new QLabel(QStringLiteral("<b>駅</b>"), left);
    left_layout->addWidget(station_list_label);
    station_list_widget = new QListWidget(left);
    station_list_widget->setDragDropMode(QAbstractItemView::InternalMove);
    left_layout->addWidget(station_list_widget);
    add_station_button = new QPushButton(QStringLiteral("駅の追加 (Ctrl+I)"), left);
    left_layout->addWidget(add_station_button);
    layout->addWidget(left);

    station_stack = new QStackedWidget(page);
    // Page 0 is the form and page 1 the hint built below; _populate_station_list switches between
    // them by these numbers.
    station_stack->addWidget(build_station_form());
    auto* empty = new QWidget(station_stack);
    auto* empty_layout = new QVBoxLayout(empty);
    empty_layout->addStretch();
    auto* add_hint = new QLabel(QStringLiteral("駅を追加してください"), empty);
    add_hint->setProperty("class", "placeholder_label");
    add_hint->setAlignment(Qt::AlignCenter);
    empty_layout->addWidget(add_hint);
    auto* tab_hint = new QLabel(QStringLiteral("路線情報は路線情報タブで編集できます"), empty);
    tab_hint->setStyleSheet(QStringLiteral("font-size: 14px; color: #aaaaaa;"));
    tab_hint->setAlignment(Qt::AlignCenter);
    empty_layout->addWidget(tab_hint);
    empty_layout->addStretch();
    station_stack->addWidget(empty);
    layout->addWidget(station_stack, 1);
    return page;
}

QWidget* LineStationEditorDialog::build_station_form() {
    auto* form = new QWidget;
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(15);
    // The fields sit apart from the delete button, which stays usable for an
    // entry whose station record is missing.
    station_fields = new QWidget(form);
    auto* layout = new QVBoxLayout(station_fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(15);
    outer->addWidget(station_fields);

    auto* base = new QGroupBox(QStringLiteral("駅基本情報"), station_fields);
    auto* base_layout = new QVBoxLayout(base);
    auto* names = new QFormLayout;
    station_id_edit = new QLineEdit(base);
    station_id_edit->setReadOnly(true);
    station_name_edit = new QLineEdit(base);
    station_name_kana_edit = new QLineEdit(base);
    names->addRow(QStringLiteral("駅ID(変更不可):"), station_id_edit);
    names->addRow(QStringLiteral("駅名:"), station_name_edit);
    names->addRow(QStringLiteral("駅名(ひらがな):"), station_name_kana_edit);
    base_layout->addLayout(names);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* initial_row = new QHBoxLayout;
    initial_row->addWidget(new QLabel(QStringLiteral("駅の1文字表記:"), base));
    station_initial_edit = new QLineEdit(base);
    station_initial_edit->setFixedWidth(80);
    initial_row->addWidget(station_initial_edit);
    initial_row->addStretch();
    left->addLayout(initial_row);
    left->addWidget(make_hint_label(
        QStringLiteral("1文字表記はその駅を始発・終着とする列車が設定されている駅と路線の分岐駅で必須です"), base));
    left->addSpacing(15);
    auto* flags = new QGridLayout;
    major_station_checkbox = new QCheckBox(QStringLiteral("主要駅"), base);
    signal_station_checkbox = new QCheckBox(QStringLiteral("信号場"), base);
    show_arrival_checkbox = new QCheckBox(QStringLiteral("着時刻を表示"), base);
    show_track_checkbox = new QCheckBox(QStringLiteral("発着番線を表示"), base);
    flags->addWidget(major_station_checkbox, 0, 0);
    flags->addWidget(signal_station_checkbox, 1, 0);
    flags->addWidget(show_arrival_checkbox, 0, 1);
    flags->addWidget(show_track_checkbox, 1, 1);
    left->addLayout(flags);
    left->addStretch();
    // The latitude minimum lies one step below -90, so -90 itself can be stored. The longitude
    // minimum is -180 itself, which therefore means unset; the same meridian can be entered as
    // 180.
    latitude_spin = make_double_spin(-90.000001, 90.0, 6, 0.000001, QString(), base);
    longitude_spin = make_double_spin(-180.0, 180.0, 6, 0.000001, QString(), base);
    for (auto [text, spin] : {std::pair{"緯度:", latitude_spin}, std::pair{"経度:", longitude_spin}}) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QString::fromUtf8(text), base);
        label->setFixedWidth(40);
        row->addWidget(label);
        row->addWidget(spin);
        left->addLayout(row);
    }
    columns->addLayout(left, 1);
    columns->addSpacing(20);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("発着番線:"), base));
    track_list_widget = new QListWidget(base);
    track_list_widget->setDragDropMode(QAbstractItemView::InternalMove);
    right->addWidget(track_list_widget);
    auto* track_buttons = new QHBoxLayout;
    edit_track_button = new QPushButton(QStringLiteral("編集"), base);
    add_track_button = new QPushButton(QStringLiteral("追加"), base);
    delete_track_button = new QPushButton(QStringLiteral("削除"), base);
    track_buttons->addWidget(edit_track_button);
    track_buttons->addWidget(add_track_button);
    track_buttons->addWidget(delete_track_button);
    right->addLayout(track_buttons);
    columns->addLayout(right, 1);
    base_layout->addLayout(columns);
    layout->addWidget(base);

    // The fields above belong to the station record, which several lines can share; those in this
    // group belong to the selected line's entry. An edit here leaves the station's entries in
    // other lines alone.
    entry_group = new QGroupBox(QStringLiteral("路線に関連する駅情報"), station_fields);
    auto* entry_layout = new QVBoxLayout(entry_group);
    auto* entry_columns = new QHBoxLayout;
    auto* entry_left = new QFormLayout;
    station_number_edit = new QLineEdit(entry_group);
    station_number_edit->setFixedWidth(80);
    // One step below zero is the unset value, so a distance of 0.0 km at the starting station
    // remains a real entry.
    kilometers_spin = make_double_spin(-0.1, 999.9, 1, 0.1, QStringLiteral(" km"), entry_group);
    running_time_spin = new QSpinBox(entry_group);
    // -1 is the unset value, which leaves 0 seconds free for the starting station.
    running_time_spin->setRange(-1, 86400);
    running_time_spin->setSuffix(QStringLiteral(" 秒"));
    running_time_spin->setSpecialValueText(QStringLiteral("未設定"));
    running_time_spin->setValue(-1);
    entry_left->addRow(QStringLiteral("駅番号:"), station_number_edit);
    entry_left->addRow(QStringLiteral("起点駅からのキロ程:"), kilometers_spin);
    entry_left->addRow(QStringLiteral("起点駅からの基準運転時分:"), running_time_spin);
    entry_columns->addLayout(entry_left);
    entry_columns->addSpacing(20);
    auto* entry_right = new QFormLayout;
    inbound_main_track_combo = new QComboBox(entry_group);
    outbound_main_track_combo = new QComboBox(entry_group);
    entry_right->addRow(QStringLiteral("上り本線:"), inbound_main_track_combo);
    entry_right->addRow(QStringLiteral("下り本線:"), outbound_main_track_combo);
    entry_columns->addLayout(entry_right);
    entry_layout->addLayout(entry_columns);
    entry_layout->addWidget(make_hint_label(QStringLiteral("基準運転時分は入力済みの時刻表から自動算出することもできます"),
                                       entry_group));
    layout->addWidget(entry_group);
    outer->addStretch();
    delete_station_button = make_delete_button(QStringLiteral("この駅を削除"), form);
    outer->addLayout(right_aligned(delete_station_button));
    return form;
}

// Joins the widgets to the methods that write to the project. A widget connected here has to be
// blocked wherever code fills it, or merely selecting a record would write it back and mark the
// document modified.
void LineStationEditorDialog::connect_writers() {
    connect(line_list_widget, &QListWidget::itemSelectionChanged, this, &LineStationEditorDialog::_on_line_selected);
    connect(station_list_widget, &QListWidget::itemSelectionChanged, this,
            &LineStationEditorDialog::_on_station_selected);
    // Dragging rows is reported by the list's model, not by the list widget. A blocker on the
    // widget does not silence this signal.
    connect(line_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &LineStationEditorDialog::_on_lines_reordered);
    connect(station_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &LineStationEditorDialog::_on_stations_reordered);
    connect(track_list_widget->model(), &QAbstractItemModel::rowsMoved, this,
            &LineStationEditorDialog::_on_tracks_reordered);

    // textChanged fires at each keystroke, so the record follows the typing and there is nothing
    // to commit when the dialog closes.
    connect(line_name_edit, &QLineEdit::textChanged, this, &LineStationEditorDialog::_on_line_name_changed);
    connect(line_type_combo, &QComboBox::currentIndexChanged, this, &LineStationEditorDialog::_on_line_type_changed);
    connect(line_symbol_edit, &QLineEdit::textChanged, this, &LineStationEditorDialog::_on_line_symbol_changed);
    connect(inbound_direction_checkbox, &QCheckBox::toggled, this,
            &LineStationEditorDialog::_on_inbound_direction_changed);
    connect(line_color_picker, &ColorPickerWidget::colorChanged, this,
            &LineStationEditorDialog::_on_line_color_changed);

    // Each field writes only itself: the widgets clamp and round, so writing
    // them all at once would rewrite stored values they cannot show.
    connect(station_name_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { write_station_field("station_name", ss(text)); });
    connect(station_name_kana_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { write_station_field("station_name_kana", ss(text)); });
    connect(station_initial_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { write_station_field("station_initial", stripped_or_null(text)); });
    connect(station_initial_edit, &QLineEdit::editingFinished, this,
            &LineStationEditorDialog::_on_station_initial_editing_finished);
    // The init capture copies the key out of the structured binding, which C++17 does not let a
    // lambda capture by name. The key points to a string literal, so it outlives the loop.
    for (auto [box, key] : {std::pair{major_station_checkbox, "is_major_station"},
                            std::pair{signal_station_checkbox, "is_signal_station"},
                            std::pair{show_arrival_checkbox, "show_arrival_time"},
                            std::pair{show_track_checkbox, "show_track_name"}})
        connect(box, &QCheckBox::toggled, this, [this, key = key](bool on) { write_station_field(key, on); });
    connect(latitude_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { write_station_field("latitude", number_or_null(latitude_spin, v)); });
    connect(longitude_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { write_station_field("longitude", number_or_null(longitude_spin, v)); });

    connect(station_number_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { write_entry_field("station_number", stripped_or_null(text)); });
    connect(kilometers_spin, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { write_entry_field("operating_kilometers", number_or_null(kilometers_spin, v)); });
    // The integer counterpart of number_or_null: -1 is written as null, while 0 is written as 0.
    connect(running_time_spin, &QSpinBox::valueChanged, this, [this](int v) {
        write_entry_field("absolute_standard_running_time", v <= running_time_spin->minimum() ? Json(nullptr) : Json(v));
    });
    for (auto [combo, key] : {std::pair{inbound_main_track_combo, "inbound_main_track"},
                              std::pair{outbound_main_track_combo, "outbound_main_track"}})
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo = combo, key = key](int row) {
            // Row -1 is what an emptied combo box reports. It is not a choice of the person, so
            // nothing is written.
            if (row < 0)
                return;
            // The "未設定" row was added without item data; its invalid variant becomes null, while a
            // track row gives its track id.
            const QVariant data = combo->itemData(row);
            write_entry_field(key, data.isValid() ? Json(ss(data.toString())) : Json(nullptr));
        });

    connect(add_line_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_add_line);
    connect(add_station_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_add_station);
    connect(add_track_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_add_track);
    connect(edit_track_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_edit_track);
    connect(track_list_widget, &QListWidget::itemDoubleClicked, this, &LineStationEditorDialog::_on_edit_track);
    connect(delete_line_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_delete_line);
    connect(delete_station_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_delete_station);
    connect(delete_track_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_delete_track);
    connect(calc_running_time_button, &QPushButton::clicked, this, &LineStationEditorDialog::_on_calc_running_time);
}

// --- Lookups ------------------------------------------------------------------

Json* LineStationEditorDialog::selected_line() {
    // Looked up on each call, since adding or deleting lines can move or remove the record. Use
    // the pointer at once and fetch it again after a dialog or a change to the lines.
    return m_line_id ? find_object(m_project.lines, *m_line_id) : nullptr;
}

// Finds the shown entry by its remembered index and accepts it only if the id there agrees. The
// index comes first so that, of two entries sharing an id, the one the person selected is edited
// and not simply the first.
Json* LineStationEditorDialog::shown_entry() {
    Json* line = selected_line();
    Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries || !m_entry_id)
        return nullptr;
    if (m_entry_index >= 0 && static_cast<std::size_t>(m_entry_index) < entries->size()) {
        Json& entry = (*entries)[static_cast<std::size_t>(m_entry_index)];
        if (text_of(jsonutil::find(entry, "station_entry_id")) == *m_entry_id)
            return &entry;
    }
    // The index is stale, for instance 4 in a list now four long. The first entry with the id is
    // taken instead, and the index is corrected for later calls.
    for (std::size_t i = 0; i < entries->size(); ++i)
        if (text_of(jsonutil::find((*entries)[i], "station_entry_id")) == *m_entry_id) {
            m_entry_index = static_cast<int>(i);
            return &(*entries)[i];
        }
    return nullptr;
}

// Null while the form shows no station, which includes a selected entry whose station record is
// missing. The station writers and track handlers rely on this to do nothing then.
Json* LineStationEditorDialog::shown_station() {
    return m_station_shown && shown_entry() ? find_object(m_project.stations, m_station_id) : nullptr;
}

void LineStationEditorDialog::mark_modified() {
    // The edit is already in the project when this runs. With a parent that belongs to no project
    // window, it stays there without a mark.
    if (ProjectWindow* window = project_window_of(parentWidget()))
        window->set_modified(true);
}

// --- Lists --------------------------------------------------------------------

void LineStationEditorDialog::_populate_line_list() {
    {
        // Otherwise clear() could report a changed selection and run _on_line_selected in the
        // middle of the refill.
        const QSignalBlocker blocker(line_list_widget);
        line_list_widget->clear();
        for (const Json& id_value : std::as_const(m_project.lines_order)) {
            const std::string line_id = text_of(id_value);
            const Json* line = find_object(std::as_const(m_project.lines), line_id);
            // An id in the order list without a record gets no row, so a row number need not equal
            // the position in lines_order. Rows are therefore matched by the id stored in them.
            if (!line)
                continue;
            auto* item = new QListWidgetItem(line_row_text(*line, false));
            item->setData(Qt::UserRole, qs(line_id));
            line_list_widget->addItem(item);
        }
    }
    // Only the page is chosen here. No row is selected after a refill; the caller does that if it
    // wants one.
    main_stack->setCurrentIndex(line_list_widget->count() > 0 ? 1 : 0);
}

void LineStationEditorDialog::_populate_station_list() {
    {
        // Held back while the rows are replaced; the form is reset once at the end instead.
        const QSignalBlocker blocker(station_list_widget);
        station_list_widget->clear();
        const Json* line = selected_line();
        const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
        if (entries) {
            for (std::size_t i = 0; i < entries->size(); ++i) {
                auto* item = new QListWidgetItem;
                item->setData(Qt::UserRole, qs(text_of(jsonutil::find((*entries)[i], "station_entry_id"))));
                // Each entry gets a row, even one without a station record, so after a fill row
                // and index agree.
                item->setData(kEntryIndexRole, static_cast<int>(i));
                station_list_widget->addItem(item);
                // Comes after the index is stored, because the display method reads it back from
                // the item to find the entry.
                _update_station_list_item_display(item);
            }
        }
        // A missing or empty list of entries brings up the hint page in place of the form.
        station_stack->setCurrentIndex(entries && !entries->empty() ? 0 : 1);
    }
    // The old selection went with the old rows, so the shown entry is forgotten too. Callers that
    // want a station shown follow up with select_station_row.
    _set_station_editing_enabled(false);
}

void LineStationEditorDialog::_populate_track_list() {
    const QSignalBlocker blocker(track_list_widget);
    track_list_widget->clear();
    // Goes through shown_station(), so the caller must have set the selection members first;
    // without a shown station the list is left empty.
    const Json* station = shown_station();
    const Json* order = station ? find_array(*station, "tracks_order") : nullptr;
    const Json* tracks = station ? find_object(*station, "tracks") : nullptr;
    if (!order || !tracks)
        return;
    // The order array gives the sequence and the "tracks" object the records. An id without a
    // record is passed over, and an unnamed track is listed by its id.
    for (const Json& id_value : *order) {
        const std::string track_id = text_of(id_value);
        const Json* track = find_object(*tracks, track_id);
        if (!track)
            continue;
        const std::string name = str_or(*track, "track_name");
        auto* item = new QListWidgetItem(qs(name.empty() ? track_id : name));
        item->setData(Qt::UserRole, qs(track_id));
        track_list_widget->addItem(item);
    }
}

void LineStationEditorDialog::_update_station_list_item_display(QListWidgetItem* item) {
    if (!item)
        return;
    const Json* line = selected_line();
    const Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    // The row leads to its entry by index, and the entry to its station by id. The index is
    // checked against the present entries before use.
    const int index = item->data(kEntryIndexRole).toInt();
    const Json* entry = entries && index >= 0 && static_cast<std::size_t>(index) < entries->size()
                            ? &(*entries)[static_cast<std::size_t>(index)]
                            : nullptr;
    const std::string station_id = entry ? text_of(jsonutil::find(*entry, "station_id")) : std::string();
    const Json* station = entry ? find_object(std::as_const(m_project.stations), station_id) : nullptr;
    // The row stays in the list with an empty text, so that the entry can still be selected and
    // deleted.
    if (!station) {
        item->setText(QString());
        return;
    }
    const QString name = qs(str_or(*station, "station_name", station_id));
    const std::string number = text_of(jsonutil::find(*entry, "station_number"));
    item->setText(number.empty() ? name : QStringLiteral("[%1] %2").arg(qs(number), name));
    // A signal station is grey and not bold even when it is also marked as a major station.
    const bool is_signal = jsonutil::truthy(jsonutil::find(*station, "is_signal_station"));
    const bool is_major = jsonutil::truthy(jsonutil::find(*station, "is_major_station"));
    QFont font = item->font();
    font.setBold(!is_signal && is_major);
    item->setFont(font);
    item->setForeground(is_signal ? QColor(Qt::gray) : QColor(Qt::black));
}

void LineStationEditorDialog::_update_station_list_label() {
    const Json* line = selected_line();
    const std::string name = line ? str_or(*line, "line_name") : std::string();
    if (name.empty()) {
        station_list_label->setText(QStringLiteral("<b>駅</b>"));
        return;
    }
    // Names longer than eight characters are cut: eight characters stay whole, nine become eight
    // and "..". Escaping comes after the cut, or a sequence such as "&amp;" could be split in the
    // middle.
    QString shown = qs(name);
    if (first_characters(shown, 8) != shown)
        shown = first_characters(shown, 8) + QStringLiteral("..");
    station_list_label->setText(QStringLiteral("<b>%1の駅</b>").arg(html_escape(shown)));
}

// --- Selection ------------------------------------------------------------------

void LineStationEditorDialog::_on_line_selected() {
    const QList<QListWidgetItem*> selected = line_list_widget->selectedItems();
    const std::string line_id = selected.isEmpty() ? std::string() : ss(selected.front()->data(Qt::UserRole).toString());
    const Json* line = selected.isEmpty() ? nullptr : find_object(std::as_const(m_project.lines), line_id);
    if (!line) {
        // An empty selection and an id without a record end alike: fields cleared, m_line_id
        // unset, writers without a target.
        _set_line_editing_enabled(false);
        return;
    }
    // Set before the fill, because the label and the station list look the line up through it.
    m_line_id = line_id;
    {
        // Without the blockers, setText and the like would run the writers and mark the document
        // modified just for looking at a line.
        const Blockers blockers{line_name_edit, line_type_combo, line_symbol_edit, inbound_direction_checkbox};
        _set_line_editing_enabled(true);
        line_id_edit->setText(qs(line_id));
        line_name_edit->setText(qs(str_or(*line, "line_name")));
        // A group box title takes "&" as the mark of a shortcut letter, so "A&B" is passed as
        // "A&&B" to be shown as typed.
        entry_group->setTitle(QString(qs(str_or(*line, "line_name")) + QStringLiteral("に関連する駅情報"))
                                  .replace(QLatin1Char('&'), QStringLiteral("&&")));
        _update_station_list_label();
        const int type_row = line_type_combo->findData(qs(str_or(*line, "line_type", "rail")));
        // An unknown type shows the first row. The combo box is blocked, so the stored type stays
        // as it is until the person picks another.
        line_type_combo->setCurrentIndex(type_row >= 0 ? type_row : 0);
        line_color_picker->set_color(qs(str_or(*line, "line_color", "#333333")));
        line_symbol_edit->setText(qs(text_of(jsonutil::find(*line, "line_symbol"))));
        const Json* forward = jsonutil::find(*line, "inbound_direction_is_forward_direction");
        // A missing or null value counts as true, so a line without this field shows a ticked box.
        inbound_direction_checkbox->setChecked(!forward || forward->is_null() || jsonutil::truthy(forward));
    }
    // Refills the stations of the new line and clears the station form; the first station is then
    // selected, which fills the form again.
    _populate_station_list();
    if (station_list_widget->count() > 0)
        select_station_row(0);
}

void LineStationEditorDialog::select_station_row(int row) {
    // Callers have just refilled the list, which cleared m_entry_id. An id still unset after this
    // call means the selection signal did not come, and the handler is run by hand.
    station_list_widget->setCurrentRow(row);
    // setCurrentRow on the row that is already current selects nothing new.
    if (!m_entry_id)
        _on_station_selected();
}

void LineStationEditorDialog::_on_station_selected() {
    // Serves as the handler of a new selection and, called directly after an edit of the tracks or
    // running times, as a refresh of the form from the stored records.
    const QList<QListWidgetItem*> selected = station_list_widget->selectedItems();
    if (selected.isEmpty() || !selected_line()) {
        _set_station_editing_enabled(false);
        return;
    }
    // Id and index are stored first, since shown_entry() works from them and may correct the
    // index.
    m_entry_id = ss(selected.front()->data(Qt::UserRole).toString());
    m_entry_index = selected.front()->data(kEntryIndexRole).toInt();
    const Json* entry = shown_entry();
    if (!entry) {
        _set_station_editing_enabled(false);
        return;
    }
    m_station_id = text_of(jsonutil::find(*entry, "station_id"));
    const Json* station = find_object(std::as_const(m_project.stations), m_station_id);
    if (!station) {
        // An entry whose station record is missing can still be deleted.
        const std::string entry_id = *m_entry_id;
        // The reset below wipes both members, so they are kept aside and put back for
        // _on_delete_station. m_station_shown stays false, which keeps the field writers from
        // touching the incomplete entry.
        const int index = m_entry_index;
        _set_station_editing_enabled(false);
        m_entry_id = entry_id;
        m_entry_index = index;
        delete_station_button->setEnabled(true);
        return;
    }
    station_fields->setEnabled(true);
    delete_station_button->setEnabled(true);
    // Must be true before _populate_track_list is called below, which finds the station through
    // shown_station() and would leave the list empty.
    m_station_shown = true;
    const Json entry_copy = *entry;
    {
        // Covers the widgets filled in this block. The track list is missing here because its own
        // fill method blocks it.
        const Blockers blockers{station_name_edit, station_name_kana_edit, station_initial_edit,
                                major_station_checkbox, signal_station_checkbox, show_arrival_checkbox,
                                show_track_checkbox, latitude_spin, longitude_spin, station_number_edit,
                                kilometers_spin, running_time_spin, inbound_main_track_combo,
                                outbound_main_track_combo};
        station_id_edit->setText(qs(m_station_id));
        station_name_edit->setText(qs(str_or(*station, "station_name")));
        station_name_kana_edit->setText(qs(str_or(*station, "station_name_kana")));
        station_number_edit->setText(qs(text_of(jsonutil::find(entry_copy, "station_number"))));
        show_number(kilometers_spin, jsonutil::find(entry_copy, "operating_kilometers"));
        // A stored value outside the box's range is shown clamped. With the signals blocked, the
        // original number stays in the record until the person edits this field.
        show_number(running_time_spin, jsonutil::find(entry_copy, "absolute_standard_running_time"));
        show_number(latitude_spin, jsonutil::find(*station, "latitude"));
        show_number(longitude_spin, jsonutil::find(*station, "longitude"));
        fill_main_track_combos(station, entry_copy);
        station_initial_edit->setText(qs(text_of(jsonutil::find(*station, "station_initial"))));
        major_station_checkbox->setChecked(jsonutil::truthy(jsonutil::find(*station, "is_major_station")));
        signal_station_checkbox->setChecked(jsonutil::truthy(jsonutil::find(*station, "is_signal_station")));
        show_arrival_checkbox->setChecked(jsonutil::truthy(jsonutil::find(*station, "show_arrival_time")));
        show_track_checkbox->setChecked(jsonutil::truthy(jsonutil::find(*station, "show_track_name")));
    }
    _populate_track_list();
}

// Rebuilds both main track choices from the station's tracks and picks the one stored in the
// entry. The caller has to block the combo boxes, as clearing and filling them changes the current
// row.
void LineStationEditorDialog::fill_main_track_combos(const Json* station, const Json& entry) {
    for (auto [combo, key] : {std::pair{inbound_main_track_combo, "inbound_main_track"},
                              std::pair{outbound_main_track_combo, "outbound_main_track"}}) {
        combo->clear();
        // Row 0 has no item data, which the writer turns into null.
        combo->addItem(QStringLiteral("未設定"));
        const Json* order = station ? find_array(*station, "tracks_order") : nullptr;
        const Json* tracks = station ? find_object(*station, "tracks") : nullptr;
        if (order && tracks)
            for (const Json& id_value : *order) {
                const std::string track_id = text_of(id_value);
                const Json* track = find_object(*tracks, track_id);
                if (!track)
                    continue;
                const std::string name = str_or(*track, "track_name");
                combo->addItem(qs(name.empty() ? track_id : name), qs(track_id));
            }
        const Json* main = jsonutil::find(entry, key);
        // A stored track that the station no longer has is not found (-1) and is shown as "未設定".
        // The entry keeps its old id until another row is chosen.
        const int row = main && main->is_string() ? combo->findData(qs(main->get<std::string>())) : -1;
        combo->setCurrentIndex(row > 0 ? row : 0);
    }
}

// True only unlocks the widgets and leaves the filling to the caller. False also forgets the
// selected line and empties the line and station fields.
void LineStationEditorDialog::_set_line_editing_enabled(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{line_name_edit, line_type_combo, line_symbol_edit, inbound_direction_checkbox,
                                         calc_running_time_button, station_list_widget, add_station_button,
                                         delete_line_button})
        w->setEnabled(enabled);
    line_color_picker->setEnabled(enabled);
    if (enabled)
        return;
    // Forgotten before the fields are cleared, so selected_line() is null and a writer that did
    // run would find nothing to overwrite.
    m_line_id.reset();
    {
        // The station list is included because emptying it could otherwise run
        // _on_station_selected in the middle of the reset.
        const Blockers blockers{line_name_edit, line_type_combo, line_symbol_edit, inbound_direction_checkbox,
                                station_list_widget, line_color_picker};
        line_id_edit->clear();
        line_name_edit->clear();
        line_type_combo->setCurrentIndex(0);
        line_color_picker->set_color(QStringLiteral("#000000"));
        line_symbol_edit->clear();
        station_list_widget->clear();
        station_list_label->setText(QStringLiteral("<b>駅</b>"));
        inbound_direction_checkbox->setChecked(false);
    }
    // A station cannot stay shown without its line; this resets the station members and form as
    // well.
    _set_station_editing_enabled(false);
}

// Works like the method for lines: true only unlocks, false also forgets the shown entry and
// empties the form. Code that still needs the entry must copy its id and index before the call.
void LineStationEditorDialog::_set_station_editing_enabled(bool enabled) {
    station_fields->setEnabled(enabled);
    delete_station_button->setEnabled(enabled);
    if (enabled)
        return;
    m_entry_id.reset();
    m_entry_index = -1;
    m_station_id.clear();
    m_station_shown = false;
    // The selection members are already reset. The blockers also keep the cleared values from
    // being reported as edits.
    const Blockers blockers{station_name_edit, station_name_kana_edit, station_initial_edit, major_station_checkbox,
                            signal_station_checkbox, show_arrival_checkbox, show_track_checkbox, latitude_spin,
                            longitude_spin, station_number_edit, kilometers_spin, running_time_spin,
                            inbound_main_track_combo, outbound_main_track_combo, track_list_widget};
    station_id_edit->clear();
    station_name_edit->clear();
    station_name_kana_edit->clear();
    station_initial_edit->clear();
    station_number_edit->clear();
    for (QCheckBox* box : {major_station_checkbox, signal_station_checkbox, show_arrival_checkbox, show_track_checkbox})
        box->setChecked(false);
    // The minimum is what these boxes show as "未設定"; zero would look like a stored coordinate.
    latitude_spin->setValue(latitude_spin->minimum());
    longitude_spin->setValue(longitude_spin->minimum());
    kilometers_spin->setValue(kilometers_spin->minimum());
    running_time_spin->setValue(running_time_spin->minimum());
    inbound_main_track_combo->clear();
    outbound_main_track_combo->clear();
    track_list_widget->clear();
}

// --- Writing --------------------------------------------------------------------

void LineStationEditorDialog::render_selected_line_row() {
    const Json* line = selected_line();
    if (!line)
        return;
    // Rows are compared by id, since dragging can put the selected line anywhere. Only the text is
    // replaced, so the selection stays and the form is not filled again.
    for (int row = 0; row < line_list_widget->count(); ++row) {
        QListWidgetItem* item = line_list_widget->item(row);
        if (ss(item->data(Qt::UserRole).toString()) == *m_line_id)
            item->setText(line_row_text(*line, true));
    }
}

void LineStationEditorDialog::_on_line_name_changed(const QString& text) {
    // The name is stored as typed, spaces included. It appears in three more places, the group
    // title, the station list label and the line's row, which are brought up to date here.
    Json* line = selected_line();
    if (!line)
        return;
    (*line)["line_name"] = ss(text);
    entry_group->setTitle(QString(text + QStringLiteral("に関連する駅情報")).replace(QLatin1Char('&'), QStringLiteral("&&")));
    _update_station_list_label();
    render_selected_line_row();
    mark_modified();
}

void LineStationEditorDialog::_on_line_type_changed(int row) {
    Json* line = selected_line();
    // Without a current row there is no code to store.
    if (!line || row < 0)
        return;
    (*line)["line_type"] = ss(line_type_combo->itemData(row).toString());
    mark_modified();
}

void LineStationEditorDialog::_on_line_symbol_changed(const QString& text) {
    Json* line = selected_line();
    // Only an empty text becomes null here; unlike the station's initial and number, the symbol is
    // not trimmed.
    if (!line)
        return;
    (*line)["line_symbol"] = text.isEmpty() ? Json(nullptr) : Json(ss(text));
    render_selected_line_row();
    mark_modified();
}

void LineStationEditorDialog::_on_inbound_direction_changed(bool checked) {
    Json* line = selected_line();
    if (!line)
        return;
    (*line)["inbound_direction_is_forward_direction"] = checked;
    mark_modified();
}

void LineStationEditorDialog::_on_line_color_changed(const QString& color) {
    Json* line = selected_line();
    if (!line)
        return;
    (*line)["line_color"] = ss(color);
    // The row draws the symbol in this colour, so it has to be rendered again.
    render_selected_line_row();
    mark_modified();
}

// The common path for edits of the station record. It writes one key and leaves the others as
// stored; with no station shown the value is dropped and the document stays unmarked.
void LineStationEditorDialog::write_station_field(const char* key, Json value) {
    Json* station = shown_station();
    if (!station)
        return;
    (*station)[key] = std::move(value);
    // Comes after the write, because the row is rendered from the record: name, bold type and grey
    // colour depend on fields written here.
    if (!station_list_widget->selectedItems().isEmpty())
        _update_station_list_item_display(station_list_widget->selectedItems().front());
    mark_modified();
}

// The counterpart for fields of the line's entry. It asks for m_station_shown as well, so an entry
// whose station record is missing is not written to.
void LineStationEditorDialog::write_entry_field(const char* key, Json value) {
    Json* entry = m_station_shown ? shown_entry() : nullptr;
    if (!entry)
        return;
    (*entry)[key] = std::move(value);
    // The row shows the station number, which is one of the entry's fields.
    if (!station_list_widget->selectedItems().isEmpty())
        _update_station_list_item_display(station_list_widget->selectedItems().front());
    mark_modified();
}

void LineStationEditorDialog::_on_station_initial_editing_finished() {
    // The text is cut to one character only when editing ends, so longer input is stored while it
    // is being typed. For "AB", setText("A") fires textChanged, and that writer replaces "AB" with
    // "A" in the record.
    const QString text = station_initial_edit->text();
    const QString first = first_characters(text, 1);
    if (first != text)
        station_initial_edit->setText(first);
}

// --- Adding ---------------------------------------------------------------------

void LineStationEditorDialog::_on_add_line() {
    AddLineDialog dialog(this, m_project);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    if (dialog.new_line_radio->isChecked()) {
        // The accepted id must be new: assigning to a key already present would replace that line
        // and list its id twice.
        const std::string line_id = ss(dialog.id_edit->text().trimmed());
        m_project.lines[line_id] = network_edits::make_line(line_id, ss(dialog.name_edit->text().trimmed()));
        m_project.lines_order.push_back(line_id);
    } else {
        // Takes the loaded project over from the dialog. It lives until the end of this branch,
        // long enough for the import to read from it.
        const std::unique_ptr<QuorelProject> imported = std::move(dialog._imported_project);
        if (!imported)
            return;
        _import_lines_from_project(*imported, dialog.get_checked_import_line_ids());
    }
    _populate_line_list();
    mark_modified();
    // A new line is appended to the order, so its row is the last. Selecting it runs
    // _on_line_selected, which fills the form; in an empty list the row is -1 and selects nothing.
    line_list_widget->setCurrentRow(line_list_widget->count() - 1);
}

void LineStationEditorDialog::_import_lines_from_project(const QuorelProject& imported_project,
                                                         const std::vector<std::string>& line_ids) {
    network_edits::import_lines(m_project, imported_project, line_ids);
}

void LineStationEditorDialog::_on_add_station() {
    // Asked again after the dialog, whose event loop runs in between, because m_line_id is
    // dereferenced further down.
    if (!selected_line())
        return;
    AddStationDialog dialog(this, m_project);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted || !selected_line())
        return;
    std::string station_id;
    if (dialog.new_station_radio->isChecked()) {
        station_id = ss(dialog.station_id_edit->text().trimmed());
        Json station = network_edits::make_station(station_id, ss(dialog.station_name_edit->text().trimmed()),
                                                   ss(dialog.station_name_kana_edit->text().trimmed()));
        // The tracks go into the local record first, which is then moved into the project
        // complete.
        if (dialog.auto_track_checkbox->isChecked())
            network_edits::add_numbered_tracks(station, dialog.track_start_spin->value(),
                                               dialog.track_end_spin->value(), ss(dialog.track_suffix_edit->text()));
        m_project.stations[station_id] = std::move(station);
    } else {
        // An existing station is reused: only its id is taken, and the line gets an entry that
        // refers to the shared record.
        station_id = ss(dialog.station_combo->currentData().toString());
    }
    if (!network_edits::append_station_entry(m_project, *m_line_id, station_id))
        return;
    _populate_station_list();
    // The list was refilled, so the new entry's row exists by now and is the last one.
    select_station_row(station_list_widget->count() - 1);
    mark_modified();
}

void LineStationEditorDialog::_on_add_track() {
    const Json* station = shown_station();
    if (!station)
        return;
    AddTrackDialog dialog(this, *station);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    // Fetched again after the dialog instead of keeping the earlier pointer, which was good only
    // for the state before it opened.
    Json* target = shown_station();
    if (!target)
        return;
    network_edits::add_track(*target, ss(dialog.id_edit->text().trimmed()), ss(dialog.number_edit->text().trimmed()),
                             ss(dialog.short_number_edit->text().trimmed()));
    // Refills the whole station form, because the new track belongs in the track list and in both
    // main track choices.
    _on_station_selected();
    mark_modified();
}

void LineStationEditorDialog::select_track(const QString& track_id) {
    // A refill replaces the items, so a track is found again by its id and not by an item pointer.
    // An id without a row leaves the selection alone.
    for (int row = 0; row < track_list_widget->count(); ++row)
        if (track_list_widget->item(row)->data(Qt::UserRole).toString() == track_id)
            track_list_widget->setCurrentRow(row);
}

void LineStationEditorDialog::_on_edit_track() {
    const Json* station = shown_station();
    QListWidgetItem* item = track_list_widget->currentItem();
    // An item can be current without being selected, so both are required; the handler then acts
    // only on a track seen as highlighted.
    if (!station || !item || !item->isSelected())
        return;
    const QString track_id = item->data(Qt::UserRole).toString();
    const Json* tracks = find_object(*station, "tracks");
    const Json* track = tracks ? find_object(*tracks, ss(track_id)) : nullptr;
    if (!track)
        return;
    EditTrackDialog dialog(this, track_id, qs(str_or(*track, "track_name")), qs(str_or(*track, "track_short_name")));
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    // Station, track table and track are looked up anew after the dialog, and a missing step ends
    // the edit without a write.
    Json* target_station = shown_station();
    Json* target_tracks = target_station ? find_object(*target_station, "tracks") : nullptr;
    Json* target = target_tracks ? find_object(*target_tracks, ss(track_id)) : nullptr;
    if (!target)
        return;
    (*target)["track_name"] = ss(dialog.number_edit->text().trimmed());
    (*target)["track_short_name"] = ss(dialog.short_number_edit->text().trimmed());
    // Brings the new name into the track list and both main track choices. The refill drops the
    // selection, so the edited track is selected again afterwards.
    _on_station_selected();
    select_track(track_id);
    mark_modified();
}

// --- Reordering -----------------------------------------------------------------

void LineStationEditorDialog::_on_lines_reordered() {
    // The rows already stand in the new order, so no refill is needed. Ids without a record had no
    // row and drop out of the order here.
    m_project.lines_order = row_ids(line_list_widget);
    mark_modified();
}

void LineStationEditorDialog::_on_stations_reordered() {
    Json* line = selected_line();
    Json* entries = line ? find_array(*line, "station_entries") : nullptr;
    if (!entries)
        return;
    // Rows carry the index of their entry at the fill, so two entries that
    // share an id are neither lost nor doubled.
    std::vector<int> old_index;
    // Together with the size test below, this makes sure that the rows name the indexes 0 to n-1
    // once each. An index out of range, repeated or missing ends the method before an entry is
    // moved.
    std::vector<bool> seen(entries->size(), false);
    for (int row = 0; row < station_list_widget->count(); ++row) {
        const int index = station_list_widget->item(row)->data(kEntryIndexRole).toInt();
        if (index < 0 || static_cast<std::size_t>(index) >= entries->size() || seen[static_cast<std::size_t>(index)])
            return;
        seen[static_cast<std::size_t>(index)] = true;
        old_index.push_back(index);
    }
    if (old_index.size() != entries->size())
        return;
    Json reordered = Json::array();
    // New position of the shown entry. Dragging the first of three rows to the end gives the old
    // indexes 1, 2, 0; if entry 0 was shown, it is now at 2.
    int shown_row = -1;
    for (std::size_t row = 0; row < old_index.size(); ++row) {
        // Moves the entries out of the old array, which is why the checks come first: stopping
        // halfway would leave emptied entries behind.
        reordered.push_back(std::move((*entries)[static_cast<std::size_t>(old_index[row])]));
        if (old_index[row] == m_entry_index)
            shown_row = static_cast<int>(row);
    }
    *entries = std::move(reordered);
    const std::optional<std::string> entry_id = m_entry_id;
    const bool station_shown = m_station_shown;
    const std::string station_id = m_station_id;
    {
        // The rows are renumbered to match the new array, so that the next drag starts from
        // correct indexes. Blocked, because setData reports a changed item.
        const QSignalBlocker blocker(station_list_widget);
        for (int row = 0; row < station_list_widget->count(); ++row)
            station_list_widget->item(row)->setData(kEntryIndexRole, row);
    }
    m_entry_id = entry_id;
    // The id and station remain the same and only the index follows the move; it is -1 if no shown
    // entry was found among the rows.
    m_entry_index = shown_row;
    m_station_shown = station_shown;
    m_station_id = station_id;
    mark_modified();
}

void LineStationEditorDialog::_on_tracks_reordered() {
    Json* station = shown_station();
    if (!station)
        return;
    const QListWidgetItem* current = track_list_widget->currentItem();
    // Kept as an id, since the refill below deletes the items and with them the current one.
    const QString current_id = current ? current->data(Qt::UserRole).toString() : QString();
    (*station)["tracks_order"] = row_ids(track_list_widget);
    // The refill also puts the rows of both main track choices into the new order.
    _on_station_selected();
    if (!current_id.isEmpty())
        select_track(current_id);
    mark_modified();
}

// --- Deleting -------------------------------------------------------------------

void LineStationEditorDialog::_on_delete_line() {
    if (!selected_line())
        return;
    if (!ask_yes_no(this, QStringLiteral("路線の削除"),
             QStringLiteral("この路線を削除しますか？\nこの路線を削除すると、時刻表からはこの路線内の発着時刻が全て削除"
                            "され、この路線のみに登録されている駅の情報も失われます。")))
        return;
    // A copy, because m_line_id itself is reset two steps further on.
    const std::string line_id = *m_line_id;
    network_edits::delete_line(m_project, line_id);
    // Needed explicitly: the refill that follows blocks the list's signals, so the vanished
    // selection would not clear the form. No other line is selected afterwards.
    _set_line_editing_enabled(false);
    _populate_line_list();
    mark_modified();
}

void LineStationEditorDialog::_on_delete_station() {
    const Json* line = selected_line();
    // Uses the entry and not shown_station(), so that an entry without a station record can be
    // deleted too.
    const Json* entry = shown_entry();
    if (!line || !entry)
        return;
    const std::string line_id = *m_line_id;
    const std::string entry_id = *m_entry_id;
    // Read after shown_entry(), which may have corrected it. From here on the method works with
    // copies and no longer needs the two pointers once the questions are open.
    const int index = m_entry_index;
    const std::string station_id = text_of(jsonutil::find(*entry, "station_id"));
    const QString name = line_title(*line, line_id);
    // Routes refer to this entry as the start or end of a section, so deletion is refused before a
    // question is asked.
    if (network_edits::is_segment_end(m_project, line_id, entry_id)) {
        message_hooks::show_message(
            message_hooks::Icon::Warning, this, QStringLiteral("エラー"),
            QStringLiteral("この駅は運行系統で部分区間の始点または終点として設定されているため削除できません"));
        return;
    }
    // The first question concerns the entry and its times. The second comes only if the station
    // record exists and no other entry uses it, since the station's own data would then be lost as
    // well.
    if (!ask_yes_no(this, QStringLiteral("駅の削除"),
             QStringLiteral("「%1」からこの駅を削除しますか？\n駅を削除すると、時刻表の列車に設定されているこの駅の発着時刻"
                            "も削除されます。")
                 .arg(name)))
        return;
    // Without a station record nothing about the station can be lost.
    if (jsonutil::find(m_project.stations, station_id) &&
        !network_edits::station_used_elsewhere(m_project, station_id, line_id, index) &&
        !ask_yes_no(this, QStringLiteral("確認"),
             QStringLiteral("この駅は「%1」以外の路線には登録されていません。このまま削除を実行すると駅情報は全て失われま"
                            "す。\nよろしいですか？")
                 .arg(name)))
        return;
    // Deleted by index, so that of two entries with the same id the selected one goes.
    network_edits::delete_station_entry(m_project, line_id, index);
    // Clears the form along with the rows; the first remaining station is then shown, and if none
    // is left the hint page appears.
    _populate_station_list();
    if (station_list_widget->count() > 0)
        select_station_row(0);
    mark_modified();
}

void LineStationEditorDialog::_on_delete_track() {
    const Json* station = shown_station();
    const QListWidgetItem* item = track_list_widget->currentItem();
    // As for editing, the track must be selected and not merely current.
    if (!station || !item || !item->isSelected())
        return;
    const std::string track_id = ss(item->data(Qt::UserRole).toString());
    if (!ask_yes_no(this, QStringLiteral("発着番線の削除"),
             QStringLiteral("この駅から選択中の発着番線を削除しますか？\n発着番線を削除すると、時刻表の列車に設定されてい"
                            "るこの発着番線の情報も失われます。")))
        return;
    // Gets the whole project and not just the station, since trains in the timetable can refer to
    // the track.
    network_edits::delete_track(m_project, m_station_id, track_id);
    // Removes the track from the list and from both main track choices by filling the form from
    // the changed record.
    _on_station_selected();
    mark_modified();
}

// --- Running times --------------------------------------------------------------

void LineStationEditorDialog::_on_calc_running_time() {
    const Json* line = selected_line();
    if (!line)
        return;
    const std::string line_id = *m_line_id;
    const Json* entries = find_array(*line, "station_entries");
    // Without entries there is nothing to compute, so the person is told before being asked to
    // confirm.
    if (!entries || entries->empty()) {
        message_hooks::show_message(message_hooks::Icon::Critical, this, QStringLiteral("エラー"),
                                    QStringLiteral("基準運転時分を計算すべき駅が登録されていません"));
        return;
    }
    const QString text =
        QStringLiteral("%1の各駅の起点からの基準運転時分を計算しますか？\n既に入力されている値は上書きされます。")
            .arg(line_title(*line, line_id));
    // Cancel is the default button, because going on overwrites running times that were entered by
    // hand.
    if (dialog_hooks::question({this, QStringLiteral("確認"), text, QMessageBox::Ok | QMessageBox::Cancel,
                                QMessageBox::Cancel}) != QMessageBox::Ok)
        return;
    // Estimating and writing are separate steps: when the estimate reports an error, the method
    // ends before a stored time is replaced.
    const network_edits::RunningTimeEstimate estimate = network_edits::estimate_running_times(m_project, line_id);
    if (!estimate.error.empty()) {
        message_hooks::show_message(message_hooks::Icon::Critical, this, QStringLiteral("エラー"), qs(estimate.error));
        return;
    }
    network_edits::write_running_times(m_project, line_id, estimate.values);
    mark_modified();
    // The shown entry may have a new time, so the form is filled again. An entry without a station
    // record keeps its delete button through the same call.
    if (m_entry_id)
        _on_station_selected();
    message_hooks::show_message(message_hooks::Icon::Information, this, QStringLiteral("情報"),
                                QStringLiteral("基準運転時分の計算が完了しました。"));
}
