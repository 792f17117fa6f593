// The window's size: the default, and how narrow it may become.

#include <QLayout>

#include "window_fixture.h"

namespace {

class WindowSizeTest : public WindowTest {};

} // namespace

TEST_F(WindowSizeTest, FitsA1280PixelScreenOnEveryTabAndStartsAt1200By700) {
    auto window = new_window(project_data(1, 1));
    EXPECT_EQ(window->size(), QSize(1200, 700));
    window->show();
    for (int tab = 0; tab < 4; ++tab) {
        SCOPED_TRACE(tab);
        window->main_tab_bar->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const int minimum = window->minimumSizeHint().width();
        EXPECT_LE(minimum, 1280);
        // The sidebar and the grid are what set it.
        EXPECT_GE(minimum, 240);
        window->resize(1000, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->width(), 1000);
        window->resize(1200, 700);
    }
}
