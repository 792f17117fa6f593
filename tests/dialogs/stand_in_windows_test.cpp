#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/project.h"
#include "dialogs/diagram.h"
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

TEST(CalendarPeriodAccordion, IsTitledWithThePeriodsDates) {
    QuorelProject project;
    project.calendar_periods = parse(R"([
        {"start_date": "2026-04-01", "end_date": "2026-09-30"},
        {"start_date": "2026-10-01", "end_date": null},
        {"start_date": null},
        {}])");
    const char* titles[] = {"2026-04-01 〜 2026-09-30", "2026-10-01 〜 未定義", "未定義 〜 未定義", "未定義 〜 未定義"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CalendarPeriodAccordion section(nullptr, project, i);
        EXPECT_EQ(section.title(), QString::fromUtf8(titles[i]));
        EXPECT_EQ(section.period(), &project.calendar_periods[static_cast<std::size_t>(i)]);
    }
}

TEST(CalendarPeriodAccordion, FindsItsPeriodByPositionAfterTheListChanged) {
    QuorelProject project;
    project.calendar_periods = parse(R"([{"start_date": "2026-04-01"}, {"start_date": "2026-10-01"}])");
    CalendarPeriodAccordion second(nullptr, project, 1);

    // Growing the list moves its elements.
    for (int i = 0; i < 64; ++i)
        project.calendar_periods.push_back(parse(R"({"start_date": "2027-01-01"})"));
    ASSERT_NE(second.period(), nullptr);
    EXPECT_EQ(second.period(), &project.calendar_periods[1]);
    EXPECT_EQ(second.period()->at("start_date"), "2026-10-01");

    project.calendar_periods = Json::array();
    EXPECT_EQ(second.period(), nullptr) << "a position no longer in the list";
    EXPECT_EQ(CalendarPeriodAccordion(nullptr, project, 0).title(), "");
    EXPECT_EQ(CalendarPeriodAccordion(nullptr, project, -1).period(), nullptr);
}

} // namespace
