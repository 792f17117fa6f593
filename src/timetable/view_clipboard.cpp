// The grid's clipboard keys and clearing.

#include <algorithm>
#include <map>
#include <vector>

#include "core/events.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/project.h"
#include "timetable/model.h"
#include "timetable/view.h"

using jsonutil::equal_by_value;
using jsonutil::find_array;
using jsonutil::is_empty;

// Works on the selected cells, or on the current cell alone when nothing is selected, and fails
// when there is neither. cut_selection relies on the result to decide whether it may clear.
bool TimetableView::copy_selection() {
    TimetableModel* grid = grid_model();
    if (!grid)
        return false;
    QModelIndexList cells = selectedIndexes();
    if (cells.isEmpty()) {
        if (!currentIndex().isValid())
            return false;
        cells.push_back(currentIndex());
    }
    return grid->copy_cells(cells);
}

// Clearing runs only after the copy succeeded, so a failed copy leaves the timetable as it was.
// The result tells whether the copy worked; the outcome of the clearing is not passed on.
bool TimetableView::cut_selection() {
    if (!copy_selection())
        return false;
    clear_selected_cells();
    return true;
}

// With a selection, the paste starts at the top left corner of its bounding rectangle and passes
// the rectangle's size along. Without one it starts at the current cell and the shape stays empty,
// which tells paste_cells that no target size was chosen.
bool TimetableView::paste_selection() {
    TimetableModel* grid = grid_model();
    if (!grid)
        return false;
    const QModelIndexList cells = selectedIndexes();
    QModelIndex start;
    std::optional<std::pair<int, int>> shape;
    if (!cells.isEmpty()) {
        // Selected cells come in no particular order and may have gaps, so the bounds are widened
        // cell by cell. Cells (5,2) and (3,4) give rows 3 to 5 and columns 2 to 4: start (3,2),
        // shape 3 by 3.
        int top = cells.front().row(), bottom = top, left = cells.front().column(), right = left;
        for (const QModelIndex& cell : cells) {
            top = std::min(top, cell.row());
            bottom = std::max(bottom, cell.row());
            left = std::min(left, cell.column());
            right = std::max(right, cell.column());
        }
        start = grid->index(top, left);
        shape = std::pair(bottom - top + 1, right - left + 1);
    } else {
        start = currentIndex();
    }
    if (!start.isValid())
        return false;
    return grid->paste_cells(start, shape, window());
}

