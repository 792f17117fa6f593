/*
 * Drives the diagram editor through its widgets and checks both what it shows and what it writes
 * to the project. A test first adjusts the project if it needs to, then calls open(), because the
 * dialog fills its list when it is built. A button that brings up a second form hands that form to
 * hooks.fill_form, which fills it in and presses OK before click() returns. The question before a
 * deletion takes its answer from the same hooks, and the fake window counts the modifications
 * reported to it.
 */
#include <memory>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "common/widgets.h"
#include "core/project.h"
#include "dialogs/diagram.h"
#include "editor_fixture.h"
#include "test_support.h"
#include "widget_texts.h"

namespace {

using test_support::parse;
using widget_texts::list_texts;

// "hol" has no name, no initial and an unusable colour, so it brings out the fallbacks. The dialog
// is declared last and thus destroyed before the project and window it was given.
class DiagramEditorTest : public ::testing::Test {
protected:
    DiagramEditorTest() {
        project.diagrams = parse(R"({"wd": {"diagram_id": "wd", "diagram_name": "平日", "diagram_initial": "平",
                                             "background_color": "#00ff00", "operations": {}},
                                     "hol": {"diagram_id": "hol", "background_color": "bad"}})");
        project.diagrams_order = parse(R"(["wd", "hol"])");
        project.routes = parse(R"({"r1": {"route_id": "r1", "trains_by_diagram": {}}})");
        project.routes_order = parse(R"(["r1"])");
    }

    // Without an initial id the first diagram is selected. The reference holds until the next
    // open(), which destroys the dialog it points to.
    DiagramEditorDialog& open(std::optional<std::string> initial = std::nullopt) {
        dialog = std::make_unique<DiagramEditorDialog>(&window, project, initial);
        return *dialog;
    }

    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
    std::unique_ptr<DiagramEditorDialog> dialog;
};

TEST_F(DiagramEditorTest, ListsTheDiagramsAndSelectsTheInitialOne) {
    DiagramEditorDialog& d = open("hol");
    EXPECT_EQ(d.windowTitle(), "運転ダイヤ情報");
    EXPECT_EQ(list_texts(d.diagram_list_widget), (QStringList{"平日", "hol"}));
    EXPECT_EQ(d.diagram_list_widget->item(0)->background().color().name(), "#00ff00");
    EXPECT_EQ(d.diagram_list_widget->item(1)->background().color().name(), "#cccccc") << "not a colour";
    EXPECT_EQ(d.diagram_list_widget->currentRow(), 1);
    EXPECT_EQ(d.stack->currentWidget(), d.form_page);
    EXPECT_EQ(d.id_edit->text(), "hol");
    // Loading a diagram sets the same fields that a user edits, and this must not count as a
    // change.
    EXPECT_EQ(window.modified_count, 0);

    // Edits are stored as typed; the list and the calendar follow the name.
    d.name_edit->setText(" 休日 ");
    EXPECT_EQ(project.diagrams["hol"]["diagram_name"], " 休日 ");
    EXPECT_EQ(d.diagram_list_widget->item(1)->text(), " 休日 ");
    // Index 2, not 1, because the combo starts with the entry for no exception.
    EXPECT_EQ(d.cal_diag_combo->itemText(2), " 休日 ");
    EXPECT_EQ(d.period_widgets.size(), 0u);
    // The first character lies outside the basic plane and takes two UTF-16 units in a QString.
    // Cutting to one unit would leave half a surrogate pair, so the cut has to count whole
    // characters.
    d.initial_edit->setText("𠮷野");
    EXPECT_EQ(project.diagrams["hol"]["diagram_initial"], "𠮷野");
    // setText() does not raise editingFinished, so it is emitted by hand. Until then the longer
    // text stays stored as typed.
    Q_EMIT d.initial_edit->editingFinished();
    EXPECT_EQ(project.diagrams["hol"]["diagram_initial"], "𠮷");
    d.initial_edit->setText("");
    EXPECT_EQ(project.diagrams["hol"]["diagram_initial"], "");
    // Four stored changes at least: the name, the typed initial, its shortened form and the
    // cleared one.
    EXPECT_GE(window.modified_count, 4);
}

TEST_F(DiagramEditorTest, WithoutDiagramsOnlyAddingIsPossible) {
    project.diagrams = Json::object();
    project.diagrams_order = Json::array();
    // "wd" was removed just above, so the initial id names nothing and the dialog has to fall back
    // to the placeholder.
    DiagramEditorDialog& d = open("wd");
    EXPECT_EQ(d.stack->currentWidget(), d.placeholder_page);
    EXPECT_FALSE(d.delete_button->isEnabled());
    EXPECT_FALSE(d.name_edit->isEnabled());
    EXPECT_TRUE(d.add_button->isEnabled());
}

