/*
 * Checks the rules for line segments and the two dialogs that select and split them, against one
 * small network of lines. The free functions in segment_checks are tested first on plain entry
 * IDs. The selection dialog is then driven through its combo boxes and OK button, where the same
 * rules appear as a warning label or as a refusal message. A segment is directed and named by
 * station entries, not stations, and most expectations turn on that difference.
 */
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "core/project.h"
#include "dialogs/route_segment_dialogs.h"
#include "test_support.h"

namespace {

using test_support::parse;

// Line L: A, B, C, D, E, F (entries a..f); line M: X (entry x), C (entry mc), Y (entry y).
QuorelProject lines() {
    // Line "one" has a single entry, too few for a segment. Station C lies on two lines under the
    // entries c and mc, so only a comparison by station connects them. M and several stations have
    // no name, which makes their IDs the text to show.
    return QuorelProject(parse(R"({
      "metadata": {"project_schema_version": "2026.10.001"},
      "entities": {
        "lines": [
          {"line_id": "one", "line_name": "短線", "station_entries": [{"station_entry_id": "o1", "station_id": "A"}]},
          {"line_id": "L", "line_name": "本線", "station_entries": [
            {"station_entry_id": "a", "station_id": "A"}, {"station_entry_id": "b", "station_id": "B"},
            {"station_entry_id": "c", "station_id": "C"}, {"station_entry_id": "d", "station_id": "D"},
            {"station_entry_id": "e", "station_id": "E"}, {"station_entry_id": "f", "station_id": "F"}]},
          {"line_id": "M", "station_entries": [
            {"station_entry_id": "x", "station_id": "X"}, {"station_entry_id": "mc", "station_id": "C"},
            {"station_entry_id": "y", "station_id": "Y"}]}],
        "stations": {"A": {"station_id": "A", "station_name": "甲"}, "B": {"station_id": "B", "station_name": "乙"},
                     "C": {"station_id": "C", "station_name": "丙"}, "D": {"station_id": "D"},
                     "E": {"station_id": "E"}, "F": {"station_id": "F"}, "X": {"station_id": "X"},
                     "Y": {"station_id": "Y"}}}})"));
}

// Holds exactly the keys that the selection dialog returns, since one test compares get_data()
// with the whole object.
Json segment(const char* id, const char* line, const char* start, const char* end) {
    return Json{{"segment_id", id}, {"line_id", line}, {"start_station_entry", start}, {"end_station_entry", end}};
}

TEST(SegmentChecks, OverlapsOnlyInTheSameDirectionOnTheSameLine) {
    const QuorelProject project = lines();
    const Json existing = Json::array({segment("s", "L", "b", "d")});
    struct Case {
        const char* line;
        const char* start;
        const char* end;
        bool overlaps;
    };
    // The existing segment runs from b to d. c..e shares the stretch c..d and a..f contains it
    // all, so both overlap. a..b and d..e only touch it at an end, d..b runs the other way, and
    // x..y is on another line.
    const Case cases[] = {
        {"L", "c", "e", true},  {"L", "d", "e", false}, {"L", "d", "b", false},
        {"L", "a", "b", false}, {"L", "a", "f", true},  {"M", "x", "y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(segment_checks::overlaps_other_segment(project, c.line, c.start, c.end, existing, std::nullopt),
                  c.overlaps)
            << c.start << c.end;
    // Its own extent does not count against the segment being edited.
    EXPECT_FALSE(segment_checks::overlaps_other_segment(project, "L", "b", "e", existing, 0));
}

TEST(SegmentChecks, BranchStationsAreFoundByStationInTheMiddleOnly) {
    const QuorelProject project = lines();
    const Json existing = Json::array({segment("m", "M", "x", "mc")});
    // Segment m ends at entry mc, which is station C. Entry c on line L is found through that
    // station, although the entry IDs differ.
    const auto ends = segment_checks::end_stations(project, existing);
    EXPECT_EQ(segment_checks::branch_entries_inside(project, {"a", "b", "c", "d"}, ends),
              std::vector<std::string>{"c"});
    // Here C is the first entry, and in the next check the last. A segment that starts or ends at
    // a branch station is already divided there.
    EXPECT_TRUE(segment_checks::branch_entries_inside(project, {"c", "d", "e"}, ends).empty());
    EXPECT_TRUE(segment_checks::branch_entries_inside(project, {"b", "c"}, ends).empty());
}

TEST(SelectSegmentDialog, OpensOnTheWholeFirstLineAndWarnsAndRefuses) {
    // Collects the message texts, so that the refusals below can be read and counted.
    test_support::MessageRecorder messages;
    const QuorelProject project = lines();
    const Json existing = Json::array({segment("s", "L", "b", "d"), segment("m", "M", "x", "mc")});
    // With no line, start or end given, the dialog falls back to the first line on offer, from its
    // first entry to its last.
    SelectSegmentDialog dialog(nullptr, project, true, std::nullopt, std::nullopt, std::nullopt, existing);
    EXPECT_EQ(dialog.windowTitle(), "路線と区間の選択");
    EXPECT_EQ(dialog.ok_button->text(), "追加");
    // Lines with fewer than two entries are not offered.
    ASSERT_EQ(dialog.line_combo->count(), 2);
    EXPECT_EQ(dialog.line_combo->itemText(0), "本線");
    EXPECT_EQ(dialog.line_combo->itemText(1), "M");
    EXPECT_EQ(dialog.start_combo->currentData().toString(), "a");
    EXPECT_EQ(dialog.end_combo->currentData().toString(), "f");
    // a..f passes B, C and D, the ends of the other segments.
    EXPECT_EQ(dialog.warning_label->text(),
              "選択中の区間の途中に他の区間の末端駅が含まれます。\n分岐駅が存在する場合はその駅で区間を分割してください。");
    // a..f contains the stored b..d in the same direction, so OK refuses and the dialog stays open
    // for the next attempts.
    dialog.ok_button->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              "この区間は、既に登録されている他の区間と重複しています。方向が同じ区間は重複できません。");
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Start and end are now both a. Nothing lies between them, so the warning goes, and OK refuses
    // for a different reason.
    dialog.end_combo->setCurrentIndex(0);
    EXPECT_EQ(dialog.warning_label->text(), "");
    messages.messages.clear();
    dialog.ok_button->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "区間の起点と終点に同じ駅を設定することはできません。");

