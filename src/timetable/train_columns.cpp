/*
 * Adds, splits and deletes train columns of the route, diagram and direction a model shows,
 * changing the project's JSON in place. A train is stored twice over: one master record per route
 * and direction holds its stops, and a diagram record stands in each diagram that runs it, with
 * its id in that diagram's column order. The operations keep these in step with the operation
 * lookup and the links between trains, and gather events along the way. They end in finish(), so
 * the data must be complete before that call.
 */
#include "timetable/dialogs.h"

#include <algorithm>

#include "common/gui_utils.h"
#include "core/chart_time.h"
#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timetable/model.h"
#include "timetable/model_internal.h"
#include "timetable/train_column_frame.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_empty;
using jsonutil::text_of;
using timetable_model::ensure_member;
using timetable_model::is_timed;
using timetable_model::stop_idx_of;

namespace train_column_frame {

// The diagram's train map and the route's master map share one key but sit at different depths:
// the first inside trains_by_diagram and the diagram's block, the second directly on the route.
// Containers made before a later one fails stay in the route.
std::optional<Containers> ensure_containers(Json& route, const std::string& diagram_id, const std::string& direction) {
    Json* blocks = ensure_member(route, "trains_by_diagram", Json::value_t::object);
    Json* block = blocks ? ensure_member(*blocks, diagram_id, Json::value_t::object) : nullptr;
    Json* d_trains = block ? ensure_member(*block, direction_train_key(direction), Json::value_t::object) : nullptr;
    Json* order = block ? ensure_member(*block, direction_order_key(direction), Json::value_t::array) : nullptr;
    Json* masters = ensure_member(route, direction_train_key(direction), Json::value_t::object);
    if (!d_trains || !order || !masters)
        return std::nullopt;
    return Containers{d_trains, order, masters};
}

// Entries that are not text never match but still count, so the result can be used directly as an
// index for inserting or erasing. With duplicates the first one wins.
std::optional<std::size_t> position_in(const Json& order, const std::string& id) {
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i].is_string() && order[i].get_ref<const std::string&>() == id)
            return i;
    return std::nullopt;
}

// The order must already be an array, since get_ref throws on another type. Position 9 in a list
// of three entries inserts at 3.
void insert_id(Json& order, std::size_t position, const std::string& id) {
    auto& list = order.get_ref<Json::array_t&>();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(position, list.size())), Json(id));
}

// Callers have changed the project data before this, so the events record work already done;
// without a history the change stays but cannot be undone through it.
void finish(TimetableModel& model, EventList events) {
    if (!events.empty() && model.history_manager)
        model.history_manager->push_events(std::move(events));
    model.update_data(model.route_id, model.diagram_id, model.direction);
    Q_EMIT model.dataChanged(QModelIndex(), QModelIndex(), {});
}

} // namespace train_column_frame

using namespace train_column_frame;

namespace {

// Callers dereference the project, the route id and the diagram id without further checks once
// this holds.
bool shows_route_and_diagram(const TimetableModel& model) {
    return model.project && model.route_id && model.diagram_id;
}

// Clears times of the stops of a copy and leaves out those without any time.
// `cut(stop_idx, stop)` clears what the stop loses.
template <class Cut>
Json cut_stops(const Json& stops, Cut cut) {
    Json kept = Json::array();
    for (const Json& original : stops) {
        Json stop = original;
        // A stop without an index is passed as -1 and so lies before every split point: in a split
        // at 3 it stays with the first half and is emptied in the second.
        if (stop.is_object())
            cut(stop_idx_of(stop).value_or(-1), stop);
        if (stop.is_object() && is_timed(stop))
            kept.push_back(std::move(stop));
    }
    return kept;
}

// The diagrams of the project, in their order, whose block of the route
// holds a diagram train of the train in the direction.
std::vector<std::string> diagrams_holding(const QuorelProject& project, const Json& route, const std::string& key,
                                          const std::string& train_id, bool real_only) {
    // Only diagrams named in the project's order list are found. A diagram that has a block but is
    // missing from that list is not reported, which delete_trains makes up for itself.
    std::vector<std::string> out;
    const Json* blocks = find_object(route, "trains_by_diagram");
    if (!blocks)
        return out;
    for (const Json& diagram_id : project.diagrams_order) {
        if (!diagram_id.is_string())
            continue;
        const Json* block = find_object(*blocks, diagram_id.get_ref<const std::string&>());
        const Json* d_trains = block ? find_object(*block, key) : nullptr;
        const Json* d_train = d_trains ? find_object(*d_trains, train_id) : nullptr;
        if (d_train && (!real_only || !is_placeholder_train(*d_train)))
            out.push_back(diagram_id.get<std::string>());
    }
    return out;
}

} // namespace

