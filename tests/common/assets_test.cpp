/*
 * Checks the pictures, application icon and style sheet bundled as Qt resources. The picture tests
 * decode the resources directly, and another test scans the source tree for resource paths and
 * looks each one up in the bundle. The style sheet tests share a fixture that installs the sheet
 * on the whole application and captures Qt's warnings meanwhile. They then examine either the
 * palettes and fonts of polished widgets or the pixels of widgets drawn into images.
 */
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(Assets, EveryIconHasItsSizeAndATransparentBackground) {
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {"line.png", {30, 30}},     {"train_type.png", {30, 30}}, {"route.png", {24, 24}},
        {"dia.png", {24, 24}},      {"outbound.png", {20, 20}},   {"inbound.png", {20, 20}},
        {"diagram.png", {20, 20}},  {"timeline.png", {20, 20}},   {"undo.png", {20, 20}},
        {"left.png", {10, 20}},     {"accordion.png", {20, 12}},  {"draggable.png", {10, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing or undecodable resource gives a null image. The assertion then ends the whole
        // test, because the pixel checks below need a picture.
        const QImage image(QStringLiteral(":/assets/") + QString::fromLatin1(c.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(image.hasAlphaChannel());
        // An alpha channel alone proves little, since each pixel could still be opaque. The corner
        // must be fully transparent.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        bool drawn = false;
        // Searches for one fully opaque pixel and leaves both loops at the first hit, so a picture
        // that is transparent throughout fails.
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixelColor(x, y).alpha() == 255;
        EXPECT_TRUE(drawn) << "the picture is not empty";
    }
}

TEST(Assets, TheApplicationIconHoldsFourSizes) {
    QImageReader reader(":/assets/app_icon.ico");
    std::vector<int> sizes;
    // The first image is read before any jump; jumpToNextImage returns false after the last one
    // and ends the loop. The order of the sizes in the file is therefore checked too.
    do {
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), image.height());
        sizes.push_back(image.width());
    } while (reader.jumpToNextImage());
    EXPECT_EQ(sizes, (std::vector<int>{256, 48, 32, 16}));

    const QIcon icon(":/assets/app_icon.ico");
    EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
    EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
}

// Every resource path written in the sources must be in the bundle.
TEST(Assets, EveryAssetNamedInTheSourcesExists) {
    // The fixture directory is fixed at compile time, and the source tree is found by going up
    // three levels: /p/x/y/z leads to /p/src.
    const QDir sources(QDir::cleanPath(QStringLiteral(QUOREL_FIXTURE_DIR "/../../../src")));
    // A wrong path must fail here, otherwise the scan would visit no files and find no missing
    // asset.
    ASSERT_TRUE(sources.exists("common")) << sources.path().toStdString();
    // The character class has no quote or space, so a match ends where the string literal around
    // it does.
    const QRegularExpression asset_path(QStringLiteral(":/assets/[A-Za-z0-9_.\\-]+"));

    std::set<std::string> names;
    QDirIterator it(sources.path(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : asset_path.globalMatch(text)) {
            const QString name = match.captured(0);
            names.insert(name.toStdString());
            EXPECT_TRUE(QFile::exists(name)) << name.toStdString() << " named in " << file.fileName().toStdString();
        }
    }
    // Guards against an empty result: if the pattern matched nothing, the loop above would pass
    // without checking a single name.
    EXPECT_TRUE(names.count(":/assets/accordion.png")) << "the scan finds the names the sources use";
}

// Installs the application style sheet for one test and collects what the
// toolkit says about it.
class StyleSheetTest : public ::testing::Test {
protected:
    // The handler is installed before the sheet, so that complaints made while it is parsed are
    // collected. If the file can't be opened, the saved handler stays null, and TearDown then puts
    // Qt's default handler back.
    void SetUp() override {
        QFile file(":/assets/style.css");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        sheet = QString::fromUtf8(file.readAll());
        warnings().clear();
        m_previous_handler = qInstallMessageHandler(&StyleSheetTest::collect);
        qApp->setStyleSheet(sheet);
    }
    // The sheet is removed while the collecting handler is still in place; the former handler
    // returns afterwards.
    void TearDown() override {
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(m_previous_handler);
    }

    // Qt takes a plain function pointer as message handler, which can't carry an object. The list
    // is therefore static and shared by the tests, which is why SetUp empties it.
    static QStringList& warnings() {
        static QStringList list;
        return list;
    }
    // Debug and info messages are dropped; warnings and anything more severe are kept.
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            warnings().append(text);
    }

    QString sheet;

private:
    QtMessageHandler m_previous_handler = nullptr;
};

