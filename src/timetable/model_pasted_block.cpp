// Reading the grid data of a paste into a flat list of cells.

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <type_traits>

#include <QByteArray>
#include <QString>

#include "core/json_text_reader.h"
#include "core/json_util.h"
#include "core/load_budget.h"
#include "timetable/model_internal_pasted_block.h"

using jsonutil::find;

namespace pasted_block {

namespace {

// The strings stand in the order of the RowKind enumerators, because both lookups use the
// enumerator's number as the index: station_time is 7, and kRowKindNames[7] is "station_time". A
// new kind needs its name at the same position here.
const char* const kRowKindNames[] = {"train_number", "diagrams",     "operations",        "car_count",
                                     "train_type",   "named_train_number", "destination", "station_time",
                                     "subsequent_trains", "note",  "unknown"};

// --- The values a cell may hold, by kind --------------------------------------

bool is_text_or_null(const Json* v) {
    return !v || v->is_null() || v->is_string();
}

// A whole number that a count of the grid can hold, or blank or numeric text.
bool is_count_value(const Json* v) {
    // A missing value passes like a null one in these checks, so a record may leave a member out
    // instead of writing null.
    if (!v || v->is_null())
        return true;
    if (v->is_number())
        return jsonutil::int_value(v).has_value();
    if (v->is_string()) {
        // Text is trimmed only for the blank test, so "  " passes as an empty count, while other
        // text must parse as an integer.
        const QString text = QString::fromStdString(v->get_ref<const std::string&>());
        return text.trimmed().isEmpty() || jsonutil::parse_int(text).has_value();
    }
    return false;
}

bool is_scalar_text(const Json* v) {
    return !v || v->is_null() || v->is_string() || (v->is_number() && !v->is_boolean());
}

// Null or missing stands for no list at all and passes, as does an empty array. One element that
// fails the test refuses the whole list.
bool is_list_of(const Json* v, bool (*element_ok)(const Json&)) {
    if (!v || v->is_null())
        return true;
    return v->is_array() && std::all_of(v->begin(), v->end(), element_ok);
}

bool is_operation_entry(const Json& e) {
    if (e.is_string())
        return true;
    // An entry is either a bare string or a map. In a map both members may be missing, and the
    // number may be text or numeric.
    return e.is_object() && is_text_or_null(find(e, "operation_id")) && is_scalar_text(find(e, "operation_number"));
}

bool is_train_ref(const Json& e) {
    return e.is_object() && is_text_or_null(find(e, "route_id")) && is_text_or_null(find(e, "direction")) &&
           is_text_or_null(find(e, "train_id"));
}

bool is_text(const Json& e) {
    return e.is_string();
}

// The value of a header or footer row's cell as the grid writes it.
bool is_record_value(RowKind kind, const Json& value, const Json& type_info) {
    // The switch has no default, and a kind that gets no answer from its case falls to the final
    // false. station_time lands there too, since make_cell checks such cells itself and returns
    // before calling this.
    switch (kind) {
    case RowKind::train_number:
    case RowKind::note:
    case RowKind::destination:
        return is_scalar_text(&value);
    case RowKind::diagrams:
        return is_list_of(&value, is_text);
    case RowKind::operations:
        return is_list_of(&value, is_operation_entry);
    case RowKind::car_count:
    case RowKind::named_train_number:
        return is_count_value(&value);
    case RowKind::subsequent_trains:
        return is_list_of(&value, is_train_ref);
    case RowKind::train_type:
        // The type's details are optional, but when given they must be a map whose members are all
        // text or null; one nested list or number refuses the cell.
        if (!type_info.is_null()) {
            if (!type_info.is_object())
                return false;
            for (auto it = type_info.begin(); it != type_info.end(); ++it)
                if (!is_text_or_null(&it.value()))
                    return false;
        }
        return is_text_or_null(&value);
    case RowKind::unknown:
        return value.is_null();
    case RowKind::station_time:
        break;
    }
    return false;
}

// Gives nothing for a missing, non-integer or negative count, so the cast to an unsigned size
// cannot wrap -1 into a huge number.
std::optional<std::size_t> count_member(const Json& head, const char* key) {
    const auto n = jsonutil::int_value(find(head, key));
    if (!n || *n < 0)
        return std::nullopt;
    return static_cast<std::size_t>(*n);
}

// --- The reader -----------------------------------------------------------------

// A member's value as read: text kept in place (a cell's texts are short and
// need no tree), anything else as a tree. Missing and null mean the same to
// every reader of a cell.
struct ReadValue {
    // The state says which of the two members below counts: text for State::text, other for
    // State::other. The unused one may hold leftovers from an earlier cell, so test the state
    // before reading either.
    enum class State : std::uint8_t { missing, text, other };
    State state = State::missing;
    std::string text;
    Json other;

