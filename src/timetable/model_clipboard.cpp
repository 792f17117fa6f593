// Copying a block of the grid to the clipboard and pasting it back.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QWidget>

#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "timetable/model.h"
#include "timetable/model_internal.h"
#include "timetable/model_internal_pasted_block.h"
#include "timetable/time_text.h"

using jsonutil::equal_by_value;
using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_empty;
using jsonutil::is_nonempty_str;
using pasted_block::RowKind;
using timetable_model::default_track;
using timetable_model::is_timed;
using timetable_model::member_or_null;
using timetable_model::stop_idx_of;

namespace {

// Copying puts both plain text and this format on the clipboard, but pasting reads only this one.
// Plain text that comes without it is refused before anything is changed.
const QString kGridMimeType = QStringLiteral("application/x-quorel-timetable-data");

// A text field of a record: empty text when missing or null.
Json text_or_empty(const Json* record, const char* key) {
    // A null record is allowed and gives empty text, which covers a column without a master train.
    // The paste reads the old number or note through this too, so a missing member and an empty
    // text compare as equal and make no event.
    const Json* v = record ? find(*record, key) : nullptr;
    return v && !v->is_null() ? *v : Json("");
}

// A stop's type as the grid reads it: 1 (stops) unless it holds 0 or -1.
int stop_type_of(const Json& stop) {
    // A missing value, null, or any number other than 0 and -1 reads as 1. Callers can therefore
    // count on exactly three results, and copy_cells writes them out as three fixed texts.
    const auto v = jsonutil::int_value(find(stop, "stop_type"));
    return v && (*v == 0 || *v == -1) ? static_cast<int>(*v) : 1;
}

// --- Writing the grid data --------------------------------------------------

// JSON text with ", " and ": " between items, keys in their stored order and
// text unescaped beyond what JSON requires. Scalars and strings go through
// the library's own serializer, so its escaping is the one used.
class GridDataWriter {
public:
    // The serializer appends to the same string as `m_out`, so pieces written either way land in
    // call order. The string must outlive the writer. With `replace`, invalid UTF-8 becomes a
    // replacement character instead of throwing in the middle of a copy.
    explicit GridDataWriter(std::string& out)
        : m_out(out), m_serializer(nlohmann::detail::output_adapter<char>(out), ' ',
                                   nlohmann::detail::error_handler_t::replace) {}

    // Walks objects and arrays itself because the library's compact form puts no space after its
    // separators. An object with a = 1 and b = [2, 3] comes out as {"a": 1, "b": [2, 3]}. Nested
    // values recurse through here, so they get the same spacing.
    void value(const Json& v) {
        if (v.is_object()) {
            m_out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first)
                    m_out += ", ";
                first = false;
                key(it.key());
                value(it.value());
            }
            m_out += '}';
        } else if (v.is_array()) {
            m_out += '[';
            bool first = true;
            for (const Json& element : v) {
                if (!first)
                    m_out += ", ";
                first = false;
                value(element);
            }
            m_out += ']';
        } else {
            m_serializer.dump(v, false, false, 0);
        }
    }

    void value_or_null(const Json* v) {
        if (v)
            value(*v);
        else
            m_out += "null";
    }

    // A key followed by ": ".
    void key(const std::string& k) {
        // Wrapping the key in a Json string makes the serializer add the quotes and escape it in
        // the same way as string values.
        m_serializer.dump(Json(k), false, false, 0);
        m_out += ": ";
    }

    // Nothing is escaped here, so the caller must pass finished JSON punctuation or literals and
    // keep braces and commas balanced across calls.
    void raw(std::string_view text) { m_out += text; }

private:
    std::string& m_out;
    nlohmann::detail::serializer<Json> m_serializer;
};

// A field of the tab-separated text: in double quotes, inner quotes doubled,
// when it holds a tab, a line break or a quote, so that it stays one field.
QString text_field(const QString& shown) {
    // The line feed and the tab are the row and column separators copy_cells writes, so either of
    // them inside an unquoted field would shift the cells after it.
    const bool special = std::any_of(shown.begin(), shown.end(), [](QChar ch) {
        return ch == QLatin1Char('\t') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('"');
    });
    if (!special)
        return shown;
    QString quoted = shown;
    // Inner quotes are doubled before the outer pair is added; the other way round the outer
    // quotes would be doubled too. The text a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// --- Reading the grid data --------------------------------------------------

// The number of hour digits when the text is hours of digits, then minutes
// and seconds from 00 to 59; 0 otherwise.
std::size_t hour_digits(std::string_view text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto sixty = [&](std::string_view two) { return two[0] >= '0' && two[0] <= '5' && digit(two[1]); };
    // The shortest match is seven characters, such as 9:05:00. The check also keeps the unsigned
    // subtraction below from wrapping round on shorter text.
    if (text.size() < 7)
        return 0;
    // The last six characters have to be a colon, two digits, a colon and two digits, so whatever
    // stands before them is the hours. For 123:05:00 the size is 9 and the result is 3; for
    // 9:05:00 it is 1.
    const std::size_t hours = text.size() - 6;
    const bool shaped = std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(hours), digit) &&
                        text[hours] == ':' && sixty(text.substr(hours + 1, 2)) && text[hours + 3] == ':' &&
                        sixty(text.substr(hours + 4, 2));
    return shaped ? hours : 0;
}

// Copied text of hours past 99 (which shifts produce and the grid shows) is
// kept as it is; anything else is read as typed text. Null for no time.
Json pasted_time(const std::optional<std::string>& value) {
    // An absent value and an empty text both mean no time. The null returned is written into the
    // stop, so such a cell clears the time it is pasted over.
    if (!value || value->empty())
        return nullptr;
    const std::string& text = *value;
    // Two-digit hours are what the reading of typed text gives back for
    // itself; a block holds tens of thousands of them.
    if (hour_digits(text) >= 2)
        return text;
    // What gets this far has one hour digit, or is not in the full hours, minutes and seconds
    // form, for example 9:05:00 or bare digits.
    const QString q = QString::fromStdString(text);
    // The expression costs more than the rest of a cell. Text of digits and
    // colons only matches it when hour_digits finds three or more; other text
    // (its "$" also matches before a final line break) still goes through it.
    const bool digits_and_colons =
        std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == ':'; });
    if (!digits_and_colons) {
        static const QRegularExpression long_hours(QStringLiteral("^[0-9]{3,}:[0-5][0-9]:[0-5][0-9]$"));
        if (long_hours.match(q).hasMatch())
            return text;
    }
    // Text that cannot be read as a time gives null, which the paste treats like an empty cell
    // rather than as an error.
    const std::optional<std::string> typed = timetable::_format_time(q);
    return typed ? Json(*typed) : Json(nullptr);
}

