/*
 * Checks what pasting into the timetable grid does to the project document, the undo history, the
 * model's signals and the message boxes. A test loads a project into a Grid, shows a route and
 * diagram, fills the clipboard either through copy_cells or with hand-written JSON, and then calls
 * paste_cells at a top-left cell. The grid has to be shown before either call, because row and
 * column numbers only mean something for the route and diagram on show. Most tests take the
 * document as it stood before the paste, so that expect_undo_redo can compare against it. The
 * clipboard is shared by the grids, which lets a block travel between routes, diagrams and whole
 * projects.
 */
#include <gtest/gtest.h>

#include "clipboard_fixture.h"
#include "core/project_validation.h"
#include "test_support.h"

using namespace clipboard_fixture;
using grid_fixture::canonical;
using grid_fixture::Grid;
using test_support::MessageRecorder;

namespace {

// Positions of route r1 outbound.
enum Pos { pA = 0, pB = 1, pC = 2, pDEnd = 3, pDStart = 4, pE = 5, pF = 6 };

// Counts the model's signals from the moment it is constructed, so build it after show() and
// before the paste under test. The lambdas hold this object's address while the connections live
// as long as the model: do not copy or move a Counts, and let the model outlive it only if it
// emits nothing more.
struct Counts {
    explicit Counts(TimetableModel& m) {
        QObject::connect(&m, &QAbstractItemModel::dataChanged, &m, [this](const QModelIndex& tl, const QModelIndex&) {
            ++changed;
            // An invalid top-left index stands for a refresh of the whole grid. Such a signal is
            // counted in changed as well, so whole_grid is never the larger of the two.
            whole_grid += !tl.isValid();
        });
        QObject::connect(&m, &QAbstractItemModel::modelReset, &m, [this] { ++resets; });
    }
    int changed = 0;
    int whole_grid = 0;
    int resets = 0;
};

// The pairs are row and column, in that order. The result is copy_cells' own, and callers assert
// it, since a failed copy would leave an older block on the clipboard for the paste to use.
bool copy(Grid& g, const std::vector<std::pair<int, int>>& positions) {
    return g.model->copy_cells(cells(*g.model, positions));
}

// The row and column name the top-left target cell. The shape is the selection's size as rows,
// then columns: std::pair(3, 2) is three rows by two columns. Without it no selection size is
// handed on.
bool paste(Grid& g, int row, int column, std::optional<std::pair<int, int>> shape = std::nullopt) {
    return g.model->paste_cells(g.model->index(row, column), shape);
}

// The column of t1's station rows.
std::vector<std::pair<int, int>> station_column(int column) {
    std::vector<std::pair<int, int>> out;
    // Both ends are included, and the loop counts through the row constants, so the station rows
    // must be numbered without a gap from kA to kF.
    for (int r = kA; r <= kF; ++r)
        out.emplace_back(r, column);
    return out;
}

// Columns 0 and 1 hold t1 and t2, so column 2 is the first placeholder. Pasting a whole station
// column there must give that placeholder times and tracks under the id it already has, instead of
// creating a new train.
TEST(ClipboardPaste, InsideOneGridAPlaceholderColumnBecomesATrain) {
    Grid g(two_trains());
    g.show();
    Counts counts(*g.model);
    const Json before = g.project->to_dict();
    ASSERT_TRUE(copy(g, station_column(0)));
    // Read before the paste, because the first check afterwards is that the column still has this
    // id.
    const std::string target = g.id_at(2);
    ASSERT_TRUE(paste(g, kA, 2));

    EXPECT_EQ(g.id_at(2), target);
    EXPECT_EQ(g.time(target, pA, "departure_time"), "08:00:00");
    EXPECT_EQ(g.time(target, pB, "arrival_time"), "08:10:00");
    EXPECT_EQ(g.time(target, pC, "arrival_time"), "08:20:00");
    EXPECT_EQ(g.time(target, pDEnd, "arrival_time"), "08:30:00");
    EXPECT_EQ(g.stop_at(target, pA)->at("track_id"), "1") << "the same station brings its track";
    EXPECT_EQ(g.stop_at(target, pDEnd)->at("track_id"), "d1");
    // The grid starts with 2 trains and 20 placeholders. One placeholder is used up here, so a
    // count of 20 means that another was added behind the rest.
    EXPECT_EQ(g.placeholders(), 20);
    // Many cells change, yet listeners get one refresh for the whole grid, and the history gets
    // one step for the whole paste.
    EXPECT_EQ(counts.whole_grid, 1);
    EXPECT_EQ(g.history.undo_stack().size(), 1u);
    expect_undo_redo(g, before, "inside one grid");
}

TEST(ClipboardPaste, AcrossRoutesStationsGetTheirOwnTracksAndAcrossDiagramsTheirOwnRecords) {
    Grid g(two_trains());
    g.show();
    // The copy is taken while r1 is on show. The block then has to carry its stations with it,
    // because the rows of r2 stand for other positions.
    ASSERT_TRUE(copy(g, {{kBArr, 0}, {kBDep, 0}, {kC, 0}}));

    // Route r2: A | B [着] (end of t1) | B [発] (start of t2) | C | D [着].
    g.show("r2");
    // Taken after show(), which can add placeholders to the diagram it shows. An earlier copy of
    // the document would differ from the state that undo returns to.
    const Json before = g.project->to_dict();
    const std::string same = g.id_at(0);
    // Row 8 is B's arrival in r2, so the three copied cells meet B's arrival, B's departure and C:
    // 08:10 lands on position 1, 08:12 on position 2 and 08:20 on position 3.
    ASSERT_TRUE(paste(g, 8, 0));
    EXPECT_EQ(g.time(same, 1, "arrival_time"), "08:10:00");
    EXPECT_EQ(g.time(same, 2, "departure_time"), "08:12:00");
    EXPECT_EQ(g.stop_at(same, 2)->at("track_id"), "b1");
    EXPECT_EQ(g.time(same, 3, "arrival_time"), "08:20:00") << "a single row stands for both times";
    expect_undo_redo(g, before, "across routes");

    const std::string shifted = g.id_at(1);
    // One row lower the block is shifted: B's arrival goes onto B's departure, B's departure onto
    // C, and C onto D. The times follow the rows. A track follows only where source and target are
    // the same station, which holds for the first of the three cells alone.
    ASSERT_TRUE(paste(g, 9, 1));
    EXPECT_EQ(g.stop_at(shifted, 2)->at("track_id"), "b1") << "from the same station, B's arrival";
    EXPECT_EQ(g.time(shifted, 4, "arrival_time"), "08:20:00");
    EXPECT_EQ(g.stop_at(shifted, 4)->at("track_id"), "d1") << "another station: the position's default track";

    // The car count belongs to the diagram: d2's record of t2 takes it, d1's stays.
    g.show("r1");
    ASSERT_TRUE(copy(g, {{kCars, 0}}));
    g.show("r1", "d2");
    // The column of t2 is looked up, not written as a number, because each diagram has its own
    // train order and t2 need not stand where it does in d1.
    ASSERT_TRUE(paste(g, kCars, g.column("t2")));
    EXPECT_EQ(g.d_train("t2")["car_count"], 4);
    EXPECT_TRUE(jsonutil::is_empty(jsonutil::find(*g.project->find_diagram_train("r1", "d1", "outbound", "t2"), "car_count")));
}

// The selection's shape can make a paste larger but never smaller. The first half spreads one cell
// over 3 by 2 cells; the second gives a block of two rows to a selection of one cell and still
// expects both rows.
TEST(ClipboardPaste, ABlockIsRepeatedOverALargerSelectionAndPastedWholeOverASmallerOne) {
    Grid g(two_trains());
    g.show();
    ASSERT_TRUE(copy(g, {{kA, 0}}));
    // The rows covered are B's arrival, B's departure and C, in columns 2 and 3, so one copied
    // 08:00:00 is written to six cells.
    ASSERT_TRUE(paste(g, kBArr, 2, std::pair(3, 2)));
    for (int c : {2, 3}) {
        EXPECT_EQ(g.time(g.id_at(c), pB, "arrival_time"), "08:00:00");
        EXPECT_EQ(g.time(g.id_at(c), pB, "departure_time"), "08:00:00");
        EXPECT_EQ(g.time(g.id_at(c), pC, "departure_time"), "08:00:00");
    }
    // Column 4 lies just right of the two selected columns and must stay empty. The second half of
    // the test also relies on that, since it pastes there.
    EXPECT_TRUE(g.time(g.id_at(4), pB, "arrival_time").is_null());

    ASSERT_TRUE(copy(g, {{kA, 0}, {kBArr, 0}}));
    ASSERT_TRUE(paste(g, kA, 4, std::pair(1, 1)));
    EXPECT_EQ(g.time(g.id_at(4), pA, "departure_time"), "08:00:00");
    EXPECT_EQ(g.time(g.id_at(4), pB, "arrival_time"), "08:10:00");
}

TEST(ClipboardPaste, ColumnsPastTheLastOneAddTrainsBehindThePlaceholders) {
    Grid g(two_trains());
    g.show();
    Counts counts(*g.model);
    const Json before = g.project->to_dict();
    // Column 2 is a placeholder, so the block is "101", "103" and an empty number. The empty one
    // still has a width, and therefore still gets a train.
    ASSERT_TRUE(copy(g, {{kNumber, 0}, {kNumber, 1}, {kNumber, 2}}));
    const int last = g.model->columnCount() - 1;
    ASSERT_EQ(last, 21);
    // Pasting three columns at column 21 covers 21, 22 and 23. The last placeholder takes the
    // first number and two trains are added behind it, which makes 24 columns of trains, followed
    // by a fresh set of 20 placeholders.
    ASSERT_TRUE(paste(g, kNumber, last));

    EXPECT_EQ(g.text(kNumber, 21), "101");
    EXPECT_EQ(g.text(kNumber, 22), "103");
    EXPECT_EQ(g.placeholders(), 20);
    EXPECT_EQ(g.model->columnCount(), 24 + 20) << "every placeholder up to the pasted ones became a train";
    EXPECT_EQ(counts.whole_grid, 1);
    EXPECT_GE(counts.resets, 1);
    // This refers to an entry of the undo stack, so it is read before expect_undo_redo starts
    // moving steps about. The first two events must be the additions of columns 22 and 23, ahead
    // of whatever writes into those trains.
    const EventList& step = g.history.undo_stack().back();
    ASSERT_GE(step.size(), 2u);
    EXPECT_TRUE(dynamic_cast<const AddTrainEvent*>(step[0].get()));
    EXPECT_TRUE(dynamic_cast<const AddTrainEvent*>(step[1].get()));
    const std::string added = g.id_at(22);
    expect_undo_redo(g, before, "appended trains");
    // expect_undo_redo leaves the paste redone, so one more undo is needed to look at the document
    // without the added trains.
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_FALSE(g.project->find_master_train("r1", "outbound", added)) << "the added trains go with the undo";
    EXPECT_EQ(g.d_train(g.id_at(21))["to_be_saved"], true) << "a placeholder that became a train stays one";
}

// A block whose values equal an empty train's changes no column it covers, yet
// its last column lies past the grid's end and so still adds a train.
TEST(ClipboardPaste, EmptyCellsPastTheLastColumnStillAddTheirTrain) {
    // These are header rows whose placeholder cells are empty. The block is two columns wide and
    // starts in the last column, so its first half changes nothing and its second half lies one
    // past the end.
    for (const Row row : {kNote, kNumber, kContinuing}) {
        SCOPED_TRACE(row);
        Grid g(two_trains());
        g.show();
        const Json before = g.project->to_dict();
        ASSERT_TRUE(copy(g, {{row, 2}, {row, 3}})) << "two placeholders' empty cells";
        const int columns = g.model->columnCount();
        ASSERT_TRUE(paste(g, row, columns - 1));

        EXPECT_GT(g.model->columnCount(), columns);
        ASSERT_EQ(g.history.undo_stack().size(), 1u);
        const EventList& step = g.history.undo_stack().back();
        // Exactly one event: the added train. Neither the unchanged last placeholder nor the empty
        // value written to the new train may leave an event of its own.
        ASSERT_EQ(step.size(), 1u);
        EXPECT_TRUE(dynamic_cast<const AddTrainEvent*>(step[0].get()));
        expect_undo_redo(g, before, "empty cells past the end");
    }
}

// A cell of the grid data, written by hand.
QByteArray block_of(const char* cells_json, const char* extra = "") {
    // The extra text goes in front of "grid" and has to end with a comma of its own. The cells
    // text is inserted unchecked, so a case can close the grid and go on with further members, as
    // in "[[...]], "grid": 5", to build repeated keys.
    return QByteArray("{") + extra + R"("grid": )" + cells_json + "}";
}

// Each refusal must return false, show exactly one critical message with the expected text, and
// leave both document and history alone. That only works if the whole block is checked before the
// first write.
TEST(ClipboardPaste, BadOrMisfittingDataIsRefusedBeforeAnythingChanges) {
    const QString bad = QStringLiteral("クリップボードのデータ形式が不正です。");
    const QString rows = QStringLiteral("貼り付け先の行範囲がテーブルの行数を超えています。");
    const char* note = R"({"kind": "note", "value": "x"})";
    const QByteArray two_notes = block_of((std::string("[[") + note + "], [" + note + "]]").c_str());
    const QByteArray three_notes = block_of((std::string("[[") + note + "], [" + note + "], [" + note + "]]").c_str());
    // 600 opening brackets matched by 600 closing ones, so the text is well-formed JSON and not
    // simply cut off.
    const QByteArray deep = block_of(("[[{\"kind\": \"note\", \"value\": " + std::string(600, '[') +
                                      std::string(600, ']') + "}]]").c_str());
    struct Case {
        const char* what;
        std::optional<QByteArray> data; // none: only text on the clipboard
        int row;
        QString message;
    };
    // The cases also fix the order of the checks. The ragged block holds notes but is pasted on
    // the number row, and still the format is reported, so the format is checked before the row
    // kinds. Placement then goes row by row: three notes from kContinuing meet a wrong kind in
    // their first row, and that is reported although the third row would be past the end. kNote is
    // the last row, so two notes there run out of rows.
    const std::vector<Case> cases = {
        {"no grid data", std::nullopt, kNote, QStringLiteral("クリップボードに貼り付け可能な時刻表データがありません。")},
        {"no JSON", QByteArray("grid"), kNote, bad},
        {"invalid UTF-8", block_of("[[{\"kind\": \"note\", \"value\": \"\xff\"}]]"), kNote, bad},
        {"a list", QByteArray("[1]"), kNote, bad},
        {"too deep", deep, kNote, bad},
        {"row count", block_of(("[[" + std::string(note) + "]]").c_str(), R"("num_rows": 2, )"), kNote, bad},
        {"column count as text", block_of(("[[" + std::string(note) + "]]").c_str(), R"("num_cols": "1", )"), kNote, bad},
        {"ragged rows", block_of(("[[" + std::string(note) + ", " + note + "], [" + note + "]]").c_str()), kNumber, bad},
        {"no object", block_of("[[1]]"), kNote, bad},
        {"unknown kind", block_of(R"([[{"kind": "colour"}]])"), kNote, bad},
        {"number as list", block_of(R"([[{"kind": "train_number", "value": []}]])"), kNumber, bad},
        {"broken count", block_of(R"([[{"kind": "car_count", "value": 2.5}]])"), kCars, bad},
        {"huge count", block_of(R"([[{"kind": "car_count", "value": 1e30}]])"), kCars, bad},
        {"stop type", block_of(R"([[{"kind": "station_time", "value": null, "stop_type": 2}]])"), kA, bad},
        {"time as number", block_of(R"([[{"kind": "station_time", "value": 800}]])"), kA, bad},
        {"track on a header", block_of(R"([[{"kind": "note", "value": "", "track_id": "1"}]])"), kNote, bad},
        {"train ids", block_of(("[[" + std::string(note) + "]]").c_str(), R"("train_ids": [5], )"), kNote, bad},
        {"below the last row", two_notes, kNote, rows},
        {"header onto a station row", block_of(R"([[{"kind": "train_number", "value": "1"}]])"), kA,
         QStringLiteral("異なる種類の行にデータを貼り付けることはできません。（train_number → station_time）")},
        {"the kind of the first row before the range of the third", three_notes, kContinuing,
         QStringLiteral("異なる種類の行にデータを貼り付けることはできません。（note → subsequent_trains）")},
    };
    for (const Case& c : cases) {
        Grid g(two_trains());
        g.show();
        const Json before = g.project->to_dict();
        if (c.data) {
            put_grid_data(*c.data);
        } else {
            // setText replaces the whole clipboard content, so grid data left by an earlier case
            // or test cannot be found by this one.
            QGuiApplication::clipboard()->setText(QStringLiteral("101"));
        }
        // Made anew for each case, before the paste, so that the message count starts from zero.
        MessageRecorder messages;
        EXPECT_FALSE(paste(g, c.row, 0)) << c.what;
        ASSERT_EQ(messages.messages.size(), 1u) << c.what;
        EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Critical) << c.what;
        EXPECT_EQ(messages.messages[0].title, "貼り付けエラー") << c.what;
        EXPECT_EQ(messages.messages[0].text, c.message) << c.what;
        EXPECT_TRUE(jsonutil::equal_by_value(g.project->to_dict(), before)) << c.what;
        EXPECT_TRUE(g.history.undo_stack().empty()) << c.what;
    }

