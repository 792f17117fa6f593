/*
 * Tests the colour picker through its child widgets, its colorChanged signal and the colour
 * history kept in the settings. A hook replaces the modal colour dialog with a prepared answer, so
 * a simulated click runs the complete path from dialog to history to signal within one call. The
 * history is stored outside the pickers and outlives them, so the fixture clears it around each
 * test. Helpers find the children by object name and first carry out pending deletions, because no
 * event loop runs here.
 */
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include "common/widgets.h"
#include "core/settings.h"
#include "version.h"

namespace {

// Answers the colour dialog instead of a person and notes how it was asked.
class FakeColorDialog {
public:
    // The hook captures this object's address, so the object must stay where it is until the
    // destructor puts the previous hook back. That is why copying is deleted. Each call notes its
    // arguments before the prepared answer is returned.
    FakeColorDialog() {
        m_previous = ColorPickerWidget::set_color_dialog_hook([this](const QColor& initial, QWidget* parent) {
            initial_colors.push_back(initial);
            parents.push_back(parent);
            return answer;
        });
    }
    ~FakeColorDialog() { ColorPickerWidget::set_color_dialog_hook(std::move(m_previous)); }
    FakeColorDialog(const FakeColorDialog&) = delete;
    FakeColorDialog& operator=(const FakeColorDialog&) = delete;

    // Left empty, it stands for a cancelled dialog, which is also the state at the start of each
    // test.
    std::optional<QColor> answer;
    std::vector<QColor> initial_colors;
    std::vector<QWidget*> parents;

private:
    ColorPickerWidget::ColorDialogHook m_previous;
};

// Removes the list straight from the stored settings, under the organisation and program name, so
// that colours from one test don't show up in the next.
void clear_color_history() {
    QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME)).remove("color_history/list");
}

