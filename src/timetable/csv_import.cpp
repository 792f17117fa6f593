/*
 * Turns the bytes of a timetable CSV, with trains in columns and stations in rows, into train
 * entries in the project's JSON. The bytes are decoded and parsed into a flat table, where records
 * whose label means nothing to the import are counted but not stored. The importer then sorts the
 * stored records into header and station records and works through the train columns from left to
 * right. Each column gives one shared master record plus one entry per diagram, and links to
 * following trains are resolved after the last column. Failures before the first change to the
 * project leave it as it was; the caller's changed flag tells the two cases apart.
 */
#include "timetable/csv_import.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <csv.h>

#include <QFile>
#include <QStringDecoder>

#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timetable/time_text.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

// A label matches when it begins with one of these texts, so extra words after the prefix do no
// harm. "運用番号" stands before "運用" so that the longer text is the one reported; both lead to the
// same key.
constexpr const char* kHeaderPrefixes[] = {"列車番号", "列番", "運転日", "運用番号", "運番", "運用", "両数",
                                           "種別", "列車種別", "号数", "行き先", "行先", "連続する列車", "備考"};

// The numeric values index the nine-slot array in Importer::run, so a new key also needs a larger
// array there.
enum class Key { Number, Days, Operations, Cars, Type, Named, Destination, Subsequent, Note };

// Expects a text from kHeaderPrefixes, as header_key returns it. What no branch names becomes
// Note, so a prefix added to the list without a branch here would be imported as a note.
Key key_of(const QString& prefix) {
    const std::string p = prefix.toStdString();
    if (p == "列車番号" || p == "列番")
        return Key::Number;
    if (p == "運転日")
        return Key::Days;
    if (p == "運用番号" || p == "運番" || p == "運用")
        return Key::Operations;
    if (p == "両数")
        return Key::Cars;
    if (p == "種別" || p == "列車種別")
        return Key::Type;
    if (p == "号数")
        return Key::Named;
    if (p == "行き先" || p == "行先")
        return Key::Destination;
    if (p == "連続する列車")
        return Key::Subsequent;
    return Key::Note;
}

// Accepts ASCII digits alone, with no sign or space. The int cannot overflow because
// parse_csv_time turns away texts of seven or more characters before calling this; the largest
// value is 999999.
std::optional<int> digits_value(const QString& digits) {
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Goes through a count of seconds so that the text comes from the same formatter build_stops uses
// for the times it stores.
std::string hh_mm_ss(long long h, long long m, long long s) {
    return timetable::_seconds_to_time(h * 3600 + m * 60 + s);
}

} // namespace

// ---------------------------------------------------------------------------
// Time cells

CsvTimeCell parse_csv_time(const QString& val) {
    QString text = val.trimmed();
    if (text.isEmpty())
        return {};
    // Full-width digits, colons and question marks become ASCII first, so the tests below need to
    // know one form: "８：１５？" turns into "8:15?".
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            c = QChar(char16_t(u'0' + (u - u'０')));
        else if (u == u'：')
            c = u':';
        else if (u == u'？')
            c = u'?';
    }
    bool passing = false;
    // One trailing question mark marks a passing time and is cut off before the digits are read. A
    // cell holding nothing else has no time and is not a passing either.
    if (text.endsWith(u'?')) {
        passing = true;
        text.chop(1);
        text = text.trimmed();
        if (text.isEmpty())
            return {};
    }
    long long h = 0, m = 0, s = 0;
    if (text.contains(u':')) {
        const QStringList parts = text.split(u':');
        // Hours and minutes start unset and must be read; seconds start at 0 and may be absent.
        // "8:15" gives 8, 15, 0, while a part that cannot be read rejects the whole cell.
        std::optional<long long> values[3] = {std::nullopt, std::nullopt, 0LL};
        // Parts after the third are ignored, which also keeps the index inside the three-element
        // array.
        const qsizetype used = std::min<qsizetype>(parts.size(), 3);
        for (qsizetype i = 0; i < used; ++i)
            values[i] = jsonutil::parse_int(parts.at(i));
        if (!values[0] || !values[1] || !values[2])
            return {};
        h = *values[0];
        m = *values[1];
        s = *values[2];
    } else {
        // Without a colon the digits are split from the right: "5" is five minutes past midnight,
        // "815" is 8:15 and "81530" is 8:15:30.
        const qsizetype n = text.size();
        if (n >= 7 || !digits_value(text))
            return {};
        if (n <= 2) {
            m = *digits_value(text);
        } else if (n <= 4) {
            h = *digits_value(text.left(n - 2));
            m = *digits_value(text.right(2));
        } else {
            h = *digits_value(text.left(n - 4));
            m = *digits_value(text.mid(n - 4, 2));
            s = *digits_value(text.right(2));
        }
    }
    // Hours run to 99 so that times past midnight such as 25:10 are kept. Minutes and seconds
    // never carry over: "8:75" yields no time instead of 9:15.
    if (h < 0 || h > 99 || m < 0 || m > 59 || s < 0 || s > 59)
        return {};
    return {hh_mm_ss(h, m, s), passing};
}

// Matches a bracketed part up to the first closing bracket; ASCII and full-width brackets may be
// mixed. The expression is built on the first call and shared afterwards.
const QRegularExpression& csv_import::_paren_re() {
    static const QRegularExpression re(QStringLiteral("[(（][^)）]*[)）]"));
    return re;
}

// ---------------------------------------------------------------------------
// Labels

CsvLabels::CsvLabels(const QuorelProject& project, const std::vector<StopConfig>& stops) {
    for (const StopConfig& stop : stops) {
        const Json* station = find_object(project.stations, stop.station_id);
        const Json* name = station ? find(*station, "station_name") : nullptr;
        // A station without a usable name is found by its id instead, so its row can still be
        // matched.
        const std::string key = is_nonempty_str(name) ? name->get<std::string>() : stop.station_id;
        // Two stops with the same key share one slot and the later stop's station id wins. For a
        // station served twice this changes nothing, as both ids are equal.
        m_stations[key] = stop.station_id;
    }
}

// Returns the matching prefix, not the label itself, because key_of compares whole texts. The
// first match in list order decides.
std::optional<QString> CsvLabels::header_key(const QString& label) const {
    const QString trimmed = label.trimmed();
    for (const char* prefix : kHeaderPrefixes) {
        const QString p = QString::fromUtf8(prefix);
        if (trimmed.startsWith(p))
            return p;
    }
    return std::nullopt;
}

// Splits a label into station and kind: 1 for a "[着]" suffix, 2 for "[発]", 0 for neither.
// CsvImport's classify step turns these numbers into a CellKind.
std::optional<CsvLabels::Station> CsvLabels::station(const QString& label) const {
    QString name = label.trimmed();
    int kind = 0;
    if (name.endsWith(QStringLiteral("[着]")))
        kind = 1;
    else if (name.endsWith(QStringLiteral("[発]")))
        kind = 2;
    if (kind != 0)
        name = name.left(name.size() - 3).trimmed();
    auto it = m_stations.find(name.toStdString());
    // The name is tried as written first, so a station whose own name holds brackets is still
    // found. Bracketed parts are removed only when that fails, which lets "東京(1番線)" fall back to
    // "東京".
    if (it == m_stations.end() && csv_import::_paren_re().match(name).hasMatch()) {
        QString bare = name;
        bare.remove(csv_import::_paren_re());
        it = m_stations.find(bare.trimmed().toStdString());
    }
    if (it == m_stations.end())
        return std::nullopt;
    return Station{it->second, kind};
}