    Grid g(two_trains());
    g.show();
    MessageRecorder messages;
    // A grid without rows, a row without cells, and no grid at all count as nothing to paste. The
    // result is false as with an error, but no message appears. One Grid serves all three, since
    // none of them changes it.
    for (const char* empty : {R"({"grid": []})", R"({"grid": [[]]})", R"({"version": "1.0"})"}) {
        put_grid_data(empty);
        EXPECT_FALSE(paste(g, kNote, 0)) << empty;
    }
    EXPECT_TRUE(messages.messages.empty()) << "an empty block is no error";
}

// The block is read as its document tree would be: members in any order, a
// repeated key with its last value, unknown members (a "grid" among them)
// ignored at every level, and text that only the library's reader takes
// read from the start once, not appended to what the quicker reader read.
TEST(ClipboardPaste, GridDataReadsAsItsTreeWhateverTheOrderRepeatsOrUnknownMembers) {
    // The members of a good station cell without its kind and row_info. The cases put those before
    // or after it to vary the order.
    const char* time_cell = R"("value": "10:00:00", "track_id": null, "stop_type": 1)";
    auto station = [&](const std::string& members) {
        return block_of(("[[{\"kind\": \"station_time\", " + members + "}]]").c_str());
    };
    struct Case {
        const char* what;
        QByteArray data;
        int row;
        Json note, time; // t1's afterwards; null: refused
    };
    // What t1 has before the paste, as is 08:20:00 at C. Each case checks the note and the time
    // together, so a paste into one is also shown to leave the other alone.
    const Json old_note = "上り\n注意";
    // In each pair of repeated keys the last one decides, even against a good first one: "grid": 5
    // followed by a valid grid is pasted, and the reverse order is refused. In the final case
    // 1e-400 is too small for a double, and num_rows and num_cols are both 1, so cells kept from a
    // first, abandoned reading would contradict the counts and get the block refused.
    const std::vector<Case> cases = {
        {"value before kind", block_of(R"([[{"value": "y", "kind": "note"}]])"), kNote, "y", "08:20:00"},
        {"value twice", block_of(R"([[{"kind": "note", "value": [1], "value": "y"}]])"), kNote, "y", "08:20:00"},
        {"kind twice, a note last", block_of(R"([[{"kind": "station_time", "value": "y", "kind": "note"}]])"), kNote,
         "y", "08:20:00"},
        {"kind twice, no kind last", block_of(R"([[{"kind": "note", "value": "y", "kind": "colour"}]])"), kNote,
         nullptr, nullptr},
        {"a bad grid, then a good one", block_of(R"(5, "grid": [[{"kind": "note", "value": "y"}]])"), kNote, "y",
         "08:20:00"},
        {"a good grid, then a bad one", block_of(R"([[{"kind": "note", "value": "y"}]], "grid": 5)"), kNote,
         nullptr, nullptr},
        {"counts repeated", block_of(R"([[{"kind": "note", "value": "y"}]])", R"("num_rows": 7, "num_rows": 1, )"),
         kNote, "y", "08:20:00"},
        {"unknown members holding a grid and kinds",
         block_of(R"([[{"kind": "note", "more": [{"kind": 1}, {"grid": 2}], "value": "y"}]], "x": {"grid": 3})",
                  R"("y": [[{"kind": "colour"}]], )"),
         kNote, "y", "08:20:00"},
        {"row info after the value, unknown members in it",
         station(std::string(time_cell) + R"(, "row_info": {"more": {"station_id": 5}, "station_id": "C"})"), kC,
         old_note, "10:00:00"},
        {"row info twice, the first one bad",
         station(std::string(R"("row_info": {"station_id": 5}, "row_info": {"station_id": "C"}, )") + time_cell), kC,
         old_note, "10:00:00"},
        {"row info twice, the last one bad",
         station(std::string(R"("row_info": {"station_id": "C"}, "row_info": [], )") + time_cell), kC, nullptr,
         nullptr},
        {"station id twice, a bad one last",
         station(std::string(R"("row_info": {"station_id": "C", "station_id": 5}, )") + time_cell), kC, nullptr,
         nullptr},
        {"stop type twice, a good one last", station(R"("stop_type": 2, "value": "10:00:00", "stop_type": 1)"), kC,
         old_note, "10:00:00"},
        {"a number only the library reads",
         block_of(R"([[{"kind": "note", "value": "y", "tiny": 1e-400}]])", R"("num_rows": 1, "num_cols": 1, )"),
         kNote, "y", "08:20:00"},
    };
    for (const Case& c : cases) {
        Grid g(two_trains());
        g.show();
        put_grid_data(c.data);
        MessageRecorder messages;
        // A null note in the table marks a refusal. The paste result, the number of messages and
        // the expected values all follow from it.
        const bool refused = c.note.is_null();
        EXPECT_EQ(paste(g, c.row, 0), !refused) << c.what;
        ASSERT_EQ(messages.messages.size(), refused ? 1u : 0u) << c.what;
        if (refused)
            EXPECT_EQ(messages.messages[0].text, QStringLiteral("クリップボードのデータ形式が不正です。")) << c.what;
        EXPECT_EQ(g.master("t1")["note"], refused ? old_note : c.note) << c.what;
        EXPECT_EQ(g.time("t1", pC, "departure_time"), refused ? Json("08:20:00") : c.time) << c.what;
    }
}