// Sends a left press to the widget's centre and returns once it has been handled. No release
// follows, so this suits widgets that react to the press itself; the push button is operated with
// click() instead.
void press(QWidget* widget) {
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, local, widget->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// deleteLater normally waits for the event loop, which these tests don't run. Posting the
// deletions by hand makes them happen now.
void run_deferred_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ClickableColorLabel* swatch_of(ColorPickerWidget& picker) {
    return picker.findChild<ClickableColorLabel*>("color_swatch");
}

QPushButton* button_of(ColorPickerWidget& picker) {
    return picker.findChild<QPushButton*>("color_button");
}

// The squares of the history row, left to right.
std::vector<ClickableColorLabel*> squares_of(ColorPickerWidget& picker) {
    // Squares that were replaced but await deletion would still be children of the frame and be
    // counted along with the new ones.
    run_deferred_deletes();
    auto* frame = picker.findChild<QFrame*>("color_history");
    std::vector<ClickableColorLabel*> squares;
    for (auto* square : frame->findChildren<ClickableColorLabel*>(Qt::FindDirectChildrenOnly))
        squares.push_back(square);
    return squares;
}

// The tooltip holds the square's colour name, which lets a whole row be compared as one list.
std::vector<QString> tooltips(const std::vector<ClickableColorLabel*>& squares) {
    std::vector<QString> result;
    for (auto* square : squares)
        result.push_back(square->toolTip());
    return result;
}

QColor swatch_color(ColorPickerWidget& picker) {
    // Reads a single pixel of the drawn swatch, which needs a pixmap of at least 16 by 16.
    return swatch_of(picker)->pixmap().toImage().pixelColor(15, 15);
}

// Clears the stored history before and after each test, so neither earlier runs nor a failed test
// leave colours behind. The fake dialog is a member and thus in place before SetUp and until after
// TearDown.
class ColorPickerTest : public ::testing::Test {
protected:
    void SetUp() override { clear_color_history(); }
    void TearDown() override { clear_color_history(); }

    FakeColorDialog dialog;
};

// The row lists the colour added last first, and a picker reads it when it is built: both colours
// are stored before the picker exists.
TEST_F(ColorPickerTest, StartsWithTheDefaultColourAndTheStoredHistory) {
    AppSettings settings;
    settings.add_recent_color("#010101");
    settings.add_recent_color("#020202");

    ColorPickerWidget picker;
    EXPECT_EQ(picker.get_color(), "#333333");
    EXPECT_EQ(button_of(picker)->text(), "#333333");
    EXPECT_EQ(swatch_color(picker), QColor("#333333"));
    EXPECT_EQ(tooltips(squares_of(picker)), (std::vector<QString>{"#020202", "#010101"}));

    ColorPickerWidget other("#abcdef");
    EXPECT_EQ(other.get_color(), "#abcdef");
}

TEST_F(ColorPickerTest, ADialogChoiceIsEmittedInLowerCaseAfterItWasRecorded) {
    struct Case {
        const char* name;
        bool use_swatch;
    };
    for (const Case& c : {Case{"swatch", true}, Case{"button", false}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one fake dialog and one stored history, so what the first case left has
        // to be removed before the second.
        clear_color_history();
        dialog.initial_colors.clear();
        dialog.parents.clear();
        dialog.answer = QColor(0xAA, 0xBB, 0xCC);

        ColorPickerWidget picker("#123456");
        std::vector<QString> emitted;
        std::vector<QStringList> history_when_emitted;
        QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&](const QString& color) {
            emitted.push_back(color);
            // The history is read anew from the settings inside the slot, which runs during the
            // emit. Finding the colour there proves that it was stored before the signal was sent,
            // not just by the end of the click.
            history_when_emitted.push_back(AppSettings().load_recent_colors());
        });

        if (c.use_swatch)
            press(swatch_of(picker));
        else
            button_of(picker)->click();

        // The size is asserted before element 0 is read; without a dialog call the vector would be
        // empty.
        ASSERT_EQ(dialog.initial_colors.size(), 1u);
        EXPECT_EQ(dialog.initial_colors[0], QColor("#123456"));
        EXPECT_EQ(dialog.parents[0], &picker);
        EXPECT_EQ(emitted, std::vector<QString>{"#aabbcc"});
        ASSERT_EQ(history_when_emitted.size(), 1u);
        EXPECT_EQ(history_when_emitted[0], QStringList{"#aabbcc"});
        EXPECT_EQ(picker.get_color(), "#aabbcc");
        EXPECT_EQ(button_of(picker)->text(), "#aabbcc");
        EXPECT_EQ(swatch_color(picker), QColor("#aabbcc"));
        EXPECT_EQ(tooltips(squares_of(picker)), std::vector<QString>{"#aabbcc"});
    }
}

TEST_F(ColorPickerTest, CancellingTheDialogChangesNothing) {
    dialog.answer = std::nullopt;
    ColorPickerWidget picker("#123456");
    int emitted = 0;
    QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&] { ++emitted; });

    button_of(picker)->click();

    // One dialog call shows that the click did arrive, so the unchanged state below comes from the
    // cancelled answer.
    EXPECT_EQ(dialog.initial_colors.size(), 1u);
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(picker.get_color(), "#123456");
    EXPECT_TRUE(AppSettings().load_recent_colors().isEmpty());
    EXPECT_TRUE(squares_of(picker).empty());
}

// An empty string leaves the picker without a colour, and the dialog needs some valid one to start
// from. The answer stays empty, since only the initial colour matters here.
TEST_F(ColorPickerTest, TheDialogStartsWhiteWhenThereIsNoColour) {
    ColorPickerWidget picker;
    picker.set_color("");
    button_of(picker)->click();
    ASSERT_EQ(dialog.initial_colors.size(), 1u);
    EXPECT_EQ(dialog.initial_colors[0], QColor(Qt::white));
}

// Setting a colour from code must update label and swatch without a signal or a history entry;
// only a choice by the user causes those.
TEST_F(ColorPickerTest, SetColorShowsTheColourSilentlyAndLeavesTheHistoryAlone) {
    ColorPickerWidget picker;
    int emitted = 0;
    QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&] { ++emitted; });

    picker.set_color("#00ff00");

    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(picker.get_color(), "#00ff00");
    EXPECT_EQ(button_of(picker)->text(), "#00ff00");
    EXPECT_EQ(swatch_color(picker), QColor("#00ff00"));
    EXPECT_TRUE(AppSettings().load_recent_colors().isEmpty());
    EXPECT_TRUE(squares_of(picker).empty());
}