// ---------------------------------------------------------------------------
// Reading

QString CsvTable::field(const Record& record, std::size_t i) const {
    // Records may differ in length; a field past the end reads as an empty cell, so callers can
    // ask for a column without checking the record's width.
    if (i >= record.field_count)
        return QString();
    // A field is an offset and a length into the buffer shared by the whole table. Decoding and
    // trimming happen on each call, so the stored bytes keep their outer spaces.
    const Field& f = fields[record.first_field + i];
    return QString::fromUtf8(buffer.data() + f.offset, static_cast<qsizetype>(f.length)).trimmed();
}

QByteArray read_csv_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CsvImportError(("ファイルを開けません: " + file.errorString()).toStdString());
    // Asking for one byte more than the limit tells a file of exactly the limit from a larger one
    // without loading all of a huge file.
    const QByteArray bytes = file.read(csv_import::kMaxFileBytes + 1);
    // A failed read may return an empty or short array, so the device's error state is checked
    // before the size.
    if (file.error() != QFileDevice::NoError)
        throw CsvImportError(("ファイルを読み込めません: " + file.errorString()).toStdString());
    if (bytes.size() > csv_import::kMaxFileBytes)
        throw CsvImportError("ファイルが大きすぎます（上限 64 MiB）。");
    return bytes;
}

namespace {

// Shared by the two parser callbacks and the loop that feeds the parser. The callbacks run inside
// a C library, so they park a failure in error and the loop throws it after the parser has
// returned.
struct ParseState {
    CsvTable* table = nullptr;
    const CsvLabels* labels = nullptr;
    // One-based line of the input being parsed, advanced by the feeding loop and used in messages.
    int line = 1;
    std::size_t record_fields = 0;
    // Index in table->fields of the current record's first field; meaningful while keeping is set.
    std::size_t record_start = 0;
    // Decided by the record's first field and valid until on_record clears it.
    bool keeping = false;
    std::optional<std::string> error;
};

void on_field(void* data, std::size_t length, void* state_ptr) {
    auto& state = *static_cast<ParseState*>(state_ptr);
    // The parser may go on calling after a failure; ignoring those calls keeps the first message.
    if (state.error)
        return;
    if (length > csv_import::kMaxFieldBytes) {
        state.error = std::to_string(state.line) + "行目の項目が長すぎます（上限 64 KiB）。";
        return;
    }
    // The parser may hand over a null pointer for an empty field; an empty text stands in so that
    // the calls below get a valid pointer.
    const char* text = data ? static_cast<const char*>(data) : "";
    CsvTable& table = *state.table;
    // The first field is the label and decides the fate of the whole record. The start index is
    // taken before the field is added, so it points at the label.
    if (state.record_fields == 0) {
        state.keeping = state.labels->is_used(QString::fromUtf8(text, static_cast<qsizetype>(length)));
        state.record_start = table.fields.size();
    }
    ++state.record_fields;
    // Fields of a skipped record are counted but not copied, so unrelated rows cost no table
    // memory and their number of fields is not limited.
    if (!state.keeping)
        return;
    // Label, marker and the train fields: beyond that no reading of the
    // record leaves it under the limit.
    if (state.record_fields > csv_import::kMaxTrainFields + 2) {
        state.error = "列車の列が多すぎます（上限 10000 列）。";
        return;
    }
    // The offset is the buffer's size before the append, which is where these bytes are about to
    // land.
    table.fields.push_back({table.buffer.size(), length});
    table.buffer.append(text, length);
}

void on_record(int, void* state_ptr) {
    auto& state = *static_cast<ParseState*>(state_ptr);
    // A record end with no field before it is neither counted nor stored.
    if (state.error || state.record_fields == 0)
        return;
    ++state.table->record_count;
    if (state.keeping)
        state.table->records.push_back({state.record_start, state.record_fields, state.line});
    // With the count back at zero, the next field is treated as a label.
    state.record_fields = 0;
    state.keeping = false;
}

} // namespace

