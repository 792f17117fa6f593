#include "common/widgets.h"

#include <utility>

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/gui_utils.h"
#include "core/settings.h"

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
// ColorPickerWidget

namespace {
ColorPickerWidget::ColorDialogHook& color_dialog_hook() {
    static ColorPickerWidget::ColorDialogHook hook;
    return hook;
}

std::optional<QColor> ask_for_color(const QColor& initial, QWidget* parent) {
    // Copy first, so that a hook replacing itself does not destroy the running function.
    const ColorPickerWidget::ColorDialogHook hook = color_dialog_hook();
    if (hook)
        return hook(initial, parent);
    const QColor color = QColorDialog::getColor(initial, parent);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

const QString kSquareStyle = QStringLiteral("border: 1px solid #cccccc;");

} // namespace

ColorPickerWidget::ColorDialogHook ColorPickerWidget::set_color_dialog_hook(ColorDialogHook hook) {
    return std::exchange(color_dialog_hook(), std::move(hook));
}

ColorPickerWidget::ColorPickerWidget(const QString& default_color, QWidget* parent)
    : QWidget(parent), m_settings(std::make_unique<AppSettings>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* current_row = new QHBoxLayout();
    current_row->setContentsMargins(0, 0, 0, 0);
    current_row->setSpacing(6);
    m_swatch = new ClickableColorLabel(this);
    m_swatch->setObjectName(QStringLiteral("color_swatch"));
    m_swatch->setFixedSize(30, 30);
    m_swatch->setStyleSheet(kSquareStyle);
    connect(m_swatch, &ClickableColorLabel::clicked, this, &ColorPickerWidget::open_color_dialog);
    current_row->addWidget(m_swatch);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("color_button"));
    connect(m_button, &QPushButton::clicked, this, &ColorPickerWidget::open_color_dialog);
    current_row->addWidget(m_button);
    current_row->addStretch();
    column->addLayout(current_row);

    m_history_frame = new QFrame(this);
    m_history_frame->setObjectName(QStringLiteral("color_history"));
    m_history_frame->setFrameShape(QFrame::StyledPanel);
    m_history_frame->setFrameShadow(QFrame::Plain);
    // By object name, so that the labels inside (frames themselves) keep their own look.
    m_history_frame->setStyleSheet(
        QStringLiteral("#color_history { border: 1px solid #cccccc; border-radius: 4px; padding: 2px; }"));
    auto* history_row = new QHBoxLayout(m_history_frame);
    history_row->setContentsMargins(2, 2, 2, 2);
    history_row->setSpacing(2);
    auto* history_label = new QLabel(QStringLiteral("履歴:"), m_history_frame);
    history_label->setStyleSheet(QStringLiteral("border: none;"));
    history_row->addWidget(history_label);
    m_history_squares = new QHBoxLayout();
    m_history_squares->setContentsMargins(0, 0, 0, 0);
    m_history_squares->setSpacing(2);
    history_row->addLayout(m_history_squares);
    history_row->addStretch();
    column->addWidget(m_history_frame);

    set_color(default_color);
    refresh_history();
}

ColorPickerWidget::~ColorPickerWidget() = default;

void ColorPickerWidget::set_color(const QString& color_hex) {
    m_color = color_hex;
    m_swatch->setPixmap(create_color_square_pixmap(color_hex, 30));
    m_button->setText(color_hex);
}

void ColorPickerWidget::setEnabled(bool enabled) {
    QWidget::setEnabled(enabled);
    sync_children_enabled();
}

void ColorPickerWidget::changeEvent(QEvent* event) {
    // QWidget::setEnabled is not virtual: a call through a QWidget pointer or a
    // parent's change arrives only here.
    if (event->type() == QEvent::EnabledChange)
        sync_children_enabled();
    QWidget::changeEvent(event);
}

void ColorPickerWidget::sync_children_enabled() {
    const bool enabled = isEnabled();
    m_swatch->setEnabled(enabled);
    m_button->setEnabled(enabled);
    m_history_frame->setEnabled(enabled);
}

void ColorPickerWidget::refresh_history() {
    // Squares go with deleteLater: the click that chose a colour may still be
    // running in one of them.
    while (QLayoutItem* item = m_history_squares->takeAt(0)) {
        if (QWidget* square = item->widget()) {
            square->hide();
            square->deleteLater();
        }
        delete item;
    }
    const QStringList colors = m_settings->load_recent_colors().mid(0, AppSettings::MAX_RECENT_COLORS);
    for (const QString& color_hex : colors) {
        auto* square = new ClickableColorLabel(m_history_frame);
        square->setFixedSize(20, 20);
        square->setStyleSheet(kSquareStyle);
        square->setPixmap(create_color_square_pixmap(color_hex, 20));
        square->setToolTip(color_hex);
        connect(square, &ClickableColorLabel::clicked, this, [this, color_hex] {
            if (isEnabled())
                choose_color(QColor(color_hex));
        });
        m_history_squares->addWidget(square);
    }
}

void ColorPickerWidget::open_color_dialog() {
    if (!isEnabled())
        return;
    const QColor initial = m_color.isEmpty() ? QColor(Qt::white) : QColor(m_color);
    // The dialog runs an event loop of its own, in which the chooser may be deleted.
    const QPointer<ColorPickerWidget> self(this);
    const std::optional<QColor> color = ask_for_color(initial, this);
    if (!self)
        return;
    if (color)
        choose_color(*color);
}

void ColorPickerWidget::choose_color(const QColor& color) {
    const QString color_hex = color.name(QColor::HexRgb);
    m_settings->add_recent_color(color_hex);
    set_color(color_hex);
    refresh_history();
    Q_EMIT colorChanged(color_hex);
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
    // The frame as two fills: a stroked rectangle would blur under antialiasing.
    painter.fillRect(rect(), QColor(QStringLiteral("#cccccc")));
    painter.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);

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
    QLayout* old = m_content->layout();
    if (!layout || layout == old)
        return;
    if (old) {
        // A widget keeps its first layout and refuses another, so the old one
        // moves to a hidden holder that goes once control returns to the event
        // loop: a caller still holding it is not left with a dangling pointer
        // meanwhile. Its widgets go with it, hidden at once: the new content
        // replaces the old, it does not stack on it.
        auto* holder = new QWidget(this);
        holder->hide();
        holder->setLayout(old);
        holder->deleteLater();
    }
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
