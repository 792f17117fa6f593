/*
 * Gathers small helpers shared by the program's windows: button rows and styled widgets for forms,
 * escaping and colour checks for text that ends up in markup, the pen for train lines, id checks,
 * and a delegate that draws list rows as HTML. The widget helpers set a "class" property for the
 * style sheet to match and mostly leave connecting signals to the caller. HtmlDelegate lays out
 * the same document for measuring and for painting, so a row's size fits what is drawn. Text that
 * did not come from the program should pass through html_escape before it goes into such a row.
 */
#include "common/gui_utils.h"

#include <cmath>

#include <QAbstractScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

#include "common/dialog_hooks.h"

// The resource initialiser has to be named outside any namespace.
static void init_assets_resource() {
    Q_INIT_RESOURCE(assets);
}

void init_assets() {
    init_assets_resource();
}

QPushButton* add_ok_cancel_row(QBoxLayout& layout, QDialog& dialog) {
    // Both buttons are children of the dialog, which deletes them. Only cancel is connected here;
    // the returned OK button does nothing until the caller connects it.
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), &dialog);
    layout.addLayout(primary_cancel_row(ok, cancel));
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return ok;
}

QHBoxLayout* primary_cancel_row(QPushButton* primary, QPushButton* cancel) {
    primary->setProperty("class", "ok_button");
    // Return in a field finishes the form. Left to itself the dialog would
    // answer Return with its first button, which in several forms is another
    // one (reversing a segment's ends) or a hidden one (nothing happens).
    primary->setDefault(true);
    // The row has no parent yet; it gets an owner when the caller adds it to a layout, as
    // add_ok_cancel_row does.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(primary);
    row->addWidget(cancel);
    return row;
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    // Everything but Yes counts as no, including the Cancel that question returns when its hook is
    // empty.
    return dialog_hooks::question({parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) ==
           QMessageBox::Yes;
}

QString html_escape(const QString& text) {
    QString out;
    // Room for an eighth more than the input, 90 characters for 80, so a few entities fit without
    // reallocation; the string still grows if there are more.
    out.reserve(text.size() + text.size() / 8);
    // A single pass over the input means that the ampersands of inserted entities are not escaped
    // again: a<b&c becomes a&lt;b&amp;c.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString html_escape(const std::string& text) {
    return html_escape(QString::fromStdString(text));
}

HtmlDelegate::HtmlDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Reads the text and font from the option, so initStyleOption must have filled it in first.
void HtmlDelegate::build_document(QTextDocument& doc, const QStyleOptionViewItem& option) {
    doc.setDefaultFont(option.font);
    doc.setHtml(option.text);
}

void HtmlDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);

    QTextDocument doc;
    // Has to come before the text is cleared below, or the document would be empty.
    build_document(doc, opt);

    painter->save();
    // The style draws background, selection, focus and icon; the text is ours.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // Centres the document vertically: one 20 high in a rectangle of height 30 starting at 10 is
    // drawn from 15. A document taller than the rectangle starts above it.
    const qreal top = text_rect.top() + (text_rect.height() - doc.size().height()) / 2.0;
    // The layout draws from the origin, so the painter is moved instead; the restore below undoes
    // this before the next row is painted.
    painter->translate(text_rect.left(), top);
    // A default context keeps the document's own colours, also on a selected row.
    QAbstractTextDocumentLayout::PaintContext context;
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize HtmlDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A row given a size of its own keeps it, as with the toolkit's delegate.
    if (const QVariant fixed = index.data(Qt::SizeHintRole); fixed.isValid())
        return fixed.toSize();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    build_document(doc, opt);
    // Rounded up so that no fraction of a pixel is cut off, with 4 px of extra height: a text 17.2
    // high gives a row of 18 + 4 = 22.
    return QSize(static_cast<int>(std::ceil(doc.idealWidth())), static_cast<int>(std::ceil(doc.size().height())) + 4);
}

QPixmap create_color_square_pixmap(const QString& color_hex, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(color_hex));
    return pixmap;
}

QPen make_train_pen(const QString& color_hex, const QString& line_weight, const QString& line_style) {
    // The braces matter: with round brackets this line would declare a function instead of a pen.
    QPen pen{QColor(color_hex)};
    if (line_weight == QLatin1String("thin"))
        pen.setWidthF(0.6);
    else if (line_weight == QLatin1String("bold"))
        pen.setWidthF(1.8);
    else
        pen.setWidthF(1.2);
    if (line_style == QLatin1String("dashed"))
        pen.setStyle(Qt::DashLine);
    else if (line_style == QLatin1String("dotted"))
        pen.setStyle(Qt::DotLine);
    else
        pen.setStyle(Qt::SolidLine);
    return pen;
}

QString colour_name_or(const QString& text, const QString& fallback) {
    const QColor colour = QColor::fromString(text);
    // The result is rebuilt from the parsed colour, so none of the original text reaches the
    // markup. HexRgb drops any transparency: both "red" and "#80ff0000" become "#ff0000".
    return colour.isValid() ? colour.name(QColor::HexRgb) : fallback;
}

bool matches_id_rule(const QString& id) {
    // Anchored so that the whole id must match; otherwise "a-b" would pass on its first letter.
    // The pattern is compiled once and kept. Full-width letters and digits do not match.
    static const QRegularExpression rule(QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9_]+")));
    return rule.match(id).hasMatch();
}

QString typed_id_error(const QString& id, bool taken) {
    // Tested first because the id rule also rejects an empty text and would give the less helpful
    // message.
    if (id.isEmpty())
        return QStringLiteral("IDを指定してください");
    if (!matches_id_rule(id))
        return QStringLiteral("IDには半角英数字とアンダーバーのみが使用可能です");
    if (taken)
        return QStringLiteral("既に使用されているIDです");
    return QString();
}

QVBoxLayout* make_dialog_sidebar(QWidget* column, int width) {
    column->setFixedWidth(width);
    column->setProperty("class", "dialog_sidebar");
    // Lets a plain QWidget paint the background that the style sheet gives it.
    column->setAttribute(Qt::WA_StyledBackground, true);
    // Constructing the layout with the column installs it there, so the column must not have a
    // layout already.
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(5);
    return layout;
}

QLabel* make_hint_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("class", "informational_text");
    label->setWordWrap(true);
    return label;
}

QPushButton* make_delete_button(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFixedSize(120, 30);
    button->setProperty("class", "delete_button");
    return button;
}

Json row_ids(const QListWidget* list) {
    // Starts as an array, so an empty list yields an empty array and not null.
    Json ids = Json::array();
    for (int row = 0; row < list->count(); ++row)
        ids.push_back(list->item(row)->data(Qt::UserRole).toString().toStdString());
    return ids;
}

bool scroll_across_on_shift_wheel(QAbstractScrollArea& area, QWheelEvent* event) {
    // An exact comparison, so Ctrl+Shift with the wheel is left to other handlers.
    if (event->modifiers() != Qt::ShiftModifier)
        return false;
    QScrollBar* bar = area.horizontalScrollBar();
    // Turning the wheel away from the user gives a positive delta and moves left: from 300, a
    // notch of 120 leads to 180. The bar limits the value to its own range.
    bar->setValue(bar->value() - event->angleDelta().y());
    event->accept();
    return true;
}