// Checks the encoding strictly, then parses in chunks of one line. Both the decoder's error and an
// unknown decoder name give the message with shown_encoding, the name meant for the user.
CsvTable read_csv_records(const QByteArray& bytes, const QString& decoder_name, const QString& shown_encoding,
                          const CsvLabels& labels) {
    // Stateless: a character cut off at the end is an error, not dropped.
    QStringDecoder decoder(decoder_name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        throw CsvImportError(("ファイルを" + shown_encoding + "として読み込めません。文字コードの設定を確認してください。")
                                 .toStdString());
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw CsvImportError(("ファイルを" + shown_encoding + "として読み込めません。文字コードの設定を確認してください。")
                                 .toStdString());
    // The parser scans single bytes. In UTF-8 the bytes of a comma, quote, CR or LF never occur
    // inside a longer character, so no character can be split by mistake.
    const QByteArray utf8 = text.toUtf8();

    CsvTable table;
    ParseState state;
    state.table = &table;
    state.labels = &labels;
    csv_parser parser;
    // Strict: text after a closing quote is an error instead of running the
    // following records into one field.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw CsvImportError("CSVを読み込めません。");
    // Releases the parser's buffer on every way out, including the throws below.
    struct Freer {
        csv_parser* p;
        ~Freer() { csv_free(p); }
    } freer{&parser};

    // Holds the state by reference, so the message names the line reached when it is called, not
    // the one when it was defined.
    auto malformed = [&state] {
        return CsvImportError(std::to_string(state.line) + "行目のCSVの形式が正しくありません。");
    };
    // Line by line, so that every failure can name its line.
    qsizetype pos = 0;
    const qsizetype size = utf8.size();
    while (pos < size) {
        // A chunk includes its line feed, and a last line without one runs to the end of the data:
        // "a,b\nc" is fed as four bytes and then one. Quoted fields may span chunks because the
        // parser keeps its state between calls.
        qsizetype end = utf8.indexOf('\n', pos);
        end = end < 0 ? size : end + 1;
        const std::size_t length = static_cast<std::size_t>(end - pos);
        const std::size_t parsed = csv_parse(&parser, utf8.constData() + pos, length, on_field, on_record, &state);
        // Checked before the byte count so that a limit message from a callback is preferred to
        // the general format message.
        if (state.error)
            throw CsvImportError(*state.error);
        // The parser stops early at a syntax error, so a count short of the chunk's length means
        // malformed input.
        if (parsed != length)
            throw malformed();
        pos = end;
        // Advanced only while bytes remain, so an error found by csv_fini names the last line and
        // not the one after it.
        if (pos < size)
            ++state.line;
    }
    // Delivers a last record that has no line break and, in strict mode, reports a quote left
    // open. It may run both callbacks, which is why the parked error is looked at once more.
    if (csv_fini(&parser, on_field, on_record, &state) != 0)
        throw malformed();
    if (state.error)
        throw CsvImportError(*state.error);
    return table;
}

// ---------------------------------------------------------------------------
// Importing

namespace {

// Which time a station record gives. Unmarked records are read by their position, as build_stops
// decides.
enum class CellKind { Unmarked, Arrival, Departure };

// Points into the table's records, so the table must stay alive and unchanged for as long as the
// importer is used. StationRecord does the same.
struct HeaderRecord {
    Key key;
    const CsvTable::Record* record;
};

// Kept in file order. build_stops relies on it when a station has several records.
struct StationRecord {
    std::string station_id;
    CellKind kind;
    const CsvTable::Record* record;
};

// One train's entry in one station record, with the time in seconds. passing is false when there
// is no time.
struct Cell {
    CellKind kind;
    std::optional<long long> time;
    bool passing;
};

// Work record for one stop position. Times are seconds from the start of the service day and may
// reach past 86400.
struct BuiltStop {
    std::optional<long long> arrival;
    std::optional<long long> departure;
    bool arrival_passing = false;
    bool departure_passing = false;
};

// Draws until the id is free. The caller has to store it before asking for another, as nothing
// here reserves it.
std::string new_id(int length, const std::function<bool(const std::string&)>& taken) {
    std::string id;
    do
        id = generate_random_id(length);
    while (taken(id));
    return id;
}

// A member of another type is replaced by an empty object and its old value is lost. Callers
// therefore use the result without a null check.
Json* ensure_object(Json& parent, const std::string& key) {
    Json* member = find(parent, key);
    if (!member || !member->is_object()) {
        parent[key] = Json::object();
        member = find(parent, key);
    }
    return member;
}

// The same contract as ensure_object, for arrays: a missing or mistyped member becomes an empty
// array.
Json* ensure_array(Json& parent, const std::string& key) {
    Json* member = find(parent, key);
    if (!member || !member->is_array()) {
        parent[key] = Json::array();
        member = find(parent, key);
    }
    return member;
}

// Holds the state of one import. It keeps references to the table, target and options, so these
// must outlive it. The caches are filled along the way and fit a single run, in the order fixed by
// run.
class Importer {
public:
    Importer(const CsvTable& table, const CsvImportTarget& target, const CsvImportOptions& options)
        : table(table), target(target), options(options), project(*target.project) {}

    CsvImportResult run(const std::function<void()>& before_column, bool& changed);

private:
    const CsvTable& table;
    const CsvImportTarget& target;
    const CsvImportOptions& options;
    QuorelProject& project;

    // Field index of the first train: 1 right after the label, or 2 when a column of arrival and
    // departure marks stands between.
    std::size_t train_start = 1;
    std::vector<HeaderRecord> headers;
    std::vector<StationRecord> stations;
    // Number of train columns, taken from the widest recognised record.
    std::size_t columns = 0;

    std::string train_key;
    std::string order_key;
    // Points into project.routes and is not owned. run sets it before any other method that uses
    // the route.
    Json* route = nullptr;

    // Per stop position: how many positions its station has, and its rank.
    std::vector<int> station_positions;
    std::vector<int> station_rank;

    // Maps a type's name, short name or train name to its id. Types created during the import are
    // added, so later columns share them.
    std::unordered_map<std::string, std::string> type_by_name;
    QString default_type_text;
    // What is known of one diagram, collected once on first use and then kept up to date by store
    // and operations_for.
    struct DiagramState {
        bool ready = false;
        std::unordered_set<std::string> numbers;
        // Operation number to id. Where numbers repeat in the project, the first operation met
        // keeps the entry.
        std::unordered_map<std::string, std::string> operation_by_number;
        std::string import_group;  // id, empty until needed
        // Index in the order list at which the next train goes: before the first placeholder
        // column, or at the end when there is none.
        std::size_t insertion_point = 0;
    };
    std::unordered_map<std::string, DiagramState> diagram_states;
    // A link waiting for the end of the import, since the train it names may stand in a column
    // further right.
    struct PendingLinks {
        std::string train_id;
        QString text;
        std::string diagram_id;
    };
    std::vector<PendingLinks> pending_links;

    void classify();
    // column counts from zero at the first train, so callers need not know about the mark column.
    QString train_field(const CsvTable::Record& record, std::size_t column) const {
        return table.field(record, train_start + column);
    }
    Json* block_of(const std::string& diagram_id, bool create);
    DiagramState& diagram_state(const std::string& diagram_id);
    void delete_existing_trains();
    std::unordered_set<std::string> duplicate_numbers();
    std::vector<bool> after_midnight_marks() const;
    std::string type_for(QString text);
    std::vector<std::string> target_diagrams(const QString& days, const QString& number);
    Json operations_for(const std::string& diagram_id, const QString& text);
    Json build_stops(std::size_t column, bool after_midnight) const;
    void store(const std::string& train_id, Json master, const Json& d_train_template,
               const QString& operations_text, const std::vector<std::string>& diagrams);
    void link_subsequent_trains();
};

void Importer::classify() {
    // Step 6: a distinction column needs header records whose second fields
    // are all empty; and a station record whose second field is a time shows
    // that the first train begins there.
    CsvLabels labels(project, target.stops);
    // The first pass collects evidence over all records, because the layout must be known before
    // any record can be interpreted.
    bool has_header = false;
    bool headers_blank = true;
    bool station_time_in_second = false;
    for (const CsvTable::Record& record : table.records) {
        const QString label = table.field(record, 0);
        if (labels.header_key(label)) {
            has_header = true;
            if (!table.field(record, 1).isEmpty())
                headers_blank = false;
        } else if (labels.station(label) && parse_csv_time(table.field(record, 1)).time) {
            station_time_in_second = true;
        }
    }
    // With "列車番号,,101" and "東京,着,8:15" the second field holds marks and trains start at index 2.
    // With "東京,8:15,8:30" the second field is already a train and they start at index 1.
    const bool distinction = has_header && headers_blank && !station_time_in_second;
    train_start = distinction ? 2 : 1;

    for (const CsvTable::Record& record : table.records) {
        const QString label = table.field(record, 0);
        const QString marker = table.field(record, 1);
        // In the layout with a mark column, a record whose second field is neither empty nor one
        // of the two marks is left out altogether.
        if (distinction && !marker.isEmpty() && marker != QStringLiteral("着") && marker != QStringLiteral("発"))
            continue;
        // Header prefixes are tested first, so a label that begins with one is a header even if a
        // station bears that name.
        if (const std::optional<QString> key = labels.header_key(label)) {
            headers.push_back({key_of(*key), &record});
        } else if (const auto station = labels.station(label)) {
            CellKind kind = station->kind == 1 ? CellKind::Arrival
                            : station->kind == 2 ? CellKind::Departure
                                                 : CellKind::Unmarked;
            // A suffix on the label takes precedence; the mark column is consulted only for labels
            // without one.
            if (kind == CellKind::Unmarked && distinction) {
                if (marker == QStringLiteral("着"))
                    kind = CellKind::Arrival;
                else if (marker == QStringLiteral("発"))
                    kind = CellKind::Departure;
            }
            stations.push_back({station->station_id, kind, &record});
        } else {
            continue;
        }
        // The test also keeps the unsigned subtraction from wrapping on short records. A record of
        // 5 fields with trains from index 2 counts as 3 columns.
        if (record.field_count > train_start)
            columns = std::max(columns, record.field_count - train_start);
    }
}

// Without create nothing is changed and null means that the diagram has no block. With create the
// block exists afterwards and holds both the train map and the order list for the target's
// direction.
Json* Importer::block_of(const std::string& diagram_id, bool create) {
    Json* blocks = create ? ensure_object(*route, "trains_by_diagram") : find_object(*route, "trains_by_diagram");
    if (!blocks)
        return nullptr;
    Json* block = create ? ensure_object(*blocks, diagram_id) : find_object(*blocks, diagram_id);
    if (block && create) {
        ensure_object(*block, train_key);
        ensure_array(*block, order_key);
    }
    return block;
}

// The contents are a snapshot taken on the first call. run therefore deletes the existing trains
// before the column loop, which is the first to ask. The returned reference stays valid when other
// diagrams are added, as the map does not move its elements.
Importer::DiagramState& Importer::diagram_state(const std::string& diagram_id) {
    DiagramState& state = diagram_states[diagram_id];
    if (state.ready)
        return state;
    state.ready = true;
    const Json* masters = find_object(*route, train_key);
    if (const Json* block = block_of(diagram_id, false)) {
        if (const Json* d_trains = find_object(*block, train_key))
            for (const auto& [id, d_train] : d_trains->items()) {
                const Json* m_train = masters ? find_object(*masters, id) : nullptr;
                const std::string number = m_train ? text_of(find(*m_train, "train_number")) : std::string();
                // Trains without a number are left out, so an empty number never counts as taken.
                if (!number.empty())
                    state.numbers.insert(number);
            }
        const Json* d_trains = find_object(*block, train_key);
        const Json* order = find_array(*block, order_key);
        // For an order of [t1, t2, placeholder] the loop lowers this from 3 to 2, and new trains
        // land in front of the placeholder.
        state.insertion_point = order ? order->size() : 0;
        if (order)
            for (std::size_t i = 0; i < order->size(); ++i) {
                const Json& id = (*order)[i];
                const Json* d_train = d_trains && id.is_string() ? find_object(*d_trains, id.get_ref<const std::string&>())
                                                                 : nullptr;
                if (d_train && is_placeholder_train(*d_train)) {
                    state.insertion_point = i;
                    break;
                }
            }
    }
    if (const Json* diagram = find_object(project.diagrams, diagram_id)) {
        if (const Json* operations = find_object(*diagram, "operations"))
            for (const auto& [id, operation] : operations->items())
                state.operation_by_number.emplace(text_of(find(operation, "operation_number")), id);
    }
    return state;
}

// Empties the target diagram in the target's direction, apart from placeholder columns. Other
// diagrams that share a train keep it.
void Importer::delete_existing_trains() {
    Json* block = block_of(target.diagram_id, true);
    Json& d_trains = (*block)[train_key];
    Json& order = (*block)[order_key];
    Json* masters = ensure_object(*route, train_key);
    // One pass over the order list, keeping the placeholder columns.
    Json kept = Json::array();
    std::vector<std::string> removed;
    for (Json& id : order) {
        const Json* d_train = id.is_string() ? find_object(d_trains, id.get_ref<const std::string&>()) : nullptr;
        // An id without a train entry stays in the order list too, since only real trains are
        // collected for removal.
        if (d_train && !is_placeholder_train(*d_train))
            removed.push_back(id.get<std::string>());
        else
            kept.push_back(std::move(id));
    }
    order = std::move(kept);
    for (const std::string& id : removed) {
        // The entry is moved out before it is erased because its list of following trains is still
        // needed to take back the links.
        Json d_train = std::move(d_trains[id]);
        d_trains.erase(id);
        if (const Json* subs = find_array(d_train, "subsequent_trains"))
            for (const Json& sub : *subs)
                project.remove_subsequent_link(target.route_id, target.direction, id, sub);
        Json* m_train = find_object(*masters, id);
        if (!m_train)
            continue;
        // The master record is shared between diagrams. With ["d1", "d2"] and target "d1" the list
        // becomes ["d2"] and the master stays; once the list is empty, or if there was none, the
        // master goes as well.
        Json* diagram_ids = find_array(*m_train, "_diagram_ids");
        if (diagram_ids) {
            Json rest = Json::array();
            for (const Json& d : *diagram_ids)
                if (d != target.diagram_id)
                    rest.push_back(d);
            *diagram_ids = std::move(rest);
        }
        if (!diagram_ids || diagram_ids->empty())
            masters->erase(id);
    }
}

// Collects the numbers of the trains listed in the target diagram's order. Placeholders and trains
// without a number are ignored, so a column with no number is never skipped as a duplicate.
std::unordered_set<std::string> Importer::duplicate_numbers() {
    std::unordered_set<std::string> numbers;
    const Json* block = block_of(target.diagram_id, false);
    const Json* d_trains = block ? find_object(*block, train_key) : nullptr;
    const Json* order = block ? find_array(*block, order_key) : nullptr;
    const Json* masters = find_object(*route, train_key);
    if (!order || !d_trains)
        return numbers;
    for (const Json& id : *order) {
        if (!id.is_string())
            continue;
        const Json* d_train = find_object(*d_trains, id.get_ref<const std::string&>());
        const Json* m_train = masters ? find_object(*masters, id.get_ref<const std::string&>()) : nullptr;
        if (!d_train || is_placeholder_train(*d_train) || !m_train)
            continue;
        const std::string number = text_of(find(*m_train, "train_number"));
        if (!number.empty())
            numbers.insert(number);
    }
    return numbers;
}

// Finds the columns that belong to the night after the timetable's evening. The limits are 18:00
// (64800 s) and 06:00 (21600 s), applied to each column's first time in record order.
std::vector<bool> Importer::after_midnight_marks() const {
    std::vector<bool> marks(columns, false);
    bool evening = false;
    for (std::size_t c = 0; c < columns; ++c) {
        std::optional<long long> first;
        for (const StationRecord& station : stations)
            if (const auto cell = parse_csv_time(train_field(*station.record, c)); cell.time) {
                first = timetable::_time_to_seconds(std::string_view(*cell.time));
                break;
            }
        // A column without times is not marked and does not affect the columns after it.
        if (!first)
            continue;
        // Once one column has started at 18:00 or later, each later column starting before 06:00
        // is marked. With starts of 23:50, 0:10 and 7:00 only the second is marked; an early 5:00
        // before any evening column is not.
        if (*first >= 64800)
            evening = true;
        else if (evening && *first < 21600)
            marks[c] = true;
    }
    return marks;
}

// The text is taken by value so that an empty cell can be replaced by the default name. A name not
// known yet gives a new type with plain styling.
std::string Importer::type_for(QString text) {
    if (text.isEmpty())
        text = default_type_text;
    const std::string name = text.toStdString();
    if (auto it = type_by_name.find(name); it != type_by_name.end())
        return it->second;
    const std::string id =
        new_id(12, [this](const std::string& candidate) { return find(project.train_types, candidate) != nullptr; });
    Json type = Json::object();
    type["train_type_id"] = id;
    type["train_type_name"] = name;
    type["train_type_short_name"] = name;
    type["train_name"] = nullptr;
    type["is_in_service"] = true;
    type["main_color"] = "#333333";
    type["background_color"] = "#ffffff";
    type["line_weight"] = "normal";
    type["line_style"] = "solid";
    project.train_types[id] = std::move(type);
    project.train_types_order.push_back(id);
    // Without this entry each further column with the same name would create another type.
    type_by_name.emplace(name, id);
    return id;
}

// Lists the diagrams that receive the train. The target comes first and is the only one when the
// days cell is empty.
std::vector<std::string> Importer::target_diagrams(const QString& days, const QString& number) {
    std::vector<std::string> diagrams{target.diagram_id};
    if (days.isEmpty())
        return diagrams;
    // "(毎日)" means the diagrams in the project's order list, with no check for numbers already in
    // use. The target is included through that list, hence the clear.
    if (days == QStringLiteral("(毎日)")) {
        diagrams.clear();
        for (const Json& id : project.diagrams_order)
            if (id.is_string())
                diagrams.push_back(id.get<std::string>());
        return diagrams;
    }
    const std::string number_text = number.toStdString();
    for (const Json& id_json : project.diagrams_order) {
        if (!id_json.is_string() || id_json == target.diagram_id)
            continue;
        const std::string& id = id_json.get_ref<const std::string&>();
        const Json* diagram = find_object(project.diagrams, id);
        if (!diagram)
            continue;
        // Only a set initial or name names a diagram: an empty text would be
        // found in every operating-days text.
        const QString initial = qs(text_of(find(*diagram, "diagram_initial")));
        const QString name = qs(text_of(find(*diagram, "diagram_name")));
        // A diagram is matched by its whole initial or by the first character of its name: "土曜"
        // matches the text "土休日" through "土". A first character outside the basic plane takes two
        // UTF-16 units, so both are taken.
        const bool named = (!initial.isEmpty() && days.contains(initial)) ||
                           (!name.isEmpty() && days.contains(name.left(name.at(0).isHighSurrogate() ? 2 : 1)));
        if (!named)
            continue;
        // A diagram that already has this number is passed over, including numbers that earlier
        // columns of this import put there. The target itself is not tested here.
        if (!number_text.empty() && diagram_state(id).numbers.count(number_text))
            continue;
        diagrams.push_back(id);
    }
    return diagrams;
}

// "101+102" gives two references in that order. Empty parts are dropped, and a number the diagram
// lacks gets a new operation, so the result never points to a missing one.
Json Importer::operations_for(const std::string& diagram_id, const QString& text) {
    Json list = Json::array();
    if (text.isEmpty())
        return list;
    DiagramState& state = diagram_state(diagram_id);
    for (const QString& raw : text.split(u'+')) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const std::string number = part.toStdString();
        auto it = state.operation_by_number.find(number);
        if (it == state.operation_by_number.end()) {
            Json& diagram = project.diagrams[diagram_id];
            Json* operations = ensure_object(diagram, "operations");
            const std::string id =
                new_id(16, [operations](const std::string& candidate) { return find(*operations, candidate) != nullptr; });
            Json operation = Json::object();
            operation["operation_number"] = number;
            operation["car_count"] = 0;
            operation["min_car_count"] = 0;
            operation["max_car_count"] = 0;
            operation["main_color"] = "#ffffff";
            operation["start_location"] = "";
            operation["start_track"] = nullptr;
            operation["start_time"] = nullptr;
            operation["end_location"] = "";
            operation["end_track"] = nullptr;
            operation["end_time"] = nullptr;
            operation["note"] = "";
            operation["temporary_stabling_events"] = Json::array();
            (*operations)[id] = std::move(operation);

            Json* groups = ensure_object(diagram, "operation_groups");
            Json* groups_order = ensure_array(diagram, "operation_groups_order");
            // The group for new operations is settled once per diagram, when first needed: an
            // existing group with this name is reused, so repeated imports do not pile up groups.
            // Diagrams without new operations get none.
            if (state.import_group.empty()) {
                const std::string group_name = "インポートされた運用";
                for (const Json& group_id : *groups_order) {
                    const Json* group = group_id.is_string() ? find_object(*groups, group_id.get_ref<const std::string&>())
                                                             : nullptr;
                    if (group && text_of(find(*group, "operation_group_name")) == group_name) {
                        state.import_group = group_id.get<std::string>();
                        break;
                    }
                }
                if (state.import_group.empty()) {
                    state.import_group =
                        new_id(12, [groups](const std::string& candidate) { return find(*groups, candidate) != nullptr; });
                    Json group = Json::object();
                    group["operation_group_id"] = state.import_group;
                    group["operation_group_name"] = group_name;
                    group["main_color"] = "#ffffff";
                    group["operations"] = Json::array();
                    (*groups)[state.import_group] = std::move(group);
                    groups_order->push_back(state.import_group);
                }
            }
            ensure_array((*groups)[state.import_group], "operations")->push_back(id);
            // Remembers the number, so later trains with the same number join this operation.
            it = state.operation_by_number.emplace(number, id).first;
        }
        list.push_back(Json{{"operation_id", it->second}, {"formation_is_reversed", false}});
    }
    return list;
}

// Works in seconds in four steps: give each stop position its cells, shift times past midnight,
// fill or clear single times by station and segment, and write the records. It changes no project
// data.
Json Importer::build_stops(std::size_t column, bool after_midnight) const {
    const std::vector<StopConfig>& positions = target.stops;
    // Grouped by station and in file order, since a station may have separate arrival and
    // departure records or be served more than once.
    std::unordered_map<std::string, std::vector<Cell>> cells;
    for (const StationRecord& station : stations) {
        const CsvTimeCell cell = parse_csv_time(train_field(*station.record, column));
        std::optional<long long> seconds;
        if (cell.time)
            seconds = timetable::_time_to_seconds(std::string_view(*cell.time));
        cells[station.station_id].push_back({station.kind, seconds, cell.time && cell.passing});
    }
    auto has_time = [&cells](const std::string& station_id) {
        auto it = cells.find(station_id);
        return it != cells.end() &&
               std::any_of(it->second.begin(), it->second.end(), [](const Cell& c) { return c.time.has_value(); });
    };
    // The train covers the positions from the first to the last whose station has a time. With
    // stops A, B, C, D and times at B and C that is 1 to 2; stations between them without a time
    // stay in the range.
    int first = -1, last = -1;
    for (std::size_t p = 0; p < positions.size(); ++p)
        if (has_time(positions[p].station_id)) {
            if (first < 0)
                first = static_cast<int>(p);
            last = static_cast<int>(p);
        }
    Json stops = Json::array();
    // A column without times gives an empty stop list; run still stores the train.
    if (first < 0)
        return stops;

    // Indexed by position minus first; later loops use the same shift.
    std::vector<BuiltStop> built(static_cast<std::size_t>(last - first + 1));
    static const std::vector<Cell> no_cells;
    for (int p = first; p <= last; ++p) {
        const StopConfig& config = positions[static_cast<std::size_t>(p)];
        BuiltStop& stop = built[static_cast<std::size_t>(p - first)];
        auto found = cells.find(config.station_id);
        const std::vector<Cell>& station_cells = found == cells.end() ? no_cells : found->second;
        const std::size_t n = station_cells.size();
        // m is how many positions the station has and k which of them this one is, counted from
        // zero; n is how many records the file has for it.
        const int m = station_positions[static_cast<std::size_t>(p)];
        const int k = station_rank[static_cast<std::size_t>(p)];
        auto give_arrival = [&stop](const Cell& cell) {
            stop.arrival = cell.time;
            stop.arrival_passing = cell.passing;
        };
        auto give_departure = [&stop](const Cell& cell) {
            stop.departure = cell.time;
            stop.departure_passing = cell.passing;
        };
        if (m == 1 && n == 1) {
            const Cell& cell = station_cells[0];
            if (cell.kind == CellKind::Arrival) {
                give_arrival(cell);
            } else if (cell.kind == CellKind::Departure) {
                give_departure(cell);
            } else {
                // One unmarked time serves as arrival and departure, but a train does not arrive
                // at its first stop or depart from its last.
                if (p != first)
                    give_arrival(cell);
                if (p != last)
                    give_departure(cell);
            }
        } else if (m == 1 && n == 2) {
            for (std::size_t i = 0; i < 2; ++i) {
                const Cell& cell = station_cells[i];
                if (!cell.time)
                    continue;
                // Of two records an unmarked one is the arrival if it comes first and the
                // departure if second; marks override this. Empty cells are skipped so that they
                // cannot wipe out the other record's time.
                if (cell.kind == CellKind::Arrival || (cell.kind == CellKind::Unmarked && i == 0))
                    give_arrival(cell);
                else
                    give_departure(cell);
            }
        } else if (m >= 2 && n >= static_cast<std::size_t>(m)) {
            // With enough records, the k-th record belongs to the k-th position of the station;
            // surplus records are not used.
            const Cell& cell = station_cells[static_cast<std::size_t>(k)];
            if (cell.kind == CellKind::Arrival) {
                give_arrival(cell);
            } else if (cell.kind == CellKind::Departure) {
                give_departure(cell);
            } else {
                // An unmarked time gives no arrival where a segment starts and no departure where
                // one ends.
                if (!config.is_segment_start)
                    give_arrival(cell);
                if (!config.is_segment_end)
                    give_departure(cell);
            }
        } else if (m >= 2) {
            // Fewer records than positions: all of them read the first record. Where a station
            // ends one segment and starts the next, a single 8:15 becomes the arrival at rank 0
            // and the departure at rank 1. The ends of the run are decided first.
            const Cell cell = n > 0 ? station_cells[0] : Cell{CellKind::Unmarked, std::nullopt, false};
            if (p == last)
                give_arrival(cell);
            else if (p == first)
                give_departure(cell);
            else if (k == 0)
                give_arrival(cell);
            else
                give_departure(cell);
        }
        const bool departures_only =
            n > 0 && std::all_of(station_cells.begin(), station_cells.end(),
                                 [](const Cell& c) { return c.kind == CellKind::Departure; });
        // Without this copy a last stop that has a departure record alone could lose its time,
        // because the departure there may be cleared further down. The passing mark is copied
        // along.
        if (departures_only && p != first && stop.departure && !stop.arrival) {
            stop.arrival = stop.departure;
            stop.arrival_passing = stop.departure_passing;
        }
    }

    const int day = 86400;
    // Must come before the comparison below, so that the whole train is shifted at once: 0:10
    // becomes 87000 s, which is 24:10.
    if (after_midnight)
        for (BuiltStop& stop : built) {
            if (stop.arrival)
                *stop.arrival += day;
            if (stop.departure)
                *stop.departure += day;
        }
    // Follows the times in travel order and adds one day where they fall back: after 23:58 (86280
    // s), 0:03 (180 s) becomes 86580 s. Later times are compared with the shifted value and so
    // move along.
    std::optional<long long> previous;
    for (BuiltStop& stop : built)
        for (std::optional<long long>* time : {&stop.arrival, &stop.departure}) {
            if (!*time)
                continue;
            if (previous && **time < *previous)
                **time += day;
            previous = *time;
        }

    const Json* segments = find_array(*route, "line_segments");
    const bool outbound = target.direction == "outbound";
    std::vector<int> stop_type(built.size(), 1);
    for (int p = first; p <= last; ++p) {
        const std::size_t i = static_cast<std::size_t>(p - first);
        BuiltStop& stop = built[i];
        const StopConfig& config = positions[static_cast<std::size_t>(p)];
        // A question mark on either time makes the stop a passing one, stored as 0; others are
        // stored as 1.
        stop_type[i] = stop.arrival_passing || stop.departure_passing ? 0 : 1;
        std::string station_id = config.station_id;
        // The station belonging to the stop's entry is preferred; the stop's own station id is the
        // fallback when no mapping exists.
        if (const Json* mapped = find(project.station_entry_to_station_id, config.station_entry_id);
            mapped && mapped->is_string())
            station_id = mapped->get<std::string>();
        const Json* station = find_object(project.stations, station_id);
        const bool shows_arrival = station && jsonutil::is_true(find(*station, "show_arrival_time"));
        const bool is_first = p == first;
        const bool is_last = p == last;
        // These resets come before the filling below. A last stop that shows arrivals is also
        // excluded from the filling, or its departure would come straight back.
        if (is_first && shows_arrival)
            stop.arrival.reset();
        if (is_last && shows_arrival)
            stop.departure.reset();
        // A single time counts for both: a middle stop with 8:15 as arrival alone also departs at
        // 8:15. The first stop never gains an arrival this way.
        if (!is_first && !stop.arrival)
            stop.arrival = stop.departure;
        if (!(is_last && shows_arrival) && !stop.departure)
            stop.departure = stop.arrival;
        if (segments)
            for (const Json& segment : *segments) {
                if (jsonutil::str_or(segment, "segment_id") != config.segment_id)
                    continue;
                // The entry keys are preferred, with the older station keys read when a segment
                // lacks them.
                auto entry = [&segment](const char* key, const char* older) {
                    const Json* value = find(segment, key);
                    return value ? text_of(*value) : text_of(find(segment, older));
                };
                std::string start = entry("start_station_entry", "start_station");
                std::string end = entry("end_station_entry", "end_station");
                // Segments are stored in outbound direction, so for other directions the two ends
                // change places.
                if (!outbound)
                    std::swap(start, end);
                // Where two segments meet, the station has a position in each: the ending segment
                // keeps the arrival and the starting one the departure. This runs after the
                // filling, which would otherwise put both times on both.
                if (config.station_entry_id == start)
                    stop.arrival.reset();
                if (config.station_entry_id == end)
                    stop.departure.reset();
                break;
            }
    }

    // Counts the stops with a time in each segment. The count must be complete before writing, so
    // it has a loop of its own.
    std::unordered_map<std::string, int> per_segment;
    for (std::size_t i = 0; i < built.size(); ++i)
        if (built[i].arrival || built[i].departure)
            ++per_segment[positions[static_cast<std::size_t>(first) + i].segment_id];
    for (std::size_t i = 0; i < built.size(); ++i) {
        const BuiltStop& stop = built[i];
        const StopConfig& config = positions[static_cast<std::size_t>(first) + i];
        // A segment with a single timed stop is left out, since it holds no run between two
        // stations.
        if ((!stop.arrival && !stop.departure) || per_segment[config.segment_id] < 2)
            continue;
        Json record = Json::object();
        record["segment_id"] = config.segment_id;
        record["station_entry_id"] = config.station_entry_id;
        record["track_id"] = config.track_id ? Json(*config.track_id) : Json(nullptr);
        record["arrival_time"] = stop.arrival ? Json(timetable::_seconds_to_time(*stop.arrival)) : Json(nullptr);
        record["departure_time"] = stop.departure ? Json(timetable::_seconds_to_time(*stop.departure)) : Json(nullptr);
        record["stop_type"] = stop_type[i];
        stops.push_back(std::move(record));
    }
    return stops;
}

// Writes the master record once and a copy of the template into each diagram. The order list,
// insertion point and known numbers of each diagram are updated together.
void Importer::store(const std::string& train_id, Json master, const Json& d_train_template,
                     const QString& operations_text, const std::vector<std::string>& diagrams) {
    Json diagram_ids = Json::array();
    std::vector<std::string> sorted = diagrams;
    // Diagram ids are listed in the project's order, and ids missing from that order go last. The
    // stable sort keeps their given sequence.
    auto rank = [this](const std::string& id) {
        const Json& order = project.diagrams_order;
        const auto it = std::find(order.begin(), order.end(), Json(id));
        return it == order.end() ? order.size() : static_cast<std::size_t>(it - order.begin());
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    for (const std::string& id : sorted)
        diagram_ids.push_back(id);
    master["_diagram_ids"] = std::move(diagram_ids);
    master["_preceding_trains"] = Json::array();
    // Read before the master is moved away on the next line.
    const std::string number = text_of(find(master, "train_number"));
    (*ensure_object(*route, train_key))[train_id] = std::move(master);

    for (const std::string& diagram_id : diagrams) {
        // Fetched before the train is inserted: on first use this scans the order list, and the
        // insertion point must describe the list without the new train.
        DiagramState& state = diagram_state(diagram_id);
        Json* block = block_of(diagram_id, true);
        Json d_train = d_train_template;
        // Operations belong to one diagram: the numbers are matched in each.
        d_train["operations"] = operations_for(diagram_id, operations_text);
        (*block)[train_key][train_id] = std::move(d_train);
        Json& order = (*block)[order_key];
        // Limits the position to the list's present length, so the iterator below stays in range.
        const std::size_t at = std::min(state.insertion_point, order.size());
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), Json(train_id));
        // Moving on by one keeps the file's column order: [a, placeholder] becomes [a, t1,
        // placeholder] and then [a, t1, t2, placeholder].
        state.insertion_point = at + 1;
        if (!number.empty())
            state.numbers.insert(number);
    }
}

