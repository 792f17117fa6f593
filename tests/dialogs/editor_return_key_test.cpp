/*
 * Sends Return to the fields of the master-data editors and of their add and choose forms, and
 * checks which buttons react. The fixture builds a small project in memory and hands it, with a
 * fake main window, to dialogs made by factory lambdas. In the editors Return must run no form,
 * ask no question and leave both the data and the window as they were. In the forms it must click
 * the primary button once and no other, which signal spies on the push buttons count. Dialogs have
 * to be shown before their fields are collected, because hidden fields are skipped.
 */
#include <functional>
#include <memory>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/diagram.h"
#include "dialogs/line_station.h"
#include "dialogs/line_station_dialogs.h"
#include "dialogs/route.h"
#include "dialogs/route_segment_dialogs.h"
#include "dialogs/train_type.h"
#include "timetable/dialogs.h"
#include "editor_fixture.h"
#include "test_support.h"

namespace {

// The fields of a shown dialog that take keys: line edits, combo boxes, spin
// boxes (not the line edits inside these two), check boxes and radio buttons.
std::vector<QWidget*> typed_fields(QDialog& dialog) {
    // Call this after show(): isVisible() is false for every child of a hidden dialog, so an
    // earlier call returns an empty list. The order is that of findChildren(), which lets a caller
    // address the same field by index in a second dialog built the same way.
    std::vector<QWidget*> fields;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        const bool typed = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QCheckBox*>(w) ||
                           qobject_cast<QRadioButton*>(w);
        // A spin box and an editable combo box each own a QLineEdit as a direct child. Looking at
        // the parent leaves that edit out, so such a box counts as one field instead of two.
        const bool inner = qobject_cast<QAbstractSpinBox*>(w->parent()) || qobject_cast<QComboBox*>(w->parent());
        if (typed && !inner && w->isVisible() && w->isEnabled())
            fields.push_back(w);
    }
    return fields;
}

// The master-data editors write every field as it is typed and have no OK
// button, so Return at the end of a typed value must not press one of their
// buttons (which would open "add line" and the like over the field).
class EditorReturnKeyTest : public ::testing::Test {
protected:
    // The project is small but linked throughout: route r1 runs over line l1 from entry e1 to e2,
    // and those entries name stations a and b. The null kilometres, running time and coordinates
    // give the editors unset values to show as well.
    EditorReturnKeyTest()
        : project(test_support::parse(R"({
            "metadata": {"project_schema_version": "2026.10.001"},
            "entities": {
                "lines": [{"line_id": "l1", "line_name": "本線", "station_entries": [
                    {"station_entry_id": "e1", "station_id": "a", "operating_kilometers": null,
                     "absolute_standard_running_time": null},
                    {"station_entry_id": "e2", "station_id": "b"}]}],
                "stations": {
                    "a": {"station_id": "a", "station_name": "甲", "station_name_kana": "こう",
                          "latitude": null, "longitude": null,
                          "tracks": [{"track_id": "1", "track_name": "1番線", "track_short_name": "1"}]},
                    "b": {"station_id": "b", "station_name": "乙", "station_name_kana": "おつ"}},
                "routes": [{"route_id": "r1", "route_name": "本線", "line_segments": [
                    {"segment_id": "s1", "line_id": "l1", "start_station_entry": "e1", "end_station_entry": "e2"}]}],
                "train_types": [{"train_type_id": "t1", "train_type_name": "普通", "train_type_short_name": "普"}],
                "diagrams": [{"diagram_id": "d1", "diagram_name": "平日", "diagram_initial": "平"}]}})")) {
        // ScriptedHooks answers Yes by default. With No, a question that Return raises by mistake
        // is declined, and it is still recorded for the check.
        hooks.answer = QMessageBox::No;
    }

    // Presses Return in every visible field of `dialog` and reports each one
    // after which a form was run or a question asked.
    void expect_return_presses_nothing(QDialog& dialog) {
        // The window has to be exposed before keys are sent, since focus and visibility count only
        // for a shown dialog. A failed ASSERT leaves this helper only, so the caller goes on with
        // its next editor.
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        int forms = 0;
        // The hook counts the form and presses nothing in it, so the form's result stays what it
        // was and the test does not block in a modal loop.
        hooks.fill_form = [&forms](QDialog&) { ++forms; };
        // Return can also finish an edit and make a field write its value back. The snapshot shows
        // at the end that such a write changed no data.
        const Json before = project.to_dict();
        std::vector<QWidget*> fields;
        // This search also finds the line edits inside spin boxes, which the loop below skips
        // because the spin boxes are added themselves. The edit inside an editable combo box is
        // kept, as combo boxes are not collected here.
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            fields.push_back(edit);
        for (QAbstractSpinBox* spin : dialog.findChildren<QAbstractSpinBox*>())
            fields.push_back(spin);
        int pressed = 0;
        for (QWidget* field : fields) {
            // Visibility is tested right before each press and not while collecting, so a field
            // that an earlier press hid or disabled is left out.
            if (!field->isVisible() || !field->isEnabled() || qobject_cast<QAbstractSpinBox*>(field->parent()))
                continue;
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            ++pressed;
            EXPECT_EQ(forms, 0) << "Return in " << field->metaObject()->className() << " '"
                                << field->objectName().toStdString() << "' ran a form";
            EXPECT_TRUE(hooks.questions.empty()) << "Return asked a question";
            // Both records are emptied after each field, so one failure is reported for the field
            // that caused it and not again for those after it.
            forms = 0;
            hooks.questions.clear();
        }
        // Without this check an editor whose fields were all hidden or disabled would pass with
        // nothing tested.
        EXPECT_GT(pressed, 0);
        EXPECT_TRUE(dialog.isVisible()) << "Return closed the editor";
        EXPECT_TRUE(jsonutil::equal_by_value(project.to_dict(), before));
    }

    // Members are built in this order and destroyed in reverse, so the hooks are in place before
    // the project and window exist and outlast both.
    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
};