// A project of another program instance: other ids for the same types and
// operations, a diagram and a route that this project lacks.
Json other_project() {
    // Built to hold one thing of each sort that two_trains() lacks, next to a match for most of
    // them: type "qq", operation Z9, diagram d9 and the train "gone". Ids differ where a match
    // must be found by name or number.
    Json file = network();
    Json& entities = file["entities"];
    entities["train_types"] = Json::parse(R"([
        {"train_type_id": "zz", "train_type_name": "各停", "train_type_short_name": "普"},
        {"train_type_id": "qq", "train_type_name": "特急", "train_type_short_name": "特"}])");
    entities["diagrams"] = Json::parse(R"([
        {"diagram_id": "d1", "diagram_name": "平日", "diagram_initial": "平",
         "operations": {"opX": {"operation_number": "B7"}, "opY": {"operation_number": "Z9"}}},
        {"diagram_id": "d9", "diagram_name": "特日", "diagram_initial": "特"}])");
    // The diagrams were replaced above, so each route needs an entry for both d1 and d9 before
    // trains can be added to them.
    for (Json& route : entities["routes"])
        route["trains_by_diagram"] = Json::parse(R"({"d1": {"outbound_trains": [], "inbound_trains": []},
                                                     "d9": {"outbound_trains": [], "inbound_trains": []}})");
    add_train(file, "r2", "outbound", "gone", master_train({}, "9"), {"d1"});
    // This train has a known and an unknown partner in each list: d1 and d9, B7 and Z9, and links
    // to b2, which is copied with it, and to "gone", which is not.
    add_train(file, "r1", "outbound", "b1", master_train({stop("s1", "e_a", nullptr, "10:00:00")}, "501", "zz"),
              {"d1", "d9"},
              Json::parse(R"({"operations": [{"operation_id": "opX"}, {"operation_id": "opY"}],
                             "subsequent_trains": [{"route_id": "r1", "direction": "outbound", "train_id": "b2"},
                                                   {"route_id": "r2", "direction": "outbound", "train_id": "gone"}]})"));
    add_train(file, "r1", "outbound", "b2", master_train({}, "503", "qq"), {"d1"});
    return file;
}

