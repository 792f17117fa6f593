/*
 * Tests the station timetable preview: which mode, target and tab it opens with, which departures
 * it lists and in what order, the destination initials, and the links to train previews. Trains
 * are added to a Builder, and the dialog is built on the resulting project. _collect_trains()
 * gives the departures for the current choice of widgets and _build_html() turns them into the
 * board, so the tests can check the two steps apart. The destination function is also called
 * directly and compared with what the board holds.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>

#include "common/dialog_hooks.h"
#include "core/project.h"
#include "preview_fixture.h"
#include "previews/station_timetable.h"
#include "previews/train_detail.h"
#include "test_support.h"

namespace {

using preview_fixture::Builder;
using preview_fixture::stop;
using preview_fixture::TrainSpec;
using test_support::parse;

// A train of R1 (or another route) that departs X at `time`.
void at_x(Builder& b, const std::string& id, const std::string& number, const char* time,
          const std::string& type = "tL", const std::string& direction = "outbound", const std::string& route = "R1") {
    TrainSpec spec;
    spec.route_id = route;
    spec.direction = direction;
    spec.train_id = id;
    spec.master["train_number"] = number;
    spec.master["train_type_id"] = type;
    // R1 passes X on s2; any other route is taken to be R2, which passes it on s3. Both segments
    // lie on L2, so the entry ids are the same.
    const char* segment = route == "R1" ? "s2" : "s3";
    // The run ends at Y whatever the direction, so these trains show 山 as their destination.
    spec.master["stops"] = Json::array({stop(segment, "eX", "", time), stop(segment, "eY", "23:59:00", "")});
    b.train(std::move(spec));
}

// Gives texts such as "t502@05:02:00", so a comparison covers the order, the train and the stored
// time text at once.
std::vector<std::string> listed(const std::vector<StationTimetablePreviewDialog::Departure>& departures) {
    std::vector<std::string> out;
    for (const auto& d : departures)
        out.push_back(d.key.train_id + "@" + d.time_text.toStdString());
    return out;
}

// Hour, departure text and background of each row of the board.
std::vector<std::vector<std::string>> board_rows(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    std::vector<std::vector<std::string>> rows;
    QTextCursor cursor(&doc);
    // Looks for the first block that lies inside a table, reads that table row by row and stops,
    // since the following blocks belong to the same table. Html without a table gives no rows.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        cursor.setPosition(b.position());
        if (QTextTable* t = cursor.currentTable()) {
            for (int r = 0; r < t->rows(); ++r) {
                const QTextTableCell hour = t->cellAt(r, 0), trains = t->cellAt(r, 1);
                // Only the first block of each cell is read, which suffices as long as a cell
                // holds a single paragraph.
                rows.push_back({QTextCursor(hour.firstCursorPosition()).block().text().toStdString(),
                                QTextCursor(trains.firstCursorPosition()).block().text().toStdString(),
                                trains.format().background().color().name().toStdString()});
            }
            break;
        }
    }
    return rows;
}

TEST(StationBoardOpening, ModeTargetAndTab) {
    Builder b;
    // L3 and Z are on no route, which makes Z the station that can be shown by line only. The
    // empty line name is for the last check of this test.
    b.data["entities"]["lines"].push_back(parse(R"({"line_id": "L3", "line_name": "", "station_entries": [
        {"station_entry_id": "eZ", "station_id": "Z"}]})"));
    b.station("Z") = parse(R"({"station_id": "Z", "station_name": "Z駅"})");
    auto project = b.build();
    struct Case {
        const char* station;
        std::optional<std::string> route;
        const char* direction;
        bool route_mode;
        std::vector<std::string> targets;
        int current;
        int tab;
    };
    // X lies on both routes through L2, so both are offered and the requested one is selected. Z
    // has no route and opens in line mode. W is unknown: route mode stays, the list is empty with
    // index -1, and the unknown direction "sideways" gives the first tab, like outbound.
    const Case cases[] = {
        {"X", "R1", "inbound", true, {"R1", "R2"}, 0, 1},
        {"X", "R2", "outbound", true, {"R1", "R2"}, 1, 0},
        {"A", "R2", "inbound", true, {"R1"}, 0, 1},  // A is not on R2: the first route
        {"Z", std::nullopt, "outbound", false, {"L3"}, 0, 0},
        {"W", std::nullopt, "sideways", true, {}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        StationTimetablePreviewDialog dialog(nullptr, *project, c.station, std::string("d1"), c.route, c.direction);
        EXPECT_EQ(dialog.radio_route->isChecked(), c.route_mode);
        EXPECT_EQ(dialog.radio_line->isChecked(), !c.route_mode);
        std::vector<std::string> targets;
        for (int i = 0; i < dialog.combo_target->count(); ++i)
            targets.push_back(dialog.combo_target->itemData(i).toString().toStdString());
        EXPECT_EQ(targets, c.targets);
        EXPECT_EQ(dialog.combo_target->currentIndex(), c.current);
        EXPECT_EQ(dialog.tab_bar->currentIndex(), c.tab);
        EXPECT_EQ(dialog.size(), QSize(720, 720));
    }
    // Diagram, route and direction are left out here, and the board must still open and say that
    // there are no trains.
    StationTimetablePreviewDialog nowhere(nullptr, *project, "W");
    EXPECT_EQ(nowhere.windowTitle(), "Wの時刻表") << "the id stands in for a missing name";
    EXPECT_EQ(nowhere.text_browser->toPlainText().trimmed(), "該当する列車はありません");
    StationTimetablePreviewDialog line(nullptr, *project, "Z");
    EXPECT_EQ(line.combo_target->itemText(0), "L3") << "the id stands in for a missing name";
}

TEST(StationBoardDepartures, HoursOrderAndBackgrounds) {
    Builder b;
    at_x(b, "t510", "10", "05:10:00");
    at_x(b, "t502", "20", "05:02:00");
    at_x(b, "t730", "30", "07:30:00");
    // The three trains share the minute 23:50. The seconds put same_a first despite its number 9;
    // same_c and same_b also share the seconds, and there number 1 goes before 2, against the
    // order of the ids and of the calls.
    at_x(b, "same_b", "2", "23:50:30");
    at_x(b, "same_a", "9", "23:50:00");
    at_x(b, "same_c", "1", "23:50:30");
    at_x(b, "t2405", "40", "24:05:00");
    // A time with four parts and a blank one cannot be read as a departure, so neither train is
    // listed.
    at_x(b, "bad", "50", "1:2:3:4");
    at_x(b, "blank", "51", "   ");
    at_x(b, "far", "60", "1000:00:00");  // no row for every hour up to 1000
    auto project = b.build();
    StationTimetablePreviewDialog dialog(nullptr, *project, "X", std::string("d1"), std::string("R1"));
    EXPECT_EQ(listed(dialog._collect_trains()),
              (std::vector<std::string>{"t502@05:02:00", "t510@05:10:00", "t730@07:30:00", "same_a@23:50:00",
                                        "same_c@23:50:30", "same_b@23:50:30", "t2405@24:05:00"}));
    // The rows run without gaps from the first to the last hour with a departure, here 5 to 24, so
    // hour 6 appears although it is empty. An entry is the minute followed by the destination
    // initial.
    std::vector<std::vector<std::string>> expected = {{"5", "02山\u00a0 10山", "#ffffff"},
                                                      {"6", "", "#ddeeff"},
                                                      {"7", "30山", "#ffffff"}};
    // Odd hours are white and even ones take d1's background #ddeeff. Hour 24 keeps its own row
    // instead of becoming 0.
    for (int h = 8; h <= 22; ++h)
        expected.push_back({std::to_string(h), "", h % 2 ? "#ffffff" : "#ddeeff"});
    expected.push_back({"23", "50山\u00a0 50山\u00a0 50山", "#ffffff"});
    expected.push_back({"24", "05山", "#ddeeff"});
    EXPECT_EQ(board_rows(dialog._build_html(dialog._collect_trains())), expected);
}

TEST(StationBoardDepartures, InServiceFilterPlaceholdersAndLoops) {
    Builder b;
    at_x(b, "local", "1", "06:00:00");
    // Type tD has no in-service flag, and the two trains below have an empty and an unknown type.
    // All three count as not in service and appear once the box is checked.
    at_x(b, "deadhead", "2", "06:10:00", "tD");
    at_x(b, "untyped", "3", "06:20:00", "");
    at_x(b, "unknown_type", "4", "06:30:00", "nope");
    TrainSpec loop;
    loop.train_id = "loop";
    loop.master = parse(R"({"train_number": "5", "train_type_id": "tL"})");
    // One train may leave X more than once. 07:00 and 07:30 are separate departures, while "
    // 07:30:00 " equals the second after trimming and is not listed again.
    loop.master["stops"] = Json::array({stop("s2", "eX", "", "07:00:00"), stop("s2", "eX", "", "07:30:00"),
                                        stop("s2", "eX", "", " 07:30:00 "), stop("s2", "eY", "08:00:00", "")});
    b.train(loop);
    at_x(b, "blank_column", "6", "06:40:00");
    auto project = b.build();
    // Set on the built project's diagram record. A train marked this way stays off the board in
    // both lists below, so the check box does not bring it back.
    project->find_diagram_train("R1", "d1", "outbound", "blank_column")->operator[]("to_be_saved") = false;
    StationTimetablePreviewDialog dialog(nullptr, *project, "X", std::string("d1"), std::string("R1"));
    EXPECT_EQ(listed(dialog._collect_trains()),
              (std::vector<std::string>{"local@06:00:00", "loop@07:00:00", "loop@07:30:00"}));
    dialog.chk_non_in_service->setChecked(true);
    EXPECT_EQ(listed(dialog._collect_trains()),
              (std::vector<std::string>{"local@06:00:00", "deadhead@06:10:00", "untyped@06:20:00",
                                        "unknown_type@06:30:00", "loop@07:00:00", "loop@07:30:00"}));
    // Among these departures only the deadhead train at 06:10 can bring the text 10 onto the
    // board, so finding it shows that the html was renewed without a further call.
    EXPECT_TRUE(dialog.text_browser->toPlainText().contains("10")) << "the board followed the check box";
}

TEST(StationBoardDepartures, LineModeFollowsTheLinesOrder) {
    // On L2 (Y, X, J) R1 runs J -> Y against the order, R2 runs Y -> J with it.
    Builder b;
    at_x(b, "r1_out", "1", "06:00:00", "tL", "outbound", "R1");
    at_x(b, "r1_in", "2", "06:10:00", "tL", "inbound", "R1");
    at_x(b, "r2_out", "3", "06:20:00", "tL", "outbound", "R2");
    at_x(b, "r2_in", "4", "06:30:00", "tL", "inbound", "R2");
    // A stop of another segment at X is not this segment's.
    TrainSpec other;
    other.train_id = "other_segment";
    other.master = parse(R"({"train_number": "5", "train_type_id": "tL"})");
    // The stop names X's entry but belongs to s1, which runs on L1. It must show up in neither
    // direction of L2.
    other.master["stops"] = Json::array({stop("s1", "eX", "", "06:40:00")});
    b.train(other);
    auto project = b.build();
    StationTimetablePreviewDialog dialog(nullptr, *project, "X", std::string("d1"));
    // X lies on routes, so the dialog opens in route mode and has to be switched. The target list
    // is then refilled with lines, and L2 is the selected one.
    dialog.radio_line->setChecked(true);
    ASSERT_EQ(dialog.combo_target->currentData().toString(), "L2");
    // The first tab holds the trains that run in the line's order Y, X, J: R1 inbound, as R1's
    // segment is laid out against the line, and R2 outbound. The second tab holds the opposite
    // two.
    EXPECT_EQ(listed(dialog._collect_trains()), (std::vector<std::string>{"r1_in@06:10:00", "r2_out@06:20:00"}));
    dialog.tab_bar->setCurrentIndex(1);
    EXPECT_EQ(listed(dialog._collect_trains()), (std::vector<std::string>{"r1_out@06:00:00", "r2_in@06:30:00"}));
    dialog.radio_route->setChecked(true);
    EXPECT_EQ(dialog.combo_target->currentData().toString(), "R1");
}

TEST(StationBoardDestination, InitialTable) {
    Builder b;
    // Stores a train under the given id; the diagram part is passed as JSON text because the cases
    // differ mainly in their destination and continuing trains.
    auto with = [&b](const std::string& id, const char* diagram_train, Json stops) {
        TrainSpec spec;
        spec.train_id = id;
        spec.master = parse(R"({"train_number": "1", "train_type_id": "tL"})");
        spec.master["stops"] = std::move(stops);
        spec.diagram_train = parse(diagram_train);
        b.train(spec);
    };
    const Json to_y = preview_fixture::r1_outbound_stops(6, 0);
    with("named", R"({"destination": "新大阪"})", to_y);
    // The first continuing train is followed, so the initial comes from named's destination 新大阪.
    // The second one, x, does not exist and must not matter.
    with("via", R"({"subsequent_trains": [{"route_id": "R1", "direction": "outbound", "train_id": "named"},
                                         {"route_id": "R1", "direction": "outbound", "train_id": "x"}]})", to_y);
    with("terminal", "{}", to_y);  // Y: empty initial, so the name's 山
    with("untimed_end", "{}", Json::array({stop("s1", "eA", "", "06:00:00"), stop("s1", "eJ1", "06:10:00", ""),
                                            stop("s2", "eJ2", "", "")}));
    // The two trains continue into each other. From cycle_a the walk reaches cycle_b, finds
    // cycle_a already met and uses cycle_b's own end at Y, which gives 山. From cycle_b it ends
    // with cycle_a at B, which gives 文.
    with("cycle_a", R"({"subsequent_trains": [{"route_id": "R1", "direction": "outbound", "train_id": "cycle_b"}]})",
         Json::array({stop("s1", "eA", "", "06:00:00"), stop("s1", "eB", "06:10:00", "")}));
    with("cycle_b", R"({"subsequent_trains": [{"route_id": "R1", "direction": "outbound", "train_id": "cycle_a"}]})",
         to_y);
    with("no_stops", "{}", Json::array());
    auto project = b.build();
    struct Case {
        const char* train;
        const char* initial;
    };
    const Case cases[] = {{"named", "新"}, {"via", "新"}, {"terminal", "山"}, {"untimed_end", "本"},
                          {"cycle_a", "山"}, {"cycle_b", "文"}, {"no_stops", ""}, {"gone", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(get_train_destination_char(*project, "R1", "outbound", c.train, "d1"), QString::fromUtf8(c.initial))
            << c.train;
    EXPECT_EQ(get_train_destination_char(*project, "R9", "outbound", "named", "d1"), "");
    // The board works the initials out with results kept between walks: the
    // same initials, cycles included.
    StationTimetablePreviewDialog board(nullptr, *project, "A", std::string("d1"), std::string("R1"));
    const auto departures = board._collect_trains();
    // All the trains added above except no_stops leave A at 06:00, which makes six.
    EXPECT_EQ(departures.size(), 6u);
    for (const auto& d : departures)
        EXPECT_EQ(d.destination, get_train_destination_char(*project, "R1", "outbound", d.key.train_id, "d1"))
            << d.key.train_id;
    // The set of trains already met is handed in with the train itself in it, so the walk ends at
    // once.
    std::set<TrainKey> visited{{"R1", "outbound", "named"}};
    EXPECT_EQ(get_train_destination_char(*project, "R1", "outbound", "named", "d1", &visited), "")
        << "a train met before gives nothing";
    EXPECT_EQ(get_train_destination_char(*project, "R1", "outbound", "named", "d2"), "山")
        << "d2 does not hold the train: its terminal";
}

TEST(StationBoardLinks, DepartureOpensThatTrainsPreview) {
    const std::string nasty = "<&>\"'";
    Builder b;
    at_x(b, "t" + nasty, "1", "06:00:00");
    b.data["entities"]["train_types"][0]["main_color"] = "\"><b>INJECTED</b>";
    b.diagram("d1")["background_color"] = "\"><b>INJECTED</b>";
    b.diagram("d1")["operations"] = Json::object();
    // The train ends at Y, so this becomes the initial printed on the board, where it must not be
    // read as the start of a tag.
    b.station("Y")["station_initial"] = "<";
    auto project = b.build();
    StationTimetablePreviewDialog dialog(nullptr, *project, "X", std::string("d1"), std::string("R1"));
    QTextDocument doc;
    doc.setHtml(dialog._build_html(dialog._collect_trains()));
    EXPECT_EQ(doc.toPlainText().trimmed(), "6\n00<") << "one row, the initial shown as typed";
    QString href;
    // A link is found through the character format of a text fragment, which holds the address
    // after entities are decoded. It can therefore be compared with the plain id.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                href = it.fragment().charFormat().anchorHref();
    EXPECT_EQ(href.toStdString(), "R1/outbound/t" + nasty);

    dialog_hooks::ScopedHooks scoped;
    std::vector<std::string> opened;
    dialog_hooks::hooks().exec_dialog = [&opened, &dialog](QDialog& d) {
        auto* preview = qobject_cast<TrainDetailPreviewDialog*>(&d);
        EXPECT_TRUE(preview);
        EXPECT_EQ(d.parentWidget(), &dialog);
        if (preview)
            opened.push_back(preview->route_id + "/" + preview->direction + "/" + preview->train_id);
        return int(QDialog::Rejected);
    };
    // The handler is called directly with the address read from the board, so the special
    // characters of the id must survive the way through QUrl and back.
    dialog._on_anchor_clicked(QUrl(href));
    // An address must have exactly three parts between slashes. Two parts, four parts, an empty
    // address and a bare fragment are ignored, so the list keeps its single entry.
    for (const char* other : {"R1/outbound", "R1/outbound/t/x", "", "#train_R1"})
        dialog._on_anchor_clicked(QUrl(other));
    EXPECT_EQ(opened, std::vector<std::string>{"R1/outbound/t" + nasty});
}

} // namespace
