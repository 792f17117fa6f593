// The About and Preferences dialogs.

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "core/settings.h"
#include "dialogs/about.h"
#include "dialogs/preferences.h"
#include "version.h"

namespace {

// Goes through toStdString, so Japanese text is written as UTF-8 between the quotes.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// QSettings can be neither copied nor moved; returning it by value works because C++17 builds it
// directly in the caller. Each call names the same organization and application, so a value set
// through one temporary is seen through the next.
QSettings store() {
    return QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME));
}

// Clears the whole store, not just the backup key, on both sides of a test: nothing left from an
// earlier run changes what a dialog shows, and nothing written by OK reaches the next test.
class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() { store().clear(); }
    ~PreferencesTest() override { store().clear(); }
};

TEST_F(PreferencesTest, OpensFromTheStoredIntervalAndStoresTheShownOneOnOk) {
    struct Case {
        QVariant stored;  // invalid: nothing stored
        bool checked;
        int shown;
        QVariant stored_after_ok;
    };
    // Nothing stored and "disabled" both open unchecked with 5 in the spin box, and OK writes
    // "disabled" rather than 5. A stored number means enabled even when it is 0; it is brought
    // into 1 to 60, so 0 shows and stores 1, and 90 shows and stores 60. A number stored as text,
    // "15", counts as a number.
    const std::vector<Case> cases = {
        {QVariant(), false, 5, QStringLiteral("disabled")},
        {QStringLiteral("disabled"), false, 5, QStringLiteral("disabled")},
        {0, true, 1, 1},
        {90, true, 60, 60},
        {QStringLiteral("15"), true, 15, 15},
    };
    for (const Case& c : cases) {
        store().clear();
        // An invalid QVariant stands for a missing key, so it must not be written.
        if (c.stored.isValid())
            store().setValue("backup/autobackup_interval", c.stored);
        // The store has to be filled before the dialog is built, since the widgets are checked
        // right after construction.
        AppSettings settings;
        PreferencesDialog dialog(nullptr, &settings);
        EXPECT_EQ(dialog.chk_autobackup->isChecked(), c.checked) << c.stored.toString().toStdString();
        EXPECT_EQ(dialog.spin_autobackup_interval->value(), c.shown);
        EXPECT_EQ(dialog.spin_autobackup_interval->isEnabled(), c.checked);
        dialog.btn_ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Compared as text because a settings backend may give a stored number back as a string.
        EXPECT_EQ(store().value("backup/autobackup_interval").toString(), c.stored_after_ok.toString());
    }
}

// The first dialog stores the default of 5 through OK; the second starts from that value and must
// leave it alone when cancelled.
TEST_F(PreferencesTest, CheckingEnablesTheIntervalAndCancelStoresNothing) {
    {
        PreferencesDialog dialog;  // its own settings
        EXPECT_EQ(dialog.windowTitle(), "環境設定");
        EXPECT_EQ(dialog.size(), QSize(640, 480));
        dialog.chk_autobackup->setChecked(true);
        EXPECT_TRUE(dialog.spin_autobackup_interval->isEnabled());
        dialog.btn_ok->click();
    }
    // A new AppSettings reads the value after the first dialog is gone, so it comes from the store
    // and not from the dialog's widgets.
    EXPECT_EQ(AppSettings().load_autobackup_interval(), 5);

    PreferencesDialog dialog;
    // Both widgets are changed, so a cancel that saved anything would show up as 30 or as disabled
    // instead of 5.
    dialog.spin_autobackup_interval->setValue(30);
    dialog.chk_autobackup->setChecked(false);
    EXPECT_FALSE(dialog.spin_autobackup_interval->isEnabled());
    dialog.btn_cancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(AppSettings().load_autobackup_interval(), 5);
}

class AboutTest : public ::testing::Test {
protected:
    // As a fixture member it is built before the test body and destroyed after it, so it spans the
    // time in which the body installs hooks that capture its locals by reference.
    dialog_hooks::ScopedHooks hooks;
};