TEST_F(DiagramEditorTest, TheAddFormChecksItsFieldsInOrder) {
    DiagramEditorDialog& d = open();
    struct Case {
        const char* id;
        const char* initial;
        const char* message;
        bool id_marked;
    };
    // The id is trimmed before it is checked, so blanks alone count as missing and " wd " collides
    // with "wd". The id's checks come before the initial's, and only the field at fault is marked.
    const Case cases[] = {
        {"  ", "平", "IDを指定してください", true},
        {"a-b", "平", "IDには半角英数字とアンダーバーのみが使用可能です", true},
        {"かな", "平", "IDには半角英数字とアンダーバーのみが使用可能です", true},
        {" wd ", "平", "既に使用されているIDです", true},
        {"new_1", " ", "1文字表記を指定してください", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hooks.fill_form = [&](QDialog& dialog) {
            // The cast to a reference throws std::bad_cast if some other dialog is opened, which
            // fails the test.
            auto& form = dynamic_cast<AddDiagramDialog&>(dialog);
            EXPECT_EQ(form.windowTitle(), "運転ダイヤの追加");
            form.id_edit->setText(QString::fromUtf8(c.id));
            form.initial_edit->setText(QString::fromUtf8(c.initial));
            form.ok_button->click();
            // A dialog's result is Rejected until it is accepted, so this shows that OK did not go
            // through.
            EXPECT_EQ(form.result(), QDialog::Rejected) << "stays open";
            EXPECT_EQ(form.error_label->text(), QString::fromUtf8(c.message));
            EXPECT_EQ(form.id_edit->styleSheet().contains("#ffeeee"), c.id_marked);
            EXPECT_EQ(form.initial_edit->styleSheet().contains("#ffeeee"), !c.id_marked);
            form.id_edit->setText("x");
            EXPECT_EQ(form.error_label->text(), "") << "typing in the id clears the message";
        };
        // The hook runs inside this click, while the case it refers to is still in scope.
        d.add_button->click();
    }
    // None of the refused attempts may have left a diagram behind.
    EXPECT_EQ(project.diagrams.size(), 2u);

    // After an error on the initial, an error on the id leaves only the id marked.
    hooks.fill_form = [&](QDialog& dialog) {
        auto& form = dynamic_cast<AddDiagramDialog&>(dialog);
        form.id_edit->setText("ok");
        form.initial_edit->setText("");
        form.ok_button->click();
        form.id_edit->setText("wd");
        form.initial_edit->setText("平");
        form.ok_button->click();
        EXPECT_TRUE(form.id_edit->styleSheet().contains("#ffeeee"));
        EXPECT_FALSE(form.initial_edit->styleSheet().contains("#ffeeee"));
    };
    d.add_button->click();
}

TEST_F(DiagramEditorTest, TheAddFormFillsTheInitialFromTheNameUntilTheUserTypesThere) {
    AddDiagramDialog form(nullptr, project);
    form.name_edit->setText("𠮷野ダイヤ");
    EXPECT_EQ(form.initial_edit->text(), "𠮷");
    form.name_edit->setText("");
    EXPECT_EQ(form.initial_edit->text(), "");
    form.name_edit->setText("休日");
    // setText() raises textChanged but not textEdited, so the signal is emitted by hand to act as
    // typing. It leaves the field's text alone: the initial stays the one taken from the previous
    // name, neither "X" nor the first character of the next name.
    Q_EMIT form.initial_edit->textEdited("X");
    form.name_edit->setText("平日");
    EXPECT_EQ(form.initial_edit->text(), "休");
    form.initial_edit->setText("平日");
    Q_EMIT form.initial_edit->editingFinished();
    EXPECT_EQ(form.initial_edit->text(), "平");
}

TEST_F(DiagramEditorTest, AddingStoresTheTrimmedFormAndSelectsTheNewDiagram) {
    DiagramEditorDialog& d = open();
    hooks.fill_form = [](QDialog& dialog) {
        auto& form = dynamic_cast<AddDiagramDialog&>(dialog);
        // The initial is not filled in here; it comes from the name, whose first character is then
        // stored.
        form.id_edit->setText(" sat ");
        form.name_edit->setText("土曜 ");
        form.ok_button->click();
    };
    d.add_button->click();
    EXPECT_EQ(project.diagrams["sat"]["diagram_name"], "土曜");
    EXPECT_EQ(project.diagrams["sat"]["diagram_initial"], "土");
    EXPECT_EQ(project.diagrams_order, parse(R"(["wd", "hol", "sat"])"));
    // A new diagram also needs its block of trains in the existing routes, not just its own
    // record.
    EXPECT_TRUE(project.routes["r1"]["trains_by_diagram"].contains("sat"));
    EXPECT_EQ(d.diagram_list_widget->currentRow(), 2);
    EXPECT_EQ(d.id_edit->text(), "sat");
    EXPECT_EQ(d.cal_diag_combo->count(), 4);
    EXPECT_GE(window.modified_count, 1);
}

TEST_F(DiagramEditorTest, DuplicatingTwiceWithTheDefaultIdFailsTheSecondTime) {
    DiagramEditorDialog& d = open();
    QString second_error;
    int runs = 0;
    // The same hook serves both clicks, and runs tells them apart. The suggested initial is empty
    // and the form needs one, so it is filled in each time.
    hooks.fill_form = [&](QDialog& dialog) {
        auto& form = dynamic_cast<DuplicateDiagramDialog&>(dialog);
        EXPECT_EQ(form.windowTitle(), "ダイヤの複製");
        EXPECT_EQ(form.id_edit->text(), "wd_copy");
        EXPECT_EQ(form.name_edit->text(), "平日のコピー");
        EXPECT_EQ(form.initial_edit->text(), "");
        form.initial_edit->setText("複");
        form.ok_button->click();
        if (++runs == 2)
            second_error = form.error_label->text();
    };
    d.duplicate_button->click();
    EXPECT_TRUE(project.diagrams.contains("wd_copy"));
    EXPECT_EQ(d.id_edit->text(), "wd_copy");
    // Duplicating selected the copy. Going back to "wd" makes the form suggest "wd_copy" again,
    // which is taken by now.
    d.diagram_list_widget->setCurrentRow(0);
    d.duplicate_button->click();
    EXPECT_EQ(second_error, "既に使用されているIDです");
    // The two original diagrams and one copy; the second attempt added nothing.
    EXPECT_EQ(project.diagrams.size(), 3u);
}

TEST_F(DiagramEditorTest, DeletingAsksAndThenSelectsTheInitialOrTheFirstDiagram) {
    DiagramEditorDialog& d = open("hol");
    hooks.answer = QMessageBox::No;
    d.delete_button->click();
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0].title, "運転ダイヤの削除");
    EXPECT_TRUE(hooks.questions[0].text.startsWith("「hol」を削除しますか？\n"));
    EXPECT_EQ(hooks.questions[0].default_button, QMessageBox::No);
    EXPECT_TRUE(project.diagrams.contains("hol"));

    hooks.answer = QMessageBox::Yes;
    // Deletes the diagram that is not the initial one, so that the selection has somewhere to
    // return to.
    d.diagram_list_widget->setCurrentRow(0);
    d.delete_button->click();
    EXPECT_EQ(project.diagrams_order, parse(R"(["hol"])"));
    EXPECT_EQ(d.id_edit->text(), "hol") << "the initial diagram again";
    d.delete_button->click();
    EXPECT_EQ(d.stack->currentWidget(), d.placeholder_page);
    // Only the entry for no exception is left once the last diagram is gone.
    EXPECT_EQ(d.cal_diag_combo->count(), 1);
}

