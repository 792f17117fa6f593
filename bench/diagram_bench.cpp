// The train diagram: building a chart of one route of 40 stations with 2000
// trains in operations (and 200 for the scaling), painting and scrolling a
// 1200 x 700 viewport at the busiest hour, and hit tests at a point. Each
// figure is set against what the same work costs without the chart's own
// code: the same items built from geometry taken beforehand, the same lines
// drawn by a bare QPainter, and one path item per polyline for the hit test.

#include "bench_registry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include <time.h>

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include "core/project.h"
#include "diagram/scene.h"
#include "diagram/train_items.h"
#include "diagram/view.h"
#include "project_generator.h"

namespace bench {
namespace {

// Processor time of this thread: the machine is shared, and wall time
// would count the other programs' turns as well.
double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The least processor time of `reps` runs (the event loop is part of `work`
// where it has to be).
template <class Work>
double best_cpu(int reps, Work&& work) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < reps; ++i) {
        const double start = thread_seconds();
        work();
        best = std::min(best, thread_seconds() - start);
    }
    return best;
}

constexpr int kViewWidth = 1200;
constexpr int kViewHeight = 700;

// Everything the chart put into its scene, taken out once.
struct ChartGeometry {
    struct Line {
        std::vector<QPointF> points;
        QPen pen;
    };
    struct Label {
        QString text;
        QColor color;
        QPointF pos;
        double rotation;
    };
    struct Path {
        QPainterPath path;
        QPen pen;
    };
    struct Text {
        QString text;
        QBrush brush;
        QFont font;
        QPointF pos;
    };
    std::vector<Line> lines;
    std::vector<Label> labels;
    std::vector<Path> paths;
    std::vector<Text> texts;
};

ChartGeometry geometry_of(const DiagramScene& scene) {
    ChartGeometry g;
    const QList<QGraphicsItem*> items = scene.items(Qt::AscendingOrder);
    for (QGraphicsItem* item : items) {
        if (auto* line = dynamic_cast<TrainLineItem*>(item))
            g.lines.push_back({line->points(), line->pen()});
        else if (auto* label = dynamic_cast<TrainLabelItem*>(item))
            g.labels.push_back({label->text(), label->color(), label->pos(), label->rotation()});
        else if (auto* path = dynamic_cast<QGraphicsPathItem*>(item))
            g.paths.push_back({path->path(), path->pen()});
        else if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            g.texts.push_back({text->text(), text->brush(), text->font(), text->pos()});
    }
    return g;
}

// The same classes and count, from the geometry.
void bare_build(QGraphicsScene& scene, const ChartGeometry& g, const QFont& label_font,
                const QFontMetricsF& metrics) {
    scene.clear();
    for (const auto& l : g.lines) {
        auto* item = new TrainLineItem(l.points, l.pen);
        item->setZValue(2);
        scene.addItem(item);
    }
    for (const auto& l : g.labels) {
        auto* item = new TrainLabelItem(l.text, l.color, label_font, metrics);
        item->setPos(l.pos);
        item->setRotation(l.rotation);
        item->setZValue(3);
        scene.addItem(item);
    }
    for (const auto& p : g.paths)
        scene.addPath(p.path, p.pen)->setZValue(2);
    for (const auto& t : g.texts) {
        auto* item = scene.addSimpleText(t.text, t.font);
        item->setBrush(t.brush);
        item->setPos(t.pos);
        item->setZValue(3);
    }
}

// What a bare QPainter has to draw for the scene area `area`: the grid
// lines, the stretch of every polyline that meets it, the labels and the
// overlay inside it.
void raw_paint(QImage& image, const QRectF& area, const DiagramScene& scene, const ChartGeometry& g,
               const QFont& label_font, bool clip_polylines) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), area.size()), Qt::white);
    p.translate(-area.topLeft());
    for (const BackgroundLine& bl : scene.background_lines) {
        const QRectF box = QRectF(bl.line.p1(), bl.line.p2()).normalized().adjusted(-1, -1, 1, 1);
        if (!box.intersects(area))
            continue;
        p.setPen(bl.pen);
        p.drawLine(bl.line);
    }
    for (const auto& l : g.lines) {
        if (l.points.front().x() > area.right() || l.points.back().x() < area.left())
            continue;
        std::size_t first = 0, last = l.points.size() - 1;
        if (clip_polylines) {
            while (first + 1 < l.points.size() && l.points[first + 1].x() < area.left())
                ++first;
            while (last > first + 1 && l.points[last - 1].x() > area.right())
                --last;
        }
        p.setPen(l.pen);
        p.drawPolyline(l.points.data() + first, static_cast<int>(last - first + 1));
    }
    p.setFont(label_font);
    const double ascent = QFontMetricsF(label_font).ascent();
    for (const auto& l : g.labels) {
        if (!area.adjusted(-60, -60, 60, 60).contains(l.pos))
            continue;
        p.save();
        p.translate(l.pos);
        p.rotate(l.rotation);
        p.setPen(l.color);
        p.drawText(QPointF(0, ascent), l.text);
        p.restore();
    }
    for (const auto& path : g.paths) {
        if (!path.path.boundingRect().adjusted(-2, -2, 2, 2).intersects(area))
            continue;
        p.setPen(path.pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path.path);
    }
    for (const auto& t : g.texts) {
        if (!area.adjusted(-60, -20, 20, 20).contains(t.pos))
            continue;
        p.setFont(t.font);
        p.setPen(t.brush.color());
        p.drawText(t.pos + QPointF(0, QFontMetricsF(t.font).ascent()), t.text);
    }
}

