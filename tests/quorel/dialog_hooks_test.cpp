// The real message boxes behind the core's messages and the window's questions.

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "qstring_print.h"

#include <QTranslator>

#include "common/dialog_hooks.h"
#include "core/message_hooks.h"
#include "quorel.h"

namespace {

// What a message box looked like while it was open. The values are copied because the box may be
// gone once the call that showed it returns.
struct SeenBox {
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Reads the next modal message box from the event loop and presses `button`.
void answer_next_box(SeenBox& seen, QMessageBox::StandardButton button) {
    // Must be set up before the box is opened, since the opening call blocks. The timer then fires
    // in the box's own event loop. `seen` is held by reference and has to live until then.
    QTimer::singleShot(0, [&seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.parent = box->parentWidget();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // The default button is null if the box has none; the field then keeps NoButton.
        if (QAbstractButton* preset = box->defaultButton())
            seen.default_button = box->standardButton(preset);
        // Comes last, as the click ends the box and lets the blocked call return.
        box->button(button)->click();
    });
}

} // namespace

// The box belongs to the window that contains the context object, which may be a widget or a plain
// QObject somewhere below it.
TEST(DialogHooksTest, CoreMessagesBecomeMessageBoxesOfTheContextsWindow) {
    // The hook is global, so the one found here is kept and put back at the end for the tests that
    // follow.
    message_hooks::MessageHook previous = message_hooks::set_message_hook({});
    dialog_hooks::install_message_boxes();
    QMainWindow window;
    window.show();
    // Makes the window the active one, so the case without a context shows that the active window
    // is not used in its place.
    QApplication::setActiveWindow(&window);
    auto* child = new QWidget(&window);
    // Declared after the window and so destroyed before it. In the other order the window would
    // delete this stack object as a child of its child.
    QObject helper(child);  // an object inside the window, like the history
    struct Case {
        message_hooks::Icon icon;
        QMessageBox::Icon box_icon;
        QObject* context;
        QWidget* parent;
    };
    const std::vector<Case> cases = {
        {message_hooks::Icon::Critical, QMessageBox::Critical, &helper, &window},
        {message_hooks::Icon::Warning, QMessageBox::Warning, child, &window},
        // A message about no window in particular, such as the loader's, has
        // no parent, whichever window is active.
        {message_hooks::Icon::Information, QMessageBox::Information, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A new record for each case, so a box that is never seen cannot pass with the values of
        // the one before.
        SeenBox seen;
        answer_next_box(seen, QMessageBox::Ok);
        message_hooks::show_message(c.icon, c.context, "エラー", "本文");
        EXPECT_EQ(seen.icon, c.box_icon);
        EXPECT_EQ(seen.parent, c.parent);
        EXPECT_EQ(seen.title, "エラー");
        EXPECT_EQ(seen.text, "本文");
        EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    }
    message_hooks::set_message_hook(std::move(previous));
}

// Goes through the real hook, so the request's texts and buttons have to reach an actual
// QMessageBox and the button pressed has to come back as the result.
TEST(DialogHooksTest, RealQuestionReturnsTheButtonPressed) {
    dialog_hooks::ScopedHooks scoped;
    dialog_hooks::hooks() = dialog_hooks::real_hooks();
    QMainWindow window;
    // Save is the default in each round, so the rounds with Discard and Cancel show that the
    // result is the button pressed and not the default.
    for (QMessageBox::StandardButton pressed : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
        SeenBox seen;
        answer_next_box(seen, pressed);
        dialog_hooks::QuestionRequest request;
        request.parent = &window;
        request.title = "確認";
        request.text = "保存しますか？";
        request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
        request.default_button = QMessageBox::Save;
        EXPECT_EQ(dialog_hooks::question(request), pressed);
        EXPECT_EQ(seen.parent, &window);
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttons, request.buttons);
        EXPECT_EQ(seen.default_button, QMessageBox::Save);
    }
}

TEST(QtTranslationTest, TheStandardButtonsOfAQuestionReadInJapanese) {
    QTranslator* translator = install_qt_translation(*qApp);
    ASSERT_TRUE(translator) << "qtbase_ja from the Qt translations package";
    // Built after the translator is installed, so its standard buttons get their texts through it.
    QMessageBox box(QMessageBox::Question, "プロジェクトを保存しますか？", "本文",
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel | QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Save)->text(), QStringLiteral("保存"));
    // Qt's own wording: "discard the changes".
    EXPECT_EQ(box.button(QMessageBox::Discard)->text(), QStringLiteral("変更を破棄"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
    // The translator acts on the whole application. Left installed, it would change the button
    // texts for later tests in the same process.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}
