/*
 * Checks how a project is written to disk and read back, and how older documents are brought up to
 * the current schema. Most cases parse a small JSON text into a QuorelProject, change it in memory
 * where needed, and compare to_dict(), the saved bytes or the reloaded project with what is
 * expected. Files live in a temporary directory owned by the fixture. The later tests call the
 * version comparison and the two migration functions directly, then the constructor that chooses
 * between them. Since objects compare in key order, many of the equality checks also fix the order
 * of keys in the file.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include "core/json_util.h"
#include "core/project.h"
#include "test_support.h"

using test_support::gzip;
using test_support::parse;
using test_support::read_file;
using test_support::write_file;

namespace {

// Unpacks a whole gzip stream in pieces of 4096 bytes, so that the tests can compare the text
// inside a compressed project. On damaged input the loop ends and the part unpacked so far is
// returned, which then fails the caller's comparison.
QByteArray gunzip(const QByteArray& data) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib accept a gzip wrapper only, so data in a bare zlib
    // wrapper would not unpack here.
    inflateInit2(&zs, 16 + MAX_WBITS);
    QByteArray out;
    char buffer[4096];
    // The zlib field is not const in its usual declaration, hence the cast; inflate only reads
    // from it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    int rc;
    do {
        // The output window is reset on each round. What inflate wrote is the buffer size less
        // avail_out: with 96 bytes left over, 4000 are appended.
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
    } while (rc == Z_OK);
    // Frees the state that inflateInit2 allocated, whether the loop ended at the end of the stream
    // or on an error.
    inflateEnd(&zs);
    return out;
}

// Gives each test a fresh directory, removed again when the fixture is destroyed. GoogleTest
// builds a new fixture per test, so names such as p.quorel can be used again without one test
// seeing another's file.
class ProjectFileTest : public ::testing::Test {
protected:
    // Only joins the name to the directory and creates nothing, so it also serves for paths that
    // must not exist.
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// A route with one real train in two diagrams, one placeholder column, and a
// master train that no diagram holds.
const char* kSmallProject = R"({
  "metadata": {"project_schema_version": "2026.10.001", "railroad_name": "テスト鉄道", "custom": 1},
  "entities": {
    "lines": [{"line_id": "L1", "station_entries": [{"station_entry_id": "e1", "station_id": "A"},
                                                    {"station_entry_id": "e2", "station_id": "B"}]}],
    "stations": {"A": {"station_id": "A", "tracks": [{"track_id": "1"}, {"track_id": "2"}]},
                 "B": {"station_id": "B"}},
    "routes": [{"route_id": "r", "line_segments": [], "extra_route_key": "kept",
      "outbound_trains": {
        "real": {"train_number": "101", "stops": [
            {"segment_id": "s", "station_entry_id": "e1", "departure_time": "10:00:00", "stop_type": 1},
            {"segment_id": "s", "station_entry_id": "e2", "arrival_time": "10:10:00"}]},
        "orphan": {"train_number": "999", "stops": []}},
      "trains_by_diagram": {
        "d1": {"outbound_trains": [{"train_id": "real", "operations": [], "car_count": 4}]},
        "d2": {"outbound_trains": [{"train_id": "real", "car_count": 6}]}}}],
    "diagrams": [{"diagram_id": "d1", "operations": {"op": {"operation_number": "1"}},
                  "operation_groups": [{"operation_group_id": "g", "operations": ["op"]}]},
                 {"diagram_id": "d2"}],
    "calendar_periods": [{"start_date": null, "end_date": null, "monday": "d1"}],
    "date_exceptions": {"2026-12-31": "d2"},
    "future_entity": [1, 2]
  },
  "future_top_level": {"x": true}
})";

// Compares bytes rather than parsed values, so key order, the indent of four spaces, the one-line
// form of empty lists and maps, and the absence of a final newline are all part of the check.
TEST_F(ProjectFileTest, EmptyProjectSavedPlainHasTheExactText) {
    QuorelProject().save_project(path("empty.quorel"));
    const QByteArray expected =
        "{\n"
        "    \"metadata\": {\n"
        "        \"railroad_id\": null,\n"
        "        \"timetable_revision_date\": null,\n"
        "        \"timezone\": \"Asia/Tokyo\",\n"
        "        \"publishers\": [],\n"
        "        \"project_schema_version\": \"2026.10.001\",\n"
        "        \"railroad_name\": \"\",\n"
        "        \"description\": \"\",\n"
        "        \"license_text\": \"\"\n"
        "    },\n"
        "    \"entities\": {\n"
        "        \"agencies\": [],\n"
        "        \"lines\": [],\n"
        "        \"stations\": {},\n"
        "        \"routes\": [],\n"
        "        \"train_types\": [],\n"
        "        \"diagrams\": [],\n"
        "        \"calendar_periods\": [],\n"
        "        \"date_exceptions\": {}\n"
        "    }\n"
        "}";
    EXPECT_EQ(read_file(path("empty.quorel")), expected);
}

// The extension selects the form: .quorel is the dump indented by four, .qrlz the compact dump
// inside gzip. Both must carry the same content as to_dict().
TEST_F(ProjectFileTest, SavedTextEqualsTheDumpOfToDict) {
    const QuorelProject p(parse(kSmallProject));
    p.save_project(path("p.quorel"));
    EXPECT_EQ(read_file(path("p.quorel")), QByteArray::fromStdString(p.to_dict().dump(4)));
    EXPECT_TRUE(read_file(path("p.quorel")).contains("テスト鉄道")) << "non-ASCII is written as itself";

    p.save_project(path("p.qrlz"));
    const QByteArray compressed = read_file(path("p.qrlz"));
    // Guards the index below; the first byte of a gzip stream is 0x1f.
    ASSERT_GE(compressed.size(), 2);
    EXPECT_EQ(static_cast<unsigned char>(compressed[0]), 0x1f);
    EXPECT_EQ(gunzip(compressed), QByteArray::fromStdString(p.to_dict().dump()));
}

TEST_F(ProjectFileTest, WritesOnlySavedTrainsAndUnknownKeysAfterKnownOnes) {
    QuorelProject p(parse(kSmallProject));
    // A placeholder column as the grid adds it.
    Json& block = p.routes["r"]["trains_by_diagram"]["d1"];
    // In memory the trains of a diagram are a map by id with their order in a list beside it,
    // unlike the plain list in the file. The column therefore has to be entered in the map, in the
    // order list and among the master trains.
    block["outbound_trains"]["blank"] = parse(R"({"train_id": "blank", "to_be_saved": false})");
    block["outbound_trains_order"].push_back("blank");
    p.routes["r"]["outbound_trains"]["blank"] = parse(R"({"train_number": "", "stops": []})");

    Json saved = p.to_dict();
    const Json& route = saved["entities"]["routes"][0];
    // Three master trains go in and one comes out. The blank one is listed only with to_be_saved
    // false, and the orphan is listed in no diagram block, which leaves "real".
    EXPECT_EQ(route["outbound_trains"].size(), 1u);
    EXPECT_TRUE(route["outbound_trains"].contains("real"));
    EXPECT_EQ(route["trains_by_diagram"]["d1"]["outbound_trains"].size(), 1u);
    // The flag decides what is written but is not written itself. The same goes for the order
    // lists and the underscore keys checked next, which belong to the document in memory.
    EXPECT_FALSE(route["trains_by_diagram"]["d1"]["outbound_trains"][0].contains("to_be_saved"));
    EXPECT_FALSE(route["trains_by_diagram"]["d1"].contains("outbound_trains_order"));
    EXPECT_FALSE(route["outbound_trains"]["real"].contains("_diagram_ids"));
    EXPECT_FALSE(route["outbound_trains"]["real"].contains("_preceding_trains"));
    EXPECT_EQ(route["extra_route_key"], "kept");

    const Json& station = saved["entities"]["stations"]["A"];
    // The tracks must come back as the list they were read from, in the same order and without the
    // order key that goes with them in memory.
    EXPECT_EQ(station["tracks"], parse(R"([{"track_id": "1"}, {"track_id": "2"}])"));
    EXPECT_FALSE(station.contains("tracks_order"));
    EXPECT_EQ(saved["entities"]["diagrams"][0]["operation_groups"],
              parse(R"([{"operation_group_id": "g", "operations": ["op"]}])"));
    EXPECT_FALSE(saved["entities"]["diagrams"][0].contains("operation_groups_order"));

    // Walks the keys to get their order, which a lookup would not show.
    std::vector<std::string> top, entities;
    for (auto it = saved.begin(); it != saved.end(); ++it)
        top.push_back(it.key());
    for (auto it = saved["entities"].begin(); it != saved["entities"].end(); ++it)
        entities.push_back(it.key());
    EXPECT_EQ(top, (std::vector<std::string>{"metadata", "entities", "future_top_level"}));
    // Known keys come first in a fixed order, including agencies and train_types, which the input
    // does not have. Unknown ones follow, so a key this program does not understand survives a
    // save.
    EXPECT_EQ(entities, (std::vector<std::string>{"agencies", "lines", "stations", "routes", "train_types", "diagrams",
                                                  "calendar_periods", "date_exceptions", "future_entity"}));
    EXPECT_EQ(saved["entities"]["future_entity"], parse("[1, 2]"));
    EXPECT_EQ(saved["metadata"]["custom"], 1);
}

TEST_F(ProjectFileTest, SavingLeavesTheDocumentUnchanged) {
    const QuorelProject p(parse(kSmallProject));
    // A deep copy taken before saving. The comparison at the end would notice a cleaned stop, a
    // dropped train or a key that changed its place, as writing must do its tidying on something
    // other than the live document.
    const Json routes = p.routes;
    p.save_project(path("p.quorel"));
    static_cast<void>(p.to_dict());
    EXPECT_EQ(p.routes, routes);
}

// Stops as the grid holds them, and as the file must hold them.
TEST_F(ProjectFileTest, CleansStopsForTheFile) {
    // The input is the stop list of one train, and the expected text is the list in the saved
    // document, key order included.
    struct Case {
        const char* name;
        const char* stops;
        const char* expected;
    };
    // The number of stops is judged after timeless ones are dropped and split pairs are joined. In
    // the fifth case stop b has no time, so a is alone and keeps both 09:58 and 10:00; in the
    // first, c remains as well, so the 09:58 of a and the 10:21 of c become null. A joined pair
    // takes track 2 and stop type 1 from its first half and 10:02 from its second. A key added as
    // null goes last, and middle stops get none added.
    const Case cases[] = {
        {"timeless stops are dropped, first arrival and last departure nulled",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": "09:58:00", "departure_time": "10:00:00", "stop_idx": 0},
             {"station_entry_id": "b", "segment_id": "s", "track_id": "1", "stop_type": 0},
             {"station_entry_id": "c", "segment_id": "s", "arrival_time": "10:20:00", "departure_time": "10:21:00", "stop_idx": 2}])",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": null, "departure_time": "10:00:00"},
             {"station_entry_id": "c", "segment_id": "s", "arrival_time": "10:20:00", "departure_time": null}])"},
        {"a split pair at one entry and segment becomes one stop",
         R"([{"station_entry_id": "a", "segment_id": "s", "departure_time": "09:00:00"},
             {"station_entry_id": "b", "segment_id": "s", "track_id": "2", "stop_type": 1, "arrival_time": "10:00:00", "departure_time": null},
             {"station_entry_id": "b", "segment_id": "s", "track_id": "9", "stop_type": -1, "arrival_time": null, "departure_time": "10:02:00"},
             {"station_entry_id": "c", "segment_id": "s", "arrival_time": "11:00:00"}])",
         R"([{"station_entry_id": "a", "segment_id": "s", "departure_time": "09:00:00", "arrival_time": null},
             {"station_entry_id": "b", "segment_id": "s", "track_id": "2", "stop_type": 1, "arrival_time": "10:00:00", "departure_time": "10:02:00"},
             {"station_entry_id": "c", "segment_id": "s", "arrival_time": "11:00:00", "departure_time": null}])"},
        {"a junction pair on two segments stays two stops",
         R"([{"station_entry_id": "a", "segment_id": "s1", "departure_time": "09:00:00"},
             {"station_entry_id": "j", "segment_id": "s1", "arrival_time": "10:00:00"},
             {"station_entry_id": "j", "segment_id": "s2", "departure_time": "10:02:00"},
             {"station_entry_id": "c", "segment_id": "s2", "arrival_time": "11:00:00"}])",
         R"([{"station_entry_id": "a", "segment_id": "s1", "departure_time": "09:00:00", "arrival_time": null},
             {"station_entry_id": "j", "segment_id": "s1", "arrival_time": "10:00:00"},
             {"station_entry_id": "j", "segment_id": "s2", "departure_time": "10:02:00"},
             {"station_entry_id": "c", "segment_id": "s2", "arrival_time": "11:00:00", "departure_time": null}])"},
        {"a one-stop train keeps its departure where it is",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": null, "departure_time": "10:00:00"}])",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": null, "departure_time": "10:00:00"}])"},
        {"a one-stop train keeps both its times",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": "09:58:00", "departure_time": "10:00:00"},
             {"station_entry_id": "b", "segment_id": "s", "stop_type": 0}])",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": "09:58:00", "departure_time": "10:00:00"}])"},
        {"a split pair that is the only stop keeps both times",
         R"([{"station_entry_id": "b", "segment_id": "s", "arrival_time": "10:00:00"},
             {"station_entry_id": "b", "segment_id": "s", "departure_time": "10:02:00"}])",
         R"([{"station_entry_id": "b", "segment_id": "s", "arrival_time": "10:00:00", "departure_time": "10:02:00"}])"},
        {"a last stop with only a departure keeps it as its arrival",
         R"([{"station_entry_id": "a", "segment_id": "s", "departure_time": "09:00:00"},
             {"station_entry_id": "b", "segment_id": "s", "arrival_time": null, "departure_time": "10:00:00"}])",
         R"([{"station_entry_id": "a", "segment_id": "s", "departure_time": "09:00:00", "arrival_time": null},
             {"station_entry_id": "b", "segment_id": "s", "arrival_time": "10:00:00", "departure_time": null}])"},
        {"a first stop with only an arrival keeps it as its departure",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": "09:00:00"},
             {"station_entry_id": "b", "segment_id": "s", "arrival_time": "10:00:00"}])",
         R"([{"station_entry_id": "a", "segment_id": "s", "arrival_time": null, "departure_time": "09:00:00"},
             {"station_entry_id": "b", "segment_id": "s", "arrival_time": "10:00:00", "departure_time": null}])"},
        {"no timed stop leaves an empty list", R"([{"station_entry_id": "a", "segment_id": "s"}])", "[]"},
    };
    for (const Case& c : cases) {
        // Parsed anew for each case, since the document is moved into the project below.
        Json data = parse(kSmallProject);
        data["entities"]["routes"][0]["outbound_trains"]["real"]["stops"] = parse(c.stops);
        // Loading may change the last stop, so the stops are put in again afterwards. Without that
        // second assignment the test would check load and save together and could not tell which
        // of them made a change.
        QuorelProject p(std::move(data));
        // The stops as given, without the load-time repair of the last stop.
        p.find_master_train("r", "outbound", "real")->at("stops") = parse(c.stops);
        // The cleaning happens while the document to be written is built, so no file is needed
        // here.
        Json saved = p.to_dict();
        EXPECT_EQ(saved["entities"]["routes"][0]["outbound_trains"]["real"]["stops"], parse(c.expected)) << c.name;
    }
}

// Saving moves the time of a first or last stop to the side the file wants, and loading must make
// it readable as a departure again. Only the two together show that a time entered in the grid
// survives.
TEST_F(ProjectFileTest, NoTimeIsLostThroughSaveAndReload) {
    struct Case {
        const char* name;
        const char* stops;
        std::vector<const char*> shown;  // the departure shown per stop after reloading
    };
    // In the third case the last stop has only the departure 10:30. The file gets it as an arrival
    // with a null departure, and after loading 10:30 must stand in the departure again.
    const Case cases[] = {
        {"one stop with a departure", R"([{"station_entry_id": "e1", "departure_time": "10:00:00"}])", {"10:00:00"}},
        {"first stop with only an arrival",
         R"([{"station_entry_id": "e1", "arrival_time": "10:00:00"}, {"station_entry_id": "e1", "arrival_time": "10:30:00"}])",
         {"10:00:00", "10:30:00"}},
        {"last stop with only a departure",
         R"([{"station_entry_id": "e1", "departure_time": "10:00:00"}, {"station_entry_id": "e1", "departure_time": "10:30:00"}])",
         {"10:00:00", "10:30:00"}},
    };
    for (const Case& c : cases) {
        QuorelProject p(parse(kSmallProject));
        Json stops = parse(c.stops);
        // All stops get one segment, and in the cases with two stops they share the entry as well.
        // Two arrivals or two departures are no split pair, so they must stay two stops, which the
        // size check confirms.
        for (Json& stop : stops)
            stop["segment_id"] = "s";
        // Set on the loaded project, not in its source text, so that the stops reach the save just
        // as written in the case.
        p.find_master_train("r", "outbound", "real")->at("stops") = stops;
        p.save_project(path("times.quorel"));
        const auto loaded = load_project(path("times.quorel"));
        const Json& reloaded = loaded->find_master_train("r", "outbound", "real")->at("stops");
        // Stops the test before the loop could index past the end of a shorter list.
        ASSERT_EQ(reloaded.size(), c.shown.size()) << c.name;
        for (std::size_t i = 0; i < c.shown.size(); ++i)
            EXPECT_EQ(reloaded[i].at("departure_time"), c.shown[i]) << c.name << " stop " << i;
    }
}

TEST_F(ProjectFileTest, ABlockOfAnUnknownDiagramIsKeptAndSaved) {
    Json data = parse(kSmallProject);
    // No diagram has the id "gone". The block lists the orphan, which is otherwise in no block.
    data["entities"]["routes"][0]["trains_by_diagram"]["gone"] =
        parse(R"({"outbound_trains": [{"train_id": "orphan", "car_count": 2}]})");
    const QuorelProject p(std::move(data));
    // The list of diagrams holds only ids that exist, so it stays empty although a block names the
    // train.
    EXPECT_EQ(p.find_master_train("r", "outbound", "orphan")->at("_diagram_ids"), Json::array());
    Json saved = p.to_dict();
    const Json& route = saved["entities"]["routes"][0];
    EXPECT_EQ(route["trains_by_diagram"]["gone"]["outbound_trains"],
              parse(R"([{"train_id": "orphan", "car_count": 2}])"));
    // Saving a master train depends on the blocks and not on _diagram_ids. Going by that empty
    // list would write a block that refers to a train missing from the file.
    EXPECT_TRUE(route["outbound_trains"].contains("orphan")) << "its master train is saved with it";
}

TEST_F(ProjectFileTest, CompressedRoundTripUnderAnUpperCaseExtension) {
    const QuorelProject p(parse(kSmallProject));
    p.save_project(path("Plan.QRLZ"));
    // The first byte shows that the upper-case ending was taken as compressed when writing. The
    // load below shows the same for reading.
    EXPECT_EQ(static_cast<unsigned char>(read_file(path("Plan.QRLZ"))[0]), 0x1f);
    const auto loaded = load_project(path("Plan.QRLZ"));
    EXPECT_EQ(loaded->to_dict(), p.to_dict());
    EXPECT_EQ(loaded->metadata.at("railroad_name"), "テスト鉄道");
}

TEST_F(ProjectFileTest, SavingRemovesOnlyThisFilesBackup) {
    const QuorelProject p(parse(kSmallProject));
    // Two backups side by side: one belongs to the file about to be saved, the other to a
    // neighbour that must be left alone.
    write_file(path(".autobackup__a.quorel"), "old");
    write_file(path(".autobackup__b.quorel"), "old");
    p.save_project(path("a.quorel"));
    EXPECT_FALSE(QFileInfo::exists(path(".autobackup__a.quorel")));
    EXPECT_TRUE(QFileInfo::exists(path(".autobackup__b.quorel")));
    // The prefix goes onto the file name and the directory stays as it is. The path is only
    // computed, and the directory x does not exist.
    EXPECT_EQ(autobackup_path(path("x/plan.qrlz")), path("x/.autobackup__plan.qrlz"));
}

TEST_F(ProjectFileTest, FailedSaveLeavesThePreviousFileAndTheBackup) {
    QuorelProject p(parse(kSmallProject));
    // Both files stand in for an earlier session: the last good save and the backup that a
    // successful save would remove.
    write_file(path("p.quorel"), "previous content");
    write_file(path(".autobackup__p.quorel"), "backup");
    // Text that is not UTF-8 cannot be written as JSON: the write fails half way.
    (*p.find_master_train("r", "outbound", "real"))["note"] = std::string("\xff\xfe");
    // The failure comes while the text is being produced. The old file keeps its bytes only
    // because it is not touched until the new content is complete, and the backup because it goes
    // only after success.
    EXPECT_ANY_THROW(p.save_project(path("p.quorel")));
    EXPECT_EQ(read_file(path("p.quorel")), "previous content");
    EXPECT_EQ(read_file(path(".autobackup__p.quorel")), "backup");
    // The hidden filter is needed because the backup's name begins with a dot. The two entries are
    // the project and its backup, so a leftover of any other name would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";

    // A directory that does not exist is an error for the caller; saving must not pass over it in
    // silence.
    EXPECT_ANY_THROW(QuorelProject().save_project(path("missing_dir/p.quorel")));
}

TEST_F(ProjectFileTest, LoadFailuresAreClearErrors) {
    // The smallest valid document serves as the base, so that each case built on it is wrong in
    // one respect only.
    const QByteArray valid = QByteArray::fromStdString(QuorelProject().to_dict().dump());
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        const char* message_part;
    };
    // The name decides whether a file is unpacked, so plain text in .qrlz and gzip in .quorel are
    // both refused. The corrupt case keeps 10 bytes, the length of a plain gzip header, and
    // follows them with bytes that are no valid data. The mark at the start is looked for after
    // unpacking too. Errors of shape name the place, such as entities.routes[0].inbound_trains.t,
    // and 600 nested lists exceed the limit of 512.
    const Case cases[] = {
        {"byte-order mark", "bom.quorel", "\xEF\xBB\xBF" + valid, "byte-order mark"},
        {"plain text named .qrlz", "plain.qrlz", valid, "Not a compressed project file"},
        {"gzip under another name", "zipped.quorel", gzip(valid), "compressed"},
        {"truncated gzip", "cut.qrlz", gzip(valid).left(gzip(valid).size() / 2), "ends early"},
        {"corrupt gzip", "bad.qrlz", gzip(valid).left(10) + QByteArray(40, 'x'), "Corrupt"},
        {"gzip of a BOM", "bomz.qrlz", gzip("\xEF\xBB\xBF" + valid), "byte-order mark"},
        {"invalid UTF-8", "utf8.quorel", "{\"metadata\": {\"railroad_name\": \"\xff\"}}", "parse error"},
        {"top level not an object", "list.quorel", "[1, 2]", "top level"},
        {"empty file", "empty.quorel", "", "parse error"},
        {"routes as an object", "routes.quorel", R"({"entities": {"routes": {}}})", "entities.routes is not a list"},
        {"a train as a text", "train.quorel",
         R"({"entities": {"routes": [{"route_id": "r", "inbound_trains": {"t": "x"}}]}})",
         "entities.routes[0].inbound_trains.t is not a map"},
        {"stops as a number", "stops.quorel",
         R"({"entities": {"routes": [{"route_id": "r", "inbound_trains": {"t": {"stops": 1}}}]}})",
         "stops is not a list"},
        {"trailing garbage", "trail.quorel", valid + " x", "parse error"},
        {"nested too deeply", "deep.quorel",
         "{\"extra\": " + QByteArray(600, '[') + QByteArray(600, ']') + "}", "nested more than 512"},
    };
    for (const Case& c : cases) {
        write_file(path(c.file), c.bytes);
        // The handler for a newer schema stands before the general one, so that this kind of
        // refusal is reported as the wrong error and not merely searched for the text.
        try {
            load_project(path(c.file));
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const SchemaVersionError&) {
            ADD_FAILURE() << c.name << ": taken for a newer schema";
        } catch (const std::exception& e) {
            // Only a part of the message is compared, which leaves the rest of the wording free to
            // change.
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // A missing file has an error type of its own, and here the whole message is compared, full
    // path included.
    try {
        load_project(path("nothing_here.quorel"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const ProjectFileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Project file not found: " + path("nothing_here.quorel").toStdString());
    }
}

namespace {

// The value with the type of every number spelled out, so that 1, 1u and
// 1.0 differ.
std::string typed(const Json& v) {
    // The library's own == takes 1 and 1.0 as equal, so comparing two trees directly would miss a
    // number of the wrong type. Written out, they become i1 or u1 and f1.0+, and the strings
    // differ.
    switch (v.type()) {
    case Json::value_t::number_integer: return "i" + v.dump();
    case Json::value_t::number_unsigned: return "u" + v.dump();
    case Json::value_t::number_float: {
        // JSON has no form for infinity and dump() writes null for it, so it is spelled here. The
        // sign is added at the end from signbit, which tells -0.0 from 0.0 even though the two
        // compare equal.
        const double d = v.get<double>();
        return std::isinf(d) ? (d > 0 ? "f+inf" : "f-inf") : "f" + v.dump() + (std::signbit(d) ? "-" : "+");
    }
    case Json::value_t::array: {
        std::string out = "[";
        for (const Json& e : v)
            out += typed(e) + ",";
        return out + "]";
    }
    case Json::value_t::object: {
        std::string out = "{";
        // Goes through the members in their stored order, so a reader that put the keys in another
        // order would give a different string. Keys are dumped to keep their escapes unambiguous.
        for (const auto& [key, e] : v.items())
            out += Json(key).dump() + ":" + typed(e) + ",";
        return out + "}";
    }
    default: return v.dump();
    }
}

} // namespace

TEST_F(ProjectFileTest, TheLoaderReadsTextExactlyAsTheJsonLibraryDoes) {
    // The loader has a reader of its own for speed: every value must come out
    // as the library makes it, numbers of the same type, and every fault must
    // be refused with the library's own words.
    const std::string values[] = {
        R"("")", R"("plain text, 漢字 é 😀")", R"("\" \\ \/ \b \f \n \r \t")", R"("\u0041\u00e9\u20AC\ud83d\ude00")",
        R"("\u0000 inside")", "0", "-0", "123", "-123", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "1.5", "-0.0", "-1.5e-3", "1E+2", "2e-0",
        "4.9e-324", "1e-400", "0.1", "123456789012345678901234567890", "true", "false", "null", "[]", "{}",
        " [ 1 , [ ] , { } , \"a\" ] ", R"({"a": 1, "b": {"c": [null]}, "a": 2})", "\t\r\n[\n1\r\n]\t",
    };
    // The values go to the edges of the number types: 18446744073709551615 still fits an unsigned
    // 64-bit integer and the next number does not, and -9223372036854775808 is the lowest signed
    // one. There the library changes to a floating number, and the loader must change at the same
    // point.
    for (const std::string& value : values) {
        // The value sits under a top-level key the project does not know. Such a value is kept as
        // it was read, so no load-time change comes between the reader and the comparison.
        const std::string text = R"({"metadata": {}, "x": )" + value + "}";
        write_file(path("v.quorel"), QByteArray::fromStdString(text));
        try {
            const auto project = load_project(path("v.quorel"));
            // The expected side is made by the library from the same text on the spot, so the test
            // holds no table of results to maintain.
            EXPECT_EQ(typed(project->_unknown_top_level_keys.at("x")), typed(Json::parse(text).at("x"))) << value;
        } catch (const std::exception& e) {
            ADD_FAILURE() << value << ": " << e.what();
        }
    }
    const std::string faults[] = {
        "[1,]", R"({"a": 1,})", "01", "-01", "1.", "-", ".5", "+1", "1e", "1e+", "0x1", "tru", "truex", "nul",
        "nulll", "fals", R"("open)", "\"tab\tinside\"", R"("\x")", R"("\u12")", R"("\u12g4")", R"("\ud800")",
        R"("\udc00")", R"("\ud800\u0041")", R"("\ud800x")", "\"\xC0\x80\"", "\"\xC1\xBF\"", "\"\xED\xA0\x80\"",
        "\"\xE0\x80\x80\"", "\"\xF0\x80\x80\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xF5\x80\x80\x80\"", "\"\xE2\x82\"",
        "\"\x80\"", "\"\xE2\x82\x28\"", R"({"a" 1})", R"({1: 2})", "[1 2]", "[", "{", R"({"a": 1} x)", "/* */ 1",
        "1 2", "", "1e400", "-1e400",
    };
    // The broken strings cover the ways UTF-8 can go wrong: forms longer than needed (C0 80), an
    // encoded surrogate (ED A0 80), a value above the Unicode range (F4 90 80 80), a sequence cut
    // short (E2 82) and a lone continuation byte (80). The numbers 1e400 and -1e400 are well
    // formed but too large for a double.
    for (const std::string& fault : faults) {
        const std::string text = R"({"metadata": {}, "x": )" + fault + "}";
        // Stays empty if the library accepts the text, which the assertion below reports as a
        // mistake in the list itself.
        std::string expected;
        try {
            Json::parse(text);
        } catch (const std::exception& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty()) << fault << " is no fault";
        write_file(path("f.quorel"), QByteArray::fromStdString(text));
        try {
            load_project(path("f.quorel"));
            ADD_FAILURE() << fault << ": loaded";
        } catch (const std::exception& e) {
            // The library's messages give the position of the fault, so both sides must be fed the
            // same wrapped text, and the loader must arrive at the same place.
            EXPECT_EQ(std::string(e.what()), expected) << fault;
        }
    }
}

