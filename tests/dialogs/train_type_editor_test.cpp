/*
 * Drives the train type editor through its own widgets and checks what arrives in the project and
 * what the list shows. The fixture supplies two train types, trains that use them, and scripted
 * hooks that fill in the add form and answer the delete question. The tests select, edit, add,
 * copy, delete and reorder types and pick colours, reading the project directly after each action
 * because the editor writes to it at once. The last test opens the editor on a project without
 * types.
 */
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "common/widgets.h"
#include "core/project.h"
#include "dialogs/train_type.h"
#include "editor_fixture.h"
#include "test_support.h"

namespace {

using test_support::parse;

class TrainTypeEditorTest : public ::testing::Test {
protected:
    TrainTypeEditorTest() {
        // The order list below puts exp in row 0 and local in row 1. The type local has a weight,
        // a style and a main colour that the editor does not recognise and no service flag; exp
        // has only an unreadable background.
        project.train_types = parse(R"({
            "local": {"train_type_id": "local", "train_type_name": "普通", "train_type_short_name": "普",
                      "train_name": null, "main_color": "red\" size=\"7", "background_color": "#eeffee",
                      "line_weight": "heavy", "line_style": "wavy"},
            "exp": {"train_type_id": "exp", "train_type_name": "<b>急行</b>", "train_type_short_name": "急",
                    "train_name": "はやて", "is_in_service": false, "main_color": "red",
                    "background_color": "nonsense", "line_weight": "bold", "line_style": "dotted"}})");
        project.train_types_order = parse(R"(["exp", "local"])");
        project.routes = parse(R"({"r1": {"route_id": "r1",
            "outbound_trains": {"t1": {"train_type_id": "local"}, "t2": {"train_type_id": "exp"}},
            "inbound_trains": {"t3": {"train_type_id": "local"}}}})");
    }

    // A second call builds the new dialog before the old one is destroyed, and references from the
    // first call are then invalid.
    TrainTypeEditorDialog& open() {
        dialog = std::make_unique<TrainTypeEditorDialog>(&window, project);
        return *dialog;
    }

    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
    // Declared last so that it is destroyed first, while the project and the window it was given
    // still exist.
    std::unique_ptr<TrainTypeEditorDialog> dialog;
};

TEST_F(TrainTypeEditorTest, RowsShowEscapedNamesInAParsedColour) {
    TrainTypeEditorDialog& d = open();
    ASSERT_EQ(d.train_type_list_widget->count(), 2);
    // The row text is markup, so the tags in the name are escaped, the nickname follows after a
    // space, and the colour "red" is written as #ff0000.
    EXPECT_EQ(d.train_type_list_widget->item(0)->text(),
              "<font color=\"#ff0000\">&lt;b&gt;急行&lt;/b&gt; はやて</font>");
    EXPECT_EQ(d.train_type_list_widget->item(1)->text(), "<font color=\"#333333\">普通</font>")
        << "a stored text that is no colour never reaches the markup";
    // "nonsense" cannot be read as a colour, so the row falls back to white.
    EXPECT_EQ(d.train_type_list_widget->item(0)->background().color().name(), "#ffffff");
    EXPECT_EQ(d.train_type_list_widget->item(1)->background().color().name(), "#eeffee");
    EXPECT_EQ(d.train_type_list_widget->currentRow(), 0);
    EXPECT_FALSE(d.in_service_check->isChecked());
    EXPECT_EQ(d.weight_combo->currentText(), "太");
    EXPECT_EQ(d.style_combo->currentText(), "点線");
    // Filling the fields for the selected row must not count as a change by the user.
    EXPECT_EQ(window.modified_count, 0);
}

