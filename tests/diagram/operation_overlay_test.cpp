/*
 * Builds small timetables, ties their trains to operations, draws them through
 * DiagramView::update_diagram and reads the overlay back from the scene as curves between trains
 * and ○ and △ labels at their ends. An operation lives both in the project's JSON and in its
 * operation_train_lookup, so a helper fills the two together before anything is drawn. The
 * expected x values follow from 6 px a minute, which puts 05:10 at 310 x 6 = 1860. Label texts are
 * compared in the order the scene yields them, start marks before end marks.
 */
#include <gtest/gtest.h>

#include "diagram/operation_overlay.h"
#include "diagram/view.h"
#include "diagram_fixture.h"

namespace {

using namespace diagram_test;

// Route r1 runs L1 from A (y 40) down to C (y 240).
QuorelProject overlay_project() {
    QuorelProject project = network();
    add_route(project, "r1", {segment("s1", "L1", "e1", "e3")});
    return project;
}

// The id doubles as the train number. stop takes the arrival before the departure, so the empty
// text at e1 leaves the origin without an arrival and the one at e3 leaves the terminal without a
// departure.
void add_down(QuorelProject& project, const char* id, const char* from, const char* to) {
    add_train(project, "r1", "outbound", id, id, {stop("s1", "e1", "", from), stop("s1", "e3", to, "")});
}

void add_up(QuorelProject& project, const char* id, const char* from, const char* to) {
    add_train(project, "r1", "inbound", id, id, {stop("s1", "e3", "", from), stop("s1", "e1", to, "")});
}

// The number goes in as JSON because the tests pass an integer, a text and a null for it. Trains
// are pairs of route/direction and train id, and their order here need not be the running order:
// one test lists U before A and expects A to come first.
void add_operation(QuorelProject& project, const std::string& op_id, const Json& number,
                   const std::vector<std::pair<std::string, std::string>>& trains,
                   std::vector<const char*> stabling_starts = {}) {
    Json op = {{"operation_number", number}, {"temporary_stabling_events", Json::array()}};
    for (const char* start : stabling_starts)
        op["temporary_stabling_events"].push_back({{"start_time", start ? Json(start) : Json(nullptr)}});
    project.diagrams["d1"]["operations"][op_id] = std::move(op);
    OperationLookup& lookup = project.operation_train_lookup;
    const std::size_t diagram = lookup.diagram("d1");
    for (const auto& [route_direction, train] : trains) {
        // The split is at the first slash, so a route id used here must not contain one.
        const auto slash = route_direction.find('/');
        lookup.add(diagram, op_id, lookup.intern(route_direction.substr(0, slash), route_direction.substr(slash + 1), train));
    }
}

struct Label {
    QString text;
    QPointF centre_top;  // horizontal centre, top
    double bottom;
};

// Gathers the overlay labels in the scene's order, which the tests rely on, and checks layer and
// font on the way. The checks are EXPECT and not ASSERT because googletest allows ASSERT only in
// functions that return void.
std::vector<Label> labels_of(const DiagramScene& scene) {
    std::vector<Label> labels;
    for (auto* item : items_of<QGraphicsSimpleTextItem>(scene)) {
        const QRectF box = item->sceneBoundingRect();
        labels.push_back({item->text(), QPointF(box.center().x(), box.top()), box.bottom()});
        EXPECT_EQ(item->zValue(), 3);
        EXPECT_EQ(item->font().pixelSize(), 11);
    }
    return labels;
}

std::vector<QPainterPath> connections_of(const DiagramScene& scene) {
    std::vector<QPainterPath> paths;
    for (auto* item : items_of<QGraphicsPathItem>(scene)) {
        EXPECT_EQ(item->zValue(), 2);
        paths.push_back(item->path());
    }
    return paths;
}

TEST(OperationOverlay, WorkedExampleWithAStablingPeriod) {
    QuorelProject project = overlay_project();
    add_down(project, "A", "05:10:00", "06:00:00");
    add_up(project, "B", "06:20:00", "07:05:00");
    add_down(project, "C", "16:00:00", "16:50:00");
    add_operation(project, "op1", 12, {{"r1/outbound", "A"}, {"r1/inbound", "B"}, {"r1/outbound", "C"}},
                  {"09:30:00"});
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");
    const DiagramScene& scene = *view.scene();

    const auto paths = connections_of(scene);
    // A to B is the one turn left: the stabling at 09:30 falls between B's end at 07:05 and C's
    // start at 16:00 and cuts the operation into two chains.
    ASSERT_EQ(paths.size(), 1u);
    // From A's end at C (06:00) to B's start at C (06:20), arching below.
    EXPECT_EQ(paths[0].elementAt(0), QPointF(2160, 240));
    // The quadratic curve with its control point at (2220, 270), as the
    // painter path stores it (a cubic with controls two thirds of the way).
    ASSERT_EQ(paths[0].elementCount(), 4);
    // Two thirds of the way from (2160, 240) to the control point is (2160 + 40, 240 + 20), and
    // from the other end (2280 - 40, 240 + 20).
    EXPECT_TRUE(paths[0].elementAt(1).isCurveTo());
    EXPECT_EQ(QPointF(paths[0].elementAt(1)), QPointF(2200, 260));
    EXPECT_EQ(QPointF(paths[0].elementAt(2)), QPointF(2240, 260));
    EXPECT_EQ(QPointF(paths[0].elementAt(3)), QPointF(2280, 240));

    const auto labels = labels_of(scene);
    ASSERT_EQ(labels.size(), 4u);
    // Brackets mark a chain that begins or ends at a stabling; the plain signs mark the
    // operation's own start and end.
    EXPECT_EQ(labels[0].text, "○12");
    EXPECT_NEAR(labels[0].centre_top.x(), 1860, 0.01);
    EXPECT_NEAR(labels[0].bottom, 36, 0.01) << "above A's origin";
    EXPECT_EQ(labels[1].text, "(○)12");
    EXPECT_NEAR(labels[1].bottom, 36, 0.01) << "above C's origin";
    EXPECT_EQ(labels[2].text, "(△)12");
    EXPECT_NEAR(labels[2].centre_top.x(), 2550, 0.01);
    EXPECT_NEAR(labels[2].bottom, 36, 0.01) << "above B's terminal, B arrives upwards";
    EXPECT_EQ(labels[3].text, "△12");
    EXPECT_NEAR(labels[3].centre_top.y(), 244, 0.01) << "below C's terminal";
}

TEST(OperationOverlay, SharedTrainsAndLaterChainsShareOneLabel) {
    QuorelProject project = overlay_project();
    add_down(project, "X", "04:00:00", "04:30:00");
    add_down(project, "A", "05:10:00", "06:00:00");
    add_up(project, "B", "06:20:00", "07:05:00");
    add_operation(project, "op12", "12", {{"r1/outbound", "A"}, {"r1/inbound", "B"}});
    add_operation(project, "op15", 15, {{"r1/outbound", "A"}, {"r1/inbound", "B"}});
    // Stabling at 04:40 parts X, which ends at 04:30, from A, which starts at 05:10. A therefore
    // opens a second chain of op20 and adds (○)op20 to the label it already has from the other two
    // operations.
    add_operation(project, "op20", Json(nullptr), {{"r1/outbound", "X"}, {"r1/outbound", "A"}}, {"04:40:00"});
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");

    EXPECT_EQ(connections_of(*view.scene()).size(), 1u) << "A to B once for both operations";
    QStringList texts;
    for (const Label& l : labels_of(*view.scene()))
        texts << l.text;
    // A's label comes before X's although X runs earlier, as A was marked first, by op12.
    EXPECT_EQ(texts, (QStringList{"○12,15 (○)op20", "○op20", "△12,15", "(△)op20", "△op20"}))
        << "a null number shows the operation id";
}

TEST(OperationOverlay, ManyTrainsEachMarkedAndJoinedOnce) {
    // Enough trains and turns that the overlay's tables of marked trains and
    // joined pairs grow several times while they are filled.
    QuorelProject project = overlay_project();
    constexpr int kPairs = 150;
    // Minutes past 59 carry into the hour: at(5, 149, 0) gives 07:29:00.
    auto at = [](int hour, int i, int second) {
        return QString::asprintf("%02d:%02d:%02d", hour + i / 60, i % 60, second).toStdString();
    };
    for (int i = 0; i < kPairs; ++i) {
        const std::string down = "D" + std::to_string(i), up = "U" + std::to_string(i);
        add_down(project, down.c_str(), at(5, i, 0).c_str(), at(8, i, 0).c_str());
        // The up train leaves C 30 seconds after the down train arrives, which makes one turn per
        // pair.
        add_up(project, up.c_str(), at(8, i, 30).c_str(), at(11, i, 0).c_str());
    }
    // Per pair three operations over the same turn; the third repeats the
    // first one's number.
    for (const char* kind : {"a", "b", "c"})
        for (int i = 0; i < kPairs; ++i) {
            // Pair 7 gets the numbers 7, 1007 and 7 again, and its labels must read 7,1007 with
            // the repeat dropped.
            const int number = *kind == 'b' ? 1000 + i : i;
            add_operation(project, kind + std::to_string(i), number,
                          {{"r1/outbound", "D" + std::to_string(i)}, {"r1/inbound", "U" + std::to_string(i)}});
        }
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");

    EXPECT_EQ(connections_of(*view.scene()).size(), static_cast<std::size_t>(kPairs)) << "each turn drawn once";
    QStringList texts, expected;
    for (const Label& l : labels_of(*view.scene()))
        texts << l.text;
    // Labels are expected in the order the pairs were added, not sorted by operation id, where a10
    // would precede a2.
    for (int i = 0; i < kPairs; ++i)
        expected << QStringLiteral("○%1,%2").arg(i).arg(1000 + i);
    for (int i = 0; i < kPairs; ++i)
        expected << QStringLiteral("△%1,%2").arg(i).arg(1000 + i);
    EXPECT_EQ(texts, expected);
}

TEST(OperationOverlay, TrainsOffTheChartAndUntimedStarts) {
    QuorelProject project = overlay_project();
    add_route(project, "r9", {segment("z1", "L2", "f1", "f2")});
    add_down(project, "A", "05:10:00", "06:00:00");
    add_up(project, "B", "07:20:00", "08:05:00");
    add_train(project, "r9", "outbound", "Z", "Z", {stop("z1", "f1", "", "06:10:00"), stop("z1", "f2", "06:40:00", "")});
    // U runs at 04:00 but its first stop has no time: it sorts last.
    add_train(project, "r1", "outbound", "U", "U",
              {stop("s1", "e1", "", ""), stop("s1", "e2", "", "04:00:00"), stop("s1", "e3", "04:20:00", "")});
    add_operation(project, "op1", 1, {{"r1/outbound", "A"}, {"r9/outbound", "Z"}, {"r1/inbound", "B"}});
    // The stabling event without a start time must not cut op 2, or bracketed marks would appear
    // among the texts.
    add_operation(project, "op2", 2, {{"r1/outbound", "U"}, {"r1/outbound", "A"}}, {nullptr});
    DiagramView view;
    view.update_diagram(project, "route", "r1", "d1");

    const auto paths = connections_of(*view.scene());
    ASSERT_EQ(paths.size(), 1u) << "A joined to B over Z; U cannot be joined (it starts off its first stop)";
    EXPECT_EQ(paths[0].elementAt(0), QPointF(2160, 240));
    QStringList texts;
    for (const Label& l : labels_of(*view.scene()))
        texts << l.text;
    EXPECT_EQ(texts, (QStringList{"○1,2", "△1", "△2"}));
    const auto labels = labels_of(*view.scene());
    EXPECT_NEAR(labels[2].centre_top.x(), 1560, 0.01) << "the end mark of op 2 is U's (04:20), after A";

    // No overlay under a type filter.
    project.routes["r1"]["outbound_trains"]["A"]["train_type_id"] = "t1";
    view.update_diagram(project, "route", "r1", "d1", "t1");
    EXPECT_TRUE(connections_of(*view.scene()).empty());
    EXPECT_TRUE(labels_of(*view.scene()).empty());
    // A is still drawn, so the empty overlay comes from the filter and not from an empty chart.
    EXPECT_EQ(view.scene()->rendered_trains.size(), 1u);
}

TEST(OperationOverlay, LineModeStartOnAnotherLine) {
    QuorelProject project = overlay_project();
    // r2 comes down L2 from D to C, then runs up L1 from C to A.
    add_route(project, "r2", {segment("u1", "L2", "f2", "f1"), segment("u2", "L1", "e3", "e1")});
    add_down(project, "P", "07:00:00", "07:20:00");
    add_train(project, "r2", "outbound", "Q", "Q",
              {stop("u1", "f2", "", "08:00:00"), stop("u1", "f1", "08:10:00", ""), stop("u2", "e3", "", "08:12:00"),
               stop("u2", "e1", "08:22:00", "")});
    add_operation(project, "op1", 7, {{"r1/outbound", "P"}, {"r2/outbound", "Q"}});
    DiagramView view;
    view.update_diagram(project, "L1", std::nullopt, "d1");

    EXPECT_TRUE(connections_of(*view.scene()).empty()) << "Q's start is not on this line";
    QStringList texts;
    for (const Label& l : labels_of(*view.scene()))
        texts << l.text;
    EXPECT_EQ(texts, (QStringList{"○7", "△7"}));
    const TrainDisplayInfo* q = _get_train_display_info(*view.scene(), "r2", "outbound", "Q");
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->origin_displayed);
    EXPECT_TRUE(q->terminal_displayed);
    // The first point of Q on L1 is its departure from C at 08:12, 492 x 6 = 2952, not its true
    // start at 08:00 on L2.
    EXPECT_EQ(q->origin, QPointF(2952, 240));
    EXPECT_LT(q->origin_dy, 0);
    // Same id, other direction: the direction is part of a train's identity.
    EXPECT_EQ(_get_train_display_info(*view.scene(), "r1", "inbound", "P"), nullptr);
}

} // namespace