TEST_F(ProjectFileTest, NewerSchemaIsRefusedWithTheMessage) {
    struct Case {
        const char* version;
        bool refused;
    };
    // The current version is 2026.10.001. A longer version with the same beginning, 2026.10.001.0,
    // counts as newer and is refused, while the shorter 2026.10 counts as older and loads.
    const Case cases[] = {{"2026.10.002", true}, {"2026.11", true},  {"2026.10.001.0", true},
                          {"2027", true},        {"2026.10.001", false}, {"2026.10", false}};
    for (const Case& c : cases) {
        Json data = parse("{}");
        data["metadata"] = Json::object({{"project_schema_version", c.version}});
        write_file(path("v.quorel"), QByteArray::fromStdString(data.dump()));
        // Made anew in each round and before the load, so that it holds only the messages of this
        // one version.
        test_support::MessageRecorder recorder;
        if (c.refused) {
            EXPECT_THROW(load_project(path("v.quorel")), SchemaVersionError) << c.version;
            // A refusal does two things: it throws for the calling code and shows the user exactly
            // one message. The texts are compared whole because the user sees them.
            ASSERT_EQ(recorder.messages.size(), 1u) << c.version;
            EXPECT_EQ(recorder.messages[0].icon, message_hooks::Icon::Critical);
            EXPECT_EQ(recorder.messages[0].title, "エラー");
            EXPECT_EQ(recorder.messages[0].text,
                      "このプロジェクトファイルは現在ご利用の本アプリケーションより新しいバージョンで作成されたものです。\n"
                      "このファイルを編集するには本アプリケーションを新しいバージョンに更新してください。");
        } else {
            EXPECT_NO_THROW(load_project(path("v.quorel"))) << c.version;
            // An older or equal version must load without bothering the user.
            EXPECT_TRUE(recorder.messages.empty()) << c.version;
        }
    }
}