std::string _generate_unique_train_id(const Json& existing_ids, const Json* more_ids) {
    return TimetableModel::unique_train_id(existing_ids, more_ids);
}

// --- Adding -------------------------------------------------------------------

void add_empty_trains(TimetableModel& model, const std::vector<int>& cols, const QString& side) {
    // Adds as many empty trains as there are selected columns, in one block beside the selection.
    // Each gets a diagram record and a master record.
    if (!shows_route_and_diagram(model) || cols.empty())
        return;
    Json* route = find_object(model.project->routes, *model.route_id);
    if (!route)
        return;
    const std::optional<Containers> c = ensure_containers(*route, *model.diagram_id, model.direction);
    if (!c)
        return;
    const auto [lowest, highest] = std::minmax_element(cols.begin(), cols.end());
    // With columns 2 and 4 selected, "left" gives 2 and any other side gives 5. The clamp keeps
    // the point within the order list, whose length can differ from what the column numbers
    // suggest.
    const long long wanted = side == QStringLiteral("left") ? *lowest : static_cast<long long>(*highest) + 1;
    const std::size_t point = static_cast<std::size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(c->order->size())));

    EventList events;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // The id is made after the previous train was stored, so it also differs from the ids
        // given earlier in this loop. Both maps are checked, as either may hold an id the other
        // lacks.
        const std::string id = _generate_unique_train_id(*c->masters, c->d_trains);
        Json d_train = TimetableModel::empty_diagram_train(id, true);
        Json m_train = TimetableModel::empty_master_train(*model.diagram_id);
        (*c->d_trains)[id] = d_train;
        (*c->masters)[id] = m_train;
        insert_id(*c->order, point + i, id);
        // The stored records were copied above, so the event can take the local ones. Its position
        // is the place in the list at this moment: two trains added at point 5 record 5 and 6.
        events.push_back(std::make_shared<AddTrainEvent>(*model.route_id, model.direction, id, *model.diagram_id,
                                                         static_cast<int>(point + i), std::move(d_train),
                                                         std::move(m_train)));
    }
    finish(model, std::move(events));
}

// --- Splitting ----------------------------------------------------------------