TEST(ClipboardPaste, AnotherProjectsBlockFindsLocalValuesAndNamesWhatItSkipped) {
    {
        // The other project lives only in this scope. By the time of the paste it is destroyed, so
        // whatever is needed to find local values has to be in the clipboard block itself.
        Grid other(other_project());
        other.show();
        std::vector<std::pair<int, int>> whole;
        for (int r = 0; r < other.model->rowCount(); ++r)
            for (int c : {0, 1})
                whole.emplace_back(r, c);
        ASSERT_TRUE(copy(other, whole));
    }
    Grid g(two_trains());
    g.show();
    const Json before = g.project->to_dict();
    MessageRecorder messages;
    std::size_t steps_at_notice = 0;
    // This hook fills the recorder's list itself so that it can note the undo stack's size at the
    // very moment the message appears. It refers to locals of this test and must not be called
    // after they are gone.
    message_hooks::set_message_hook([&](message_hooks::Icon icon, QObject*, const QString& title, const QString& text) {
        steps_at_notice = g.history.undo_stack().size();
        messages.messages.push_back({icon, title, text});
    });
    ASSERT_TRUE(paste(g, 0, 2));
    const std::string first = g.id_at(2), second = g.id_at(3);

    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Information);
    EXPECT_EQ(messages.messages[0].title, "貼り付けのスキップ");
    EXPECT_EQ(messages.messages[0].text,
              "現在編集中のデータに登録されていない運転日、運用番号、連続する列車、種別・愛称の貼り付けをスキップしました");
    EXPECT_EQ(steps_at_notice, 1u) << "the notice comes after the paste is recorded";

    EXPECT_EQ(g.master(first)["train_type_id"], "tx") << "found by its short name";
    // An unknown type is stored as null. Keeping "qq" would leave a reference to a type that this
    // project does not have.
    EXPECT_EQ(g.master(second)["train_type_id"], nullptr);
    EXPECT_EQ(g.d_train(first)["operations"], Json::parse(R"([{"operation_id": "op2"}])")) << "found by its number";
    EXPECT_EQ(g.master(first)["_diagram_ids"], Json::parse(R"(["d1"])"));
    EXPECT_EQ(g.d_train(first)["subsequent_trains"], Json::array({make_train_ref("r1", "outbound", second)}))
        << "a link inside the block follows the block";
    // Links are kept at both ends: the continuing train must name the first one as preceding. The
    // lookup from operations to trains, checked next, has to follow the pasted list in the same
    // way.
    EXPECT_EQ(canonical(g.master(second)["_preceding_trains"]), canonical(Json::array({make_train_ref("r1", "outbound", first)})));
    EXPECT_EQ(canonical(g.project->operation_train_lookup.to_json()["d1"]["op2"]),
              canonical(Json::array({make_train_ref("r1", "outbound", first)})));
    expect_undo_redo(g, before, "another project");
}

