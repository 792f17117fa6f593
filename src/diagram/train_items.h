#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

class QFontMetricsF;
class QTextDocument;

// One kept polyline of a train in the train diagram. With thousands of trains
// on the chart, a path item per polyline made every repaint and every hit test
// walk whole paths; this item paints and measures only the stretch that
// matters, found by binary search on x (a train's x never decreases while its
// times run forwards).
class TrainLineItem : public QGraphicsItem {
public:
    // How far the glow of a marked train reaches beyond its line.
    static constexpr double GLOW_RADIUS = 10.0;

    TrainLineItem(std::vector<QPointF> points, const QPen& pen, QGraphicsItem* parent = nullptr);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    bool contains(const QPointF& point) const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const std::vector<QPointF>& points() const { return m_points; }
    const QPen& pen() const { return m_pen; }
    bool is_marked() const { return m_marked; }
    // A marked line paints the search glow under itself; its bounds grow by
    // the glow.
    void set_marked(bool marked);

    // The points whose segments meet the x range [left, right], as a first
    // index and a count; every point when the times run backwards somewhere.
    std::pair<std::size_t, std::size_t> span_for(double left, double right) const;

private:
    double hit_tolerance() const;

    std::vector<QPointF> m_points;
    QPen m_pen;
    QRectF m_point_bounds;
    bool m_monotone = true;
    bool m_marked = false;
};

// A train's number along the start of its line, painted as plain text. Only
// while the train is marked by the search does it hold a rich-text document,
// which shows the matched parts highlighted; text items measured several
// times slower on a full chart.
class TrainLabelItem : public QGraphicsItem {
public:
    // `metrics` are those of `font`, measured once per chart.
    TrainLabelItem(const QString& text, const QColor& color, const QFont& font, const QFontMetricsF& metrics,
                   QGraphicsItem* parent = nullptr);
    ~TrainLabelItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    // Shows `html` (document margin 0); an empty text returns to plain text.
    void set_rich_text(const QString& html);
    // The rich text shown, empty while the label shows plain text.
    const QString& rich_text() const { return m_html; }

private:
    QString m_text;
    QColor m_color;
    QFont m_font;
    QRectF m_plain_bounds;
    double m_ascent = 0;
    QString m_html;
    std::unique_ptr<QTextDocument> m_document;
};

// A colour text from the document as it may go into markup: "#rrggbb" when
// it parses as a colour, else "#333333".
QString safe_label_color(const QString& color_text);

// The marked label's rich text: the number cut at every occurrence of the
// raw query (left to right, not overlapping), each piece escaped, the
// occurrences wrapped in the highlight span, the whole in the label's colour
// and size. Cutting before escaping keeps a query from matching inside an
// entity ("l" in "&lt;").
QString highlighted_label_html(const QString& number, const QString& query, const QString& color_text);