    // d..b reversed overlaps nothing; invert swaps the two lists.
    dialog.start_combo->setCurrentIndex(1);
    dialog.end_combo->setCurrentIndex(3);
    dialog._invert_stations();
    EXPECT_EQ(dialog.start_combo->currentData().toString(), "d");
    EXPECT_EQ(dialog.end_combo->currentData().toString(), "b");
    messages.messages.clear();
    // C lies between d and b and is an end of segment m, yet OK accepts: a branch station on the
    // way is no ground for refusal.
    dialog.ok_button->click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const Json data = dialog.get_data();
    EXPECT_EQ(data["line_id"], "L");
    EXPECT_EQ(data["start_station_entry"], "d");
    EXPECT_EQ(data["end_station_entry"], "b");
    // An added segment gets a newly made ID, so only its length can be checked.
    EXPECT_EQ(data["segment_id"].get<std::string>().size(), 12u);
}

TEST(SelectSegmentDialog, EditingKeepsTheIdAndIgnoresItsOwnExtent) {
    test_support::MessageRecorder messages;
    const QuorelProject project = lines();
    const Json existing = Json::array({segment("s", "L", "b", "d"), segment("t", "M", "x", "y")});
    // The final 1 points at segment t in the list, which has the same ends as the selection. Were
    // it counted as another segment, OK would report an overlap.
    SelectSegmentDialog dialog(nullptr, project, false, std::string("M"), std::string("x"), std::string("y"), existing,
                               1);
    EXPECT_EQ(dialog.ok_button->text(), "決定");
    EXPECT_EQ(dialog.line_combo->currentData().toString(), "M");
    EXPECT_EQ(dialog.end_combo->currentData().toString(), "y");
    // Its own ends are no branch stations; C is no end of the other segment either.
    EXPECT_EQ(dialog.warning_label->text(), "");
    dialog.ok_button->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Comparing the whole object shows that the ID "t" is kept and not replaced by a new one.
    EXPECT_EQ(dialog.get_data(), segment("t", "M", "x", "y"));

    // No line qualifies: empty lists, and OK says start and end are the same.
    const QuorelProject empty;
    // With no entries to choose from, start and end are equally empty, so the check for equal ends
    // is the one that stops OK.
    SelectSegmentDialog none(nullptr, empty, false, std::string("gone"), std::nullopt, std::nullopt, existing, 0);
    EXPECT_EQ(none.start_combo->count(), 0);
    none.ok_button->click();
    // The recorder was not cleared since the first dialog, so a count of one also shows that its
    // OK raised no message.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "区間の起点と終点に同じ駅を設定することはできません。");
}

TEST(SplitSegmentDialog, OffersTheInnerEntriesInTheSegmentsDirection) {
    const QuorelProject project = lines();
    SplitSegmentDialog reversed(nullptr, project, "L", "f", "b");
    EXPECT_EQ(reversed.windowTitle(), "区間の分割");
    QStringList offered;
    for (int i = 0; i < reversed.station_combo->count(); ++i)
        offered << reversed.station_combo->itemData(i).toString();
    // f..b runs against the line's order, so the inner entries come as e, d, c, and both ends are
    // left out because a split there would leave an empty part.
    EXPECT_EQ(offered, (QStringList{"e", "d", "c"}));
    EXPECT_EQ(reversed.get_selected_station_entry_id(), "e");
    // This getter also gives the entry ID "e"; the station behind that entry has the ID "E".
    EXPECT_EQ(reversed.get_selected_station_id(), "e");

    SplitSegmentDialog two_apart(nullptr, project, "L", "a", "c");
    EXPECT_EQ(two_apart.station_combo->count(), 1);
    EXPECT_EQ(two_apart.station_combo->itemText(0), "乙");

    // Entry zz is not on line L, so there is nothing to split. exec() has to return Rejected by
    // itself, since nobody is there to close a modal dialog.
    SplitSegmentDialog off_line(nullptr, project, "L", "a", "zz");
    EXPECT_EQ(off_line.exec(), QDialog::Rejected);
}

} // namespace
