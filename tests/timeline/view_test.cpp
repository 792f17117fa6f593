/*
 * Checks the size of the timeline scene and its ruler against the chosen group and the horizontal
 * scale. The width is 2160 units times the scale, and the height follows the number of operations
 * in the group. Scenes are given a project, a diagram and a group through update_timeline(), after
 * which set_scale_x() alone must resize them.
 */
#include <optional>
#include <string>

#include <QScrollBar>

#include <gtest/gtest.h>

#include "core/project.h"
#include "test_support.h"
#include "timeline/view.h"

namespace {

using test_support::parse;

// The group "three" lists the ids a, b and c while the operations object stays empty, so the rows
// counted here come from the group's list alone.
QuorelProject project_with_groups() {
    QuorelProject project;
    project.diagrams = parse(R"({"d1": {"diagram_id": "d1", "operations": {},
        "operation_groups": {"three": {"operation_group_id": "three", "operations": ["a", "b", "c"]},
                             "none": {"operation_group_id": "none", "operations": []}},
        "operation_groups_order": ["three", "none"]}})");
    project.diagrams_order = parse(R"(["d1"])");
    return project;
}

TEST(TimelineScene, SceneIsAsWideAsTheDayAndOneRowHighPerOperationOfTheGroup) {
    QuorelProject project = project_with_groups();
    struct Case {
        const char* name;
        std::optional<std::string> diagram_id;
        std::optional<std::string> group_id;
        double height;
    };
    // Three rows give 210, that is 70 each. An id that is unknown or not given counts as no rows
    // and is not an error.
    const Case cases[] = {
        {"group of three", "d1", "three", 210},
        {"empty group", "d1", "none", 0},
        {"unknown group", "d1", "gone", 0},
        {"unknown diagram", "d9", "three", 0},
        {"no diagram", std::nullopt, "three", 0},
        {"no group", "d1", std::nullopt, 0},
    };
    TimelineView view;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.update_timeline(project, c.diagram_id, c.group_id);
        // The width is 2160 * 2.0 = 4320 at the default scale even with no rows. One view serves
        // all cases, so the height of the previous case must not remain either.
        EXPECT_EQ(view.scene()->sceneRect(), QRectF(0, 0, 2160 * 2.0, c.height));
    }

    view.update_timeline(project, "d1", "three");
    view.scene()->set_scale_x(3.0);
    EXPECT_EQ(view.scene()->sceneRect(), QRectF(0, 0, 2160 * 3.0, 210)) << "a new scale redraws the shown rows";
}

TEST(TimelineScene, ANewScaleResizesTheTimelineAlsoWithoutDiagramOrGroup) {
    QuorelProject project = project_with_groups();
    struct Case {
        const char* name;
        std::optional<std::string> diagram_id;
        std::optional<std::string> group_id;
    };
    const Case cases[] = {
        {"nothing chosen", std::nullopt, std::nullopt},
        {"no group", "d1", std::nullopt},
        {"no diagram", std::nullopt, "three"},
        {"empty group", "d1", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case, so no earlier scale or rows can hide a missing resize. The
        // expected rectangle is 2160 * 4.0 = 8640 wide and 0 high.
        TimelineScene scene;
        scene.update_timeline(project, c.diagram_id, c.group_id);
        scene.set_scale_x(4.0);
        EXPECT_EQ(scene.sceneRect(), QRectF(0, 0, 2160 * 4.0, 0));
    }
}

TEST(TimelineViews, ScrollBarsAndRulerWidth) {
    TimelineView view;
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(view.scene()->scale_x, 2.0);
    EXPECT_EQ(view.scene()->history_manager, nullptr);

    TimelineHeaderView header;
    EXPECT_EQ(header.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(header.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(header.scene()->sceneRect(), QRectF(0, 0, 4320, 40));
    // The margin is added after scaling: at scale 1.0 the ruler is 2160 + 17 = 2177 wide, not a
    // multiple of it.
    header.update_header(17);
    header.scene()->set_scale_x(1.0);
    EXPECT_EQ(header.scene()->sceneRect(), QRectF(0, 0, 2160 + 17, 40)) << "a new scale keeps the margin";
    // Called without an argument, it sets the margin back to zero instead of keeping the 17.
    header.update_header();
    EXPECT_EQ(header.scene()->sceneRect(), QRectF(0, 0, 2160, 40));
}

} // namespace