TEST(SchemaVersion, ComparesPartsAsIntegers) {
    struct Case {
        Json file;
        Json other;
        bool newer;
        bool older;
    };
    // Parts compare as numbers, so 2026.9.2 equals 2026.09.002, and spaces around a part do not
    // count. If one side cannot be read, whichever it is, the file counts as older and not newer:
    // this holds for an empty text, null, abc and 2026..1, and also for 2026.10.001 against x. The
    // plain number 2027 is read as a version of one part.
    const Case cases[] = {
        {"2026.9.2", "2026.09.002", false, false},
        {"2026.10.001", "2026.10.001", false, false},
        {"2026.10.002", "2026.10.001", true, false},
        {"2026.10.001.0", "2026.10.001", true, false},
        {"2026.10", "2026.10.001", false, true},
        {"2025.12.999", "2026.09.002", false, true},
        {"", "2026.10.001", false, true},
        {nullptr, "2026.10.001", false, true},
        {"abc", "2026.10.001", false, true},
        {"2026..1", "2026.10.001", false, true},
        {"2026.10.001", "x", false, true},
        {2027, "2026.10.001", true, false},
        {" 2026 .10. 1", "2026.10.001", false, false},
    };
    for (const Case& c : cases) {
        // Both questions are asked for each pair, since equal versions must answer no to both.
        EXPECT_EQ(is_newer_schema_version(c.file, c.other), c.newer) << c.file.dump() << " vs " << c.other.dump();
        EXPECT_EQ(is_older_schema_version(c.file, c.other), c.older) << c.file.dump() << " vs " << c.other.dump();
    }
}

