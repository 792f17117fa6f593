/*
 * Tests the train pen, the line sample and the collapsible section by rendering them to images or
 * clicking them, without a running event loop. The pen table fixes how text fields map to width
 * and style, and the sample test then reads single pixels to see that the widget paints such a
 * line. The section tests follow ownership: which content or layout is installed, what is hidden,
 * and what is destroyed later. Since deleteLater() needs an event loop, those tests deliver the
 * pending deletions themselves through run_deferred_deletes().
 */
#include <vector>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/gui_utils.h"
#include "common/widgets.h"

namespace {

// deleteLater() only posts a DeferredDelete event. The null receiver delivers these events for all
// objects, so a test can look at an object both before and after its deletion.
void run_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------------------
// Train pen and its preview

TEST(TrainPen, WidthAndStyleFollowTheTypeFields) {
    struct Case {
        const char* weight;
        const char* style;
        double width;
        Qt::PenStyle pen_style;
    };
    // Empty, unknown or differently cased fields fall back separately to width 1.2 and a solid
    // line: "Bold" with "Dashed" gives 1.2 and solid, not 1.8 and dashed.
    const Case cases[] = {
        {"thin", "solid", 0.6, Qt::SolidLine},   {"bold", "dashed", 1.8, Qt::DashLine},
        {"normal", "dotted", 1.2, Qt::DotLine},  {"", "", 1.2, Qt::SolidLine},
        {"Bold", "Dashed", 1.2, Qt::SolidLine},  {"heavy", "wavy", 1.2, Qt::SolidLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.weight) + "/" + c.style);
        const QPen pen = make_train_pen("#12ab34", c.weight, c.style);
        EXPECT_DOUBLE_EQ(pen.widthF(), c.width);
        EXPECT_EQ(pen.style(), c.pen_style);
        EXPECT_EQ(pen.color(), QColor("#12ab34"));
    }
}

QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    // The ground is black so that a pixel the widget leaves unpainted can't pass for its white
    // box.
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

bool is_white(QColor c) {
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

// Pixels of the level middle stretch of the sample (x 48 to 72 at y 30) that
// the line does not touch.
int gaps_in_level_stretch(const QImage& image) {
    int gaps = 0;
    // A column counts as a gap only when rows 29 and 30 are both white, so a line covering just
    // one of the two rows still counts as drawn. The result runs from 0 to 21, for columns 50 to
    // 70.
    for (int x = 50; x <= 70; ++x)
        if (is_white(image.pixelColor(x, 29)) && is_white(image.pixelColor(x, 30)))
            ++gaps;
    return gaps;
}

TEST(LineSample, DrawsAFramedWhiteBoxWithTheTrainLine) {
    LineSampleWidget sample;
    EXPECT_EQ(sample.size(), QSize(120, 60));
    EXPECT_EQ(sample.minimumSize(), sample.maximumSize()) << "fixed size";

    QImage image = render(sample);
    // In a 120 by 60 image the last column is 119 and the last row 59, so these points touch all
    // four sides of the frame.
    for (QPoint edge : {QPoint(0, 0), QPoint(60, 0), QPoint(119, 30), QPoint(119, 59), QPoint(60, 59), QPoint(0, 30)})
        EXPECT_EQ(image.pixelColor(edge), QColor("#cccccc")) << edge.x() << "," << edge.y();
    EXPECT_TRUE(is_white(image.pixelColor(1, 1))) << "the frame is one pixel wide";
    EXPECT_TRUE(is_white(image.pixelColor(5, 5)));
    const QColor on_line = image.pixelColor(60, 30);
    EXPECT_LT(on_line.red(), 160) << "the line starts in #333333";

    sample.set_line_properties("#ff0000", "bold", "solid");
    image = render(sample);
    const QColor red = image.pixelColor(60, 30);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 120);
    EXPECT_EQ(gaps_in_level_stretch(image), 0);
    // The ends of the line: it rises from (15, 48) to (105, 12).
    EXPECT_FALSE(is_white(image.pixelColor(16, 47)));
    EXPECT_FALSE(is_white(image.pixelColor(104, 12)));
    EXPECT_TRUE(is_white(image.pixelColor(10, 48)));
    EXPECT_TRUE(is_white(image.pixelColor(110, 12)));

    sample.set_line_properties("#ff0000", "bold", "dashed");
    EXPECT_GT(gaps_in_level_stretch(render(sample)), 0);
}

// ---------------------------------------------------------------------------
// Collapsible section

QPushButton* header_of(AccordionWidget& section) {
    // The search stops at direct children, so a button inside the content widget can't be taken
    // for the header.
    return section.findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
}