// What a paste reads of a row it pastes into, read once for all its cells.
struct TargetRow {
    pasted_block::RowKind kind = pasted_block::RowKind::unknown;
    // A station row's position, its kind of time, and the station of the
    // position when the grid names one.
    int stop_idx = 0;
    bool arrival_row = false;
    std::optional<std::string> station_id;
};

// Reads the row description made by get_row_info. The position, time type and station are only
// looked up for station rows because the other kinds do not carry those members, and `at` would
// throw on them.
TargetRow target_row(const Json& info) {
    TargetRow row;
    row.kind = pasted_block::row_kind_named(info.at("kind").get_ref<const std::string&>()).value();
    if (row.kind == pasted_block::RowKind::station_time) {
        row.stop_idx = info.at("stop_idx").get<int>();
        const Json& time_type = info.at("time_type");
        row.arrival_row = time_type.is_string() && time_type.get_ref<const std::string&>() == "arr";
        // When the grid names no station the field stays empty. The paste then never sees the cell
        // as coming from the same station, and so takes no track from it.
        if (const Json& station = info.at("station_id"); station.is_string())
            row.station_id = station.get<std::string>();
    }
    return row;
}

// A pasted cell's track; null for none.
Json track_of(const pasted_block::Cell& cell) {
    return cell.track_id ? Json(*cell.track_id) : Json(nullptr);
}

// Whether the record's member (null when missing) differs from the value.
bool differs(const Json& record, const char* key, const Json& value) {
    // A missing member is compared as null, so pasting "no value" onto a record that lacks the
    // member is not a difference and the member is not added.
    static const Json null_value = nullptr;
    const Json* v = find(record, key);
    return !equal_by_value(v ? *v : null_value, value);
}

// The ids an operations list names, in order, entries either bare ids or
// objects with `operation_id`.
std::vector<Json> operation_id_sequence(const Json& ops) {
    // Only the ids are compared later, so two lists whose entries differ in other members still
    // count as the same sequence. Anything that is not an array gives an empty sequence, and an
    // object entry without an id gives null in its place.
    std::vector<Json> ids;
    if (!ops.is_array())
        return ids;
    for (const Json& e : ops)
        ids.push_back(e.is_object() ? member_or_null(e, "operation_id") : e);
    return ids;
}

// Collects what a paste could not carry over. Many cells can fail for the same reason, so each
// label is kept once, in the order first met, and a single message can name them all.
class SkipLabels {
public:
    void add(const QString& label) {
        if (!m_labels.contains(label))
            m_labels.push_back(label);
    }
    bool empty() const { return m_labels.isEmpty(); }
    QString joined() const { return m_labels.join(QStringLiteral("、")); }

private:
    QStringList m_labels;
};

} // namespace

// --- Copy -------------------------------------------------------------------

namespace {

// One box column's cells, top to bottom: each cell's grid data after its
// row's common head, and its text field, each cell ending where the next
// begins. A column is gathered whole before the rows are written, so that one
// train's records are read together rather than once per row across the box.
struct CopiedColumn {
    std::string data;
    // The end offset of each row's part in `data`; a part begins where the previous one ended.
    // With ends 40 and 95, row 0 is bytes 0 to 40 and row 1 is bytes 40 to 95.
    std::vector<std::size_t> data_ends;
    QString text;
    // The same scheme for `text`, counted in UTF-16 units of the QString rather than in bytes.
    // Equal neighbouring ends mean an empty field.
    std::vector<qsizetype> text_ends;
};

// What every cell of a box row begins with, and what the cells need of it.
struct CopiedRow {
    std::string kind;
    // The opening of a cell's object, with its kind and row info but no closing brace. The part
    // from the column buffer starts with a comma and supplies the brace, so neither half is valid
    // JSON on its own.
    std::string head;
    // Null for header and footer rows; this is what decides between writing a stop's time and
    // writing a field of the train's records.
    const StationRow* station = nullptr;
};

// Continues the row's head and closes its object. It also serves the columns of the box that have
// no train, so that every row of the written grid has the same number of cells.
constexpr std::string_view kUnselectedCell = ", \"value\": null, \"track_id\": null, \"stop_type\": null}";

// A selected cell of a header or footer row, after its row's head: the
// value its row kind copies, null track and stop type, and for a type row
// what names the type.
void write_record_cell(GridDataWriter& out, const std::string& kind, const Json* m_train, const Json* d_train,
                       const Json* operations, const Json& train_types) {
    // Stays null for a kind that none of the branches handle. Where the kind's name is also the
    // name of the record's member, as with number, note, car count and destination, the name
    // itself is used as the key.
    Json value = nullptr;
    std::optional<Json> type_info;
    if (kind == "train_number" || kind == "note") {
        value = text_or_empty(m_train, kind.c_str());
    } else if (kind == "diagrams") {
        const Json* days = m_train ? find_array(*m_train, "_diagram_ids") : nullptr;
        value = days ? *days : Json::array();
    } else if (kind == "operations") {
        value = Json::array();
        if (const Json* ops = d_train ? find_array(*d_train, "operations") : nullptr) {
            for (const Json& entry : *ops) {
                Json op_ref = Json::object();
                // Entries may be bare ids or objects; both are written out in the object form, so
                // a paste sees one shape.
                const Json id = entry.is_object() ? member_or_null(entry, "operation_id") : entry;
                const Json* op = operations && is_nonempty_str(&id)
                                     ? find_object(*operations, id.get_ref<const std::string&>())
                                     : nullptr;
                op_ref["operation_id"] = id;
                // The number travels with the id because ids may not exist where the block is
                // pasted. The paste then looks for an operation with the same number in the
                // diagram shown there.
                op_ref["operation_number"] = op ? member_or_null(*op, "operation_number") : Json(nullptr);
                value.push_back(std::move(op_ref));
            }
        }
    } else if (kind == "car_count" || kind == "destination") {
        value = d_train ? member_or_null(*d_train, kind.c_str()) : Json(nullptr);
    } else if (kind == "named_train_number") {
        value = m_train ? member_or_null(*m_train, "named_train_number") : Json(nullptr);
    } else if (kind == "train_type") {
        value = m_train ? member_or_null(*m_train, "train_type_id") : Json(nullptr);
        const Json* type = value.is_string() ? find_object(train_types, value.get_ref<const std::string&>()) : nullptr;
        // Names are written beside the id so that a document with other type ids can still find a
        // matching type. When the train has no type, or its id is unknown, all four members are
        // present and null.
        type_info = Json::object();
        (*type_info)["train_type_id"] = type ? member_or_null(*type, "train_type_id") : Json(nullptr);
        for (const char* field : {"train_type_name", "train_type_short_name", "train_name"})
            (*type_info)[field] = type ? member_or_null(*type, field) : Json(nullptr);
    } else if (kind == "subsequent_trains") {
        const Json* subs = d_train ? find_array(*d_train, "subsequent_trains") : nullptr;
        value = subs ? *subs : Json::array();
    }
    out.raw(", \"value\": ");
    out.value(value);
    out.raw(", \"track_id\": null, \"stop_type\": null");
    // Only type rows carry this extra member; cells of other rows end right after the stop type.
    if (type_info) {
        out.raw(", \"train_type_info\": ");
        out.value(*type_info);
    }
    out.raw("}");
}

} // namespace

