/*
 * Checks the window titles and fixed sizes of the two preview dialogs on projects that hold next
 * to nothing. The dialogs are only constructed, so these tests also show that both can open
 * without a matching diagram.
 */
#include <gtest/gtest.h>

#include "core/project.h"
#include "previews/operation_detail.h"
#include "previews/station_timetable.h"
#include "test_support.h"

namespace {

using test_support::parse;

TEST(OperationDetailPreview, IsAFixedWindowTitledWithTheOperationNumberAsText) {
    QuorelProject project;
    struct Case {
        const char* operation;
        const char* title;
    };
    // A numeric operation number is shown as text. A null and a missing number both give an empty
    // text, which leaves the title's leading space.
    const Case cases[] = {
        {R"({"operation_number": "A12"})", "A12 運用の詳細情報"},
        {R"({"operation_number": 12})", "12 運用の詳細情報"},
        {R"({"operation_number": null})", " 運用の詳細情報"},
        {R"({})", " 運用の詳細情報"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        OperationDetailPreviewDialog dialog(nullptr, project, "d1", parse(c.operation));
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(dialog.size(), QSize(480, 640));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        EXPECT_EQ(dialog.minimumSize(), QSize(480, 640));
        EXPECT_EQ(dialog.maximumSize(), QSize(480, 640));
    }
}

TEST(StationTimetablePreview, IsTitledWithTheStationsName) {
    QuorelProject project;
    project.stations = parse(R"({"tokyo": {"station_id": "tokyo", "station_name": "東京"}})");
    StationTimetablePreviewDialog dialog(nullptr, project, "tokyo");
    EXPECT_EQ(dialog.windowTitle(), "東京の時刻表");
    EXPECT_EQ(dialog.size(), QSize(720, 720));

    // Indexing a JSON object with an unknown key would insert it, so the lookup must search
    // without creating anything.
    StationTimetablePreviewDialog unknown(nullptr, project, "gone");
    EXPECT_FALSE(project.stations.contains("gone")) << "looking the station up adds nothing";
}

} // namespace