TEST(ClipboardPaste, OperatingDaysAddAndRemoveDiagramTrains) {
    Grid g(two_trains());
    g.show("r1", "d2"); // d2 gets its placeholders
    g.show();
    const Json before = g.project->to_dict();
    ASSERT_TRUE(copy(g, {{kDays, 1}}));
    // t2 runs in d1 and d2, t1 in d1 alone. Pasting t2's days therefore adds a d2 record for t1
    // and puts it into d2's order, behind t2.
    ASSERT_TRUE(paste(g, kDays, 0));
    EXPECT_EQ(g.master("t1")["_diagram_ids"], Json::parse(R"(["d1", "d2"])"));
    const Json& d2_order = g.project->routes["r1"]["trains_by_diagram"]["d2"]["outbound_trains_order"];
    ASSERT_GE(d2_order.size(), 2u);
    EXPECT_EQ(d2_order[0], "t2");
    EXPECT_EQ(d2_order[1], "t1") << "before the placeholders of d2";
    EXPECT_EQ(g.text(kDays, 0), "(毎日)");
    expect_undo_redo(g, before, "added to a diagram");

}

TEST(ClipboardPaste, OperatingDaysWithoutADiagramTakeTheTrainOutOfIt) {
    Grid g(two_trains());
    g.show();
    const Json before = g.project->to_dict();
    ASSERT_TRUE(copy(g, {{kDays, 0}}));
    // The opposite way: t1's days name only d1, so t2 loses its d2 record while its master data
    // stays.
    ASSERT_TRUE(paste(g, kDays, 1));
    EXPECT_EQ(g.master("t2")["_diagram_ids"], Json::parse(R"(["d1"])"));
    EXPECT_FALSE(g.project->find_diagram_train("r1", "d2", "outbound", "t2"));
    expect_undo_redo(g, before, "taken out of a diagram");
}