void split_train_at_cell(QWidget* parent, TimetableModel& model, const QModelIndex& index) {
    // Splits a train at the stop under the cell: the existing train keeps the part up to it, and a
    // new train takes the part from it on. The split applies to every listed diagram that holds a
    // real record of the train, because the stops sit in the one master record they share.
    if (!index.isValid() || !shows_route_and_diagram(model))
        return;
    const StationRow* row = model.station_row_at(index.row());
    const std::string* id_at = model.train_id_at(index.column());
    if (!row || !id_at || index.column() >= model.columnCount() || row->stop_idx < 0 ||
        static_cast<std::size_t>(row->stop_idx) >= model.full_stop_configs.size())
        return;
    QuorelProject& project = *model.project;
    Json* route = find_object(project.routes, *model.route_id);
    if (!route)
        return;
    const std::string route_id = *model.route_id;
    const std::string direction = model.direction;
    const std::string train_id = *id_at;
    const std::string& key = direction_train_key(direction);
    Json* masters = find_object(*route, key);
    Json* m_train = masters ? find_object(*masters, train_id) : nullptr;
    if (!m_train || !project.find_diagram_train(route_id, *model.diagram_id, direction, train_id))
        return;
    // Placeholder records are no trains: they are neither split nor given a half.
    const std::vector<std::string> diagrams = diagrams_holding(project, *route, key, train_id, true);
    if (diagrams.empty())
        return;

    const int p = row->stop_idx;
    const StopConfig& config = model.full_stop_configs[static_cast<std::size_t>(p)];
    const std::string& entry = config.station_entry_id;
    // The station id is needed only for the name in the question; a configuration without one is
    // resolved through its entry.
    std::string station_id = config.station_id;
    if (station_id.empty())
        station_id = jsonutil::str_or(project.station_entry_to_station_id, entry);

    static const Json no_stops = Json::array();
    const Json* stops_now = find_array(*m_train, "stops");
    const Json& stops = stops_now ? *stops_now : no_stops;
    const Json* stop_at_p = nullptr;
    for (const Json& s : stops)
        if (stop_idx_of(s) == p) {
            stop_at_p = &s;
            break;
        }
    // The cell's own row decides which time must be filled in: an arrival row needs the arrival,
    // any other row the departure. A train with no stop record at this index is refused the same
    // way.
    if (!stop_at_p || is_empty(find(*stop_at_p, row->type == "arr" ? "arrival_time" : "departure_time"))) {
        message_hooks::show_message(message_hooks::Icon::Warning, parent, QStringLiteral("エラー"),
                                    QStringLiteral("発着時刻が未入力の駅で列車を分割することはできません"));
        return;
    }
    // First and last go by list order, not by clock time. Both are dereferenced below, which rests
    // on is_timed accepting the stop that was just found to have a time.
    const Json* first_timed = nullptr;
    const Json* last_timed = nullptr;
    for (const Json& s : stops)
        if (is_timed(s)) {
            if (!first_timed)
                first_timed = &s;
            last_timed = &s;
        }
    // Splitting at either end would leave one half with no run between stations. The ends are
    // compared by station entry, not by stop index.
    if (jsonutil::str_or(*first_timed, "station_entry_id") == entry ||
        jsonutil::str_or(*last_timed, "station_entry_id") == entry) {
        message_hooks::show_message(message_hooks::Icon::Warning, parent, QStringLiteral("エラー"),
                                    QStringLiteral("列車は途中の停車駅でのみ分割可能です"));
        return;
    }
    const Json* station = find_object(project.stations, station_id);
    const QString station_name = station && jsonutil::is_nonempty_str(*station, "station_name")
                                     ? qs(station->at("station_name").get<std::string>())
                                     : qs(station_id);
    if (!ask_yes_no(parent, QStringLiteral("確認"), station_name + QStringLiteral("でこの列車を分割しますか？")))
        return;
    // Nothing shown from here on: the records found above are still valid.

    const Json old_stops = stops;
    const std::string new_id = _generate_unique_train_id(*masters);

    // The new train starts as a full copy of the master, so everything but the stops and the
    // preceding trains carries over. Take a split at index 2 with arrival 10:05 and departure
    // 10:07: the new train loses its times at 0 and 1, keeps only 10:07 at 2, and keeps both times
    // from 3 on. Stops left without a time drop out.
    Json new_master = *m_train;
    new_master["stops"] = cut_stops(old_stops, [p](long long q, Json& s) {
        if (q < p)
            s["departure_time"] = nullptr;
        if (q <= p)
            s["arrival_time"] = nullptr;
    });
    // The copied list belongs to the first half, so the new train must not inherit it.
    new_master["_preceding_trains"] = Json::array();
    (*m_train)["stops"] = cut_stops(old_stops, [&](long long q, Json& s) {
        // The first half keeps its arrival at the split stop. Its departure goes only where the
        // station has show_arrival_time set: in the example above it then keeps 10:05 alone, and
        // otherwise both 10:05 and 10:07.
        if (q == p) {
            const Json* at = find_object(project.stations, stop_station_id(project, s));
            if (at && jsonutil::truthy(find(*at, "show_arrival_time")))
                s["departure_time"] = nullptr;
        } else if (q > p) {
            s["arrival_time"] = nullptr;
            s["departure_time"] = nullptr;
        }
    });
    (*masters)[new_id] = std::move(new_master);

    // The addition of the new train is recorded with its master as it stands
    // once the links to it are made: its redo puts that master back, and the
    // split train's change before it finds no new train yet to link.
    EventList events;
    std::size_t addition_slot = 0;
    std::string addition_diagram;
    int addition_position = 0;
    for (const std::string& diagram_id : diagrams) {
        Json& d_trains = route->at("trains_by_diagram").at(diagram_id).at(key);
        Json& d_train = d_trains.at(train_id);
        const Json* subs = find_array(d_train, "subsequent_trains");
        // A copy, because the member is overwritten below while the event and the link update
        // still need the former list.
        const Json old_subs = subs ? *subs : Json::array();

        // Copied before the successor list is replaced, so the new train inherits the old
        // successors and the first half then points to the new train: A followed by B becomes A,
        // new train, B.
        Json new_d_train = d_train;
        new_d_train["train_id"] = new_id;
        new_d_train["to_be_saved"] = true;
        Json new_subs = Json::array({make_train_ref(route_id, direction, new_id)});
        d_train["subsequent_trains"] = new_subs;
        events.push_back(std::make_shared<ChangeSubsequentTrainEvent>(route_id, direction, train_id, diagram_id,
                                                                      old_subs, new_subs));

        Json& block = route->at("trains_by_diagram").at(diagram_id);
        Json* order = ensure_member(block, direction_order_key(direction), Json::value_t::array);
        // The new column goes directly right of the split one: own place 4 gives 5. A train absent
        // from the order puts its second half at the end.
        std::size_t position = 0;
        if (order) {
            const std::optional<std::size_t> own = position_in(*order, train_id);
            position = own ? *own + 1 : order->size();
            insert_id(*order, position, new_id);
        }
        d_trains[new_id] = new_d_train;
        // The master is added once, so only the first diagram's addition is an AddTrainEvent; the
        // other diagrams record just their own diagram record.
        if (diagram_id == diagrams.front()) {
            addition_slot = events.size();
            addition_diagram = diagram_id;
            addition_position = static_cast<int>(position);
            // Holds the place in the event order until the final master is known. It must be
            // filled before the events reach finish().
            events.push_back(nullptr);
        } else {
            events.push_back(std::make_shared<AddTrainDiagramEvent>(route_id, direction, new_id, diagram_id,
                                                                    static_cast<int>(position), new_d_train));
        }

        // The copied operations now belong to the new id as well, so the lookup is told of them as
        // a change from nothing.
        if (const Json* ops = find(new_d_train, "operations"); !is_empty(ops))
            project.update_operation_train_lookup(diagram_id, route_id, direction, new_id, Json::array(), *ops);
        // Runs after the new diagram record is stored, so the successor it links to can be found.
        project.update_train_subsequent_links(route_id, direction, train_id, old_subs, new_subs);
        if (const Json* new_train_subs = find_array(new_d_train, "subsequent_trains"))
            for (const Json& sub : *new_train_subs)
                project.add_subsequent_link(route_id, direction, new_id, sub);
    }

    // Compares the first half's stops with the former ones by index, and records a removal for a
    // stop that is gone, a change for one that differs and nothing for one left alone. The new
    // train needs no stop events, since its addition carries the whole master.
    const Json& stops_after = find_object(*masters, train_id)->at("stops");
    for (const Json& old_stop : old_stops) {
        const auto q = stop_idx_of(old_stop);
        const Json* now = nullptr;
        for (const Json& s : stops_after)
            if (stop_idx_of(s) == q) {
                now = &s;
                break;
            }
        const int q_int = q.value_or(-1);
        if (!now)
            events.push_back(std::make_shared<RemoveTrainStopEvent>(route_id, direction, train_id, q_int, old_stop));
        else if (!jsonutil::equal_by_value(old_stop, *now))
            events.push_back(
                std::make_shared<ChangeTrainStopEvent>(route_id, direction, train_id, q_int, old_stop, *now));
    }

    model._normalize_train_stops(train_id);
    model._normalize_train_stops(new_id);
    // Taken after normalizing, so the recorded master holds the stops in the form in which they
    // are stored.
    events[addition_slot] = std::make_shared<AddTrainEvent>(
        route_id, direction, new_id, addition_diagram, addition_position,
        route->at("trains_by_diagram").at(addition_diagram).at(key).at(new_id), masters->at(new_id));
    finish(model, std::move(events));
}

