#pragma once

#include "core/json.h"

// The CSV tests' project (tests/csv/csv_fixture.h), in file shape. Built in a
// file of its own: the grid fixture and this folder's helpers both print texts.
Json csv_window_project();
