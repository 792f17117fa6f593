// Start-up with the optional file argument and the restore question, and
// loading a file into a running window.

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

#include "core/settings.h"
#include "diagram/scene.h"
#include "diagram/view.h"
#include "timeline/scene.h"
#include "timeline/view.h"
#include "timetable/model.h"
#include "window_fixture.h"

namespace {

// Tells which file was loaded: the tests give the project file and its backup different railroad
// names and compare this one.
std::string name_of(const QuorelProject& project) {
    return jsonutil::text_of(jsonutil::find(project.metadata, "railroad_name"));
}

const QString kRestoreText = "このプロジェクトファイルの自動バックアップが見つかりました。\n"
                             "バックアップされたデータを復元しますか？";

} // namespace

using StartupTest = WindowTest;

TEST_F(StartupTest, WithoutArgumentStartsEmpty) {
    // The first element stands for the program name, as in argv, so this list holds no file
    // argument.
    StartupProject start = load_startup_project({"quorel"});
    ASSERT_TRUE(start.project);
    EXPECT_TRUE(start.filepath.isEmpty());
    EXPECT_FALSE(start.restored);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(messages.messages.empty());

    // The project moves into the window, so start.project is not to be used after this line. The
    // path is a separate member and can still be read.
    MainWindow window(std::move(start.project), start.filepath);
    EXPECT_EQ(window.windowTitle(), "路線系統名未設定 - Quorel v26.10-1");
    // Page 1 goes with a project without routes. LoadingIntoTheWindowReplacesEverything expects
    // page 0 once routes are there.
    EXPECT_EQ(window.right_stack->currentIndex(), 1);
    EXPECT_EQ(window.route_list_widget->count(), 0);
    EXPECT_EQ(window.diagram_list_widget->count(), 0);
    EXPECT_FALSE(window.undo_action->isEnabled());
    EXPECT_FALSE(window.redo_action->isEnabled());
    EXPECT_FALSE(window.btn_undo->isEnabled());
    EXPECT_FALSE(window.btn_redo->isEnabled());
}