struct ChartCase {
    std::unique_ptr<QuorelProject> project;
    std::string route_id;
    std::string diagram_id;
    long long trains = 0;
};

ChartCase make_case(int trains_per_direction) {
    GeneratedProject generated = generate_project({.lines = 1,
                                                   .stations_per_line = 40,
                                                   .trains_per_direction = trains_per_direction,
                                                   .diagrams = 1,
                                                   .through_routes = false});
    ChartCase c;
    c.route_id = generated.routes.front().route_id;
    c.diagram_id = generated.diagram_ids.front();
    c.trains = generated.diagram_trains;
    c.project = std::make_unique<QuorelProject>(std::move(generated.data));
    return c;
}

// x of the hour that most trains start in.
double busiest_hour_x(const DiagramScene& scene) {
    std::map<long long, int> per_hour;
    for (const RenderedTrain& t : scene.rendered_trains)
        for (const TrainLineItem* item : t.path_items)
            for (const QPointF& pt : item->points())
                ++per_hour[static_cast<long long>(pt.x() / (60 * scene.scale_x))];
    long long best = 5;
    int most = -1;
    for (const auto& [hour, count] : per_hour)
        if (count > most) {
            most = count;
            best = hour;
        }
    return best * 60 * scene.scale_x;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The two builds of a ratio are timed in the same round, one right after the
// other, and the ratio is taken per round: on a shared machine the load
// changes from one second to the next, and the least time of each side taken
// apart could pair a quiet moment of one with a busy moment of the other.
// Figures are medians over the rounds.
struct BuildTimings {
    double update = 0, bare = 0, small_update = 0;
    double build_ratio = 0, scaling = 0;
    int rounds = 0;
};

BuildTimings time_building(ChartCase& big, ChartCase& small, int rounds) {
    DiagramView view;
    DiagramView small_view;
    auto update_big = [&] { view.update_diagram(*big.project, "route", big.route_id, big.diagram_id); };
    auto update_small = [&] {
        small_view.update_diagram(*small.project, "route", small.route_id, small.diagram_id);
    };
    update_big();
    update_small();
    const ChartGeometry g = geometry_of(*view.scene());
    QGraphicsScene bare;
    QFont label_font;
    label_font.setPixelSize(12);
    const QFontMetricsF metrics(label_font);
    auto build_bare = [&] { bare_build(bare, g, label_font, metrics); };
    build_bare();

    // The event loop runs untimed before each build, as the program's loop
    // runs between two redraws (new items are polished there).
    auto settled = [](auto&& work) {
        QApplication::processEvents();
        const double start = thread_seconds();
        work();
        return thread_seconds() - start;
    };
    std::vector<double> updates, bares, smalls, build_ratios, scalings;
    for (int r = 0; r < rounds; ++r) {
        // The small chart is timed on its second run: it fits the caches
        // and stays there between two redraws.
        settled(update_small);
        const double s = settled(update_small);
        // Which of the pair goes first alternates.
        double u = 0, b = 0;
        if (r % 2 == 0) {
            u = settled(update_big);
            b = settled(build_bare);
        } else {
            b = settled(build_bare);
            u = settled(update_big);
        }
        updates.push_back(u);
        bares.push_back(b);
        smalls.push_back(s);
        build_ratios.push_back(u / b);
        scalings.push_back(u / s);
    }
    BuildTimings t;
    t.rounds = rounds;
    t.update = median(updates);
    t.bare = median(bares);
    t.small_update = median(smalls);
    t.build_ratio = median(build_ratios);
    t.scaling = median(scalings);
    return t;
}

struct HitTimings {
    double point_on_line = 0, path_items_on_line = 0, empty_point = 0;
};

HitTimings time_hits(ChartCase& c, double* hour_x, QPointF* on_line) {
    HitTimings t;
    DiagramView view;
    DiagramScene& scene = *view.scene();
    view.update_diagram(*c.project, "route", c.route_id, c.diagram_id);
    QApplication::processEvents();
    const ChartGeometry g = geometry_of(scene);

    *hour_x = busiest_hour_x(scene);
    // A point halfway along a segment of a train in sight.
    for (const RenderedTrain& train : scene.rendered_trains) {
        if (train.path_items.empty())
            continue;
        const auto& pts = train.path_items.front()->points();
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            if (pts[i].x() >= *hour_x + 400 && pts[i].y() != pts[i + 1].y()) {
                *on_line = (pts[i] + pts[i + 1]) / 2;
                break;
            }
        if (!on_line->isNull())
            break;
    }
    QGraphicsScene paths;
    for (const auto& l : g.lines) {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(l.points.begin(), l.points.end())));
        paths.addPath(path, l.pen)->setZValue(2);
    }
    const int hits = 200;
    volatile qsizetype sink = 0;
    scene.items(*on_line);
    paths.items(*on_line);
    t.point_on_line = best_cpu(5, [&] {
                          for (int i = 0; i < hits; ++i)
                              sink = sink + scene.items(*on_line).size();
                      }) /
                      hits;
    t.path_items_on_line = best_cpu(3, [&] { sink = sink + paths.items(*on_line).size(); });
    // Mid-chart at 02:00, before the first train of the day.
    const QPointF nowhere(120 * scene.scale_x, scene.sceneRect().height() / 2);
    t.empty_point = best_cpu(5, [&] {
                        for (int i = 0; i < hits; ++i)
                            sink = sink + scene.items(nowhere).size();
                    }) /
                    hits;
    return t;
}