TEST_F(StyleSheetTest, LoadsWithoutComplaintAndStylesThroughClassesAndNames) {
    EXPECT_FALSE(sheet.isEmpty());

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The class property is set before the widget is polished, so the sheet's selectors can match
    // it. Labels inside the header bar stay out of the window's layout, as they belong to another
    // parent.
    auto make_label = [&](QWidget* parent, const char* style_class) {
        auto* label = new QLabel("text", parent);
        if (style_class)
            label->setProperty("class", style_class);
        if (parent == &window)
            layout->addWidget(label);
        return label;
    };
    auto make_button = [&](const char* style_class) {
        auto* button = new QPushButton("button", &window);
        button->setProperty("class", style_class);
        layout->addWidget(button);
        return button;
    };
    auto* header_bar = new QWidget(&window);
    header_bar->setProperty("class", "header_bar");
    layout->addWidget(header_bar);

    struct Case {
        const char* name;
        QWidget* widget;
        QPalette::ColorRole role;
        const char* color;
        int pixel_size;  // 0: not looked at
    };
    // Some rows share a colour and differ only in size: in the header bar a plain label has 14
    // pixels and a search_label 12.
    const Case cases[] = {
        {"plain label", make_label(&window, nullptr), QPalette::WindowText, "#333333", 0},
        {"placeholder_label", make_label(&window, "placeholder_label"), QPalette::WindowText, "#888888", 18},
        {"informational_text", make_label(&window, "informational_text"), QPalette::WindowText, "#888888", 12},
        {"label in header_bar", make_label(header_bar, nullptr), QPalette::WindowText, "#333333", 14},
        {"search_label in header_bar", make_label(header_bar, "search_label"), QPalette::WindowText, "#333333", 12},
        {"delete_button", make_button("delete_button"), QPalette::ButtonText, "#cc3333", 0},
        {"text_button", make_button("text_button"), QPalette::ButtonText, "#333333", 0},
        {"ok_button", make_button("ok_button"), QPalette::ButtonText, "#ffffff", 0},
    };
    window.ensurePolished();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is never shown, so polishing is requested explicitly. Without it, palette and
        // font would not yet reflect the sheet.
        c.widget->ensurePolished();
        EXPECT_EQ(c.widget->palette().color(c.role), QColor(c.color));
        if (c.pixel_size)
            EXPECT_EQ(c.widget->font().pixelSize(), c.pixel_size);
    }
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

// The darkest grey of a part of a widget as drawn: its text.
int darkest_in(const QImage& image, const QRect& rect) {
    // Starts at white, the lightest grey, so an empty rectangle yields 255. QRect's bottom and
    // right are inclusive, hence the <= in both loops.
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

TEST_F(StyleSheetTest, DisabledEntriesAndButtonsAreDrawnVisiblyPaler) {
    QMenu menu;
    QAction* enabled = menu.addAction(QStringLiteral("元に戻す(&Z)"));
    QAction* disabled = menu.addAction(QStringLiteral("やり直す(&Y)"));
    disabled->setEnabled(false);
    menu.ensurePolished();
    // A menu that was never shown has no useful size yet; it gets its size hint before it is
    // drawn.
    menu.resize(menu.sizeHint());
    const QImage drawn = menu.grab().toImage();
    const int enabled_text = darkest_in(drawn, menu.actionGeometry(enabled));
    const int disabled_text = darkest_in(drawn, menu.actionGeometry(disabled));
    EXPECT_LT(enabled_text, 90);
    // The disabled entry has to be more than 50 grey levels lighter: if the enabled text measures
    // 51, the disabled one must exceed 101.
    EXPECT_GT(disabled_text, enabled_text + 50);

    QPushButton on(QStringLiteral("編集"));
    QPushButton off(QStringLiteral("編集"));
    off.setEnabled(false);
    for (QPushButton* button : {&on, &off}) {
        button->ensurePolished();
        button->resize(button->sizeHint());
    }
    // Four pixels are cut from each side, 8 in width and height, to keep the border out of the
    // measurement. Both buttons carry the same text, so only its colour can make the difference.
    const int on_text = darkest_in(on.grab().toImage(), QRect(4, 4, on.width() - 8, on.height() - 8));
    const int off_text = darkest_in(off.grab().toImage(), QRect(4, 4, off.width() - 8, off.height() - 8));
    EXPECT_GT(off_text, on_text + 50);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

} // namespace
