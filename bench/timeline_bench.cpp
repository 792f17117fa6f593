// The vehicle-operation timeline: rebuilds, row redraws, the refresh after an
// undo, a repaint, and item lookups, each against a baseline of the same work
// without the document.

#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPainter>

#include "bench_registry.h"
#include "bench_timing.h"
#include "core/events.h"
#include "core/json_util.h"
#include "core/project.h"
#include "project_generator.h"
#include "timeline/items.h"
#include "timeline/row_layout.h"
#include "timeline/scene.h"

namespace bench {
namespace {

// Volatile writes count as visible effects, so the item counts that the timed lookups add here
// keep the optimiser from dropping the lookups themselves.
volatile long long g_sink = 0;

struct Shown {
    // Held by pointer, so the project keeps its address when a Shown is returned or moved.
    std::unique_ptr<QuorelProject> project;
    std::string diagram_id;
    std::string group_id;
    // Operation ids in the order of the group's list. A position in this vector is the row number
    // that bare_build places the operation at.
    std::vector<std::string> rows;
    long long trains = 0;
};

// One route whose group has `operations` operations of 15 trains each, two
// stabling periods per operation.
Shown make_project(int operations) {
    ProjectGeneratorParams p;
    p.lines = 1;
    p.stations_per_line = 25;
    p.through_routes = false;
    p.diagrams = 1;
    p.operations_per_group = operations;
    // Multiplying before the integer division keeps the total at 15 trains per operation: 200
    // operations give 3000 / 2 = 1500 per direction, 20 give 150. An odd number of operations
    // would lose half a train per direction.
    p.trains_per_direction = operations * 15 / 2;
    p.stabling_periods_per_operation = 2;
    GeneratedProject generated = generate_project(p);
    Shown shown;
    shown.trains = generated.diagram_trains;
    shown.diagram_id = generated.diagram_ids.front();
    shown.project = std::make_unique<QuorelProject>(std::move(generated.data));
    const Json& diagram = shown.project->diagrams[shown.diagram_id];
    shown.group_id = diagram["operation_groups_order"][0].get<std::string>();
    for (const Json& id : diagram["operation_groups"][shown.group_id]["operations"])
        shown.rows.push_back(id.get<std::string>());
    return shown;
}

// The same items from layouts read beforehand: what the scene has to do at
// least, without a single document lookup.
void bare_build(TimelineScene& scene, const std::vector<std::string>& rows,
                const std::vector<TimelineRowLayout>& layouts) {
    // Qt's clear() deletes the items in the scene, so row_items is emptied along with it and every
    // repetition starts from an empty scene.
    scene.clear();
    scene.row_items.clear();
    const double height = static_cast<double>(rows.size()) * TimelineScene::ROW_HEIGHT;
    scene.setSceneRect(0, 0, scene.timeline_width(), height);
    const QPen hour_pen(QColor(0xcc, 0xcc, 0xcc), 1, Qt::DashLine);
    // Both ends are included, which gives 37 lines. Positions are minutes times scale_x, so at a
    // scale of 2 the line for hour 5 stands at x = 600.
    for (int hour = 0; hour <= 36; ++hour)
        scene.addLine(hour * 60 * scene.scale_x, 0, hour * 60 * scene.scale_x, height, hour_pen);
    const QPen row_pen(QColor(0xcc, 0xcc, 0xcc), 1);
    // Starts at 1 because lines are drawn between rows only: 200 rows get 199 lines, the first at
    // y = 70 and the last at y = 13930.
    for (std::size_t i = 1; i < rows.size(); ++i)
        scene.addLine(0, 70.0 * i, scene.timeline_width(), 70.0 * i, row_pen);
    // layouts must run parallel to rows, one entry for each row in the same order, as read_layouts
    // returns them for the same Shown.
    for (std::size_t i = 0; i < rows.size(); ++i)
        scene.place_operation_row(rows[i], static_cast<int>(i), layouts[i]);
}

// Does all the document reading for bare_build ahead of time. The kilometre map is built once and
// shared by all rows, and the caller runs this outside the timed part, so its cost does not enter
// the baseline.
std::vector<TimelineRowLayout> read_layouts(const Shown& s) {
    const KilometreMap km = build_kilometre_map(*s.project);
    std::vector<TimelineRowLayout> layouts;
    for (const std::string& op : s.rows)
        layouts.push_back(layout_operation_row(*s.project, s.diagram_id, op, km));
    return layouts;
}

// The visible part drawn with QPainter alone: the rectangles, hatches and
// texts of the items in sight, taken once beforehand.
struct RawScene {
    struct Rect {
        QRectF rect;
        QBrush brush;
        QPen pen;
        // Set for items that were selected when taken; paint then lays a cross pattern over the
        // rectangle.
        bool hatch;
    };
    struct Text {
        QPointF pos;
        QString text;
        QFont font;
        QColor color;
        // The area the text is confined to, in scene coordinates; a null rectangle means no
        // clipping.
        QRectF clip;
    };
    // Parallel to line_pens: entry i of one belongs to entry i of the other, so take appends to
    // both together.
    std::vector<QLineF> lines;
    std::vector<QPen> line_pens;
    std::vector<Rect> rects;
    std::vector<Text> texts;

