/*
 * Drives the forms for adding lines, stations and tracks, and for editing a track, by setting
 * their fields and clicking their buttons without showing them. After each click the tests read
 * the dialog's result and its error display, which is a warning label with a coloured field in
 * some forms and a recorded message box in others. The import tests add a fixture that answers the
 * file dialog with files written to a temporary directory. Many dialogs get the project from
 * network(), whose ids and gaps the expected values rely on.
 */
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "core/project.h"
#include "dialogs/line_station_dialogs.h"
#include "test_support.h"

namespace {

using test_support::parse;

// Two lines; station "kanda" on both, "gone" named by an entry but without a record.
QuorelProject network() {
    // The gaps are deliberate: line "branch" has no name, station "kanda" has an empty one, and
    // line "empty" has no entries. Line "main" passes "tokyo" twice, which shows whether a list
    // drops repeats.
    return QuorelProject(parse(R"({
      "metadata": {"project_schema_version": "2026.10.001"},
      "entities": {
        "lines": [
          {"line_id": "main", "line_name": "本線", "station_entries": [
            {"station_entry_id": "m1", "station_id": "tokyo"},
            {"station_entry_id": "m2", "station_id": "kanda"},
            {"station_entry_id": "m3", "station_id": "tokyo"}]},
          {"line_id": "branch", "station_entries": [
            {"station_entry_id": "b1", "station_id": "kanda"},
            {"station_entry_id": "b2", "station_id": "gone"}]},
          {"line_id": "empty", "line_name": "空線", "station_entries": []}],
        "stations": {
          "tokyo": {"station_id": "tokyo", "station_name": "東京",
                    "tracks": [{"track_id": "1", "track_name": "1番", "track_short_name": "1"}]},
          "kanda": {"station_id": "kanda", "station_name": ""}}}})"));
}

// The error state of a form after a press of its primary button.
struct FormState {
    // Gathers the three things a press can change, so a table row can state them together. An
    // accepted form expects both strings empty.
    bool accepted;
    QString warning;
    QString coloured;  // object name of the field coloured #ffeeee, or empty
};

// The names of all coloured fields are joined, so two coloured at once give something like
// "idname", which equals no expected value. A comparison with a single name therefore also proves
// that no other listed field is coloured.
QString coloured_field(std::initializer_list<std::pair<const char*, QLineEdit*>> fields) {
    QString found;
    for (auto [name, edit] : fields)
        if (edit->styleSheet().contains(QStringLiteral("#ffeeee")))
            found += QString::fromUtf8(name);
    return found;
}

// The rows fix the order of the checks: the id is trimmed, then tested for being empty, for its
// characters and for being taken. So "   " counts as empty and " main " collides with the line
// "main", while "  line_2 " is accepted.
TEST(AddLineDialog, ValidatesTheNewLineId) {
    const QuorelProject project = network();
    struct Case {
        const char* typed;
        FormState expected;
    };
    const Case cases[] = {
        {"", {false, "IDを指定してください", "id"}},
        {"   ", {false, "IDを指定してください", "id"}},
        {"my-line", {false, "IDには半角英数字とアンダーバーのみが使用可能です", "id"}},
        {"東京", {false, "IDには半角英数字とアンダーバーのみが使用可能です", "id"}},
        {"main", {false, "既に使用されているIDです", "id"}},
        {" main ", {false, "既に使用されているIDです", "id"}},
        {"line_2", {true, "", ""}},
        {"  line_2 ", {true, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for every row starts with the result Rejected and no warning, so nothing
        // carries over from the row before.
        AddLineDialog dialog(nullptr, project);
        EXPECT_EQ(dialog.windowTitle(), "路線の追加");
        EXPECT_TRUE(dialog.new_line_radio->isChecked());
        dialog.id_edit->setText(QString::fromUtf8(c.typed));
        dialog.ok_button->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.expected.accepted);
        EXPECT_EQ(dialog.warning_label->text(), c.expected.warning);
        EXPECT_EQ(coloured_field({{"id", dialog.id_edit}}), c.expected.coloured);
        if (!c.expected.accepted) {
            // A change of the id clears the message and the colour.
            dialog.id_edit->setText(QStringLiteral("x"));
            EXPECT_EQ(dialog.warning_label->text(), "");
            EXPECT_EQ(coloured_field({{"id", dialog.id_edit}}), "");
        }
    }
}

TEST(AddStationDialog, ValidatesTheNewStationAndTheChosenOne) {
    const QuorelProject project = network();
    struct Case {
        const char* kana;
        const char* id;  // typed with the automatic id switched off, unless null
        FormState expected;
    };
    // Where no id is given it comes from the kana. "とうきょう" becomes "tokyo", which network()
    // already has; "ヨコハマ" is katakana and becomes an empty id, so it gets the same warning as no
    // input at all.
    const Case cases[] = {
        {"", nullptr, {false, "駅IDを入力してください。", "id"}},
        {"ヨコハマ", nullptr, {false, "駅IDを入力してください。", "id"}},
        {"", "a-b", {false, "IDには半角英数字とアンダーバーのみ使用可能です。", "id"}},
        {"とうきょう", nullptr, {false, "この駅IDは既に使用されています。", "id"}},
        {"", " kanda", {false, "この駅IDは既に使用されています。", "id"}},
        {"おおさか", nullptr, {true, "", ""}},
        {"", " ueno ", {true, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kana);
        AddStationDialog dialog(nullptr, project);
        // The automatic id goes off before anything is typed, since otherwise setting the kana
        // could replace the typed id.
        if (c.id) {
            dialog.auto_id_checkbox->setChecked(false);
            dialog.station_id_edit->setText(QString::fromUtf8(c.id));
        }
        dialog.station_name_kana_edit->setText(QString::fromUtf8(c.kana));
        dialog.add_button->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.expected.accepted);
        EXPECT_EQ(dialog.warning_label->text(), c.expected.warning);
        EXPECT_EQ(coloured_field({{"id", dialog.station_id_edit}}), c.expected.coloured);
    }

    // From here the second page is tested, where an existing station is chosen. Its error comes as
    // a message box, so a recorder is needed in place of the warning label.
    test_support::MessageRecorder messages;
    AddStationDialog dialog(nullptr, project);
    dialog.existing_station_radio->setChecked(true);
    struct Pick {
        const char* line_id;
        std::vector<std::pair<QString, QString>> stations;  // text, station id
        bool accepted;
    };
    // Unfiltered and in entry order: a station named twice is offered twice,
    // a nameless or missing station by its id.
    const Pick picks[] = {
        {"empty", {}, false},
        {"branch", {{"kanda", "kanda"}, {"gone", "gone"}}, true},
        {"main", {{"東京", "tokyo"}, {"kanda", "kanda"}, {"東京", "tokyo"}}, true},
    };
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.line_id);
        // One dialog serves all picks, so an earlier Accepted would stay in result(). It is set
        // back, and the messages are emptied, before each pick.
        dialog.setResult(QDialog::Rejected);
        messages.messages.clear();
        // The line is looked up by the id stored as item data, not by its text, because "branch"
        // has no name. Choosing a line refills the station list that is read next.
        dialog.line_combo->setCurrentIndex(dialog.line_combo->findData(QString::fromUtf8(pick.line_id)));
        std::vector<std::pair<QString, QString>> shown;
        for (int i = 0; i < dialog.station_combo->count(); ++i)
            shown.emplace_back(dialog.station_combo->itemText(i), dialog.station_combo->itemData(i).toString());
        EXPECT_EQ(shown, pick.stations);
        dialog.add_button->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, pick.accepted);
        // This has to be an ASSERT, because the check after it reads messages[0].
        ASSERT_EQ(messages.messages.size(), pick.accepted ? 0u : 1u);
        if (!pick.accepted)
            EXPECT_EQ(messages.messages[0].text, "追加する駅を選択してください。");
    }
}