TEST(ClipboardPaste, AnOperationsCellWithoutOperationsClearsThemAndTheLookup) {
    Grid g(two_trains());
    g.show();
    const Json before = g.project->to_dict();
    ASSERT_TRUE(copy(g, {{kOps, 1}}));
    ASSERT_TRUE(paste(g, kOps, 0));
    EXPECT_EQ(g.d_train("t1")["operations"], Json::array());
    // The entry for op4 has to vanish from the lookup, not stay behind as an empty list. After the
    // extra undo below it must name t1 again.
    EXPECT_FALSE(jsonutil::find(g.project->operation_train_lookup.to_json()["d1"], "op4"));
    expect_undo_redo(g, before, "operations cleared");
    ASSERT_TRUE(g.history.undo(*g.project));
    EXPECT_EQ(canonical(g.project->operation_train_lookup.to_json()["d1"]["op4"]),
              canonical(Json::array({make_train_ref("r1", "outbound", "t1")})));
}

TEST(ClipboardPaste, AnUnchangedBlockChangesNothingAndRefreshesNothing) {
    Grid g(two_trains());
    g.show();
    std::vector<std::pair<int, int>> whole;
    for (int r = 0; r < g.model->rowCount(); ++r)
        whole.emplace_back(r, 0);
    ASSERT_TRUE(copy(g, whole));
    // Created after the copy, so only signals caused by the paste are counted.
    Counts counts(*g.model);
    const Json before = g.project->to_dict();
    // False here means that nothing differed, not that the data was refused: the block is t1's own
    // column pasted onto itself.
    EXPECT_FALSE(paste(g, 0, 0));
    EXPECT_TRUE(g.history.undo_stack().empty());
    EXPECT_EQ(counts.changed, 0);
    EXPECT_EQ(counts.resets, 0);
    EXPECT_TRUE(jsonutil::equal_by_value(g.project->to_dict(), before));
    EXPECT_EQ(g.d_train("t1")["operations"], Json::parse(R"([{"operation_id": "op4", "formation_is_reversed": true}])"))
        << "the same operations keep their reversed formation";

    // Onto another train the list is replaced, without the flag.
    ASSERT_TRUE(copy(g, {{kOps, 0}}));
    ASSERT_TRUE(paste(g, kOps, 1));
    EXPECT_EQ(g.d_train("t2")["operations"], Json::parse(R"([{"operation_id": "op4"}])"));
}

