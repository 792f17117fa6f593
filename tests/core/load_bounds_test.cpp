// Files that are small and valid but would make loading slow or huge: the
// links and lookups are built in linear time, and what a file may cost in
// memory is bounded by its text.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "core/json_util.h"
#include "core/project.h"
#include "hostile_shapes.h"
#include "test_support.h"

using test_support::gzip;
using test_support::write_file;

namespace {

class LoadBoundsTest : public ::testing::Test {
protected:
    QString write(const QString& name, const std::string& text) {
        const QString p = dir.filePath(name);
        write_file(p, QByteArray::fromStdString(text));
        return p;
    }
    // The text of the failure of loading `path`, or "loaded".
    static std::string failure_of(const QString& path, const LoadBudget::Limits& limits = {}) {
        try {
            load_project(path, limits);
            return "loaded";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // Loads fast enough to tell linear from quadratic work at the sizes of
    // these tests, also under the sanitizers and on a busy machine.
    static std::unique_ptr<QuorelProject> load_in_linear_time(const QString& path) {
        QElapsedTimer timer;
        timer.start();
        auto project = load_project(path);
        EXPECT_LT(timer.elapsed(), 8000);
        return project;
    }
    QTemporaryDir dir;
};

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

constexpr long long kTrains = 20000;

} // namespace

TEST_F(LoadBoundsTest, ManyTrainsContinuedIntoOneListItsPrecedingTrainsOnceEachInOrder) {
    const QString path = write("links.quorel", hostile_shapes::subsequent_trains_to_one(kTrains));
    const auto project = load_in_linear_time(path);
    const Json& preceding = project->find_master_train("r", "outbound", "t0")->at("_preceding_trains");
    ASSERT_EQ(preceding.size(), static_cast<std::size_t>(kTrains));
    for (long long i : {1LL, 2LL, kTrains})
        EXPECT_TRUE(train_ref_equals(preceding[static_cast<std::size_t>(i - 1)], "r", "outbound",
                                     hostile_shapes::train_id(i)));
}

TEST_F(LoadBoundsTest, ALinkNamedTwiceOrInTwoDiagramsIsListedOnce) {
    Json data = Json::parse(hostile_shapes::subsequent_trains_to_one(2));
    Json& route = data["entities"]["routes"][0];
    Json& block = route["trains_by_diagram"]["d"]["outbound_trains"];
    block[0]["subsequent_trains"].push_back(block[0]["subsequent_trains"][0]);
    route["trains_by_diagram"]["d2"] = route["trains_by_diagram"]["d"];
    data["entities"]["diagrams"].push_back(Json::parse(R"({"diagram_id": "d2"})"));
    route["outbound_trains"]["t1"] = Json::parse(R"({"stops": []})");
    const QuorelProject project(std::move(data));
    const Json& t0 = *project.find_master_train("r", "outbound", "t0");
    EXPECT_EQ(t0.at("_preceding_trains").size(), 2u);
    EXPECT_EQ(project.find_master_train("r", "outbound", "t1")->at("_diagram_ids"), Json::parse(R"(["d", "d2"])"));
}

namespace {

// A project of routes "r" and "r2" and diagrams "d" and "d2", with the given
// diagram blocks of "r" and "r2" (each {"d": {...}, ...}) and master trains
// t0, t1 and t3 in both directions of "r".
Json project_with_blocks(const char* r_blocks, const char* r2_blocks = "{}") {
    Json data = Json::parse(R"({"metadata": {"project_schema_version": "2026.10.001"}, "entities": {
        "routes": [{"route_id": "r", "line_segments": [],
                    "inbound_trains": {"t0": {"stops": []}, "t1": {"stops": []}, "t3": {"stops": []}},
                    "outbound_trains": {"t0": {"stops": []}, "t1": {"stops": []}, "t3": {"stops": []}}},
                   {"route_id": "r2", "line_segments": [], "inbound_trains": {}, "outbound_trains": {}}],
        "diagrams": [{"diagram_id": "d"}, {"diagram_id": "d2"}]}})");
    data["entities"]["routes"][0]["trains_by_diagram"] = Json::parse(r_blocks);
    data["entities"]["routes"][1]["trains_by_diagram"] = Json::parse(r2_blocks);
    return data;
}

// References as "route/direction/train", space-separated.
std::string refs_text(const Json& refs) {
    std::string text;
    for (const Json& ref : refs)
        text += (text.empty() ? "" : " ") + ref.at("route_id").get<std::string>() + "/" +
                ref.at("direction").get<std::string>() + "/" + ref.at("train_id").get<std::string>();
    return text;
}

} // namespace

