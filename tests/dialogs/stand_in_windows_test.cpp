/*
 * Checks that the vehicle operation dialog takes its window title from the diagram's name, falls
 * back to a bare title when there is none to show, and adds no diagram while looking one up.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/project.h"
#include "dialogs/operation.h"
#include "test_support.h"

namespace {

using test_support::parse;

TEST(VehicleOperationEditor, IsTitledWithTheDiagramsNameWhenItHasOne) {
    QuorelProject project;
    project.diagrams = parse(R"({"weekday": {"diagram_id": "weekday", "diagram_name": "平日"},
        "numbered": {"diagram_id": "numbered", "diagram_name": 12},
        "blank": {"diagram_id": "blank", "diagram_name": ""},
        "null": {"diagram_id": "null", "diagram_name": null},
        "unnamed": {"diagram_id": "unnamed"}})");
    struct Case {
        const char* diagram_id;
        const char* title;
    };
    // A numeric name is turned into text, while an empty, null or absent name and an unknown
    // diagram id all give the bare title.
    const Case cases[] = {
        {"weekday", "平日の車両運用情報"}, {"numbered", "12の車両運用情報"}, {"blank", "車両運用情報"},
        {"null", "車両運用情報"},          {"unnamed", "車両運用情報"},     {"unknown", "車両運用情報"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diagram_id);
        VehicleOperationEditorDialog dialog(nullptr, project, c.diagram_id);
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog.size(), QSize(960, 640));
    }
    EXPECT_FALSE(project.diagrams.contains("unknown")) << "looking the diagram up adds nothing";
}

} // namespace
