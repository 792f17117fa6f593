/*
 * Checks what the timeline draws for given operations, trains and stabling periods: blank spaces,
 * bar geometry, station initials, end marks, grid lines and tooltips. Tests fill the project
 * through the fixture, call show() to build the scene, then read the items back row by row. Times
 * are minutes from midnight on an axis that ends at 36:00, or 2160. At the default scale x is
 * minutes times 2, rows are 70 px high, and a bar lies 16 px below its row's top with a height of
 * 24.
 */
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QTextDocument>

#include "timeline_fixture.h"

namespace {

using namespace timeline_test;

class TimelineLayout : public TimelineFixture {
protected:
    // Gives the row's blank spaces as start and end minutes, so a whole row can be compared at
    // once and an unexpected additional gap fails the test too.
    std::vector<std::pair<int, int>> blanks(const std::string& op_id) {
        std::vector<std::pair<int, int>> out;
        for (BlankSpaceItem* b : row_of<BlankSpaceItem>(op_id))
            out.emplace_back(b->start_m, b->end_m);
        return out;
    }
    // Returns the text of the first rich-text item in the row, which is the end mark. The fallback
    // text keeps a missing mark from looking like an empty one.
    QString end_mark_text(const std::string& op_id) {
        for (QGraphicsTextItem* t : row_of<QGraphicsTextItem>(op_id))
            return t->document()->toPlainText();
        return "(none)";
    }
    // Renders the tooltip as a user would read it. Escaped characters come back as typed, whereas
    // user text that had been taken as markup would lose its tags here and fail the comparison.
    static QString plain(const QString& rich) {
        QTextDocument doc;
        doc.setHtml(rich);
        return doc.toPlainText();
    }
};

TEST_F(TimelineLayout, BlankSpacesLieBetweenTrainsAndStablingAndNotWhereTheyTouch) {
    add_operation("op1", "101", "05:00:00", "25:00:00",
                  Json::array({stabling("留置線", "08:20:00", "09:20:00")}));
    add_simple_train("t1", "1", "05:20:00", "06:40:00", Json::array({op_entry("op1")}));
    add_simple_train("t2", "3", "06:30:00", "08:20:00", Json::array({op_entry("op1")}));
    add_simple_train("t3", "5", "10:00:00", "11:40:00", Json::array({op_entry("op1")}));
    show();
    // The operation starts at 300 and t1 at 320, giving the first gap. t1 and t2 overlap, t2 ends
    // at 500 exactly where the stabling begins, and neither leaves a gap. The stabling ends at 560
    // and t3 runs from 600 to 700, which leaves the other two, the last one up to 25:00, or 1500.
    EXPECT_EQ(blanks("op1"), (std::vector<std::pair<int, int>>{{300, 320}, {560, 600}, {700, 1500}}));

    // Geometry at the default scale of 2 px per minute.
    TrainTimelineItem* t1 = bar("op1", "t1");
    ASSERT_TRUE(t1);
    // 05:20 is minute 320, so x is 640, and 80 minutes give a width of 160.
    EXPECT_EQ(t1->sceneBoundingRect(), QRectF(640, 16, 160, 24));
    EXPECT_EQ(t1->brush().color(), QColor("#2255cc"));
    EXPECT_EQ(t1->label->text(), "1");
    EXPECT_EQ(scene().sceneRect(), QRectF(0, 0, 4320, 70));
    const auto boxes = row_of<TemporaryStablingItem>("op1");
    ASSERT_EQ(boxes.size(), 1u);
    // The half pixel taken off at each side is the outline's share of the bounding rectangle. What
    // remains is the period itself: 08:20 is minute 500, so x is 1000, and 60 minutes make 120.
    EXPECT_EQ(boxes[0]->sceneBoundingRect().adjusted(0.5, 0.5, -0.5, -0.5), QRectF(1000, 16, 120, 24));
    EXPECT_GT(boxes[0]->zValue() + 0.5, t1->zValue()) << "boxes lie on the trains' level";
    EXPECT_EQ(boxes[0]->label->text(), "留置線");
}

TEST_F(TimelineLayout, WithoutStartOrEndTheBlankSpacesRunFromMidnightTo36) {
    add_operation("free", "1");
    add_operation("late", "2", "06:00:00", nullptr);
    add_simple_train("t1", "1", "05:20:00", "06:40:00", Json::array({op_entry("free")}));
    add_simple_train("t2", "2", "05:20:00", "06:40:00", Json::array({op_entry("late")}));
    add_train("t3", "3", Json::array({stop("eA", "s1", "", "10:15:30")}), Json::array({op_entry("late")}));
    show();
    EXPECT_EQ(blanks("free"), (std::vector<std::pair<int, int>>{{0, 320}, {400, 2160}}));
    // A train before the start leaves nothing before it; one time gives a 1 px bar at its whole minute.
    EXPECT_EQ(blanks("late"), (std::vector<std::pair<int, int>>{{400, 615}, {615, 2160}}));
    // x is 615 times 2, and y is 70 + 16 because "late" is the second row.
    EXPECT_EQ(bar("late", "t3")->sceneBoundingRect(), QRectF(1230, 86, 1, 24));
    EXPECT_EQ(row_of<QGraphicsTextItem>("free").size(), 0u) << "no end mark without end time";
    ASSERT_EQ(row_of<QGraphicsSimpleTextItem>("late").size(), 3u);  // two initials and the start mark
}

TEST_F(TimelineLayout, InitialsAreRedWhereTheSetWouldJump) {
    add_operation("op1", "101", nullptr, nullptr, Json::array({stabling("X", "09:00:00", "09:30:00")}));
    // A → B, then from B on the other line (same station), then from C after a
    // stabling period (red), then from N (no initial drawn), then from A: red,
    // since the previous train ended at D.
    add_train("t1", "1", Json::array({stop("eA", "s1", "", "06:00:00"), stop("eB", "s1", "06:20:00", "")}),
              Json::array({op_entry("op1")}));
    add_train("t2", "2", Json::array({stop("eB2", "s2", "", "07:00:00"), stop("eD", "s2", "07:10:00", "")}),
              Json::array({op_entry("op1")}));
    add_train("t3", "3", Json::array({stop("eC", "s1", "", "10:00:00"), stop("eN", "s1", "10:30:00", "")}),
              Json::array({op_entry("op1")}));
    add_train("t4", "4", Json::array({stop("eN", "s1", "", "11:00:00"), stop("eD", "s1", "11:30:00", "")}),
              Json::array({op_entry("op1")}));
    add_train("t5", "5", Json::array({stop("eA", "s1", "", "12:00:00"), stop("eB", "s1", "12:30:00", "")}),
              Json::array({op_entry("op1")}));
    // D has no initial but a name: its first character.
    add_train("t6", "6", Json::array({stop("eD", "s2", "", "13:00:00"), stop("eB2", "s2", "13:30:00", "")}),
              Json::array({op_entry("op1")}));
    show();
    // One expected initial for each train. The red flag says whether the train departs from a
    // station other than the one where the previous train of the row ended.
    struct Case {
        const char* train;
        const char* initial;  // "" for none
        bool red;
    };
    // t1 has no predecessor and stays black. t2 leaves from another entry of the same station, so
    // stations are compared and not entries. The stabling period before t3 does not hide the jump
    // from D to C.
    const Case cases[] = {
        {"t1", "青", false}, {"t2", "坂", false}, {"t3", "中", true}, {"t4", "", false}, {"t5", "青", true},
        {"t6", "出", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.train);
        TrainTimelineItem* t = bar("op1", c.train);
        ASSERT_TRUE(t);
        // A station without an initial gets no text item at all, so the checks below would have
        // nothing to read.
        if (!*c.initial) {
            EXPECT_EQ(t->station_text_item, nullptr);
            continue;
        }
        ASSERT_TRUE(t->station_text_item);
        EXPECT_EQ(t->station_text_item->text(), c.initial);
        EXPECT_EQ(t->station_text_item->brush().color(), c.red ? QColor("#ff0000") : QColor("#000000"));
        // The initial is centred on the bar's left edge, hence the tolerance for the halved text
        // width. Its top at 40 is the bar's lower edge, 16 + 24.
        EXPECT_NEAR(t->station_text_item->sceneBoundingRect().center().x(), t->sceneBoundingRect().left(), 1e-9);
        EXPECT_EQ(t->station_text_item->sceneBoundingRect().top(), 40);
    }
}

TEST_F(TimelineLayout, TheEndMarkShowsTheRunningDistance) {
    add_operation("known", "1", "05:00:00", "23:00:00");
    add_operation("unknown", "2", "05:00:00", "23:00:00");
    add_operation("empty", "3", "05:00:00", "23:00:00");
    // Two segments: 20.0 - 0.0 on s1, then 4.0 - 0.0 on s2; the middle entry
    // without kilometres does not count.
    add_train("t1", "1",
              Json::array({stop("eA", "s1", "", "06:00:00"), stop("eN", "s1", "06:05:00", "06:06:00"),
                           stop("eC", "s1", "06:10:00", ""), stop("eB2", "s2", "", "06:20:00"),
                           stop("eD", "s2", "06:30:00", "")}),
              Json::array({op_entry("known")}));
    add_simple_train("t2", "2", "07:00:00", "07:30:00", Json::array({op_entry("known")}), "eC", "eB");
    add_simple_train("t3", "3", "07:00:00", "07:30:00", Json::array({op_entry("unknown")}), "eA", "eN");
    add_simple_train("t4", "4", "08:00:00", "08:30:00", Json::array({op_entry("unknown")}));
    show();
    // t1 gives 20.0 + 4.0 = 24.0, and t2 adds the remaining 7.5. That run goes from C back to B,
    // so distance counts as positive in either direction.
    EXPECT_EQ(end_mark_text("known"), "△走行距離31.5km");
    // t3 ends at an entry without kilometres. One such train makes the total unknown, even though
    // t4 has a distance, while a row without trains has a known total of zero.
    EXPECT_EQ(end_mark_text("unknown"), "△走行距離---.-km");
    EXPECT_EQ(end_mark_text("empty"), "△走行距離0.0km");
    for (QGraphicsTextItem* t : row_of<QGraphicsTextItem>("known")) {
        // The mark starts exactly at the end time, 23:00. The zero document margin matters because
        // QTextDocument's default margin would shift the text away from that point.
        EXPECT_EQ(t->pos(), QPointF(23 * 60 * 2, 16));
        EXPECT_EQ(t->document()->documentMargin(), 0);
    }
    const auto start_marks = row_of<QGraphicsSimpleTextItem>("empty");
    ASSERT_EQ(start_marks.size(), 1u);
    EXPECT_EQ(start_marks[0]->text(), "○");
    // The start mark ends where the operation begins: 05:00 is minute 300, so its right edge is at
    // 600.
    EXPECT_DOUBLE_EQ(start_marks[0]->sceneBoundingRect().right(), 600);
}

TEST_F(TimelineLayout, HeaderEmptyStatesAndTheGrid) {
    TimelineHeaderView header;
    int lines = 0, labels = 0;
    for (QGraphicsItem* item : header.scene()->items()) {
        if (auto* line = dynamic_cast<QGraphicsLineItem*>(item))
            lines += line->pen().color() == QColor("#cccccc");
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
            ++labels;
            if (text->text() == "35")
                EXPECT_EQ(text->pos(), QPointF(35 * 120 + 4, 10));
        }
    }
    // Hours 0 to 36 make 37 lines, and one more line of the same colour is drawn. The labels stop
    // at 35, so there are 36 of them.
    EXPECT_EQ(lines, 37 + 1);
    EXPECT_EQ(labels, 36);

