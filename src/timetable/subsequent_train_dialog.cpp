/*
 * Lets the user edit which trains a passenger can ride on into directly from one diagram train,
 * stored as the "subsequent_trains" list on that train. Every edit made through the controls
 * follows one path: copy the stored list, change the copy, pass old and new to record, then
 * refresh the widgets and call report so the timetable grid updates. The widgets keep no data of
 * their own; each entry box is tied to its list entry by index alone, so the boxes must be rebuilt
 * whenever entries are added or removed. Entries without a chosen train may exist while the dialog
 * is open and are dropped as it closes.
 */
#include "timetable/dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timetable/model.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

// An entry counts as set only when its train id is a non-empty string; null, as written by
// add_entry and the route and direction changes, means not chosen yet.
bool has_train(const Json& entry) {
    return is_nonempty_str(entry, "train_id");
}

} // namespace

// The string parameters are moved into the members, so the body must read m_train_id and its
// siblings, not the emptied parameters. The grid model is derived from the parent widget and may
// be absent.
SubsequentTrainDialog::SubsequentTrainDialog(QWidget* parent, QuorelProject& project, std::string train_id,
                                             std::string diagram_id, std::string route_id, std::string direction)
    : QDialog(parent), m_project(project), m_train_id(std::move(train_id)), m_diagram_id(std::move(diagram_id)),
      m_route_id(std::move(route_id)), m_direction(std::move(direction)), m_model(grid_model_of(parent)) {
    setWindowTitle(QStringLiteral("連続する列車"));
    setFixedSize(480, 720);
    auto* layout = new QVBoxLayout(this);

    const Json* m_train = m_project.find_master_train(m_route_id, m_direction, m_train_id);
    QString number = m_train ? qs(text_of(jsonutil::find(*m_train, "train_number"))) : QString();
    // Covers both a train that is not found and one without a number.
    if (number.isEmpty())
        number = QStringLiteral("(番号なし)");
    // The number is the user's text: shown as it is, never as markup.
    description_label = new QLabel(QStringLiteral("列車 ") + number +
                                       QStringLiteral(" から直接連続乗車可能な列車を選択してください。\n"
                                                      "編成が別々の列車に分割される場合は複数の列車を設定することもできます。"),
                                   this);
    description_label->setTextFormat(Qt::PlainText);
    description_label->setWordWrap(true);
    layout->addWidget(description_label);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_entries_widget = new QWidget(scroll);
    m_entries_layout = new QVBoxLayout(m_entries_widget);
    m_entries_layout->setAlignment(Qt::AlignTop);
    // This stretch stays the last layout item for the dialog's whole life; rebuild_entries inserts
    // boxes just before it.
    m_entries_layout->addStretch();
    scroll->setWidget(m_entries_widget);
    layout->addWidget(scroll, 1);

    add_button = new QPushButton(QStringLiteral("連続する列車を追加"), this);
    add_button->setFixedHeight(40);
    // Push buttons in a QDialog are auto-default unless told otherwise, and pressing Enter could
    // then add an entry.
    add_button->setAutoDefault(false);
    layout->addWidget(add_button);
    connect(add_button, &QPushButton::clicked, this, &SubsequentTrainDialog::add_entry);

    rebuild_entries();
}

// Can be null, so callers test the result before using it.
TimetableModel* SubsequentTrainDialog::model() const {
    return m_model.data();
}

// Looked up afresh on each call instead of being cached, because the document can change while the
// dialog is open. Callers must handle null.
Json* SubsequentTrainDialog::d_train() const {
    return m_project.find_diagram_train(m_route_id, m_diagram_id, m_direction, m_train_id);
}

// Returns a copy, so callers can keep it as the "before" state while the document is modified. A
// missing train or list gives an empty array, which makes the callers' range checks fail and
// leaves the document alone.
Json SubsequentTrainDialog::subsequent_list() const {
    const Json* d = d_train();
    const Json* list = d ? find_array(*d, "subsequent_trains") : nullptr;
    return list ? *list : Json::array();
}

// Gives the rich text for an entry's button. The unset check comes first because the at() calls
// below need all three ids to be present as strings.
QString SubsequentTrainDialog::entry_text(const Json& entry) const {
    if (!is_nonempty_str(entry, "route_id") || !is_nonempty_str(entry, "direction") || !has_train(entry))
        return QStringLiteral("<font color='#888888'>列車を選択してください</font>");
    const std::string& route_id = entry.at("route_id").get_ref<const std::string&>();
    if (!find_object(m_project.routes, route_id))
        return QStringLiteral("不明な運行系統");
    const Json* m_train = m_project.find_master_train(route_id, entry.at("direction").get<std::string>(),
                                                      entry.at("train_id").get<std::string>());
    if (!m_train)
        return QStringLiteral("不明な列車");
    return train_row_text(m_project, *m_train).markup;
}