    // The text is left as it is, since the state already hides it and the next assign can reuse
    // its storage.
    void clear() {
        state = State::missing;
        other = nullptr;
    }
    bool is_missing_or_null() const { return state == State::missing || (state == State::other && other.is_null()); }
    bool is_text_or_null() const { return state != State::other || other.is_null(); }
    // Moves the string out but leaves the state at text, so a value can be taken only once for
    // each cell.
    std::optional<std::string> take_text() {
        if (state != State::text)
            return std::nullopt;
        return std::move(text);
    }
    Json take_json() {
        if (state == State::text)
            return Json(std::move(text));
        return state == State::other ? std::move(other) : Json(nullptr);
    }
};

// Takes the reader's events and keeps of the text what a paste reads: the
// cells of "grid", flat, and every other top-level member as a tree. It
// charges the budget and counts the depth exactly as the loader's document
// builder does, so that it refuses what the loader would. A repeated key
// counts with its last value, as in a tree.
class BlockReader {
public:
    // Block and budget are held by reference and must outlive the reader. The reserve is only an
    // estimate to save reallocations: 25,600 bytes of text make room for 100 cells.
    BlockReader(Block& block, LoadBudget& budget, std::size_t text_bytes) : m_block(block), m_budget(budget) {
        // Cells written by the grid take about 200 to 300 bytes of text.
        m_block.cells.reserve(text_bytes / 256);
    }

    // Like the other value events, this charges the budget first, then hands the value to the tree
    // under construction if there is one, or else to scalar(), which files it by the current slot.
    // Charging comes first so that values which are skipped later still count.
    bool null() {
        charge_scalar();
        return m_build ? m_build->null() : scalar(Json(nullptr));
    }
    bool boolean(bool v) {
        charge_scalar();
        return m_build ? m_build->boolean(v) : scalar(Json(v));
    }
    bool number_integer(Json::number_integer_t v) {
        charge_scalar();
        return m_build ? m_build->number_integer(v) : scalar(Json(v));
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        charge_scalar();
        return m_build ? m_build->number_unsigned(v) : scalar(Json(v));
    }
    bool number_float(Json::number_float_t v, const std::string& s) {
        charge_scalar();
        return m_build ? m_build->number_float(v, s) : scalar(Json(v));
    }
    // JSON text holds none; the library's interface asks for it.
    bool binary(Json::binary_t& v) {
        charge_scalar();
        return m_build ? m_build->binary(v) : true;
    }

    bool string(std::string& v) {
        // The top-level check comes before the charge, as in charge_scalar(); a text is charged by
        // its length instead of at the flat scalar rate.
        top_level(false);
        m_budget.charge(LoadBudget::kString + LoadBudget::text_cost(v.size()));
        return m_build ? m_build->string(v) : scalar(v);
    }