TEST_F(EditorReturnKeyTest, ReturnInAFieldPressesNoButtonOfAnyEditor) {
    // The table holds factories, not dialogs, so only one editor exists at a time and each is
    // built inside its own trace scope.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> editors = {
        {"lines and stations", [this] { return std::make_unique<LineStationEditorDialog>(&window, project); }},
        {"routes", [this] { return std::make_unique<RouteEditorDialog>(&window, project); }},
        {"train types", [this] { return std::make_unique<TrainTypeEditorDialog>(&window, project); }},
        {"diagrams", [this] { return std::make_unique<DiagramEditorDialog>(&window, project); }},
    };
    for (const auto& [name, make] : editors) {
        SCOPED_TRACE(name);
        // The window is the parent but the unique_ptr deletes the dialog first, at the end of the
        // turn. Qt then takes it off the parent's child list, so it is not deleted twice.
        std::unique_ptr<QDialog> dialog = make();
        expect_return_presses_nothing(*dialog);
    }
}

// The add and choose forms end with their primary button ("OK", "追加",
// "決定", "分割"): Return in any of their fields answers with that button and
// never with another one of the form (which would swap a segment's ends,
// tick every diagram or open a file dialog).
TEST_F(EditorReturnKeyTest, ReturnInAFieldOfAFormPressesOnlyItsPrimaryButton) {
    // The "add track" factory captures this copy by reference, so it has to live as long as the
    // table of forms.
    const Json station = project.stations["a"];
    // A second diagram gives the operating-days form a box to tick.
    project.diagrams["d2"] = test_support::parse(R"({"diagram_id": "d2", "diagram_name": "休日"})");
    // The diagram goes into both the map and the order list, so that the two agree on which
    // diagrams exist.
    project.diagrams_order.push_back("d2");
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> forms = {
        {"add line", [this] { return std::make_unique<AddLineDialog>(&window, project); }},
        {"add station", [this] { return std::make_unique<AddStationDialog>(&window, project); }},
        {"add track", [&] { return std::make_unique<AddTrackDialog>(&window, station); }},
        {"edit track", [this] {
             return std::make_unique<EditTrackDialog>(&window, QStringLiteral("1"), QStringLiteral("1番線"),
                                                      QStringLiteral("1"));
         }},
        {"add route", [this] { return std::make_unique<AddRouteDialog>(&window, project); }},
        {"add segment", [this] {
             // Opens with no line and no end entries chosen and with an empty segment list, in
             // contrast to the next case, which starts from the filled segment of route r1.
             return std::make_unique<SelectSegmentDialog>(&window, project, true, std::nullopt, std::nullopt,
                                                          std::nullopt, Json::array());
         }},
        {"edit segment", [this] {
             return std::make_unique<SelectSegmentDialog>(&window, project, false, std::string("l1"),
                                                          std::string("e1"), std::string("e2"),
                                                          project.routes["r1"]["line_segments"], 0);
         }},
        {"add train type", [this] { return std::make_unique<AddTrainTypeDialog>(&window); }},
        {"add diagram", [this] { return std::make_unique<AddDiagramDialog>(&window, project); }},
        {"duplicate diagram", [this] { return std::make_unique<DuplicateDiagramDialog>(&window, project, "d1"); }},
        {"operating days", [this] {
             return std::make_unique<DiagramPicker>(&window, project, std::vector<std::string>{}, "d1", "r1",
                                                    "outbound");
         }},
    };
    // One counter serves all forms and is checked once after the loop, so it must never be reset
    // on the way.
    int forms_run = 0;
    hooks.fill_form = [&forms_run](QDialog&) { ++forms_run; };
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        // A fresh form for every field: the primary button may close it.
        const std::size_t field_count = [&] {
            // This first dialog is only counted and then destroyed. show() makes the fields
            // visible at once, so no wait for exposure is needed here.
            std::unique_ptr<QDialog> dialog = make();
            dialog->show();
            return typed_fields(*dialog).size();
        }();
        EXPECT_GT(field_count, 0u);
        for (std::size_t i = 0; i < field_count; ++i) {
            std::unique_ptr<QDialog> dialog = make();
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            const std::vector<QWidget*> fields = typed_fields(*dialog);
            // Index i means the same field only while every new form shows as many fields as the
            // counted one. The ASSERT also keeps fields[i] in range.
            ASSERT_EQ(fields.size(), field_count);
            // A QSignalSpy can be neither copied nor moved, so the vector holds pointers to them.
            // Being declared after the dialog, the spies are destroyed before the buttons they
            // watch.
            std::vector<std::pair<QPushButton*, std::unique_ptr<QSignalSpy>>> spies;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                spies.emplace_back(button, std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
            fields[i]->setFocus();
            QTest::keyClick(fields[i], Qt::Key_Return);
            for (const auto& [button, spy] : spies) {
                // The primary button is known by its "class" property and not by its text, which
                // differs between forms. Clicks are counted rather than acceptance, so a form that
                // refuses its empty fields still passes if the right button was pressed.
                const bool primary = button->property("class").toString() == QStringLiteral("ok_button");
                EXPECT_EQ(spy->count(), primary ? 1 : 0)
                    << "Return in " << fields[i]->metaObject()->className() << " #" << i << ": button '"
                    << button->text().toStdString() << "'";
            }
        }
    }
    EXPECT_EQ(forms_run, 0);
}

} // namespace
