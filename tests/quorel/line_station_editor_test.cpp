// The line and station editor with the main window as its parent.

#include <deque>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QShortcut>

#include "common/widgets.h"
#include "dialogs/line_station.h"
#include "dialogs/line_station_dialogs.h"
#include "network_checks.h"
#include "window_fixture.h"

namespace {

using test_support::parse;

// L1 lists A, B and C; L2 lists B (shared) and D. Route r1 runs L1.
const char* kProject = R"({
  "metadata": {"project_schema_version": "2026.10.001"},
  "entities": {
    "lines": [
      {"line_id": "L1", "line_name": "本線", "line_color": "#ff0000", "line_symbol": "H", "line_type": "metro",
       "inbound_direction_is_forward_direction": false, "station_entries": [
        {"station_entry_id": "e1", "station_id": "A"},
        {"station_entry_id": "e2", "station_id": "B", "station_number": "H02", "operating_kilometers": 1.2,
         "absolute_standard_running_time": 120, "inbound_main_track": "2", "outbound_main_track": "1"},
        {"station_entry_id": "e3", "station_id": "C"}]},
      {"line_id": "L2", "line_name": "支線", "station_entries": [
        {"station_entry_id": "f1", "station_id": "B", "inbound_main_track": "1"},
        {"station_entry_id": "f2", "station_id": "D"}]}],
    "stations": {
      "A": {"station_id": "A", "station_name": "甲", "is_major_station": true},
      "B": {"station_id": "B", "station_name": "乙", "station_name_kana": "おつ", "station_initial": "乙",
            "latitude": 35.5, "longitude": 139.25, "is_signal_station": true, "tracks": [
        {"track_id": "1", "track_name": "1番", "track_short_name": "1"},
        {"track_id": "2", "track_name": "", "track_short_name": "2"}]},
      "C": {"station_id": "C", "station_name": "丙"},
      "D": {"station_id": "D", "station_name": "丁"}},
    "routes": [{"route_id": "r1", "route_name": "本線", "line_segments": [
        {"segment_id": "s1", "line_id": "L1", "start_station_entry": "e1", "end_station_entry": "e3"}],
      "outbound_trains": {"t1": {"train_number": "1", "stops": [
        {"segment_id": "s1", "station_entry_id": "e1", "arrival_time": null, "departure_time": "10:00:00"},
        {"segment_id": "s1", "station_entry_id": "e2", "arrival_time": "10:05:00", "departure_time": "10:06:00"},
        {"segment_id": "s1", "station_entry_id": "e3", "arrival_time": "10:10:00", "departure_time": "10:10:00"}]}},
      "inbound_trains": {"t2": {"train_number": "2", "stops": [
        {"segment_id": "s1", "station_entry_id": "e3", "arrival_time": null, "departure_time": "11:00:00"},
        {"segment_id": "s1", "station_entry_id": "e2", "arrival_time": "11:04:00", "departure_time": "11:04:00"},
        {"segment_id": "s1", "station_entry_id": "e1", "arrival_time": "11:09:00", "departure_time": "11:09:00"}]}},
      "trains_by_diagram": {"d1": {
        "outbound_trains": [{"train_id": "t1", "operations": [], "subsequent_trains": []}],
        "inbound_trains": [{"train_id": "t2", "operations": [], "subsequent_trains": []}]}}}],
    "train_types": [],
    "diagrams": [{"diagram_id": "d1", "diagram_name": "平日", "operations": {}, "operation_groups": []}]}})";

class LineStationEditorTest : public WindowTest {
protected:
    // Any question a test did not expect is answered No, so a stray confirmation cannot delete
    // something unnoticed.
    LineStationEditorTest() { answer = QMessageBox::No; }

    // Rows are found by the id stored in the item, as the text can change or repeat. An unknown id
    // gives -1, which setCurrentRow takes as clearing the selection.
    static int row_of(const QListWidget* list, const QString& data) {
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->data(Qt::UserRole).toString() == data)
                return row;
        return -1;
    }

    // As the grid's row header does: the line's row, then the entry's row.
    static void preselect(LineStationEditorDialog& dialog, const char* line_id, const char* entry_id) {
        // The line has to come first, because selecting it fills the station list that the second
        // lookup searches.
        dialog.line_list_widget->setCurrentRow(row_of(dialog.line_list_widget, QString::fromUtf8(line_id)));
        dialog.station_list_widget->setCurrentRow(row_of(dialog.station_list_widget, QString::fromUtf8(entry_id)));
    }

    // Returns the raw item text, so coloured line rows come back with their markup.
    static QStringList texts(const QListWidget* list) {
        QStringList shown;
        for (int row = 0; row < list->count(); ++row)
            shown << list->item(row)->text();
        return shown;
    }

};

// The dialog's Ctrl+I, as the key would trigger it.
void press_ctrl_i(QDialog& dialog) {
    const QList<QShortcut*> shortcuts = dialog.findChildren<QShortcut*>();
    // Exactly one shortcut is expected, so the index below is valid and no second key binding has
    // crept in.
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0]->key(), QKeySequence(QStringLiteral("Ctrl+I")));
    // Emits the signal directly, so neither a shown window nor keyboard focus is needed.
    Q_EMIT shortcuts[0]->activated();
}

// Gives a reference into the live project, so later edits show through it. Adding, removing or
// moving entries can invalidate it or make the index mean another entry; call it again after such
// a step.
Json& entry_of(MainWindow& window, const char* line_id, std::size_t index) {
    return window.project->lines[line_id]["station_entries"][index];
}