TEST_F(StartupTest, RestoreQuestionAcceptedOrDeclined) {
    struct Case {
        QMessageBox::StandardButton answer;
        std::string loaded;
        bool restored;
    };
    // The answer decides which content is loaded, and the name shows it. The path stays that of
    // the project file in both cases.
    const std::vector<Case> cases = {
        {QMessageBox::Ok, "バックアップ", true},
        {QMessageBox::Cancel, "本体", false},
    };
    for (const Case& c : cases) {
        const QString file = write_project("p.quorel", project_data(1, 1, "本体"));
        // The backup beside it has the same format (plain here).
        QuorelProject(project_data(1, 1, "バックアップ")).save_project(path("backup-source.quorel"));
        // QFile::copy does not overwrite: it fails if the target exists. The first case leaves its
        // backup in place, so it has to go before the second copy.
        QFile::remove(autobackup_path(file));
        QFile::copy(path("backup-source.quorel"), autobackup_path(file));
        // The fixture collects questions over the whole test. Without the reset the second case
        // would count two.
        questions.clear();
        answer = c.answer;

        // The third element is a surplus argument: the file is still taken from the second one,
        // and no message about the rest is expected.
        StartupProject start = load_startup_project({"quorel", file, "ignored"});
        ASSERT_EQ(questions.size(), 1u);
        // No window exists yet at this point, so the question has no parent. When a file is loaded
        // into a running window, that window is the parent.
        EXPECT_EQ(questions[0].parent, nullptr);
        EXPECT_EQ(questions[0].title, "バックアップの復元確認");
        EXPECT_EQ(questions[0].text, kRestoreText);
        EXPECT_EQ(questions[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(questions[0].default_button, QMessageBox::Ok);
        ASSERT_TRUE(start.project);
        EXPECT_EQ(name_of(*start.project), c.loaded);
        EXPECT_EQ(start.filepath, file);
        EXPECT_EQ(start.restored, c.restored);
        EXPECT_TRUE(QFileInfo::exists(autobackup_path(file))) << "the backup stays until the window closes";
        // Loading at start-up does not by itself put the file on the recent list.
        EXPECT_TRUE(AppSettings().load_recent_files().isEmpty());
    }
}

TEST_F(StartupTest, RestoredBackupIsModifiedAndSavesToTheProjectFile) {
    const QString file = write_project("p.qrlz", project_data(1, 1, "本体"));
    QuorelProject(project_data(1, 1, "バックアップ")).save_project(autobackup_path(file));
    answer = QMessageBox::Ok;
    StartupProject start = load_startup_project({"quorel", file});
    ASSERT_TRUE(start.restored);
    // Takes the whole StartupProject, so the window also learns that the content was restored. The
    // MainWindow constructor used in other tests is given just the project and the path.
    std::unique_ptr<MainWindow> window = create_main_window(std::move(start));
    // The window holds the backup's content while the file on disk still holds the old one. It
    // therefore counts as modified from the start, which also puts the asterisk in the title.
    EXPECT_TRUE(window->is_modified);
    EXPECT_EQ(window->windowTitle(), "バックアップ* - Quorel v26.10-1");
    EXPECT_EQ(window->filepath, file);

    // Saving writes the restored content to p.qrlz, not to the backup's path, and then the backup
    // is gone. Reading the file again proves that the name 本体 was replaced by the backup's.
    window->_on_save_project();
    EXPECT_FALSE(QFileInfo::exists(autobackup_path(file)));
    EXPECT_EQ(name_of(*load_project(file)), "バックアップ");
}

TEST_F(StartupTest, DeclinedRestoreThenUnchangedCloseDeletesTheBackup) {
    const QString file = write_project("p.quorel", project_data(1, 1));
    QuorelProject(project_data(1, 1)).save_project(autobackup_path(file));
    // The answer stays Cancel for the close as well. The window is unmodified, so closing
    // succeeds, and it takes the declined backup with it.
    answer = QMessageBox::Cancel;
    StartupProject start = load_startup_project({"quorel", file});
    MainWindow window(std::move(start.project), start.filepath);
    EXPECT_TRUE(try_close(window));
    EXPECT_FALSE(QFileInfo::exists(autobackup_path(file)));
}

// A file named relative to the directory the program was started in is
// remembered by its full path: the recent files are shared by every later
// start, from wherever it is made.
TEST_F(StartupTest, ARelativeArgumentIsKeptAndRememberedAsTheFullPath) {
    const QString file = write_project("p.quorel", project_data(1, 1, "本体"));
    const QString started_in = QDir::currentPath();
    // The current directory belongs to the whole process. It is set back right after the load,
    // before any check on the result can end the test, so that later tests do not run inside a
    // temporary directory that is about to be deleted.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    StartupProject start = load_startup_project({"quorel", "p.quorel"});
    ASSERT_TRUE(QDir::setCurrent(started_in));
    ASSERT_TRUE(start.project);
    EXPECT_EQ(name_of(*start.project), "本体");
    EXPECT_TRUE(QFileInfo(start.filepath).isAbsolute()) << start.filepath.toStdString();
    // Compared in canonical form because the temporary directory may be reached through a symbolic
    // link, and then two spellings of the path name the same file. With the old directory
    // restored, a path left relative would no longer lead to this file.
    EXPECT_EQ(QFileInfo(start.filepath).canonicalFilePath(), QFileInfo(file).canonicalFilePath());

    std::unique_ptr<MainWindow> window = create_main_window(std::move(start));
    window->set_modified(true);
    window->_on_save_project();
    const QStringList recent = AppSettings().load_recent_files();
    ASSERT_EQ(recent.size(), 1);
    EXPECT_EQ(QFileInfo(recent.front()).canonicalFilePath(), QFileInfo(file).canonicalFilePath())
        << recent.front().toStdString();
}

TEST_F(StartupTest, UnreadableBackupIsReportedKeptAndTheFileLoaded) {
    struct Case {
        const char* name;
        QByteArray backup;
        QString loader_message;  // empty: none before the backup's failure
    };
    // The two failures differ in how many messages they give. Broken JSON yields the backup error
    // alone; a newer schema is first reported by the loader itself, and the backup error follows.
    const std::vector<Case> cases = {
        {"broken", "{ not json", {}},
        {"newer schema", R"({"metadata": {"project_schema_version": "2099.01.001"}, "entities": {}})",
         "このプロジェクトファイルは現在ご利用の本アプリケーションより新しいバージョンで作成されたものです。\n"
         "このファイルを編集するには本アプリケーションを新しいバージョンに更新してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        const QString file = write_project("p.quorel", project_data(1, 1, "本体"));
        test_support::write_file(autobackup_path(file), c.backup);
        answer = QMessageBox::Ok;

        StartupProject start = load_startup_project({"quorel", file});
        ASSERT_TRUE(start.project);
        EXPECT_EQ(name_of(*start.project), "本体");
        EXPECT_EQ(start.filepath, file);
        EXPECT_FALSE(start.restored);
        // Set apart from `restored`: the person chose the backup but got the project file. The
        // next test shows what follows from it, a window that leaves the backup alone until a
        // save.
        EXPECT_TRUE(start.unreadable_backup);
        EXPECT_EQ(test_support::read_file(autobackup_path(file)), c.backup);
        // Serves as a count and as an index. For "newer schema" it is 1: two messages are expected
        // and the backup's error is messages[1]. For "broken" it is 0: one message, at
        // messages[0].
        const size_t loader = c.loader_message.isEmpty() ? 0 : 1;
        ASSERT_EQ(messages.messages.size(), loader + 1);
        if (loader)
            EXPECT_EQ(messages.messages[0].text, c.loader_message);
        const auto& reported = messages.messages[loader];
        EXPECT_EQ(reported.icon, message_hooks::Icon::Critical);
        EXPECT_EQ(reported.title, "エラー");
        // The start and the end are checked separately, which leaves room for the details of the
        // error between them.
        EXPECT_TRUE(reported.text.startsWith("自動バックアップの読み込み中にエラーが発生しました:\n"))
            << reported.text.toStdString();
        // Also that no backup is written until the project is saved.
        EXPECT_TRUE(reported.text.endsWith("\n自動バックアップは残したまま、プロジェクトファイルを読み込みます。"
                                           "\n自動バックアップは、プロジェクトを保存するまで行われません。"))
            << reported.text.toStdString();
    }
}

// The person was told that the backup is kept: the window leaves it alone
// until the project is saved, which replaces it as every save does.
TEST_F(StartupTest, UnreadableBackupIsLeftAloneUntilTheProjectIsSaved) {
    AppSettings().save_autobackup_interval(5);
    // The same rules have to hold on both ways into a window, so the steps after the load are
    // shared. The second way starts from a window with an empty project.
    for (const bool at_start_up : {true, false}) {
        SCOPED_TRACE(at_start_up ? "at start-up" : "loaded into the window");
        const QString file = write_project("p.quorel", project_data(1, 1, "本体"));
        const QString backup = autobackup_path(file);
        test_support::write_file(backup, "{ not json");
        answer = QMessageBox::Ok;
        std::unique_ptr<MainWindow> window;
        if (at_start_up) {
            window = create_main_window(load_startup_project({"quorel", file}));
        } else {
            window = new_window(project_data(0, 0));
            ASSERT_TRUE(window->_load_project_in_current_window(file));
        }
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_FALSE(window->is_modified);

        // The window is closed several times in this test. The unique_ptr keeps the object alive,
        // so it can be modified, ticked and saved after a close.
        EXPECT_TRUE(try_close(*window));
        EXPECT_EQ(test_support::read_file(backup), "{ not json") << "an unchanged close keeps it";

        // A modified window is what a tick backs up, as the same two calls show after the save
        // below. Here the tick must leave the unreadable file untouched.
        window->set_modified(true);
        backup_tick(*window);
        EXPECT_EQ(test_support::read_file(backup), "{ not json") << "the tick does not overwrite it";
        answer = QMessageBox::Discard;
        EXPECT_TRUE(try_close(*window));
        EXPECT_EQ(test_support::read_file(backup), "{ not json") << "discarding keeps it";

        // The save is the turning point: it removes the unreadable backup and ends its protection.
        // After it the tick writes a backup again, and discarding at the close deletes that
        // backup.
        window->_on_save_project();
        EXPECT_FALSE(QFileInfo::exists(backup)) << "a save replaces it";
        // Changes the content without saving, so that the backup can be told from the project
        // file, which still says 本体.
        window->project->metadata["railroad_name"] = "変更";
        window->set_modified(true);
        backup_tick(*window);
        ASSERT_TRUE(QFileInfo::exists(backup)) << "from then on the window keeps its own backup";
        EXPECT_EQ(name_of(*load_project(backup)), "変更");
        answer = QMessageBox::Discard;
        EXPECT_TRUE(try_close(*window));
        EXPECT_FALSE(QFileInfo::exists(backup));
        // The fixture outlives the round. Left in place, this message would make the second round
        // count two.
        messages.messages.clear();
    }
}

TEST_F(StartupTest, FailuresGiveAnEmptyProjectWithoutFile) {
    struct Case {
        const char* name;
        QByteArray content;  // empty: the file does not exist
        std::vector<QString> texts;
    };
    // Built before the cases because the expected text contains the full path, not just the file
    // name.
    const QString missing = path("missing.quorel");
    const std::vector<Case> cases = {
        {"missing.quorel", {}, {"ファイルが見つかりません:\n" + missing}},
        {"broken.quorel", "{\"metadata\": ", {"このファイルは破損しています"}},
        {"broken.qrlz", "plain text", {"このファイルは破損しています"}},
        {"newer.quorel",
         R"({"metadata": {"project_schema_version": "2099.01.001"}, "entities": {}})",
         // Only the loader's own message.
         {"このプロジェクトファイルは現在ご利用の本アプリケーションより新しいバージョンで作成されたものです。\n"
          "このファイルを編集するには本アプリケーションを新しいバージョンに更新してください。"}},
    };
    for (const Case& c : cases) {
        messages.messages.clear();
        const QString file = path(c.name);
        // An empty content means that no file is written, so the first case meets a missing file
        // and not an empty one.
        if (!c.content.isEmpty())
            test_support::write_file(file, c.content);
        StartupProject start = load_startup_project({"quorel", file});
        ASSERT_TRUE(start.project) << c.name;
        // The empty path keeps the new project from being tied to the file that failed to load.
        // The window below then has the same title as one started without an argument.
        EXPECT_TRUE(start.filepath.isEmpty()) << c.name;
        EXPECT_FALSE(start.restored);
        ASSERT_EQ(messages.messages.size(), c.texts.size()) << c.name;
        for (size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(messages.messages[i].text, c.texts[i]) << c.name;
            EXPECT_EQ(messages.messages[i].title, "エラー");
        }
        MainWindow window(std::move(start.project), start.filepath);
        EXPECT_EQ(window.windowTitle(), "路線系統名未設定 - Quorel v26.10-1") << c.name;
    }
}

TEST_F(StartupTest, LoadingIntoTheWindowReplacesEverything) {
    const QString a = write_project("a.quorel", project_data(1, 1, "甲"));
    // Differs from a.quorel in name, routes (3 against 1) and diagrams (2 against 1), so the
    // checks below cannot pass with anything left over from the first project.
    const QString b = write_project("b.quorel", project_data(3, 2, "乙"));
    auto window = open_window(a);
    // Unsaved changes do not make the load ask: `questions` is still empty afterwards and the flag
    // is cleared. A caller that wants to protect them has to ask before this call.
    window->set_modified(true);

    ASSERT_TRUE(window->_load_project_in_current_window(b));
    EXPECT_EQ(name_of(*window->project), "乙");
    EXPECT_EQ(window->filepath, b);
    EXPECT_FALSE(window->is_modified);
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
    EXPECT_EQ(window->windowTitle(), "乙 - Quorel v26.10-1");
    EXPECT_EQ(window->route_list_widget->count(), 3);
    EXPECT_EQ(window->route_list_widget->currentRow(), 0);
    EXPECT_EQ(window->diagram_list_widget->count(), 2);
    EXPECT_EQ(window->diagram_list_widget->currentRow(), 0);
    EXPECT_EQ(window->right_stack->currentIndex(), 0);
    EXPECT_EQ(AppSettings().load_recent_files(), QStringList{b});
    EXPECT_TRUE(questions.empty());
    // Every page refers to the new document, also those not shown.
    flush_events();
    // The model and the scenes refer to the project by pointer. One still set to the old project
    // would refer to a document the window has already replaced.
    EXPECT_EQ(window->timetable_model->project, window->project.get());
    EXPECT_EQ(window->timeline_view->scene()->project, window->project.get());
    EXPECT_EQ(window->diagram_view->scene()->project, window->project.get());
    // No check follows: changing the width of a page that is not shown must simply work after the
    // swap.
    window->timeline_width_combo->setCurrentIndex(3);
}

TEST_F(StartupTest, LoadingIntoTheWindowOffersTheBackup) {
    const QString a = write_project("a.quorel", project_data(1, 1));
    const QString b = write_project("b.quorel", project_data(1, 1, "本体"));
    QuorelProject(project_data(2, 1, "バックアップ")).save_project(autobackup_path(b));
    // The first file has no backup, so opening it asks nothing and the single question counted
    // below belongs to b.quorel.
    auto window = open_window(a);

    answer = QMessageBox::Ok;
    ASSERT_TRUE(window->_load_project_in_current_window(b));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].parent, window.get());
    EXPECT_EQ(questions[0].text, kRestoreText);
    EXPECT_EQ(name_of(*window->project), "バックアップ");
    EXPECT_EQ(window->filepath, b);
    EXPECT_TRUE(window->is_modified);
    // The restored content counts as changed since the last backup too, not just as unsaved.
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    EXPECT_EQ(window->windowTitle(), "バックアップ* - Quorel v26.10-1");

    // A backup that cannot be read: reported as the backup's, kept, file loaded.
    test_support::write_file(autobackup_path(b), "garbage");
    window->set_modified(false);
    // The answer is still Ok, so the backup is tried and fails. The call returns true all the
    // same, because the project file itself was loaded.
    ASSERT_TRUE(window->_load_project_in_current_window(b));
    EXPECT_EQ(name_of(*window->project), "本体");
    EXPECT_FALSE(window->is_modified);
    EXPECT_TRUE(QFileInfo::exists(autobackup_path(b)));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.startsWith("自動バックアップの読み込み中にエラーが発生しました:\n"));
}