TEST_F(TrainTypeEditorTest, UnknownLineValuesShowTheDefaultsAndStayUntilAFieldChanges) {
    TrainTypeEditorDialog& d = open();
    d.train_type_list_widget->setCurrentRow(1);
    EXPECT_EQ(d.weight_combo->currentText(), "標準");
    EXPECT_EQ(d.style_combo->currentText(), "実線");
    EXPECT_TRUE(d.in_service_check->isChecked()) << "absent counts as in service";
    EXPECT_EQ(project.train_types["local"]["line_weight"], "heavy");
    EXPECT_EQ(window.modified_count, 0);

    // Changing one field stores the whole form. The defaults on show thus replace "heavy" and
    // "wavy", and the absent service flag becomes true.
    d.name_edit->setText(" 各駅停車 ");
    // The reference is kept through the later edits, so it relies on the editor updating this
    // record in place.
    const Json& t = project.train_types["local"];
    EXPECT_EQ(t["train_type_name"], " 各駅停車 ") << "as typed";
    EXPECT_EQ(t["line_weight"], "normal");
    EXPECT_EQ(t["line_style"], "solid");
    EXPECT_EQ(t["is_in_service"], true);
    // The nickname is trimmed, unlike the type name: blanks alone become null, and " 快 " is stored
    // as "快".
    d.nickname_edit->setText("   ");
    EXPECT_TRUE(t["train_name"].is_null());
    EXPECT_EQ(d.train_type_list_widget->item(1)->text(), "<font color=\"#333333\"> 各駅停車 </font>");
    d.nickname_edit->setText(" 快 ");
    EXPECT_EQ(t["train_name"], "快");
    // One notification for each of the three edits.
    EXPECT_EQ(window.modified_count, 3);
}

TEST_F(TrainTypeEditorTest, AddingChecksTheFormAndStoresTheTrimmedNames) {
    TrainTypeEditorDialog& d = open();
    struct Step {
        const char* name;
        const char* short_name;
        const char* warning;
    };
    // Each step leaves a different required field blank, and each has its own warning.
    const Step steps[] = {{" ", "急", "列車種別名を入力してください。"}, {"快速", " ", "短縮表記を入力してください。"}};
    for (const Step& s : steps) {
        // The hook runs during the click further down, within the same pass of the loop, so it can
        // refer to s.
        hooks.fill_form = [&](QDialog& dialog) {
            // A cast to a reference throws if another kind of dialog was opened, so the test fails
            // instead of filling in the wrong form.
            auto& form = dynamic_cast<AddTrainTypeDialog&>(dialog);
            form.name_edit->setText(QString::fromUtf8(s.name));
            form.short_name_edit->setText(QString::fromUtf8(s.short_name));
            form.add_button->click();
        };
        hooks.messages.messages.clear();
        d.add_button->click();
        ASSERT_EQ(hooks.messages.messages.size(), 1u);
        EXPECT_EQ(hooks.messages.messages[0].title, "エラー");
        EXPECT_EQ(hooks.messages.messages[0].text, QString::fromUtf8(s.warning));
    }
    EXPECT_EQ(project.train_types.size(), 2u);

    hooks.fill_form = [](QDialog& dialog) {
        auto& form = dynamic_cast<AddTrainTypeDialog&>(dialog);
        form.name_edit->setText(" 快速 ");
        form.nickname_edit->setText("  ");
        form.short_name_edit->setText(" 快 ");
        form.add_button->click();
    };
    d.add_button->click();
    ASSERT_EQ(project.train_types_order.size(), 3u);
    const std::string id = project.train_types_order[2].get<std::string>();
    EXPECT_EQ(id.size(), 12u);
    Json expected = parse(R"({"train_type_id": "", "train_type_name": "快速", "train_type_short_name": "快",
        "train_name": null, "is_in_service": true, "main_color": "#333333", "background_color": "#ffffff",
        "line_weight": "normal", "line_style": "solid"})");
    // The id is generated, so it is filled in afterwards. Assigning to a key that already exists
    // keeps its place, which the comparison of the dumped text needs.
    expected["train_type_id"] = id;
    EXPECT_EQ(project.train_types[id], expected);
    EXPECT_EQ(project.train_types[id].dump(), expected.dump()) << "key order of a new record";
    EXPECT_EQ(d.train_type_list_widget->currentRow(), 2);
    EXPECT_EQ(d.name_edit->text(), "快速");
}