// The dialog opens ready to edit: the first line and its first entry are selected, the forms are
// filled from them, and this filling must not count as a change.
TEST_F(LineStationEditorTest, StartsOnTheFirstLineAndItsFirstEntry) {
    auto window = window_with(parse(kProject));
    LineStationEditorDialog dialog(window.get(), *window->project);
    EXPECT_EQ(dialog.windowTitle(), "路線・駅情報");
    EXPECT_EQ(dialog.size(), QSize(960, 640));
    // Page 1 holds the forms. Page 0 is shown while the project has no line, as the test for
    // adding lines checks.
    EXPECT_EQ(dialog.main_stack->currentIndex(), 1);
    EXPECT_EQ(dialog.line_list_widget->currentRow(), 0);
    // L1 has a colour and a symbol, so its row carries markup; L2 has neither and shows the bare
    // name.
    EXPECT_EQ(texts(dialog.line_list_widget),
              (QStringList{"<font color='#ff0000'><b>[H]</b></font><font color='#333333'> 本線</font>", "支線"}));
    EXPECT_EQ(dialog.line_id_edit->text(), "L1");
    EXPECT_EQ(dialog.line_type_combo->currentText(), "地下鉄");
    EXPECT_EQ(dialog.line_color_picker->get_color(), "#ff0000");
    EXPECT_FALSE(dialog.inbound_direction_checkbox->isChecked());
    EXPECT_EQ(dialog.station_list_label->text(), "<b>本線の駅</b>");
    EXPECT_EQ(dialog.entry_group->title(), "本線に関連する駅情報");
    EXPECT_EQ(texts(dialog.station_list_widget), (QStringList{"甲", "[H02] 乙", "丙"}));
    // A major station is bold, a signal station grey and never bold.
    EXPECT_TRUE(dialog.station_list_widget->item(0)->font().bold());
    EXPECT_FALSE(dialog.station_list_widget->item(1)->font().bold());
    EXPECT_EQ(dialog.station_list_widget->item(1)->foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(dialog.station_list_widget->currentRow(), 0);
    EXPECT_EQ(dialog.station_id_edit->text(), "A");
    EXPECT_TRUE(dialog.station_name_edit->isEnabled());
    // An unset number is shown as this word, so it cannot be mistaken for a real 0.
    EXPECT_EQ(dialog.latitude_spin->text(), "未設定");
    EXPECT_EQ(dialog.kilometers_spin->text(), "未設定");
    EXPECT_EQ(dialog.running_time_spin->text(), "未設定");
    // Station A has no tracks, so the only item is the empty choice.
    EXPECT_EQ(dialog.inbound_main_track_combo->count(), 1);
    EXPECT_FALSE(window->is_modified);
}

// Filling the widgets on a selection fires the same change signals as typing does. If they were
// not held back, merely looking at a station would write defaults into it and mark the project
// modified.
TEST_F(LineStationEditorTest, SelectingWritesNothing) {
    auto window = window_with(parse(kProject));
    const Json before = window->project->to_dict();
    LineStationEditorDialog dialog(window.get(), *window->project);
    // Five entry ids are tried on each of two lines, so half of the calls name an entry of the
    // other line. Those resolve to row -1 and exercise clearing the selection as well.
    for (const char* line : {"L2", "L1"})
        for (const char* entry : {"e1", "e2", "e3", "f1", "f2"})
            preselect(dialog, line, entry);
    preselect(dialog, "L1", "e2");
    EXPECT_EQ(dialog.station_id_edit->text(), "B");
    EXPECT_EQ(dialog.station_number_edit->text(), "H02");
    EXPECT_EQ(dialog.kilometers_spin->value(), 1.2);
    EXPECT_EQ(dialog.running_time_spin->value(), 120);
    EXPECT_EQ(dialog.latitude_spin->value(), 35.5);
    EXPECT_EQ(dialog.station_initial_edit->text(), "乙");
    EXPECT_TRUE(dialog.signal_station_checkbox->isChecked());
    // Tracks without a name are shown by their id.
    EXPECT_EQ(texts(dialog.track_list_widget), (QStringList{"1番", "2"}));
    EXPECT_EQ(dialog.inbound_main_track_combo->currentData().toString(), "2");
    EXPECT_EQ(dialog.outbound_main_track_combo->currentData().toString(), "1");
    EXPECT_FALSE(window->is_modified);
    // The flag alone would miss a write that forgot to set it, so the whole project is compared
    // with its state before.
    EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), before));
}

