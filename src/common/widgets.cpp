#include "common/widgets.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gui_utils.h"

// ---------------------------------------------------------------------------
// ClickableColorLabel

ClickableColorLabel::ClickableColorLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
}

void ClickableColorLabel::mousePressEvent(QMouseEvent* event) {
    // A handler of clicked() may rebuild the row this label sits in.
    QPointer<ClickableColorLabel> self(this);
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    if (self)
        QLabel::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// LineSampleWidget

LineSampleWidget::LineSampleWidget(QWidget* parent) : QWidget(parent) {
    setFixedSize(120, 60);
}

void LineSampleWidget::set_line_properties(const QString& color_hex, const QString& weight, const QString& style) {
    m_color = color_hex;
    m_weight = weight;
    m_style = style;
    update();
}

void LineSampleWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(QColor(QStringLiteral("#cccccc")), 1));
    painter.drawRect(0, 0, w - 1, h - 1);

    painter.setPen(make_train_pen(m_color, m_weight, m_style));
    const QPointF points[] = {
        {15.0, double(h - h / 5)},
        {double(w * 2 / 5), double(h / 2)},
        {double(w * 3 / 5), double(h / 2)},
        {double(w - 15), double(h / 5)},
    };
    painter.drawPolyline(points, 4);
}

// ---------------------------------------------------------------------------
// AccordionWidget

AccordionWidget::AccordionWidget(const QString& title, QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_header = new QPushButton(title, this);
    // Right to left puts the arrow at the right end; the sheet keeps the text left.
    m_header->setLayoutDirection(Qt::RightToLeft);
    m_header->setIconSize(QSize(20, 12));
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid #cccccc; border-radius: 0px; background-color: #eeeeee;"
        " text-align: left; padding: 6px 10px; font-size: 13px; font-weight: bold; }"
        "QPushButton:hover { background-color: #dddddd; }"));
    connect(m_header, &QPushButton::clicked, this, &AccordionWidget::toggle);
    m_layout->addWidget(m_header);

    m_content = new QWidget(this);
    m_content->setVisible(false);
    m_layout->addWidget(m_content);

    update_arrow();
}

void AccordionWidget::set_title(const QString& title) {
    m_header->setText(title);
}

QString AccordionWidget::title() const {
    return m_header->text();
}

void AccordionWidget::set_content_widget(QWidget* widget) {
    if (!widget || widget == m_content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = widget;
    m_layout->addWidget(m_content);
    m_content->setVisible(m_expanded);
}

void AccordionWidget::set_content_layout(QLayout* layout) {
    // A widget keeps its first layout and refuses another; the old one goes,
    // the widgets it arranged stay children of the content.
    delete m_content->layout();
    m_content->setLayout(layout);
}

void AccordionWidget::toggle() {
    set_expanded(!m_expanded);
}

void AccordionWidget::set_expanded(bool expanded) {
    m_expanded = expanded;
    m_content->setVisible(expanded);
    update_arrow();
    Q_EMIT toggled(expanded);
}

void AccordionWidget::update_arrow() {
    // The picture points down; open sections show it flipped, pointing up.
    QImage arrow(QStringLiteral(":/assets/accordion.png"));
    if (m_expanded)
        arrow = arrow.mirrored(false, true);
    m_header->setIcon(QIcon(QPixmap::fromImage(arrow)));
}