    bool key(std::string& k) {
        // Keys are charged before the skip test, so members inside a skipped value use up the
        // budget as well.
        m_budget.charge(LoadBudget::kMember + LoadBudget::text_cost(k.size()));
        if (m_build)
            return m_build->key(k);
        if (m_skip_depth > 0)
            return true;
        // Only a key of a map that belongs to the shape gets here. It chooses the slot for the
        // value that follows, and that slot holds until the next key or the end of a cell or row.
        switch (m_frames.back()) {
        case Frame::top:
            if (k == "grid") {
                // A repeated "grid" counts with its last value.
                m_block.cells.clear();
                m_row_sizes.clear();
                // Dropping the flag with the cells lets a well-formed later grid replace a
                // malformed earlier one.
                m_grid_bad = false;
                m_slot = Slot::grid;
            } else {
                m_key = k;
                m_slot = Slot::head;
            }
            break;
        case Frame::cell:
            m_slot = cell_slot(k);
            // Clearing the buffer on its key makes the last of two equal keys win. For row_info
            // the station read from the earlier map has to go too, or {"row_info": {"station_id":
            // "a"}, "row_info": {}} would keep "a".
            if (m_slot == Slot::row_info) {
                m_info = Info::missing;
                m_station.clear();
            } else if (ReadValue* capture = captured()) {
                capture->clear();
            }
            break;
        case Frame::row_info:
            m_slot = k == "station_id" ? Slot::station_id : Slot::ignore;
            if (m_slot == Slot::station_id)
                m_station.clear();
            break;
        case Frame::grid:
        case Frame::row:
            break;
        }
        return true;
    }

    bool start_object(std::size_t elements) {
        top_level(true);
        return start(true, elements);
    }
    bool start_array(std::size_t elements) {
        top_level(false);
        return start(false, elements);
    }
    bool end_object() { return end(true); }
    bool end_array() { return end(false); }

    // Returning false ends the library's parse, and read_block then answers false itself.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // The block's shape, once the whole text is read.
    bool finish() {
        // Malformed cells are only flagged during reading and refused here, because a repeated
        // "grid" could still have replaced them.
        if (m_grid_bad)
            return false;
        // The shape comes from the rows actually read, with the first row setting the width.
        // Without a grid, or with an empty one, the block is 0 by 0 and can still pass, so a
        // caller must test for that before Block::cell(), which takes remainders by rows and cols.
        m_block.rows = m_row_sizes.size();
        m_block.cols = m_block.rows > 0 ? m_row_sizes[0] : 0;
        for (const char* key : {"num_rows", "num_cols"}) {
            if (!find(m_head, key))
                continue;
            const auto n = count_member(m_head, key);
            // The fifth character tells the two keys apart, 'r' in "num_rows" and 'c' in
            // "num_cols". A stated count must match the grid: num_rows 3 with two rows read is
            // refused, while a count left out is not checked.
            if (!n || *n != (key[4] == 'r' ? m_block.rows : m_block.cols))
                return false;
        }
        // Equal widths are what make the flat list addressable: with 2 rows of 3 cells, cell(3, 4)
        // reads index (3 % 2) * 3 + 4 % 3 = 4. A single shorter row would shift every cell after
        // it.
        if (!std::all_of(m_row_sizes.begin(), m_row_sizes.end(),
                         [this](std::size_t size) { return size == m_block.cols; }))
            return false;
        if (const Json* ids = find(m_head, "train_ids")) {
            if (!ids->is_array())
                return false;
            for (const Json& id : *ids) {
                if (!id.is_null() && !id.is_string())
                    return false;
                // Null and empty ids both become an empty entry instead of being dropped, so the
                // later ids keep their positions.
                m_block.train_ids.push_back(jsonutil::is_nonempty_str(&id) ? std::optional(id.get<std::string>())
                                                                           : std::nullopt);
            }
        }
        return true;
    }

private:
    // The containers that the block's shape is made of.
    enum class Frame : std::uint8_t { top, grid, row, cell, row_info };
    // Where the next value goes.
    enum class Slot : std::uint8_t {
        // The slots grid, row and cell expect a container of the shape, so a plain value there
        // spoils the grid. The slots from kind to station_id, apart from row_info, have a buffer
        // in captured().
        head, grid, row, cell, kind, row_info, value, track_id, stop_type, type_info, station_id, ignore
    };
    // A null row_info counts as missing. The state other, for text, numbers or lists, makes
    // make_cell refuse the cell.
    enum class Info : std::uint8_t { missing, map, other };

