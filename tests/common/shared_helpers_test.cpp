/*
 * Checks two GUI helpers against real Qt objects: escaped text is parsed back by QTextDocument,
 * and a window lookup is walked over a small tree of widgets and dialogs. The escaping is judged
 * mainly by the text that rich text shows, not by one exact escaped string.
 */
#include <QDialog>
#include <QMainWindow>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "common/gui_utils.h"
#include "common/project_window.h"

namespace {

TEST(HtmlEscape, EveryMarkupCharacterShowsAsItselfInRichTextAndInQuotedAttributes) {
    const QString samples[] = {"<b>快速</b>", "A&B", "l<l", R"(red" size="7)", "it's", "&amp;", "", "普通"};
    for (const QString& text : samples) {
        SCOPED_TRACE(text.toStdString());
        const QString escaped = html_escape(text);
        EXPECT_FALSE(escaped.contains('<') || escaped.contains('>') || escaped.contains('"') ||
                     escaped.contains('\''));
        QTextDocument doc;
        doc.setHtml("<p>" + escaped + "</p>");
        EXPECT_EQ(doc.toPlainText(), text);
        QTextDocument attr;
        // The text stands once in single and once in double quotes, so a raw quote of either kind
        // would end its attribute early and could spill into the visible "x".
        attr.setHtml("<a href='" + escaped + "' title=\"" + escaped + "\">x</a>");
        EXPECT_EQ(attr.toPlainText(), "x") << "the attribute stays closed";
    }
}

class FakeProjectWindow : public QMainWindow, public ProjectWindow {
public:
    void set_modified(bool) override {}
    TimetableModel* shown_timetable_model() override { return nullptr; }
};

TEST(ProjectWindowOf, FindsTheWindowThroughWidgetsAndTheDialogsItOpened) {
    FakeProjectWindow window;
    auto* inner = new QWidget(&window);
    auto* deep = new QWidget(inner);
    // The dialogs are locals declared after their parents, so they are destroyed first and no
    // parent deletes a stack object.
    QDialog dialog(deep);
    auto* in_dialog = new QWidget(&dialog);
    QDialog nested(in_dialog);
    ProjectWindow* expected = &window;
    EXPECT_EQ(project_window_of(&window), expected);
    EXPECT_EQ(project_window_of(deep), expected);
    EXPECT_EQ(project_window_of(&dialog), expected) << "a dialog is a window of its own";
    EXPECT_EQ(project_window_of(&nested), expected);

    QWidget lone;
    QDialog orphan(&lone);
    EXPECT_EQ(project_window_of(&orphan), nullptr);
    EXPECT_EQ(project_window_of(nullptr), nullptr);
}

} // namespace