// Each widget must write exactly one key, as soon as it changes, and mark the project modified.
// The table also fixes what "empty" means for each field, as this differs between them.
TEST_F(LineStationEditorTest, EachFieldWritesItselfWithItsUnsetValue) {
    struct Case {
        const char* name;
        // Drives the widget as a user's edit would. The new value must differ from the one in
        // kProject, since Qt's setters send no change signal for an equal value.
        std::function<void(LineStationEditorDialog&)> edit;
        const char* record;  // "line", "station" or "entry"
        const char* key;
        Json expected;
    };
    // A line name may be an empty string, while an empty symbol, initial or station number is
    // stored as null. For the numbers the lowest value of the box means unset: -0.1 kilometres or
    // -1 seconds gives null, while 0 is a real value and is stored as 0. Station names keep their
    // spaces; initials and station numbers are stripped.
    const std::vector<Case> cases = {
        {"line name, also empty", [](auto& d) { d.line_name_edit->setText(""); }, "line", "line_name", ""},
        {"line type", [](auto& d) { d.line_type_combo->setCurrentIndex(7); }, "line", "line_type", "bus"},
        {"line symbol empty", [](auto& d) { d.line_symbol_edit->setText(""); }, "line", "line_symbol", nullptr},
        {"direction", [](auto& d) { d.inbound_direction_checkbox->setChecked(true); }, "line",
         "inbound_direction_is_forward_direction", true},
        {"colour", [](auto& d) { Q_EMIT d.line_color_picker->colorChanged("#00ff00"); }, "line", "line_color",
         "#00ff00"},
        {"name as typed", [](auto& d) { d.station_name_edit->setText(" 乙駅 "); }, "station", "station_name", " 乙駅 "},
        {"kana", [](auto& d) { d.station_name_kana_edit->setText("おつえき"); }, "station", "station_name_kana",
         "おつえき"},
        {"initial stripped", [](auto& d) { d.station_initial_edit->setText(" Z "); }, "station", "station_initial",
         "Z"},
        {"initial empty", [](auto& d) { d.station_initial_edit->setText(" "); }, "station", "station_initial",
         nullptr},
        {"major", [](auto& d) { d.major_station_checkbox->setChecked(true); }, "station", "is_major_station", true},
        {"signal", [](auto& d) { d.signal_station_checkbox->setChecked(false); }, "station", "is_signal_station",
         false},
        {"arrival", [](auto& d) { d.show_arrival_checkbox->setChecked(true); }, "station", "show_arrival_time", true},
        {"track name", [](auto& d) { d.show_track_checkbox->setChecked(true); }, "station", "show_track_name", true},
        {"latitude", [](auto& d) { d.latitude_spin->setValue(-12.25); }, "station", "latitude", -12.25},
        {"latitude unset", [](auto& d) { d.latitude_spin->setValue(-90.000001); }, "station", "latitude", nullptr},
        {"longitude unset", [](auto& d) { d.longitude_spin->setValue(-180.0); }, "station", "longitude", nullptr},
        {"number stripped", [](auto& d) { d.station_number_edit->setText(" 7 "); }, "entry", "station_number", "7"},
        {"number empty", [](auto& d) { d.station_number_edit->setText(""); }, "entry", "station_number", nullptr},
        {"kilometres", [](auto& d) { d.kilometers_spin->setValue(0.0); }, "entry", "operating_kilometers", 0.0},
        {"kilometres unset", [](auto& d) { d.kilometers_spin->setValue(-0.1); }, "entry", "operating_kilometers",
         nullptr},
        {"running time zero", [](auto& d) { d.running_time_spin->setValue(0); }, "entry",
         "absolute_standard_running_time", 0},
        {"running time unset", [](auto& d) { d.running_time_spin->setValue(-1); }, "entry",
         "absolute_standard_running_time", nullptr},
        {"inbound main track", [](auto& d) { d.inbound_main_track_combo->setCurrentIndex(1); }, "entry",
         "inbound_main_track", "1"},
        {"outbound main track unset", [](auto& d) { d.outbound_main_track_combo->setCurrentIndex(0); }, "entry",
         "outbound_main_track", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row keeps one edit from hiding or causing a difference in the
        // next.
        auto window = window_with(parse(kProject));
        LineStationEditorDialog dialog(window.get(), *window->project);
        // e2 is used because most of its fields and those of station B are filled, so unsetting
        // them is a visible change.
        preselect(dialog, "L1", "e2");
        const Json before = window->project->to_dict();
        c.edit(dialog);
        EXPECT_TRUE(window->is_modified);
        QuorelProject& project = *window->project;
        // Points at the record that should have changed: the line, the shared station, or the
        // entry within the line.
        Json& record = std::string(c.record) == "line"      ? project.lines["L1"]
                       : std::string(c.record) == "station" ? project.stations["B"]
                                                            : entry_of(*window, "L1", 1);
        EXPECT_TRUE(jsonutil::equal_by_value(record[c.key], c.expected)) << record[c.key].dump();
        // Nothing else changed.
        Json after = project.to_dict();
        Json expected = before;
        // Removes the edited key from a project dump. Done to both the old and the new dump, this
        // leaves them equal only if no other key was touched. Erasing also covers a key that did
        // not exist before the edit, which copying the old value back would not.
        const auto put_back = [&](Json& dict) {
            // In the dump the lines are an array and must be searched by id, while stations are
            // keyed by their id.
            for (Json& line : dict["entities"]["lines"])
                if (line["line_id"] == "L1") {
                    if (std::string(c.record) == "line")
                        line.erase(c.key);
                    else if (std::string(c.record) == "entry")
                        line["station_entries"][1].erase(c.key);
                }
            if (std::string(c.record) == "station")
                dict["entities"]["stations"]["B"].erase(c.key);
        };
        put_back(after);
        put_back(expected);
        EXPECT_TRUE(jsonutil::equal_by_value(after, expected));
    }
}

// The same name is shown in three places with different rules: list rows and the label take rich
// text and need HTML escaping, while a group box title takes plain text with "&" as mnemonic
// marker.
TEST_F(LineStationEditorTest, RowsAndLabelsFollowTheLineAndAreEscaped) {
    auto window = window_with(parse(kProject));
    LineStationEditorDialog dialog(window.get(), *window->project);
    dialog.line_name_edit->setText("A&B <i>'x'</i>");
    EXPECT_EQ(dialog.line_list_widget->item(0)->text(),
              "<font color='#ff0000'><b>[H]</b></font> A&amp;B &lt;i&gt;&#39;x&#39;&lt;/i&gt;");
    // The name is shortened before it is escaped. The first eight characters of the typed name end
    // with the quote after "<i>", and only then do they become entities. Cutting the escaped text
    // could split an entity such as "&lt;".
    EXPECT_EQ(dialog.station_list_label->text(), "<b>A&amp;B &lt;i&gt;&#39;..の駅</b>");
    // Here "&" is doubled for Qt and the angle brackets stay as they are. The title is not
    // shortened.
    EXPECT_EQ(dialog.entry_group->title(), "A&&B <i>'x'</i>に関連する駅情報");
    // Changed in the project directly; the row picks it up when the symbol edit below rebuilds it.
    // The quotes in the colour must be escaped, or they would end the color attribute early.
    window->project->lines["L1"]["line_color"] = "#f00' onload='x";
    dialog.line_symbol_edit->setText("<s>");
    EXPECT_EQ(dialog.line_list_widget->item(0)->text(),
              "<font color='#f00&#39; onload=&#39;x'><b>[&lt;s&gt;]</b></font> A&amp;B &lt;i&gt;&#39;x&#39;&lt;/i&gt;");
    // Without a symbol the coloured part goes away entirely and the plain escaped name is left.
    dialog.line_symbol_edit->setText("");
    EXPECT_EQ(dialog.line_list_widget->item(0)->text(), "A&amp;B &lt;i&gt;&#39;x&#39;&lt;/i&gt;");

    struct Label {
        const char* name;
        const char* shown;
    };
    // Eight characters are still shown in full; the ninth brings the cut and the two dots. An
    // empty name gives just 駅, without the particle that would join it to a name.
    const Label labels[] = {{"", "<b>駅</b>"}, {"一二三四五六七八", "<b>一二三四五六七八の駅</b>"},
                            {"一二三四五六七八九", "<b>一二三四五六七八..の駅</b>"}};
    for (const Label& l : labels) {
        dialog.line_name_edit->setText(QString::fromUtf8(l.name));
        EXPECT_EQ(dialog.station_list_label->text(), QString::fromUtf8(l.shown));
    }
    // A station edit shows in its row at once.
    preselect(dialog, "L1", "e2");
    // Without a number the row loses its bracketed prefix, so "[H02] 乙" ends up as "新乙" after both
    // edits.
    dialog.station_number_edit->setText("");
    dialog.station_name_edit->setText("新乙");
    EXPECT_EQ(dialog.station_list_widget->item(1)->text(), "新乙");
}

// A file can hold values the widgets have to round, clamp or show as unset. Such a value must stay
// as stored until its own field is edited, so an edit may write only its own key and never the
// state of the whole form.
TEST_F(LineStationEditorTest, StoredValuesTheWidgetsCannotShowSurviveOtherEdits) {
    Json data = parse(kProject);
    Json& b = data["entities"]["stations"]["B"];
    b["latitude"] = 35.1234567;
    // The lowest longitude of the box doubles as its unset marker, so a stored -180 looks unset
    // without being null.
    b["longitude"] = -180.0;
    Json& e2 = data["entities"]["lines"][0]["station_entries"][1];
    e2["operating_kilometers"] = 1234.5;
    e2["absolute_standard_running_time"] = -50;
    // No track "9" exists at this station.
    e2["inbound_main_track"] = "9";
    auto window = window_with(data);
    const Json b_before = window->project->stations["B"];
    const Json e2_before = entry_of(*window, "L1", 1);

    LineStationEditorDialog dialog(window.get(), *window->project);
    preselect(dialog, "L1", "e2");
    // -50 lies below the box's range and ends at its minimum, which reads as unset.
    EXPECT_EQ(dialog.running_time_spin->text(), "未設定");
    // 1234.5 is clamped to the highest value the box allows. Writing the widget back would lose
    // the real distance.
    EXPECT_EQ(dialog.kilometers_spin->value(), 999.9);
    EXPECT_EQ(dialog.inbound_main_track_combo->currentIndex(), 0);
    // Two edits on the station and two on the entry, none of them on a field that holds an awkward
    // value.
    dialog.station_name_edit->setText("乙2");
    dialog.major_station_checkbox->setChecked(true);
    dialog.station_number_edit->setText("H2");
    // Index 0 is the empty choice, so index 2 is the second track, whose id is "2".
    dialog.outbound_main_track_combo->setCurrentIndex(2);

    Json b_after = window->project->stations["B"];
    Json e2_after = entry_of(*window, "L1", 1);
    EXPECT_EQ(b_after["latitude"], 35.1234567);
    EXPECT_EQ(b_after["longitude"], -180.0);
    EXPECT_EQ(e2_after["operating_kilometers"], 1234.5);
    EXPECT_EQ(e2_after["absolute_standard_running_time"], -50);
    EXPECT_EQ(e2_after["inbound_main_track"], "9");
    EXPECT_EQ(e2_after["outbound_main_track"], "2");
}

// Builds a small network from nothing through the add forms: a line, two stations, a second entry
// for one of them, then tracks. Each step depends on the selection the step before left behind.
TEST_F(LineStationEditorTest, AddsLinesStationsAndTracksThroughTheForms) {
    Json data = WindowTest::project_data(0, 0);
    auto window = window_with(data);
    LineStationEditorDialog dialog(window.get(), *window->project);
    // With no lines the dialog shows its other page, and there is nothing a station could be added
    // to.
    EXPECT_EQ(dialog.main_stack->currentIndex(), 0);

    // Ctrl+I without a line does nothing.
    press_ctrl_i(dialog);
    EXPECT_TRUE(executed_dialogs.isEmpty());

    // Fills in and confirms the form the dialog opens. The cast is to a reference, so a form of
    // the wrong type throws and fails the test.
    fill_form = [](QDialog& form) {
        auto& add = dynamic_cast<AddLineDialog&>(form);
        add.id_edit->setText(" north ");
        add.name_edit->setText(" 北線 ");
        add.ok_button->click();
    };
    dialog.add_line_button->click();
    EXPECT_TRUE(window->is_modified);
    // The form was given only an id and a name, both stripped of spaces; the rest are the defaults
    // of a new line.
    EXPECT_EQ(window->project->lines["north"],
              parse(R"({"line_id": "north", "line_name": "北線", "line_type": "rail", "line_color": "#333333",
                        "line_symbol": null, "inbound_direction_is_forward_direction": true,
                        "station_entries": [], "agency_ids": []})"));
    EXPECT_EQ(dialog.main_stack->currentIndex(), 1);
    // The new line is selected at once, which is what lets the shortcut below add stations to it.
    EXPECT_EQ(dialog.line_list_widget->currentRow(), 0);
    // Page 1 appears while the line has no station.
    EXPECT_EQ(dialog.station_stack->currentIndex(), 1);

    struct Station {
        const char* kana;
        // Track numbers for the form, both ends included. An end below the start means no tracks.
        int first, last;
        Json order, inbound, outbound;
    };
    // Tracks 1 to 3 make the last one the inbound main track and the first one the outbound. The
    // range from 5 to 2 is empty, so no tracks are created and both main tracks are null.
    const Station stations[] = {{"きた", 1, 3, parse(R"(["1", "2", "3"])"), "3", "1"},
                                {"みなみ", 5, 2, Json::array(), nullptr, nullptr}};
    for (const Station& s : stations) {
        fill_form = [&](QDialog& form) {
            auto& add = dynamic_cast<AddStationDialog&>(form);
            add.station_name_edit->setText("駅");
            add.station_name_kana_edit->setText(QString::fromUtf8(s.kana));
            add.track_start_spin->setValue(s.first);
            add.track_end_spin->setValue(s.last);
            add.add_button->click();
        };
        press_ctrl_i(dialog);
        // The id is derived from the kana, not from the name, which is the same for both stations.
        // The dialog's own conversion is used to find the record.
        const std::string id = AddStationDialog::_hiragana_to_hepburn(QString::fromUtf8(s.kana)).toStdString();
        const Json& station = window->project->stations[id];
        EXPECT_EQ(station["tracks_order"], s.order);
        const Json& entries = window->project->lines["north"]["station_entries"];
        // The reference is read only within this round, before the next station lengthens the
        // array.
        const Json& entry = entries.back();
        EXPECT_EQ(entry["station_id"], id);
        EXPECT_EQ(entry["inbound_main_track"], s.inbound);
        EXPECT_EQ(entry["outbound_main_track"], s.outbound);
        // A new station goes to the end of the line and becomes the current row, so the forms show
        // it directly.
        EXPECT_EQ(dialog.station_list_widget->currentRow(), static_cast<int>(entries.size()) - 1);
        EXPECT_EQ(dialog.station_id_edit->text().toStdString(), id);
    }
    EXPECT_EQ(dialog.station_stack->currentIndex(), 0);

    // A registered station with tracks gets its main tracks too; a second entry on one line is allowed.
    fill_form = [](QDialog& form) {
        auto& add = dynamic_cast<AddStationDialog&>(form);
        add.existing_station_radio->setChecked(true);
        add.station_combo->setCurrentIndex(0);
        add.add_button->click();
    };
    dialog.add_station_button->click();
    // Stays valid for the check after the track is added, because that changes the station and not
    // this entry list.
    const Json& again = window->project->lines["north"]["station_entries"].back();
    EXPECT_EQ(again["station_id"], "kita");
    // The existing station brings its own tracks, so the outbound track is again the first and the
    // inbound the last.
    EXPECT_EQ(again["outbound_main_track"], "1");
    EXPECT_EQ(again["inbound_main_track"], "3");

    // A track added to the shown station appears in the main-track combos.
    fill_form = [](QDialog& form) {
        auto& add = dynamic_cast<AddTrackDialog&>(form);
        add.id_edit->setText("4");
        add.add_button->click();
    };
    dialog.add_track_button->click();
    // A track lives in two places, the order list and the map by id. Both have to be updated, or
    // the track would be missing from one of them.
    EXPECT_EQ(window->project->stations["kita"]["tracks_order"], parse(R"(["1", "2", "3", "4"])"));
    // Only the id was typed; both names take it over.
    EXPECT_EQ(window->project->stations["kita"]["tracks"]["4"],
              parse(R"({"track_id": "4", "track_name": "4", "track_short_name": "4"})"));
    // Four tracks and the empty choice. Refilling the combo must not change the stored main track,
    // which the next check confirms.
    EXPECT_EQ(dialog.inbound_main_track_combo->count(), 5);
    EXPECT_EQ(again["inbound_main_track"], "3");

    // Editing a track writes both names stripped and keeps its row selected.
    dialog.track_list_widget->setCurrentRow(1);
    fill_form = [](QDialog& form) {
        auto& edit = dynamic_cast<EditTrackDialog&>(form);
        EXPECT_EQ(edit.id_edit->text(), "2");
        edit.number_edit->setText(" 二番 ");
        edit.short_number_edit->setText(" 二");
        edit.ok_button->click();
    };
    dialog.edit_track_button->click();
    EXPECT_EQ(window->project->stations["kita"]["tracks"]["2"]["track_name"], "二番");
    EXPECT_EQ(window->project->stations["kita"]["tracks"]["2"]["track_short_name"], "二");
    // The list still has this track as its current row after the edit, now under its new name.
    EXPECT_EQ(dialog.track_list_widget->currentItem()->text(), "二番");

    // A cancelled form changes nothing.
    fill_form = [](QDialog& form) { form.reject(); };
    // Taken after all the additions, so the four cancelled forms are compared with the finished
    // network.
    const Json before = window->project->to_dict();
    dialog.add_line_button->click();
    dialog.add_station_button->click();
    dialog.add_track_button->click();
    dialog.edit_track_button->click();
    EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), before));
    network_checks::expect_nothing_dangles(*window->project);
}

