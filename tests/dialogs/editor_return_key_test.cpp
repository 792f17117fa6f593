#include <functional>
#include <memory>

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/diagram.h"
#include "dialogs/line_station.h"
#include "dialogs/route.h"
#include "dialogs/train_type.h"
#include "editor_fixture.h"
#include "test_support.h"

namespace {

// The master-data editors write every field as it is typed and have no OK
// button, so Return at the end of a typed value must not press one of their
// buttons (which would open "add line" and the like over the field).
class EditorReturnKeyTest : public ::testing::Test {
protected:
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
        hooks.answer = QMessageBox::No;
    }

    // Presses Return in every visible field of `dialog` and reports each one
    // after which a form was run or a question asked.
    void expect_return_presses_nothing(QDialog& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        int forms = 0;
        hooks.fill_form = [&forms](QDialog&) { ++forms; };
        const Json before = project.to_dict();
        std::vector<QWidget*> fields;
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
            fields.push_back(edit);
        for (QAbstractSpinBox* spin : dialog.findChildren<QAbstractSpinBox*>())
            fields.push_back(spin);
        int pressed = 0;
        for (QWidget* field : fields) {
            if (!field->isVisible() || !field->isEnabled() || qobject_cast<QAbstractSpinBox*>(field->parent()))
                continue;
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            ++pressed;
            EXPECT_EQ(forms, 0) << "Return in " << field->metaObject()->className() << " '"
                                << field->objectName().toStdString() << "' ran a form";
            EXPECT_TRUE(hooks.questions.empty()) << "Return asked a question";
            forms = 0;
            hooks.questions.clear();
        }
        EXPECT_GT(pressed, 0);
        EXPECT_TRUE(dialog.isVisible()) << "Return closed the editor";
        EXPECT_TRUE(jsonutil::equal_by_value(project.to_dict(), before));
    }

    editor_fixture::ScriptedHooks hooks;
    QuorelProject project;
    editor_fixture::FakeProjectWindow window;
};

TEST_F(EditorReturnKeyTest, ReturnInAFieldPressesNoButtonOfAnyEditor) {
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> editors = {
        {"lines and stations", [this] { return std::make_unique<LineStationEditorDialog>(&window, project); }},
        {"routes", [this] { return std::make_unique<RouteEditorDialog>(&window, project); }},
        {"train types", [this] { return std::make_unique<TrainTypeEditorDialog>(&window, project); }},
        {"diagrams", [this] { return std::make_unique<DiagramEditorDialog>(&window, project); }},
    };
    for (const auto& [name, make] : editors) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> dialog = make();
        expect_return_presses_nothing(*dialog);
    }
}

} // namespace