TEST(ClipboardPaste, TimesPastHour99SurviveAndOtherTextIsReadAsTyped) {
    // The left texts are put between quotes in JSON, so a backslash and n written here reach the
    // paste as a real line break. Hours may go past 99, 9:05 is filled up to 09:05:00, and minute
    // 60 makes the text no time at all.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"100:05:00", "100:05:00"}, {"123:59:59", "123:59:59"}, {"100:60:00", nullptr},
        {"25:00:00", "25:00:00"},   {"9:05", "09:05:00"},       {"noon", nullptr},
        // Read without the expression when it is digits and colons only, with
        // it otherwise, whose "$" lets one final line break through.
        {"1000:00:00", "1000:00:00"}, {"100:05:00\\n", "100:05:00\n"}, {"100:05:00\\r", nullptr},
    };
    for (const auto& [text, stored] : cases) {
        Grid g(two_trains());
        g.show();
        const std::string cell = std::string(R"([[{"kind": "station_time", "row_info": {"station_id": "C"}, "value": ")") +
                                 text + R"(", "track_id": null, "stop_type": 1}]])";
        put_grid_data(block_of(cell.c_str()));
        paste(g, kC, 0);
        // Text that is no time clears the 08:20:00 that t1 had. It is not refused as a whole,
        // unlike a JSON number in the same place.
        EXPECT_EQ(g.time("t1", pC, "departure_time"), stored) << text;
        EXPECT_EQ(g.time("t1", pC, "arrival_time"), stored) << text << ": a single row stands for both";
    }
}