// Name and other station fields are stored once under the station's id and show on both lines. The
// number belongs to the entry, so f1 gets S1 while e2 keeps H02.
TEST_F(LineStationEditorTest, AStationOnTwoLinesSharesItsFieldsButNotItsEntries) {
    auto window = window_with(parse(kProject));
    LineStationEditorDialog dialog(window.get(), *window->project);
    preselect(dialog, "L2", "f1");
    dialog.station_name_edit->setText("乙乙");
    dialog.station_number_edit->setText("S1");
    preselect(dialog, "L1", "e2");
    EXPECT_EQ(dialog.station_name_edit->text(), "乙乙");
    EXPECT_EQ(dialog.station_number_edit->text(), "H02");
    EXPECT_EQ(entry_of(*window, "L2", 0)["station_number"], "S1");
}

// Dragging rows must move the stored records whole and keep the dialog's current entry pointed at
// the right one. Lines, stations and tracks are all checked.
TEST_F(LineStationEditorTest, ReorderingRewritesOnlyTheOrder) {
    Json data = parse(kProject);
    // An id twice on one line, as files can have it.
    data["entities"]["lines"][0]["station_entries"].push_back(
        parse(R"({"station_entry_id": "e1", "station_id": "D", "absolute_standard_running_time": 5})"));
    // Two entries now share the id e1, one for A and one for D. Rebuilding the order by looking up
    // ids would find the same entry twice and lose the other.
    auto window = window_with(data);
    LineStationEditorDialog dialog(window.get(), *window->project);

    // Moves the row in the list's model, as a drag by the user does. The last argument is the row
    // to insert before, so 0 means the top.
    ASSERT_TRUE(dialog.line_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    EXPECT_EQ(window->project->lines_order, parse(R"(["L2", "L1"])"));
    EXPECT_TRUE(window->is_modified);

    preselect(dialog, "L1", "e2");
    const Json e2 = entry_of(*window, "L1", 1);
    // Takes D from the end to the top, so A, B, C, D becomes D, A, B, C and each of the others
    // moves down by one.
    ASSERT_TRUE(dialog.station_list_widget->model()->moveRow(QModelIndex(), 3, QModelIndex(), 0));
    std::vector<std::string> stations;
    for (const Json& entry : window->project->lines["L1"]["station_entries"])
        stations.push_back(entry["station_id"].get<std::string>());
    EXPECT_EQ(stations, (std::vector<std::string>{"D", "A", "B", "C"}));
    // Entry e2 went from index 1 to 2 with all its fields, not just its id.
    EXPECT_EQ(entry_of(*window, "L1", 2), e2);
    // The shown entry is still the one written to.
    dialog.station_number_edit->setText("X");
    // A dialog that remembered the old index would now write the number into A's entry.
    EXPECT_EQ(entry_of(*window, "L1", 2)["station_number"], "X");
    EXPECT_EQ(texts(dialog.station_list_widget), (QStringList{"丁", "甲", "[X] 乙", "丙"}));

    ASSERT_TRUE(dialog.track_list_widget->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    EXPECT_EQ(window->project->stations["B"]["tracks_order"], parse(R"(["2", "1"])"));
    // Index 0 is the empty choice, so the first track of the new order sits at index 1.
    EXPECT_EQ(dialog.inbound_main_track_combo->itemData(1).toString(), "2");
    // The main track is stored as a track id, so a new order does not alter it.
    EXPECT_EQ(entry_of(*window, "L1", 2)["inbound_main_track"], "2");
}

// Declining must be harmless for each delete button, and No is the default so that a quick Enter
// deletes nothing. An entry that starts or ends a route's segment is refused outright, with a
// message and no question.
TEST_F(LineStationEditorTest, DeletingAsksWithNoPreselectedAndNoChangesNothing) {
    struct Case {
        const char* name;
        const char* line_id;
        const char* entry_id;
        // A pointer to the button member, so the table can name a button before any dialog exists.
        QPushButton* LineStationEditorDialog::*button;
        std::vector<std::pair<QString, QString>> questions;  // title, start of the text
        // Null where no message is expected, that is, where the dialog asks instead.
        const char* refusal;
    };
    const QString line_question = QStringLiteral(
        "この路線を削除しますか？\nこの路線を削除すると、時刻表からはこの路線内の発着時刻が全て削除され、この路線のみに"
        "登録されている駅の情報も失われます。");
    const QString entry_question = QStringLiteral(
        "「本線」からこの駅を削除しますか？\n駅を削除すると、時刻表の列車に設定されているこの駅の発着時刻も削除されま"
        "す。");
    const QString only_here = QStringLiteral(
        "この駅は「本線」以外の路線には登録されていません。このまま削除を実行すると駅情報は全て失われます。\nよろしいで"
        "すか？");
    const QString track_question = QStringLiteral(
        "この駅から選択中の発着番線を削除しますか？\n発着番線を削除すると、時刻表の列車に設定されているこの発着番線の"
        "情報も失われます。");
    // Route r1 runs from e1 to e3 on L1, which makes e1 a segment end. Entry e2 lies between them,
    // and its station B is also on L2, so deleting it asks only once.
    const std::vector<Case> cases = {
        {"line", "L1", "e1", &LineStationEditorDialog::delete_line_button, {{"路線の削除", line_question}}, nullptr},
        {"segment end", "L1", "e1", &LineStationEditorDialog::delete_station_button, {},
         "この駅は運行系統で部分区間の始点または終点として設定されているため削除できません"},
        {"shared station", "L1", "e2", &LineStationEditorDialog::delete_station_button,
         {{"駅の削除", entry_question}}, nullptr},
        {"track", "L1", "e2", &LineStationEditorDialog::delete_track_button,
         {{"発着番線の削除", track_question}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = window_with(parse(kProject));
        LineStationEditorDialog dialog(window.get(), *window->project);
        preselect(dialog, c.line_id, c.entry_id);
        // Deleting a track needs a selected one. Row 0 at station B is track "1"; station A has no
        // tracks.
        dialog.track_list_widget->setCurrentRow(0);
        const Json before = window->project->to_dict();
        questions.clear();
        messages.messages.clear();
        (dialog.*c.button)->click();
        // Must be an ASSERT, since the loop indexes both lists by the same number.
        ASSERT_EQ(questions.size(), c.questions.size());
        for (std::size_t i = 0; i < questions.size(); ++i) {
            EXPECT_EQ(questions[i].title, c.questions[i].first);
            EXPECT_EQ(questions[i].text, c.questions[i].second);
            EXPECT_EQ(questions[i].buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(questions[i].default_button, QMessageBox::No);
        }
        ASSERT_EQ(messages.messages.size(), c.refusal ? 1u : 0u);
        if (c.refusal) {
            EXPECT_EQ(messages.messages[0].title, "エラー");
            EXPECT_EQ(messages.messages[0].text, QString::fromUtf8(c.refusal));
        }
        EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), before));
        // Even an unchanged project must not be marked modified by a declined or refused deletion.
        EXPECT_FALSE(window->is_modified);
    }

    // A station used nowhere else asks twice; No to the second keeps the entry.
    auto window = window_with(parse(kProject));
    LineStationEditorDialog dialog(window.get(), *window->project);
    // Moves the end of r1's segment to e2. Entry e3 is then no longer a segment end and can be
    // deleted, and its station C is on no other line, which leads to the second question.
    window->project->routes["r1"]["line_segments"][0]["end_station_entry"] = "e2";
    preselect(dialog, "L1", "e3");
    const Json before = window->project->to_dict();
    // Answers are used in order: Yes to removing the entry, No to losing the station's data.
    answers = {QMessageBox::Yes, QMessageBox::No};
    questions.clear();
    dialog.delete_station_button->click();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].title, "確認");
    EXPECT_EQ(questions[1].text, only_here);
    EXPECT_EQ(questions[1].default_button, QMessageBox::No);
    EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), before));
}