TEST_F(LoadBoundsTest, PrecedingTrainsAreListedOnceEachInTheOrderTheLinksAreMet) {
    // Routes, then diagrams, then inbound before outbound, then the trains of
    // a block in order. A train may come up again in a second diagram, with
    // or without a master train, and name a link it made in the first.
    const struct {
        const char* name;
        const char* r_blocks;
        const char* r2_blocks;
        const char* t0_outbound;
        const char* t3_outbound;
    } cases[] = {
        {"a link named twice by one train", R"({"d": {"outbound_trains": [
             {"train_id": "t1", "subsequent_trains": [
                 {"route_id": "r", "direction": "outbound", "train_id": "t0"},
                 {"route_id": "r", "direction": "outbound", "train_id": "t3"},
                 {"route_id": "r", "direction": "outbound", "train_id": "t0"}]},
             {"train_id": "t2", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]}})",
         "{}", "r/outbound/t1 r/outbound/t2", "r/outbound/t1"},
        {"trains without a master in two diagrams", R"({
             "d": {"outbound_trains": [{"train_id": "t5", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]},
                                       {"train_id": "t6", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]},
             "d2": {"outbound_trains": [{"train_id": "t6", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]},
                                        {"train_id": "t7", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]},
                                        {"train_id": "t5", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t3"},
                                                                                 {"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]}})",
         "{}", "r/outbound/t5 r/outbound/t6 r/outbound/t7", "r/outbound/t5"},
        {"a master train in two diagrams, then new trains", R"({
             "d": {"outbound_trains": [{"train_id": "t1", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]},
             "d2": {"outbound_trains": [{"train_id": "t1", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]},
                                        {"train_id": "t8", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]},
                                        {"train_id": "t8", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]}})",
         "{}", "r/outbound/t1 r/outbound/t8", ""},
        {"one train id in both directions and in another route", R"({"d": {
             "inbound_trains": [{"train_id": "t1", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}],
             "outbound_trains": [{"train_id": "t1", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]}})",
         R"({"d": {"outbound_trains": [{"train_id": "t1", "subsequent_trains": [
             {"route_id": "r", "direction": "outbound", "train_id": "t0"}, {"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]},
             "d2": {"outbound_trains": [{"train_id": "t1", "subsequent_trains": [{"route_id": "r", "direction": "outbound", "train_id": "t0"}]}]}})",
         "r/inbound/t1 r/outbound/t1 r2/outbound/t1", ""},
    };
    for (const auto& c : cases) {
        const QuorelProject project(project_with_blocks(c.r_blocks, c.r2_blocks));
        EXPECT_EQ(refs_text(project.find_master_train("r", "outbound", "t0")->at("_preceding_trains")), c.t0_outbound)
            << c.name;
        EXPECT_EQ(refs_text(project.find_master_train("r", "outbound", "t3")->at("_preceding_trains")), c.t3_outbound)
            << c.name;
        EXPECT_EQ(project.find_master_train("r", "inbound", "t0")->at("_preceding_trains"), Json::array()) << c.name;
    }
}

TEST_F(LoadBoundsTest, TheOperationLookupListsEachTrainOnceInTheOrderItIsMet) {
    // Per diagram: operations in the order first named, trains in the order
    // met (routes, inbound before outbound, the block's order); repeated,
    // empty and missing ids count once or not at all.
    QuorelProject project(project_with_blocks(R"({
        "d": {"inbound_trains": [{"train_id": "t1", "operations": ["b"]}],
              "outbound_trains": [{"train_id": "t1", "operations": ["a", {"operation_id": "b"}, "a", "", {"operation_id": null},
                                                                    {"operation_id": "a", "reversed": true}]},
                                  {"train_id": "t2", "operations": [{"operation_id": "c"}, "b", "a", "b", "c"]},
                                  {"train_id": "t3"}]},
        "d2": {"outbound_trains": [{"train_id": "t2", "operations": ["a", "a"]}, {"train_id": "t1", "operations": ["a"]}]}})",
                                                        R"({"d": {"outbound_trains": [{"train_id": "t1", "operations": ["b", "b"]}]}})"));
    const Json lookup = project.operation_train_lookup.to_json();
    std::vector<std::string> d_ops;
    for (const auto& [op, list] : lookup.at("d").items())
        d_ops.push_back(op);
    EXPECT_EQ(d_ops, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(refs_text(lookup.at("d").at("b")), "r/inbound/t1 r/outbound/t1 r/outbound/t2 r2/outbound/t1");
    EXPECT_EQ(refs_text(lookup.at("d").at("a")), "r/outbound/t1 r/outbound/t2");
    EXPECT_EQ(refs_text(lookup.at("d").at("c")), "r/outbound/t2");
    EXPECT_EQ(lookup.at("d2").size(), 1u);
    EXPECT_EQ(refs_text(lookup.at("d2").at("a")), "r/outbound/t2 r/outbound/t1");
    // Loading meets the trains route by route, a rebuild after an edit
    // diagram by diagram: the lookup comes out the same.
    const Json loaded = lookup;
    project._build_operation_train_lookup();
    EXPECT_EQ(project.operation_train_lookup.to_json(), loaded);
}

