// The timeline's selection, moves, deletion and the redraw after undo and redo.

#include <algorithm>
#include <unordered_set>

#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

#include "common/gui_utils.h"
#include "common/project_window.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "timeline/drag_controller.h"
#include "timeline/items.h"
#include "timeline/scene.h"
#include "timetable/model.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;

namespace {

// Gives the id value in either form of an entry, a bare text or an object's `operation_id`. The
// result may be null or not a text, so callers test both before reading it.
const Json* entry_id(const Json& entry) {
    return entry.is_string() ? &entry : find(entry, "operation_id");
}

bool entry_is(const Json& entry, const std::string& op_id) {
    const Json* id = entry_id(entry);
    return id && id->is_string() && id->get_ref<const std::string&>() == op_id;
}

bool names_operation(const Json& ops, const std::string& op_id) {
    return std::any_of(ops.begin(), ops.end(), [&op_id](const Json& e) { return entry_is(e, op_id); });
}

// The strict comparison makes the spans half-open: 600 to 660 and 660 to 700 give 660 < 660 and do
// not overlap, while 600 to 660 and 650 to 700 give 650 < 660 and do. Items that merely touch are
// therefore not exchanged.
bool overlaps(const TimelineRectItem* a, const TimelineRectItem* b) {
    return std::max(a->span_start(), b->span_start()) < std::min(a->span_end(), b->span_end());
}

} // namespace

namespace stabling_list {

int index_of(const Json& list, const Json& record) {
    if (!list.is_array())
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (jsonutil::equal_by_value(list[i], record))
            return static_cast<int>(i);
    return -1;
}

void sort_by_start_time(Json& list) {
    if (!list.is_array())
        return;
    auto& elements = list.get_ref<Json::array_t&>();
    // Stable, so a record appended before the call lands behind those with the same start time.
    // Being a text comparison, it agrees with clock order only for equally padded texts: "09:00"
    // comes before "10:00", but "9:00" would come after it.
    std::stable_sort(elements.begin(), elements.end(), [](const Json& a, const Json& b) {
        return jsonutil::text_of(find(a, "start_time")) < jsonutil::text_of(find(b, "start_time"));
    });
}

} // namespace stabling_list

// ---------------------------------------------------------------------------
// Selection

void TimelineScene::select(TimelineRectItem* item) {
    // The item's flag and `selected_items` have to agree; this test keeps an item from entering
    // the list twice, which a Shift range over items already selected would otherwise cause.
    if (item->is_timeline_selected())
        return;
    item->set_timeline_selected(true);
    selected_items.push_back(item);
}

// Touches every selected item, so it has to run while they still exist, before any redraw that
// deletes them.
void TimelineScene::clear_timeline_selection() {
    for (TimelineRectItem* item : selected_items)
        item->set_timeline_selected(false);
    selected_items.clear();
}

void TimelineScene::refuse_cross_operation_selection() {
    clear_timeline_selection();
    const QList<QGraphicsView*> shown_in = views();
    message_hooks::show_message(message_hooks::Icon::Information, shown_in.isEmpty() ? nullptr : shown_in.first(),
                                QStringLiteral("情報"), QStringLiteral("複数の車両運用に跨って選択することはできません"));
}

// Ctrl toggles one item, Shift extends a range, and a plain press selects one item. Each path
// keeps the selection within one operation; a press that would break this is refused and does not
// reach the drag controller, while the others end there.
void TimelineScene::handle_item_mouse_press(TimelineRectItem* item, QGraphicsSceneMouseEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // False for an empty selection, which any operation may start; the first item speaks for all
    // because the selection stays within one operation.
    const bool other_operation = !selected_items.empty() && item->operation_id != selected_items.front()->operation_id;
    if (modifiers & Qt::ControlModifier) {
        if (item->is_timeline_selected()) {
            item->set_timeline_selected(false);
            std::erase(selected_items, item);
        } else if (other_operation) {
            drag_controller->reset();
            refuse_cross_operation_selection();
            return;
        } else {
            select(item);
        }
    } else if (modifiers & Qt::ShiftModifier) {
        if (selected_items.empty()) {
            select(item);
        } else if (other_operation) {
            drag_controller->reset();
            refuse_cross_operation_selection();
            return;
        } else {
            // The row comes ordered by time, so positions in it make a range. With items 1 and 2
            // selected, a press on 4 selects 1 to 4, and a press on 0 selects 0 to 2. Shift only
            // adds and fills gaps; it does not deselect.
            const std::vector<TimelineRectItem*> row = get_row_rect_items(selected_items.front()->operation_id);
            const auto pressed = std::find(row.begin(), row.end(), item);
            std::optional<std::size_t> lo, hi;
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (!row[i]->is_timeline_selected())
                    continue;
                lo = lo ? std::min(*lo, i) : i;
                hi = hi ? std::max(*hi, i) : i;
            }
            if (lo && pressed != row.end()) {
                const std::size_t p = static_cast<std::size_t>(pressed - row.begin());
                for (std::size_t i = std::min(*lo, p); i <= std::max(*hi, p); ++i)
                    select(row[i]);
            } else {
                select(item);
            }
        }
    } else if (!item->is_timeline_selected()) {
        // A plain press on an item already selected skips this and keeps the whole selection, so
        // several items can be dragged together.
        clear_timeline_selection();
        select(item);
    }
    drag_controller->handle_mouse_press(item, event);
}