TEST(Migration, FirstMigrationGivesEntriesIdsAndNamesStationsByEntry) {
    // Each part of this input takes a different way through the migration: entries with and
    // without an id, station B on two lines, a station on no line, a line and a segment that do
    // not exist, and references that are already in the new form.
    Json data = parse(R"({
      "metadata": {"project_schema_version": "2026.09.001"},
      "entities": {
        "lines": [
          {"line_id": "L1", "station_list": [{"station_id": "A"}, {"station_id": "B", "station_entry_id": "keep"}]},
          {"line_id": "L2", "station_list": [{"station_id": "B"}, {"station_id": "C"}]}],
        "routes": [{"route_id": "r",
          "line_segments": [{"segment_id": "s1", "line_id": "L1", "start_station": "A", "end_station": "B"},
                            {"segment_id": "s2", "line_id": "L2", "start_station": "B", "end_station": "Z"},
                            {"segment_id": "s3", "line_id": "L9", "start_station": "C",
                             "start_station_entry": "given", "end_station": null}],
          "outbound_trains": {"t": {"stops": [
            {"segment_id": "s2", "station_id": "B", "departure_time": "10:00:00"},
            {"segment_id": "s9", "station_id": "C", "arrival_time": "10:05:00"},
            {"segment_id": "s1", "station_id": "Q", "arrival_time": "10:06:00"},
            {"segment_id": "s1", "station_id": "A", "station_entry_id": "already"}]}},
          "inbound_trains": [{"stops": [{"segment_id": "s1", "station_id": "A"}]}]}]}})");
    migrate_to_2026_09_002(data);
    const Json& lines = data["entities"]["lines"];
    // The new ids differ from run to run, so they are read from the result and used to check the
    // references. Only their length of 12 is fixed.
    const std::string a1 = lines[0]["station_list"][0]["station_entry_id"];
    const std::string b2 = lines[1]["station_list"][0]["station_entry_id"];
    const std::string c2 = lines[1]["station_list"][1]["station_entry_id"];
    EXPECT_EQ(a1.size(), 12u);
    EXPECT_EQ(lines[0]["station_list"][1]["station_entry_id"], "keep");

    const Json& segments = data["entities"]["routes"][0]["line_segments"];
    // Written in the order the migration leaves: the old station keys are gone and the new ones
    // follow line_id. The end is "keep", the id that B already had on L1.
    Json first_segment = parse(R"({"segment_id": "s1", "line_id": "L1"})");
    first_segment["start_station_entry"] = a1;
    first_segment["end_station_entry"] = "keep";
    EXPECT_EQ(segments[0], first_segment);
    EXPECT_EQ(segments[1]["start_station_entry"], b2) << "the entry on the segment's own line";
    EXPECT_TRUE(segments[1]["end_station_entry"].is_null()) << "a station no line knows";
    // The reference already given wins over a lookup of station C, and the old key is still
    // removed.
    EXPECT_EQ(segments[2]["start_station_entry"], "given");
    EXPECT_EQ(segments[2]["end_station_entry"], nullptr);
    EXPECT_FALSE(segments[2].contains("start_station"));

    const Json& stops = data["entities"]["routes"][0]["outbound_trains"]["t"]["stops"];
    // The stop names segment s2, which runs on L2, so B resolves to the entry there and not to
    // "keep" on L1.
    EXPECT_EQ(stops[0]["station_entry_id"], b2);
    EXPECT_EQ(stops[1]["station_entry_id"], c2) << "unknown segment: the station's first entry";
    // Station Q is on no line. A segment end in that position becomes null, but a stop gets a new
    // id of its own.
    EXPECT_EQ(stops[2]["station_entry_id"].get<std::string>().size(), 12u) << "an id that names no entry";
    EXPECT_EQ(stops[3]["station_entry_id"], "already");
    for (const Json& stop : stops)
        EXPECT_FALSE(stop.contains("station_id"));
    EXPECT_EQ(data["entities"]["routes"][0]["inbound_trains"][0]["stops"][0]["station_entry_id"], a1)
        << "master trains in the old list form";
    EXPECT_EQ(data["metadata"]["project_schema_version"], "2026.09.002");
}