TEST_F(TrainTypeEditorTest, CopyingACopyPrefixesTheNameTwice) {
    TrainTypeEditorDialog& d = open();
    // The new copy becomes the selected row, so the second click copies the copy and the prefix
    // appears twice.
    d.copy_button->click();
    d.copy_button->click();
    ASSERT_EQ(project.train_types_order.size(), 4u);
    const Json& copy = project.train_types[project.train_types_order[3].get<std::string>()];
    EXPECT_EQ(copy["train_type_name"], "(コピー) (コピー) <b>急行</b>");
    EXPECT_EQ(copy["train_name"], "はやて");
    EXPECT_EQ(copy["line_style"], "dotted");
    EXPECT_EQ(d.train_type_list_widget->currentRow(), 3);
}

TEST_F(TrainTypeEditorTest, DeletingAsksThenLeavesTrainsWithoutType) {
    TrainTypeEditorDialog& d = open();
    d.train_type_list_widget->setCurrentRow(1);
    hooks.answer = QMessageBox::No;
    d.delete_button->click();
    ASSERT_EQ(hooks.questions.size(), 1u);
    EXPECT_EQ(hooks.questions[0].title, "列車種別の削除");
    EXPECT_EQ(hooks.questions[0].default_button, QMessageBox::No);
    EXPECT_TRUE(project.train_types.contains("local"));

    hooks.answer = QMessageBox::Yes;
    d.delete_button->click();
    // The trains stay and their type becomes null, in both directions, while t2 keeps its own
    // type.
    EXPECT_TRUE(project.routes["r1"]["outbound_trains"]["t1"]["train_type_id"].is_null());
    EXPECT_TRUE(project.routes["r1"]["inbound_trains"]["t3"]["train_type_id"].is_null());
    EXPECT_EQ(project.routes["r1"]["outbound_trains"]["t2"]["train_type_id"], "exp");
    EXPECT_EQ(d.train_type_list_widget->currentRow(), 0);
    // Only exp is left, so this deletion empties the list and brings up the placeholder.
    d.delete_button->click();
    EXPECT_EQ(d.stack->currentWidget(), d.placeholder_page);
    EXPECT_FALSE(d.delete_button->isEnabled());
    EXPECT_EQ(project.train_types_order, Json::array());
}

TEST_F(TrainTypeEditorTest, ReorderingAndColoursAreStored) {
    TrainTypeEditorDialog& d = open();
    // Moves local in front of exp through the list's model; exp is in row 1 from here on.
    d.train_type_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0);
    EXPECT_EQ(project.train_types_order, parse(R"(["local", "exp"])"));
    d.train_type_list_widget->setCurrentRow(1);
    // The hook is shared by all colour pickers and outlives this test, so the previous one is kept
    // and put back. It returns a fixed colour in place of a user's choice.
    const auto previous = ColorPickerWidget::set_color_dialog_hook(
        [](const QColor&, QWidget*) { return std::optional<QColor>(QColor("#abcdef")); });
    d.background_color_picker->findChild<QPushButton*>("color_button")->click();
    d.main_color_picker->findChild<QPushButton*>("color_button")->click();
    ColorPickerWidget::set_color_dialog_hook(previous);
    EXPECT_EQ(project.train_types["exp"]["background_color"], "#abcdef");
    EXPECT_EQ(project.train_types["exp"]["main_color"], "#abcdef");
    EXPECT_EQ(d.train_type_list_widget->item(1)->background().color().name(), "#abcdef");
    EXPECT_TRUE(d.train_type_list_widget->item(1)->text().startsWith("<font color=\"#abcdef\">"));
}

TEST(TrainTypeEditorEmpty, AProjectWithoutTypesShowsThePlaceholder) {
    QuorelProject project;
    TrainTypeEditorDialog dialog(nullptr, project);
    EXPECT_EQ(dialog.stack->currentWidget(), dialog.placeholder_page);
    EXPECT_FALSE(dialog.delete_button->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "種別情報");
}

} // namespace