    // Nothing shown yet, and a group without operations: no items at all.
    EXPECT_TRUE(scene().items().isEmpty());
    show();
    EXPECT_TRUE(scene().items().isEmpty());
    EXPECT_EQ(scene().sceneRect(), QRectF(0, 0, 4320, 0));

    add_operation("op1", "1");
    add_operation("op2", "2");
    show();
    int hour_lines = 0, row_lines = 0;
    for (QGraphicsItem* item : scene().items())
        if (auto* line = dynamic_cast<QGraphicsLineItem*>(item)) {
            EXPECT_EQ(line->zValue(), 0);
            if (line->line().dx() == 0) {
                ++hour_lines;
                EXPECT_EQ(line->pen().style(), Qt::DashLine);
                EXPECT_EQ(line->line().length(), 140);
            } else {
                ++row_lines;
                EXPECT_EQ(line->line().y1(), 70);
            }
        }
    EXPECT_EQ(hour_lines, 37);
    EXPECT_EQ(row_lines, 1);
}

TEST_F(TimelineLayout, OnlyANewScaleRedraws) {
    add_operation("op1", "1");
    add_simple_train("t1", "1", "06:00:00", "07:00:00", Json::array({op_entry("op1")}));
    show();
    TrainTimelineItem* before = bar("op1", "t1");
    // Setting the current scale again must leave the items in place, which the unchanged pointer
    // shows. After the real change below, the bar is looked up anew and the old pointer is not
    // used again.
    scene().set_scale_x(2.0);
    EXPECT_EQ(bar("op1", "t1"), before) << "the same scale keeps every item";
    scene().set_scale_x(4.0);
    ASSERT_TRUE(bar("op1", "t1"));
    // 06:00 is minute 360, so x becomes 1440 and 60 minutes become 240. The vertical measures do
    // not follow the scale.
    EXPECT_EQ(bar("op1", "t1")->sceneBoundingRect(), QRectF(1440, 16, 240, 24));
    EXPECT_EQ(scene().sceneRect(), QRectF(0, 0, 8640, 70));
}

