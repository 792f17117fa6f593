/*
 * Reads and writes project documents as JSON text, plain or gzip-compressed, with the file name's
 * suffix choosing the form. Loading takes the whole text into memory, parses it into a tree while
 * a LoadBudget is charged, compares the schema version and then hands the tree to a QuorelProject.
 * Saving goes the other way: the project is emitted as text in memory, then written through a
 * QSaveFile that replaces the old file only on commit. Both directions record the text size in
 * last_text_size, which the next text of the same form uses as its starting capacity. The two
 * migration functions edit a parsed tree in place and have to run in version order. Failures are
 * reported by throwing.
 */
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <zlib.h>

#include "core/json_text_reader.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project.h"
#include "core/project_file_shape.h"

using jsonutil::find;
using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using json_text::FastJsonReader;
using json_text::kMaxNestingDepth;

namespace {

// Returns the exception rather than throwing it, so that callers write `throw file_error(...)` and
// the compiler sees that control ends there.
std::runtime_error file_error(const QString& what, const QString& path, const QString& detail = {}) {
    QString text = what + QStringLiteral(": ") + QDir::toNativeSeparators(path);
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QStringLiteral(")");
    return std::runtime_error(text.toStdString());
}

// Splits at the dots and compares as numbers, not as text: "1.10" becomes {1, 10}, which sorts
// after {1, 9}, while the strings would sort the other way. One unreadable part makes the whole
// version nullopt. Vector comparison puts a shorter version before a longer one that begins with
// the same parts.
std::optional<std::vector<long long>> parse_version(const Json& value) {
    if (!value.is_string() && !value.is_number())
        return std::nullopt;
    const QString text = QString::fromStdString(jsonutil::text_of(value));
    std::vector<long long> parts;
    for (const QString& part : text.split(u'.')) {
        const auto n = jsonutil::parse_int(part);
        if (!n)
            return std::nullopt;
        parts.push_back(*n);
    }
    return parts;
}

// The size is tested first, so empty or one-byte input is never indexed. The casts matter where
// char is signed: 0x8b would otherwise be read as a negative number and never match.
bool starts_with_gzip_magic(const QByteArray& bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

[[noreturn]] void refuse_too_large(const QString& path, std::int64_t max_text_bytes) {
    // The shift turns bytes into whole MiB, rounding down: a limit of 1572864 bytes is reported as
    // 1 MiB.
    throw file_error(QStringLiteral("The project file is too large"), path,
                     QStringLiteral("more than %1 MiB of text").arg(max_text_bytes >> 20));
}

// Decompresses a whole gzip stream (one or more members) from `file`, reading
// it piece by piece. Truncated or corrupt data is an error, never a partial
// result; text past `max_text_bytes` is refused before it is held.
QByteArray gunzip(QFile& file, const QString& path, std::int64_t max_text_bytes) {
    z_stream zs;
    // Null allocator fields make zlib use its own default allocation, and inflateInit2 also reads
    // the input fields, so all of them must be set beforehand.
    std::memset(&zs, 0, sizeof zs);
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // zlib wrapper.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw file_error(QStringLiteral("Cannot decompress project file"), path);
    // Releases the inflate state on every way out, including the throws below. It is declared
    // after the successful init, so it never ends a stream that was not started.
    struct End {
        z_stream& zs;
        ~End() { inflateEnd(&zs); }
    } end{zs};

    QByteArray out;
    QByteArray input;
    bool at_file_end = false;
    bool first_piece = true;
    // Call this only when avail_in is 0: it replaces `input`, and any bytes zlib had not yet
    // consumed would be lost. An empty read is what marks the end of the file.
    auto refill = [&] {
        input = file.read(1 << 20);
        if (file.error() != QFileDevice::NoError)
            throw file_error(QStringLiteral("Cannot read project file"), path, file.errorString());
        if (first_piece) {
            // zlib would pass plain text through unchanged; a .qrlz must be gzip.
            if (!starts_with_gzip_magic(input))
                throw file_error(QStringLiteral("Not a compressed project file"), path);
            first_piece = false;
        }
        at_file_end = input.isEmpty();
        // zlib keeps this pointer between inflate calls, which is why `input` lives outside the
        // lambda and is left alone until it is used up.
        zs.next_in = reinterpret_cast<Bytef*>(input.data());
        zs.avail_in = static_cast<uInt>(input.size());
    };
    refill();
    char buffer[1 << 16];
    // Each turn offers inflate an empty 64 KiB buffer and appends what it filled. The loop is left
    // normally only when a member ends exactly where the file does.
    for (;;) {
        if (zs.avail_in == 0 && !at_file_end)
            refill();
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        // avail_out is the room left over: with 60000 of the 65536 bytes still free, 5536 were
        // produced.
        const qsizetype produced = static_cast<qsizetype>(sizeof buffer - zs.avail_out);
        // Tested before the append, so a small file that expands enormously is stopped with at
        // most one buffer of text beyond the limit ever unpacked.
        if (out.size() + produced > max_text_bytes)
            refuse_too_large(path, max_text_bytes);
        out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            // The member may end exactly at the end of a piece. Only another read can then tell
            // the end of the file from a further member.
            if (zs.avail_in == 0 && !at_file_end)
                refill();
            if (zs.avail_in == 0)
                break;
            // Another gzip member follows, or garbage.
            if (zs.avail_in < 2 || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b)
                throw file_error(QStringLiteral("Corrupt compressed project file"), path,
                                 QStringLiteral("data after the end of the compressed stream"));
            // The reset readies the decoder for a new header but leaves next_in and avail_in
            // alone, so decoding goes on at the next member and its text is appended to the same
            // output.
            inflateReset(&zs);
            continue;
        }
        if (rc == Z_OK)
            continue;
        // This is how a truncated file shows itself. The last real input still gives Z_OK, the
        // next refill comes back empty and sets at_file_end, and inflate, with nothing to work on,
        // answers Z_BUF_ERROR.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            if (!at_file_end)
                continue;
            throw file_error(QStringLiteral("Corrupt compressed project file"), path,
                             QStringLiteral("the compressed data ends early"));
        }
        // Running out of memory says nothing about the file, so it is kept apart from the
        // corruption errors below.
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        const QString message = zs.msg ? QString::fromUtf8(zs.msg) : QString::number(rc);
        throw file_error(QStringLiteral("Corrupt compressed project file"), path, message);
    }
    return out;
}