    // Copies geometry, pens, brushes and texts out of the scene, so that paint needs no items and
    // no casts. It appends without clearing, so a second call would add to the first. Items of
    // other kinds are skipped.
    void take(TimelineScene& scene, const QRectF& area) {
        for (QGraphicsItem* item : scene.items(area)) {
            const QPointF origin = item->scenePos();
            if (auto* line = dynamic_cast<QGraphicsLineItem*>(item)) {
                // Taken in item coordinates, which equal scene coordinates for a line item
                // positioned at the origin.
                lines.push_back(line->line());
                line_pens.push_back(line->pen());
            } else if (auto* rect_item = dynamic_cast<TimelineRectItem*>(item)) {
                // rect() is relative to the item, so it is shifted by the item's scene position: a
                // rectangle starting at x = 0 in an item at x = 600 is stored starting at x = 600.
                rects.push_back({rect_item->rect().translated(origin), rect_item->brush(), rect_item->pen(),
                                 rect_item->is_timeline_selected()});
            } else if (auto* blank = dynamic_cast<BlankSpaceItem*>(item)) {
                rects.push_back({blank->rect().translated(origin), blank->brush(), blank->pen(), false});
            } else if (auto* simple = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
                // A label inside another item is cut off at that item's bounds; one without a
                // parent gets the null rectangle.
                const QRectF clip = simple->parentItem() ? simple->parentItem()->sceneBoundingRect() : QRectF();
                texts.push_back({origin, simple->text(), simple->font(), simple->brush().color(), clip});
            } else if (auto* rich = dynamic_cast<QGraphicsTextItem*>(item)) {
                // Only the plain text is kept, so paint draws it in one font and one colour.
                texts.push_back({origin, rich->toPlainText(), rich->font(), rich->defaultTextColor(), QRectF()});
            }
        }
    }

    // Expects a painter already translated so that scene coordinates land on the image. Drawing
    // goes by kind: lines first, rectangles over them, texts on top.
    void paint(QPainter& painter) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            painter.setPen(line_pens[i]);
            painter.drawLine(lines[i]);
        }
        for (const Rect& r : rects) {
            painter.setPen(r.pen);
            painter.setBrush(r.brush);
            painter.drawRect(r.rect);
            if (r.hatch)
                painter.fillRect(r.rect, QBrush(QColor(0xee, 0xee, 0xee), Qt::DiagCrossPattern));
        }
        for (const Text& t : texts) {
            // Saving and restoring around each text limits the clip to that text; without it, a
            // clip set for one label would also cut the unclipped ones after it.
            painter.save();
            if (!t.clip.isNull())
                painter.setClipRect(t.clip);
            painter.setFont(t.font);
            painter.setPen(t.color);
            painter.drawText(QRectF(t.pos, QSizeF(400, 40)), Qt::AlignLeft | Qt::AlignTop, t.text);
            painter.restore();
        }
    }
};

// As in the program, the event loop runs between two user actions: the scene
// indexes what it was given meanwhile. Only `work` is timed.
template <class Work>
double best_between_turns(int reps, Work&& work) {
    // Starting from infinity lets the first repetition always set the value; with no repetitions
    // the result stays infinite.
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < reps; ++i) {
        // Runs before the clock starts, so work the previous repetition left to the event loop is
        // not charged to this one.
        QCoreApplication::processEvents();
        const Clock::time_point start = Clock::now();
        work();
        best = std::min(best, seconds_since(start));
    }
    // Settles what the last repetition left pending, so it does not spill into whatever is
    // measured next.
    QCoreApplication::processEvents();
    return best;
}

