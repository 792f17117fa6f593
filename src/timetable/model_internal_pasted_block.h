#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

class QByteArray;

// The grid data of a paste, read straight into one flat list of cells: a
// block of a few hundred columns is tens of thousands of cells, and as a
// document tree each would be a record of records.
namespace pasted_block {

// The kinds of row that grid data names.
enum class RowKind : std::uint8_t {
    train_number,
    diagrams,
    operations,
    car_count,
    train_type,
    named_train_number,
    destination,
    station_time,
    subsequent_trains,
    note,
    unknown,
};

const char* row_kind_name(RowKind kind);
std::optional<RowKind> row_kind_named(std::string_view name);

struct Cell {
    RowKind kind = RowKind::unknown;
    // A station row's cell: its time, track and the station of its row, each
    // when given as text, and its stop type (1, 0 or -1 as given, or null).
    std::optional<std::string> time, track_id, station_id;
    Json stop_type;
    // Any other row's cell: its value and what names its train type, null
    // when missing.
    Json value;
    Json train_type_info;
};

struct Block {
    std::vector<Cell> cells; // row by row
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<std::optional<std::string>> train_ids;

    // The block repeats over a larger target.
    const Cell& cell(std::size_t r, std::size_t c) const { return cells[(r % rows) * cols + c % cols]; }
};

// Reads grid data the way the project loader reads a file (invalid UTF-8,
// nesting deeper than the loader takes and a tree past the loader's budget
// are refused) and checks it whole: the shape the counts give, and every
// cell as the grid writes one for its kind. Any program can put this type on
// the clipboard. False when the data is not such a block.
bool read_block(const QByteArray& bytes, Block& block);

} // namespace pasted_block
