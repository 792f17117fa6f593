// The actions of the timeline's item menus and double-clicks. Each runs at the
// next turn of the event loop with the ids and values its item gave, never
// touching the item, which the rebuild at its end destroys.

#include <QGraphicsView>
#include <QTimer>

#include "common/dialog_hooks.h"
#include "core/chart_time.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "previews/train_detail.h"
#include "timeline/add_deadhead_dialog.h"
#include "timeline/add_train_to_operation_dialog.h"
#include "timeline/scene.h"
#include "timeline/temporary_stabling_dialog.h"

using jsonutil::find_array;
using jsonutil::find_object;

namespace {

// An entry of a train's `operations` is either the bare operation id or an object holding it under
// `operation_id`; both forms are compared here, and an entry without a text id names no operation.
bool entry_names(const Json& entry, const std::string& op_id) {
    const Json* id = entry.is_string() ? &entry : jsonutil::find(entry, "operation_id");
    return id && id->is_string() && id->get_ref<const std::string&>() == op_id;
}

// "HH:MM:00" of a minute count (hours and minutes rounded down).
QString minutes_text(int minutes) {
    // Integer division truncates toward zero, so a negative count is rounded down by hand: -1
    // gives hour -1 and minute 59, -60 gives hour -1 and minute 0, and 125 gives 2 and 5. The
    // minutes thus stay within 0 to 59.
    const int hours = minutes >= 0 ? minutes / 60 : -((-minutes + 59) / 60);
    return time_text(hours, minutes - hours * 60);
}

bool ask(QWidget* parent, const QString& text) {
    const dialog_hooks::QuestionRequest question{parent, QStringLiteral("確認"), text,
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
    return dialog_hooks::question(question) == QMessageBox::Yes;
}

} // namespace

void TimelineScene::queue_action(std::function<void()> action) {
    // The scene is the timer's context object, so an action still waiting when the scene is
    // destroyed is dropped and does not run on a dead scene.
    QTimer::singleShot(0, this, std::move(action));
}

void TimelineScene::_open_train_preview(const std::string& route_id, const std::string& direction,
                                        const std::string& train_id) {
    if (!project)
        return;
    // The dialog's result is ignored and no _finish_edit follows, so the timeline is not rebuilt
    // and the project is not marked modified here.
    TrainDetailPreviewDialog dialog(main_window(), *project, route_id, direction, train_id);
    dialog_hooks::exec_dialog(dialog);
}

void TimelineScene::_exclude_train(const std::string& route_id, const std::string& direction,
                                   const std::string& train_id, const std::string& op_id) {
    if (!project || !diagram_id)
        return;
    if (!ask(main_window(), QStringLiteral("この列車を運用から除外しますか？\nこの操作で列車そのものが削除されることはありません。")))
        return;
    Json* d_train = project->find_diagram_train(route_id, *diagram_id, direction, train_id);
    Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    if (!ops)
        return;
    // Copied before the list is overwritten: the undo events and the lookup update below both need
    // the entries as they were.
    const Json old_ops = *ops;
    Json new_ops = Json::array();
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < old_ops.size(); ++i) {
        // Every matching entry goes, not just the first, and its index in the old list is kept;
        // the other entries keep their order.
        if (entry_names(old_ops[i], op_id))
            removed.push_back(i);
        else
            new_ops.push_back(old_ops[i]);
    }
    *ops = new_ops;
    (*d_train)["to_be_saved"] = true;
    if (history_manager && !removed.empty()) {
        // One removal per entry, the highest index first, as Delete records them.
        EventList events;
        // With entries A, B, A and A excluded, `removed` is 0, 2 and the events carry 2, then 0.
        // Taking out index 2 first leaves index 0 valid; the other order would shift the later
        // entry to 1.
        for (auto i = removed.rbegin(); i != removed.rend(); ++i)
            events.push_back(std::make_shared<RemoveTrainOperationEvent>(route_id, direction, train_id, *diagram_id,
                                                                         static_cast<int>(*i), old_ops[*i]));
        history_manager->push_events(std::move(events));
    }
    project->update_operation_train_lookup(*diagram_id, route_id, direction, train_id, old_ops, new_ops);
    _finish_edit();
}

void TimelineScene::_change_stabling(const std::string& op_id, const Json& record) {
    if (!project || !diagram_id)
        return;
    TemporaryStablingDialog dialog(main_window(), record);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    const Json values = dialog.get_data();
    // The dialog ran a loop of its own: the record is looked up afterwards.
    Json* diagram = find_object(project->diagrams, *diagram_id);
    Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    Json* op = operations ? find_object(*operations, op_id) : nullptr;
    Json* list = op ? find_array(*op, "temporary_stabling_events") : nullptr;
    const int found = list ? stabling_list::index_of(*list, record) : -1;
    if (found >= 0) {
        Json& stored = (*list)[static_cast<std::size_t>(found)];
        // `stored` refers into the list, so the old record is copied before the dialog's values
        // are written over it.
        const Json old_record = stored;
        for (const auto& [key, value] : values.items())
            stored[key] = value;
        // Copied before the sort, which moves elements: afterwards `stored` may refer to a
        // different record.
        const Json new_record = stored;
        stabling_list::sort_by_start_time(*list);
        // The event takes the place after sorting. If the record at 06:00 in a list of 06:00 and
        // 09:00 is changed to 10:00, it was found at 0 and the event carries 1.
        const int index = stabling_list::index_of(*list, new_record);
        if (history_manager)
            history_manager->push_events(
                {std::make_shared<ChangeTemporaryStablingEvent>(*diagram_id, op_id, index, old_record, new_record)});
    }
    // Reached also when the record was not found, so the timeline is redrawn from the document
    // either way. No train changed, so the grid is left alone.
    _finish_edit(false);
}

