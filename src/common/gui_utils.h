#pragma once

#include <string>

#include <QPen>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include "core/json.h"

class QAbstractScrollArea;
class QLabel;
class QListWidget;
class QPushButton;
class QBoxLayout;
class QHBoxLayout;
class QDialog;
class QPushButton;
class QTextDocument;
class QVBoxLayout;
class QWheelEvent;
class QWidget;

// Registers the compiled-in resources under ":/assets/" (icons, style sheet).
// They live in a static library, so the program (configure_application) and
// the test main call this before they use any of them; a second call is harmless.
void init_assets();

// Draws the display text of list and combo rows as rich text, so that rows can
// carry coloured or bold parts.
class HtmlDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HtmlDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row's display text laid out as HTML in the row's font.
    static void build_document(QTextDocument& doc, const QStyleOptionViewItem& option);
};

// User text made safe for rich text and for quoted attribute values: & < > "
// and ' become entities. (QString::toHtmlEscaped leaves ' as it is.)
QString html_escape(const QString& text);
// The same for the document's UTF-8 text.
QString html_escape(const std::string& text);

// A colour of the document as "#rrggbb", safe for markup and style sheets;
// `fallback` when the text names no colour.
QString colour_name_or(const QString& text, const QString& fallback);

// The right-aligned "OK" (style class ok_button) and "キャンセル" (rejects)
// row at the end of a form; returns the OK button, which the caller connects.
QPushButton* add_ok_cancel_row(QBoxLayout& layout, QDialog& dialog);
// The same right-aligned row for buttons the caller made and connects: the
// primary one (given style class ok_button; Return in a field presses it), then the cancel one.
QHBoxLayout* primary_cancel_row(QPushButton* primary, QPushButton* cancel);

// A Yes/No question through dialog_hooks::question, No by default; true only
// for Yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

// A size x size pixmap filled with the colour.
QPixmap create_color_square_pixmap(const QString& color_hex, int size = 20);

// The pen of a train's line: the colour, width 0.6 for "thin", 1.8 for "bold",
// 1.2 otherwise; dashed for "dashed", dotted for "dotted", solid otherwise.
QPen make_train_pen(const QString& color_hex, const QString& line_weight, const QString& line_style);

// A typed id (lines, stations, tracks, routes, diagrams) keeps to letters,
// digits and underscores, at least one.
bool matches_id_rule(const QString& id);
// The message of the add forms of lines, routes and diagrams for a trimmed id,
// or an empty text when it is acceptable: empty, then the id rule, then `taken`.
QString typed_id_error(const QString& id, bool taken);

// The list column of a master-data editor: fixed width, style class
// `dialog_sidebar`, 10 px margins and 5 px spacing. Returns its layout.
QVBoxLayout* make_dialog_sidebar(QWidget* column, int width);
// A word-wrapped hint in style class `informational_text`.
QLabel* make_hint_label(const QString& text, QWidget* parent);
// A 120 x 30 button in style class `delete_button`.
QPushButton* make_delete_button(const QString& text, QWidget* parent);

// The user-role texts of a list's rows from top to bottom, as a Json array:
// the new order list after a drag.
Json row_ids(const QListWidget* list);

// A wheel turn with exactly Shift held scrolls the area's horizontal bar by
// the wheel's vertical delta (a notch of 120 moves 120 px) and is consumed.
// False, with the event untouched, for any other turn.
bool scroll_across_on_shift_wheel(QAbstractScrollArea& area, QWheelEvent* event);