TEST_F(AboutTest, SummaryCopiesNameAndVersion) {
    QWidget parent;
    AboutDialog dialog(&parent);
    EXPECT_EQ(dialog.windowTitle(), "Quorel について");
    EXPECT_EQ(dialog.size(), QSize(540, 360));
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "概要");
    EXPECT_EQ(tabs->tabText(1), "ライブラリ");
    // The texts of all labels on the first tab are collected, so the check does not depend on
    // where the version label sits.
    QStringList texts;
    for (QLabel* label : tabs->widget(0)->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains("Version 26.10-1"));

    // Cleared first, so text left from before cannot pass for the copied one.
    QGuiApplication::clipboard()->clear();
    dialog.btn_copy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Quorel v26.10-1");
    EXPECT_EQ(AboutDialog::copy_text(), "Quorel v26.10-1");
    // A QDialog's result starts at 0, and accepting it would make it 1.
    EXPECT_EQ(dialog.result(), 0) << "the dialog stays open";
    dialog.btn_ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(AboutTest, ComponentButtonsNameWhatTheBuildLinksAndOpenTheirWindows) {
    struct Seen {
        QString title;
        QSize size;
        QString text;
        bool in_scroll_area = false;
        QWidget* parent = nullptr;
    };
    // Takes the place of running a window: what the checks need is copied out during the call, as
    // the window may not outlive it, and Accepted is returned at once so that nothing waits for a
    // user. A window without a label leaves the text empty, which the text checks further down
    // would catch.
    std::vector<Seen> seen;
    dialog_hooks::hooks().exec_dialog = [&seen](QDialog& window) {
        Seen s;
        s.title = window.windowTitle();
        s.size = window.size();
        s.parent = window.parentWidget();
        if (auto* label = window.findChild<QLabel*>()) {
            s.text = label->text();
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_TRUE(label->wordWrap());
        }
        s.in_scroll_area = window.findChild<QScrollArea*>() != nullptr;
        seen.push_back(s);
        return int(QDialog::Accepted);
    };
    std::vector<std::pair<QWidget*, QString>> about_qt;
    dialog_hooks::hooks().about_qt = [&about_qt](QWidget* parent, const QString& title) {
        about_qt.emplace_back(parent, title);
    };

    QWidget parent;
    AboutDialog dialog(&parent);
    QStringList names;
    for (QPushButton* button : dialog.component_buttons) {
        names << button->text();
        EXPECT_TRUE(button->isFlat());
        EXPECT_EQ(button->property("class").toString(), "text_button");
    }
    // The GCC number comes from the compiler that builds this test, so the expected name follows
    // the toolchain.
    EXPECT_EQ(names, (QStringList{"GCC " + QString::number(__GNUC__), "Qt 6", "nlohmann/json 3", "zlib 1", "libcsv 3"}));

    for (QPushButton* button : dialog.component_buttons)
        button->click();
    // Five clicks split into one call of the About-Qt hook and four recorded windows, in button
    // order without Qt: GCC, nlohmann/json, zlib, libcsv.
    ASSERT_EQ(about_qt.size(), 1u);
    EXPECT_EQ(about_qt[0].first, &parent) << "the About-Qt box belongs to the About dialog's parent";
    EXPECT_EQ(about_qt[0].second, "Qtについて");

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].title, "GCCについて");
    EXPECT_EQ(seen[0].size, QSize(480, 480));
    EXPECT_TRUE(seen[0].in_scroll_area);
    EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral("GCC ") + QStringLiteral(__VERSION__) + "\n\n"));
    EXPECT_TRUE(seen[0].text.contains("\n\nライセンス:\n"));
    EXPECT_TRUE(seen[0].text.contains("GPL-3.0-or-later WITH GCC-exception-3.1"));
    const std::vector<std::pair<QString, QString>> libraries = {
        {"nlohmann/jsonについて", "ライセンス: MIT"},
        {"zlibについて", "ライセンス: Zlib"},
        {"libcsvについて", "ライセンス: LGPL-2.1-or-later"},
    };
    // Index 0 is the taller GCC window, so library i is found at i + 1. These windows belong to
    // the About dialog itself, unlike the About-Qt box.
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        EXPECT_EQ(seen[i + 1].title, libraries[i].first);
        EXPECT_EQ(seen[i + 1].size, QSize(480, 240));
        EXPECT_EQ(seen[i + 1].text, libraries[i].second);
        EXPECT_EQ(seen[i + 1].parent, &dialog);
    }
}

} // namespace
