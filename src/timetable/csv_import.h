#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include "timetable/model.h"

class QuorelProject;

// One time cell of an imported file: the normalised "HH:MM:SS" (none for an
// empty or unreadable cell) and whether it was marked as passing ("?").
struct CsvTimeCell {
    std::optional<std::string> time;
    bool passing = false;
};
CsvTimeCell parse_csv_time(const QString& val);

// A failure the import reports by its text alone, after
// "CSVインポート中にエラーが発生しました:\n".
class CsvImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace csv_import {

inline constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;
inline constexpr std::size_t kMaxTrainFields = 10000;
inline constexpr std::size_t kMaxFieldBytes = 64 * 1024;

// A parenthesised part of a station label: "(" or "（", anything but a
// closing bracket, then ")" or "）".
const QRegularExpression& _paren_re();

} // namespace csv_import

// The records of a file that the import can use: those whose label is a
// header or one of the route's stations. The fields of all of them are kept
// in one buffer; empty lines are not records.
struct CsvTable {
    struct Field {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    struct Record {
        std::size_t first_field = 0;
        std::size_t field_count = 0;
        int line = 0;  // where the record ends, from 1
    };
    std::string buffer;
    std::vector<Field> fields;
    std::vector<Record> records;
    // Every record of the file, those not kept included.
    std::size_t record_count = 0;

    // Field `i` of a record with its surrounding blanks removed; empty beyond
    // the record's end.
    QString field(const Record& record, std::size_t i) const;
};

// The stations of the grid's stop positions by name (a station without name
// by its id; of two of one name, the later position's), and the header labels.
class CsvLabels {
public:
    CsvLabels(const QuorelProject& project, const std::vector<StopConfig>& stops);

    // The header key (the matched prefix) of a label, or none.
    std::optional<QString> header_key(const QString& label) const;
    // The station and the kind of a station label: 1 arrival ("[着]"),
    // 2 departure ("[発]"), 0 none; nothing for a label that names no station.
    struct Station {
        std::string station_id;
        int kind = 0;
    };
    std::optional<Station> station(const QString& label) const;
    bool is_used(const QString& label) const { return header_key(label) || station(label); }

private:
    std::unordered_map<std::string, std::string> m_stations;  // UTF-8 name to id
};

// The file's bytes, at most the size limit; throws CsvImportError when the
// file is larger or cannot be read.
QByteArray read_csv_file(const QString& path);

// Bytes to records: decodes them ("UTF-8", a byte-order mark skipped, or
// "Shift_JIS"; `shown_encoding` names it in the message) and parses them
// strictly. Throws CsvImportError for text that is not in the encoding,
// malformed quoting, a field or a used record over its limit.
CsvTable read_csv_records(const QByteArray& bytes, const QString& decoder_name, const QString& shown_encoding,
                          const CsvLabels& labels);

struct CsvImportTarget {
    QuorelProject* project = nullptr;
    std::string route_id;
    std::string diagram_id;
    std::string direction;
    std::vector<StopConfig> stops;  // the grid's full_stop_configs
};

struct CsvImportOptions {
    bool delete_existing = false;
    bool skip_duplicate_number = false;
};

enum class CsvImportResult { Imported, NoColumns };

// Makes trains of the table's columns in the target's grid. Every check comes
// before the first change; `changed` tells whether the document was changed
// when the import returns or throws. `before_column` runs before each column.
// Leaves the reload of the grid to the caller.
CsvImportResult import_csv_table(const CsvTable& table, const CsvImportTarget& target,
                                 const CsvImportOptions& options, const std::function<void()>& before_column,
                                 bool& changed);