// Works in three passes: find the box and mark its selected cells, gather each column into its own
// buffers, then interleave those buffers row by row. Unselected cells inside the box become null
// data and empty text fields, so the shape is kept. The clipboard is touched only once both forms
// are complete.
bool TimetableModel::copy_cells(const QModelIndexList& selected_indexes) {
    if (!is_shown())
        return false;
    // Used by both loops over the selection. They must skip the same indexes, since one that did
    // not take part in the box would be marked outside the `selected` array.
    auto is_given = [this](const QModelIndex& index) { return index.isValid() && index.model() == this; };
    // The limits start reversed so that the first accepted index sets all four. If `bottom` is
    // still -1 afterwards, no index belonged to this model.
    int top = std::numeric_limits<int>::max(), left = top, bottom = -1, right = -1;
    for (const QModelIndex& index : selected_indexes) {
        if (!is_given(index))
            continue;
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    if (bottom < 0)
        return false;
    // Which cells of the box are selected, row by row: every box cell is
    // written anyway, so this is never larger than what the copy writes.
    const std::size_t box_columns = static_cast<std::size_t>(right - left + 1);
    std::vector<char> selected(static_cast<std::size_t>(bottom - top + 1) * box_columns, 0);
    // Row-major offset within the box. With top 3, left 5 and four columns, the cell at row 4,
    // column 7 is at 1 * 4 + 2 = 6.
    auto box_cell = [&](int row, int column) {
        return static_cast<std::size_t>(row - top) * box_columns + static_cast<std::size_t>(column - left);
    };
    for (const QModelIndex& index : selected_indexes)
        if (is_given(index))
            selected[box_cell(index.row(), index.column())] = 1;

    // Operations are stored per diagram and not per route, so they are fetched from the shown
    // diagram once for the whole copy. Without any, the cells still keep their ids but get null
    // numbers.
    const Json* diagram = find_object(project->diagrams, *diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;

    std::vector<CopiedRow> rows;
    rows.reserve(static_cast<std::size_t>(bottom - top + 1));
    for (int r = top; r <= bottom; ++r) {
        const Json info = get_row_info(r);
        CopiedRow& row = rows.emplace_back();
        row.kind = info.at("kind").get<std::string>();
        GridDataWriter h(row.head);
        // Everything here depends on the row alone, so it is serialized once and copied for each
        // column, instead of once per cell.
        h.raw("{\"kind\": ");
        h.value(info.at("kind"));
        h.raw(", \"row_info\": ");
        h.value(info);
        row.station = station_row_at(r);
    }

    const int columns = columnCount();
    std::vector<const std::string*> ids;
    ids.reserve(static_cast<std::size_t>(right - left + 1));
    std::vector<CopiedColumn> copied(static_cast<std::size_t>(right - left + 1));
    for (int c = left; c <= right; ++c) {
        // An index past the grid's last column gets an empty Column, whose null id makes all its
        // cells plain null cells and puts a null in the list of train ids.
        const Column column = c < columns ? column_at(c) : Column();
        ids.push_back(column.id);
        CopiedColumn& cells = copied[static_cast<std::size_t>(c - left)];
        cells.data_ends.reserve(rows.size());
        cells.text_ends.reserve(rows.size());
        GridDataWriter out(cells.data);
        // Starts empty for every column, so the first station row always looks its stop up. After
        // that, an arrival row and a departure row of position 4, say, cost one lookup between
        // them.
        std::optional<int> stop_idx;
        const Json* stop = nullptr;
        for (int r = top; r <= bottom; ++r) {
            const CopiedRow& row = rows[static_cast<std::size_t>(r - top)];
            if (!column.id || !selected[box_cell(r, c)]) {
                // No text is added, yet the end offset below is still recorded, and that is what
                // makes the cell an empty field.
                out.raw(kUnselectedCell);
            } else if (row.station) {
                // The arrival and departure rows of a position share its stop.
                if (stop_idx != row.station->stop_idx) {
                    stop_idx = row.station->stop_idx;
                    stop = column.m_train ? stop_at(*column.m_train, *stop_idx) : nullptr;
                }
                // Null either when the train has no stop here or when the stop lacks the member;
                // both are written as null.
                const Json* time = stop ? find(*stop, row.station->type == "arr" ? "arrival_time" : "departure_time")
                                        : nullptr;
                cells.text += text_field(timetable::shown_time(time));
                out.raw(", \"value\": ");
                out.value_or_null(time);
                out.raw(", \"track_id\": ");
                out.value_or_null(stop ? find(*stop, "track_id") : nullptr);
                out.raw(", \"stop_type\": ");
                const int type = stop ? stop_type_of(*stop) : 1;
                // The closing brace is part of these literals. They cover every result because
                // stop_type_of gives nothing but 0, -1 and 1.
                out.raw(type == 0 ? "0}" : type == -1 ? "-1}" : "1}");
            } else {
                // The text form takes what the grid displays, while the grid data takes the stored
                // value, so the two can differ for the same cell.
                cells.text += text_field(cell_data(r, c, column, Qt::DisplayRole).toString());
                write_record_cell(out, row.kind, column.m_train, column.d_train, operations, project->train_types);
            }
            // Must run once per row in every branch, even when nothing was written. The rows are
            // cut out of the buffers by these offsets, so a missing entry would shift all later
            // rows of the column.
            cells.data_ends.push_back(cells.data.size());
            cells.text_ends.push_back(cells.text.size());
        }
    }

    std::string prefix;
    {
        GridDataWriter out(prefix);
        out.raw("{\"version\": \"1.0\", \"num_rows\": ");
        out.value(Json(bottom - top + 1));
        out.raw(", \"num_cols\": ");
        out.value(Json(right - left + 1));
        out.raw(", \"train_ids\": [");
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i > 0)
                out.raw(", ");
            // Listed by box column, with null where there is no train. The paste uses this list to
            // point links between copied trains at the trains pasted into.
            out.value(ids[i] ? Json(*ids[i]) : Json(nullptr));
        }
        out.raw("], \"grid\": [");
    }

    // The rows, top to bottom, each cell its row's head and its column's part,
    // copied into buffers of the exact size.
    const std::size_t n_rows = rows.size(), n_cols = copied.size();
    // Counts the bytes between rows and the final two brackets; brackets and separators within
    // rows follow below. The text needs a line break between rows and a tab between columns, so 3
    // rows of 4 columns need 2 + 9 = 11 separators. The box has at least one cell, so the
    // subtractions cannot wrap.
    std::size_t data_size = prefix.size() + 2 * (n_rows - 1) + 2;
    qsizetype text_size = static_cast<qsizetype>(n_rows - 1) + static_cast<qsizetype>(n_rows * (n_cols - 1));
    for (const CopiedRow& row : rows)
        data_size += 2 + row.head.size() * n_cols + 2 * (n_cols - 1);
    for (const CopiedColumn& cells : copied) {
        data_size += cells.data.size();
        text_size += cells.text.size();
    }
    // The buffer starts with undefined contents, so the loop below has to fill it exactly. Any
    // change to the punctuation written there needs the same change in the size sums above.
    QByteArray data(static_cast<qsizetype>(data_size), Qt::Uninitialized);
    char* d = data.data();
    // Copies and moves the write position on without checking for the end; the computed size is
    // the only limit.
    auto put = [&d](const char* from, std::size_t n) {
        std::memcpy(d, from, n);
        d += n;
    };
    QString text(text_size, Qt::Uninitialized);
    QChar* t = text.data();
    put(prefix.data(), prefix.size());
    for (std::size_t r = 0; r < n_rows; ++r) {
        if (r > 0) {
            put(", ", 2);
            *t++ = QLatin1Char('\n');
        }
        const std::string& head = rows[r].head;
        put("[", 1);
        for (std::size_t c = 0; c < n_cols; ++c) {
            const CopiedColumn& cells = copied[c];
            if (c > 0) {
                put(", ", 2);
                *t++ = QLatin1Char('\t');
            }
            put(head.data(), head.size());
            // Row 0 has no previous end, so it starts at 0. The same applies to the text offsets
            // below.
            const std::size_t from = r > 0 ? cells.data_ends[r - 1] : 0;
            put(cells.data.data() + from, cells.data_ends[r] - from);
            const qsizetype text_from = r > 0 ? cells.text_ends[r - 1] : 0;
            const qsizetype text_length = cells.text_ends[r] - text_from;
            std::copy_n(cells.text.constData() + text_from, text_length, t);
            t += text_length;
        }
        put("]", 1);
    }
    put("]}", 2);
    // Both write positions must end exactly at their buffers' ends, which catches a size sum that
    // no longer matches the loop. Builds without assertions skip the check.
    Q_ASSERT(d == data.constData() + data.size() && t == text.constData() + text.size());

    // The clipboard takes ownership in setMimeData, so the object is not deleted here.
    auto* mime = new QMimeData;
    mime->setText(text);
    mime->setData(kGridMimeType, data);
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
}