void TimelineScene::_delete_stabling(const std::string& op_id, const Json& record) {
    if (!project || !diagram_id)
        return;
    const QString location = QString::fromStdString(jsonutil::text_of(jsonutil::find(record, "stabled_location")));
    if (!ask(main_window(), QStringLiteral("この一時入庫(%1)を削除しますか？").arg(location)))
        return;
    Json* diagram = find_object(project->diagrams, *diagram_id);
    Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    Json* op = operations ? find_object(*operations, op_id) : nullptr;
    Json* list = op ? find_array(*op, "temporary_stabling_events") : nullptr;
    const int index = list ? stabling_list::index_of(*list, record) : -1;
    // The event carries the place the record had before the erase; a record no longer found is
    // skipped without an event.
    if (index >= 0) {
        list->erase(static_cast<std::size_t>(index));
        if (history_manager)
            history_manager->push_events(
                {std::make_shared<RemoveTemporaryStablingEvent>(*diagram_id, op_id, index, record)});
    }
    _finish_edit(false);
}

void TimelineScene::_add_stabling(const std::string& op_id, int start_m, int end_m) {
    if (!project || !diagram_id || !operation_exists(op_id))
        return;
    // std::nullopt means there is no record to edit; the two texts carry the bounds given by the
    // caller, so 545 and 600 are passed as the texts for 09:05 and 10:00.
    TemporaryStablingDialog dialog(main_window(), std::nullopt, minutes_text(start_m), minutes_text(end_m));
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    const Json record = dialog.get_data();
    Json* diagram = find_object(project->diagrams, *diagram_id);
    Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    Json* op = operations ? find_object(*operations, op_id) : nullptr;
    if (!op)
        return;
    // Indexing creates the key as null when the operation has none, and the test below turns that,
    // or any other non-array, into an empty list.
    Json& list = (*op)["temporary_stabling_events"];
    if (!list.is_array())
        list = Json::array();
    list.push_back(record);
    stabling_list::sort_by_start_time(list);
    const int index = stabling_list::index_of(list, record);
    if (history_manager)
        history_manager->push_events({std::make_shared<AddTemporaryStablingEvent>(*diagram_id, op_id, index, record)});
    _finish_edit(false);
}

void TimelineScene::_add_deadhead(const std::string& op_id, int start_m, int end_m) {
    if (!project || !diagram_id || !operation_exists(op_id))
        return;
    AddDeadheadDialog dialog(main_window(), project, *diagram_id, op_id, start_m, end_m, history_manager);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    _finish_edit();
}

void TimelineScene::_add_train_to_operation(const std::string& op_id, int start_m) {
    if (!project || !diagram_id || !operation_exists(op_id))
        return;
    AddTrainToOperationDialog dialog(main_window(), project, *diagram_id, op_id, start_m,
                                     prev_last_station_id(op_id, start_m), history_manager);
    if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
        return;
    _finish_edit();
}

// Looks through both directions of every route for trains of the shown diagram that work the
// operation, and keeps the station of the best end found so far. With `start_m` 600 and trains
// ending at 540, 580 and 610, the one ending at 580 gives the station.
std::optional<std::string> TimelineScene::prev_last_station_id(const std::string& op_id, int start_m) const {
    if (!project || !diagram_id)
        return std::nullopt;
    std::optional<std::string> station;
    std::optional<long long> latest;
    for (const auto& [route_id, route] : project->routes.items()) {
        (void)route_id;
        // The project's route map in its order, unlike the assignment list's routes_order.
        const Json* blocks = jsonutil::find_object(route, "trains_by_diagram");
        const Json* block = blocks ? jsonutil::find_object(*blocks, *diagram_id) : nullptr;
        if (!block)
            continue;
        for (const char* key : {"inbound_trains", "outbound_trains"}) {
            const Json* d_trains = jsonutil::find_object(*block, key);
            const Json* masters = jsonutil::find_object(route, key);
            if (!d_trains || !masters)
                continue;
            for (const auto& [train_id, d_train] : d_trains->items()) {
                const Json* ops_list = jsonutil::find(d_train, "operations");
                const std::vector<std::string> ops = ops_list ? operation_ids_of(*ops_list) : std::vector<std::string>();
                if (std::find(ops.begin(), ops.end(), op_id) == ops.end())
                    continue;
                const Json* m_train = jsonutil::find_object(*masters, train_id);
                const Json* stops = m_train ? jsonutil::find_array(*m_train, "stops") : nullptr;
                if (!stops || stops->empty())
                    continue;
                // The end is the latest of all arrival and departure times, not simply the last
                // stop's, so a last stop without times does not hide the train.
                std::optional<long long> end;
                for (const Json& stop : *stops)
                    for (const char* time_key : {"arrival_time", "departure_time"})
                        if (const auto m = chart_time::minutes_of(jsonutil::find(stop, time_key)))
                            end = end ? std::max(*end, *m) : *m;
                if (!end || *end > start_m)
                    continue;
                // Among equal ends the train visited last wins.
                if (latest && *end < *latest)
                    continue;
                latest = end;
                // Taken from the last stop even when it yields an empty id; an earlier train with
                // a known station is not used instead.
                station = stop_station_id(*project, stops->back());
            }
        }
    }
    // A last stop whose station cannot be told names no station: an empty id
    // would rank every other unresolvable start first.
    if (station && station->empty())
        return std::nullopt;
    return station;
}