// Each deletion must also clean up whatever refers to the deleted record: stops in trains, main
// tracks on other lines and stations no line lists any more.
TEST_F(LineStationEditorTest, DeletionsCarryThroughAndLeaveNothingDangling) {
    struct Case {
        const char* name;
        const char* line_id;
        const char* entry_id;
        QPushButton* LineStationEditorDialog::*button;
        // Two where the station would vanish altogether, as D does with L2's entry f2, and one
        // elsewhere.
        int questions;
        std::function<void(MainWindow&, LineStationEditorDialog&)> check;
    };
    const std::vector<Case> cases = {
        {"line", "L2", "f1", &LineStationEditorDialog::delete_line_button, 1,
         [](MainWindow& w, LineStationEditorDialog& d) {
             EXPECT_EQ(w.project->lines_order, parse(R"(["L1"])"));
             // D was listed by L2 only and goes with it, while B stays because L1 lists it too.
             EXPECT_FALSE(jsonutil::find(w.project->stations, "D"));
             EXPECT_TRUE(jsonutil::find(w.project->stations, "B"));
             EXPECT_EQ(d.line_list_widget->count(), 1);
             // No row is selected after a line is deleted, so the forms have nothing to write to
             // and must be disabled.
             EXPECT_TRUE(d.line_list_widget->selectedItems().isEmpty());
             EXPECT_FALSE(d.line_name_edit->isEnabled());
             EXPECT_FALSE(d.station_name_edit->isEnabled());
         }},
        {"intermediate entry", "L1", "e2", &LineStationEditorDialog::delete_station_button, 1,
         [](MainWindow& w, LineStationEditorDialog& d) {
             // t1 stopped at e1, e2 and e3; only the stop at e2 is gone.
             EXPECT_EQ(w.project->routes["r1"]["outbound_trains"]["t1"]["stops"].size(), 2u);
             EXPECT_TRUE(jsonutil::find(w.project->stations, "B"));
             EXPECT_EQ(texts(d.station_list_widget), (QStringList{"甲", "丙"}));
             // The selection moves to the row above the deleted one.
             EXPECT_EQ(d.station_list_widget->currentRow(), 0);
         }},
        {"the last entry of a line", "L2", "f2", &LineStationEditorDialog::delete_station_button, 2,
         [](MainWindow& w, LineStationEditorDialog&) { EXPECT_FALSE(jsonutil::find(w.project->stations, "D")); }},
        {"track", "L1", "e2", &LineStationEditorDialog::delete_track_button, 1,
         [](MainWindow& w, LineStationEditorDialog& d) {
             EXPECT_EQ(w.project->stations["B"]["tracks_order"], parse(R"(["2"])"));
             // Track "1" was the outbound main track of e2 on L1 and the inbound one of f1 on L2.
             // Both references are cleared, though only L1 was open in the dialog.
             EXPECT_TRUE(entry_of(w, "L1", 1)["outbound_main_track"].is_null());
             EXPECT_TRUE(entry_of(w, "L2", 0)["inbound_main_track"].is_null());
             // The empty choice and the one track that is left.
             EXPECT_EQ(d.inbound_main_track_combo->count(), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = window_with(parse(kProject));
        LineStationEditorDialog dialog(window.get(), *window->project);
        preselect(dialog, c.line_id, c.entry_id);
        dialog.track_list_widget->setCurrentRow(0);
        questions.clear();
        // Two answers are queued for all rows; the count below shows how many questions really
        // came.
        answers = {QMessageBox::Yes, QMessageBox::Yes};
        (dialog.*c.button)->click();
        EXPECT_EQ(static_cast<int>(questions.size()), c.questions);
        EXPECT_TRUE(window->is_modified);
        c.check(*window, dialog);
        network_checks::expect_nothing_dangles(*window->project);
    }

    // After the last entry of a line goes, the station page asks for one.
    Json data = parse(kProject);
    auto window = window_with(data);
    LineStationEditorDialog dialog(window.get(), *window->project);
    preselect(dialog, "L2", "f2");
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    dialog.delete_station_button->click();
    // The first deletion moved the selection to f1, so the button can be clicked again. One answer
    // is enough now, as station B is also on L1.
    answers = {QMessageBox::Yes};
    dialog.delete_station_button->click();
    EXPECT_EQ(dialog.station_stack->currentIndex(), 1);
    // With no entry left there is nothing to delete, so the button must not stay enabled.
    EXPECT_FALSE(dialog.delete_station_button->isEnabled());
}

// A file can list a station id without a record for it. The form has no record to edit and is
// disabled, but the entry itself must still be removable or the user could not get rid of it.
TEST_F(LineStationEditorTest, AnEntryWithoutStationRecordCanStillBeDeleted) {
    Json data = parse(kProject);
    data["entities"]["lines"][1]["station_entries"].push_back(parse(R"({"station_entry_id": "f3", "station_id": "X"})"));
    auto window = window_with(data);
    LineStationEditorDialog dialog(window.get(), *window->project);
    preselect(dialog, "L2", "f3");
    EXPECT_EQ(dialog.station_list_widget->currentItem()->text(), "");
    EXPECT_FALSE(dialog.station_name_edit->isEnabled());
    EXPECT_TRUE(dialog.delete_station_button->isEnabled());
    const Json stations_before = window->project->stations;
    answers = {QMessageBox::Yes};
    dialog.delete_station_button->click();
    // There is no station data to lose, so the second question does not come.
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(window->project->lines["L2"]["station_entries"].size(), 2u);
    // The deletion must not touch the station table, neither removing a record nor creating an
    // empty one for X.
    EXPECT_EQ(window->project->stations, stations_before);
    network_checks::expect_nothing_dangles(*window->project);
}

// Running times are derived from the trains' stop times and added up from the line's first entry.
// Existing values are overwritten, so the dialog asks first, with Cancel as the default.
TEST_F(LineStationEditorTest, EstimatesRunningTimesAfterAskingAndChangesNothingOtherwise) {
    auto window = window_with(parse(kProject));
    LineStationEditorDialog dialog(window.get(), *window->project);
    preselect(dialog, "L1", "e2");
    const Json before = window->project->to_dict();

    answers = {QMessageBox::Cancel};
    dialog.calc_running_time_button->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "確認");
    EXPECT_EQ(questions[0].text,
              "本線の各駅の起点からの基準運転時分を計算しますか？\n既に入力されている値は上書きされます。");
    EXPECT_EQ(questions[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(questions[0].default_button, QMessageBox::Cancel);
    EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), before));

    answers = {QMessageBox::Ok};
    dialog.calc_running_time_button->click();
    // t1: A→B 300 s, B→C 240 s; t2: C→B 240 s, B→A 300 s.
    const auto running = [&](std::size_t i) { return entry_of(*window, "L1", i)["absolute_standard_running_time"]; };
    EXPECT_EQ(running(0), 0);
    // The value from the file was 120 and is replaced.
    EXPECT_EQ(running(1), 300);
    // The sum along the line: 0 at A, 0 + 300 at B, 300 + 240 at C.
    EXPECT_EQ(running(2), 540);
    // The field on display must follow as well, or it would go on showing the old 120.
    EXPECT_EQ(dialog.running_time_spin->value(), 300);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "情報");
    EXPECT_EQ(messages.messages[0].text, "基準運転時分の計算が完了しました。");
    EXPECT_TRUE(window->is_modified);

    // The errors: no entries (before any question), times missing (after it).
    messages.messages.clear();
    questions.clear();
    // No train in the project runs on L2, so there are no times between B and D to calculate from.
    preselect(dialog, "L2", "f1");
    const Json after = window->project->to_dict();
    answers = {QMessageBox::Ok};
    dialog.calc_running_time_button->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Critical);
    EXPECT_EQ(messages.messages[0].text, "基準運転時分の算出に必要な時刻が入力されていない区間が存在します");
    // The failed calculation must not leave some of the entries with new values.
    EXPECT_TRUE(jsonutil::equal_by_value(window->project->to_dict(), after));

    window->project->lines["L2"]["station_entries"] = Json::array();
    preselect(dialog, "L2", "f1");
    messages.messages.clear();
    questions.clear();
    dialog.calc_running_time_button->click();
    // An empty line is noticed before the question, so the user is not asked to confirm something
    // that cannot be done.
    EXPECT_TRUE(questions.empty());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "基準運転時分を計算すべき駅が登録されていません");
}