struct PaintTimings {
    double repaint = 0, raw = 0, scroll = 0, raw_strip = 0, repaint_marked = 0, scroll_marked = 0;
    // Marked against unmarked, timed in the same round (medians over the rounds).
    double paired_repaint = 0, paired_repaint_marked = 0, paired_scroll = 0, paired_scroll_marked = 0;
    double marked_repaint_ratio = 0, marked_scroll_ratio = 0;
    int rounds = 0;
};

PaintTimings time_painting(ChartCase& c, double hour_x, int reps, int rounds) {
    PaintTimings t;
    DiagramView view;
    DiagramScene& scene = *view.scene();
    view.update_diagram(*c.project, "route", c.route_id, c.diagram_id);
    view.resize(kViewWidth, kViewHeight);
    view.show();
    QApplication::processEvents();
    QScrollBar* bar = view.horizontalScrollBar();
    const int x0 = static_cast<int>(hour_x);
    bar->setValue(x0);
    QApplication::processEvents();
    const QSize vp = view.viewport()->size();

    auto repaint = [&] { view.viewport()->repaint(); };
    int direction = 1;
    auto scroll = [&] {
        bar->setValue(bar->value() + direction * 120);
        direction = -direction;
        QApplication::processEvents();
    };
    repaint();
    t.repaint = best_cpu(reps, repaint);
    t.scroll = best_cpu(reps * 2, scroll);

    const ChartGeometry g = geometry_of(scene);
    QFont label_font;
    label_font.setPixelSize(12);
    QImage image(vp, QImage::Format_ARGB32_Premultiplied);
    const QRectF area(bar->value(), view.verticalScrollBar()->value(), vp.width(), vp.height());
    t.raw = best_cpu(reps, [&] { raw_paint(image, area, scene, g, label_font, true); });
    QImage strip(QSize(120, vp.height()), QImage::Format_ARGB32_Premultiplied);
    const QRectF strip_area(area.right(), area.top(), 120, area.height());
    t.raw_strip = best_cpu(reps * 2, [&] { raw_paint(strip, strip_area, scene, g, label_font, true); });

    // Mark a train in sight.
    const RenderedTrain* in_sight = nullptr;
    for (const RenderedTrain& train : scene.rendered_trains)
        if (!train.path_items.empty() && train.p0.x() > area.left() + 100 && train.p0.x() < area.right() - 300) {
            in_sight = &train;
            break;
        }
    auto set_marked = [&](bool marked) {
        if (marked)
            scene.highlight_train(in_sight, in_sight ? in_sight->train_number : QString());
        else
            scene.clear_highlight();
        QApplication::processEvents();
        repaint();
    };
    set_marked(true);
    t.repaint_marked = best_cpu(reps, repaint);
    t.scroll_marked = best_cpu(reps * 2, scroll);

    // The marked figures set against the unmarked ones taken in the same
    // round, right before or after (which goes first alternates), as the
    // builds are: timed apart, the least time of each side could pair a quiet
    // moment of one with a busy one of the other, and a margin of a fifth is
    // less than the load moves a repaint. Each side is settled (marked or
    // cleared, the event loop run, painted once) untimed.
    const int per_side = std::max(1, reps / 7);
    std::vector<double> rep[2], scr[2], rep_ratios, scr_ratios;
    for (int r = 0; r < rounds; ++r) {
        double rp[2] = {0, 0}, sc[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int marked = (r + k) % 2;
            set_marked(marked == 1);
            rp[marked] = best_cpu(per_side, repaint);
            sc[marked] = best_cpu(per_side * 2, scroll);
        }
        for (int m = 0; m < 2; ++m) {
            rep[m].push_back(rp[m]);
            scr[m].push_back(sc[m]);
        }
        rep_ratios.push_back(rp[1] / rp[0]);
        scr_ratios.push_back(sc[1] / sc[0]);
    }
    scene.clear_highlight();
    t.rounds = rounds;
    t.paired_repaint = median(rep[0]);
    t.paired_repaint_marked = median(rep[1]);
    t.paired_scroll = median(scr[0]);
    t.paired_scroll_marked = median(scr[1]);
    t.marked_repaint_ratio = median(rep_ratios);
    t.marked_scroll_ratio = median(scr_ratios);
    return t;
}