// Builds an index of possible following trains across all routes in the project's order, then
// picks one for each number named in a pending link.
void Importer::link_subsequent_trains() {
    if (pending_links.empty())
        return;
    // Candidates by diagram and number, in the search order: routes in
    // order, inbound before outbound, each diagram's trains in their order.
    struct Candidate {
        std::string route_id;
        std::string direction;
        std::string train_id;
        long long first_departure;
    };
    std::unordered_map<std::string, std::unordered_map<std::string, std::vector<Candidate>>> candidates;
    // Restricts the scan to diagrams that have a pending link.
    std::unordered_set<std::string> wanted;
    for (const PendingLinks& links : pending_links)
        wanted.insert(links.diagram_id);
    for (const Json& route_id_json : project.routes_order) {
        if (!route_id_json.is_string())
            continue;
        const std::string& route_id = route_id_json.get_ref<const std::string&>();
        const Json* r = find_object(project.routes, route_id);
        const Json* blocks = r ? find_object(*r, "trains_by_diagram") : nullptr;
        if (!blocks)
            continue;
        for (const std::string& diagram_id : wanted) {
            const Json* block = find_object(*blocks, diagram_id);
            if (!block)
                continue;
            for (const char* direction : {"inbound", "outbound"}) {
                const Json* d_trains = find_object(*block, direction_train_key(direction));
                const Json* masters = find_object(*r, direction_train_key(direction));
                if (!d_trains || !masters)
                    continue;
                for (const auto& [id, d_train] : d_trains->items()) {
                    const Json* m_train = find_object(*masters, id);
                    const Json* stops = m_train ? find_array(*m_train, "stops") : nullptr;
                    if (!stops)
                        continue;
                    // The first stop with a departure time counts as the train's start. A train
                    // without any cannot follow another and is not indexed.
                    std::optional<long long> departure;
                    for (const Json& stop : *stops)
                        if (!jsonutil::is_empty(find(stop, "departure_time"))) {
                            departure = timetable::_time_to_seconds(find(stop, "departure_time"));
                            break;
                        }
                    if (!departure)
                        continue;
                    candidates[diagram_id][text_of(find(*m_train, "train_number"))].push_back(
                        {route_id, direction, id, *departure});
                }
            }
        }
    }

    const Json* masters = find_object(*route, train_key);
    for (const PendingLinks& links : pending_links) {
        Json* block = block_of(links.diagram_id, false);
        Json* d_trains = block ? find_object(*block, train_key) : nullptr;
        Json* d_train = d_trains ? find_object(*d_trains, links.train_id) : nullptr;
        const Json* m_train = masters ? find_object(*masters, links.train_id) : nullptr;
        if (!d_train || !m_train)
            continue;
        // Searches from the last stop backwards and prefers the arrival, so this is when the train
        // is free for its next run. Without any time no link is made.
        std::optional<long long> last_time;
        if (const Json* stops = find_array(*m_train, "stops"))
            for (auto it = stops->rbegin(); it != stops->rend(); ++it) {
                const Json* arrival = find(*it, "arrival_time");
                const Json* departure = find(*it, "departure_time");
                if (jsonutil::is_empty(arrival) && jsonutil::is_empty(departure))
                    continue;
                last_time = timetable::_time_to_seconds(!jsonutil::is_empty(arrival) ? arrival : departure);
                break;
            }
        if (!last_time)
            continue;
        Json subs = Json::array();
        const auto& by_number = candidates[links.diagram_id];
        // A cell may name several trains separated by whitespace; simplified turns each run of it
        // into one space.
        for (const QString& number : links.text.simplified().split(u' ', Qt::SkipEmptyParts)) {
            const auto found = by_number.find(number.toStdString());
            if (found == by_number.end())
                continue;
            const Candidate* best = nullptr;
            // Takes the earliest departure not before the arrival: after 9:00, out of 8:40, 9:10
            // and 9:30 the 9:10 is chosen. On a tie the strict comparison keeps the train found
            // first.
            for (const Candidate& candidate : found->second)
                if (candidate.first_departure >= *last_time && (!best || candidate.first_departure < best->first_departure))
                    best = &candidate;
            if (best)
                subs.push_back(make_train_ref(best->route_id, best->direction, best->train_id));
        }
        if (subs.empty())
            continue;
        (*d_train)["subsequent_trains"] = subs;
        // Each reference is also registered with the project, so the link is recorded by both
        // calls and not just in this train's own list.
        for (const Json& sub : subs)
            project.add_subsequent_link(target.route_id, target.direction, links.train_id, sub);
    }
}