// Edits the project in place, one train column after another, and collects an event for each
// change. The events of all columns go to the history in a single call, followed by the model's
// updates. Returns false when nothing held a value to clear.
bool TimetableView::clear_selected_cells() {
    TimetableModel* grid = grid_model();
    if (!grid || !grid->project || !grid->route_id || !grid->diagram_id)
        return false;
    const QModelIndexList cells = selectedIndexes();
    if (cells.isEmpty())
        return false;
    QuorelProject& project = *grid->project;
    const std::string route_id = *grid->route_id;
    const std::string diagram_id = *grid->diagram_id;
    const std::string direction = grid->direction;

    // Columns in the order the selection first names them, rows top to bottom.
    std::vector<int> columns;
    // The map alone would visit columns by number, so the separate vector keeps the order of the
    // selection.
    std::map<int, std::vector<int>> rows_of;
    for (const QModelIndex& cell : cells) {
        auto [it, added] = rows_of.try_emplace(cell.column());
        if (added)
            columns.push_back(cell.column());
        it->second.push_back(cell.row());
    }

    EventList events;
    std::vector<std::pair<int, std::string>> affected;
    for (const int column : columns) {
        const std::string* found_id = grid->train_id_at(column);
        if (!found_id)
            continue;
        const std::string id = *found_id;
        Json* m_train = project.find_master_train(route_id, direction, id);
        // A train is split over two records. The master record holds number, type, named number,
        // note and stops; the diagram's record holds operations, car count, destination and
        // subsequent trains. A column lacking either record is skipped before anything is edited.
        Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, id);
        if (!m_train || !d_train)
            continue;
        std::vector<int>& rows = rows_of[column];
        // std::unique drops only neighbouring duplicates, so the sort has to come first. It also
        // makes the field events follow the rows from top to bottom.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const Json* stops_now = find_array(*m_train, "stops");
        // A full copy taken before any edit. The stop events below need it as their old value and
        // to find out which stops changed.
        const Json stops_before = stops_now ? *stops_now : Json::array();

        EventList field_events;
        bool changed = false;
        // Writes the cleared value and records an event holding old and new. A field that is
        // already empty yields no event and does not count as a change. The old value is copied
        // before the assignment, because the pointer refers to the very entry being overwritten.
        auto clear_field = [&](Json& record, const char* key, Json cleared, auto make_event) {
            const Json* old = jsonutil::find(record, key);
            if (is_empty(old))
                return;
            Json old_value = *old;
            record[key] = cleared;
            field_events.push_back(make_event(std::move(old_value), std::move(cleared)));
            changed = true;
        };
        // Empties a list of the diagram's record and returns its former content, or null when
        // there was nothing to remove. Events run from the last entry to the first: three entries
        // give indexes 2, 1, 0, so removing them in that order never shifts an entry still to be
        // removed.
        auto remove_entries = [&](const char* key, auto make_event) -> Json {
            Json* list = find_array(*d_train, key);
            if (!list || list->empty())
                return nullptr;
            Json old_list = *list;
            for (int i = static_cast<int>(old_list.size()) - 1; i >= 0; --i)
                field_events.push_back(make_event(i, old_list[static_cast<std::size_t>(i)]));
            *list = Json::array();
            changed = true;
            return old_list;
        };

        for (const int row : rows) {
            // Station rows are handled first and leave through continue, so the fixed row numbers
            // below are compared only for the other rows.
            if (const StationRow* station = grid->station_row_at(row)) {
                Json* stop = nullptr;
                if (Json* stops = find_array(*m_train, "stops"))
                    for (Json& s : *stops)
                        if (const auto p = jsonutil::int_value(jsonutil::find(s, "stop_idx")); p && *p == station->stop_idx) {
                            stop = &s;
                            break;
                        }
                const char* key = station->type == "arr" ? "arrival_time" : "departure_time";
                if (!stop || is_empty(jsonutil::find(*stop, key)))
                    continue;
                (*stop)[key] = nullptr;
                // Where a position has just one row, its arrival time goes together with the
                // departure time. If it stayed, the stop would still count as having a time and
                // survive the pass below.
                if (station->type != "arr" && grid->is_single_row_position(station->stop_idx))
                    (*stop)["arrival_time"] = nullptr;
                // No event is made here. The pass over the stops does it, so a stop losing both
                // times gets one event rather than two.
                changed = true;
                continue;
            }
            // Number and note are cleared to an empty string, the other single fields to null.
            if (row == 0) {
                clear_field(*m_train, "train_number", "", [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainNumberEvent>(route_id, direction, id, o, n);
                });
            } else if (row == 2) {
                const Json old_ops = remove_entries("operations", [&](int i, const Json& entry) {
                    return std::make_shared<RemoveTrainOperationEvent>(route_id, direction, id, diagram_id, i, entry);
                });
                // The lookup from operations to trains must follow the list. Passing the old list
                // with an empty new one describes the removal of all its entries.
                if (!old_ops.is_null())
                    project.update_operation_train_lookup(diagram_id, route_id, direction, id, old_ops, Json::array());
            } else if (row == 3) {
                clear_field(*d_train, "car_count", nullptr, [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainCarCountEvent>(route_id, direction, id, diagram_id, o, n);
                });
            } else if (row == 4) {
                clear_field(*m_train, "train_type_id", nullptr, [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainTypeEvent>(route_id, direction, id, o, n);
                });
            } else if (row == 5) {
                clear_field(*m_train, "named_train_number", nullptr, [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainNamedNumberEvent>(route_id, direction, id, o, n);
                });
            } else if (row == 6) {
                clear_field(*d_train, "destination", nullptr, [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainDestinationEvent>(route_id, direction, id, diagram_id, o, n);
                });
            } else if (row == grid->footer_continuing_row()) {
                const Json old_subs = remove_entries("subsequent_trains", [&](int i, const Json& entry) {
                    return std::make_shared<RemoveSubsequentTrainEvent>(route_id, direction, id, diagram_id, i, entry);
                });
                if (!old_subs.is_null())
                    project.update_train_subsequent_links(route_id, direction, id, old_subs, Json::array());
            } else if (row == grid->footer_note_row()) {
                clear_field(*m_train, "note", "", [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainNoteEvent>(route_id, direction, id, o, n);
                });
            }
            // The operating days are never cleared.
        }
        if (!changed)
            continue;

        // Any change drops every stop of the train left without a time.
        EventList stop_events;
        if (Json* stops = find_array(*m_train, "stops")) {
            Json kept = Json::array();
            for (std::size_t i = 0; i < stops->size(); ++i) {
                Json& s = (*stops)[i];
                // Clearing neither adds nor moves stops: place i was place i before.
                const Json& old_stop = stops_before[i];
                if (is_empty(jsonutil::find(s, "arrival_time")) && is_empty(jsonutil::find(s, "departure_time"))) {
                    stop_events.push_back(
                        std::make_shared<RemoveTrainStopEvent>(route_id, direction, id, static_cast<int>(i), old_stop));
                    continue;
                }
                // A stop that lost only its departure time is kept and gets a change event; an
                // untouched one is kept without any event.
                if (!equal_by_value(old_stop, s)) {
                    const auto p = jsonutil::int_value(jsonutil::find(s, "stop_idx"));
                    stop_events.push_back(std::make_shared<ChangeTrainStopEvent>(
                        route_id, direction, id, p ? static_cast<int>(*p) : 0, old_stop, s));
                }
                // The move comes last because it empties the stop, which the comparison and the
                // event still read.
                kept.push_back(std::move(s));
            }
            *stops = std::move(kept);
        }
        events.insert(events.end(), field_events.begin(), field_events.end());
        events.insert(events.end(), stop_events.begin(), stop_events.end());
        affected.emplace_back(column, id);
    }

    if (events.empty())
        return false;
    // The project is already edited here, so without a history manager the clearing still takes
    // effect, just unrecorded.
    if (grid->history_manager)
        grid->history_manager->push_events(std::move(events));
    grid->clear_destination_cache();
    const int last_row = grid->rowCount() - 1;
    for (const auto& [column, id] : affected) {
        grid->_normalize_train_stops(id);
        // The whole column is announced, not just the selected cells, because dropping stops can
        // change rows outside the selection.
        Q_EMIT grid->dataChanged(grid->index(0, column), grid->index(last_row, column),
                                 {Qt::DisplayRole, Qt::EditRole, Qt::ForegroundRole, Qt::BackgroundRole, StopTypeRole});
    }
    return true;
}