void TimelineScene::handle_rubber_band_selection(const QList<QGraphicsItem*>& items) {
    std::vector<TimelineRectItem*> picked;
    // The type test is what makes the cast valid: the list may also hold marks, texts and blank
    // spaces, which are not selectable.
    for (QGraphicsItem* item : items)
        if (item->type() == TrainTimelineItem::Type || item->type() == TemporaryStablingItem::Type)
            picked.push_back(static_cast<TimelineRectItem*>(item));
    clear_timeline_selection();
    if (picked.empty())
        return;
    const std::string& op_id = picked.front()->operation_id;
    if (std::any_of(picked.begin(), picked.end(), [&op_id](const TimelineRectItem* i) { return i->operation_id != op_id; })) {
        refuse_cross_operation_selection();
        return;
    }
    for (TimelineRectItem* item : picked)
        select(item);
}

// ---------------------------------------------------------------------------
// Closing steps

void TimelineScene::_finish_edit(bool reload_grid) {
    // Must come before refresh(), which destroys the items that `selected_items` points to.
    clear_timeline_selection();
    refresh();
    const QList<QGraphicsView*> shown_in = views();
    if (shown_in.isEmpty())
        return;
    ProjectWindow* window = project_window_of(shown_in.first());
    if (!window)
        return;
    if (reload_grid) {
        if (TimetableModel* model = window->shown_timetable_model())
            model->update_data(model->route_id, model->diagram_id, model->direction);
    }
    window->set_modified(true);
}

// ---------------------------------------------------------------------------
// Moves