// While the box is on, the id field is locked and follows the reading. Switching it off unlocks
// the field and keeps the text, and from then on a new reading leaves the id alone.
TEST(AddStationDialog, MakesTheIdFromTheKanaWhileTheBoxIsOn) {
    const QuorelProject project = network();
    AddStationDialog dialog(nullptr, project);
    EXPECT_FALSE(dialog.station_id_edit->isEnabled());
    EXPECT_EQ(dialog.track_start_spin->value(), 1);
    EXPECT_EQ(dialog.track_end_spin->value(), 2);
    EXPECT_EQ(dialog.track_suffix_edit->text(), "番");

    dialog.station_name_kana_edit->setText(QStringLiteral("おおさか"));
    EXPECT_EQ(dialog.station_id_edit->text(), "osaka");

    dialog.auto_id_checkbox->setChecked(false);
    EXPECT_TRUE(dialog.station_id_edit->isEnabled());
    EXPECT_EQ(dialog.station_id_edit->text(), "osaka");
    dialog.station_id_edit->setText(QStringLiteral("umeda_1"));
    dialog.station_name_kana_edit->setText(QStringLiteral("うめだ"));
    EXPECT_EQ(dialog.station_id_edit->text(), "umeda_1");

    // Switching back regenerates at once from the current reading.
    dialog.auto_id_checkbox->setChecked(true);
    // The reading had changed to "うめだ" while the box was off, so the typed "umeda_1" is replaced
    // by "umeda" without another edit of the kana.
    EXPECT_FALSE(dialog.station_id_edit->isEnabled());
    EXPECT_EQ(dialog.station_id_edit->text(), "umeda");

    // The row with the track range and suffix is enabled only while tracks are to be made
    // automatically.
    dialog.auto_track_checkbox->setChecked(false);
    EXPECT_FALSE(dialog.track_row->isEnabled());
    dialog.auto_track_checkbox->setChecked(true);
    EXPECT_TRUE(dialog.track_row->isEnabled());
}