// --- Paste ------------------------------------------------------------------

bool TimetableModel::paste_cells(const QModelIndex& start, std::optional<std::pair<int, int>> target_shape,
                                 QWidget* parent_widget) {
    // The clipboard format, the row range and the row kinds are all checked before the document is
    // touched, so a refused paste leaves no partial change. After that come missing columns, then
    // the cells column by column, then the history, and last the normalising and repainting.
    if (!start.isValid() || !is_shown())
        return false;
    QObject* context = parent_widget ? static_cast<QObject*>(parent_widget) : this;
    // Returns false so that a failed check can show its message and leave in one statement.
    auto refuse = [context](const QString& text) {
        message_hooks::show_message(message_hooks::Icon::Critical, context, QStringLiteral("貼り付けエラー"), text);
        return false;
    };

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime || !mime->hasFormat(kGridMimeType))
        return refuse(QStringLiteral("クリップボードに貼り付け可能な時刻表データがありません。"));
    pasted_block::Block block;
    if (!pasted_block::read_block(mime->data(kGridMimeType), block))
        return refuse(QStringLiteral("クリップボードのデータ形式が不正です。"));
    // An empty block is no error, so it ends without a message.
    if (block.rows == 0 || block.cols == 0)
        return false;

    // The target shape can only enlarge the block, separately in each direction: a block of 2 by 3
    // with a target of 5 by 2 is pasted as 5 by 3. Negative sizes are raised to 0 first, since the
    // cast to an unsigned type would make them huge.
    const std::size_t rows = target_shape ? std::max(block.rows, static_cast<std::size_t>(std::max(0, target_shape->first)))
                                          : block.rows;
    const std::size_t cols = target_shape ? std::max(block.cols, static_cast<std::size_t>(std::max(0, target_shape->second)))
                                          : block.cols;
    const int start_row = start.row();
    const int start_col = start.column();
    const int row_count = rowCount();
    std::vector<TargetRow> target_rows;
    target_rows.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        // Rows are fixed by the route, so running past the last one is refused, whereas missing
        // columns are added further down. The sum is made in 64 bits so that a large shape cannot
        // overflow an int.
        const long long target = start_row + static_cast<long long>(r);
        if (target >= row_count)
            return refuse(QStringLiteral("貼り付け先の行範囲がテーブルの行数を超えています。"));
        const TargetRow& row = target_rows.emplace_back(target_row(get_row_info(static_cast<int>(target))));
        // Every cell is checked and not just the first of the row, because the data comes from
        // outside. Unselected cells of a copied box pass too, since they carry their row's kind.
        for (std::size_t c = 0; c < cols; ++c) {
            const pasted_block::RowKind source_kind = block.cell(r, c).kind;
            if (source_kind != row.kind)
                return refuse(QStringLiteral("異なる種類の行にデータを貼り付けることはできません。（%1 → %2）")
                                  .arg(QString::fromLatin1(pasted_block::row_kind_name(source_kind)),
                                       QString::fromLatin1(pasted_block::row_kind_name(row.kind))));
        }
    }

    // Only a block that the route stores can take trains; the columns of a
    // block it lacks belong to nothing.
    Json* route = shown_route();
    Json* d_trains = shown_d_trains();
    Json* masters = shown_masters();
    Json* block_record = shown_block();
    if (!route || !d_trains || !masters || !block_record || !find_array(*block_record, direction_order_key(direction)))
        return false;

    EventList events;
    const std::string& shown_diagram = *diagram_id;
    const int grid_columns = columnCount();
    const bool adds_trains = static_cast<long long>(start_col) + static_cast<long long>(cols) > grid_columns;
    if (adds_trains) {
        // Only the part beyond the grid is added. Pasting 5 columns at column 28 of a 30-column
        // grid gives 28 + 5 - 30 = 3 new trains.
        const long long missing = static_cast<long long>(start_col) + static_cast<long long>(cols) - grid_columns;
        for (long long i = 0; i < missing; ++i) {
            // The records are stored before the next round draws its id, so the trains added by
            // one paste cannot be given the same id.
            const std::string id = new_train_id();
            // Passing true makes this a real train and not a blank placeholder, even if the pasted
            // cells turn out to hold nothing.
            Json d_train = empty_diagram_train(id, true);
            Json m_train = empty_master_train(shown_diagram);
            (*d_trains)[id] = d_train;
            (*masters)[id] = m_train;
            Json& order = train_ids();
            order.push_back(id);
            // The event holds its own copy of both records as they are now, still empty. What the
            // cells then put into them is recorded by the later events of the same paste.
            events.push_back(std::make_shared<AddTrainEvent>(*route_id, direction, id, shown_diagram,
                                                             static_cast<int>(order.size() - 1), std::move(d_train),
                                                             std::move(m_train)));
        }
    }

    // Links inside the copied block follow the block.
    std::unordered_map<std::string, Json> redirect;
    // Maps each copied train to a reference to the train now in its place. If A linking to B is
    // copied and pasted onto X and Y, the link written to X names Y. Copied columns without a
    // train are left out.
    for (std::size_t c = 0; c < cols; ++c) {
        const std::size_t source_column = c % block.cols;
        if (source_column >= block.train_ids.size() || !block.train_ids[source_column])
            continue;
        if (const std::string* target = train_id_at(start_col + static_cast<int>(c)))
            redirect[*block.train_ids[source_column]] = make_train_ref(*route_id, direction, *target);
    }

    // The stations do not change during the paste.
    std::vector<std::optional<bool>> single_rows(full_stop_configs.size());
    // Asks for a position the first time it is needed and remembers the answer, since the same
    // positions come up again for every column. `p` must be a valid index into the stop positions.
    auto single_row = [&](int p) {
        std::optional<bool>& known = single_rows[static_cast<std::size_t>(p)];
        if (!known)
            known = is_single_row_position(p);
        return *known;
    };

    SkipLabels skipped;
    // Columns where something changed, in ascending order without repeats. They decide which
    // placeholders become trains and which columns are normalised and repainted.
    std::vector<int> affected;
    for (std::size_t c = 0; c < cols; ++c) {
        const int column = start_col + static_cast<int>(c);
        const Column records = column_at(column);
        // Both records are needed because a pasted column may write to either; a column lacking
        // one is left alone.
        if (!records.id || !records.m_train || !records.d_train)
            continue;
        const std::string id = *records.id;
        Json& m_train = *records.m_train;
        Json& d_train = *records.d_train;
        EventList field_events;

        // The stops as they were, each under its position (the first of a
        // position is the one the grid shows and the events reach).
        std::unordered_map<int, std::pair<std::size_t, Json>> before;
        // Where the first stop at each position of the grid is in the list.
        std::vector<std::optional<std::size_t>> stop_at(full_stop_configs.size());
        if (const Json* stops = find_array(m_train, "stops"))
            for (std::size_t i = 0; i < stops->size(); ++i)
                if (const auto p = stop_idx_of((*stops)[i])) {
                    // try_emplace keeps the first stop of a position, with its original place in
                    // the list. That place is what a removal event needs, as the list is reordered
                    // further down.
                    before.try_emplace(*p, i, (*stops)[i]);
                    // Stops may carry positions that the shown route does not have, negative or
                    // too large. They stay in `before` but cannot be indexed here.
                    if (*p >= 0 && static_cast<std::size_t>(*p) < stop_at.size() && !stop_at[static_cast<std::size_t>(*p)])
                        stop_at[static_cast<std::size_t>(*p)] = i;
                }

        // The column's stops, once a station cell reaches them.
        Json* stops = nullptr;
        for (std::size_t r = 0; r < rows; ++r) {
            const pasted_block::Cell& cell = block.cell(r, c);
            const TargetRow& row = target_rows[r];
            const Json& value = cell.value;

            // Stores a value and records its event together, and does neither when old and new are
            // equal. Pasting a train's fields onto itself therefore leaves no undo step. Callers
            // pass the old value already in the form they want compared, such as empty text for a
            // missing number.
            auto set_field = [&](Json& record, const char* field, Json old_value, Json new_value, auto make_event) {
                if (equal_by_value(old_value, new_value))
                    return;
                record[field] = new_value;
                field_events.push_back(make_event(std::move(old_value), std::move(new_value)));
            };
            // Null becomes empty text and a number becomes its digits, so 123 is stored as the
            // text "123".
            auto as_text = [](const Json& v) { return v.is_null() ? Json("") : v.is_string() ? v : Json(jsonutil::text_of(v)); };
            // Null and blank text both clear the count, while text holding a number is stored as a
            // number, so "10" and 10 give the same result.
            auto as_count = [](const Json& v) -> Json {
                if (v.is_null())
                    return nullptr;
                if (v.is_string()) {
                    const QString text = QString::fromStdString(v.get_ref<const std::string&>());
                    if (text.trimmed().isEmpty())
                        return nullptr;
                    return *jsonutil::parse_int(text);
                }
                return *jsonutil::int_value(&v);
            };

            if (row.kind == RowKind::station_time) {
                const int p = row.stop_idx;
                const StopConfig& position = full_stop_configs[static_cast<std::size_t>(p)];
                const char* field = row.arrival_row ? "arrival_time" : "departure_time";
                // The list is created only when a station row is reached, so pasting header fields
                // alone does not give a train a stop list.
                if (!stops) {
                    stops = &m_train["stops"];
                    if (!stops->is_array())
                        *stops = Json::array();
                }
                // Kept as an index and not as a pointer, since adding a stop to the array can move
                // the ones already there.
                std::optional<std::size_t>& at = stop_at[static_cast<std::size_t>(p)];
                Json* stop = at ? &(*stops)[*at] : nullptr;
                // A track belongs to a station, so it is carried over only when both cells name
                // the same one. Otherwise an existing stop keeps its track and a new stop gets the
                // default of its position.
                const bool same_station = cell.station_id && row.station_id && *cell.station_id == *row.station_id;
                const Json& cell_type = cell.stop_type;
                const int type = cell_type.is_null() ? 1 : static_cast<int>(*jsonutil::int_value(&cell_type));
                Json time = pasted_time(cell.time);
                if (!stop) {
                    // A cell with no time, no track to set and the ordinary type 1 says nothing
                    // that a missing stop does not, so none is made. Without this, pasting blank
                    // cells would fill trains with empty stops.
                    const bool trackless = same_station ? !cell.track_id : !position.track_id;
                    if (time.is_null() && trackless && type == 1)
                        continue;
                    Json made = make_stop(p, same_station ? track_of(cell) : default_track(position), type);
                    made[field] = std::move(time);
                    stops->push_back(std::move(made));
                    stop = &stops->back();
                    // Lets the departure row of the same position, handled later in this loop,
                    // find the stop just made for the arrival row instead of adding a second one.
                    at = stops->size() - 1;
                } else {
                    if (differs(*stop, field, time))
                        (*stop)[field] = std::move(time);
                    // A cell without a track leaves the existing track as it is; only a time is
                    // cleared by an empty cell.
                    if (same_station && cell.track_id) {
                        Json track = track_of(cell);
                        if (differs(*stop, "track_id", track))
                            (*stop)["track_id"] = std::move(track);
                    }
                    // A null type means the cell does not say, as with unselected cells, so the
                    // stop's own type stays.
                    if (!cell_type.is_null() && differs(*stop, "stop_type", cell_type))
                        (*stop)["stop_type"] = cell_type;
                }
                // Such a position shows one row for both times, so the arrival has to follow the
                // departure. Pasting 08:15:00 sets both, and clearing the departure clears both.
                if (!row.arrival_row && single_row(p))
                    (*stop)["arrival_time"] = member_or_null(*stop, "departure_time");
            } else if (row.kind == RowKind::train_number || row.kind == RowKind::note) {
                const bool number = row.kind == RowKind::train_number;
                // The name of the row kind is also the name of the member in the master train, so
                // one branch serves number and note.
                const char* field = pasted_block::row_kind_name(row.kind);
                set_field(m_train, field, text_or_empty(&m_train, field), as_text(value),
                          [&](Json o, Json n) -> std::shared_ptr<EditEvent> {
                              if (number)
                                  return std::make_shared<ChangeTrainNumberEvent>(*route_id, direction, id, o, n);
                              return std::make_shared<ChangeTrainNoteEvent>(*route_id, direction, id, o, n);
                          });
            } else if (row.kind == RowKind::car_count) {
                // The car count, like the destination, lives in the diagram train, so its event
                // names the shown diagram. Number, named number, note and type live in the master
                // train and so apply on every diagram the train runs on.
                set_field(d_train, "car_count", member_or_null(d_train, "car_count"), as_count(value), [&](Json o, Json n) {
                    return std::make_shared<ChangeTrainCarCountEvent>(*route_id, direction, id, shown_diagram, o, n);
                });
            } else if (row.kind == RowKind::named_train_number) {
                set_field(m_train, "named_train_number", member_or_null(m_train, "named_train_number"), as_count(value),
                          [&](Json o, Json n) {
                              return std::make_shared<ChangeTrainNamedNumberEvent>(*route_id, direction, id, o, n);
                          });
            } else if (row.kind == RowKind::destination) {
                // Outside data may give a number here; the document holds the
                // destination only as text, and a number would make the saved
                // file unreadable.
                Json destination = is_empty(&value) ? Json(nullptr) : as_text(value);
                set_field(d_train, "destination", member_or_null(d_train, "destination"), std::move(destination),
                          [&](Json o, Json n) {
                              return std::make_shared<ChangeTrainDestinationEvent>(*route_id, direction, id,
                                                                                   shown_diagram, o, n);
                          });
            } else if (row.kind == RowKind::train_type) {
                const Json* info = &cell.train_type_info;
                const bool has_info = info->is_object() && !info->empty();
                Json type_id = value;
                // The id from the type info is a fallback, used only when the cell's own value is
                // not a non-empty text.
                if (!is_nonempty_str(&type_id) && has_info)
                    type_id = member_or_null(*info, "train_type_id");
                Json chosen = nullptr;
                // An id the project knows is taken as it is. Only otherwise are the names tried.
                if (is_nonempty_str(&type_id) && find_object(project->train_types, type_id.get_ref<const std::string&>())) {
                    chosen = type_id;
                } else if (is_nonempty_str(&type_id) || has_info) {
                    const Json name = has_info ? member_or_null(*info, "train_type_name") : Json(nullptr);
                    const Json short_name = has_info ? member_or_null(*info, "train_type_short_name") : Json(nullptr);
                    const Json train_name = has_info ? member_or_null(*info, "train_name") : Json(nullptr);
                    for (auto it = project->train_types.begin(); it != project->train_types.end(); ++it) {
                        const Json& type = it.value();
                        // The type name alone is not enough: the train name must match as well,
                        // where two missing ones count as equal. Two types that share a type name
                        // but differ in train name are thus kept apart.
                        const bool by_name = !name.is_null() && equal_by_value(member_or_null(type, "train_type_name"), name) &&
                                             equal_by_value(member_or_null(type, "train_name"), train_name);
                        // A matching short name is enough by itself. The loop stops at the first
                        // type that matches either way, so the stored order of the types decides
                        // between several.
                        const bool by_short =
                            !short_name.is_null() && equal_by_value(member_or_null(type, "train_type_short_name"), short_name);
                        if (by_name || by_short) {
                            chosen = it.key();
                            break;
                        }
                    }
                    // A cell copied from a train without a type has info whose members are all
                    // null. It names no type, so there is nothing to report.
                    if (chosen.is_null() && (!is_empty(&type_id) || !name.is_null() || !short_name.is_null()))
                        skipped.add(QStringLiteral("種別・愛称"));
                }
                set_field(m_train, "train_type_id", member_or_null(m_train, "train_type_id"), std::move(chosen),
                          [&](Json o, Json n) {
                              return std::make_shared<ChangeTrainTypeEvent>(*route_id, direction, id, o, n);
                          });
            } else if (row.kind == RowKind::diagrams) {
                if (!value.is_array())
                    continue;
                std::vector<std::string> wanted;
                for (const Json& d : value) {
                    // Diagrams that the project does not have are reported and left out, and
                    // repeated ids are taken once.
                    if (!find(project->diagrams, d.get_ref<const std::string&>())) {
                        skipped.add(QStringLiteral("運転日"));
                        continue;
                    }
                    if (std::find(wanted.begin(), wanted.end(), d.get_ref<const std::string&>()) == wanted.end())
                        wanted.push_back(d.get<std::string>());
                }
                // The train being edited is a column of the shown diagram, so that diagram is
                // always kept. Without it, the paste could take the train out of the block it is
                // working on.
                if (std::find(wanted.begin(), wanted.end(), shown_diagram) == wanted.end())
                    wanted.push_back(shown_diagram);
                std::vector<std::string> current;
                if (const Json* ids = find_array(m_train, "_diagram_ids"))
                    for (const Json& d : *ids)
                        if (d.is_string())
                            current.push_back(d.get<std::string>());
                auto holds = [](const std::vector<std::string>& list, const std::string& d) {
                    return std::find(list.begin(), list.end(), d) != list.end();
                };
                // Compared as sets, so a list that differs only in order is no change: a, b
                // against b, a leaves the train as it is.
                const bool same_set = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& d) { return holds(current, d); }) &&
                                      std::all_of(current.begin(), current.end(), [&](const std::string& d) { return holds(wanted, d); });
                if (same_set)
                    continue;
                const std::string& train_key = direction_train_key(direction);
                const std::string order_key = direction_order_key(direction);
                Json& blocks = (*route)["trains_by_diagram"];
                if (!blocks.is_object())
                    blocks = Json::object();
                for (const std::string& d : current) {
                    if (holds(wanted, d) || !find(project->diagrams, d))
                        continue;
                    Json* other = find_object(blocks, d);
                    Json* order = other ? find_array(*other, order_key) : nullptr;
                    Json* others = other ? find_object(*other, train_key) : nullptr;
                    // The place in the order list and the removed record both go into the event,
                    // which is why they are read before being erased. Position 0 is used when the
                    // train was not in the list.
                    int position = 0;
                    if (order) {
                        auto it = std::find(order->begin(), order->end(), Json(id));
                        if (it != order->end()) {
                            position = static_cast<int>(it - order->begin());
                            order->erase(it);
                        }
                    }
                    Json removed = Json::object();
                    if (Json* found = others ? find_object(*others, id) : nullptr) {
                        removed = std::move(*found);
                        others->erase(id);
                    }
                    field_events.push_back(
                        std::make_shared<RemoveTrainDiagramEvent>(*route_id, direction, id, d, position, removed));
                    // Links and the operations lookup are updated through the project and not by
                    // erasing the record, so this has to be done separately. An empty array as the
                    // new list drops all of the train's operations on that diagram.
                    if (const Json* subs = find_array(removed, "subsequent_trains"))
                        for (const Json& sub : *subs)
                            project->remove_subsequent_link(*route_id, direction, id, sub);
                    if (const Json* ops = find_array(removed, "operations"); ops && !ops->empty())
                        project->update_operation_train_lookup(d, *route_id, direction, id, *ops, Json::array());
                }
                for (const std::string& d : wanted) {
                    if (holds(current, d))
                        continue;
                    Json& other = blocks[d];
                    if (!other.is_object())
                        other = Json::object();
                    Json& others = other[train_key];
                    if (!others.is_object())
                        others = Json::object();
                    Json& order = other[order_key];
                    if (!order.is_array())
                        order = Json::array();
                    // On the added diagram the train starts with an empty record; destination, car
                    // count and operations are not copied from the shown one.
                    Json added = empty_diagram_train(id, true);
                    others[id] = added;
                    // The train goes before the first placeholder so that the blank columns stay
                    // at the end. In an order of two trains followed by placeholders it gets
                    // position 2; without placeholders it is appended.
                    std::size_t position = order.size();
                    for (std::size_t i = 0; i < order.size(); ++i) {
                        const Json* existing = order[i].is_string()
                                                   ? find_object(others, order[i].get_ref<const std::string&>())
                                                   : nullptr;
                        if (existing && is_placeholder_train(*existing)) {
                            position = i;
                            break;
                        }
                    }
                    order.get_ref<Json::array_t&>().insert(order.get_ref<Json::array_t&>().begin() +
                                                               static_cast<std::ptrdiff_t>(position),
                                                           Json(id));
                    field_events.push_back(std::make_shared<AddTrainDiagramEvent>(
                        *route_id, direction, id, d, static_cast<int>(position), std::move(added)));
                }
                // In the project's diagram order, unknown ids last.
                auto rank = [this](const std::string& d) {
                    const Json& all = project->diagrams_order;
                    const auto it = std::find(all.begin(), all.end(), Json(d));
                    return static_cast<std::size_t>(it - all.begin());
                };
                // The sort is stable, so ids that are not in the project's order, which all rank
                // equal, keep the order they were pasted in.
                std::stable_sort(wanted.begin(), wanted.end(),
                                 [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
                Json ids = Json::array();
                for (const std::string& d : wanted)
                    ids.push_back(d);
                m_train["_diagram_ids"] = std::move(ids);
            } else if (row.kind == RowKind::operations) {
                if (!value.is_array())
                    continue;
                const Json* diagram = find_object(project->diagrams, shown_diagram);
                const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
                Json wanted = Json::array();
                for (const Json& entry : value) {
                    const Json id_value = entry.is_object() ? member_or_null(entry, "operation_id") : entry;
                    const Json number = entry.is_object() ? member_or_null(entry, "operation_number") : Json(nullptr);
                    std::optional<std::string> found;
                    // The id wins when the shown diagram has it. Otherwise the operation number
                    // decides, which makes a paste between diagrams with different operation ids
                    // work.
                    if (operations && is_nonempty_str(&id_value) && find(*operations, id_value.get_ref<const std::string&>()))
                        found = id_value.get<std::string>();
                    else if (operations && !number.is_null())
                        for (auto it = operations->begin(); it != operations->end() && !found; ++it) {
                            const Json op_number = member_or_null(it.value(), "operation_number");
                            // Numbers may be stored as numbers or as text, so 5 and "5" are
                            // matched by their text as well. An operation without a number never
                            // matches.
                            if (equal_by_value(op_number, number) ||
                                (!op_number.is_null() && jsonutil::text_of(op_number) == jsonutil::text_of(number)))
                                found = it.key();
                        }
                    if (!found) {
                        skipped.add(QStringLiteral("運用番号"));
                        continue;
                    }
                    Json e = Json::object();
                    e["operation_id"] = *found;
                    wanted.push_back(std::move(e));
                }
                const Json old_ops = member_or_null(d_train, "operations");
                // The same operations in the same order keep their entries,
                // reversed formations included.
                if (operation_id_sequence(wanted) == operation_id_sequence(old_ops.is_array() ? old_ops : Json::array()) ||
                    equal_by_value(old_ops, wanted))
                    continue;
                d_train["operations"] = wanted;
                field_events.push_back(
                    std::make_shared<ChangeTrainOperationEvent>(*route_id, direction, id, shown_diagram, old_ops, wanted));
                // Must follow every change of the list, as the project keeps a lookup from
                // operations to trains. The old list is needed to take out the entries that no
                // longer hold.
                project->update_operation_train_lookup(shown_diagram, *route_id, direction, id,
                                                       old_ops.is_array() ? old_ops : Json::array(), wanted);
            } else if (row.kind == RowKind::subsequent_trains) {
                if (!value.is_array())
                    continue;
                Json wanted = Json::array();
                for (const Json& entry : value) {
                    const Json* target_id = find(entry, "train_id");
                    if (target_id && target_id->is_string()) {
                        // A link to a train of the copied block is turned to the train that took
                        // its place, before any check whether the original target exists.
                        if (auto it = redirect.find(target_id->get<std::string>()); it != redirect.end()) {
                            wanted.push_back(it->second);
                            continue;
                        }
                    }
                    // An entry with no route, direction or train is a blank one and is dropped
                    // without being reported.
                    const bool all_empty = is_empty(find(entry, "route_id")) && is_empty(find(entry, "direction")) &&
                                           is_empty(target_id);
                    if (all_empty)
                        continue;
                    const std::string target_route = jsonutil::str_or(entry, "route_id");
                    const std::string target_direction = jsonutil::str_or(entry, "direction");
                    // A link that leaves the copied block is kept only when its target is a master
                    // train of the named route and direction in this project. Anything else is
                    // reported as skipped.
                    const Json* other_route = find_object(project->routes, target_route);
                    const Json* other_masters = other_route ? find_object(*other_route, direction_train_key(target_direction)) : nullptr;
                    if (other_masters && is_nonempty_str(target_id) && find(*other_masters, target_id->get_ref<const std::string&>()))
                        wanted.push_back(entry);
                    else
                        skipped.add(QStringLiteral("連続する列車"));
                }
                const Json old_subs = member_or_null(d_train, "subsequent_trains");
                if (equal_by_value(old_subs, wanted))
                    continue;
                d_train["subsequent_trains"] = wanted;
                field_events.push_back(
                    std::make_shared<ChangeSubsequentTrainEvent>(*route_id, direction, id, shown_diagram, old_subs, wanted));
                project->update_train_subsequent_links(*route_id, direction, id,
                                                       old_subs.is_array() ? old_subs : Json::array(), wanted);
            }
        }

        // The stops of the column, walked in position order.
        EventList stop_events;
        // Events for stops are made here by comparing the finished list with `before`, not while
        // the cells are written. A stop touched by both an arrival and a departure row therefore
        // gives one event.
        if (Json* stops = find_array(m_train, "stops")) {
            // Each stop's number, read once, and its place in the list.
            std::vector<std::pair<std::optional<int>, std::size_t>> order;
            order.reserve(stops->size());
            for (std::size_t i = 0; i < stops->size(); ++i)
                order.emplace_back(stop_idx_of((*stops)[i]), i);
            // Stops without a number sort as 0. The sort is stable, so among stops of one position
            // the first stays first, which is the one the grid shows.
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first.value_or(0) < b.first.value_or(0); });
            Json kept = Json::array();
            for (const auto& [p, i] : order) {
                Json& s = (*stops)[i];
                const auto was = p ? before.find(*p) : before.end();
                const bool known_position = p && *p >= 0 && static_cast<std::size_t>(*p) < full_stop_configs.size();
                const Json* type = find(s, "stop_type");
                const bool stops_here = !type || type->is_null() || jsonutil::int_value(type) == 1;
                // A stop with no time, the ordinary type and its position's default track holds
                // nothing of its own and is dropped. Stops at positions outside the grid are
                // always kept, since there is no default to compare them with.
                const bool blank = known_position && !is_timed(s) && stops_here &&
                                   equal_by_value(member_or_null(s, "track_id"),
                                                  default_track(full_stop_configs[static_cast<std::size_t>(*p)]));
                if (blank) {
                    // A stop that was there before is recorded with its old place and contents.
                    // One that was made by this paste and turned out blank leaves no trace, as
                    // there is nothing to undo.
                    if (was != before.end())
                        stop_events.push_back(std::make_shared<RemoveTrainStopEvent>(
                            *route_id, direction, id, static_cast<int>(was->second.first), was->second.second));
                    continue;
                }
                // The size of `kept` before the push is the index the stop will have: with two
                // stops kept so far, the new one is recorded at 2. The events take the stop's
                // contents, so they must be made before it is moved below.
                if (was == before.end())
                    stop_events.push_back(
                        std::make_shared<AddTrainStopEvent>(*route_id, direction, id, static_cast<int>(kept.size()), s));
                else if (!equal_by_value(was->second.second, s))
                    stop_events.push_back(
                        std::make_shared<ChangeTrainStopEvent>(*route_id, direction, id, *p, was->second.second, s));
                kept.push_back(std::move(s));
            }
            *stops = std::move(kept);
        }

        // Nothing differs, so the column is neither repainted nor counted for turning placeholders
        // into trains.
        if (field_events.empty() && stop_events.empty())
            continue;
        affected.push_back(column);
        events.insert(events.end(), field_events.begin(), field_events.end());
        events.insert(events.end(), stop_events.begin(), stop_events.end());
    }

    // Called at the end of either way out, so the user hears about skipped items even when the
    // paste changed nothing, and only after the work is done.
    auto notify_skipped = [&] {
        if (!skipped.empty())
            message_hooks::show_message(message_hooks::Icon::Information, context, QStringLiteral("貼り付けのスキップ"),
                                        QStringLiteral("現在編集中のデータに登録されていない%1の貼り付けをスキップしました")
                                            .arg(skipped.joined()));
    };
    if (events.empty()) {
        notify_skipped();
        return false;
    }
    // One push for the whole paste, added trains included, makes it one undo step.
    if (history_manager)
        history_manager->push_events(std::move(events));
    // Cached destination texts may come from fields or links just changed, so they are dropped
    // before anything is repainted.
    clear_destination_cache();

    // Placeholder columns up to the rightmost changed one become trains, in one walk. A
    // block of empty cells past the grid's end changes no column, yet adds its trains.
    const bool converted =
        !affected.empty() && convert_placeholders_up_to(*std::max_element(affected.begin(), affected.end()));
    // New or converted columns change the shape of the grid, so it is rebuilt as a whole instead
    // of repainting single columns.
    if (converted || adds_trains) {
        // The reload normalises every train of the grid.
        update_data(route_id, diagram_id, direction);
        Q_EMIT dataChanged(QModelIndex(), QModelIndex(), {});
    } else {
        // Normalising comes before the signal, because views read the cells again when it arrives
        // and should find the sorted stops and the rebuilt stop map. The id is looked up again by
        // column.
        for (int column : affected)
            if (const std::string* cid = train_id_at(column))
                _normalize_train_stops(*cid);
        const int last_row = rowCount() - 1;
        // The whole column is reported, not just the pasted rows, since one time can change how
        // others in the column are shown, for instance those compared with the timed row above
        // them.
        for (int column : affected)
            Q_EMIT dataChanged(index(0, column), index(last_row, column),
                               {Qt::DisplayRole, Qt::EditRole, Qt::ForegroundRole, Qt::BackgroundRole, StopTypeRole});
    }
    notify_skipped();
    return true;
}
