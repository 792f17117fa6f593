/*
 * Turns the timetable grid into CSV records, encodes them as bytes and writes them to disk; the
 * three steps are separate functions, to be called in that order. The records are built by first
 * choosing the train columns, then adding header rows, station rows and the optional closing rows,
 * with one field per chosen train in each. Most header texts and the notes come from the model's
 * display data, while station times and resolved destinations are read from the project's JSON.
 * Failures of the selection or the file are reported as std::runtime_error.
 */
#include "timetable/csv_export.h"

#include <cstdio>
#include <stdexcept>

#include <QSaveFile>

#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timetable/model.h"
#include "timetable/time_text.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

long long floor_div(long long a, long long b) {
    // C++ division rounds toward zero, so -1 / 3600 is 0. The remainder is nonzero and the signs
    // differ, so the quotient is lowered to -1.
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

long long floor_mod(long long a, long long b) {
    // For a positive b the result lies in 0 to b - 1 even when a is negative: -3600 modulo 86400
    // gives 82800, one hour before midnight.
    return a - floor_div(a, b) * b;
}

// The name of a master train's last timed station, as the grid's
// destination row would show it.
QString terminal_station_name(const QuorelProject& project, const Json* m_train) {
    const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
    if (!stops)
        return QString();
    // Searches from the end, so trailing stops with neither an arrival nor a departure time are
    // passed over.
    for (auto it = stops->rbegin(); it != stops->rend(); ++it) {
        if (jsonutil::is_empty(find(*it, "arrival_time")) && jsonutil::is_empty(find(*it, "departure_time")))
            continue;
        std::string station_id;
        const Json* entry = find(*it, "station_entry_id");
        const Json* mapped =
            is_nonempty_str(entry) ? find(project.station_entry_to_station_id, entry->get_ref<const std::string&>()) : nullptr;
        // The station entry's mapping takes precedence; the stop's own station_id is used where
        // there is no usable mapping.
        if (mapped && mapped->is_string())
            station_id = mapped->get<std::string>();
        else
            station_id = jsonutil::str_or(*it, "station_id");
        const Json* station = find_object(project.stations, station_id);
        if (station && is_nonempty_str(*station, "station_name"))
            return qs(text_of(find(*station, "station_name")));
        // Without a station name the id itself is shown, so the field still tells which station
        // was meant.
        return qs(station_id);
    }
    return QString();
}

// Follows the links from a train to its subsequent trains within one diagram. The model and
// project are held by reference and must outlive the exporter, while the diagram id is a copy.
struct Exporter {
    const TimetableModel& model;
    const QuorelProject& project;
    std::string diagram_id;

    // The diagram train and master train an entry names in the exported diagram.
    bool look_up(const Json& entry, const Json*& d_train, const Json*& m_train) const {
        const std::string route_id = jsonutil::str_or(entry, "route_id");
        const std::string direction = jsonutil::str_or(entry, "direction");
        const std::string train_id = jsonutil::str_or(entry, "train_id");
        // On this early exit the output pointers are left as they were, so callers may use them
        // after a true result alone.
        if (route_id.empty() || direction.empty() || train_id.empty() || !find_object(project.routes, route_id))
            return false;
        const std::string dir = direction == "inbound" ? "inbound" : "outbound";
        d_train = project.find_diagram_train(route_id, diagram_id, dir, train_id);
        m_train = project.find_master_train(route_id, dir, train_id);
        // True promises a diagram train only; m_train can still be null, which
        // terminal_station_name() accepts.
        return d_train != nullptr;
    }

    // Takes the train's own destination if it has one, and otherwise follows its subsequent trains
    // recursively until one has a destination or the chain ends at a terminal station. If a train
    // splits into two that resolve to X and Y, the result is "X/Y". With single_branch set, a
    // split is not spread out and the first entry alone is followed.
    QString resolve_destination(const Json& d_train, const Json* m_train, int depth, bool single_branch) const {
        if (const Json* dest = find(d_train, "destination"); is_nonempty_str(dest))
            return qs(dest->get<std::string>());
        // Bounds the recursion, so trains that name each other in a circle still end. Starting
        // from depth 0, the sixth train in a chain falls back to its terminal station.
        if (depth >= 5)
            return terminal_station_name(project, m_train);
        const Json* subs = find_array(d_train, "subsequent_trains");
        if (!subs || subs->empty())
            return terminal_station_name(project, m_train);
        if (subs->size() >= 2 && !single_branch) {
            QStringList parts;
            bool first = true;
            for (const Json& entry : *subs) {
                const Json* next_d = nullptr;
                const Json* next_m = nullptr;
                if (look_up(entry, next_d, next_m)) {
                    // The first entry may split again further down, while the later ones are held
                    // to a single branch, which keeps the joined text short.
                    const QString part = resolve_destination(*next_d, next_m, depth + 1, !first);
                    if (!part.isEmpty())
                        parts << part;
                }
                // Cleared even if the lookup failed, so the right to split belongs to the first
                // position and does not pass to the next entry.
                first = false;
            }
            return parts.join(u'/');
        }
        const Json* next_d = nullptr;
        const Json* next_m = nullptr;
        // The single path passes true, so splits after this link are no longer spread out.
        if (look_up(subs->front(), next_d, next_m))
            return resolve_destination(*next_d, next_m, depth + 1, true);
        return terminal_station_name(project, m_train);
    }

    QString subsequent_numbers(const Json& d_train) const {
        const Json* subs = find_array(d_train, "subsequent_trains");
        QStringList numbers;
        if (!subs)
            return QString();
        for (const Json& entry : *subs) {
            const std::string train_id = jsonutil::str_or(entry, "train_id");
            const std::string route_id = jsonutil::str_or(entry, "route_id");
            if (train_id.empty() || !find_object(project.routes, route_id))
                continue;
            const std::string direction = jsonutil::str_or(entry, "direction");
            const Json* m_train = project.find_master_train(route_id, direction, train_id);
            if (!m_train)
                continue;
            const QString number = qs(text_of(find(*m_train, "train_number")));
            // A train without a number still gets a placeholder, so the field shows that another
            // train follows.
            numbers << (number.isEmpty() ? QStringLiteral("(番号なし)") : number);
        }
        return numbers.join(u' ');
    }
};

// Tells whether a field holds a character that would otherwise end the field or record, or be read
// as a quote. Spaces alone need no quoting.
bool needs_quotes(const QString& field) {
    for (QChar c : field)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return false;
}

} // namespace