TEST(Migration, SecondMigrationAddsTheNewKeys) {
    Json data = parse(R"({
      "metadata": {"railroad_name": "x", "timezone": "Europe/Paris"},
      "entities": {
        "lines": [{"line_id": "L", "station_list": [{"station_entry_id": "e"}], "line_color": "#333333"},
                  {"line_id": "M", "station_list": [], "station_entries": [{"station_entry_id": "f",
                                                                            "operating_kilometers": 1.5}],
                   "line_type": "tram"}],
        "stations": {"A": {"station_id": "A", "latitude": 35.0}}}})");
    migrate_to_2026_10_001(data);
    // Values already there stay, as the time zone shows, and the missing keys are added after
    // them. A default must not overwrite what the file says.
    EXPECT_EQ(data["metadata"], parse(R"({"railroad_name": "x", "timezone": "Europe/Paris", "railroad_id": null,
        "timetable_revision_date": null, "publishers": [], "project_schema_version": "2026.10.001"})"));
    EXPECT_EQ(data["entities"]["agencies"], Json::array());
    const Json& l = data["entities"]["lines"][0];
    std::vector<std::string> keys;
    for (auto it = l.begin(); it != l.end(); ++it)
        keys.push_back(it.key());
    // The renamed list does not keep its old place: station_list stood before line_color, and
    // station_entries comes after it, followed by the keys that were missing.
    EXPECT_EQ(keys, (std::vector<std::string>{"line_id", "line_color", "station_entries", "line_type", "agency_ids"}));
    // An entry without a distance gets null, not 0, which would read as a real position.
    EXPECT_EQ(l.at("station_entries"), parse(R"([{"station_entry_id": "e", "operating_kilometers": null}])"));
    const Json& m = data["entities"]["lines"][1];
    EXPECT_TRUE(m.contains("station_list")) << "both lists present: nothing moves";
    EXPECT_EQ(m.at("station_entries")[0]["operating_kilometers"], 1.5);
    EXPECT_EQ(m.at("line_type"), "tram");
    // Only the missing coordinate is added; the latitude keeps its value.
    EXPECT_EQ(data["entities"]["stations"]["A"], parse(R"({"station_id": "A", "latitude": 35.0, "longitude": null})"));
}

