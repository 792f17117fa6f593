#pragma once

#include <vector>

#include "core/json.h"

// Destroys document values that have been taken out of the project, on a
// worker thread. Every key and value of a record is an allocation of its own,
// so removing the stops of a long route means a million small frees; the
// window need not wait for them. The worker starts with the first hand-over and
// is joined at program exit, once it has destroyed everything handed to it.
namespace reclaimer {

// Takes `values` over and destroys them on the worker. Nothing else may refer
// into them (they were moved out of the document).
void dispose(std::vector<Json>&& values);

// Returns once everything handed over so far has been destroyed.
void wait_idle();

// The worker's time spent destroying values since the program started, in seconds.
double busy_seconds();

} // namespace reclaimer