    static Slot cell_slot(const std::string& k) {
        if (k == "kind")
            return Slot::kind;
        if (k == "row_info")
            return Slot::row_info;
        if (k == "value")
            return Slot::value;
        if (k == "track_id")
            return Slot::track_id;
        if (k == "stop_type")
            return Slot::stop_type;
        if (k == "train_type_info")
            return Slot::type_info;
        return Slot::ignore;
    }

    // The one place that ties a slot to its buffer. key() clears through it, scalar() and
    // start_build() write through it, and null means that the slot keeps no cell value.
    ReadValue* captured() {
        switch (m_slot) {
        case Slot::kind: return &m_kind;
        case Slot::value: return &m_value;
        case Slot::track_id: return &m_track;
        case Slot::stop_type: return &m_stop_type;
        case Slot::type_info: return &m_type_info;
        case Slot::station_id: return &m_station;
        default: return nullptr;
        }
    }

    // Indexing creates the member when it is new and returns the existing one otherwise, so a
    // repeated key overwrites its earlier value.
    Json& head_member() {
        if (!m_head.is_object())
            m_head = Json::object();
        return m_head[m_key];
    }

    // Only the first event of the text gets past the test. Anything but a map there throws, which
    // read_block turns into false.
    void top_level(bool is_object) {
        if (m_started)
            return;
        m_started = true;
        if (!is_object)
            throw std::runtime_error("grid data: the top level is not a map");
    }

    void enter() {
        // Every opened list or map passes here, also those being skipped or built as a tree, so
        // the depth limit holds for the whole text. end() takes the count back.
        m_budget.charge(LoadBudget::kContainer);
        if (++m_depth > json_text::kMaxNestingDepth)
            throw std::runtime_error("grid data: nested too deep");
    }

    void charge_scalar() {
        top_level(false);
        m_budget.charge(LoadBudget::kScalar);
    }

    // A text, or a value that is no list or map, where the block's shape
    // has it. Text is kept in place.
    template <class Value>
    bool scalar(const Value& v) {
        // Strings come in as std::string and all else as Json, so the type alone decides at
        // compile time how a value is stored.
        constexpr bool is_text = std::is_same_v<Value, std::string>;
        if (m_skip_depth > 0)
            return true;
        switch (m_slot) {
        case Slot::head:
            head_member() = v;
            break;
        case Slot::grid:
        case Slot::row:
        case Slot::cell:
            // A plain value stands where a list or a cell's map belongs. Reading goes on, so that
            // the rest of the text is still parsed and charged.
            m_grid_bad = true;
            break;
        case Slot::row_info:
            if constexpr (is_text)
                m_info = Info::other;
            else
                m_info = v.is_null() ? Info::missing : Info::other;
            break;
        case Slot::ignore:
            break;
        default:
            if (ReadValue* capture = captured()) {
                if constexpr (is_text) {
                    capture->state = ReadValue::State::text;
                    capture->text.assign(v);
                } else {
                    capture->state = ReadValue::State::other;
                    capture->other = v;
                }
            }
        }
        return true;
    }