// Builds the document, counting the depth as it goes (at no extra pass) up to
// the loader's limit. It also charges the budget for every value as the tree
// grows, so that a file whose tree would dwarf its text is refused before the
// tree is built, and it refuses a top level that is no map at its first value.
class ProjectTreeBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    // The `true` makes the base class throw on parse errors instead of returning false. Both the
    // result and the budget are held by reference and must outlive the builder.
    ProjectTreeBuilder(Json& result, LoadBudget& budget) : Base(result, true), m_budget(budget) {}

    // In all these one-line handlers scalar() returns true or throws, so the && serves only to
    // charge the budget before the base class adds the value.
    bool null() { return scalar() && Base::null(); }
    bool boolean(bool v) { return scalar() && Base::boolean(v); }
    bool number_integer(Json::number_integer_t v) { return scalar() && Base::number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return scalar() && Base::number_unsigned(v); }
    bool number_float(Json::number_float_t v, const std::string& s) { return scalar() && Base::number_float(v, s); }
    // Charged by length, unlike the other scalars, since a long string costs memory in proportion
    // to its text.
    bool string(std::string& v) {
        top_level(false);
        m_budget.charge(LoadBudget::kString + LoadBudget::text_cost(v.size()));
        return Base::string(v);
    }
    bool binary(Json::binary_t& v) { return scalar() && Base::binary(v); }
    // Needs no top_level call: a key can only come inside an object, whose start has already
    // settled the question.
    bool key(std::string& k) {
        m_budget.charge(LoadBudget::kMember + LoadBudget::text_cost(k.size()));
        return Base::key(k);
    }
    bool start_object(std::size_t elements) {
        top_level(true);
        // enter() comes first, so a container that is too deep or too costly is refused before a
        // node for it exists.
        return enter() && Base::start_object(elements);
    }
    bool start_array(std::size_t elements) {
        top_level(false);
        return enter() && Base::start_array(elements);
    }
    // Closing gives the level back, so m_depth counts the containers now open and not all those
    // seen: {"a":[],"b":[]} reaches 2, never 3.
    bool end_object() { --m_depth; return Base::end_object(); }
    bool end_array() { --m_depth; return Base::end_array(); }