// Stores the new list, updates the links between trains and pushes one history event holding both
// versions. old_list must be a snapshot taken before the edit, since the link update and the event
// both receive it for comparison with the new list.
void SubsequentTrainDialog::record(const Json& old_list, Json list) {
    Json* d = d_train();
    if (!d)
        return;
    bool any_train = false;
    for (const Json& entry : list)
        any_train = any_train || has_train(entry);
    // Only raised here, never cleared: a list made up solely of unset entries leaves the flag as
    // it was.
    if (any_train)
        (*d)["to_be_saved"] = true;
    (*d)["subsequent_trains"] = list;
    // Links and events name the diagram train's own id.
    const std::string own_id = jsonutil::str_or(*d, "train_id", m_train_id);
    // Must run before the event is built, because the list is moved away there.
    m_project.update_train_subsequent_links(m_route_id, m_direction, own_id, old_list, list);
    if (TimetableModel* grid = model(); grid && grid->history_manager)
        grid->history_manager->push_events({std::make_shared<ChangeSubsequentTrainEvent>(
            m_route_id, m_direction, own_id, m_diagram_id, old_list, std::move(list))});
}

// The cache is cleared before the signal, since directly connected views may ask for data at once
// and would otherwise get old destinations. The invalid indexes name no particular cell, and the
// empty role list means that any role may have changed.
void SubsequentTrainDialog::report() {
    if (TimetableModel* grid = model()) {
        grid->clear_destination_cache();
        Q_EMIT grid->dataChanged(QModelIndex(), QModelIndex(), {});
    }
}

// Appends an entry preset to this train's own route and direction, with no train chosen.
void SubsequentTrainDialog::add_entry() {
    if (!d_train())
        return;
    const Json old_list = subsequent_list();
    Json list = old_list;
    list.push_back(make_train_ref(m_route_id, m_direction, std::string()));
    // Replaces the empty string given above with null, the unset mark used elsewhere in this
    // dialog.
    list.back()["train_id"] = nullptr;
    record(old_list, std::move(list));
    rebuild_entries();
    report();
}

void SubsequentTrainDialog::change_route(int entry, const std::string& route_id) {
    const Json old_list = subsequent_list();
    if (entry < 0 || static_cast<std::size_t>(entry) >= old_list.size())
        return;
    // A combo emits activated even when the user picks the item already shown; without this test,
    // that would wipe the chosen train. The second condition lets the change through when no real
    // route is stored yet.
    if (jsonutil::str_or(old_list[static_cast<std::size_t>(entry)], "route_id") == route_id &&
        is_nonempty_str(old_list[static_cast<std::size_t>(entry)], "route_id"))
        return;
    Json list = old_list;
    Json& changed = list[static_cast<std::size_t>(entry)];
    changed["route_id"] = route_id;
    // A train is looked up by route, direction and id together, so the old id has no meaning under
    // the new route.
    changed["train_id"] = nullptr;
    record(old_list, std::move(list));
    rebuild_entries();
    report();
}

// Works like change_route: an entry set to outbound with train T2 becomes inbound with no train,
// while picking outbound again changes nothing.
void SubsequentTrainDialog::change_direction(int entry, const std::string& direction) {
    const Json old_list = subsequent_list();
    if (entry < 0 || static_cast<std::size_t>(entry) >= old_list.size())
        return;
    if (jsonutil::str_or(old_list[static_cast<std::size_t>(entry)], "direction") == direction &&
        is_nonempty_str(old_list[static_cast<std::size_t>(entry)], "direction"))
        return;
    Json list = old_list;
    Json& changed = list[static_cast<std::size_t>(entry)];
    changed["direction"] = direction;
    changed["train_id"] = nullptr;
    record(old_list, std::move(list));
    rebuild_entries();
    report();
}