TEST(AddTrackDialog, ValidatesTheTrack) {
    // The tracks are an object keyed by track id here, while network() writes them as an array.
    const Json station = parse(R"({"tracks": {"1": {"track_id": "1"}}})");
    struct Case {
        const char* id;
        const char* name;
        const char* short_name;
        FormState expected;
    };
    // The fields are checked in the order id, name, short name. The id is trimmed before it is
    // compared, so " 1" collides with track "1", and a name of blanks counts as empty.
    const Case cases[] = {
        {" ", "1番", "1", {false, "発着番線IDを入力してください", "id"}},
        {"1.5", "1番", "1", {false, "IDには半角英数字とアンダーバーのみが使用可能です", "id"}},
        {" 1", "1番", "1", {false, "発着番線IDが既に現在の駅で使用されています", "id"}},
        {"2", "  ", "2", {false, "発着番線名を入力してください", "name"}},
        {"2", "2番", "", {false, "発着番線名の省略表記を入力してください", "short"}},
        // Cut to two characters first, then trimmed.
        {"2", "2番", "  ab", {false, "発着番線名の省略表記を入力してください", "short"}},
        {"2", "2番", " ab", {true, "", ""}},
        {"2", "2番", "2", {true, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        AddTrackDialog dialog(nullptr, station);
        EXPECT_EQ(dialog.windowTitle(), "発着番線の追加");
        dialog.id_edit->setText(QString::fromUtf8(c.id));
        dialog.number_edit->setText(QString::fromUtf8(c.name));
        dialog.short_number_edit->setText(QString::fromUtf8(c.short_name));
        dialog.add_button->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.expected.accepted);
        EXPECT_EQ(dialog.warning_label->text(), c.expected.warning);
        EXPECT_EQ(coloured_field({{"id", dialog.id_edit},
                                  {"name", dialog.number_edit},
                                  {"short", dialog.short_number_edit}}),
                  c.expected.coloured);
    }
    // The cut is written back to the field but the trimming is not: " ab" becomes " a" and stays
    // so, although the value that was checked is "a".
    AddTrackDialog dialog(nullptr, station);
    dialog.id_edit->setText(QStringLiteral("2"));
    dialog.short_number_edit->setText(QStringLiteral(" ab"));
    dialog.add_button->click();
    EXPECT_EQ(dialog.short_number_edit->text(), " a");
}

TEST(AddTrackDialog, CopiesTheIdUntilTheUserEditsAField) {
    // The station has no "tracks" key at all, so the form must also open for a station without
    // tracks.
    const Json no_tracks = Json::object();
    AddTrackDialog dialog(nullptr, no_tracks);
    // Both other fields follow the id as long as they are untouched, the short name with two
    // characters at most: "123" gives "123" and "12".
    dialog.id_edit->setText(QStringLiteral("10"));
    EXPECT_EQ(dialog.number_edit->text(), "10");
    EXPECT_EQ(dialog.short_number_edit->text(), "10");
    dialog.id_edit->setText(QStringLiteral("123"));
    EXPECT_EQ(dialog.number_edit->text(), "123");
    EXPECT_EQ(dialog.short_number_edit->text(), "12");
    // Two characters are code points, not UTF-16 units.
    dialog.id_edit->setText(QStringLiteral("𠮷野屋"));
    // The first character needs two UTF-16 units, so a cut after two units would leave it alone
    // and lose the second character. The expected text is two code points but three units long.
    EXPECT_EQ(dialog.short_number_edit->text(), "𠮷野");

    // A user's edit of the name (here emptying it) stops the copying into the
    // name only.
    dialog.number_edit->setFocus();
    // QLineEdit::setText() emits no textEdited signal, so a user's edit is imitated with
    // selectAll() and del(). The id is set with setText() throughout, and its copies into the
    // other fields do not count as edits either.
    dialog.number_edit->selectAll();
    dialog.number_edit->del();
    EXPECT_EQ(dialog.number_edit->text(), "");
    dialog.id_edit->setText(QStringLiteral("5"));
    EXPECT_EQ(dialog.number_edit->text(), "");
    EXPECT_EQ(dialog.short_number_edit->text(), "5");

    // The cursor stands at the end after the copied "5", so the insert gives "5x". This edit stops
    // the copying into the short name, and the following id "6" no longer reaches it.
    dialog.short_number_edit->insert(QStringLiteral("x"));
    dialog.id_edit->setText(QStringLiteral("6"));
    EXPECT_EQ(dialog.short_number_edit->text(), "5x");

    // Finishing an edit of the short name cuts it to two characters.
    dialog.short_number_edit->setText(QStringLiteral("abc"));
    // setText() does not emit editingFinished, so the signal is sent by hand. Until then the field
    // may hold more than two characters.
    Q_EMIT dialog.short_number_edit->editingFinished();
    EXPECT_EQ(dialog.short_number_edit->text(), "ab");
}

TEST(EditTrackDialog, WarnsAboutEmptyFieldsAndStaysOpen) {
    test_support::MessageRecorder messages;
    struct Case {
        const char* name;
        const char* short_name;
        const char* warning;  // null when accepted
        const char* short_after;
    };
    // "  xy" is cut to two blanks and then found empty, so the warning appears and the field keeps
    // the two blanks. "abc" is cut to "ab" and accepted.
    const Case cases[] = {
        {" ", "1", "発着番線名を入力してください。", "1"},
        {"1番", "  xy", "発着番線名の省略表記を入力してください。", "  "},
        {"1番", "abc", nullptr, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder outlives the loop, so it is emptied to make the count below apply to this
        // row alone.
        messages.messages.clear();
        EditTrackDialog dialog(nullptr, QStringLiteral("1"), QString::fromUtf8(c.name),
                               QString::fromUtf8(c.short_name));
        EXPECT_EQ(dialog.windowTitle(), "発着番線の編集");
        EXPECT_TRUE(dialog.id_edit->isReadOnly());
        dialog.ok_button->click();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.warning == nullptr);
        ASSERT_EQ(messages.messages.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(messages.messages[0].title, "エラー");
            EXPECT_EQ(messages.messages[0].text, QString::fromUtf8(c.warning));
        }
        // The name is never rewritten, not even when it is refused for holding only a blank; only
        // the short name is cut.
        EXPECT_EQ(dialog.number_edit->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(dialog.short_number_edit->text(), QString::fromUtf8(c.short_after));
    }
}

// --- The import page -------------------------------------------------------------

class ImportPage : public ::testing::Test {
protected:
    // The members exist before this body runs, so `scoped` is in place before the file hook is
    // replaced. The hook reads `answer` at the time of the call, so a test sets the path before it
    // clicks the select button.
    ImportPage() {
        dialog_hooks::hooks().open_file = [this](const dialog_hooks::OpenFileRequest& request) {
            requests.push_back(request);
            return answer;
        };
    }

    // Writes a project with the given lines and no stations through save_project(), so the page
    // reads a file made by the application's own writer. Returns the full path, ready to be used
    // as `answer`.
    QString project_file(const char* name, const char* lines_json) {
        Json data = parse(R"({"metadata": {"project_schema_version": "2026.10.001"},
                              "entities": {"stations": {}}})");
        data["entities"]["lines"] = parse(lines_json);
        const QString path = dir.filePath(QString::fromUtf8(name));
        QuorelProject(std::move(data)).save_project(path);
        return path;
    }

    // Writes the bytes as they are, for files that save_project() would never produce, such as
    // broken text or a newer schema version.
    QString raw_file(const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        test_support::write_file(path, bytes);
        return path;
    }

    // Text and enabled state of every line check box.
    static std::vector<std::pair<QString, bool>> boxes(const AddLineDialog& dialog) {
        // Pairs keep the order of the check boxes, so one comparison covers the number of lines,
        // their order, their labels and which can be chosen.
        std::vector<std::pair<QString, bool>> shown;
        for (const QCheckBox* box : dialog.import_checkboxes)
            shown.emplace_back(box->text(), box->isEnabled());
        return shown;
    }

    dialog_hooks::ScopedHooks scoped;
    test_support::MessageRecorder messages;
    QTemporaryDir dir;
    // Starts empty, which stands for a cancelled file dialog.
    QString answer;
    std::vector<dialog_hooks::OpenFileRequest> requests;
};

TEST_F(ImportPage, ListsTheLinesOfAGoodFileAndKeepsThemWhenALaterFileFails) {
    const QuorelProject project = network();
    AddLineDialog dialog(nullptr, project);
    dialog.import_radio->setChecked(true);

    // OK is pressed before any file is chosen, which must ask for a file. The same press after
    // loading asks for a line instead.
    dialog.ok_button->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "プロジェクトファイルを選択してください。");

    answer = project_file("other.quorel", R"([
        {"line_id": "main", "line_name": "本線"},
        {"line_id": "north", "line_name": "北線 & 支線"},
        {"line_id": "south"}])");
    dialog.select_file_button->click();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "プロジェクトファイルを選択");
    EXPECT_EQ(requests[0].filter, "Quorelプロジェクトファイル (*.qrlz *.quorel)");
    // "main" is already in the project, so it is marked and disabled. The ampersand is doubled
    // because a single one in a check box text marks a shortcut key and would not be shown.
    // "south" has no name and appears by its id.
    EXPECT_EQ(boxes(dialog), (std::vector<std::pair<QString, bool>>{
                                 {"本線(登録済み)", false}, {"北線 && 支線", true}, {"south", true}}));
    ASSERT_TRUE(dialog._imported_project);
    // The address is kept to tell later whether the page still holds this very project; an equal
    // copy loaded again would have another address.
    const QuorelProject* first = dialog._imported_project.get();

    messages.messages.clear();
    dialog.ok_button->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "インポートする路線を1つ以上選択してください。");

    // Files that cannot be read keep the page as it was.
    QByteArray truncated = test_support::read_file(project_file("good.qrlz", R"([{"line_id": "x"}])"));
    // Half of a properly saved file is cut off, so the file starts correctly and fails only while
    // it is being read.
    truncated.chop(truncated.size() / 2);
    Json newer = parse(R"({"metadata": {"project_schema_version": "2099.01.001"}, "entities": {}})");
    struct Failing {
        QString path;
        bool own_message;  // shown by the loader, not by the page
        QString text_start;
    };
    // A sparse file past the loader's bound on text: refused before it is read.
    const QString huge = dir.filePath("huge.quorel");
    {
        // Growing the file with resize() avoids writing a gigabyte: the size becomes 2^30 + 1 =
        // 1,073,741,825 bytes. The block closes the file before the dialog opens it.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize((qint64(1) << 30) + 1));
    }
    const Failing failing[] = {
        {huge, false, "ファイルの読み込みに失敗しました。\n"},
        {raw_file("bad.quorel", "{\"metadata\": "), false, "ファイルの読み込みに失敗しました。\n"},
        {dir.filePath("missing.quorel"), false, "ファイルの読み込みに失敗しました。\nProject file not found: "},
        {raw_file("truncated.qrlz", truncated), false, "ファイルの読み込みに失敗しました。\n"},
        {raw_file("newer.quorel", QByteArray::fromStdString(newer.dump())), true,
         "このプロジェクトファイルは現在ご利用の本アプリケーションより新しいバージョンで作成されたものです。"},
    };
    for (const Failing& f : failing) {
        SCOPED_TRACE(f.path.toStdString());
        messages.messages.clear();
        answer = f.path;
        dialog.select_file_button->click();
        // Exactly one message is expected for each file. For the newer version this proves that
        // the page adds none of its own after the loader's.
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].title, "エラー");
        EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Critical);
        EXPECT_TRUE(messages.messages[0].text.startsWith(f.text_start)) << messages.messages[0].text.toStdString();
        // The text must go on after the expected start, so a load error has to give its reason
        // after the fixed first line.
        EXPECT_GT(messages.messages[0].text.size(), f.text_start.size());
        // A failed load must replace neither the project nor the list, so the earlier choice of
        // file remains usable.
        EXPECT_EQ(dialog._imported_project.get(), first);
        EXPECT_EQ(boxes(dialog).size(), 3u);
    }

    // Cancelling the file dialog changes nothing either.
    messages.messages.clear();
    answer.clear();
    // An empty path means that the user cancelled, so it must raise no error, unlike a path that
    // does not exist.
    dialog.select_file_button->click();
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(dialog._imported_project.get(), first);

    dialog.import_checkboxes[0]->setChecked(true);  // disabled: not counted
    dialog.import_checkboxes[2]->setChecked(true);
    // setChecked() works on a disabled box too, so a tick alone does not count: "main" is ticked
    // but left out of the result.
    EXPECT_EQ(dialog.get_checked_import_line_ids(), std::vector<std::string>{"south"});

    // A second good file replaces the first and its list.
    answer = project_file("second.quorel", R"([{"line_id": "east", "line_name": "東線"}])");
    dialog.select_file_button->click();
    // The boxes are made anew for the second file, so pointers and indexes from the first list no
    // longer apply and its tick on "south" is gone.
    EXPECT_EQ(boxes(dialog), (std::vector<std::pair<QString, bool>>{{"東線", true}}));
    EXPECT_TRUE(dialog.get_checked_import_line_ids().empty());
    dialog.import_checkboxes[0]->setChecked(true);
    dialog.ok_button->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.get_checked_import_line_ids(), std::vector<std::string>{"east"});
}

TEST_F(ImportPage, AFileOfRegisteredLinesOnlyOffersNothing) {
    const QuorelProject project = network();
    AddLineDialog dialog(nullptr, project);
    dialog.import_radio->setChecked(true);
    answer = project_file("same.quorel", R"([{"line_id": "main"}, {"line_id": "empty", "line_name": "空線"}])");
    dialog.select_file_button->click();
    // The labels come from the chosen file and not from the open project: "main" is shown by its
    // id because the file gives it no name, although the project calls it "本線".
    EXPECT_EQ(boxes(dialog), (std::vector<std::pair<QString, bool>>{{"main(登録済み)", false}, {"空線(登録済み)", false}}));
    for (QCheckBox* box : dialog.import_checkboxes)
        box->setChecked(true);
    // Every box is ticked but disabled, so the form sees no chosen line, asks for one and stays
    // unaccepted.
    dialog.ok_button->click();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "インポートする路線を1つ以上選択してください。");
}

} // namespace
