#pragma once

#include "core/json.h"

// A project file is outside input: before the document is built from it, its
// structure is checked so that every later reader can rely on the kinds of
// value it finds (maps where maps belong, lists where lists belong, text where
// ids and times belong). Both throw std::runtime_error naming the first
// offending place, e.g. "Invalid project file: entities.routes[0].outbound_trains.T1.stops is not a list".

// The parsed file as it comes, of any schema version.
void validate_project_data(const Json& data);

// After the migrations: the shape the document is built from.
void validate_migrated_project_data(const Json& data);