TEST_F(DiagramEditorTest, ReorderingRewritesTheOrderAndTheCalendarChoices) {
    DiagramEditorDialog& d = open();
    // Moves row 1 in front of row 0 through the model, so the dialog learns of it from the model's
    // signals and not from a button.
    d.diagram_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0);
    EXPECT_EQ(project.diagrams_order, parse(R"(["hol", "wd"])"));
    EXPECT_EQ(d.cal_diag_combo->itemText(1), "hol");
    EXPECT_EQ(window.modified_count, 1);
}

TEST_F(DiagramEditorTest, AColourChoiceColoursTheRowAndIsStored) {
    DiagramEditorDialog& d = open();
    // The hook answers with a fixed colour, so no colour dialog opens. It is shared by the whole
    // class and outlives this test, so the previous one has to be put back.
    const auto previous = ColorPickerWidget::set_color_dialog_hook(
        [](const QColor&, QWidget*) { return std::optional<QColor>(QColor("#123456")); });
    // The button is looked up by its object name, which therefore has to stay "color_button" in
    // the widget.
    d.color_picker->findChild<QPushButton*>("color_button")->click();
    ColorPickerWidget::set_color_dialog_hook(previous);
    EXPECT_EQ(project.diagrams["wd"]["background_color"], "#123456");
    EXPECT_EQ(d.diagram_list_widget->item(0)->background().color().name(), "#123456");
}

} // namespace