TEST_F(TimelineLayout, TooltipsShowUserTextLiterally) {
    add_operation("op1", "<b>9</b>", nullptr, nullptr,
                  Json::array({stabling("<i>1</i>&", "09:00:00", "09:30:00", true, "入換 & 点検")}));
    add_operation("op2", "2&3");
    project.train_types["local"]["train_type_short_name"] = "<s>普</s>";
    add_simple_train("t1", "<i>1</i>&", "06:00:30", "07:00:00",
                     Json::array({op_entry("op2"), op_entry("op1"), op_entry("gone")}));
    show();
    TrainTimelineItem* t = bar("op1", "t1");
    ASSERT_TRUE(t);
    // Operations appear in the order of the train's own list. "gone" has no operation record, so
    // its id is shown in place of a number, and the departure at 06:00:30 loses its seconds.
    EXPECT_EQ(plain(t->toolTip()), "<s>普</s> <i>1</i>&\n2&3+<b>9</b>+gone\n青 06:00 → 07:00 中");
    // The number is escaped first and wrapped in the bold tag afterwards. Escaping the finished
    // string instead would show the tag as text.
    EXPECT_TRUE(t->toolTip().contains("<b>&lt;b&gt;9&lt;/b&gt;</b>")) << "this row's number is bold";
    // The bar's label takes plain text, so it holds the raw number without escaping.
    EXPECT_EQ(t->label->text(), "<i>1</i>&");

    const auto boxes = row_of<TemporaryStablingItem>("op1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(plain(boxes[0]->toolTip()), "<i>1</i>&\n09:00 - 09:30\n入換 & 点検");
    EXPECT_EQ(boxes[0]->label->brush().color(), QColor("#ff0000")) << "sets may be re-formed";
    EXPECT_TRUE(jsonutil::equal_by_value(boxes[0]->event_data, operation("op1")["temporary_stabling_events"][0]));
}

} // namespace