TEST_F(StartupTest, FailedLoadIntoTheWindowChangesNothing) {
    const QString a = write_project("a.quorel", project_data(1, 1, "甲"));
    const QString broken = path("broken.quorel");
    test_support::write_file(broken, "[1, 2");
    auto window = open_window(a);
    // Set so that the check below can show that the flag survives. A successful load would have
    // cleared it.
    window->set_modified(true);

    EXPECT_FALSE(window->_load_project_in_current_window(broken));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].title, "エラー");
    EXPECT_TRUE(messages.messages[0].text.startsWith("プロジェクトファイルの読み込み中にエラーが発生しました:\n"));
    EXPECT_TRUE(messages.messages[0].text.endsWith("\nファイルが破損している可能性があります。"));
    EXPECT_EQ(name_of(*window->project), "甲");
    EXPECT_EQ(window->filepath, a);
    EXPECT_TRUE(window->is_modified);
    EXPECT_TRUE(AppSettings().load_recent_files().isEmpty());
}

TEST_F(StartupTest, LoadingRedrawsTheHiddenDiagramWithTheNewProjectsChoices) {
    Json first = project_data(1, 1);
    first["entities"]["train_types"] = test_support::parse(R"([{"train_type_id": "t1", "train_type_name": "特急"}])");
    Json second = project_data(1, 1);
    second["entities"]["train_types"] = test_support::parse(R"([{"train_type_id": "t2", "train_type_name": "普通"}])");
    const QString a = write_project("a.quorel", first);
    const QString b = write_project("b.quorel", second);
    auto window = open_window(a);
    window->main_tab_bar->setCurrentIndex(2);
    // Entry 0 stands for no filter, so the project's one train type is at index 1. Choosing it
    // sets the filter to t1, an id the second project does not have.
    window->diagram_type_combo->setCurrentIndex(1);
    flush_events();
    ASSERT_EQ(window->diagram_view->scene()->filter_train_type_id, std::optional<std::string>("t1"));
    // Leaves the diagram page, so the load below happens while the diagram is hidden.
    window->main_tab_bar->setCurrentIndex(0);

    ASSERT_TRUE(window->_load_project_in_current_window(b));
    ASSERT_EQ(window->diagram_type_combo->count(), 2);
    EXPECT_EQ(window->diagram_type_combo->itemText(1), "普通");
    EXPECT_EQ(window->diagram_type_combo->currentIndex(), 0) << "the old filter is gone";
    // The combo box is refilled during the load, but the scene catches up when events run. Its
    // filter and project are therefore checked after the flush.
    flush_events();
    EXPECT_EQ(window->diagram_view->scene()->filter_train_type_id, std::nullopt);
    EXPECT_EQ(window->diagram_view->scene()->project, window->project.get());
}