void run_diagram_benchmark(bool quick) {
    const int reps = quick ? 3 : 7;
    std::fprintf(stderr, "[diagram] generating (40 stations, 2000 and 200 trains)...\n");
    ChartCase big = make_case(1000);
    ChartCase small = make_case(100);

    std::fprintf(stderr, "[diagram] building...\n");
    const BuildTimings build = time_building(big, small, quick ? 3 : 15);
    std::fprintf(stderr, "[diagram] hit tests...\n");
    double hour_x = 0, small_hour_x = 0;
    QPointF on_line, small_on_line;
    const HitTimings b = time_hits(big, &hour_x, &on_line);
    const HitTimings s = time_hits(small, &small_hour_x, &small_on_line);
    std::fprintf(stderr, "[diagram] painting...\n");
    const PaintTimings p = time_painting(big, hour_x, reps * 3, quick ? 3 : 9);

    std::printf("\nTrain diagram: one route of 40 stations, %lld trains in operations (and %lld), viewport %d x %d at "
                "x %.0f\n",
                big.trains, small.trains, kViewWidth, kViewHeight, hour_x);
    std::printf("Building: processor time of this thread, medians of %d rounds, ratios per round\n", build.rounds);
    std::printf("  update_diagram with overlay, %5lld trains %8.2f ms\n", big.trains, build.update * 1e3);
    std::printf("  bare build of the same items            %8.2f ms\n", build.bare * 1e3);
    std::printf("  update_diagram with overlay, %5lld trains %8.2f ms\n", small.trains, build.small_update * 1e3);
    std::printf("Painting and hit tests: least processor time of repeated runs\n");
    std::printf("  full viewport repaint                    %8.3f ms\n", p.repaint * 1e3);
    std::printf("  raw QPainter drawing of the same         %8.3f ms\n", p.raw * 1e3);
    std::printf("  120 px scroll step                       %8.3f ms\n", p.scroll * 1e3);
    std::printf("  raw QPainter drawing of the new strip    %8.3f ms\n", p.raw_strip * 1e3);
    std::printf("  repaint with a train marked              %8.3f ms\n", p.repaint_marked * 1e3);
    std::printf("  scroll step with a train marked          %8.3f ms\n", p.scroll_marked * 1e3);
    std::printf("  items() on a line                        %8.4f ms\n", b.point_on_line * 1e3);
    std::printf("  items() on a line, one path item each    %8.4f ms\n", b.path_items_on_line * 1e3);
    std::printf("  items() where no train passes, %5lld    %8.4f ms\n", big.trains, b.empty_point * 1e3);
    std::printf("  items() where no train passes, %5lld    %8.4f ms\n", small.trains, s.empty_point * 1e3);
    std::printf("Marked against unmarked in the same round: medians of %d rounds, least of %d runs each side\n",
                p.rounds, std::max(1, reps * 3 / 7));
    std::printf("  repaint, unmarked / marked               %8.3f / %.3f ms\n", p.paired_repaint * 1e3,
                p.paired_repaint_marked * 1e3);
    std::printf("  scroll step, unmarked / marked           %8.3f / %.3f ms\n", p.paired_scroll * 1e3,
                p.paired_scroll_marked * 1e3);
    auto verdict = [](bool ok) { return ok ? "ok" : "MISSED"; };
    const double build_ratio = build.build_ratio;
    const double scaling = build.scaling;
    const double repaint_ratio = p.repaint / p.raw;
    const double scroll_ratio = p.scroll / p.raw_strip;
    const double marked_repaint = p.marked_repaint_ratio;
    const double marked_scroll = p.marked_scroll_ratio;
    const double hit_ratio = b.point_on_line / b.path_items_on_line;
    const double empty_scaling = b.empty_point / s.empty_point;
    std::printf("Targets\n");
    std::printf("  update_diagram <= 2 x bare build:        %6.2f %s\n", build_ratio, verdict(build_ratio <= 2));
    std::printf("  200 -> 2000 trains <= 12 x:              %6.2f %s\n", scaling, verdict(scaling <= 12));
    std::printf("  repaint <= 2 x raw:                      %6.2f %s\n", repaint_ratio, verdict(repaint_ratio <= 2));
    std::printf("  scroll step <= 2 x raw strip:            %6.2f %s (x full raw %.2f)\n", scroll_ratio,
                verdict(scroll_ratio <= 2), p.scroll / p.raw);
    std::printf("  marked repaint <= 1.2 x:                 %6.2f %s (timed apart %.2f)\n", marked_repaint,
                verdict(marked_repaint <= 1.2), p.repaint_marked / p.repaint);
    std::printf("  marked scroll <= 1.2 x:                  %6.2f %s (timed apart %.2f)\n", marked_scroll,
                verdict(marked_scroll <= 1.2), p.scroll_marked / p.scroll);
    std::printf("  items() on a line <= 1/20 of path items: 1/%.0f %s\n", 1 / hit_ratio, verdict(hit_ratio <= 0.05));
    std::printf("  items() off the lines, 200 -> 2000 <= 2: %6.2f %s\n", empty_scaling, verdict(empty_scaling <= 2));
}

} // namespace

QUOREL_BENCH_SECTION("diagram", 30, run_diagram_benchmark);

} // namespace bench