TEST(Migration, AFileWithoutVersionPassesThroughBothMigrations) {
    // One text has metadata without a version and the other has no metadata at all. Both must
    // count as older than the first migration.
    const char* bodies[] = {
        R"({"metadata": {}, "entities": {"lines": [{"line_id": "L", "station_list": [{"station_id": "A"}]}]}})",
        R"({"entities": {"lines": [{"line_id": "L", "station_list": [{"station_id": "A"}]}]}})",
    };
    for (const char* body : bodies) {
        const QuorelProject p(parse(body));
        const Json& line = p.lines.at("L");
        ASSERT_TRUE(line.contains("station_entries")) << body;
        EXPECT_FALSE(line.contains("station_list")) << body;
        // An id of 12 characters under the new list name needs both steps in order: the first
        // gives the entry its id under station_list, and the second renames the list.
        EXPECT_EQ(line.at("station_entries")[0].at("station_entry_id").get<std::string>().size(), 12u) << body;
        EXPECT_EQ(p.metadata.at("project_schema_version"), PROJECT_SCHEMA_VERSION) << body;
    }
}

TEST(Migration, StationEntriesPreferTheLaterEntryOnALineAndTheFirstLineOtherwise) {
    // Station A has three entries: a1 and a1bis on L1, and a2 on L2. Segment s1 runs on L1, while
    // s3 names L3, which does not exist.
    Json data = parse(R"({"entities": {
      "lines": [{"line_id": "L1", "station_list": [{"station_id": "A", "station_entry_id": "a1"},
                                                   {"station_id": "A", "station_entry_id": "a1bis"}]},
                {"line_id": "L2", "station_list": [{"station_id": "A", "station_entry_id": "a2"}]}],
      "routes": [{"route_id": "r", "line_segments": [{"segment_id": "s1", "line_id": "L1", "start_station": "A"},
                                                     {"segment_id": "s3", "line_id": "L3", "start_station": "A"}],
                  "outbound_trains": {"t": {"stops": [{"segment_id": "s1", "station_id": "A"},
                                                      {"segment_id": "s3", "station_id": "A"}]}}}]}})");
    migrate_to_2026_09_002(data);
    const Json& route = data["entities"]["routes"][0];
    // Within one line the later entry wins, so L1 gives a1bis. The fallback across lines goes the
    // other way and keeps the first one met, a1. The stops must follow the same two rules as the
    // segments, or a stop would not match its segment's end.
    EXPECT_EQ(route["line_segments"][0]["start_station_entry"], "a1bis");
    EXPECT_EQ(route["line_segments"][1]["start_station_entry"], "a1") << "not on its line: the first entry anywhere";
    EXPECT_EQ(route["outbound_trains"]["t"]["stops"][0]["station_entry_id"], "a1bis");
    EXPECT_EQ(route["outbound_trains"]["t"]["stops"][1]["station_entry_id"], "a1");
}