// The document keeps a destination only as text: a number from outside data
// used to be stored as it came, and the saved file then no longer opened.
TEST(ClipboardPaste, ADestinationIsStoredAsTextWhateverTheDataGives) {
    // The left side is raw JSON, so 5 is a number and only the quoted entries are strings. Zero
    // becomes the text "0" and must not be taken for empty, while an empty string and null both
    // clear the destination.
    const std::vector<std::pair<const char*, Json>> cases = {
        {"5", "5"}, {"1.5", "1.5"}, {"0", "0"}, {"\"東京\"", "東京"}, {"\"\"", nullptr}, {"null", nullptr},
    };
    for (const auto& [value, stored] : cases) {
        Grid g(two_trains());
        g.show();
        const Json before = g.project->to_dict();
        const std::string cell = std::string(R"([[{"kind": "destination", "value": )") + value + "}]]";
        put_grid_data(block_of(cell.c_str()));
        EXPECT_TRUE(paste(g, kDest, 1)) << value;
        EXPECT_EQ(g.d_train("t2")["destination"], stored) << value;
        EXPECT_NO_THROW(validate_project_data(g.project->to_dict())) << value;
        // The new value, or the cleared one, must also go back and forth through the history.
        expect_undo_redo(g, before, value);
    }
}

} // namespace