private:
    // Values arrive in document order, so the first one is the outermost. After it m_started turns
    // every later call into a no-op, and lists or scalars further down pass.
    void top_level(bool is_object) {
        if (m_started)
            return;
        m_started = true;
        if (!is_object)
            throw std::runtime_error("Invalid project file: the top level is not a map");
    }
    bool scalar() {
        top_level(false);
        m_budget.charge(LoadBudget::kScalar);
        return true;
    }
    bool enter() {
        m_budget.charge(LoadBudget::kContainer);
        // Incremented before the comparison, so exactly kMaxNestingDepth levels are accepted and
        // the next one is refused. This limit also bounds the recursion of free_tree.
        if (++m_depth > kMaxNestingDepth)
            throw std::runtime_error("Invalid project file: nested more than " + std::to_string(kMaxNestingDepth) +
                                     " levels deep");
        return true;
    }
    LoadBudget& m_budget;
    std::size_t m_depth = 0;
    bool m_started = false;
};

// Frees a tree from its leaves up. The library's own teardown first moves
// every value below a list or map into a list of its own, which for the
// millions of values of a refused file costs several times this. The depth
// is that of a tree the builder accepted.
void free_tree(Json& value) {
    if (value.is_array()) {
        Json::array_t& items = value.get_ref<Json::array_t&>();
        for (Json& item : items)
            free_tree(item);
        // By now every item is a scalar or an emptied container, so the library's teardown finds
        // nothing to move. Clearing before the loop above would bring back the cost that this
        // function avoids.
        items.clear();
    } else if (value.is_object()) {
        Json::object_t& members = value.get_ref<Json::object_t&>();
        for (auto& [key, item] : members)
            free_tree(item);
        members.clear();
    }
}

// Builds the tree with `read`; a tree left half-built by a refusal is freed
// with free_tree.
template <class Read>
Json build_tree(LoadBudget& budget, Read&& read) {
    // Declared outside the try block so that the handler can still reach the half-built tree.
    Json result;
    try {
        // The builder keeps pointers into `result`. Its scope ends with the try block, so it is
        // gone before the handler takes the tree apart.
        ProjectTreeBuilder builder(result, budget);
        read(builder);
    } catch (...) {
        free_tree(result);
        throw;
    }
    return result;
}

// Tries the fast reader first and falls back to the library's parser only when that reader throws
// Unsure. Other exceptions, such as a budget or depth refusal, pass straight through and are not
// tried again.
Json parse_project_text(const QByteArray& bytes, LoadBudget& budget) {
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    budget.set_text_bytes(bytes.size());
    try {
        return build_tree(budget, [&](ProjectTreeBuilder& builder) { FastJsonReader(begin, end).read(builder); });
    } catch (const FastJsonReader::Unsure&) {
    }
    // From the start, with nothing charged yet.
    budget = LoadBudget(budget.limits());
    // The fresh budget does not know the text size, and the limit is a multiple of that size, so
    // it has to be set again before the first charge.
    budget.set_text_bytes(bytes.size());
    // The returned bool can be ignored because the builder's handlers and the base class's error
    // handling throw on failure rather than returning false.
    return build_tree(budget, [&](ProjectTreeBuilder& builder) { Json::sax_parse(begin, end, &builder); });
}

