/*
 * Checks the chart's frame without trains: the station rows, the name column beside them, the
 * background grid and the hour ruler. update_diagram lays out the rows and returns them as an
 * optional JSON list, which the tests hand on to update_stations, so both views share one set of y
 * values. An empty list means there is nothing to show, and no value at all means a station lacks
 * its running time. Rows lie at 40 px plus the running time in seconds times the vertical scale,
 * which is one third unless a test sets it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "diagram/scene.h"
#include "diagram/view.h"
#include "diagram_fixture.h"

namespace {

using namespace diagram_test;

struct Row {
    std::string entry;
    std::string segment;  // empty in line mode
    double y;
};

std::vector<Row> rows_of(const Json& items) {
    std::vector<Row> rows;
    // segment_id is JSON null in line mode, and reading a null as a string would throw, so it maps
    // to an empty text.
    for (const Json& item : items)
        rows.push_back({item["station_entry_id"].get<std::string>(),
                        item["segment_id"].is_null() ? std::string() : item["segment_id"].get<std::string>(),
                        item["y"].get<double>()});
    return rows;
}

// Names of the station column with their vertical centres.
std::vector<std::pair<QString, double>> names_of(const DiagramStationScene& scene) {
    std::vector<std::pair<QString, double>> names;
    for (auto* item : items_of<QGraphicsSimpleTextItem>(scene))
        names.emplace_back(item->text(), item->pos().y() + item->boundingRect().height() / 2);
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return names;
}

TEST(DiagramStations, RouteAndLineModeRowsAndTheirNames) {
    struct Case {
        const char* what;
        std::vector<Json> segments;
        std::string target;
        std::vector<Row> rows;
        std::vector<std::pair<QString, double>> names;
    };
    // In the first case e3 is at 600 s, so 40 + 600 / 3 = 240, and f1 starts the next segment at
    // that height. Both are station C, so one name serves two rows. In the second case C and E
    // share a height but not a station, and their names move 10 px apart each, to 230 and 250.
    // Segments left out take up no height: s1 still starts at 40. In line mode y counts from the
    // line's zero, so g1 at 120 s lies at 80.
    const std::vector<Case> cases = {
        {"two lines meeting at one station",
         {segment("s1", "L1", "e1", "e3"), segment("s2", "L2", "f1", "f2")},
         "route",
         {{"e1", "s1", 40}, {"e2", "s1", 140}, {"e3", "s1", 240}, {"f1", "s2", 240}, {"f2", "s2", 440}},
         {{"甲", 40}, {"乙", 140}, {"丙", 240}, {"丁", 440}}},
        {"a second segment starting elsewhere",
         {segment("s1", "L1", "e1", "e3"), segment("s3", "L3", "g1", "g2")},
         "route",
         {{"e1", "s1", 40}, {"e2", "s1", 140}, {"e3", "s1", 240}, {"g1", "s3", 240}, {"g2", "s3", 340}},
         {{"甲", 40}, {"乙", 140}, {"丙", 230}, {"戊", 250}, {"F", 340}}},
        {"a reversed segment",
         {segment("s1", "L1", "e3", "e1")},
         "route",
         {{"e3", "s1", 40}, {"e2", "s1", 140}, {"e1", "s1", 240}},
         {{"丙", 40}, {"乙", 140}, {"甲", 240}}},
        {"a deleted line and an end no longer on its line are left out",
         {segment("s0", "gone", "x1", "x2"), segment("s4", "L2", "f1", "e2"), segment("s1", "L1", "e2", "e3")},
         "route",
         {{"e2", "s1", 40}, {"e3", "s1", 140}},
         {{"乙", 40}, {"丙", 140}}},
        {"line mode, the first entry at 120 s",
         {},
         "L3",
         {{"g1", "", 80}, {"g2", "", 180}},
         {{"戊", 80}, {"F", 180}}},
    };
    for (const Case& c : cases) {
        QuorelProject project = network();
        add_route(project, "r1", c.segments);
        DiagramView body;
        DiagramStationView column;
        // The route id is passed in line mode too, where the target names the line and the route
        // has no say.
        const auto items = body.update_diagram(project, c.target, "r1", "d1");
        ASSERT_TRUE(items) << c.what;
        const std::vector<Row> rows = rows_of(*items);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].entry, c.rows[i].entry) << c.what << " " << i;
            EXPECT_EQ(rows[i].segment, c.rows[i].segment) << c.what << " " << i;
            EXPECT_DOUBLE_EQ(rows[i].y, c.rows[i].y) << c.what << " " << i;
        }
        column.update_stations(project, items);
        const auto names = names_of(*column.scene());
        ASSERT_EQ(names.size(), c.names.size()) << c.what;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(names[i].first, c.names[i].first) << c.what;
            EXPECT_NEAR(names[i].second, c.names[i].second, 0.5) << c.what;
        }
    }
}

TEST(DiagramStations, ItemKeysAndTheRightAlignedBoldMajorName) {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3")});
    DiagramView body;
    const Json route_items = *body.update_diagram(project, "route", "r1", std::nullopt);
    EXPECT_EQ(route_items[2], test_support::parse(R"({"station_entry_id": "e3", "station_id": "C",
        "station_name": "丙", "y": 240.0, "segment_id": "s1", "rel_time": 600.0})"));
    // A route item gives its time as rel_time, a line item as abs_time with null for the segment.
    // The 420 of g2 is the line's own time, which puts it at 40 + 420 / 3 = 180.
    const Json line_items = *body.update_diagram(project, "L3", std::nullopt, std::nullopt);
    EXPECT_EQ(line_items[1], test_support::parse(R"({"station_entry_id": "g2", "station_id": "F",
        "station_name": "F", "y": 180.0, "segment_id": null, "abs_time": 420})"));

    DiagramStationView column;
    column.update_stations(project, route_items);
    // The column reaches 60 px below the last station at 240, against 40 px for the chart in
    // SizesLinesAndRuler.
    EXPECT_EQ(column.scene()->sceneRect(), QRectF(0, 0, 120, 300));
    for (auto* name : items_of<QGraphicsSimpleTextItem>(*column.scene())) {
        // The right edge is tested because names differ in width; they end 5 px inside the 120 px
        // column.
        EXPECT_NEAR(name->pos().x() + name->boundingRect().width(), 115, 0.01);
        EXPECT_EQ(name->font().bold(), name->text() == "丙");
        EXPECT_EQ(name->font().pixelSize(), 12);
        EXPECT_EQ(name->brush().color(), QColor("#666666"));
    }
}

TEST(DiagramStations, NothingToShowOrAMissingRunningTime) {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3")});
    add_route(project, "empty", {});
    DiagramView body;
    body.resize(500, 300);
    DiagramStationView column;
    // No route, an unknown route, a route without segments and an unknown line all yield an empty
    // list and not a missing one.
    for (const auto& [target, route] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"route", std::nullopt}, {"route", "missing"}, {"route", "empty"}, {"L9", std::nullopt}}) {
        const auto items = body.update_diagram(project, target, route, "d1");
        ASSERT_TRUE(items);
        EXPECT_TRUE(items->empty());
        EXPECT_EQ(body.scene()->sceneRect(), QRectF(0, 0, 100, 100));
        EXPECT_TRUE(body.scene()->background_lines.empty()) << "no grid either";
        EXPECT_TRUE(body.scene()->items().isEmpty());
        column.update_stations(project, items);
        EXPECT_EQ(column.scene()->sceneRect(), QRectF(0, 0, 120, 100));
    }

    // The middle station of L1 loses its time, which blocks the whole chart in both modes although
    // the ends still have theirs.
    project.lines["L1"]["station_entries"][1]["absolute_standard_running_time"] = nullptr;
    for (const std::string target : {"route", "L1"}) {
        const auto items = body.update_diagram(project, target, "r1", "d1");
        EXPECT_FALSE(items) << target;
        EXPECT_TRUE(body.scene()->background_lines.empty());
        const auto texts = items_of<QGraphicsSimpleTextItem>(*body.scene());
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text(), "表示対象の路線に基準運転時分の設定されていない駅が含まれます。\n"
                                    "ダイヤグラムを表示するには基準運転時分の設定を完了してください。");
        EXPECT_EQ(texts[0]->font().pixelSize(), 18);
        EXPECT_EQ(texts[0]->brush().color(), QColor("#888888"));
        const QRectF rect = body.scene()->sceneRect();
        EXPECT_EQ(rect.size(), QSizeF(body.rect().size()));
        EXPECT_NEAR(texts[0]->sceneBoundingRect().center().x(), rect.center().x(), 0.5);
        EXPECT_NEAR(texts[0]->sceneBoundingRect().center().y(), rect.center().y(), 0.5);
        column.update_stations(project, items);
        EXPECT_TRUE(column.scene()->items().isEmpty());
    }
    // Without a view there is no size to take, and the scene falls back to 300 x 200.
    DiagramScene unseen;
    unseen.update_diagram(project, "route", "r1", "d1");
    EXPECT_EQ(unseen.sceneRect(), QRectF(0, 0, 300, 200));
}

TEST(DiagramGrid, SizesLinesAndRuler) {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3"), segment("s2", "L2", "f1", "f2")});
    DiagramScene scene(nullptr, 3.0, 1.0);
    const auto items = scene.update_diagram(project, "route", "r1", std::nullopt);
    ASSERT_TRUE(items);
    // Last station at 40 + 1200 s x 1 px.
    EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 2160 * 3.0, 1280));

    // A reference into the scene, whose list the next update_diagram refills, so the checks on it
    // come before the second route is drawn.
    const auto& lines = scene.background_lines;
    // There are 37 hour lines from 0 to 36 inclusive, eleven five-minute lines in each of 36 hours
    // because the full hour has its own, and one line per station row: 37 + 396 + 5 = 438. The
    // index arithmetic below relies on this order.
    ASSERT_EQ(lines.size(), 37u + 36u * 11u + 5u);
    for (int hour = 0; hour <= 36; ++hour) {
        EXPECT_EQ(lines[hour].line, QLineF(hour * 180.0, 0, hour * 180.0, 1280)) << hour;
        EXPECT_EQ(lines[hour].pen, QPen(QColor("#aaaaaa"), 2));
    }
    const BackgroundLine& five = lines[37];
    const BackgroundLine& ten = lines[38];
    // Minute lines stop at the first and last station, at 40 and 1240, while hour lines run the
    // full height.
    EXPECT_EQ(five.line, QLineF(15, 40, 15, 1240));
    EXPECT_EQ(five.pen, QPen(QColor("#dddddd"), 1, Qt::DotLine));
    EXPECT_EQ(ten.line, QLineF(30, 40, 30, 1240));
    EXPECT_EQ(ten.pen, QPen(QColor("#dddddd"), 1));
    EXPECT_EQ(lines[37 + 35 * 11 + 10].line.x1(), (35 * 60 + 55) * 3.0) << "the last minute line is 35:55";
    const std::size_t first_station = 37 + 36 * 11;
    EXPECT_EQ(lines[first_station].line, QLineF(0, 40, 6480, 40));
    EXPECT_EQ(lines[first_station].pen, QPen(QColor("#dddddd"), 1));
    // The junction at C, a major station: two thick lines at one height.
    EXPECT_EQ(lines[first_station + 2].line, QLineF(0, 640, 6480, 640));
    EXPECT_EQ(lines[first_station + 3].line, QLineF(0, 640, 6480, 640));
    EXPECT_EQ(lines[first_station + 3].pen, QPen(QColor("#aaaaaa"), 2));
    EXPECT_TRUE(scene.items().isEmpty()) << "the grid is background, no items";

    // A short route still gets 200 px.
    add_route(project, "r2", {segment("s5", "L1", "e1", "e2")});
    // At this scale e2 lies at 40 + 300 x 0.1 = 70, so the rows alone would need far less than the
    // minimum height.
    scene.set_scales(3.0, 0.1);
    scene.update_diagram(project, "route", "r2", std::nullopt);
    EXPECT_EQ(scene.sceneRect().height(), 200);

    DiagramHeaderScene ruler(nullptr, 3.0);
    std::vector<QGraphicsSimpleTextItem*> labels = items_of<QGraphicsSimpleTextItem>(ruler);
    // Hours 0 to 35 are labelled where they begin; the closing line at 36 has no label.
    ASSERT_EQ(labels.size(), 36u);
    std::sort(labels.begin(), labels.end(), [](auto* a, auto* b) { return a->pos().x() < b->pos().x(); });
    EXPECT_EQ(labels.front()->text(), "0");
    EXPECT_EQ(labels.back()->text(), "35");
    EXPECT_EQ(labels.back()->pos().x(), 35 * 180.0);
    EXPECT_EQ(labels.back()->font().pixelSize(), 14);
    EXPECT_NEAR(labels.back()->sceneBoundingRect().center().y(), 10, 0.5);
}

TEST(DiagramGrid, PaintsItsLinesInTheExposedArea) {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3")});
    DiagramScene scene;
    scene.update_diagram(project, "route", "r1", std::nullopt);
    // 01:00 lies at x 360; the major station C at y 240.
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    // Black would show through wherever the scene paints nothing, so the white checked below
    // proves that the background is painted.
    image.fill(Qt::black);
    QPainter painter(&image);
    // Source and target are both 100 x 100, so a pixel is the scene point less (310, 190): the
    // hour line at 360 falls on column 50 and the station at 240 on row 50. Column 35 is x 345,
    // clear of the lines at 330 and 360.
    scene.render(&painter, QRectF(0, 0, 100, 100), QRectF(310, 190, 100, 100));
    painter.end();
    EXPECT_EQ(image.pixelColor(50, 20), QColor("#aaaaaa")) << "the hour line";
    EXPECT_EQ(image.pixelColor(35, 50), QColor("#aaaaaa")) << "the major station's line";
    EXPECT_EQ(image.pixelColor(35, 20), QColor("#ffffff")) << "white between the lines";
}

} // namespace
