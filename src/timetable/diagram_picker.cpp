/*
 * Lets the user tick the diagrams that a set of trains runs in, and writes the ticks back to the
 * project. The dialog opens with the ticks of the first train, and nothing in the project changes
 * until OK. OK then compares each tick with the diagram's own train table and adds or removes the
 * train where the two differ. Every addition or removal also becomes an event, and the events
 * reach the history as one batch. The grid's model, found through the dialog's parent, supplies
 * that history and is told to refresh.
 */
#include "timetable/dialogs.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "timetable/model.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

// Gives nullptr for a null view, a widget that is no item view, or a view whose model is of
// another class, so callers must test the result.
TimetableModel* grid_model_of(QWidget* view) {
    auto* item_view = qobject_cast<QAbstractItemView*>(view);
    return item_view ? qobject_cast<TimetableModel*>(item_view->model()) : nullptr;
}

namespace {

// A null or non-array list holds nothing, and entries that are not strings never match.
bool holds_id(const Json* list, const std::string& id) {
    return list && list->is_array() && std::find(list->begin(), list->end(), Json(id)) != list->end();
}

// Gives the first match when an id occurs twice, and -1 when it is absent, so callers check the
// result before using it as an offset.
int position_in(const Json& list, const std::string& id) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// The arguments are moved into the members first, so the body must read the members; the
// underscored parameters are spent by then.
DiagramPicker::DiagramPicker(QWidget* parent, QuorelProject& project, std::vector<std::string> train_ids_,
                             std::string current_diagram_id_, std::string route_id_, std::string direction_)
    : QDialog(parent), train_ids(std::move(train_ids_)), current_diagram_id(std::move(current_diagram_id_)),
      route_id(std::move(route_id_)), direction(std::move(direction_)), m_project(project) {
    setWindowTitle(QStringLiteral("運転ダイヤの選択"));
    setFixedSize(320, 480);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("この列車が運転されるダイヤを選択してください:"), this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* boxes = new QWidget(scroll);
    auto* boxes_layout = new QVBoxLayout(boxes);
    boxes_layout->setAlignment(Qt::AlignTop);
    scroll->setWidget(boxes);
    layout->addWidget(scroll, 1);

    // Only the first train decides the opening ticks, yet OK applies them to every train. With A
    // in d1 and d2 but B only in d1, d2 opens ticked, and OK adds B to d2.
    const Json* shown = train_ids.empty() ? nullptr
                                          : project.find_master_train(route_id, direction, train_ids.front());
    const Json* member_of = shown ? find_array(*shown, "_diagram_ids") : nullptr;
    // Boxes follow the project's diagram order. An id without a diagram record still gets a box,
    // labelled with the id itself.
    for (const Json& id_value : project.diagrams_order) {
        if (!id_value.is_string())
            continue;
        const std::string& id = id_value.get_ref<const std::string&>();
        const Json* diagram = find_object(project.diagrams, id);
        const QString name = diagram && jsonutil::find(*diagram, "diagram_name") && !jsonutil::find(*diagram, "diagram_name")->is_null()
                                 ? QString::fromStdString(text_of(jsonutil::find(*diagram, "diagram_name")))
                                 : QString::fromStdString(id);
        // A name's "&" is no shortcut mark here.
        auto* box = new QCheckBox(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")), boxes);
        const QString background = colour_name_or(
            diagram ? QString::fromStdString(text_of(jsonutil::find(*diagram, "background_color"))) : QString(),
            QStringLiteral("#ffffff"));
        box->setStyleSheet(QStringLiteral("QCheckBox { font-size: 14px; background: %1; }").arg(background));
        box->setChecked(holds_id(member_of, id));
        // The diagram being viewed is ticked and locked, whatever the train's own list says; on_ok
        // passes over it when adding and removing.
        if (id == current_diagram_id) {
            box->setChecked(true);
            box->setEnabled(false);
        }
        boxes_layout->addWidget(box);
        checkboxes.emplace_back(id, box);
    }

    auto* buttons = new QHBoxLayout();
    select_all_button = new QPushButton(QStringLiteral("全て選択"), this);
    buttons->addWidget(select_all_button);
    buttons->addStretch();
    ok_button = new QPushButton(QStringLiteral("OK"), this);
    ok_button->setProperty("class", "ok_button");
    // Return confirms the ticks; the first button would tick every diagram.
    ok_button->setDefault(true);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    connect(select_all_button, &QPushButton::clicked, this, &DiagramPicker::select_all);
    connect(ok_button, &QPushButton::clicked, this, &DiagramPicker::on_ok);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// The disabled box is the current diagram's, which is ticked already.
void DiagramPicker::select_all() {
    for (auto& [id, box] : checkboxes)
        if (box->isEnabled())
            box->setChecked(true);
}

void DiagramPicker::on_ok() {
    // Without the route there is nothing to edit, so the dialog closes as accepted.
    Json* route = find_object(m_project.routes, route_id);
    if (!route) {
        accept();
        return;
    }
    const std::string train_key = direction_train_key(direction);
    const std::string order_key = direction_order_key(direction);
    EventList events;
    bool changed = false;
    for (const std::string& id : train_ids) {
        Json* m_train = m_project.find_master_train(route_id, direction, id);
        if (!m_train)
            continue;
        // Confirming turns a placeholder in the current diagram into a train to be saved. This
        // adds no event, so `changed` alone carries it to the refresh at the end.
        if (Json* here = m_project.find_diagram_train(route_id, current_diagram_id, direction, id);
            here && is_placeholder_train(*here)) {
            (*here)["to_be_saved"] = true;
            changed = true;
        }
        for (const auto& [diagram_id, box] : checkboxes) {
            if (diagram_id == current_diagram_id)
                continue;
            // A diagram lacking this route's block, its train table or its order list is skipped,
            // whatever its tick.
            Json* blocks = find_object(*route, "trains_by_diagram");
            Json* block = blocks ? find_object(*blocks, diagram_id) : nullptr;
            Json* d_trains = block ? find_object(*block, train_key) : nullptr;
            Json* order = block ? find_array(*block, order_key) : nullptr;
            if (!d_trains || !order)
                continue;
            // Presence comes from the diagram's table, not from "_diagram_ids". When tick and
            // table agree, neither branch runs.
            const bool present = find_object(*d_trains, id) != nullptr;
            if (box->isChecked() && !present) {
                // The new entry starts bare: no operations, car count, destination or links are
                // taken over from the current diagram.
                Json d_train = Json::object();
                d_train["train_id"] = id;
                d_train["operations"] = Json::array();
                d_train["car_count"] = nullptr;
                d_train["destination"] = nullptr;
                d_train["subsequent_trains"] = Json::array();
                d_train["to_be_saved"] = true;
                // Before the placeholders the diagram's grid left at its end.
                std::size_t at = order->size();
                // With the order [a, b, p1, p2], where p1 is the first placeholder, `at` becomes 2
                // and the result is [a, b, id, p1, p2]. Without placeholders the train goes last.
                for (std::size_t i = 0; i < order->size(); ++i) {
                    const Json& other = (*order)[i];
                    const Json* d = other.is_string() ? find_object(*d_trains, other.get_ref<const std::string&>())
                                                      : nullptr;
                    if (d && is_placeholder_train(*d)) {
                        at = i;
                        break;
                    }
                }
                (*d_trains)[id] = d_train;
                order->insert(order->begin() + static_cast<std::ptrdiff_t>(at), Json(id));
                // Indexing creates a null entry when the key is missing, which the check below
                // turns into an empty list.
                Json& ids = (*m_train)["_diagram_ids"];
                if (!ids.is_array())
                    ids = Json::array();
                if (!holds_id(&ids, diagram_id))
                    ids.push_back(diagram_id);
                events.push_back(std::make_shared<AddTrainDiagramEvent>(route_id, direction, id, diagram_id,
                                                                        static_cast<int>(at), d_train));
            } else if (!box->isChecked() && present) {
                // The entry is copied before it is erased, because the link removal, the operation
                // lookup and the event all still need its contents.
                const Json copy = d_trains->at(id);
                // The position must be read before the id leaves the order, as the event records
                // it; an id missing from the order is recorded at 0.
                const int at = std::max(0, position_in(*order, id));
                if (const int found = position_in(*order, id); found >= 0)
                    order->erase(order->begin() + found);
                d_trains->erase(id);
                if (Json* ids = find_array(*m_train, "_diagram_ids"))
                    if (const int found = position_in(*ids, diagram_id); found >= 0)
                        ids->erase(ids->begin() + found);
                if (const Json* subs = find_array(copy, "subsequent_trains"))
                    for (const Json& sub : *subs)
                        m_project.remove_subsequent_link(route_id, direction, id, sub);
                // The lookup receives the operations the train had here beside an empty list,
                // since its entry is gone. A missing list counts as empty.
                const Json* ops = jsonutil::find(copy, "operations");
                m_project.update_operation_train_lookup(diagram_id, route_id, direction, id,
                                                        ops ? *ops : Json::array(), Json::array());
                events.push_back(
                    std::make_shared<RemoveTrainDiagramEvent>(route_id, direction, id, diagram_id, at, copy));
            }
        }
        // Additions were appended, so the list is put back in project order. With diagrams d1, d2,
        // d3, the list [d3, d1] has ranks 2 and 0 and becomes [d1, d3]. Unknown ids rank 999 and
        // keep their relative order.
        if (Json* ids = find_array(*m_train, "_diagram_ids")) {
            auto rank = [this](const Json& d) {
                const int p = d.is_string() ? position_in(m_project.diagrams_order, d.get<std::string>()) : -1;
                return p < 0 ? 999 : p;
            };
            auto& list = ids->get_ref<Json::array_t&>();
            std::stable_sort(list.begin(), list.end(),
                             [&rank](const Json& a, const Json& b) { return rank(a) < rank(b); });
        }
    }
    // Must be worked out before the events are moved into the history below.
    changed = changed || !events.empty();
    TimetableModel* model = grid_model_of(parentWidget());
    if (!events.empty() && model && model->history_manager)
        model->history_manager->push_events(std::move(events));
    // One signal covers all trains, and its invalid indexes name no particular cells.
    if (changed && model)
        Q_EMIT model->dataChanged(QModelIndex(), QModelIndex(), {});
    accept();
}
