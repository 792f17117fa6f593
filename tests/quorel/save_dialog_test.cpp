// The save-file dialog adds the chosen filter's extension before it asks
// whether to overwrite, so the question is about the file really written.

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "qstring_print.h"

#include "common/suffix_file_dialog.h"
#include "test_support.h"

namespace {

// The two lists are parallel: the suffix at an index belongs to the filter at the same index. The
// cases below pick their filter by that index, 0 for .qrlz and 1 for .quorel, so both lists must
// be reordered together.
const QStringList kFilters = {"Quorelプロジェクトファイル (*.qrlz)", "非圧縮Quorelプロジェクトファイル (*.quorel)"};
const QStringList kSuffixes = {".qrlz", ".quorel"};

// Types `name` into the dialog's file name box and presses its accept button.
void type_and_accept(SuffixFileDialog& dialog, const QString& name) {
    // Finds the box by its object name. A failed ASSERT returns from this helper alone, before
    // accept(), and the calling test goes on with its own checks.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    dialog.accept();
}

} // namespace

TEST(SuffixFileDialogTest, NamesGetTheChosenFiltersExtension) {
    struct Case {
        QString name;
        int filter;
        QString result;
    };
    // A name that already ends in either known suffix is kept, in any letter case and whatever the
    // filter: plan.QRLZ stays as it is under filter 1. Otherwise the filter's suffix is appended,
    // so the .v2 in plan.v2 counts as part of the name, and plan.qrlz.bak gets .quorel because its
    // known suffix is not at the end.
    const std::vector<Case> cases = {
        {"plan", 0, "plan.qrlz"},          {"plan", 1, "plan.quorel"},
        {"plan.v2", 0, "plan.v2.qrlz"},    {"plan.quorel", 0, "plan.quorel"},
        {"plan.QRLZ", 1, "plan.QRLZ"},     {"plan.qrlz.bak", 1, "plan.qrlz.bak.quorel"},
    };
    for (const Case& c : cases) {
        SuffixFileDialog dialog(nullptr, "名前を付けて保存", kFilters, kSuffixes);
        dialog.selectNameFilter(kFilters[c.filter]);
        EXPECT_EQ(dialog.selected_filter_index(), c.filter);
        EXPECT_EQ(dialog.with_suffix(c.name), c.result) << c.name.toStdString();
    }
}

TEST(SuffixFileDialogTest, AcceptedNameCarriesTheExtension) {
    // The directory stays empty, so no overwrite question comes up. No timer is set here to answer
    // one, and a modal box would block the test.
    QTemporaryDir dir;
    struct Case {
        QString typed;
        int filter;
        QString result;
    };
    for (const Case& c : std::vector<Case>{{"plan", 0, "plan.qrlz"}, {"plan", 1, "plan.quorel"},
                                          {"plan.v2", 0, "plan.v2.qrlz"}, {"keep.quorel", 0, "keep.quorel"}}) {
        SuffixFileDialog dialog(nullptr, "名前を付けて保存", kFilters, kSuffixes);
        dialog.setDirectory(dir.path());
        dialog.selectNameFilter(kFilters[c.filter]);
        type_and_accept(dialog, c.typed);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.typed.toStdString();
        ASSERT_EQ(dialog.selectedFiles().size(), 1);
        EXPECT_EQ(dialog.selectedFiles().first(), dir.filePath(c.result)) << c.typed.toStdString();
    }
}

