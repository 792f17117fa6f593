/*
 * Checks the lines and number labels drawn for trains, from the times in the project down to
 * single points. The chart tests share one path: build a route, add trains, call update_diagram
 * and compare the points of the TrainLineItem objects in rendered_trains, where a gap in a run
 * shows as a second item. x is 6 px a minute, so 05:05 lies at 1830, and y is that of the station
 * row the stop falls on. Later tests also call label_placement, DrawnTrains and TrainLineItem
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "diagram/train_items.h"
#include "diagram/train_lines.h"
#include "diagram/view.h"
#include "diagram_fixture.h"

namespace {

using namespace diagram_test;

// The route s1 (L1 A-C), s2 (L2 C-D), s3 (L3 E-F): s1 and s3 are not
// neighbours. At the default scales 05:00 lies at x 1800 and A, B, C, D at
// y 40, 140, 240, 440; E and F (after D) at 440 and 540.
QuorelProject route_project() {
    QuorelProject project = network();
    add_route(project, "r1",
              {segment("s1", "L1", "e1", "e3"), segment("s2", "L2", "f1", "f2"), segment("s3", "L3", "g1", "g2")});
    return project;
}

std::vector<std::vector<QPointF>> lines_of(const RenderedTrain& train) {
    std::vector<std::vector<QPointF>> lines;
    for (const TrainLineItem* item : train.path_items)
        lines.push_back(item->points());
    return lines;
}

// A stop gives up to two points, arrival then departure, at the height of its row. The line goes
// on while stops have times and rows the chart can reach from the last one; skipping a station or
// turning back does not break it.
TEST(TrainLines, RouteWalkBreaksWhereTheChartCannotFollow) {
    struct Case {
        const char* what;
        std::vector<Json> stops;
        std::vector<std::vector<QPointF>> lines;
    };
    // The untimed e2 breaks the second case, and e1, left as a single point, draws nothing. In the
    // fourth, s1 and s3 are both on the chart, yet no line may cross from 240 to 440 between them.
    // Among the odd time forms a fourth part is ignored, seconds may be left out, 05:0x:00 counts
    // as no time, and 5:5:5:55 is 05:05:05, which is 5 seconds or 0.5 px past 1830.
    const std::vector<Case> cases = {
        {"through the junction with a dwell at it",
         {stop("s1", "e1", "", "05:00:00"), stop("s1", "e2", "05:05:00", "05:05:00"), stop("s1", "e3", "05:10:00", ""),
          stop("s2", "f1", "", "05:12:00"), stop("s2", "f2", "05:20:00", "")},
         {{{1800, 40}, {1830, 140}, {1860, 240}, {1872, 240}, {1920, 440}}}},
        {"an untimed stop",
         {stop("s1", "e1", "", "05:00:00"), stop("s1", "e2", "", ""), stop("s1", "e3", "05:10:00", ""),
          stop("s2", "f1", "", "05:12"), stop("s2", "f2", "05:20:00", "")},
         {{{1860, 240}, {1872, 240}, {1920, 440}}}},
        {"another route's stretch",
         {stop("s1", "e1", "", "05:00:00"), stop("s1", "e2", "05:05:00", "05:06:00"), stop("x9", "x1", "05:08:00", ""),
          stop("s1", "e3", "05:10:00", "05:11:00")},
         {{{1800, 40}, {1830, 140}, {1836, 140}}, {{1860, 240}, {1866, 240}}}},
        {"segments that are not neighbours",
         {stop("s1", "e2", "", "05:05:00"), stop("s1", "e3", "05:10:00", ""), stop("s3", "g1", "", "05:12:00"),
          stop("s3", "g2", "05:15:00", "")},
         {{{1830, 140}, {1860, 240}}, {{1872, 440}, {1890, 540}}}},
        {"a dwell alone, equal times add one point",
         {stop("s1", "e2", "05:05:00", "05:07:30"), stop("s1", "e3", "", "")},
         {{{1830, 140}, {1845, 140}}}},
        {"times in other forms read as the shared reader reads them",
         {stop("s1", "e1", "", "05:00:00:99"), stop("s1", "e2", "05:05", "05:0x:00"), stop("s1", "e3", "5:5:5:55", "")},
         {{{1800, 40}, {1830, 140}, {1830.5, 240}}}},
        {"back and forth, skipping a station, twice over the junction",
         {stop("s1", "e1", "", "05:00:00"), stop("s1", "e3", "05:04:00", "05:05:00"), stop("s1", "e2", "", "05:06:00"),
          stop("s1", "e1", "05:07:00", "05:08:00"), stop("s1", "e2", "", "05:09:00"), stop("s1", "e3", "05:10:00", ""),
          stop("s2", "f1", "", "05:11:00"), stop("s2", "f2", "05:12:00", "05:13:00"), stop("s2", "f1", "05:14:00", ""),
          stop("s1", "e3", "", "05:15:00"), stop("s1", "e2", "", "05:16:00"), stop("s1", "e1", "05:17:00", "")},
         {{{1800, 40}, {1824, 240}, {1830, 240}, {1836, 140}, {1842, 40}, {1848, 40}, {1854, 140}, {1860, 240},
           {1866, 240}, {1872, 440}, {1878, 440}, {1884, 240}, {1890, 240}, {1896, 140}, {1902, 40}}}},
    };
    for (const Case& c : cases) {
        QuorelProject project = route_project();
        add_train(project, "r1", "outbound", "a", "101", c.stops);
        DiagramView view;
        view.update_diagram(project, "route", "r1", "d1");
        const auto& trains = view.scene()->rendered_trains;
        ASSERT_EQ(trains.size(), 1u) << c.what;
        EXPECT_EQ(lines_of(trains[0]), c.lines) << c.what;
    }
}

// Entry ids of many lengths that differ from their neighbour row in one
// place only: the stop must land on its own row, never on the neighbour's.
TEST(TrainLines, EntryIdsThatDifferInOnePlace) {
    struct Case {
        const char* what;
        std::string shown;  // the row after "x", which the walk compares first
        std::string own;    // the stop's own row, after it
    };
    const std::vector<Case> cases = {
        {"short", "abc1", "abc2"},
        {"eight, first byte", "abcdefgh", "Xbcdefgh"},
        {"twelve, last byte", "abcdefghijkl", "abcdefghijkX"},
        {"sixteen, the middle", "abcdefgh12345678", "abcdefgX12345678"},
        {"sixteen, last byte", "abcdefgh12345678", "abcdefgh1234567X"},
        {"seventeen, a byte no word of eight covers from either end", "abcdefgh-12345678", "abcdefghX12345678"},
        {"long", "abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyZ"},
    };
    for (const Case& c : cases) {
        QuorelProject project;
        Json entries = Json::array();
        // The rows lie at 40, 140 and 240, so a stop taken for its neighbour would draw to y 140
        // instead of 240. The first pair names its type so that the bare braces after it can
        // follow.
        for (const auto& [id, time] : {std::pair<std::string, int>{"x", 0}, {c.shown, 300}, {c.own, 600}})
            entries.push_back({{"station_entry_id", id}, {"station_id", "A"}, {"absolute_standard_running_time", time}});
        project.lines["L1"] = {{"line_id", "L1"}, {"station_entries", std::move(entries)}};
        project.lines_order = Json::array({"L1"});
        add_route(project, "r1", {segment("s1", "L1", "x", c.own.c_str())});
        add_train(project, "r1", "outbound", "a", "101",
                  {stop("s1", "x", "", "05:00:00"), stop("s1", c.own.c_str(), "05:10:00", "")});
        DiagramView view;
        view.update_diagram(project, "route", "r1", "d1");
        const auto& trains = view.scene()->rendered_trains;
        ASSERT_EQ(trains.size(), 1u) << c.what;
        EXPECT_EQ(lines_of(trains[0]), (std::vector<std::vector<QPointF>>{{{1800, 40}, {1860, 240}}})) << c.what;
    }
}

// Having a record and having a line are separate things. A train without stops keeps an empty
// record in line mode and is dropped in route mode, while a train whose stops are untimed stays in
// both.
TEST(TrainLines, LineWalkAndWhichTrainsGetARecord) {
    QuorelProject project = route_project();
    // A second route on L1 only, after r1 in the order.
    add_route(project, "r2", {segment("u1", "L2", "f2", "f1"), segment("u2", "L1", "e3", "e1")});
    add_train(project, "r1", "outbound", "a", "101",
              {stop("s1", "e1", "", "05:00:00"), stop("s1", "e3", "05:10:00", "05:12:00"),
               stop("s2", "f2", "05:20:00", "")});
    add_train(project, "r1", "outbound", "nostops", "102", {});
    add_train(project, "r1", "inbound", "untimed", "103", {stop("s1", "e3", "", ""), stop("s1", "e1", "", "")});
    add_train(project, "r2", "outbound", "b", "201",
              {stop("u1", "f2", "", "06:00:00"), stop("u1", "f1", "06:10:00", ""), stop("u2", "e3", "", "06:11:00"),
               stop("u2", "e1", "06:21:00", "")});
    // Placeholders, trains without master and other diagrams are never drawn.
    project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["blank"] = {{"to_be_saved", false}};
    // A full master with a timed stop, so that the to_be_saved flag in the diagram alone keeps
    // blank out.
    project.routes["r1"]["outbound_trains"]["blank"] = {{"stops", Json::array({stop("s1", "e1", "", "05:00")})}};
    project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"]["orphan"] = Json::object();

    DiagramView view;
    view.update_diagram(project, "L1", std::nullopt, "d1");
    const auto& line_trains = view.scene()->rendered_trains;
    ASSERT_EQ(line_trains.size(), 4u);
    EXPECT_EQ(line_trains[0].train_number, "101");
    // The line ends with the dwell at C: f2 lies on L2 and has no row here.
    EXPECT_EQ(lines_of(line_trains[0]), (std::vector<std::vector<QPointF>>{{{1800, 40}, {1860, 240}, {1872, 240}}}));
    EXPECT_EQ(line_trains[1].train_number, "102") << "line mode keeps a train without stops";
    EXPECT_TRUE(line_trains[1].path_items.empty());
    EXPECT_EQ(line_trains[1].p0, QPointF(0, 0));
    EXPECT_EQ(line_trains[1].text_item, nullptr);
    EXPECT_EQ(line_trains[2].train_number, "103");
    EXPECT_EQ(line_trains[2].sort_key, 0);
    // Train b shows its L1 part alone, from the departure at C at 06:11, 371 x 6 = 2226.
    EXPECT_EQ(lines_of(line_trains[3]), (std::vector<std::vector<QPointF>>{{{2226, 240}, {2286, 40}}}));

    view.update_diagram(project, "route", "r1", "d1");
    const auto& route_trains = view.scene()->rendered_trains;
    ASSERT_EQ(route_trains.size(), 2u) << "route mode drops the train without stops";
    EXPECT_EQ(route_trains[0].train_number, "101");
    EXPECT_EQ(route_trains[1].train_number, "103");
    EXPECT_TRUE(route_trains[1].path_items.empty());

    view.update_diagram(project, "route", "r1", std::nullopt);
    EXPECT_TRUE(view.scene()->rendered_trains.empty()) << "no diagram, no trains";
}

// Members in another order or of other kinds, and blocks that list their
// trains in another order than the route's masters.
TEST(TrainLines, StopMembersAndBlockOrder) {
    QuorelProject project = route_project();
    // departure_time comes first here and arrival_time is missing, so reading a stop may depend
    // neither on member order nor on all members being present.
    Json reordered = {{"departure_time", "05:05:00"}, {"stop_type", 1}, {"station_entry_id", "e2"},
                      {"track_id", "1"}, {"segment_id", "s1"}};
    Json numbered = stop("s1", "e3", "", "");
    // 18600 seconds would be 05:10, so reading the number as a time would give one unbroken line
    // through e3. Untimed, the stop leaves a gap between 1830 and 1872.
    numbered["arrival_time"] = 18600;  // only text is a time: the stop is untimed
    add_train(project, "r1", "outbound", "a", "101",
              {stop("s1", "e1", "", "05:00:00"), reordered, numbered, stop("s2", "f1", "", "05:12:00"),
               stop("s2", "f2", "05:20:00", "")});
    add_train(project, "r1", "outbound", "b", "102", {stop("s1", "e1", "", "06:00:00"), stop("s1", "e2", "06:05:00", "")});
    add_train(project, "r1", "outbound", "c", "103", {stop("s1", "e2", "", "07:00:00"), stop("s1", "e3", "07:05:00", "")});
    // The block: c, a train without master, a, b (masters: a, b, c).
    Json& block = project.routes["r1"]["trains_by_diagram"]["d1"]["outbound_trains"];
    // Empties the block that add_train filled, so that the order below is the one read.
    block = Json::object();
    for (const char* id : {"c", "nomaster", "a", "b"})
        block[id] = {{"train_id", id}};

    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");
    const auto& trains = view.scene()->rendered_trains;
    ASSERT_EQ(trains.size(), 3u);
    // The drawing order is that of the block, c, a, b, with nomaster passed over; neither the
    // masters' order nor the alphabet would put 103 first.
    EXPECT_EQ(trains[0].train_number, "103");
    EXPECT_EQ(lines_of(trains[0]), (std::vector<std::vector<QPointF>>{{{2520, 140}, {2550, 240}}}));
    EXPECT_EQ(trains[1].train_number, "101");
    EXPECT_EQ(lines_of(trains[1]),
              (std::vector<std::vector<QPointF>>{{{1800, 40}, {1830, 140}}, {{1872, 240}, {1920, 440}}}));
    EXPECT_EQ(trains[2].train_number, "102");
    EXPECT_EQ(lines_of(trains[2]), (std::vector<std::vector<QPointF>>{{{2160, 40}, {2190, 140}}}));
}

TEST(TrainLines, PensColoursAndRecordFields) {
    QuorelProject project = route_project();
    const std::vector<Json> run = {stop("s1", "e1", "", "05:00:00"), stop("s1", "e2", "05:04:00", "")};
    add_train(project, "r1", "outbound", "a", "A1", {stop("s1", "e1", "", ""), stop("s1", "e2", "05:04:00", "05:05"),
                                                     stop("s1", "e3", "05:09:00", "")},
              "t1");
    add_train(project, "r1", "outbound", "b", "B1", run, "t2");
    // An unknown type, no type and a type that sets no style must all fall back to the same solid
    // 1.2 px line in #333333.
    add_train(project, "r1", "outbound", "c", "C1", run, "missing");
    add_train(project, "r1", "outbound", "d", "D1", run);
    project.train_types["t3"] = {{"train_type_id", "t3"}};
    add_train(project, "r1", "outbound", "e", "E1", run, "t3");

    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");
    const auto& trains = view.scene()->rendered_trains;
    ASSERT_EQ(trains.size(), 5u);
    // color_text is the text as the project holds it and pen_color what is drawn. The second entry
    // is no valid colour, so its record keeps the text while pen and label use #333333.
    struct Expected {
        QString color_text;
        QColor pen_color;
        double width;
        Qt::PenStyle style;
    };
    const std::vector<Expected> expected = {
        {"#cc0000", QColor("#cc0000"), 1.8, Qt::DashLine},
        {"#ff0000' onclick='x", QColor("#333333"), 0.6, Qt::DotLine},
        {"#333333", QColor("#333333"), 1.2, Qt::SolidLine},
        {"#333333", QColor("#333333"), 1.2, Qt::SolidLine},
        {"#333333", QColor("#333333"), 1.2, Qt::SolidLine},
    };
    for (std::size_t i = 0; i < trains.size(); ++i) {
        EXPECT_EQ(trains[i].main_color, expected[i].color_text) << i;
        ASSERT_EQ(trains[i].path_items.size(), 1u);
        const QPen pen = trains[i].path_items[0]->pen();
        EXPECT_EQ(pen.color(), expected[i].pen_color) << i;
        EXPECT_DOUBLE_EQ(pen.widthF(), expected[i].width) << i;
        EXPECT_EQ(pen.style(), expected[i].style) << i;
        EXPECT_EQ(trains[i].path_items[0]->zValue(), 2);
        ASSERT_NE(trains[i].text_item, nullptr);
        EXPECT_EQ(trains[i].text_item->color(), expected[i].pen_color) << i;
        EXPECT_EQ(trains[i].text_item->zValue(), 3);
    }
    // The first stop has no time: the key is the second stop's departure.
    EXPECT_EQ(trains[0].sort_key, 5 * 3600 + 5 * 60);
    // The line starts at e2's arrival, 304 x 6 = 1824, although the sort key uses the departure a
    // minute later.
    EXPECT_EQ(trains[0].p0, QPointF(1824, 140));
    EXPECT_EQ(trains[1].sort_key, 5 * 3600);
    EXPECT_EQ(trains[0].text_item->text(), "A1");
    EXPECT_EQ(trains[0].text_item->rich_text(), "");
}

TEST(TrainLines, LabelAngleAndCorner) {
    struct Case {
        const char* what;
        std::vector<QPointF> points;
        double angle;
        QPointF corner;
    };
    // y grows downwards, so a line running down has a positive angle. From (1812, 40) to (1842,
    // 140) the run is 30 across and 100 down, and u is its unit vector.
    const double down = std::atan2(100.0, 30.0);
    const QPointF u(std::cos(down), std::sin(down));
    // Running down or level, the corner lies 4 px along the line from the first point, 4 px to the
    // side towards (u.y, -u.x) and 15 px right. For the level case u is (1, 0), which gives 1800 +
    // 4 + 15 = 1819 and 140 - 4 = 136. Running up, the side step goes towards the lower right, and
    // 25 px are taken off x instead of 15 added.
    const std::vector<Case> cases = {
        {"running down after a dwell", {{1800, 40}, {1812, 40}, {1842, 140}}, std::atan2(100.0, 42.0) * 180 / std::numbers::pi,
         {}},
        {"running down", {{1812, 40}, {1842, 140}}, down * 180 / std::numbers::pi,
         QPointF(1812, 40) + 4 * u + 4 * QPointF(u.y(), -u.x()) + QPointF(15, 0)},
        {"running up", {{1842, 140}, {1872, 40}}, -down * 180 / std::numbers::pi,
         QPointF(1842, 140) + 4 * QPointF(u.x(), -u.y()) + 4 * QPointF(u.y(), u.x()) - QPointF(25, 0)},
        {"level", {{1800, 140}, {1830, 140}}, 0, QPointF(1819, 136)},
    };
    for (const Case& c : cases) {
        // In the dwell case the angle is taken from the first point, (1800, 40), to (1842, 140):
        // 100 down over 42 across, not over the 30 of the last leg.
        const auto placement = label_placement(c.points);
        ASSERT_TRUE(placement) << c.what;
        // After a dwell the angle follows the running line, not the dwell.
        EXPECT_NEAR(placement->angle, c.angle, 1e-9) << c.what;
        // A null corner means that the case checks the angle alone. isNull holds for (0, 0), so a
        // case whose real corner is the origin would be skipped too.
        if (c.corner.isNull())
            continue;
        EXPECT_NEAR(placement->corner.x(), c.corner.x(), 1e-9) << c.what;
        EXPECT_NEAR(placement->corner.y(), c.corner.y(), 1e-9) << c.what;
    }
    // Two equal points give no direction, hence no placement.
    EXPECT_FALSE(label_placement({{5, 5}, {5, 5}}));

    // On the chart: the label item carries the placement.
    QuorelProject project = route_project();
    // From 05:07 to 05:12 the run goes from (1842, 140) to (1872, 40), the same points as in the
    // running-up case, so that case's corner serves again below.
    add_train(project, "r1", "inbound", "a", "202", {stop("s1", "e2", "", "05:07:00"), stop("s1", "e1", "05:12:00", "")});
    add_train(project, "r1", "inbound", "b", "", {stop("s1", "e2", "", "05:07:00"), stop("s1", "e1", "05:12:00", "")});
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");
    const TrainLabelItem* label = view.scene()->rendered_trains[0].text_item;
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->rotation(), -down * 180 / std::numbers::pi, 1e-9);
    EXPECT_NEAR(label->pos().x(), cases[2].corner.x(), 1e-9);
    EXPECT_NEAR(label->pos().y(), cases[2].corner.y(), 1e-9);
    EXPECT_EQ(view.scene()->rendered_trains[1].text_item, nullptr) << "no number, no label";
}

// The drawn trains of one update, then of another in the same storage: every
// reference finds its own record and no other, the first record under a
// reference stays, and nothing of the update before is found after.
TEST(DrawnTrains, FindsEachTrainOfEachUpdateOnly) {
    DrawnTrains drawn;
    // Refs that share route and id in the other direction, ids that share
    // prefixes, and enough of them to outgrow the first table.
    auto fill = [&](int from, int count) {
        std::vector<TrainRefKey> keys;
        for (int i = from; i < from + count; ++i)
            for (const char* route : {"r1", "r10"})
                for (bool inbound : {false, true})
                    keys.push_back({route, inbound, "train-" + std::to_string(i)});
        // Two routes and two directions make four keys per number, so the first round holds 600
        // and reserves room for 300.
        drawn.clear();
        drawn.reserve(keys.size() / 2);  // too little: the table grows while filled
        for (std::size_t k = 0; k < keys.size(); ++k)
            drawn.emplace(keys[k].view(), DrawnTrain{nullptr, static_cast<long long>(k), std::nullopt});
        // The first key once more, with -1: the lookup must still give 0, and the size must not
        // count it.
        drawn.emplace(keys.front().view(), DrawnTrain{nullptr, -1, std::nullopt});
        return keys;
    };
    // The second round is smaller, 160 keys after 600, and shares no id with the first, so an
    // entry left over from the first would show up in the search for train-0 below.
    for (const auto& [from, count] : {std::pair{0, 150}, std::pair{1000, 40}}) {
        const std::vector<TrainRefKey> keys = fill(from, count);
        ASSERT_EQ(drawn.size(), keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const DrawnTrain* found = drawn.find(keys[k].view());
            ASSERT_NE(found, nullptr) << keys[k].route_id << " " << keys[k].train_id;
            EXPECT_EQ(found->operation_sort_key, static_cast<long long>(k)) << "the first record stays";
        }
        EXPECT_EQ(drawn.find({"r1", false, "train-" + std::to_string(from + count)}), nullptr);
        EXPECT_EQ(drawn.find({"r2", false, "train-" + std::to_string(from)}), nullptr);
    }
    EXPECT_EQ(drawn.find({"r1", false, "train-0"}), nullptr) << "a train of the update before";
    drawn.clear();
    EXPECT_EQ(drawn.find({"r1", false, "train-1000"}), nullptr);
}

TEST(TrainLineItem, PaintsAndHitsOnlyNearItsSegments) {
    // The pen is 2 wide, so a hit lies within 1 px of a segment: (15, 10.9) is 0.9 from the level
    // one, (15, 11.2) is 1.2.
    TrainLineItem item({{0, 0}, {10, 10}, {20, 10}, {30, 40}}, QPen(Qt::black, 2));
    // The pair is the first point and the number of points needed for the x range. 12 to 18
    // touches the segment from (10, 10) to (20, 10), which is points 1 and 2; a count of 0 means
    // that nothing lies in the range.
    EXPECT_EQ(item.span_for(12, 18), (std::pair<std::size_t, std::size_t>{1, 2}));
    EXPECT_EQ(item.span_for(-5, 0), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(item.span_for(31, 50).second, 0u);
    EXPECT_TRUE(item.contains({15, 10.9}));
    EXPECT_FALSE(item.contains({15, 11.2}));
    EXPECT_TRUE(item.contains({5, 5}));
    // (5, 8) is inside the item's bounding box but about 2.1 px from the diagonal, so the box
    // alone does not make a hit.
    EXPECT_FALSE(item.contains({5, 8}));
    EXPECT_TRUE(item.shape().contains(QPointF(25, 25)));
    EXPECT_FALSE(item.shape().contains(QPointF(25, 10)));

    // Times that run backwards: everything is painted and searched.
    TrainLineItem backwards({{0, 0}, {20, 0}, {10, 10}}, QPen(Qt::black, 1));
    // x goes 0, 20, 10 and is not in order, so a range cannot be cut out by x: even 100 to 200,
    // beyond all points, returns the three.
    EXPECT_EQ(backwards.span_for(100, 200), (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_TRUE(backwards.contains({15, 5}));
}

} // namespace
