/*
 * Builds the header, station and body views without showing them and checks their sizes, scroll
 * bars and scales, then has an empty project drawn through the body view and checks what its scene
 * keeps and drops.
 */
#include <gtest/gtest.h>

#include "core/project.h"
#include "diagram/view.h"

namespace {

TEST(DiagramViews, RulerAndStationColumnKeepTheirFixedSizesAndFollowTheBody) {
    DiagramHeaderView header;
    EXPECT_EQ(header.minimumHeight(), 20);
    EXPECT_EQ(header.maximumHeight(), 20);
    EXPECT_EQ(header.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(header.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The width is 2160 times the horizontal scale plus 20: 12980 at the starting scale of 6, and
    // 6500 once it is set to 3. The height does not follow the scale.
    EXPECT_EQ(header.scene()->sceneRect(), QRectF(0, 0, 2160 * 6.0 + 20, 20));
    header.scene()->set_scale_x(3.0);
    EXPECT_EQ(header.scene()->sceneRect(), QRectF(0, 0, 2160 * 3.0 + 20, 20));

    DiagramStationView stations;
    EXPECT_EQ(stations.minimumWidth(), 120);
    EXPECT_EQ(stations.maximumWidth(), 120);
    EXPECT_EQ(stations.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(stations.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    DiagramView body;
    EXPECT_EQ(body.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(body.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(body.scene()->scale_x, 6.0);
    EXPECT_DOUBLE_EQ(body.scene()->scale_y, 1.0 / 3.0);
}

TEST(DiagramScene, AnUpdateStoresItsTargetAndResetsTheSearchMark) {
    QuorelProject project;
    DiagramView body;
    RenderedTrain marked;
    marked.train_number = "101";
    // A highlight has to exist before the update, or the check that it is gone afterwards would
    // pass without proving a reset.
    body.scene()->highlight_train(&marked, "1");
    ASSERT_TRUE(body.scene()->current_highlight_train);

    const std::optional<Json> stations = body.update_diagram(project, "route", "r1", "d1");
    ASSERT_TRUE(stations);
    EXPECT_TRUE(stations->is_array());
    EXPECT_EQ(body.scene()->route_id, "r1");
    EXPECT_EQ(body.scene()->diagram_id, "d1");
    EXPECT_FALSE(body.scene()->filter_train_type_id);
    EXPECT_FALSE(body.scene()->current_highlight_train);
    EXPECT_TRUE(body.scene()->get_matching_trains("").empty());
}

} // namespace