// The history starts as #111111, #222222. Choosing #222222 again moves it to the front without a
// second entry, and the signal comes even though the shown colour stays the same.
TEST_F(ColorPickerTest, ChoosingTheShownColourStillEmitsAndMovesItToTheFront) {
    AppSettings settings;
    settings.add_recent_color("#222222");
    settings.add_recent_color("#111111");
    ColorPickerWidget picker("#222222");
    std::vector<QString> emitted;
    QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&](const QString& color) { emitted.push_back(color); });

    dialog.answer = QColor("#222222");
    button_of(picker)->click();

    EXPECT_EQ(emitted, std::vector<QString>{"#222222"});
    EXPECT_EQ(settings.load_recent_colors(), (QStringList{"#222222", "#111111"}));
    EXPECT_EQ(tooltips(squares_of(picker)), (std::vector<QString>{"#222222", "#111111"}));
}

// Red was stored last, so the row is red, blue, and square 1 is the blue one. Choosing it reverses
// the row.
TEST_F(ColorPickerTest, AHistorySquareChoosesItsColourAndTheRowIsRebuiltUnderTheClick) {
    AppSettings settings;
    settings.add_recent_color("#0000ff");
    settings.add_recent_color("#ff0000");
    ColorPickerWidget picker;
    std::vector<QString> emitted;
    QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&](const QString& color) { emitted.push_back(color); });

    // The pressed square is replaced while its press is being handled.
    press(squares_of(picker).at(1));

    EXPECT_TRUE(dialog.initial_colors.empty()) << "a history square opens no dialog";
    EXPECT_EQ(emitted, std::vector<QString>{"#0000ff"});
    EXPECT_EQ(picker.get_color(), "#0000ff");
    EXPECT_EQ(tooltips(squares_of(picker)), (std::vector<QString>{"#0000ff", "#ff0000"}));
}

TEST_F(ColorPickerTest, HistoryIsSharedCappedAtTenAndSeenByOthersOnceTheyRebuild) {
    ColorPickerWidget first;
    ColorPickerWidget second;
    // Eleven distinct greys go through a history of ten. Colours 11 down to 2 remain, and colour
    // 1, the oldest, drops out.
    for (int i = 1; i <= 11; ++i) {
        dialog.answer = QColor(i, i, i);
        button_of(first)->click();
    }

    std::vector<QString> newest_first;
    for (int i = 11; i >= 2; --i)
        newest_first.push_back(QColor(i, i, i).name());
    EXPECT_EQ(tooltips(squares_of(first)), newest_first) << "the first colour was pushed out";
    // The second picker was built while the history was empty and keeps that row until
    // refresh_history reads the settings again.
    EXPECT_TRUE(squares_of(second).empty()) << "an open chooser keeps its older row";
    second.refresh_history();
    EXPECT_EQ(tooltips(squares_of(second)), newest_first);
    EXPECT_EQ(AppSettings().load_recent_colors().size(), AppSettings::MAX_RECENT_COLORS);
}

TEST_F(ColorPickerTest, BlockedSignalsSuppressColorChanged) {
    ColorPickerWidget picker;
    int emitted = 0;
    QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&] { ++emitted; });
    dialog.answer = QColor("#445566");
    {
        // Signals are blocked only up to the closing brace. The choice itself still takes effect,
        // as the colour check below shows.
        const QSignalBlocker blocker(picker);
        button_of(picker)->click();
    }
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(picker.get_color(), "#445566");
}