bool TimelineScene::operation_exists(const std::string& op_id) const {
    if (!project || !diagram_id)
        return false;
    // A group can list an operation that the diagram does not hold, so its id being in a row does
    // not prove that a record exists.
    const Json* diagram = find_object(project->diagrams, *diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    return operations && find_object(*operations, op_id);
}

// Tests the document, not just the item, since the record may have changed after the item was
// drawn. Callers must have checked `project` and `diagram_id`, which are dereferenced here without
// a test.
bool TimelineScene::can_move(const TimelineRectItem* item, const std::string& from, const std::string& to) const {
    if (item->type() == TrainTimelineItem::Type) {
        const auto* train = static_cast<const TrainTimelineItem*>(item);
        const Json* d_train = project->find_diagram_train(train->route_id, *diagram_id, train->direction(), train->train_id);
        const Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
        // A train that already works the other operation (coupled) stays as it is:
        // rewriting its entries would double one operation and lose the other.
        return ops && names_operation(*ops, from) && !names_operation(*ops, to);
    }
    const auto* box = static_cast<const TemporaryStablingItem*>(item);
    const Json* diagram = find_object(project->diagrams, *diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    const Json* op = operations ? find_object(*operations, from) : nullptr;
    const Json* list = op ? find_array(*op, "temporary_stabling_events") : nullptr;
    return list && stabling_list::index_of(*list, box->event_data) >= 0;
}

// Renames the operation in the train's entries and leaves their number and order alone. Moving
// from B to C, a bare "A" followed by an object for B becomes "A" followed by the same object for
// C.
void TimelineScene::move_train(const TrainTimelineItem& item, const std::string& from, const std::string& to,
                               EventList& events) {
    const std::string direction = item.direction();
    Json* d_train = project->find_diagram_train(item.route_id, *diagram_id, direction, item.train_id);
    Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    if (!ops)
        return;
    const Json old_ops = *ops;
    Json new_ops = Json::array();
    for (const Json& entry : old_ops) {
        if (!entry_is(entry, from)) {
            new_ops.push_back(entry);
        } else if (entry.is_string()) {
            new_ops.push_back(to);
        } else {
            Json moved = entry;
            moved["operation_id"] = to;
            new_ops.push_back(std::move(moved));
        }
    }
    (*d_train)["operations"] = new_ops;
    (*d_train)["to_be_saved"] = true;
    events.push_back(std::make_shared<ChangeTrainOperationEvent>(item.route_id, direction, item.train_id, *diagram_id,
                                                                 old_ops, new_ops));
    project->update_operation_train_lookup(*diagram_id, item.route_id, direction, item.train_id, old_ops, new_ops);
}

void TimelineScene::move_stabling(const Json& record, const std::string& from, const std::string& to,
                                  EventList& events) {
    Json* diagram = find_object(project->diagrams, *diagram_id);
    Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    Json* source = operations ? find_object(*operations, from) : nullptr;
    Json* target = operations ? find_object(*operations, to) : nullptr;
    Json* source_list = source ? find_array(*source, "temporary_stabling_events") : nullptr;
    // Both ends are checked before anything is removed; erasing first and then finding no target
    // would lose the record.
    if (!target || !source_list)
        return;
    const int index = stabling_list::index_of(*source_list, record);
    // A record that is no longer where the box says is left alone: adding a
    // copy to the target would make a record from nothing.
    if (index < 0)
        return;
    source_list->erase(static_cast<std::size_t>(index));
    // Two events describe the move, in the order the changes happen: the removal carries the index
    // before the erase, the addition the index after the target's sort.
    events.push_back(std::make_shared<RemoveTemporaryStablingEvent>(*diagram_id, from, index, record));
    Json& target_list = (*target)["temporary_stabling_events"];
    if (!target_list.is_array())
        target_list = Json::array();
    target_list.push_back(record);
    stabling_list::sort_by_start_time(target_list);
    events.push_back(std::make_shared<AddTemporaryStablingEvent>(*diagram_id, to,
                                                                 stabling_list::index_of(target_list, record), record));
}

void TimelineScene::move_selected_items(int row_delta) {
    if (selected_items.empty() || !project || !diagram_id || !operation_group_id)
        return;
    const std::vector<std::string> rows = group_operation_ids();
    const std::string source = selected_items.front()->operation_id;
    const auto at = std::find(rows.begin(), rows.end(), source);
    if (at == rows.end())
        return;
    // Signed arithmetic lets a move above the first row come out negative: from row 0 by -1 gives
    // -1 and the move is dropped. With three rows, row 2 by 1 gives 3 and is dropped too.
    const long long target_idx = (at - rows.begin()) + static_cast<long long>(row_delta);
    if (target_idx < 0 || target_idx >= static_cast<long long>(rows.size()))
        return;
    const std::string target = rows[static_cast<std::size_t>(target_idx)];
    // An operation the diagram lacks has nowhere to keep a stabling record, and
    // a train naming it could not be redone.
    if (target == source || !operation_exists(target))
        return;

    // Selected items that cannot go are left where they are, without a message; the rest still
    // move.
    std::vector<TimelineRectItem*> moving;
    for (TimelineRectItem* item : selected_items)
        if (can_move(item, source, target))
            moving.push_back(item);
    // Target items that overlap a moving one go the other way. The search in `exchanged` keeps an
    // item crossed by two moving ones from being listed twice, and one that cannot go back stays
    // in the target row.
    std::vector<TimelineRectItem*> exchanged;
    const std::vector<TimelineRectItem*> target_items = get_row_rect_items(target);
    for (TimelineRectItem* mine : moving)
        for (TimelineRectItem* theirs : target_items)
            if (overlaps(mine, theirs) && std::find(exchanged.begin(), exchanged.end(), theirs) == exchanged.end() &&
                can_move(theirs, target, source))
                exchanged.push_back(theirs);

    if (!exchanged.empty()) {
        // The exchange brings items into the source row, so that operation needs a record as well;
        // a one-way move does not ask for it.
        if (!operation_exists(source))
            return;
        if (!ask_yes_no(main_window(), QStringLiteral("確認"),
                        QStringLiteral("移動先の運用には同じ時間に別の列車・一時入庫が登録されています。\n"
                                       "移動元の運用と列車・一時入庫を入れ替えますか？")))
            return;
    }

    // Everything to move is taken from the items before either list changes.
    struct Move {
        // Null marks a stabling period, whose copy is then in `record`; for a train `record` stays
        // null.
        const TrainTimelineItem* train;
        Json record;
    };
    auto plan = [](const std::vector<TimelineRectItem*>& items) {
        std::vector<Move> out;
        for (const TimelineRectItem* item : items) {
            if (item->type() == TrainTimelineItem::Type)
                out.push_back({static_cast<const TrainTimelineItem*>(item), Json()});
            else
                out.push_back({nullptr, static_cast<const TemporaryStablingItem*>(item)->event_data});
        }
        return out;
    };
    // Both directions are planned before the first write, so the backward moves cannot pick up
    // what has just arrived in the target.
    const std::vector<Move> forward = plan(moving);
    const std::vector<Move> backward = plan(exchanged);

    EventList events;
    // The item pointers in the plan remain usable here because the rows are redrawn only by
    // _finish_edit at the end.
    for (const Move& m : forward) {
        if (m.train)
            move_train(*m.train, source, target, events);
        else
            move_stabling(m.record, source, target, events);
    }
    for (const Move& m : backward) {
        if (m.train)
            move_train(*m.train, target, source, events);
        else
            move_stabling(m.record, target, source, events);
    }
    if (history_manager && !events.empty())
        history_manager->push_events(std::move(events));
    _finish_edit();
}

// ---------------------------------------------------------------------------
// Delete

bool TimelineScene::take_train_off_operation(const std::string& route_id, const std::string& direction,
                                             const std::string& train_id, const std::string& op_id,
                                             EventList& events) {
    Json* d_train = project->find_diagram_train(route_id, *diagram_id, direction, train_id);
    Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
    if (!ops)
        return false;
    const Json old_ops = *ops;
    Json new_ops = Json::array();
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < old_ops.size(); ++i) {
        if (entry_is(old_ops[i], op_id))
            removed.push_back(i);
        else
            new_ops.push_back(old_ops[i]);
    }
    *ops = new_ops;
    (*d_train)["to_be_saved"] = true;
    if (removed.empty())
        return true;
    // Highest index first, so that each recorded index is still right after the removals before
    // it: matches at 1 and 3 are recorded as 3, then 1.
    for (auto i = removed.rbegin(); i != removed.rend(); ++i)
        events.push_back(std::make_shared<RemoveTrainOperationEvent>(route_id, direction, train_id, *diagram_id,
                                                                     static_cast<int>(*i), old_ops[*i]));
    project->update_operation_train_lookup(*diagram_id, route_id, direction, train_id, old_ops, new_ops);
    return true;
}

void TimelineScene::delete_selected_items() {
    if (selected_items.empty() || !project || !diagram_id)
        return;
    if (!ask_yes_no(main_window(), QStringLiteral("確認"),
                    QStringLiteral("選択されている %1 件の列車・一時入庫を運用表から除外しますか？")
                        .arg(selected_items.size())))
        return;

    // Ids and records are copied out of the items, so the loop that edits needs no item.
    // `is_train` tells which fields are filled: the three ids for a train, `record` for a stabling
    // period.
    struct Removal {
        std::string route_id, direction, train_id;
        Json record;
        bool is_train;
    };
    std::vector<Removal> removals;
    std::vector<std::string> op_ids;
    for (const TimelineRectItem* item : selected_items) {
        op_ids.push_back(item->operation_id);
        if (item->type() == TrainTimelineItem::Type) {
            const auto* t = static_cast<const TrainTimelineItem*>(item);
            removals.push_back({t->route_id, t->direction(), t->train_id, Json(), true});
        } else {
            removals.push_back({{}, {}, {}, static_cast<const TemporaryStablingItem*>(item)->event_data, false});
        }
    }

    EventList events;
    for (std::size_t n = 0; n < removals.size(); ++n) {
        const Removal& r = removals[n];
        const std::string& op_id = op_ids[n];
        if (r.is_train) {
            take_train_off_operation(r.route_id, r.direction, r.train_id, op_id, events);
        } else {
            Json* diagram = find_object(project->diagrams, *diagram_id);
            Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
            Json* op = operations ? find_object(*operations, op_id) : nullptr;
            Json* list = op ? find_array(*op, "temporary_stabling_events") : nullptr;
            // Searched anew for each removal because earlier erases shift the list: when the
            // records at 0 and 1 are deleted in that order, the second is found at 0, and that is
            // the index its event carries.
            const int index = list ? stabling_list::index_of(*list, r.record) : -1;
            if (index < 0)
                continue;
            list->erase(static_cast<std::size_t>(index));
            events.push_back(std::make_shared<RemoveTemporaryStablingEvent>(*diagram_id, op_id, index, r.record));
        }
    }
    if (history_manager && !events.empty())
        history_manager->push_events(std::move(events));
    _finish_edit();
}

// ---------------------------------------------------------------------------
// Undo and redo

std::vector<std::string> TimelineScene::_find_op_ids_for_train(const std::string& train_id) const {
    // An id is added once per entry that names it, so repeats are possible; _on_history_changed
    // gathers them in a set.
    std::vector<std::string> ids;
    if (!project || !diagram_id)
        return ids;
    for (const auto& [route_id, route] : project->routes.items()) {
        (void)route_id;
        const Json* blocks = find_object(route, "trains_by_diagram");
        const Json* block = blocks ? find_object(*blocks, *diagram_id) : nullptr;
        if (!block)
            continue;
        for (const char* key : {"inbound_trains", "outbound_trains"}) {
            const Json* d_trains = find_object(*block, key);
            const Json* d_train = d_trains ? find_object(*d_trains, train_id) : nullptr;
            const Json* ops = d_train ? find_array(*d_train, "operations") : nullptr;
            if (!ops)
                continue;
            for (const Json& entry : *ops)
                if (const Json* id = entry_id(entry); jsonutil::is_nonempty_str(id))
                    ids.push_back(id->get<std::string>());
        }
    }
    return ids;
}

void TimelineScene::_on_history_changed(const EventList& events) {
    if (!project || !diagram_id || !operation_group_id)
        return;
    const std::vector<std::string> rows = group_operation_ids();
    // Ids of operations outside the shown group are dropped by `add`, as they have no row to
    // redraw.
    const std::unordered_set<std::string> in_group(rows.begin(), rows.end());
    std::unordered_set<std::string> affected;
    auto add = [&](const std::string& id) {
        if (in_group.count(id))
            affected.insert(id);
    };
    auto add_entries = [&](const Json& ops) {
        if (ops.is_array())
            for (const Json& entry : ops)
                if (const Json* id = entry_id(entry); id && id->is_string())
                    add(id->get_ref<const std::string&>());
    };
    for (const std::shared_ptr<EditEvent>& event : events) {
        if (const auto* stabling = dynamic_cast<const BaseTemporaryStablingEvent*>(event.get())) {
            add(stabling->operation_id);
        } else if (const auto* change = dynamic_cast<const ChangeTrainOperationEvent*>(event.get())) {
            // The old and the new list both count: the row that lost the train and the row that
            // gained it need redrawing.
            add_entries(change->old_operations);
            add_entries(change->new_operations);
        } else if (const auto* train = dynamic_cast<const BaseEvent*>(event.get())) {
            // The event's own operation is read because the train may no longer name it, as after
            // redoing a removal; the search by train id would then miss that row.
            if (const auto* added = dynamic_cast<const AddTrainOperationEvent*>(train))
                add_entries(Json::array({added->operation}));
            else if (const auto* removed = dynamic_cast<const RemoveTrainOperationEvent*>(train))
                add_entries(Json::array({removed->operation}));
            // Rows of every operation the train works now are added, so a coupled train is redrawn
            // in each.
            for (const std::string& id : _find_op_ids_for_train(train->train_id))
                add(id);
        }
    }
    // Also the case when the events concern only other groups; the whole timeline is then rebuilt.
    if (affected.empty()) {
        refresh();
        return;
    }
    const KilometreMap kilometres = build_kilometre_map(*project);
    // Walking the rows rather than the set gives each redraw its row index, and erase() returns 0
    // for a row that is not affected. With rows A, B, C and C affected, only index 2 is redrawn.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (affected.erase(rows[i]))
            redraw_row(rows[i], static_cast<int>(i), kilometres);
}
