/*
 * Checks how a search text finds drawn trains and how a found train is marked. get_matching_trains
 * returns pointers into the scene's rendered_trains, and highlight_train takes one of them with a
 * text, raises its lines and label and rewrites the label as markup. A scene holds one mark at a
 * time, and clear_highlight or a redraw removes it. The trains have to be drawn by update_diagram
 * first, since the search runs over drawn records and not over the project.
 */
#include <gtest/gtest.h>

#include "diagram/train_items.h"
#include "diagram/view.h"
#include "diagram_fixture.h"

namespace {

using namespace diagram_test;

// The departure at e1 is the train's first time and thus its sort key.
std::vector<Json> run_at(const char* departure, const char* arrival) {
    return {stop("s1", "e1", "", departure), stop("s1", "e2", arrival, "")};
}

QStringList numbers_of(const std::vector<const RenderedTrain*>& trains) {
    QStringList numbers;
    for (const RenderedTrain* t : trains)
        numbers << t->train_number;
    return numbers;
}

TEST(TrainSearch, OrderByFirstTimeThenNumberInCodePoints) {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3")});
    add_train(project, "r1", "outbound", "a", "101", run_at("06:00:00", "06:05:00"));
    add_train(project, "r1", "outbound", "b", "201", run_at("05:00:00", "05:05:00"));
    add_train(project, "r1", "outbound", "c", "1M", run_at("05:00:00", "05:05:00"));
    add_train(project, "r1", "outbound", "d", "1𠮷", run_at("04:00:00", "04:05:00"));
    add_train(project, "r1", "outbound", "e", "1Ａ", run_at("04:00:00", "04:05:00"));
    add_train(project, "r1", "inbound", "f", "1M", run_at("05:00:00", "05:05:00"));
    add_train(project, "r1", "inbound", "g", "x1", {stop("s1", "e1", "", ""), stop("s1", "e2", "", "")});
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");
    const DiagramScene& scene = *view.scene();

    // Both an ASCII and an ideographic space are trimmed before the match, and the query may occur
    // anywhere in the number, as in x1.
    const auto found = scene.get_matching_trains(" 1\u3000");
    // 04:00 first, Ａ (U+FF21) before 𠮷 (U+20BB7) although UTF-16 sorts them
    // the other way; equal records keep their drawing order.
    EXPECT_EQ(numbers_of(found), (QStringList{"x1", "1Ａ", "1𠮷", "1M", "1M", "201", "101"}));
    // Two trains are numbered 1M, so only their addresses tell that the outbound one, drawn third,
    // comes before the inbound one, drawn sixth.
    EXPECT_EQ(found[3], &scene.rendered_trains[2]);
    EXPECT_EQ(found[4], &scene.rendered_trains[5]);
    EXPECT_EQ(found[0]->sort_key, 0) << "a train without times is found, first";
    EXPECT_EQ(found[0]->p0, QPointF(0, 0));
    EXPECT_TRUE(scene.get_matching_trains("m").empty()) << "case-sensitive";
    EXPECT_TRUE(scene.get_matching_trains("  ").empty());
    EXPECT_EQ(numbers_of(scene.get_matching_trains("M")), (QStringList{"1M", "1M"}));
}

TEST(TrainSearch, MarkingAndClearing) {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3")});
    add_train(project, "r1", "outbound", "a", "l<l", run_at("05:00:00", "05:05:00"));
    add_train(project, "r1", "outbound", "b", "A&B", run_at("06:00:00", "06:05:00"), "t1");
    add_train(project, "r1", "outbound", "c", "9'9", run_at("07:00:00", "07:05:00"), "t2");
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");
    DiagramScene& scene = *view.scene();
    // Used only until the redraw at the end of the test, which fills rendered_trains anew.
    const RenderedTrain& first = scene.rendered_trains[0];
    TrainLineItem* line = first.path_items[0];
    // Taken before marking, to prove later that clearing restores the exact bounds.
    const QRectF plain_bounds = line->boundingRect();
    const QRectF plain_label = first.text_item->boundingRect();

    const auto found = scene.get_matching_trains("l");
    ASSERT_EQ(found.size(), 1u);
    scene.highlight_train(found[0], "l");
    EXPECT_EQ(scene.current_highlight_train, &first);
    EXPECT_TRUE(line->is_marked());
    EXPECT_EQ(line->zValue(), 10);
    EXPECT_EQ(line->boundingRect(), plain_bounds.adjusted(-10, -10, 10, 10)) << "room for the glow";
    EXPECT_EQ(first.text_item->zValue(), 11);
    // The query is matched against the raw number and the pieces are escaped afterwards. Matching
    // the escaped text would also hit the l inside the escaped less-than sign and break it.
    EXPECT_EQ(first.text_item->rich_text(),
              "<span style='color: #333333; font-size: 12px; font-family: sans-serif;'>"
              "<span style='background-color: #ffee00;'>l</span>&lt;"
              "<span style='background-color: #ffee00;'>l</span></span>");

    // Marking another clears the first.
    scene.highlight_train(&scene.rendered_trains[1], "&");
    EXPECT_FALSE(line->is_marked());
    EXPECT_EQ(line->zValue(), 2);
    EXPECT_EQ(line->boundingRect(), plain_bounds);
    EXPECT_EQ(first.text_item->zValue(), 3);
    EXPECT_EQ(first.text_item->rich_text(), "");
    EXPECT_EQ(first.text_item->boundingRect(), plain_label);
    // Here the query itself needs escaping, and the span wraps the whole entity.
    EXPECT_EQ(scene.rendered_trains[1].text_item->rich_text(),
              "<span style='color: #cc0000; font-size: 12px; font-family: sans-serif;'>"
              "A<span style='background-color: #ffee00;'>&amp;</span>B</span>");

    // A colour text that is no colour cannot reach the markup.
    scene.highlight_train(&scene.rendered_trains[2], "'");
    EXPECT_EQ(scene.rendered_trains[2].text_item->rich_text(),
              "<span style='color: #333333; font-size: 12px; font-family: sans-serif;'>"
              "9<span style='background-color: #ffee00;'>&#39;</span>9</span>");

    // A query the number lacks marks the lines but leaves the label plain.
    scene.highlight_train(&scene.rendered_trains[2], "zz");
    EXPECT_EQ(scene.rendered_trains[2].text_item->rich_text(), "");
    EXPECT_EQ(scene.rendered_trains[2].text_item->zValue(), 11);
    EXPECT_TRUE(scene.rendered_trains[2].path_items[0]->is_marked());

    scene.clear_highlight();
    EXPECT_EQ(scene.current_highlight_train, nullptr);
    EXPECT_FALSE(scene.rendered_trains[2].path_items[0]->is_marked());
    // Clearing with nothing marked and marking a null train both leave the scene unmarked.
    scene.clear_highlight();
    scene.highlight_train(nullptr, "1");
    EXPECT_EQ(scene.current_highlight_train, nullptr);

    // The mark is set again so that the redraw has something to drop.
    scene.highlight_train(&scene.rendered_trains[0], "l");
    view.update_diagram(project, "route", "r1", "d1");
    EXPECT_EQ(scene.current_highlight_train, nullptr) << "a redraw drops the mark";
}

TEST(TrainSearch, LabelMarkupHelpers) {
    // A readable colour comes back as lower-case hex, so the markup receives a normalised value or
    // the default and not the given text.
    EXPECT_EQ(safe_label_color("#ABCDEF"), "#abcdef");
    EXPECT_EQ(safe_label_color("red"), "#ff0000");
    EXPECT_EQ(safe_label_color("#12\"><b>"), "#333333");
    EXPECT_EQ(safe_label_color(""), "#333333");
    // Occurrences are taken left to right without overlapping.
    EXPECT_EQ(highlighted_label_html("aaa", "aa", "#000000"),
              "<span style='color: #000000; font-size: 12px; font-family: sans-serif;'>"
              "<span style='background-color: #ffee00;'>aa</span>a</span>");
}

} // namespace