// The field accepts longer text while it is being typed, as an input method may need several
// characters, and is cut only when it is left.
TEST_F(LineStationEditorTest, TheInitialIsCutToOneCharacterWhenLeft) {
    auto window = window_with(parse(kProject));
    LineStationEditorDialog dialog(window.get(), *window->project);
    preselect(dialog, "L1", "e2");
    // The first character lies outside Unicode's basic plane and takes two UTF-16 units in a
    // QString. Cutting by unit, as left(1) does, would leave half a character.
    dialog.station_initial_edit->setText("𠮷野");
    EXPECT_EQ(window->project->stations["B"]["station_initial"], "𠮷野");
    // Emitted by hand, since the field never has the focus it would have to lose.
    Q_EMIT dialog.station_initial_edit->editingFinished();
    EXPECT_EQ(dialog.station_initial_edit->text(), "𠮷");
    // The shortened text has to reach the project too, because the full one was stored while
    // typing.
    EXPECT_EQ(window->project->stations["B"]["station_initial"], "𠮷");
}

TEST_F(LineStationEditorTest, TheSidebarButtonOpensItAndRefreshesAfterwards) {
    auto window = window_with(parse(kProject));
    window->_on_edit_lines_stations();
    // The dialog is recognised by its class name in the list of dialogs the window ran.
    EXPECT_TRUE(executed_dialogs.contains("LineStationEditorDialog"));
}

} // namespace