TEST(Migration, ProjectRunsTheMigrationsItsVersionNeeds) {
    // 2026.10 needs only the second migration: its old-style stop is left alone.
    const char* old_stop = R"({"metadata": {"project_schema_version": "VERSION"}, "entities": {"routes": [
        {"route_id": "r", "outbound_trains": {"t": {"stops": [{"station_id": "A", "departure_time": "10:00:00"}]}}}]}})";
    // Puts the version in place of the seven letters of the marker and lets the constructor run
    // the migrations.
    auto with_version = [old_stop](const char* version) {
        std::string text = old_stop;
        text.replace(text.find("VERSION"), 7, version);
        return QuorelProject(parse(text.c_str()));
    };
    // 2026.10 is later than 2026.09.002 and earlier than 2026.10.001, which leaves just the second
    // migration to run. The stop keeping its station_id proves that the first was skipped.
    const QuorelProject second_only = with_version("2026.10");
    const Json& stop = second_only.find_master_train("r", "outbound", "t")->at("stops")[0];
    EXPECT_TRUE(stop.contains("station_id"));
    EXPECT_EQ(second_only.metadata.at("project_schema_version"), "2026.10.001");

    // An empty version is older than either target, so both run. No line holds station A here, so
    // the stop gets a new entry id in place of its station_id.
    const QuorelProject both = with_version("");
    const Json& migrated = both.find_master_train("r", "outbound", "t")->at("stops")[0];
    EXPECT_FALSE(migrated.contains("station_id"));
    EXPECT_TRUE(migrated.contains("station_entry_id"));
}

} // namespace