// Opens the picker below the entry's button and stores the choice. Route and direction stay the
// same, so only the button's label is updated and the boxes are not rebuilt.
void SubsequentTrainDialog::pick_train(int entry) {
    Json list = subsequent_list();
    QPushButton* button = train_button(entry);
    if (entry < 0 || static_cast<std::size_t>(entry) >= list.size() || !button)
        return;
    // Refers into list, so it must not be read once list is reassigned after the picker closes.
    const Json& chosen = list[static_cast<std::size_t>(entry)];
    // Leaves out this train and those chosen in the other entries, but not the entry's own. With
    // own train T1 and entries T2 and T3, editing entry 0 excludes T1 and T3 and passes T2 as
    // current.
    std::set<std::string> excluded{m_train_id};
    for (std::size_t i = 0; i < list.size(); ++i)
        if (static_cast<int>(i) != entry && has_train(list[i]))
            excluded.insert(list[i].at("train_id").get<std::string>());
    const Json* m_train = m_project.find_master_train(m_route_id, m_direction, m_train_id);
    // The picker's earliest departure comes from this train's last stop time; there is no limit
    // when the train is not found.
    const std::optional<std::string> min_departure = m_train ? last_stop_time(*m_train) : std::nullopt;
    const std::optional<std::string> current =
        has_train(chosen) ? std::optional<std::string>(chosen.at("train_id").get<std::string>()) : std::nullopt;

    TrainPicker picker(button, m_project, m_diagram_id, jsonutil::str_or(chosen, "route_id"),
                       jsonutil::str_or(chosen, "direction"), excluded, current, min_departure);
    picker.move(button->mapToGlobal(QPoint(0, button->height())));
    if (dialog_hooks::exec_dialog(picker) != QDialog::Accepted || !picker.selected_train_id)
        return;

    // The document may have changed while the picker was open.
    const Json old_list = subsequent_list();
    // Only the upper bound needs testing again, as entry was already found not to be negative.
    if (static_cast<std::size_t>(entry) >= old_list.size())
        return;
    list = old_list;
    list[static_cast<std::size_t>(entry)]["train_id"] = *picker.selected_train_id;
    // Built before record, because the list is moved into that call.
    const QString text = entry_text(list[static_cast<std::size_t>(entry)]);
    record(old_list, std::move(list));
    // Looked up again rather than reached through the earlier button pointer, since the boxes may
    // have been replaced in the meantime.
    if (QLabel* label = train_button_label(entry))
        label->setText(text);
    report();
}

void SubsequentTrainDialog::delete_entry(int entry) {
    const Json old_list = subsequent_list();
    if (entry < 0 || static_cast<std::size_t>(entry) >= old_list.size())
        return;
    Json list = old_list;
    // Later entries move down by one, so the indexes held by the existing boxes go stale until
    // rebuild_entries runs.
    list.erase(list.begin() + entry);
    record(old_list, std::move(list));
    rebuild_entries();
    report();
}

// Edits the stored array in place rather than going through record, and notifies the grid only if
// something was dropped.
void SubsequentTrainDialog::remove_unset_entries() {
    Json* d = d_train();
    if (d && jsonutil::drop_entries_without_id(find_array(*d, "subsequent_trains"), "train_id"))
        report();
}

// QDialog's accept, reject and window close all end up here, so one override covers each way out.
// The cleanup runs before the base class emits finished.
void SubsequentTrainDialog::done(int result) {
    remove_unset_entries();
    QDialog::done(result);
}