void run_timeline_benchmark(bool quick) {
    const int reps = quick ? 2 : 5;
    std::fprintf(stderr, "[timeline] generating (200 and 20 operations of 15 trains)...\n");
    Shown big = make_project(200);
    Shown small = make_project(20);

    // --- update_timeline against the bare build
    TimelineScene scene;
    // The same scene is reused for all repetitions, as bare_scene is below, so later ones replace
    // existing content on both sides of the comparison.
    const double rebuild = best_between_turns(reps, [&] { scene.update_timeline(*big.project, big.diagram_id, big.group_id); });
    const std::vector<TimelineRowLayout> layouts = read_layouts(big);
    TimelineScene bare_scene;
    const double bare = best_between_turns(reps, [&] { bare_build(bare_scene, big.rows, layouts); });
    TimelineScene small_scene;
    const double small_rebuild =
        best_between_turns(reps, [&] { small_scene.update_timeline(*small.project, small.diagram_id, small.group_id); });
    long long items = scene.items().size();

    // --- one row redrawn, against the rebuild's time per row
    const int redraws = 50;
    // Every third row is redrawn, from 0 up to 49 * 3 = 147, so the group needs at least 148
    // operations.
    const double redraw = best_between_turns(reps, [&] {
        for (int i = 0; i < redraws; ++i)
            scene._redraw_operation_row(big.rows[static_cast<std::size_t>(i * 3)]);
    });
    // The rebuild's even share for one row, which also carries a part of the work done once per
    // rebuild.
    const double per_row_rebuild = rebuild / static_cast<double>(big.rows.size());
    const double per_row_redraw = redraw / redraws;

    // --- the refresh after undoing 500 note changes over the trains of 50 operations
    EventList notes;
    {
        const OperationLookup::Operations lookup = big.project->operation_train_lookup.operations(big.diagram_id);
        // The cap grows by ten with each operation, so the notes spread over the rows instead of
        // all coming from the first few. It is cumulative: if row 0 yields only 8 notes, row 1 may
        // add 12 to reach 20.
        for (int i = 0; i < 50 && notes.size() < 500; ++i) {
            for (const TrainRef& ref : lookup.find(big.rows[static_cast<std::size_t>(i)])) {
                if (notes.size() >= static_cast<std::size_t>(10 * (i + 1)))
                    break;
                // The events are only handed to the scene as changed history; nothing here applies
                // them to the project.
                notes.push_back(std::make_shared<ChangeTrainNoteEvent>(ref.route_id, ref.direction, ref.train_id,
                                                                       "", "注"));
            }
        }
    }
    const double refresh = best_between_turns(reps, [&] { scene._on_history_changed(notes); });
    // Rows 0 to 49 are the ones whose trains fill the note list, so this is the redraw work that
    // the refresh is measured against.
    const double fifty = best_between_turns(reps, [&] {
        for (int i = 0; i < 50; ++i)
            scene._redraw_operation_row(big.rows[static_cast<std::size_t>(i)]);
    });

    // --- a 1200 x 700 repaint, against QPainter alone
    scene.update_timeline(*big.project, big.diagram_id, big.group_id);
    // With two units per minute the view starts at hour 5, x = 600, and its height of 700 spans
    // ten rows of 70.
    const QRectF area(5 * 60 * 2.0, 0, 1200, 700);
    // Selects the second row, which lies in view, so that the hatch is part of both paintings. The
    // scene's list and each item's flag are set together. This has to come before raw.take, which
    // reads the flag.
    for (TimelineRectItem* item : scene.get_row_rect_items(big.rows[1]))
        scene.selected_items.push_back(item), item->set_timeline_selected(true);
    QImage image(1200, 700, QImage::Format_ARGB32_Premultiplied);
    auto paint_scene = [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Source and target are both 1200 x 700, so the scene is drawn unscaled, as the raw
        // painting is.
        scene.render(&painter, QRectF(0, 0, 1200, 700), area);
    };
    // One untimed painting first, so that first-use costs such as loading fonts stay out of the
    // measurement.
    paint_scene();
    const double repaint = best_of(reps * 2, paint_scene);
    RawScene raw;
    raw.take(scene, area);
    const double raw_paint = best_of(reps * 2, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the scene's coordinates onto the image: x = 600 in the scene becomes x = 0.
        painter.translate(-area.topLeft());
        raw.paint(painter);
    });

    // --- items() at a point and over a band of ten rows, 20 against 200 operations
    auto lookups = [&](TimelineScene& s, int rows) {
        // The fixed seed repeats the same random sequence in every run. Repetitions within a run
        // continue the sequence and so look at different places.
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> x(0, s.timeline_width());
        std::uniform_real_distribution<double> y(0, rows * 70.0);
        // The last possible start leaves room for a full band: 0 to 190 for 200 rows, 0 to 10 for
        // 20. The max keeps the range valid with fewer than ten rows.
        std::uniform_int_distribution<int> first(0, std::max(0, rows - 10));
        (void)s.items(QPointF(1, 1));  // the index is built before timing
        const double points = best_of(reps, [&] {
            for (int i = 0; i < 2000; ++i)
                g_sink = g_sink + s.items(QPointF(x(rng), y(rng))).size();
        });
        const double bands = best_of(reps, [&] {
            for (int i = 0; i < 200; ++i) {
                const double x0 = x(rng);
                // The band is 700 high, ten rows of 70, and 300 wide for both scenes, so only the
                // size of the scene around it differs.
                g_sink = g_sink + s.items(QRectF(x0, first(rng) * 70.0, 300, 700)).size();
            }
        });
        // Turns the times of whole batches into seconds per lookup.
        return std::pair(points / 2000, bands / 200);
    };
    const auto [big_point, big_band] = lookups(scene, static_cast<int>(big.rows.size()));
    const auto [small_point, small_band] = lookups(small_scene, static_cast<int>(small.rows.size()));

    std::printf("\nTimeline: group of %zu operations, %lld diagram trains, %lld items; best of %d\n", big.rows.size(),
                big.trains, items, reps);
    std::printf("  update_timeline, 200 operations          %8.2f ms\n", rebuild * 1e3);
    std::printf("  bare build of the same items             %8.2f ms\n", bare * 1e3);
    std::printf("  update_timeline, 20 operations           %8.2f ms\n", small_rebuild * 1e3);
    std::printf("  _redraw_operation_row                    %8.3f ms per row (rebuild %.3f ms per row)\n",
                per_row_redraw * 1e3, per_row_rebuild * 1e3);
    std::printf("  refresh after undoing %zu note changes   %8.2f ms\n", notes.size(), refresh * 1e3);
    std::printf("  fifty row redraws                        %8.2f ms\n", fifty * 1e3);
    std::printf("  repaint 1200 x 700                       %8.2f ms\n", repaint * 1e3);
    std::printf("  raw QPainter of the same                 %8.2f ms\n", raw_paint * 1e3);
    std::printf("  items() at a point                       %8.2f us (20 operations %.2f us)\n", big_point * 1e6,
                small_point * 1e6);
    std::printf("  items() over ten rows                    %8.2f us (20 operations %.2f us)\n", big_band * 1e6,
                small_band * 1e6);
    // A ratio exactly at the limit passes. The verdict is only printed; it does not change how the
    // run ends.
    auto verdict = [](double value, double limit) { return value <= limit ? "ok" : "OVER"; };
    // Ratios within one run depend less on the machine than the times do. Ten times the operations
    // may take up to 12 times as long to rebuild, which is 20 percent above linear growth, while
    // lookups may only double.
    const double r1 = rebuild / bare, r2 = rebuild / small_rebuild, r3 = per_row_redraw / per_row_rebuild,
                 r4 = refresh / fifty, r5 = repaint / raw_paint, r6 = big_point / small_point,
                 r7 = big_band / small_band;
    std::printf("Target\n");
    std::printf("  update_timeline <= 4 x bare build:             %5.2f %s\n", r1, verdict(r1, 4));
    std::printf("  200 against 20 operations <= 12 x:             %5.2f %s\n", r2, verdict(r2, 12));
    std::printf("  row redraw <= 3 x the rebuild per row:         %5.2f %s\n", r3, verdict(r3, 3));
    std::printf("  undo refresh <= 1.5 x fifty row redraws:       %5.2f %s\n", r4, verdict(r4, 1.5));
    std::printf("  repaint <= 2 x raw QPainter:                   %5.2f %s\n", r5, verdict(r5, 2));
    std::printf("  items() at a point, 200 against 20 <= 2 x:     %5.2f %s\n", r6, verdict(r6, 2));
    std::printf("  items() over ten rows, 200 against 20 <= 2 x:  %5.2f %s\n", r7, verdict(r7, 2));
}

} // namespace

QUOREL_BENCH_SECTION("timeline", 40, run_timeline_benchmark);

} // namespace bench
