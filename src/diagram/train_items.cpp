/*
 * Draws a train's polyline and its number as two graphics items, and builds the markup for a
 * highlighted number. A line works out its bounds and whether its x ever steps back once, at
 * construction; painting and hit testing then both ask span_for which stretch of points concerns
 * them. The label paints plain text until it is given rich text, and its bounds switch with it.
 * Whatever alters an item's bounds announces the change to the scene first.
 */
#include "diagram/train_items.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>
#include <QTextDocument>

#include "common/gui_utils.h"

namespace {

constexpr double kMinHitTolerance = 0.5;

// Projects p onto the segment and clamps to its ends: for (0,0) to (10,0) and p = (13,4), t is
// 1.3, clamped to 1, so the distance is 5. A zero-length segment counts as the point a.
double distance_to_segment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

} // namespace

// ---------------------------------------------------------------------------
// TrainLineItem

TrainLineItem::TrainLineItem(std::vector<QPointF> points, const QPen& pen, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_points(std::move(points)), m_pen(pen) {
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and paint could not
    // narrow its stretch.
    setFlag(ItemUsesExtendedStyleOption);
    if (!m_points.empty()) {
        double left = m_points.front().x(), right = left;
        double top = m_points.front().y(), bottom = top;
        for (std::size_t i = 1; i < m_points.size(); ++i) {
            const QPointF& p = m_points[i];
            // Equal x values still count as ordered; a single step back rules out binary search
            // for the whole line.
            if (p.x() < m_points[i - 1].x())
                m_monotone = false;
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        m_point_bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
}

double TrainLineItem::hit_tolerance() const {
    return std::max(kMinHitTolerance, m_pen.widthF() / 2.0);
}

QRectF TrainLineItem::boundingRect() const {
    // Half the pen width, at least half a unit, plus slack: a pen of width 2 gives 1.5, or 11.5
    // while marked.
    const double margin = std::max(1.0, m_pen.widthF()) / 2.0 + 0.5 + (m_marked ? GLOW_RADIUS : 0.0);
    return m_point_bounds.adjusted(-margin, -margin, margin, margin);
}

// With x values 0, 10, 20, 30 and the range 12 to 18, the first segment end reaching 12 is index
// 2, so first is 1; two points lie at or before 18, so last is 2 and the result is {1, 2}.
std::pair<std::size_t, std::size_t> TrainLineItem::span_for(double left, double right) const {
    const std::size_t n = m_points.size();
    if (!m_monotone || n < 2)
        return {0, n};
    auto by_x = [](const QPointF& p, double x) { return p.x() < x; };
    // First segment whose end reaches `left`.
    const auto end_it = std::lower_bound(m_points.begin() + 1, m_points.end(), left, by_x);
    // Every segment ends left of the range.
    if (end_it == m_points.end())
        return {0, 0};
    const std::size_t first = static_cast<std::size_t>(end_it - m_points.begin()) - 1;
    // Last point not right of `right`: segments start at most there.
    const auto after = std::upper_bound(m_points.begin(), m_points.end(), right,
                                        [](double x, const QPointF& p) { return x < p.x(); });
    const std::size_t last_start = static_cast<std::size_t>(after - m_points.begin());
    if (last_start == 0 || last_start - 1 < first)
        return {0, 0};
    const std::size_t last = std::min(n - 1, last_start);  // the end of the last segment
    return {first, last - first + 1};
}

bool TrainLineItem::contains(const QPointF& point) const {
    const double tol = hit_tolerance();
    const auto [first, count] = span_for(point.x() - tol, point.x() + tol);
    // Adding on the left instead of subtracting from the unsigned count keeps an empty span from
    // wrapping round.
    for (std::size_t i = first; i + 1 < first + count; ++i)
        if (distance_to_segment(point, m_points[i], m_points[i + 1]) <= tol)
            return true;
    return false;
}

QPainterPath TrainLineItem::shape() const {
    // A band of the hit tolerance around each segment, built from the
    // geometry rather than by stroking the path.
    QPainterPath path;
    const double tol = hit_tolerance();
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const QPointF a = m_points[i], b = m_points[i + 1];
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        // A zero-length segment gets an arbitrary direction, so its band becomes a square around
        // the point.
        const QPointF u = len > 0 ? d / len : QPointF(1, 0);
        const QPointF n(-u.y() * tol, u.x() * tol);
        const QPointF e = u * tol;
        path.addPolygon(QPolygonF({a - e + n, b + e + n, b + e - n, a - e - n, a - e + n}));
        path.closeSubpath();
    }
    // Neighbouring bands overlap at the joints; the default odd-even rule would leave holes there.
    path.setFillRule(Qt::WindingFill);
    return path;
}

void TrainLineItem::set_marked(bool marked) {
    if (marked == m_marked)
        return;
    // The scene must hear of the change while boundingRect still returns the old bounds.
    prepareGeometryChange();
    m_marked = marked;
    update();
}

void TrainLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // Taken from the bounds, so it includes the glow while marked: a segment just outside the
    // exposed area may still reach into it.
    const double margin = boundingRect().right() - m_point_bounds.right();
    std::size_t first = 0, count = m_points.size();
    if (option)
        std::tie(first, count) = span_for(option->exposedRect.left() - margin, option->exposedRect.right() + margin);
    if (count < 2)
        return;
    const QPointF* pts = m_points.data() + first;
    const int n = static_cast<int>(count);
    if (m_marked) {
        // Wider, fainter strokes first: a soft yellow halo out to the glow
        // radius, centred on the line.
        static constexpr std::array<std::pair<double, int>, 5> halo = {
            {{GLOW_RADIUS, 28}, {8.0, 40}, {6.0, 60}, {4.0, 90}, {2.0, 130}}};
        for (const auto& [radius, alpha] : halo) {
            // The radius counts from the line's edge: with a pen of width 2, radius 10 gives a
            // stroke 22 wide.
            QPen glow(QColor(0xff, 0xee, 0x00, alpha), 2 * radius + m_pen.widthF(), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            painter->setPen(glow);
            painter->drawPolyline(pts, n);
        }
    }
    painter->setPen(m_pen);
    painter->drawPolyline(pts, n);
}

// ---------------------------------------------------------------------------
// TrainLabelItem

TrainLabelItem::TrainLabelItem(const QString& text, const QColor& color, const QFont& font,
                               const QFontMetricsF& metrics, QGraphicsItem* parent)
    : QGraphicsItem(parent), m_text(text), m_color(color), m_font(font) {
    m_plain_bounds = QRectF(0, 0, metrics.horizontalAdvance(text), metrics.height());
    m_ascent = metrics.ascent();
}

// Defined here, where QTextDocument is a complete type, as the unique_ptr needs to delete it.
TrainLabelItem::~TrainLabelItem() = default;

QRectF TrainLabelItem::boundingRect() const {
    if (m_document)
        return QRectF(QPointF(0, 0), m_document->size());
    return m_plain_bounds;
}

void TrainLabelItem::set_rich_text(const QString& html) {
    if (html == m_html)
        return;
    prepareGeometryChange();
    m_html = html;
    if (html.isEmpty()) {
        m_document.reset();
    } else {
        if (!m_document)
            m_document = std::make_unique<QTextDocument>();
        // Qt's default margin would shift the text away from where the plain number stood.
        m_document->setDocumentMargin(0);
        m_document->setDefaultFont(m_font);
        m_document->setHtml(html);
    }
    update();
}

void TrainLabelItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_document) {
        m_document->drawContents(painter);
        return;
    }
    painter->setFont(m_font);
    painter->setPen(m_color);
    // drawText takes the baseline, so the ascent puts the top of the text at y 0.
    painter->drawText(QPointF(0, m_ascent), m_text);
}

// Returns Qt's own spelling of the parsed colour, not the input: "red" becomes "#ff0000", and any
// alpha is dropped.
QString safe_label_color(const QString& color_text) {
    const QColor color = QColor::fromString(color_text);
    return color.isValid() ? color.name() : QStringLiteral("#333333");
}

QString highlighted_label_html(const QString& number, const QString& query, const QString& color_text) {
    static const QString open_mark = QStringLiteral("<span style='background-color: #ffee00;'>");
    static const QString close_mark = QStringLiteral("</span>");
    QString body;
    qsizetype from = 0;
    // An empty query matches everywhere without moving `from`, so the loop would never end.
    if (!query.isEmpty()) {
        for (qsizetype at = number.indexOf(query, 0); at >= 0; at = number.indexOf(query, from)) {
            body += html_escape(number.mid(from, at - from));
            body += open_mark + html_escape(query) + close_mark;
            // Resuming after the match prevents overlaps: "111" in "1111" marks the first three
            // digits and leaves the last to the tail.
            from = at + query.size();
        }
    }
    body += html_escape(number.mid(from));
    return QStringLiteral("<span style='color: ") + safe_label_color(color_text) +
           QStringLiteral("; font-size: 12px; font-family: sans-serif;'>") + body + close_mark;
}