    bool start(bool is_object, std::size_t elements) {
        // Depth and budget are settled before the container is built, skipped or matched to the
        // shape.
        enter();
        if (m_build) {
            ++m_build_depth;
            return is_object ? m_build->start_object(elements) : m_build->start_array(elements);
        }
        if (m_skip_depth > 0) {
            ++m_skip_depth;
            return true;
        }
        // The first container is the top-level map, because top_level() has already thrown for a
        // list.
        if (m_frames.empty()) {
            m_frames.push_back(Frame::top);
            return true;
        }
        switch (m_slot) {
        case Slot::grid:
            if (!is_object) {
                m_frames.push_back(Frame::grid);
                m_slot = Slot::row;
                return true;
            }
            break;
        case Slot::row:
            if (!is_object) {
                m_frames.push_back(Frame::row);
                // The new row starts at 0 and end_cell() counts it up, so an empty row stays in
                // the list with width 0.
                m_row_sizes.push_back(0);
                m_slot = Slot::cell;
                return true;
            }
            break;
        case Slot::cell:
            if (is_object) {
                m_frames.push_back(Frame::cell);
                // The buffers are shared by all cells. Without this, a cell that leaves out
                // "track_id" would take over the track of the cell before it.
                for (ReadValue* member : {&m_kind, &m_value, &m_track, &m_stop_type, &m_type_info, &m_station})
                    member->clear();
                m_info = Info::missing;
                return true;
            }
            break;
        case Slot::row_info:
            if (is_object) {
                m_frames.push_back(Frame::row_info);
                m_info = Info::map;
            } else {
                m_info = Info::other;
                // The depth counts the skipped container itself: for [[1]] it goes 1, 2, 1, 0, and
                // at 0 normal reading resumes.
                m_skip_depth = 1;
            }
            return true;
        default:
            return start_build(elements, is_object);
        }
        // A list or map where the shape has the other.
        m_grid_bad = true;
        m_skip_depth = 1;
        return true;
    }

    bool end(bool is_object) {
        // Undoes the count from enter() before any branch returns, since each kind of container
        // was counted there.
        --m_depth;
        if (m_build)
            return end_build(is_object);
        if (m_skip_depth > 0) {
            --m_skip_depth;
            return true;
        }
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        // The cell's keys have moved the slot, so it is set back for the next element of the row;
        // the end of a row does the same for the grid.
        if (frame == Frame::cell) {
            end_cell();
            m_slot = Slot::cell;
        } else if (frame == Frame::row) {
            m_slot = Slot::row;
        }
        return true;
    }

    // A list or map that is kept whole: a top-level member other than the
    // grid, or a member of a cell.
    bool start_build(std::size_t elements, bool is_object) {
        Json* target = nullptr;
        if (m_slot == Slot::head) {
            target = &head_member();
        } else if (ReadValue* capture = captured()) {
            capture->state = ReadValue::State::other;
            target = &capture->other;
        }
        if (!target) {
            // No buffer and no head member means that the key is ignored, so the container is
            // passed over without building a tree.
            m_skip_depth = 1;
            return true;
        }
        *target = nullptr;
        // The parser writes through a reference to the target. That stays valid because no other
        // head member is added and no buffer is cleared until this container has closed.
        m_build.emplace(*target, true);
        m_build_depth = 1;
        return is_object ? m_build->start_object(elements) : m_build->start_array(elements);
    }

    bool end_build(bool is_object) {
        const bool ok = is_object ? m_build->end_object() : m_build->end_array();
        // The depth reaches 0 with the container that start_build() opened. Only then is the
        // parser dropped, and the following events go to the block's shape again.
        if (--m_build_depth == 0)
            m_build.reset();
        return ok;
    }

    void end_cell() {
        // The cell is counted even in a spoiled grid, but stored only in a good one. In a grid
        // that passes, the row sizes therefore add up to the number of cells.
        ++m_row_sizes.back();
        if (m_grid_bad)
            return;
        Cell& cell = m_block.cells.emplace_back();
        if (!make_cell(cell))
            m_grid_bad = true;
    }

