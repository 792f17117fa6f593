#include <cmath>

#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QTableWidget>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "common/gui_utils.h"

namespace {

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
    EXPECT_EQ(plain.width(), static_cast<int>(std::ceil(doc.idealWidth())));
    EXPECT_EQ(plain.height(), static_cast<int>(std::ceil(doc.size().height())) + 4);

    EXPECT_GT(hint_for("Train 101<br>Train 102", font).height(), plain.height());
    QFont larger = font;
    larger.setPixelSize(28);
    EXPECT_GT(hint_for("Train 101", larger).width(), plain.width()) << "laid out in the row's font";
}

// Rows of the grabbed table whose pixels are pure red.
std::pair<int, int> red_rows(const QImage& image, const QRect& cell) {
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
    table.setItem(0, 0, new QTableWidgetItem("<span style='background-color:#ff0000'>&nbsp;&nbsp;&nbsp;&nbsp;</span>"));

    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        table.item(0, 0)->setSelected(selected);
        const QRect cell = table.visualItemRect(table.item(0, 0));
        const QImage image = table.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const auto [first, last] = red_rows(image, cell);
        ASSERT_GE(first, 0) << "the span keeps its colour";
        EXPECT_LT(last - first, 40) << "one line of text, not the whole row";
        const double middle = (first + last) / 2.0;
        EXPECT_NEAR(middle, cell.center().y(), 2.0);
    }
}

TEST(ColorSquare, IsASquareOfTheColour) {
    const QImage square = create_color_square_pixmap("#1a2b3c", 30).toImage();
    EXPECT_EQ(square.size(), QSize(30, 30));
    EXPECT_EQ(square.pixelColor(0, 0), QColor("#1a2b3c"));
    EXPECT_EQ(square.pixelColor(29, 29), QColor("#1a2b3c"));
    EXPECT_EQ(create_color_square_pixmap("#ffffff").size(), QSize(20, 20));
}

} // namespace