void SubsequentTrainDialog::rebuild_entries() {
    // A combo or button of the old boxes may be the sender still on the stack.
    for (QGroupBox* box : entry_boxes) {
        // Taken out of the layout and hidden at once, since the actual deletion waits for the
        // event loop and the old boxes would otherwise show beside the new ones.
        m_entries_layout->removeWidget(box);
        box->hide();
        box->deleteLater();
    }
    entry_boxes.clear();

    const Json list = subsequent_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        const int index = static_cast<int>(i);
        auto* box = new QGroupBox(QStringLiteral("連続する列車") + QString::number(index + 1), m_entries_widget);
        auto* box_layout = new QVBoxLayout(box);

        auto* row = new QHBoxLayout();
        auto* routes = new QComboBox(box);
        routes->setObjectName(QStringLiteral("route_combo"));
        const std::string entry_route = jsonutil::str_or(entry, "route_id");
        for (const Json& id_value : m_project.routes_order) {
            if (!id_value.is_string())
                continue;
            const std::string& id = id_value.get_ref<const std::string&>();
            const Json* route = find_object(m_project.routes, id);
            const Json* name = route ? jsonutil::find(*route, "route_name") : nullptr;
            // The item shows the route name, or the id when there is none; the id travels as item
            // data, which the activated handler reads back.
            routes->addItem(name && !name->is_null() ? qs(text_of(*name)) : qs(id), qs(id));
            if (id == entry_route)
                routes->setCurrentIndex(routes->count() - 1);
        }
        row->addWidget(routes, 1);
        auto* directions = new QComboBox(box);
        directions->setObjectName(QStringLiteral("direction_combo"));
        directions->setFixedWidth(80);
        directions->addItem(QStringLiteral("下り"), QStringLiteral("outbound"));
        directions->addItem(QStringLiteral("上り"), QStringLiteral("inbound"));
        if (jsonutil::str_or(entry, "direction") == "inbound")
            directions->setCurrentIndex(1);
        row->addWidget(directions);
        box_layout->addLayout(row);

        auto* button = new QPushButton(box);
        button->setObjectName(QStringLiteral("train_button"));
        button->setAutoDefault(false);
        // QPushButton draws its own text as plain text, so the marked-up train row is shown by a
        // label laid over the button.
        auto* face_layout = new QHBoxLayout(button);
        face_layout->setContentsMargins(5, 2, 5, 2);
        auto* face = new QLabel(entry_text(entry), button);
        face->setObjectName(QStringLiteral("train_button_label"));
        face->setTextFormat(Qt::RichText);
        face->setAlignment(Qt::AlignCenter);
        // Lets clicks pass through the label to the button beneath.
        face->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        face_layout->addWidget(face);
        // The button's own size hint ignores the label. The 8 pixels cover the layout's 2 above
        // and 2 below, with 4 to spare.
        button->setMinimumHeight(face->sizeHint().height() + 8);
        box_layout->addWidget(button);

        auto* remove = new QPushButton(QStringLiteral("この連続設定を削除"), box);
        remove->setObjectName(QStringLiteral("delete_button"));
        remove->setProperty("class", "borderless_button");
        remove->setCursor(Qt::PointingHandCursor);
        remove->setAutoDefault(false);
        box_layout->addWidget(remove, 0, Qt::AlignRight);

        // The signal activated fires only on user choice, so the setCurrentIndex calls above
        // cannot start an edit. The captured index stays right because adding or deleting entries
        // rebuilds the boxes and their connections.
        connect(routes, &QComboBox::activated, this, [this, index, routes](int row_index) {
            change_route(index, routes->itemData(row_index).toString().toStdString());
        });
        connect(directions, &QComboBox::activated, this, [this, index, directions](int row_index) {
            change_direction(index, directions->itemData(row_index).toString().toStdString());
        });
        connect(button, &QPushButton::clicked, this, [this, index] { pick_train(index); });
        connect(remove, &QPushButton::clicked, this, [this, index] { delete_entry(index); });

        // Inserts before the trailing stretch: with only the stretch present, count is 1 and the
        // box goes to 0; the next goes to 1, keeping list order.
        m_entries_layout->insertWidget(m_entries_layout->count() - 1, box);
        entry_boxes.push_back(box);
    }
}

namespace {

// Finds a control by type and by the object name set in rebuild_entries. The name is needed
// because a box holds two combos and two push buttons, so both places must use the same strings.
template <class W>
W* child_named(QGroupBox* box, const char* name) {
    return box ? box->findChild<W*>(QString::fromLatin1(name)) : nullptr;
}

} // namespace

// Gives null for an index outside the current boxes, negative ones included, which pick_train
// relies on.
QPushButton* SubsequentTrainDialog::train_button(int entry) const {
    return entry >= 0 && static_cast<std::size_t>(entry) < entry_boxes.size()
               ? child_named<QPushButton>(entry_boxes[static_cast<std::size_t>(entry)], "train_button")
               : nullptr;
}

// The label is a child of the button, so it is searched for there; a missing button gives null.
QLabel* SubsequentTrainDialog::train_button_label(int entry) const {
    QPushButton* button = train_button(entry);
    return button ? button->findChild<QLabel*>(QStringLiteral("train_button_label")) : nullptr;
}

QComboBox* SubsequentTrainDialog::route_combo(int entry) const {
    return entry >= 0 && static_cast<std::size_t>(entry) < entry_boxes.size()
               ? child_named<QComboBox>(entry_boxes[static_cast<std::size_t>(entry)], "route_combo")
               : nullptr;
}

QComboBox* SubsequentTrainDialog::direction_combo(int entry) const {
    return entry >= 0 && static_cast<std::size_t>(entry) < entry_boxes.size()
               ? child_named<QComboBox>(entry_boxes[static_cast<std::size_t>(entry)], "direction_combo")
               : nullptr;
}

QPushButton* SubsequentTrainDialog::delete_button(int entry) const {
    return entry >= 0 && static_cast<std::size_t>(entry) < entry_boxes.size()
               ? child_named<QPushButton>(entry_boxes[static_cast<std::size_t>(entry)], "delete_button")
               : nullptr;
}