QString format_export_time(const QString& stored, bool show_seconds, bool over24) {
    const std::string text = stored.toStdString();
    std::optional<long long> seconds = timetable::_time_to_seconds(std::string_view(text));
    // Text that does not parse as a time is exported unchanged rather than dropped.
    if (!seconds)
        return stored;
    long long total = *seconds;
    // Folds the time into one day. A total of 91800 seconds is shown as 25:30 with over24 and as
    // 01:30 without it.
    if (!over24)
        total = floor_mod(total, 86400);
    const long long hours = floor_div(total, 3600);
    // Floor arithmetic keeps minutes and seconds in 0 to 59 for negative totals too: -60 seconds
    // gives hour -1 and minute 59.
    const long long minutes = floor_div(floor_mod(total, 3600), 60);
    const long long secs = floor_mod(total, 60);
    char buf[64];
    if (show_seconds)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", hours, minutes, secs);
    else
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", hours, minutes);
    return QString::fromLatin1(buf);
}

CsvRecords build_csv_export_records(const TimetableModel& model, const CsvExportOptions& options) {
    // The model must have a project; the pointer is used without a check.
    const QuorelProject& project = *model.project;
    if (!model.route_id || !model.diagram_id || !find_object(project.routes, *model.route_id))
        throw std::runtime_error("運行系統が見つかりません。");
    const std::string& route_id = *model.route_id;
    const std::string& diagram_id = *model.diagram_id;
    const std::string& direction = model.direction;
    Exporter exporter{model, project, diagram_id};

    // One exported train. The index is its column in the model, which differs from its position in
    // this list once an id has been skipped. The pointers lead into the project's data, so that
    // must not change while the records are built. m_train may be null, d_train is not.
    struct Column {
        int index;
        const Json* m_train;
        const Json* d_train;
    };
    std::vector<Column> columns;
    const Json& ids = model.train_ids();
    for (std::size_t c = 0; c < ids.size(); ++c) {
        if (!ids[c].is_string())
            continue;
        const std::string& id = ids[c].get_ref<const std::string&>();
        const Json* d_train = project.find_diagram_train(route_id, diagram_id, direction, id);
        // Dropping ids without a diagram train here is what lets the later code dereference
        // d_train without checking.
        if (!d_train || is_placeholder_train(*d_train))
            continue;
        const Json* m_train = project.find_master_train(route_id, direction, id);
        // Unless all trains are wanted, a train needs a known type flagged as in service. A
        // missing master train or type therefore leaves the column out.
        if (!options.all_trains) {
            const Json* type_id = m_train ? find(*m_train, "train_type_id") : nullptr;
            const Json* type = is_nonempty_str(type_id)
                                   ? find_object(project.train_types, type_id->get_ref<const std::string&>())
                                   : nullptr;
            if (!type || !jsonutil::is_true(find(*type, "is_in_service")))
                continue;
        }
        columns.push_back({static_cast<int>(c), m_train, d_train});
    }

    CsvRecords records;
    // Begins a record with its label and, with split_station, a marker field, so the train columns
    // line up in all records. The returned reference may stop being valid when another record is
    // added, so finish with it first.
    auto start_record = [&](const QString& label, const QString& marker = QString()) -> QStringList& {
        QStringList& record = records.emplace_back();
        record << label;
        if (options.split_station)
            record << marker;
        return record;
    };
    auto display = [&](int row, int column) {
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    };

    // The order must match the model's header rows, since the loop below uses one index for both.
    const struct {
        bool on;
        const char* label;
    } headers[] = {
        {options.train_number, "列車番号"},  {options.operation_day, "運転日"}, {options.operation_number, "運用番号"},
        {options.car_count, "両数"},         {options.train_type, "種別・愛称"}, {options.named_number, "号数"},
        {options.destination, "行き先"},
    };
    for (int row = 0; row < TimetableModel::kHeaderRows; ++row) {
        if (!headers[row].on)
            continue;
        QStringList& record = start_record(QString::fromUtf8(headers[row].label));
        for (const Column& column : columns) {
            // Row 6 is the destination entry of the table above. It is worked out from the train
            // data instead of taken from the grid.
            if (row == 6 && options.resolve_destination)
                record << exporter.resolve_destination(*column.d_train, column.m_train, 0, false);
            else
                record << display(row, column.index);
        }
    }

    // Column by column, so that each train's stops are read while they are
    // at hand; the value is the cell's edit value, the stored time.
    const std::size_t first_station_record = records.size();
    // All station records are created before any times are added, so the loop below can reach them
    // by position. With seven header records, station row 2 is records[9].
    for (const StationRow& station : model.station_rows) {
        QString label = station.name;
        QString marker;
        if (options.split_station &&
            (label.endsWith(QStringLiteral("[着]")) || label.endsWith(QStringLiteral("[発]")))) {
            // Both suffixes are three characters long. For "A [着]", right(2) is "着]" and left(1)
            // of that is "着", which leaves "A" as the label after trimming.
            marker = label.right(2).left(1);
            label = label.left(label.size() - 3).trimmed();
        }
        start_record(label, marker).reserve(static_cast<qsizetype>(columns.size()) + 2);
    }
    for (const Column& column : columns) {
        for (std::size_t r = 0; r < model.station_rows.size(); ++r) {
            const StationRow& station = model.station_rows[r];
            QStringList& record = records[first_station_record + r];
            const Json* stop = column.m_train ? TimetableModel::stop_at(*column.m_train, station.stop_idx) : nullptr;
            const Json* time = stop ? find(*stop, station.type == "arr" ? "arrival_time" : "departure_time") : nullptr;
            if (!time || time->is_null()) {
                // An empty field is still added; leaving it out would shift the following trains
                // one column to the left.
                record << QString();
                continue;
            }
            const QString stored = qs(text_of(*time));
            if (stored.isEmpty()) {
                record << QString();
                continue;
            }
            // A stop without a readable stop_type counts as 1 and is exported as a plain time.
            // Types 0 and -1 get a leading "|", or an empty field when include_pass is off.
            const long long stop_type = jsonutil::int_value(find(*stop, "stop_type")).value_or(1);
            const QString formatted = format_export_time(stored, options.show_seconds, options.over24);
            if (stop_type == 0 || stop_type == -1)
                record << (options.include_pass ? QStringLiteral("|") + formatted : QString());
            else
                record << formatted;
        }
    }

    if (options.subsequent) {
        QStringList& record = start_record(QStringLiteral("連続する列車"));
        for (const Column& column : columns)
            record << exporter.subsequent_numbers(*column.d_train);
    }
    if (options.note) {
        QStringList& record = start_record(QStringLiteral("備考"));
        for (const Column& column : columns)
            record << display(model.footer_note_row(), column.index).replace(u'\n', u' ');
    }
    return records;
}

QByteArray encode_csv(const CsvRecords& records) {
    // The UTF-8 byte order mark helps spreadsheet programs recognise the encoding.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                bytes += ',';
            const QString& field = record.at(i);
            if (needs_quotes(field)) {
                QString quoted = field;
                // Quotes inside a quoted field are doubled, so a"b is written as "a""b".
                quoted.replace(u'"', QStringLiteral("\"\""));
                bytes += '"';
                bytes += quoted.toUtf8();
                bytes += '"';
            } else {
                bytes += field.toUtf8();
            }
        }
        // The last record is terminated as well, so the output ends with a line break.
        bytes += "\r\n";
    }
    return bytes;
}

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target in commit(). If an exception
    // leaves this function earlier, an existing file at the path keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(("ファイルを開けません: " + file.errorString()).toStdString());
    // A short write counts as a failure too, so a truncated file does not reach commit().
    if (file.write(bytes) != bytes.size()) {
        // The reason is copied before cancelWriting(), so that call cannot affect the message.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw std::runtime_error(("ファイルに書き込めません: " + reason).toStdString());
    }
    if (!file.commit())
        throw std::runtime_error(("ファイルに書き込めません: " + file.errorString()).toStdString());
}