    // The cell as the grid writes one for its kind.
    bool make_cell(Cell& cell) {
        if (m_kind.state != ReadValue::State::text)
            return false;
        const auto kind = row_kind_named(m_kind.text);
        // The kind is checked after the whole cell is read, as its key may come after the others.
        // A name outside the table refuses the cell, while the name "unknown" is accepted as a
        // kind.
        if (!kind || m_info == Info::other)
            return false;
        cell.kind = *kind;
        if (*kind == RowKind::station_time) {
            if (m_info == Info::map && !m_station.is_text_or_null())
                return false;
            if (!m_stop_type.is_missing_or_null()) {
                // Text is refused here even when it looks like a number: 1 passes, "1" does not.
                const auto t = m_stop_type.state == ReadValue::State::other ? jsonutil::int_value(&m_stop_type.other)
                                                                             : std::nullopt;
                if (!t || (*t != 1 && *t != 0 && *t != -1))
                    return false;
                cell.stop_type = m_stop_type.other;
            }
            if (!m_value.is_text_or_null() || !m_track.is_text_or_null())
                return false;
            // Taken only after all checks have passed, because taking moves the strings out of the
            // buffers. An absent or null value gives an empty optional.
            cell.time = m_value.take_text();
            cell.track_id = m_track.take_text();
            if (m_info == Info::map)
                cell.station_id = m_station.take_text();
            return true;
        }
        // Track and stop type belong to station rows, so a cell of another kind that carries
        // either of them is refused.
        if (!m_track.is_missing_or_null() || !m_stop_type.is_missing_or_null())
            return false;
        cell.value = m_value.take_json();
        cell.train_type_info = m_type_info.take_json();
        return is_record_value(*kind, cell.value, cell.train_type_info);
    }

    Block& m_block;
    LoadBudget& m_budget;
    // Counts all open containers, whereas m_frames holds only those of the block's shape.
    std::size_t m_depth = 0;
    bool m_started = false;
    std::vector<Frame> m_frames;
    Slot m_slot = Slot::ignore;
    std::string m_key;
    Json m_head = Json::object();
    // One entry for each row read so far; the last one belongs to the row still open.
    std::vector<std::size_t> m_row_sizes;
    bool m_grid_bad = false;
    // The cell being read.
    ReadValue m_kind, m_value, m_track, m_stop_type, m_type_info, m_station;
    Info m_info = Info::missing;
    // A value kept whole, or one skipped, being read.
    std::optional<nlohmann::detail::json_sax_dom_parser<Json>> m_build;
    // At most one of these two depths is above 0: a built value goes wholly to the parser, and
    // nothing is built inside a skipped one.
    std::size_t m_build_depth = 0;
    std::size_t m_skip_depth = 0;
};

} // namespace

const char* row_kind_name(RowKind kind) {
    return kRowKindNames[static_cast<std::size_t>(kind)];
}

std::optional<RowKind> row_kind_named(std::string_view name) {
    // The match is exact, including case. The position found is the enumerator's number, the
    // reverse of row_kind_name().
    for (std::size_t i = 0; i < std::size(kRowKindNames); ++i)
        if (name == kRowKindNames[i])
            return static_cast<RowKind>(i);
    return std::nullopt;
}

bool read_block(const QByteArray& bytes, Block& block) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    try {
        // Our reader first; where it is unsure, the library from the start.
        for (const bool fast : {true, false}) {
            // Each pass starts with an empty block and a new budget. Otherwise the cells and
            // charges of an abandoned fast pass would count a second time in the library's pass.
            block = Block();
            LoadBudget budget;
            budget.set_text_bytes(bytes.size());
            BlockReader reader(block, budget, static_cast<std::size_t>(bytes.size()));
            if (fast) {
                try {
                    json_text::FastJsonReader(begin, end).read(reader);
                } catch (const json_text::FastJsonReader::Unsure&) {
                    continue;
                }
            } else if (!Json::sax_parse(begin, end, &reader)) {
                return false;
            }
            // Reached by whichever pass read the text to its end. A budget overrun or too deep
            // nesting throws instead and ends at the false below; the block may then be partly
            // filled and must not be used.
            return reader.finish();
        }
    } catch (const std::exception&) {
    }
    return false;
}

} // namespace pasted_block