// changed is an output parameter and not part of the result so that the caller can still read it
// when this throws halfway through.
CsvImportResult Importer::run(const std::function<void()>& before_column, bool& changed) {
    changed = false;
    route = find_object(project.routes, target.route_id);
    if (!route)
        throw CsvImportError("運行系統が見つかりません。");
    train_key = direction_train_key(target.direction);
    order_key = direction_order_key(target.direction);

    classify();
    if (columns == 0)
        return CsvImportResult::NoColumns;
    // on_field had to allow for a mark column; here the layout is known and the limit is exact. A
    // record of 10002 fields passes with a mark column (10000 trains) and fails without one
    // (10001).
    if (columns > csv_import::kMaxTrainFields)
        throw CsvImportError("列車の列が多すぎます（上限 10000 列）。");

    const std::size_t n_positions = target.stops.size();
    station_positions.assign(n_positions, 0);
    station_rank.assign(n_positions, 0);
    {
        // The first pass numbers the visits, the second reads the final totals: stops A, B, A give
        // ranks 0, 0, 1 and counts 2, 1, 2.
        std::unordered_map<std::string, int> seen;
        for (std::size_t p = 0; p < n_positions; ++p)
            station_rank[p] = seen[target.stops[p].station_id]++;
        for (std::size_t p = 0; p < n_positions; ++p)
            station_positions[p] = seen[target.stops[p].station_id];
    }
    // Judged over all columns, including those skipped later as duplicates, because an evening
    // train still tells that the night follows.
    const std::vector<bool> after_midnight = after_midnight_marks();

    // From here on the document changes.
    changed = true;
    block_of(target.diagram_id, true);
    ensure_object(*route, train_key);
    if (options.delete_existing)
        delete_existing_trains();
    // After a deletion there is nothing left to duplicate. The set is taken once before the loop,
    // so two columns of the file with the same new number are both imported.
    const std::unordered_set<std::string> duplicates =
        options.skip_duplicate_number && !options.delete_existing ? duplicate_numbers() : std::unordered_set<std::string>();

    // emplace keeps the first entry, so when types share a name the one met first is used.
    for (const auto& [id, type] : project.train_types.items())
        for (const char* key : {"train_type_name", "train_type_short_name", "train_name"})
            if (const Json* name = find(type, key); name && name->is_string())
                type_by_name.emplace(name->get<std::string>(), id);
    default_type_text = QStringLiteral("普通");
    // Picks the first of these names that the project knows. If none is known, the default stays
    // "普通" and type_for creates it once a train needs it.
    for (const char* candidate : {"普通", "各駅停車", "各停"})
        if (type_by_name.count(candidate)) {
            default_type_text = QString::fromUtf8(candidate);
            break;
        }

    for (std::size_t c = 0; c < columns; ++c) {
        // Called before each column is read, also for those then skipped as duplicates.
        if (before_column)
            before_column();
        // One slot per Key. Where several header records have the same key, the last non-empty one
        // wins; an empty cell never erases an earlier value.
        QString values[9];
        for (const HeaderRecord& header : headers) {
            const QString value = train_field(*header.record, c);
            if (!value.isEmpty())
                values[static_cast<int>(header.key)] = value;
        }
        const QString& number = values[static_cast<int>(Key::Number)];
        // Stands before type_for and the other steps that add data, so a skipped column leaves no
        // unused type or operation behind.
        if (!duplicates.empty() && duplicates.count(number.toStdString()))
            continue;

        const std::string type_id = type_for(values[static_cast<int>(Key::Type)]);
        const std::vector<std::string> diagrams = target_diagrams(values[static_cast<int>(Key::Days)], number);
        Json* masters = ensure_object(*route, train_key);
        const std::string train_id =
            new_id(16, [masters](const std::string& candidate) { return find(*masters, candidate) != nullptr; });

        const QString& cars_text = values[static_cast<int>(Key::Cars)];
        // "10両" is read as 10: the text before the counter is taken, or the whole text if there is
        // none. An empty or unreadable cell is stored as null.
        const std::optional<long long> cars =
            cars_text.isEmpty() ? std::nullopt : jsonutil::parse_int(cars_text.section(u'両', 0, 0).trimmed(), true);
        QString named_text = values[static_cast<int>(Key::Named)];
        named_text.remove(u'号');
        const std::optional<long long> named =
            named_text.trimmed().isEmpty() ? std::nullopt : jsonutil::parse_int(named_text.trimmed(), true);

        Json master = Json::object();
        master["train_number"] = number.toStdString();
        master["train_type_id"] = type_id;
        master["named_train_number"] = named ? Json(*named) : Json(nullptr);
        master["note"] = values[static_cast<int>(Key::Note)].toStdString();
        master["stops"] = build_stops(c, after_midnight[c]);

        // A template for the per-diagram entries; store replaces its operations for each diagram,
        // because their ids differ between diagrams.
        Json d_train = Json::object();
        d_train["train_id"] = train_id;
        d_train["operations"] = Json::array();
        d_train["car_count"] = cars ? Json(*cars) : Json(nullptr);
        const QString& destination = values[static_cast<int>(Key::Destination)];
        d_train["destination"] = destination.isEmpty() ? Json(nullptr) : Json(destination.toStdString());
        d_train["subsequent_trains"] = Json::array();
        d_train["to_be_saved"] = true;
        store(train_id, std::move(master), d_train, values[static_cast<int>(Key::Operations)], diagrams);

        const QString& subsequent = values[static_cast<int>(Key::Subsequent)];
        // The text is resolved separately for each diagram, as the trains that can follow may
        // differ.
        if (!subsequent.isEmpty())
            for (const std::string& diagram_id : diagrams)
                pending_links.push_back({train_id, subsequent, diagram_id});
    }
    // Runs after the last column, so a link can also reach trains imported to the right of the one
    // that names them.
    link_subsequent_trains();
    project._build_operation_train_lookup();
    return CsvImportResult::Imported;
}

} // namespace

CsvImportResult import_csv_table(const CsvTable& table, const CsvImportTarget& target,
                                 const CsvImportOptions& options, const std::function<void()>& before_column,
                                 bool& changed) {
    changed = false;
    // Tested before the importer is built, whose constructor dereferences the pointer. changed is
    // already false by then, so it is valid for this error too.
    if (!target.project)
        throw CsvImportError("運行系統が見つかりません。");
    Importer importer(table, target, options);
    return importer.run(before_column, changed);
}
