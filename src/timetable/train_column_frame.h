#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/events.h"
#include "core/json.h"

class TimetableModel;

// What the train column operations share: the containers they fill and the
// end of every operation.
namespace train_column_frame {

// A route's diagram-train map and order list of one diagram and direction, and
// its master-train map of the direction.
struct Containers {
    Json* d_trains;
    Json* order;
    Json* masters;
};
// The containers, each created when missing; none when one of them holds
// something else.
std::optional<Containers> ensure_containers(Json& route, const std::string& diagram_id, const std::string& direction);

std::optional<std::size_t> position_in(const Json& order, const std::string& id);
// Inserts the id at `position`, or at the end when that lies beyond it.
void insert_id(Json& order, std::size_t position, const std::string& id);

// Pushes the events as one undo step (none when empty or without a history),
// reloads the grid and reports the change with an empty range.
void finish(TimetableModel& model, EventList events);

} // namespace train_column_frame