TEST_F(LoadBoundsTest, ManyTrainsOfOneOperationAreLookedUpInColumnOrder) {
    const QString path = write("shared.quorel", hostile_shapes::trains_sharing_one_operation(kTrains));
    const auto project = load_in_linear_time(path);
    const Json lookup = project->operation_train_lookup.to_json();
    const Json& list = lookup.at("d").at("op");
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kTrains));
    EXPECT_TRUE(train_ref_equals(list.front(), "r", "outbound", "t0"));
    EXPECT_TRUE(train_ref_equals(list.back(), "r", "outbound", hostile_shapes::train_id(kTrains - 1)));
}

TEST_F(LoadBoundsTest, ATrainOfManyOperationsNamesEachOnceInListOrder) {
    const long long n = 5 * kTrains;
    const QString path = write("many_ops.quorel", hostile_shapes::one_train_of_many_operations(n));
    const auto project = load_in_linear_time(path);
    EXPECT_EQ(project->operation_train_lookup.to_json().at("d").size(), static_cast<std::size_t>(n));

    Json ops = Json::parse(R"(["b", {"operation_id": "a"}, "b", {"operation_id": null}, "", {"operation_id": "a"},
                               {"operation_id": "c", "reversed": true}, 7])");
    EXPECT_EQ(operation_ids_of(ops), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(LoadBoundsTest, TextPastTheBoundIsRefusedBeforeItIsHeld) {
    // A plain file is measured before it is read: a sparse file of more than
    // the bound costs nothing to make.
    const QString huge = dir.filePath("huge.quorel");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize((qint64(1) << 30) + 1));
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(contains(failure_of(huge), "too large")) << failure_of(huge);
    EXPECT_LT(timer.elapsed(), 2000);

    // Compressed text is counted while it is inflated.
    const std::string text = R"({"metadata": {}, "unknown": ")" + std::string(3 << 20, 'a') + R"("})";
    const QString zipped = dir.filePath("bomb.qrlz");
    write_file(zipped, gzip(QByteArray::fromStdString(text)));
    LoadBudget::Limits limits;
    limits.max_text_bytes = 1 << 20;
    EXPECT_TRUE(contains(failure_of(zipped, limits), "too large")) << failure_of(zipped, limits);
    const QString plain = write("big.quorel", text);
    EXPECT_TRUE(contains(failure_of(plain, limits), "too large"));
    // Exactly at the bound is fine.
    limits.max_text_bytes = static_cast<qint64>(text.size());
    EXPECT_EQ(failure_of(zipped, limits), "loaded");
    EXPECT_EQ(failure_of(plain, limits), "loaded");
}

TEST_F(LoadBoundsTest, ACompressedFileIsReadPieceByPieceAcrossMembers) {
    // Text of several MiB, so that the compressed input comes in several
    // pieces, in two gzip members.
    std::string names;
    for (int i = 0; i < 60000; ++i)
        names += (i ? "," : "") + std::string("\"") + generate_random_id(40) + "\"";
    const std::string head = R"({"metadata": {"railroad_name": "二つ"}, "unknown": [)" + names;
    const std::string tail = "]}";
    const QString path = dir.filePath("members.qrlz");
    write_file(path, gzip(QByteArray::fromStdString(head)) + gzip(QByteArray::fromStdString(tail)));
    const auto project = load_project(path);
    EXPECT_EQ(project->metadata.at("railroad_name"), "二つ");
    EXPECT_EQ(project->_unknown_top_level_keys.at("unknown").size(), 60000u);
}

TEST_F(LoadBoundsTest, ATopLevelThatIsNoMapIsRefusedAtItsFirstValue) {
    // With no budget at all, anything built first would be refused for its
    // memory; the top level is refused before.
    LoadBudget::Limits nothing;
    nothing.bytes_per_text_byte = 0;
    nothing.allowance_bytes = 0;
    for (const std::string& text : {hostile_shapes::top_level_list_of_empty_maps(1000), std::string("\"x\""),
                                    std::string("12"), std::string("null")}) {
        const QString path = write("top.quorel", text);
        EXPECT_TRUE(contains(failure_of(path, nothing), "top level is not a map")) << text.substr(0, 20);
    }
}