TEST(SuffixFileDialogTest, OverwriteQuestionNamesTheFinalFile) {
    QTemporaryDir dir;
    for (const QString& typed : {QString("plan"), QString("plan.v2")}) {
        // The file on disk has the final name, not the typed one: for "plan" it is plan.qrlz. A
        // check made on the typed text would find nothing and ask nothing. No filter is selected,
        // so the dialog's initial one has to supply .qrlz.
        const QString existing = dir.filePath(typed + ".qrlz");
        test_support::write_file(existing, "keep me");
        SuffixFileDialog dialog(nullptr, "名前を付けて保存", kFilters, kSuffixes);
        dialog.setDirectory(dir.path());

        // The dialog's own question is modal; answer it "No" from the event loop.
        QString asked;
        // Must be started before accept(), which does not return while the box is open. The zero
        // timer fires inside the box's own event loop, and the click ends that loop. If no box is
        // up, `asked` stays empty and the check below reports it.
        QTimer::singleShot(0, [&asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked = box->text();
            box->button(QMessageBox::No)->click();
        });
        type_and_accept(dialog, typed);

        EXPECT_TRUE(asked.contains(typed + ".qrlz")) << asked.toStdString();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << typed.toStdString();
        EXPECT_EQ(test_support::read_file(existing), "keep me");
    }
}

namespace {

void send_key(QWidget* target, int key, const QString& text = QString()) {
    // sendEvent delivers at once and takes no ownership, so the events can live on the stack. If
    // the press opens a modal question, the release is sent after it has been answered.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

// The usual way: the name box has the focus, the name is typed and Enter
// pressed. The dialog must not leave the typed text in the box while it asks.
TEST(SuffixFileDialogTest, TypedNameAndEnterAskAboutTheFinalFile) {
    struct Case {
        QString typed;
        QString existing;  // empty: no file is there
        QMessageBox::StandardButton reply;
        QString asked_about;  // empty: no question
        bool accepted;
        QString result;
    };
    const std::vector<Case> cases = {
        {"plan.v2", "plan.v2.qrlz", QMessageBox::No, "plan.v2.qrlz", false, {}},
        {"plan.v2", "plan.v2.qrlz", QMessageBox::Yes, "plan.v2.qrlz", true, "plan.v2.qrlz"},
        {"plan", "plan.qrlz", QMessageBox::No, "plan.qrlz", false, {}},
        {"fresh.v3", {}, QMessageBox::No, {}, true, "fresh.v3.qrlz"},
        // The name as typed exists, the file to be written does not.
        {"old.v2", "old.v2", QMessageBox::No, {}, true, "old.v2.qrlz"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        if (!c.existing.isEmpty())
            test_support::write_file(dir.filePath(c.existing), "keep me");
        SuffixFileDialog dialog(nullptr, "名前を付けて保存", kFilters, kSuffixes);
        dialog.setDirectory(dir.path());
        dialog.show();
        // A widget has the keyboard focus only in the active window, and showing and activating
        // take effect through events. Hence this call, setFocus() and processEvents() before the
        // focus is checked.
        QApplication::setActiveWindow(&dialog);
        auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
        for (const QChar ch : c.typed)
            send_key(edit, 0, QString(ch));
        ASSERT_EQ(edit->text(), c.typed);

        QString asked;
        QTimer::singleShot(0, [&asked, &c] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked = box->text();
            box->button(c.reply)->click();
        });
        send_key(edit, Qt::Key_Return);
        // Where no question was asked, the timer has not fired yet. It runs here, while `asked` is
        // still in scope.
        QApplication::processEvents();

        const std::string label = c.typed.toStdString();
        // The space after the name marks its end: a question about plan.qrlz.qrlz would not pass
        // for one about plan.qrlz.
        if (c.asked_about.isEmpty())
            EXPECT_TRUE(asked.isEmpty()) << label << ": " << asked.toStdString();
        else
            EXPECT_TRUE(asked.startsWith(c.asked_about + " ")) << label << ": " << asked.toStdString();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << label;
        if (c.accepted) {
            ASSERT_EQ(dialog.selectedFiles().size(), 1) << label;
            EXPECT_EQ(dialog.selectedFiles().first(), dir.filePath(c.result)) << label;
        }
        // Holds for the answer Yes too: the dialog settles the name and leaves the file's content
        // to its caller.
        if (!c.existing.isEmpty())
            EXPECT_EQ(test_support::read_file(dir.filePath(c.existing)), "keep me") << label;
        dialog.hide();
    }
}