// Streams text into a file, through gzip when asked.
class FileWriter {
public:
    // m_zs_open is set only once deflateInit2 has succeeded, so the destructor never ends a stream
    // that was not started.
    FileWriter(QSaveFile& file, bool compressed) : m_file(file), m_compressed(compressed) {
        if (m_compressed) {
            std::memset(&m_zs, 0, sizeof m_zs);
            // The added 16 asks for gzip framing, which gunzip insists on when the file is read
            // back.
            if (deflateInit2(&m_zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("Cannot start compression");
            m_zs_open = true;
        }
    }
    // Only releases the compressor. It writes nothing, so text that finish() has not pushed out is
    // dropped here.
    ~FileWriter() {
        if (m_zs_open)
            deflateEnd(&m_zs);
    }

    // `data` has to stay valid only during the call, since deflate_all returns after all of it is
    // consumed. With compression on, `size` must fit in zlib's uInt, which the caller ensures by
    // sending pieces.
    void write(const char* data, std::size_t size) {
        if (!m_compressed) {
            write_raw(data, size);
            return;
        }
        m_zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_zs.avail_in = static_cast<uInt>(size);
        deflate_all(Z_NO_FLUSH);
    }

    // Must be called once after the last write. It pushes out what deflate still holds and adds
    // the gzip trailer; without it, gunzip would report that the data ends early. Plain output
    // needs nothing here.
    void finish() {
        if (m_compressed) {
            m_zs.next_in = nullptr;
            m_zs.avail_in = 0;
            deflate_all(Z_FINISH);
        }
    }

private:
    void deflate_all(int flush) {
        char buffer[1 << 16];
        for (;;) {
            m_zs.next_out = reinterpret_cast<Bytef*>(buffer);
            m_zs.avail_out = sizeof buffer;
            const int rc = deflate(&m_zs, flush);
            // Other codes are not failures. Z_BUF_ERROR, for one, only says that nothing was left
            // to do, which happens when the previous turn filled the buffer exactly.
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("Compression failed");
            write_raw(buffer, sizeof buffer - m_zs.avail_out);
            // A completely filled buffer may mean that more output is waiting, so without Z_FINISH
            // the loop ends only when the input is used up and some room is left over. With
            // Z_FINISH only Z_STREAM_END proves that the trailer has been written.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (m_zs.avail_in == 0 && m_zs.avail_out != 0))
                return;
        }
    }

    // Zero bytes are normal here, because deflate often swallows a small input without giving any
    // output yet. A short write counts as a failure.
    void write_raw(const char* data, std::size_t size) {
        if (size == 0)
            return;
        if (m_file.write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
            throw file_error(QStringLiteral("Cannot write project file"), m_file.fileName(), m_file.errorString());
    }

    QSaveFile& m_file;
    bool m_compressed;
    // Left uninitialised for plain output; m_zs_open guards its release.
    z_stream m_zs;
    bool m_zs_open = false;
};

} // namespace

Json parse_json_map(const QByteArray& bytes, LoadBudget& budget) {
    return parse_project_text(bytes, budget);
}

// Draws each character independently from 62, so 12 characters give about 3.2e21 possible ids.
// Nothing checks a new id against those in use. A length of zero or less gives an empty id.
std::string generate_random_id(int id_length) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string id;
    // Without the max, a negative length would become a huge size_t and reserve would throw.
    id.reserve(static_cast<std::size_t>(std::max(id_length, 0)));
    QRandomGenerator* rng = QRandomGenerator::global();
    for (int i = 0; i < id_length; ++i)
        id.push_back(alphabet[rng->bounded(62)]);
    return id;
}

// False when either version is unreadable, so such a file is not turned away as too new. Equal
// versions are not newer.
bool is_newer_schema_version(const Json& file_version, const Json& current_version) {
    const auto a = parse_version(file_version);
    const auto b = parse_version(current_version);
    return a && b && *a > *b;
}

// Not the opposite of is_newer_schema_version: an unreadable version counts as older here, and
// equal versions are neither. "2026.09.002" is older than "2026.10.001" because 9 is less than 10
// in the second part.
bool is_older_schema_version(const Json& file_version, const Json& target_version) {
    const auto a = parse_version(file_version);
    const auto b = parse_version(target_version);
    return !a || !b || *a < *b;
}

// Changes segments and stops from naming a station to naming a station entry on a line. Lines are
// indexed first, because the routes are resolved against that index. Edits `data` in place and
// returns the same reference; a value that is no object comes back untouched.
Json& migrate_to_2026_09_002(Json& data) {
    if (!data.is_object())
        return data;
    Json* entities = find_object(data, "entities");

    // Station entries get ids; remember where each station stands.
    std::map<std::string, std::map<std::string, std::string>> entry_of_station_on_line;
    // Holds entries in file order, so the front one is the first in the file that uses the
    // station.
    std::map<std::string, std::vector<std::string>> entries_of_station;
    if (Json* lines = entities ? find_array(*entities, "lines") : nullptr) {
        for (Json& line : *lines) {
            Json* list = find_array(line, "station_list");
            if (!list)
                continue;
            const std::string line_id = jsonutil::str_or(line, "line_id");
            for (Json& entry : *list) {
                if (!entry.is_object())
                    continue;
                // An id already present is kept, so that references to it stay good.
                if (!is_nonempty_str(entry, "station_entry_id"))
                    entry["station_entry_id"] = generate_random_id(12);
                if (is_nonempty_str(entry, "station_id")) {
                    const std::string station_id = entry.at("station_id").get<std::string>();
                    const std::string entry_id = entry.at("station_entry_id").get<std::string>();
                    // When a line passes a station twice, the later entry wins here, while the
                    // list below keeps both. If the first line lists A as e1 and again as e2, a
                    // lookup on that line gives e2 and first_entry gives e1.
                    entry_of_station_on_line[line_id][station_id] = entry_id;
                    entries_of_station[station_id].push_back(entry_id);
                }
            }
        }
    }
    // Uses find rather than operator[], so that asking about an unknown line or station does not
    // add it to the maps.
    auto entry_on_line = [&](const std::string& line_id, const std::string& station_id) -> std::optional<std::string> {
        auto l = entry_of_station_on_line.find(line_id);
        if (l != entry_of_station_on_line.end()) {
            auto s = l->second.find(station_id);
            if (s != l->second.end())
                return s->second;
        }
        return std::nullopt;
    };
    auto first_entry = [&](const std::string& station_id) -> std::optional<std::string> {
        auto s = entries_of_station.find(station_id);
        if (s != entries_of_station.end() && !s->second.empty())
            return s->second.front();
        return std::nullopt;
    };

    if (Json* routes = entities ? find_array(*entities, "routes") : nullptr) {
        for (Json& route : *routes) {
            if (!route.is_object())
                continue;
            std::map<std::string, std::string> line_of_segment;
            // Segments are handled before the trains because the stops below need line_of_segment
            // to be complete.
            if (Json* segments = find_array(route, "line_segments")) {
                for (Json& segment : *segments) {
                    if (!segment.is_object())
                        continue;
                    if (is_nonempty_str(segment, "segment_id") && is_nonempty_str(segment, "line_id"))
                        line_of_segment[segment.at("segment_id").get<std::string>()] =
                            segment.at("line_id").get<std::string>();
                    const std::string line_id = jsonutil::str_or(segment, "line_id");
                    for (const char* end : {"start", "end"}) {
                        const std::string old_key = std::string(end) + "_station";
                        const std::string new_key = old_key + "_entry";
                        if (!segment.contains(old_key))
                            continue;
                        // An entry key already present wins, and the old key is then merely
                        // erased. Otherwise the entry on the segment's own line is preferred, then
                        // the first entry of that station anywhere, and null if neither is found.
                        if (!segment.contains(new_key)) {
                            Json entry_id = nullptr;
                            if (is_nonempty_str(segment, old_key)) {
                                const std::string station_id = segment.at(old_key).get<std::string>();
                                if (auto e = entry_on_line(line_id, station_id))
                                    entry_id = *e;
                                else if (auto f = first_entry(station_id))
                                    entry_id = *f;
                            }
                            segment[new_key] = std::move(entry_id);
                        }
                    }
                    segment.erase("start_station");
                    segment.erase("end_station");
                }
            }
            // Trains may stand in a map keyed by id or in a list; iterating a Json visits the
            // values of either.
            for (const char* key : {"inbound_trains", "outbound_trains"}) {
                Json* trains = find(route, key);
                if (!trains || !(trains->is_object() || trains->is_array()))
                    continue;
                for (Json& train : *trains) {
                    Json* stops = find_array(train, "stops");
                    if (!stops)
                        continue;
                    for (Json& stop : *stops) {
                        if (!stop.is_object())
                            continue;
                        if (!is_nonempty_str(stop, "station_entry_id")) {
                            const std::string station_id = jsonutil::str_or(stop, "station_id");
                            std::optional<std::string> entry_id;
                            auto seg = line_of_segment.find(jsonutil::str_or(stop, "segment_id"));
                            // The segment tells which line the train runs on, which matters at a
                            // station served by several lines: a stop at X on a segment of line L2
                            // gets the entry of X on L2, even if L1 comes first in the file.
                            if (seg != line_of_segment.end())
                                entry_id = entry_on_line(seg->second, station_id);
                            if (!entry_id && !station_id.empty())
                                entry_id = first_entry(station_id);
                            // A stop whose station no line knows gets an id that
                            // names no entry; the grid drops it when shown.
                            stop["station_entry_id"] = entry_id ? *entry_id : generate_random_id(12);
                        }
                        // Erased only after the lookups above have used it.
                        stop.erase("station_id");
                    }
                }
            }
        }
    }
    // The version is stamped only where a metadata object exists; none is created here, unlike in
    // the next migration.
    if (Json* meta = find_object(data, "metadata"))
        (*meta)["project_schema_version"] = "2026.09.002";
    return data;
}

// Adds the members this schema expects and renames station_list to station_entries. Existing
// values are kept, and a key holding null counts as present. It must run after
// migrate_to_2026_09_002, which looks for entries under the old name and would find none once they
// are renamed.
Json& migrate_to_2026_10_001(Json& data) {
    if (!data.is_object())
        return data;
    // operator[] adds a null member when the key is absent, so the is_object test below covers
    // both a missing and a wrongly typed member.
    Json& meta = data["metadata"];
    if (!meta.is_object())
        meta = Json::object();
    const std::pair<const char*, Json> meta_defaults[] = {
        {"railroad_id", nullptr}, {"timetable_revision_date", nullptr},
        {"timezone", "Asia/Tokyo"}, {"publishers", Json::array()}};
    for (const auto& [key, value] : meta_defaults)
        if (!meta.contains(key))
            meta[key] = value;

    Json& entities = data["entities"];
    if (!entities.is_object())
        entities = Json::object();
    if (!entities.contains("agencies"))
        entities["agencies"] = Json::array();

    if (Json* lines = find_array(entities, "lines")) {
        for (Json& line : *lines) {
            if (!line.is_object())
                continue;
            // A line that already has station_entries is left as it is, including any station_list
            // beside it.
            if (line.contains("station_list") && !line.contains("station_entries")) {
                Json list = std::move(line["station_list"]);
                line.erase("station_list");
                line["station_entries"] = std::move(list);
            }
            if (!line.contains("line_type"))
                line["line_type"] = "rail";
            if (!line.contains("agency_ids"))
                line["agency_ids"] = Json::array();
            // Runs after the rename, so entries that stood under the old name get the default as
            // well.
            if (Json* entries = find_array(line, "station_entries"))
                for (Json& entry : *entries)
                    if (entry.is_object() && !entry.contains("operating_kilometers"))
                        entry["operating_kilometers"] = nullptr;
        }
    }
    if (Json* stations = find_object(entities, "stations")) {
        for (Json& station : *stations) {
            if (!station.is_object())
                continue;
            for (const char* key : {"latitude", "longitude"})
                if (!station.contains(key))
                    station[key] = nullptr;
        }
    }
    meta["project_schema_version"] = "2026.10.001";
    return data;
}

// Stays in the project's own directory and keeps the suffix: "plans/a.qrlz" gives
// "plans/.autobackup__a.qrlz", so the backup has the same compressed or plain form.
QString autobackup_path(const QString& filepath) {
    const QFileInfo info(filepath);
    return info.dir().filePath(QStringLiteral(".autobackup__") + info.fileName());
}

// The one test for the form of a file, used both when reading and when writing, so the two agree.
// Case does not matter: "A.QRLZ" is compressed.
bool is_compressed_project_path(const QString& filepath) {
    return filepath.endsWith(QStringLiteral(".qrlz"), Qt::CaseInsensitive);
}

// Goes through the same emitter as file_text, so the tree and the written text have the same
// layout.
Json QuorelProject::to_dict() const {
    JsonTreeSink sink;
    emit_file_shape(*this, sink);
    return sink.take_result();
}

namespace {

// The size of the last text of each form (compact for a compressed file,
// indented for a plain one). A project's text is made again at every backup
// tick and save, and it changes little in between. Growing a text of hundreds
// of MiB by doubling touches about twice its size in fresh memory, and the
// page faults of that cost more than the text itself, so the text starts at
// the size of the last one. Only a hint: room past what is written is address
// space, not memory, and a text that outgrows it grows as before.
std::atomic<std::size_t> last_text_size[2];

} // namespace

std::string QuorelProject::file_text(bool compressed) const {
    std::string text;
    std::atomic<std::size_t>& last_size = last_text_size[compressed ? 1 : 0];
    // Zero means that no text of this form has been seen yet, and nothing is reserved. Relaxed
    // ordering is enough because no other data is published through this number.
    if (const std::size_t hint = last_size.load(std::memory_order_relaxed)) {
        try {
            // Leaves a sixteenth of room for growth: a last size of 16 MiB reserves 17 MiB.
            text.reserve(hint + hint / 16);
        } catch (const std::bad_alloc&) {
            // Then the text grows as it is written.
        }
    }
    JsonTextSink sink(!compressed, [&text](const char* data, std::size_t size) { text.append(data, size); });
    emit_file_shape(*this, sink);
    // The sink holds back up to about 1 MiB, so without this call the end of the text would be
    // missing.
    sink.flush();
    last_size.store(text.size(), std::memory_order_relaxed);
    return text;
}

// Throws on any failure. Until commit succeeds, QSaveFile writes to a temporary file, so an error
// on the way leaves the previous project file as it was.
void write_project_file(const QString& filepath, const std::string& text) {
    const bool compressed = is_compressed_project_path(filepath);
    QSaveFile file(filepath);
    // Text mode gives the platform's line endings in a plain file.
    if (!file.open(compressed ? QIODevice::WriteOnly : (QIODevice::WriteOnly | QIODevice::Text)))
        throw file_error(QStringLiteral("Cannot write project file"), filepath, file.errorString());
    {
        FileWriter writer(file, compressed);
        // In pieces, so that the compressor's counts stay within its types.
        constexpr std::size_t kPiece = std::size_t(1) << 24;
        // A text of 40 MiB goes out as pieces of 16, 16 and 8 MiB. For an empty text the loop does
        // nothing, and finish() still makes a valid gzip stream.
        for (std::size_t at = 0; at < text.size(); at += kPiece)
            writer.write(text.data() + at, std::min(kPiece, text.size() - at));
        writer.finish();
    }
    // Only a complete file replaces the previous one.
    if (!file.commit())
        throw file_error(QStringLiteral("Cannot write project file"), filepath, file.errorString());
}

// The order matters: write_project_file throws if it fails, so the automatic backup is removed
// only once the project itself is on disk.
void QuorelProject::save_project(const QString& filepath) const {
    write_project_file(filepath, file_text(is_compressed_project_path(filepath)));
    const QString backup = autobackup_path(filepath);
    if (QFileInfo::exists(backup))
        QFile::remove(backup);
}

void LoadBudget::refuse() const {
    throw std::runtime_error("Invalid project file: its content would take far more memory than a project of its "
                             "size (more than " +
                             std::to_string(m_limits.bytes_per_text_byte) +
                             " times its text), as millions of empty or tiny values do");
}

// Loads in stages, each of which may throw: existence, reading under the size limit, parsing under
// the budget, version check, construction. A file that does not exist has its own exception type,
// so callers can tell it from an unreadable one.
std::unique_ptr<QuorelProject> load_project(const QString& filepath, const LoadBudget::Limits& limits) {
    if (!QFileInfo::exists(filepath))
        throw ProjectFileNotFoundError(("Project file not found: " + filepath).toStdString());
    LoadBudget budget(limits);
    Json data;
    const bool compressed = is_compressed_project_path(filepath);
    std::size_t text_size = 0;
    {
        // This scope frees the raw text before the project is built, so the two are not held in
        // memory together. Only its size is carried out.
        QByteArray bytes;
        {
            QFile file(filepath);
            if (!file.open(QIODevice::ReadOnly))
                throw file_error(QStringLiteral("Cannot open project file"), filepath, file.errorString());
            if (compressed) {
                bytes = gunzip(file, filepath, limits.max_text_bytes);
            } else {
                // For a plain file the size on disk is the text size, so it can be refused before
                // anything is read. A compressed file is measured while it is unpacked.
                if (file.size() > limits.max_text_bytes)
                    refuse_too_large(filepath, limits.max_text_bytes);
                bytes = file.readAll();
                if (file.error() != QFileDevice::NoError)
                    throw file_error(QStringLiteral("Cannot read project file"), filepath, file.errorString());
                // Catches a renamed compressed file, which would otherwise fail as puzzling JSON
                // syntax errors.
                if (starts_with_gzip_magic(bytes))
                    throw file_error(QStringLiteral("The file is compressed but its name does not end in .qrlz"),
                                     filepath);
            }
        }
        // Tested after unpacking, so it covers both forms.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            throw file_error(QStringLiteral("The project file starts with a byte-order mark"), filepath);
        data = parse_project_text(bytes, budget);
        text_size = static_cast<std::size_t>(bytes.size());
    }
    if (!data.is_object())
        throw std::runtime_error("Invalid project file: the top level is not a map");

    const Json* meta = find_object(data, "metadata");
    const Json* version = meta ? find(*meta, "project_schema_version") : nullptr;
    // Checked before the constructor sees the tree, so a layout from a newer schema is never
    // interpreted by this one. Equal and older versions go on.
    if (is_newer_schema_version(version ? *version : Json(""), PROJECT_SCHEMA_VERSION)) {
        message_hooks::show_message(
            message_hooks::Icon::Critical, nullptr, QStringLiteral("エラー"),
            QStringLiteral("このプロジェクトファイルは現在ご利用の本アプリケーションより新しいバージョンで作成されたものです。\n"
                           "このファイルを編集するには本アプリケーションを新しいバージョンに更新してください。"));
        throw SchemaVersionError();
    }
    // The budget is a local variable, so the project may use this pointer only while it is being
    // constructed.
    auto project = std::make_unique<QuorelProject>(std::move(data), &budget);
    // The first backup of a project just opened is then made at its size.
    last_text_size[compressed ? 1 : 0].store(text_size, std::memory_order_relaxed);
    return project;
}