TEST_F(ColorPickerTest, ADisabledPickerIgnoresClicksUntilEnabledAgain) {
    AppSettings().add_recent_color("#0000ff");
    ColorPickerWidget picker;
    int emitted = 0;
    QObject::connect(&picker, &ColorPickerWidget::colorChanged, [&] { ++emitted; });
    dialog.answer = QColor("#445566");

    picker.setEnabled(false);
    EXPECT_FALSE(swatch_of(picker)->isEnabled());
    EXPECT_FALSE(button_of(picker)->isEnabled());
    // Swatch, button and history square are each tried in turn, as any of them could react on its
    // own.
    press(swatch_of(picker));
    button_of(picker)->click();
    press(squares_of(picker).at(0));
    EXPECT_TRUE(dialog.initial_colors.empty());
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(picker.get_color(), "#333333");

    picker.setEnabled(true);
    press(squares_of(picker).at(0));
    press(swatch_of(picker));
    // After enabling, the square and the swatch each emit once, but only the swatch opens the
    // dialog: two signals, one dialog call.
    EXPECT_EQ(dialog.initial_colors.size(), 1u);
    EXPECT_EQ(emitted, 2);
}

// Switches the picker off and on by different routes and checks that swatch, button and history
// row follow each time, including when one route disables and another enables.
TEST_F(ColorPickerTest, TheChildrenFollowTheEnabledStateHoweverItIsChanged) {
    enum class Path { Picker, Widget, Parent };
    struct Case {
        const char* name;
        Path disable;
        Path enable;
    };
    const Case cases[] = {
        {"picker off, QWidget on", Path::Picker, Path::Widget},
        {"QWidget off, picker on", Path::Widget, Path::Picker},
        {"QWidget off, QWidget on", Path::Widget, Path::Widget},
        {"picker off, picker on", Path::Picker, Path::Picker},
        {"parent off, parent on", Path::Parent, Path::Parent},
    };
    dialog.answer = QColor("#445566");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        auto* picker = new ColorPickerWidget("#333333", &parent);
        // QWidget::setEnabled is not virtual. A call through this pointer therefore runs QWidget's
        // version, even if the picker's class declares a method of the same name.
        QWidget* as_widget = picker;
        auto apply = [&](Path path, bool enabled) {
            switch (path) {
            case Path::Picker: picker->setEnabled(enabled); break;
            case Path::Widget: as_widget->setEnabled(enabled); break;
            case Path::Parent: parent.setEnabled(enabled); break;
            }
        };
        auto children_enabled = [&] {
            return std::vector<bool>{swatch_of(*picker)->isEnabled(), button_of(*picker)->isEnabled(),
                                     picker->findChild<QFrame*>("color_history")->isEnabled()};
        };

        apply(c.disable, false);
        EXPECT_EQ(children_enabled(), (std::vector<bool>{false, false, false}));
        apply(c.enable, true);
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_EQ(children_enabled(), (std::vector<bool>{true, true, true}));
        dialog.initial_colors.clear();
        button_of(*picker)->click();
        EXPECT_EQ(dialog.initial_colors.size(), 1u) << "the button answers again";
    }
}

TEST_F(ColorPickerTest, APickerDeletedWhileTheDialogIsOpenIsLeftAlone) {
    QPointer<ColorPickerWidget> picker = new ColorPickerWidget();
    int emitted = 0;
    QObject::connect(picker, &ColorPickerWidget::colorChanged, [&] { ++emitted; });
    // The window holding the chooser is closed from the dialog's own event loop.
    const ColorPickerWidget::ColorDialogHook previous =
        ColorPickerWidget::set_color_dialog_hook([&](const QColor&, QWidget*) -> std::optional<QColor> {
            // Deletes the picker while its own call to the dialog hook is still running, then
            // returns a colour as if the user had accepted.
            delete picker.data();
            return QColor("#445566");
        });

    // press does not use the swatch after sending the event, which matters here because the swatch
    // is deleted along with the picker meanwhile.
    press(swatch_of(*picker));
    // Puts the fixture's fake back, since the temporary hook refers to local variables of this
    // test.
    ColorPickerWidget::set_color_dialog_hook(previous);

    // The QPointer turned null by itself on deletion. The returned colour must be dropped: no
    // signal and no history entry.
    EXPECT_FALSE(picker);
    EXPECT_EQ(emitted, 0);
    EXPECT_TRUE(AppSettings().load_recent_colors().isEmpty());
}

} // namespace
