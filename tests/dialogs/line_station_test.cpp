/*
 * Checks what LineStationEditorDialog puts in its line list and its station list for a small
 * in-memory project. two_lines() builds the project from JSON, a test opens the dialog on it, may
 * change the current line through the widget, and compares the rows by text and user-role data.
 * The dialog reads the caller's project, so a change made after construction shows up when a
 * line's stations are next filled.
 */
#include <utility>
#include <vector>

#include <QListWidget>

#include <gtest/gtest.h>

#include "core/project.h"
#include "dialogs/line_station.h"
#include "test_support.h"

namespace {

using test_support::parse;

// Lines listed in an order other than their map order; one station on two lines.
QuorelProject two_lines() {
    QuorelProject project;
    project.lines = parse(R"({
        "main": {"line_id": "main", "line_name": "本線", "station_entries": [
            {"station_entry_id": "m1", "station_id": "tokyo"},
            {"station_entry_id": "m2", "station_id": "kanda"}]},
        "branch": {"line_id": "branch", "line_name": "支線", "station_entries": [
            {"station_entry_id": "b1", "station_id": "kanda"},
            {"station_entry_id": "b2", "station_id": "akiba"},
            {"station_entry_id": "b3", "station_id": "ueno"}]},
        "empty": {"line_id": "empty", "line_name": "空線", "station_entries": []}})");
    // Dialog rows follow this list, so row 0 is branch and row 1 is main; a later test picks main
    // by that number.
    project.lines_order = parse(R"(["branch", "main", "empty"])");
    project.stations = parse(R"({"tokyo": {"station_id": "tokyo", "station_name": "東京"},
        "kanda": {"station_id": "kanda", "station_name": "神田"},
        "akiba": {"station_id": "akiba", "station_name": "秋葉原"},
        "ueno": {"station_id": "ueno", "station_name": "上野"}})");
    return project;
}

using Rows = std::vector<std::pair<QString, QString>>;

// Text and user-role data of every row.
Rows rows_of(const QListWidget* list) {
    Rows rows;
    for (int i = 0; i < list->count(); ++i)
        rows.emplace_back(list->item(i)->text(), list->item(i)->data(Qt::UserRole).toString());
    return rows;
}

TEST(LineStationEditor, ListsTheLinesInTheirOrderAndStartsOnTheFirst) {
    QuorelProject project = two_lines();
    LineStationEditorDialog dialog(nullptr, project);

    EXPECT_EQ(dialog.windowTitle(), "路線・駅情報");
    EXPECT_EQ(dialog.size(), QSize(960, 640));
    EXPECT_EQ(rows_of(dialog.line_list_widget), (Rows{{"支線", "branch"}, {"本線", "main"}, {"空線", "empty"}}));
    EXPECT_EQ(dialog.line_list_widget->currentRow(), 0);
    // Station rows carry the entry id rather than the station id: kanda is b1 here and m2 under
    // main.
    EXPECT_EQ(rows_of(dialog.station_list_widget), (Rows{{"神田", "b1"}, {"秋葉原", "b2"}, {"上野", "b3"}}));
    EXPECT_EQ(dialog.station_list_widget->currentRow(), 0);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(LineStationEditor, MakingALineCurrentRefillsTheStationsAndMakesTheFirstCurrent) {
    QuorelProject project = two_lines();
    LineStationEditorDialog dialog(nullptr, project);
    // With row 2 current beforehand, finding row 0 after a switch shows that the refill chose it.
    dialog.station_list_widget->setCurrentRow(2);

    struct Case {
        const char* line_id;
        Rows stations;
        int current;
    };
    // One dialog runs through these in turn, starting on branch. Branch has to follow another
    // line, since setting the row that is already current signals no change in Qt. An empty line
    // has no row to select, hence -1.
    const Case cases[] = {
        {"main", {{"東京", "m1"}, {"神田", "m2"}}, 0},
        {"empty", {}, -1},
        {"branch", {{"神田", "b1"}, {"秋葉原", "b2"}, {"上野", "b3"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_id);
        // As the grid's row header picks a line: by the item data.
        const int row = dialog.line_list_widget->model()->match(
            dialog.line_list_widget->model()->index(0, 0), Qt::UserRole, QString(c.line_id), 1,
            Qt::MatchExactly).value(0).row();
        dialog.line_list_widget->setCurrentRow(row);
        EXPECT_EQ(rows_of(dialog.station_list_widget), c.stations);
        EXPECT_EQ(dialog.station_list_widget->currentRow(), c.current);
    }
}

TEST(LineStationEditor, StationNamesAreReadWhenTheListIsFilled) {
    QuorelProject project = two_lines();
    LineStationEditorDialog dialog(nullptr, project);
    // Branch is on show at this point, so main's stations are first read by the row change below.
    project.stations["tokyo"]["station_name"] = "東京駅";
    // No station has the id gone; its row still appears, with empty text and the entry id m3.
    project.lines["main"]["station_entries"].push_back(parse(R"({"station_entry_id": "m3", "station_id": "gone"})"));

    dialog.line_list_widget->setCurrentRow(1);

    EXPECT_EQ(rows_of(dialog.station_list_widget), (Rows{{"東京駅", "m1"}, {"神田", "m2"}, {"", "m3"}}));
}

TEST(LineStationEditor, AProjectWithoutLinesGivesEmptyLists) {
    QuorelProject project;
    LineStationEditorDialog dialog(nullptr, project);
    EXPECT_EQ(dialog.line_list_widget->count(), 0);
    EXPECT_EQ(dialog.line_list_widget->currentRow(), -1);
    EXPECT_EQ(dialog.station_list_widget->count(), 0);
}

} // namespace