// --- Deleting -----------------------------------------------------------------

void delete_trains(QWidget* parent_view, TimetableModel& model, const std::vector<int>& cols) {
    // Deletes the selected trains either from the shown diagram alone or, master included, from
    // the whole route direction. Which one applies is decided train by train, from the user's
    // second answer and the number of diagrams that hold the train.
    if (!shows_route_and_diagram(model) || cols.empty())
        return;
    QuorelProject& project = *model.project;
    Json* route = find_object(project.routes, *model.route_id);
    if (!route)
        return;
    const std::string route_id = *model.route_id;
    const std::string diagram_id = *model.diagram_id;
    const std::string direction = model.direction;
    const std::string& key = direction_train_key(direction);

    std::vector<std::string> ids;
    // Columns out of range, placeholders and repeated ids drop out here, so the count in the
    // question matches the trains that will be handled.
    for (int col : cols) {
        const std::string* id = col >= 0 && col < model.columnCount() ? model.train_id_at(col) : nullptr;
        const Json* d_train = id ? project.find_diagram_train(route_id, diagram_id, direction, *id) : nullptr;
        // A column without a diagram train here is a placeholder of nothing stored.
        if (d_train && !is_placeholder_train(*d_train) && std::find(ids.begin(), ids.end(), *id) == ids.end())
            ids.push_back(*id);
    }
    if (ids.empty())
        return;

    QString question;
    if (ids.size() == 1) {
        const Json* m_train = project.find_master_train(route_id, direction, ids.front());
        QString number = m_train ? qs(text_of(find(*m_train, "train_number"))) : QString();
        if (number.isEmpty())
            number = QStringLiteral("(番号なし)");
        question = QStringLiteral("列車 %1 を削除しますか？").arg(number);
    } else {
        question = QStringLiteral("選択中の %1 件の列車を削除しますか？").arg(ids.size());
    }
    if (!ask_yes_no(parent_view, QStringLiteral("列車の削除"), question))
        return;
    // Placeholder records count here too, because they are also entries that a full deletion has
    // to take out.
    const bool held_elsewhere = std::any_of(ids.begin(), ids.end(), [&](const std::string& id) {
        return diagrams_holding(project, *route, key, id, false).size() > 1;
    });
    // Asked only when some selected train is in more than one diagram. Answering no does not
    // cancel the deletion; it limits it to the shown diagram.
    const bool from_all = held_elsewhere && ask_yes_no(parent_view, QStringLiteral("他の運転ダイヤからの削除"),
                                                QStringLiteral("他の運転ダイヤからも列車を削除しますか？"));

    EventList events;
    for (const std::string& id : ids) {
        Json* masters = find_object(*route, key);
        if (!masters || !find_object(*masters, id) || !project.find_diagram_train(route_id, diagram_id, direction, id))
            continue;
        std::vector<std::string> held = diagrams_holding(project, *route, key, id, false);
        // Takes the diagram train out of one diagram: its place in the column
        // order (0 when absent) and a copy of it.
        auto take_out = [&](const std::string& held_id) {
            Json& block = route->at("trains_by_diagram").at(held_id);
            Json* order = find_array(block, direction_order_key(direction));
            // The place is that in the list as earlier removals left it: deleting the trains at 2
            // and 3 in turn records 2 both times.
            const std::optional<std::size_t> position = order ? position_in(*order, id) : std::nullopt;
            Json copy = block.at(key).at(id);
            if (position)
                order->erase(*position);
            block.at(key).erase(id);
            // The record is already erased, so the operations are read from the copy and reported
            // as a change to none.
            if (const Json* ops = find(copy, "operations"); !is_empty(ops))
                project.update_operation_train_lookup(held_id, route_id, direction, id, *ops, Json::array());
            return std::pair<int, Json>(static_cast<int>(position.value_or(0)), std::move(copy));
        };
        // The train lives on in other diagrams, so its master stays and only loses this diagram
        // from _diagram_ids. In a mixed selection, a train held by one diagram alone skips this
        // branch and is deleted entirely, even after a no.
        if (!from_all && held.size() > 1) {
            const auto [position, copy] = take_out(diagram_id);
            if (Json* diagram_ids = find_array(masters->at(id), "_diagram_ids"))
                if (const std::optional<std::size_t> at = position_in(*diagram_ids, diagram_id))
                    diagram_ids->erase(*at);
            if (const Json* subs = find_array(copy, "subsequent_trains"))
                for (const Json& sub : *subs)
                    project.remove_subsequent_link(route_id, direction, id, sub);
            events.push_back(
                std::make_shared<RemoveTrainDiagramEvent>(route_id, direction, id, diagram_id, position, copy));
            continue;
        }
        // From here the train goes altogether. After a no at most one listed diagram holds it, and
        // naming the shown one also covers a diagram that the order list lacks.
        if (!from_all)
            held = {diagram_id};
        else if (std::find(held.begin(), held.end(), diagram_id) == held.end())
            held.push_back(diagram_id); // a shown diagram missing from the diagrams' order
        // Copied before the links are removed, so the event keeps the master as it stood with
        // them.
        const Json master_copy = masters->at(id);
        project.remove_all_train_links(route_id, direction, id);
        Json removed = Json::object();
        for (const std::string& held_id : held) {
            auto [position, copy] = take_out(held_id);
            // Keyed by diagram id, each value being a pair of column place and record: a train at
            // place 4 of one diagram gives that id with [4, record].
            removed[held_id] = Json::array({position, std::move(copy)});
        }
        masters->erase(id);
        events.push_back(std::make_shared<RemoveTrainEvent>(route_id, direction, id, std::move(removed), master_copy));
    }
    finish(model, std::move(events));
}
