/*
 * Checks how HtmlDelegate measures and paints item text containing markup, and that colour squares
 * are filled. Size hints are compared with a QTextDocument laid out separately in the same font.
 * The painting tests draw a real table or list into an image and search the pixels of a cell,
 * since the outcome can't be read from any property. One of them runs under the program's style
 * sheet, which a guard object installs and takes away again.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextStream>

#include <gtest/gtest.h>

#include "common/gui_utils.h"

namespace {

// Asks the delegate directly with an option that carries just the font and the widget, so no view
// adjusts the answer. The delegate is not installed on the list, which only supplies the model
// index.
QSize hint_for(const QString& text, const QFont& font) {
    QListWidget list;
    list.setFont(font);
    HtmlDelegate delegate;
    list.addItem(text);
    QStyleOptionViewItem option;
    option.font = font;
    option.widget = &list;
    return delegate.sizeHint(option, list.model()->index(0, 0));
}

TEST(HtmlDelegate, SizeHintIsTheRenderedTextsIdealWidthByItsHeightPlusFour) {
    QFont font;
    font.setPixelSize(14);
    const QSize plain = hint_for("Train 101", font);
    const QSize tagged = hint_for("<span style='color:#cc3333'>Train</span> <b></b>101", font);
    EXPECT_EQ(tagged, plain) << "markup takes no room";

    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setHtml("Train 101");
    // Fractions are rounded up so that no part of the text is cut off. An ideal width of 61.2
    // gives 62, and a document height of 17 gives 21 with the 4 added pixels.
    EXPECT_EQ(plain.width(), static_cast<int>(std::ceil(doc.idealWidth())));
    EXPECT_EQ(plain.height(), static_cast<int>(std::ceil(doc.size().height())) + 4);

    EXPECT_GT(hint_for("Train 101<br>Train 102", font).height(), plain.height());
    QFont larger = font;
    larger.setPixelSize(28);
    EXPECT_GT(hint_for("Train 101", larger).width(), plain.width()) << "laid out in the row's font";
}

// Rows of the grabbed table whose pixels are pure red.
std::pair<int, int> red_rows(const QImage& image, const QRect& cell) {
    // Both stay -1 when no red pixel is found, which the caller tests first. One red pixel is
    // enough to count a line, so the inner loop stops there; the returned pair is inclusive.
    int first = -1;
    int last = -1;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == QColor("#ff0000")) {
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

TEST(HtmlDelegate, ColouredSpansAreDrawnCentredInTallRowsAlsoWhenSelected) {
    QTableWidget table(1, 1);
    table.setItemDelegate(new HtmlDelegate(&table));
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.setColumnWidth(0, 200);
    table.setRowHeight(0, 80);
    table.resize(240, 120);
    // Non-breaking spaces give the span a width without any glyphs, leaving an unbroken red block
    // whose position can be measured.
    table.setItem(0, 0, new QTableWidgetItem("<span style='background-color:#ff0000'>&nbsp;&nbsp;&nbsp;&nbsp;</span>"));

    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        table.item(0, 0)->setSelected(selected);
        const QRect cell = table.visualItemRect(table.item(0, 0));
        const QImage image = table.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const auto [first, last] = red_rows(image, cell);
        ASSERT_GE(first, 0) << "the span keeps its colour";
        // The row is 80 pixels high, so a block under 40 can't be the filled row.
        EXPECT_LT(last - first, 40) << "one line of text, not the whole row";
        const double middle = (first + last) / 2.0;
        EXPECT_NEAR(middle, cell.center().y(), 2.0);
    }
}

// Installs the program's style sheet on the application while it lives.
class ApplicationStyleSheet {
public:
    // The current sheet is saved in the initialiser, before the body replaces it, and the
    // destructor puts it back.
    ApplicationStyleSheet() : m_previous(qApp->styleSheet()) {
        QFile file(":/assets/style.css");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        qApp->setStyleSheet(QTextStream(&file).readAll());
    }
    ~ApplicationStyleSheet() { qApp->setStyleSheet(m_previous); }
    ApplicationStyleSheet(const ApplicationStyleSheet&) = delete;
    ApplicationStyleSheet& operator=(const ApplicationStyleSheet&) = delete;

private:
    QString m_previous;
};

// The largest difference in any one channel. #55aaff and #ff0000 differ by 170, 170 and 255, so
// their distance is 255.
int channel_distance(const QColor& a, const QColor& b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(HtmlDelegate, SelectedRowsUnderTheStyleSheetKeepTheDocumentsColours) {
    const ApplicationStyleSheet sheet;
    QListWidget list;
    list.setItemDelegate(new HtmlDelegate(&list));
    // Single selection would drop the first row as soon as the second is selected.
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    QFont font;
    font.setPixelSize(28);
    // Large bold letters have strokes wide enough for some pixels to be covered completely, free
    // of blending with the background.
    font.setBold(true);
    list.setFont(font);
    list.resize(300, 200);
    list.addItem("WWWW");
    list.addItem("<span style='color:#ff0000'>WWWW</span>");
    for (int row = 0; row < list.count(); ++row)
        list.item(row)->setSelected(true);
    list.show();
    const QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);

    const QColor selection("#55aaff");
    // The text colour a document uses when its paint context is left unchanged, taken from the
    // palette instead of being assumed black.
    const QColor document_default = QAbstractTextDocumentLayout::PaintContext().palette.color(QPalette::Text);
    // If the default text were close to white, the check for white text below could not tell the
    // two apart.
    ASSERT_GT(channel_distance(document_default, QColor("#ffffff")), 100);
    struct Case {
        const char* name;
        QColor text;
    };
    const Case cases[] = {{"uncoloured text", document_default}, {"coloured span", QColor("#ff0000")}};
    for (int row = 0; row < list.count(); ++row) {
        SCOPED_TRACE(cases[row].name);
        const QRect cell = list.visualItemRect(list.item(row));
        // This point near the corner lies outside the letters and proves that the row was really
        // painted as selected.
        ASSERT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 1), selection) << "the sheet's selection background";
        // The pixel farthest from the background is a fully covered one of the text.
        QColor farthest = selection;
        bool lighter_than_background = false;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Pixels at the edge of a letter mix text and background and so lie nearer to the
                // background than the pure text colour does.
                if (channel_distance(pixel, selection) > channel_distance(farthest, selection))
                    farthest = pixel;
                // The background's red is only 0x55, so it never sets this flag itself; only a
                // nearly white pixel does.
                if (pixel.red() > 0xe0 && pixel.green() > 0xe0 && pixel.blue() > 0xe0)
                    lighter_than_background = true;
            }
        EXPECT_LE(channel_distance(farthest, cases[row].text), 8) << farthest.name().toStdString();
        EXPECT_FALSE(lighter_than_background) << "no selected-text white";
    }
}

TEST(ColorSquare, IsASquareOfTheColour) {
    const QImage square = create_color_square_pixmap("#1a2b3c", 30).toImage();
    EXPECT_EQ(square.size(), QSize(30, 30));
    EXPECT_EQ(square.pixelColor(0, 0), QColor("#1a2b3c"));
    // Opposite corners are compared, so a margin or a partly filled square would fail.
    EXPECT_EQ(square.pixelColor(29, 29), QColor("#1a2b3c"));
    // Without a size argument the square is 20 by 20.
    EXPECT_EQ(create_color_square_pixmap("#ffffff").size(), QSize(20, 20));
}

} // namespace