TEST_F(LoadBoundsTest, AFileOfMostlyEmptyMapsIsRefusedAsBroken) {
    LoadBudget::Limits small_allowance;
    small_allowance.allowance_bytes = 1 << 20;
    const QString path = write("empty_maps.quorel", hostile_shapes::empty_maps_under_unknown_key(100000));
    const std::string failure = failure_of(path, small_allowance);
    EXPECT_TRUE(contains(failure, "Invalid project file")) << failure;
    EXPECT_TRUE(contains(failure, "memory")) << failure;
    const QString zipped = dir.filePath("empty_maps.qrlz");
    write_file(zipped, gzip(QByteArray::fromStdString(hostile_shapes::empty_maps_under_unknown_key(100000))));
    EXPECT_EQ(failure_of(zipped, small_allowance), failure);
    // The same maps in a file of a few hundred of them load.
    EXPECT_EQ(failure_of(write("few.quorel", hostile_shapes::empty_maps_under_unknown_key(300))), "loaded");
}

TEST_F(LoadBoundsTest, AFaultLateInAFileIsReportedAsSuchEvenNearTheBudget) {
    // The tree is built once by the loader's own reader and, at a fault, once
    // more by the library's; the second time must not be charged on top of
    // the first, or a file near its budget would be refused for its memory.
    LoadBudget::Limits limits;
    limits.allowance_bytes = 2 << 20;
    std::string text = hostile_shapes::empty_maps_under_unknown_key(20000);
    EXPECT_EQ(failure_of(write("fits.quorel", text), limits), "loaded");
    text.insert(text.size() - 2, ",");
    const std::string failure = failure_of(write("late_fault.quorel", text), limits);
    EXPECT_TRUE(contains(failure, "parse error")) << failure;
}

TEST_F(LoadBoundsTest, RealProjectsStayWithinTheBudgetWithoutAllowance) {
    // Charged without the allowance, even small files of many short fields
    // stay within the multiple, so no project is refused at any size.
    LoadBudget::Limits no_allowance;
    no_allowance.allowance_bytes = 0;
    QuorelProject empty;
    empty.save_project(dir.filePath("empty.qrlz"));
    EXPECT_EQ(failure_of(dir.filePath("empty.qrlz"), no_allowance), "loaded");

    Json data = Json::parse(R"({
      "metadata": {"project_schema_version": "2026.10.001", "railroad_name": "試験"},
      "entities": {
        "lines": [{"line_id": "L1", "line_name": "本線", "station_entries": [
          {"station_entry_id": "e1", "station_id": "A", "outbound_main_track": "1"},
          {"station_entry_id": "e2", "station_id": "B"}, {"station_entry_id": "e3", "station_id": "C"}]}],
        "stations": {"A": {"station_id": "A", "station_name": "甲", "tracks": [{"track_id": "1"}]},
                     "B": {"station_id": "B", "station_name": "乙"}, "C": {"station_id": "C", "station_name": "丙"}},
        "routes": [{"route_id": "r", "route_name": "本線", "line_segments": [
          {"segment_id": "s", "line_id": "L1", "start_station_entry": "e1", "end_station_entry": "e3"}],
          "inbound_trains": {}, "outbound_trains": {}, "trains_by_diagram": {"d": {"inbound_trains": [], "outbound_trains": []}}}],
        "train_types": [{"train_type_id": "tx", "train_type_name": "普通"}],
        "diagrams": [{"diagram_id": "d", "diagram_name": "平日", "operations": {"op": {"operation_number": "1"}}}]
      }})");
    Json& route = data["entities"]["routes"][0];
    for (int i = 0; i < 50; ++i) {
        const std::string id = "train" + std::to_string(i);
        Json master = Json::parse(R"({"train_number": "", "train_type_id": "tx", "note": "", "stops": []})");
        for (const char* entry : {"e1", "e2", "e3"})
            master["stops"].push_back(Json::parse(R"({"segment_id": "s", "track_id": null, "arrival_time": "10:00:00",
                                                      "departure_time": "10:01:00", "stop_type": 1})"));
        for (Json& stop : master["stops"])
            stop["station_entry_id"] = "e1";
        route["outbound_trains"][id] = master;
        Json d_train = Json::parse(R"({"car_count": 4, "operations": [{"operation_id": "op"}], "subsequent_trains": []})");
        d_train["train_id"] = id;
        if (i > 0)
            d_train["subsequent_trains"].push_back(make_train_ref("r", "outbound", "train" + std::to_string(i - 1)));
        route["trains_by_diagram"]["d"]["outbound_trains"].push_back(d_train);
    }
    QuorelProject(std::move(data)).save_project(dir.filePath("small.qrlz"));
    EXPECT_EQ(failure_of(dir.filePath("small.qrlz"), no_allowance), "loaded");
}
