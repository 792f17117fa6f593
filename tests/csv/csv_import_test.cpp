// The CSV import's reading and its work on the document, without widgets.

#include <QStringList>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "csv_fixture.h"
#include "timetable/csv_export.h"
#include "timetable/csv_import.h"

using grid_fixture::Grid;

namespace {

struct Run {
    CsvImportResult result;
    bool changed;
};

// Goes from bytes to the shown grid: read the records, import them into the route, diagram and
// direction on show, then update the model. The grid has to be shown first, because route_id and
// diagram_id are dereferenced. An exception from reading or importing passes straight to the test,
// and the changed flag is lost with it.
Run import_into(Grid& g, const QByteArray& bytes, CsvImportOptions options = {}, const char* decoder = "UTF-8",
                const std::function<void()>& before_column = {}) {
    const CsvLabels labels(*g.project, g.model->full_stop_configs);
    // The decoder name is passed twice: the second is the name that failure messages show, which
    // may differ, as with Shift_JIS and Shift-JIS in the reading test.
    const CsvTable table = read_csv_records(bytes, QString::fromLatin1(decoder), QString::fromLatin1(decoder), labels);
    CsvImportTarget target;
    target.project = g.project.get();
    target.route_id = *g.model->route_id;
    target.diagram_id = *g.model->diagram_id;
    target.direction = g.model->direction;
    target.stops = g.model->full_stop_configs;
    bool changed = false;
    const CsvImportResult result = import_csv_table(table, target, options, before_column, changed);
    // The import works on the project, so the model must be updated before train_ids() can show
    // the new columns.
    g.model->update_data(target.route_id, target.diagram_id, target.direction);
    return {result, changed};
}

// The real trains of the grid shown, in column order.
std::vector<std::string> real_trains(Grid& g) {
    // The ids of imported trains are not known in advance, so the tests find them by column, with
    // the placeholder columns left out.
    std::vector<std::string> ids;
    for (const Json& id : g.model->train_ids())
        if (!is_placeholder_train(g.d_train(id.get<std::string>())))
            ids.push_back(id.get<std::string>());
    return ids;
}

// A train's stops as "position:arrival/departure/type", "-" for no time.
QString stops_text(Grid& g, const std::string& id) {
    QStringList parts;
    for (const Json& stop : g.master(id)["stops"]) {
        // A null time and a missing one both show as "-". For example, 1:08:10:00/08:11:00/1 is
        // position 1, arrival 08:10:00, departure 08:11:00 and stop type 1. A missing stop_idx
        // shows as -1, whereas stop_type has to be there.
        auto time = [&stop](const char* key) {
            const Json* t = jsonutil::find(stop, key);
            return t && t->is_string() ? QString::fromStdString(t->get<std::string>()) : QStringLiteral("-");
        };
        parts << QStringLiteral("%1:%2/%3/%4")
                     .arg(jsonutil::int_value(jsonutil::find(stop, "stop_idx")).value_or(-1))
                     .arg(time("arrival_time"), time("departure_time"))
                     .arg(stop["stop_type"].get<int>());
    }
    return parts.join(u' ');
}

std::string number_of(Grid& g, const std::string& id) {
    return jsonutil::text_of(jsonutil::find(g.master(id), "train_number"));
}

// The grid of the tests' network without trains, outbound on r1 in d1.
struct EmptyGrid : Grid {
    EmptyGrid() : Grid(grid_fixture::network()) { show(); }
};

TEST(CsvImportTime, CellsReadAsTheTableSays) {
    struct Case {
        const char* field;
        const char* time;  // nullptr: none
        bool passing;
    };
    // With colons, the parts are hours, minutes and optional seconds, and a fourth part is
    // dropped. Without colons the number of digits decides: one or two are minutes (45 is
    // 00:45:00, 75 is none), three or four are hours and minutes (930 is 09:30:00), five or six
    // add seconds (93015 is 09:30:15). Hours may pass 24, but 100 is refused.
    const std::vector<Case> cases = {
        {"", nullptr, false},          {"   ", nullptr, false},         {"9:05", "09:05:00", false},
        {"9:5", "09:05:00", false},    {"09:05:30", "09:05:30", false}, {"25:10", "25:10:00", false},
        {"9:05:30:77", "09:05:30", false}, {"100:00", nullptr, false},  {"9:60", nullptr, false},
        {"9:", nullptr, false},        {"5", "00:05:00", false},        {"45", "00:45:00", false},
        {"75", nullptr, false},        {"930", "09:30:00", false},      {"0930", "09:30:00", false},
        {"93015", "09:30:15", false},  {"123456", "12:34:56", false},   {"1234567", nullptr, false},
        {"９：０５", "09:05:00", false}, {"9:05?", "09:05:00", true},    {"9:05 ？", "09:05:00", true},
        {"?", nullptr, false},         {"9.05", nullptr, false},        {"|09:05", nullptr, false},
        {" +9 : 05 ", "09:05:00", false}, {"-1:05", nullptr, false},    {"99999999999999999999:00", nullptr, false},
    };
    for (const Case& c : cases) {
        const CsvTimeCell cell = parse_csv_time(QString::fromUtf8(c.field));
        if (c.time)
            EXPECT_EQ(cell.time, std::optional<std::string>(c.time)) << c.field;
        else
            EXPECT_FALSE(cell.time) << c.field;
        // A question mark of either width counts as passing only with a time before it: 9:05? is
        // passing, a lone ? is not.
        EXPECT_EQ(cell.passing, c.passing) << c.field;
    }
}

TEST(CsvImportLabels, HeaderPrefixesAndStationLabels) {
    EmptyGrid g;
    const CsvLabels labels(*g.project, g.model->full_stop_configs);
    struct Case {
        const char* label;
        const char* key;
    };
    // The key is a known name that the label begins with, and the longer one wins: 運用の区分 gives 運用,
    // but 運用番号 keeps its own key. Blanks around the label don't count.
    for (const Case& c : std::vector<Case>{{"列車番号", "列車番号"}, {"列番", "列番"}, {"運用番号", "運用番号"},
                                          {"運番", "運番"}, {"運用", "運用"}, {"運用の区分", "運用"},
                                          {"種別・愛称", "種別"}, {"列車種別", "列車種別"}, {"行先", "行先"},
                                          {" 備考 ", "備考"}})
        EXPECT_EQ(labels.header_key(QString::fromUtf8(c.label)), QString::fromUtf8(c.key)) << c.label;
    EXPECT_FALSE(labels.header_key("甲"));

    struct StationCase {
        const char* label;
        const char* station;  // nullptr: none
        int kind;
    };
    // The kind is 1 for [着], 2 for [発] and 0 for a label without either. A remark in brackets of
    // either width, even mixed, is ignored, but the same remark behind a blank makes the label
    // unknown: 丙(臨時) is C and 丙 臨時 is no station.
    for (const StationCase& c : std::vector<StationCase>{{"甲 [発]", "A", 2}, {"乙 [着]", "B", 1}, {"丙", "C", 0},
                                                        {"丙(臨時)", "C", 0}, {"丙（臨時)", "C", 0}, {"丁（地下） [着]", "D", 1},
                                                        {"壬", nullptr, 0}, {"丙 臨時", nullptr, 0}}) {
        const auto station = labels.station(QString::fromUtf8(c.label));
        if (!c.station) {
            EXPECT_FALSE(station) << c.label;
            continue;
        }
        ASSERT_TRUE(station) << c.label;
        EXPECT_EQ(station->station_id, c.station) << c.label;
        EXPECT_EQ(station->kind, c.kind) << c.label;
    }
}

TEST(CsvImport, HeaderRecordsSetTheirFields) {
    EmptyGrid g;
    // Header cells are matched against the document: 快速 becomes the type id ty and A1 the existing
    // operation op4. Counts lose their suffix and full-width digits are read, so １２号 gives 12. The
    // empty cell of 連続する列車 asks for no link.
    import_into(g, "列番,501\r\n運番,A1\r\n列車種別,快速\r\n行先,どこか\r\n両数,6両\r\n号数,１２号\r\n備考,メモ\r\n"
                   "連続する列車,\r\n甲,8:00\r\n丙,8:10\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 1u);
    const Json& m = g.master(ids[0]);
    EXPECT_EQ(m["train_number"], "501");
    EXPECT_EQ(m["train_type_id"], "ty");
    EXPECT_EQ(m["named_train_number"], 12);
    EXPECT_EQ(m["note"], "メモ");
    const Json& d = g.d_train(ids[0]);
    EXPECT_EQ(d["car_count"], 6);
    EXPECT_EQ(d["destination"], "どこか");
    EXPECT_EQ(d["operations"], Json::array({Json{{"operation_id", "op4"}, {"formation_is_reversed", false}}}));
    EXPECT_EQ(d["to_be_saved"], true);
    // 甲 starts its segment and keeps only a departure. 丙 lies inside the segment, so its one time
    // fills both arrival and departure.
    EXPECT_EQ(stops_text(g, ids[0]), "0:-/08:00:00/1 2:08:10:00/08:10:00/1");
}

TEST(CsvImport, CarCountsAndNamedNumbersThatAreNoIntegersAreNull) {
    EmptyGrid g;
    import_into(g, "列車番号,a,b,c\r\n両数,6,x両,\r\n号数,号,12x号,-3号\r\n甲,8:00,8:00,8:00\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(g.d_train(ids[0])["car_count"], 6);
    EXPECT_EQ(g.d_train(ids[1])["car_count"], nullptr);
    EXPECT_EQ(g.d_train(ids[2])["car_count"], nullptr);
    EXPECT_EQ(g.master(ids[0])["named_train_number"], nullptr);
    EXPECT_EQ(g.master(ids[1])["named_train_number"], nullptr);
    EXPECT_EQ(g.master(ids[2])["named_train_number"], -3);
}

TEST(CsvImport, DistinctionColumnIsFoundByItsBlankHeadersAndNoTimeBehind) {
    struct Case {
        const char* what;
        const char* file;
        std::vector<std::string> numbers;
        const char* first_stops;
    };
    // In the first case the second field is blank in the header record and holds no time, so it is
    // the distinction column and 101 is the only train. 着 and 発 then send 8:10 and 8:11 to the
    // arrival and departure of 乙, while the record marked x is ignored.
    const std::vector<Case> cases = {
        {"the export's 着/発 column",
         "列車番号,,101\r\n甲,発,8:00\r\n乙,着,8:10\r\n乙,発,8:11\r\n乙,x,9:99\r\n丙,,8:20\r\n", {"101"},
         "0:-/08:00:00/1 1:08:10:00/08:11:00/1 2:08:20:00/08:20:00/1"},
        {"no header records: the second field is the first train", "甲,8:00,9:00\r\n丙,8:10,9:10\r\n", {"", ""},
         "0:-/08:00:00/1 2:08:10:00/08:10:00/1"},
        // The first train lacks header values but has times: it is a train.
        {"blank header values of the first train", "列車番号,,202\r\n甲,8:00,9:00\r\n丙,8:10,9:10\r\n", {"", "202"},
         "0:-/08:00:00/1 2:08:10:00/08:10:00/1"},
        // Text that is no time keeps the column; its record is ignored.
        {"other text behind a station", "列車番号,,202\r\n甲,,9:00\r\n乙,注,9:05\r\n丙,,9:10\r\n", {"202"},
         "0:-/09:00:00/1 2:09:10:00/09:10:00/1"},
    };
    for (const Case& c : cases) {
        EmptyGrid g;
        import_into(g, c.file);
        const auto ids = real_trains(g);
        std::vector<std::string> numbers;
        for (const std::string& id : ids)
            numbers.push_back(number_of(g, id));
        EXPECT_EQ(numbers, c.numbers) << c.what;
        if (!ids.empty())
            EXPECT_EQ(stops_text(g, ids[0]), c.first_stops) << c.what;
    }
}

TEST(CsvImport, StopsFollowTheCellsKindsAndTheSegments) {
    EmptyGrid g;
    import_into(g,
                "列車番号,A,B,C\r\n"
                "甲,8:00,,\r\n"
                "乙,8:10,9:10,\r\n"
                "乙 [発],8:11,,\r\n"
                "丙,8:15?,9:15,\r\n"
                "丁 [着],8:20,,\r\n"
                "丁 [発],8:22,9:22,\r\n"
                "戊,8:30,,\r\n"
                "己己己己己己己己己己,8:40,9:40,\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 3u);
    // 乙 has a second record for departures, so 8:10 and 8:11 go to separate fields. The question
    // mark makes 丙 a passing stop of type 0. 丁 ends the first segment and starts the second: its
    // arrival goes to position 3 and its departure to position 4.
    EXPECT_EQ(stops_text(g, ids[0]),
              "0:-/08:00:00/1 1:08:10:00/08:11:00/1 2:08:15:00/08:15:00/0 3:08:20:00/-/1 4:-/08:22:00/1 "
              "5:08:30:00/08:30:00/1 6:08:40:00/-/1");
    // B starts at 乙, which shows arrivals only: its one time goes, and 丙 is
    // then the train's only stop on the first segment.
    EXPECT_EQ(stops_text(g, ids[1]), "4:-/09:22:00/1 6:09:40:00/-/1");
    // A column without any time is still a train, of the default type.
    EXPECT_EQ(number_of(g, ids[2]), "C");
    EXPECT_TRUE(g.master(ids[2])["stops"].empty());
    EXPECT_EQ(g.master(ids[2])["train_type_id"], "tx");
}

TEST(CsvImport, AJunctionStationWithOneCellAndDeparturesOnly) {
    EmptyGrid g;
    // 丁 has two positions and one departure cell; 戊 has departure cells only.
    import_into(g, "甲,8:00\r\n丁,8:30\r\n戊 [発],8:40\r\n己己己己己己己己己己 [着],8:50\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 1u);
    // The single time of 丁 serves both of its positions, as arrival at 3 and departure at 4. 戊
    // lies inside its segment with a departure only, which is copied to the arrival: 8:40 gives
    // 08:40:00 twice.
    EXPECT_EQ(stops_text(g, ids[0]), "0:-/08:00:00/1 3:08:30:00/-/1 4:-/08:30:00/1 5:08:40:00/08:40:00/1 6:08:50:00/-/1");
}

TEST(CsvImport, AfterMidnightAndRollOver) {
    struct Case {
        const char* file;
        std::vector<const char*> stops;
    };
    // Within a train, a time that falls below the one before moves on by 24 hours: 10:00, 9:00,
    // 9:30 become 10:00, 33:00, 33:30. The order of columns matters too: the train at 05:10 moves
    // to 29:10 behind those of 22:30 and 23:40, but stays at 05:10 when it is the first column and
    // 23:00 follows.
    const std::vector<Case> cases = {
        {"甲,22:30,23:40,05:10\r\n丙,22:50,00:10,05:30\r\n",
         {"0:-/22:30:00/1 2:22:50:00/22:50:00/1", "0:-/23:40:00/1 2:24:10:00/24:10:00/1",
          "0:-/29:10:00/1 2:29:30:00/29:30:00/1"}},
        {"甲,05:10,23:00\r\n丙,05:20,23:10\r\n",
         {"0:-/05:10:00/1 2:05:20:00/05:20:00/1", "0:-/23:00:00/1 2:23:10:00/23:10:00/1"}},
        {"甲,10:00\r\n丙,9:00\r\n丁 [着],9:30\r\n", {"0:-/10:00:00/1 2:33:00:00/33:00:00/1 3:33:30:00/-/1"}},
    };
    for (const Case& c : cases) {
        EmptyGrid g;
        import_into(g, c.file);
        const auto ids = real_trains(g);
        ASSERT_EQ(ids.size(), c.stops.size()) << c.file;
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(stops_text(g, ids[i]), c.stops[i]) << c.file;
    }
}

TEST(CsvImport, TypesOperationsAndTheImportGroup) {
    EmptyGrid g;
    // A1+X9 names two operations, split at the plus sign. A1 exists as op4, X9 and Y1 do not, and
    // the cells of t3 and t5 name none, t5's being a single blank. 特急 matches no train type of the
    // document, so the first column with it has to create the type.
    import_into(g,
                "列車番号,t1,t2,t3,t4,t5\r\n種別,快速,普,特急,,特急\r\n運用番号,A1+X9,X9,,Y1, \r\n"
                "甲,8:00,9:00,10:00,11:00,12:00\r\n丙,8:10,9:10,10:10,11:10,12:10\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(g.master(ids[0])["train_type_id"], "ty");
    EXPECT_EQ(g.master(ids[1])["train_type_id"], "tx") << "by short name";
    EXPECT_EQ(g.master(ids[3])["train_type_id"], "tx") << "no type: 普通";
    const std::string created = g.master(ids[2])["train_type_id"].get<std::string>();
    EXPECT_EQ(g.master(ids[4])["train_type_id"], created) << "made once";
    EXPECT_EQ(created.size(), 12u);
    EXPECT_EQ(g.project->train_types[created],
              (Json{{"train_type_id", created}, {"train_type_name", "特急"}, {"train_type_short_name", "特急"},
                    {"train_name", nullptr}, {"is_in_service", true}, {"main_color", "#333333"},
                    {"background_color", "#ffffff"}, {"line_weight", "normal"}, {"line_style", "solid"}}));
    EXPECT_EQ(g.project->train_types_order.back(), created);

    auto op_ids = [&g](const std::string& id) {
        std::vector<std::string> out;
        for (const Json& op : g.d_train(id)["operations"])
            out.push_back(op["operation_id"].get<std::string>());
        return out;
    };
    const auto first = op_ids(ids[0]);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], "op4");
    EXPECT_EQ(op_ids(ids[1]), std::vector<std::string>{first[1]}) << "X9 once";
    EXPECT_TRUE(op_ids(ids[2]).empty());
    EXPECT_TRUE(op_ids(ids[4]).empty());
    const Json& diagram = g.project->diagrams["d1"];
    ASSERT_EQ(diagram["operation_groups_order"].size(), 3u) << "the fixture's two groups, then the import's";
    const std::string group_id = diagram["operation_groups_order"].back().get<std::string>();
    const Json& group = diagram["operation_groups"][group_id];
    EXPECT_EQ(group["operation_group_name"], "インポートされた運用");
    // The group holds the operations that the import made, in the order of their first use: X9
    // from the first column, then Y1 from the fourth. op4 was found, not made, so it is absent.
    EXPECT_EQ(group["operations"], Json::array({first[1], op_ids(ids[3])[0]}));
    EXPECT_EQ(diagram["operations"][first[1]]["operation_number"], "X9");
    EXPECT_EQ(diagram["operations"][first[1]]["temporary_stabling_events"], Json::array());
    // The lookup knows the new assignments.
    EXPECT_TRUE(g.project->operation_train_lookup.to_json()["d1"].contains(first[1]));
}

TEST(CsvImport, OperatingDaysChooseTheDiagrams) {
    Json f = grid_fixture::network();
    // Train 500 already runs in d2. The imported 500 asks for d2 as well with 平休, but is expected
    // in d1 alone, since its number is taken there.
    grid_fixture::add_train(f, "r1", "outbound", "E500", Json{{"train_number", "500"}}, {"d2"});
    Grid g(std::move(f));
    g.show();
    import_into(g, "列車番号,500,501,502,503,504\r\n運転日,平休,(毎日),休,,休日\r\n甲,8:00,8:00,8:00,8:00,8:00\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 5u);
    // The shown diagram d1 is in each result, even for 休, which names only d2. 休 and 休日 both lead
    // to d2, (毎日) to both diagrams, and the empty cell adds nothing.
    const std::vector<Json> expected = {Json::array({"d1"}), Json::array({"d1", "d2"}), Json::array({"d1", "d2"}),
                                        Json::array({"d1"}), Json::array({"d1", "d2"})};
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(g.master(ids[i])["_diagram_ids"], expected[i]) << number_of(g, ids[i]);
    EXPECT_TRUE(g.project->find_diagram_train("r1", "d2", "outbound", ids[1]));
}

TEST(CsvImport, EmptyInitialsAndNamesNameNoDiagram) {
    EmptyGrid g;
    g.project->diagrams["d2"]["diagram_initial"] = "";
    g.project->diagrams["d2"].erase("diagram_name");
    import_into(g, "列車番号,1,2\r\n運転日,X,平\r\n甲,8:00,8:00\r\n");
    for (const std::string& id : real_trains(g))
        EXPECT_EQ(g.master(id)["_diagram_ids"], Json::array({"d1"}));
    EXPECT_FALSE(g.project->find_diagram_train("r1", "d2", "outbound", real_trains(g)[0]));
}

TEST(CsvImport, DeletingExistingTrainsKeepsPlaceholdersAndMendsTheReverseLinks) {
    Grid g(csv_fixture::file());
    g.show();
    // T2 runs in d2 too, and keeps its master train there.
    g.project->routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains"]["T2"] =
        Json{{"train_id", "T2"}, {"operations", Json::array()}, {"subsequent_trains", Json::array()}, {"to_be_saved", true}};
    g.project->routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains_order"] = Json::array({"T2"});
    g.master("T2")["_diagram_ids"] = Json::array({"d1", "d2"});
    // T1 leads to T2 in the fixture. The last check of this test means something only if that link
    // is there to begin with.
    ASSERT_EQ(g.master("T2")["_preceding_trains"].size(), 1u);
    const int placeholders = g.placeholders();
    CsvImportOptions options;
    options.delete_existing = true;
    options.skip_duplicate_number = true;  // ignored
    import_into(g, "列車番号,101\r\n甲,8:00\r\n丙,8:10\r\n", options);
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 1u);
    // T1 had the number 101 too. With duplicates skipped this column would be missing, so its
    // presence shows that deleting turns the other option off.
    EXPECT_EQ(number_of(g, ids[0]), "101");
    EXPECT_EQ(g.placeholders(), placeholders);
    EXPECT_EQ(g.column(ids[0]), 0) << "before the placeholders";
    const Json& masters = g.project->routes["r1"]["outbound_trains"];
    // T1 and T3 ran in d1 alone, so their master trains go with their entries. T2 still runs in
    // d2, so its master stays and merely loses d1 from its list.
    EXPECT_FALSE(masters.contains("T1"));
    EXPECT_FALSE(masters.contains("T3"));
    ASSERT_TRUE(masters.contains("T2"));
    EXPECT_EQ(masters["T2"]["_diagram_ids"], Json::array({"d2"}));
    EXPECT_TRUE(masters["T2"]["_preceding_trains"].empty()) << "T1 no longer leads to it";
}

TEST(CsvImport, DuplicateNumbersOfTheShownDiagramAreSkipped) {
    Grid g(csv_fixture::file());
    g.show();
    CsvImportOptions options;
    options.skip_duplicate_number = true;
    // 101 is T1's number, so the first column is dropped. The blank third column is imported
    // although T3 has no number either, and the three trains already there stay in front.
    import_into(g, "列車番号,101,102,,102\r\n甲,8:00,8:00,8:00,8:00\r\n", options);
    std::vector<std::string> numbers;
    for (const std::string& id : real_trains(g))
        numbers.push_back(number_of(g, id));
    // Numbers imported from the same file are not added to the set.
    EXPECT_EQ(numbers, (std::vector<std::string>{"101", "202", "", "102", "", "102"}));
}

TEST(CsvImport, ContinuingTrainsLinkTheEarliestLaterDeparture) {
    Json f = grid_fixture::network();
    using grid_fixture::stop;
    // N3 is neither the first in order nor the earliest departure, so picking by position or by
    // time alone would give another train.
    for (const auto& [id, departure] : std::vector<std::pair<const char*, const char*>>{
             {"N1", "09:00:00"}, {"N2", "08:30:00"}, {"N3", "08:45:00"}, {"N4", "10:00:00"}})
        grid_fixture::add_train(f, "r2", "inbound", id,
                                Json{{"train_number", "900"}, {"stops", Json::array({stop("t1", "e_a", nullptr, departure)})}},
                                {"d1"});
    Grid g(std::move(f));
    g.show();
    // The cell is split at blanks, with extra ones tolerated, into 900 and 999. No train is
    // numbered 999, so that one gives no link.
    import_into(g, "列車番号,1\r\n連続する列車, 900  999 \r\n甲,8:00\r\n丙,8:40\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 1u);
    // The imported train ends at 8:40. N2 at 8:30 has left by then, and of N3 at 8:45, N1 at 9:00
    // and N4 at 10:00 the earliest is taken.
    EXPECT_EQ(g.d_train(ids[0])["subsequent_trains"],
              Json::array({Json{{"route_id", "r2"}, {"direction", "inbound"}, {"train_id", "N3"}}}));
    const Json* target = g.project->find_master_train("r2", "inbound", "N3");
    ASSERT_TRUE(target);
    EXPECT_EQ((*target)["_preceding_trains"],
              Json::array({Json{{"route_id", "r1"}, {"direction", "outbound"}, {"train_id", ids[0]}}}));
}

// The derived lookups after an import are those a reload builds.
TEST(CsvImport, LookupsEqualAReloads) {
    Grid g(csv_fixture::file());
    g.show();
    CsvImportOptions options;
    options.delete_existing = true;
    import_into(g,
                "列車番号,1,2,202\r\n運転日,平休,,\r\n運用番号,A1+Z,Z,\r\n連続する列車,2 202,202,\r\n"
                "甲,8:00,9:00,10:00\r\n丙,8:10,9:10,10:10\r\n",
                options);
    // The constructor builds the derived data anew from the saved form, which makes it the measure
    // for what the import updated in place.
    const QuorelProject reloaded(g.project->to_dict());
    EXPECT_TRUE(jsonutil::equal_by_value(g.project->operation_train_lookup.to_json(), reloaded.operation_train_lookup.to_json()));
    for (const char* route : {"r1", "r2"})
        for (const char* key : {"outbound_trains", "inbound_trains"})
            for (const auto& [id, m] : reloaded.routes.at(route).at(key).items()) {
                const Json& mine = g.project->routes[route][key][id];
                EXPECT_TRUE(jsonutil::equal_by_value(mine["_preceding_trains"], m["_preceding_trains"])) << id;
                EXPECT_TRUE(jsonutil::equal_by_value(mine["_diagram_ids"], m["_diagram_ids"])) << id;
            }
}

TEST(CsvImport, AnExportedGridComesBack) {
    Json f = csv_fixture::file();
    Grid source(std::move(f));
    source.show();
    // Times that keep rising, so that the links can be found again.
    source.master("T1")["stops"][6]["arrival_time"] = "25:30:00";
    // T2 now departs at 26:00, after T1's arrival at 25:30, as a continuing train is looked for
    // among later departures.
    source.master("T2")["stops"] = Json::array({grid_fixture::stop("s1", "e_a", nullptr, "26:00:00"),
                                                grid_fixture::stop("s1", "e_b", "26:10:00", nullptr)});
    source.show();
    CsvExportOptions options;
    options.show_seconds = true;
    const QByteArray bytes = encode_csv(build_csv_export_records(*source.model, options));

    Grid copy(grid_fixture::network());
    copy.project->train_types["ty"]["is_in_service"] = true;
    copy.show();
    import_into(copy, bytes);
    const auto ids = real_trains(copy);
    ASSERT_EQ(ids.size(), 3u);
    // The passing time at 丙 is written with its mark, which the import does
    // not read: that stop is lost.
    EXPECT_EQ(stops_text(copy, ids[0]),
              "0:-/08:00:00/1 1:08:10:00/08:11:00/1 3:08:20:00/-/1 4:-/08:22:00/1 5:25:10:00/25:10:00/1 6:25:30:00/-/1");
    EXPECT_EQ(stops_text(copy, ids[1]), stops_text(source, "T2"));
    for (std::size_t i = 0; i < 2; ++i) {
        const Json& original = source.master(i == 0 ? "T1" : "T2");
        const Json& back = copy.master(ids[i]);
        for (const char* key : {"train_number", "train_type_id", "named_train_number"}) {
            const Json* a = jsonutil::find(original, key);
            // A key absent in the source comes back as null: T2 has no named_train_number, and the
            // import still writes the key, which at() requires.
            EXPECT_EQ(back.at(key), a ? *a : Json(nullptr)) << key;
        }
    }
    // A line feed in a note comes back as a blank.
    EXPECT_EQ(copy.master(ids[0])["note"], "a,b \"q\" line");
    EXPECT_EQ(copy.d_train(ids[0])["car_count"], 6);
    EXPECT_EQ(copy.d_train(ids[0])["operations"], source.d_train("T1")["operations"]);
    EXPECT_EQ(copy.d_train(ids[1])["destination"], "終点行きの長い行き先名です");
    // The train without number cannot be found again by its number.
    EXPECT_EQ(copy.d_train(ids[0])["subsequent_trains"],
              Json::array({Json{{"route_id", "r1"}, {"direction", "outbound"}, {"train_id", ids[1]}}}));
}

TEST(CsvImport, ShiftJisWithTheWindowsExtensions) {
    EmptyGrid g;
    // The bytes are written as escapes because this source is UTF-8. The pair \x87\x40 is ①, one
    // of the characters that the Windows form of Shift_JIS adds, so a strict decoder would refuse
    // it.
    const QByteArray bytes = "\x94\xF5\x8D\x6C,\x87\x40\r\n"
                             "\x8D\x62,8:00\r\n"
                             "\x95\xB8,8:10\r\n";
    import_into(g, bytes, {}, "Shift_JIS");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(g.master(ids[0])["note"], "①");
    EXPECT_EQ(stops_text(g, ids[0]), "0:-/08:00:00/1 2:08:10:00/08:10:00/1");
}

TEST(CsvImport, ABomIsSkippedAndQuotedFieldsHoldCommasAndLineBreaks) {
    EmptyGrid g;
    // The byte order mark stands before the first label and would otherwise become part of it, so
    // 備考 would not be recognised. Inside the quotes a doubled quote gives one quote, the comma
    // does not split, and the line break stays CR LF.
    import_into(g, "\xEF\xBB\xBF備考,\"a,\"\"b\"\"\r\nc\"\r\n甲,8:00\r\n丙,8:10\r\n");
    const auto ids = real_trains(g);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(g.master(ids[0])["note"], "a,\"b\"\r\nc");
}

TEST(CsvImportReading, FailuresNameWhatIsWrong) {
    EmptyGrid g;
    const CsvLabels labels(*g.project, g.model->full_stop_configs);
    const QByteArray long_field(64 * 1024 + 1, 'x');
    QByteArray many_columns = "列車番号";
    for (int i = 0; i < 10003; ++i)
        many_columns += ",1";
    QByteArray ignored_wide = "不明";
    // An unknown label drops its record, so the column limit does not apply to it, even at twice
    // the width.
    for (int i = 0; i < 20000; ++i)
        ignored_wide += ",";
    struct Case {
        QByteArray bytes;
        const char* decoder;
        const char* shown;
        const char* message;  // nullptr: read fine
    };
    // The decoding failures cover a stray byte, a sequence cut off by the end of the file and a
    // byte pair without a character. The malformed records have text behind a closing quote and a
    // quote that stays open; the message gives the row, counted from 1.
    const std::vector<Case> cases = {
        {"甲,\xff\r\n", "UTF-8", "UTF-8", "ファイルをUTF-8として読み込めません。文字コードの設定を確認してください。"},
        {"甲,8:00\r\n\xe7\x94", "UTF-8", "UTF-8", "ファイルをUTF-8として読み込めません。文字コードの設定を確認してください。"},
        {"\x8D\x62,8:00\r\n\x8D", "Shift_JIS", "Shift-JIS",
         "ファイルをShift-JISとして読み込めません。文字コードの設定を確認してください。"},
        {"\x8D\x62,\x85\x40\r\n", "Shift_JIS", "Shift-JIS",
         "ファイルをShift-JISとして読み込めません。文字コードの設定を確認してください。"},
        {"甲,8:00\r\n丙,\"8:10\"x,9:00\r\n甲,1\r\n", "UTF-8", "UTF-8", "2行目のCSVの形式が正しくありません。"},
        {"甲,8:00\r\n丙,\"8:10\r\n", "UTF-8", "UTF-8", "2行目のCSVの形式が正しくありません。"},
        {"甲,8:00\r\n備考," + long_field + "\r\n", "UTF-8", "UTF-8", "2行目の項目が長すぎます（上限 64 KiB）。"},
        {many_columns + "\r\n", "UTF-8", "UTF-8", "列車の列が多すぎます（上限 10000 列）。"},
        {ignored_wide + "\r\n甲,8:00\r\n", "UTF-8", "UTF-8", nullptr},
    };
    for (const Case& c : cases) {
        try {
            const CsvTable table = read_csv_records(c.bytes, c.decoder, c.shown, labels);
            EXPECT_FALSE(c.message) << c.message;
            EXPECT_EQ(table.records.size(), 1u) << "only the used records are kept";
            // Dropped records still count, so the total is 2 with one kept.
            EXPECT_EQ(table.record_count, 2u);
        } catch (const CsvImportError& error) {
            ASSERT_TRUE(c.message) << error.what();
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(CsvImport, ExactlyTheLimitOfColumnsIsRefusedBeforeAnyChange) {
    EmptyGrid g;
    QByteArray header = "列車番号,,";  // a distinction column, then 10001 trains
    QByteArray station = "甲,発,";
    for (int i = 0; i < 10001; ++i) {
        header += ",";
        station += ",";
    }
    const Json before = g.project->to_dict();
    try {
        import_into(g, header + "\r\n" + station + "8:00\r\n");
        ADD_FAILURE() << "no failure";
    } catch (const CsvImportError& error) {
        EXPECT_STREQ(error.what(), "列車の列が多すぎます（上限 10000 列）。");
    }
    EXPECT_EQ(g.project->to_dict(), before);
}

TEST(CsvImport, ALateFailureTellsThatTheDocumentChanged) {
    EmptyGrid g;
    int columns = 0;
    const CsvLabels labels(*g.project, g.model->full_stop_configs);
    // Reading and importing are called directly, because import_into loses the changed flag when
    // the import throws.
    const CsvTable table = read_csv_records("甲,8:00,9:00\r\n丙,8:10,9:10\r\n", "UTF-8", "UTF-8", labels);
    CsvImportTarget target{g.project.get(), "r1", "d1", "outbound", g.model->full_stop_configs};
    bool changed = false;
    EXPECT_THROW(import_csv_table(table, target, {},
                                  [&columns] {
                                      // The hook runs before each column. Throwing at the second
                                      // call leaves the first train in the document, which changed
                                      // has to report.
                                      if (++columns == 2)
                                          throw std::runtime_error("stop");
                                  },
                                  changed),
                 std::runtime_error);
    EXPECT_TRUE(changed);
    // Nothing is changed while the checks run: no route, no columns.
    target.route_id = "gone";
    // changed is still true from the call before, so finding it false shows that the import clears
    // it itself.
    EXPECT_THROW(import_csv_table(table, target, {}, {}, changed), CsvImportError);
    EXPECT_FALSE(changed);
    target.route_id = "r1";
    const CsvTable empty = read_csv_records("甲\r\n丙\r\n", "UTF-8", "UTF-8", labels);
    // Labels without any field behind them are no error: the result says that there are no
    // columns, and nothing is thrown.
    EXPECT_EQ(import_csv_table(empty, target, {}, {}, changed), CsvImportResult::NoColumns);
    EXPECT_FALSE(changed);
}

} // namespace