// Comparing two QImages takes their format into account, so the arrow and the asset are both
// brought to ARGB32 first.
QImage arrow_of(AccordionWidget& section) {
    return header_of(section)->icon().pixmap(QSize(20, 12)).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(Accordion, HeaderClicksToggleTheContentAndReportTheState) {
    AccordionWidget section("期間");
    EXPECT_EQ(section.title(), "期間");
    EXPECT_FALSE(section.is_expanded());
    EXPECT_TRUE(section.content_widget()->isHidden());
    std::vector<bool> toggles;
    QObject::connect(&section, &AccordionWidget::toggled, [&](bool expanded) { toggles.push_back(expanded); });

    header_of(section)->click();
    EXPECT_TRUE(section.is_expanded());
    EXPECT_FALSE(section.content_widget()->isHidden());
    header_of(section)->click();
    EXPECT_FALSE(section.is_expanded());
    EXPECT_TRUE(section.content_widget()->isHidden());
    // The section is already closed here, so this call changes nothing but still reports false;
    // the toggle after it opens the section and reports true.
    section.set_expanded(false);
    section.toggle();

    EXPECT_EQ(toggles, (std::vector<bool>{true, false, false, true})) << "set_expanded reports an unchanged state too";

    section.set_title("2026-04-01 〜 未定義");
    EXPECT_EQ(header_of(section)->text(), "2026-04-01 〜 未定義");
}

TEST(Accordion, TheArrowPointsDownWhileClosedAndUpWhileOpen) {
    const QImage down = QImage(":/assets/accordion.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(down.isNull());
    AccordionWidget section;
    EXPECT_EQ(arrow_of(section), down);
    section.set_expanded(true);
    // The arguments are horizontal and vertical, so the open arrow is the closed one flipped top
    // to bottom.
    EXPECT_EQ(arrow_of(section), down.mirrored(false, true));
    section.set_expanded(false);
    EXPECT_EQ(arrow_of(section), down);
}

TEST(Accordion, ReplacedContentTakesTheStateAndTheOldOneIsDeletedLater) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        AccordionWidget section;
        section.set_expanded(open);
        // QPointer turns null when its object is destroyed, which lets the test see the deletion
        // without touching a dead widget.
        QPointer<QWidget> old_content = section.content_widget();

        auto* editor = new QLabel("editor");
        section.set_content_widget(editor);

        EXPECT_EQ(section.content_widget(), editor);
        EXPECT_EQ(editor->parentWidget(), &section);
        EXPECT_EQ(editor->isHidden(), !open);
        ASSERT_TRUE(old_content) << "deleted only once control returns to the event loop";
        EXPECT_TRUE(old_content->isHidden());
        run_deferred_deletes();
        EXPECT_FALSE(old_content);

        section.toggle();
        EXPECT_EQ(editor->isHidden(), open);
        // Setting the same widget again keeps it.
        section.set_content_widget(editor);
        run_deferred_deletes();
        EXPECT_EQ(section.content_widget(), editor);
    }
}

TEST(Accordion, ContentLayoutIsInstalledOnTheCurrentContent) {
    AccordionWidget section;
    auto* first = new QVBoxLayout();
    auto* child = new QLabel("child");
    first->addWidget(child);
    section.set_content_layout(first);
    EXPECT_EQ(section.content_widget()->layout(), first);
    EXPECT_EQ(child->parentWidget(), section.content_widget());

    auto* second = new QVBoxLayout();
    auto* replacement = new QLabel("replacement");
    second->addWidget(replacement);
    section.set_content_layout(second);
    EXPECT_EQ(section.content_widget()->layout(), second) << "a second layout replaces the first";
    EXPECT_EQ(replacement->parentWidget(), section.content_widget());
}

TEST(Accordion, ContentLayoutCanBeInstalledAgainAndTheOldOneStaysUsableUntilTheEventLoop) {
    AccordionWidget section;
    auto* first = new QVBoxLayout();
    QPointer<QLabel> child = new QLabel("child");
    first->addWidget(child);
    auto* nested = new QHBoxLayout();
    QPointer<QLabel> nested_child = new QLabel("nested");
    nested->addWidget(nested_child);
    first->addLayout(nested);
    section.set_content_layout(first);

    // Installing the same layout twice must not schedule it for deletion as the old one, or the
    // section would lose its current content.
    section.set_content_layout(first);
    EXPECT_EQ(section.content_widget()->layout(), first) << "the installed layout again is kept";
    EXPECT_EQ(first->indexOf(child), 0);

    // isVisible() is false for any widget whose window isn't shown, so without this call the
    // visibility checks below would hold whatever the section did.
    section.show();
    QPointer<QLayout> old = first;
    section.set_content_layout(new QHBoxLayout());
    ASSERT_TRUE(old) << "a caller may still hold the old layout";
    EXPECT_NE(old->parentWidget(), section.content_widget());
    // One label sits directly in the old layout and one in a layout nested in it, so the clean-up
    // has to reach the nested level too.
    for (const QPointer<QLabel>& label : {child, nested_child}) {
        ASSERT_TRUE(label);
        EXPECT_FALSE(label->isVisible()) << "the old widgets no longer show under the new ones";
        EXPECT_FALSE(section.content_widget()->isAncestorOf(label));
    }
    run_deferred_deletes();
    EXPECT_FALSE(old);
    EXPECT_FALSE(child) << "the widgets of the old layout went with it";
    EXPECT_FALSE(nested_child);
}

} // namespace
