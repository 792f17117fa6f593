// The window's project file commands: title, save, save as, recent files,
// further instances, the automatic backup and the close question.

#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>

#include "core/settings.h"
#include "version.h"
#include "window_fixture.h"

namespace {

// Compares the two leading bytes with 1f 8b, gzip's magic number, so the answer comes from what
// was really written and not from the file's extension.
bool is_gzip(const QString& file) {
    return test_support::read_file(file).startsWith("\x1f\x8b");
}

// Reads the project the window holds in memory. To check what is on disk, a test must open the
// file in another window first, as the save and close tests do.
QString railroad_name(const MainWindow& window) {
    return QString::fromStdString(jsonutil::text_of(jsonutil::find(window.project->metadata, "railroad_name")));
}

} // namespace

using FileCommandsTest = WindowTest;

// The title takes the railroad name first, then the file name, then the placeholder for an unnamed
// project. The row with 東西鉄道 and a.qrlz shows it: the file name does not appear. The star sits
// directly behind whichever name is shown.
TEST_F(FileCommandsTest, TitleShowsNameFileAndModifiedState) {
    struct Case {
        std::string railroad_name;
        // Chooses between opening a written a.qrlz and starting a window on the same data with no
        // path.
        bool with_file;
        bool modified;
        QString title;
    };
    const std::vector<Case> cases = {
        {"", false, false, "路線系統名未設定 - Quorel v26.10-1"},
        {"", false, true, "路線系統名未設定* - Quorel v26.10-1"},
        {"", true, false, "a.qrlz - Quorel v26.10-1"},
        {"", true, true, "a.qrlz* - Quorel v26.10-1"},
        {"東西鉄道", true, true, "東西鉄道* - Quorel v26.10-1"},
        {"東西鉄道", false, false, "東西鉄道 - Quorel v26.10-1"},
    };
    for (const Case& c : cases) {
        const Json data = project_data(0, 0, c.railroad_name);
        std::unique_ptr<MainWindow> window =
            c.with_file ? open_window(write_project("a.qrlz", data)) : new_window(data);
        // Called for the modified rows only, so the other rows check the title just as the window
        // sets it up on its own.
        if (c.modified)
            window->set_modified(true);
        EXPECT_EQ(window->windowTitle(), c.title) << c.railroad_name << c.with_file << c.modified;
    }
}

// Two flags are kept apart: one drives the title and the close question, the other tells the
// backup tick whether there is something new. If set_modified returned early on an already
// modified project, edits made after a backup would not reach the next one.
TEST_F(FileCommandsTest, SetModifiedArmsTheBackupEvenWhenAlreadyModified) {
    auto window = open_window(write_project("a.quorel", project_data(1, 1)));
    EXPECT_FALSE(window->is_modified);
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
    window->set_modified(true);
    // Puts the window in the state a finished backup leaves: still modified, but with nothing new
    // since the backup.
    window->has_modified_since_last_autobackup = false;
    window->set_modified(true);
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    // Dropping the modified state removes the star but leaves the backup flag as it was. It is the
    // save command that clears both, as the next test checks.
    window->set_modified(false);
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    EXPECT_FALSE(window->windowTitle().contains(u'*'));
}

// A plain save does four things at once: writes the file, clears both flags, removes the backup
// beside it and lists the path as recent, all without a message.
TEST_F(FileCommandsTest, SaveWritesTheFileAndClearsTheFlags) {
    const QString file = write_project("plan.quorel", project_data(1, 1));
    auto window = open_window(file);
    // Metadata is changed directly here, past the window, so set_modified has to be called by hand
    // afterwards.
    window->project->metadata["railroad_name"] = "南北線";
    window->set_modified(true);
    test_support::write_file(autobackup_path(file), "old backup");

    window->_on_save_project();

    EXPECT_FALSE(window->is_modified);
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
    EXPECT_FALSE(QFileInfo::exists(autobackup_path(file)));
    // Opens the file again in a second window, so the name compared is the one on disk and not the
    // one in memory.
    EXPECT_EQ(railroad_name(*open_window(file)), "南北線");
    // The whole list is compared: opening, saving and reopening the same path must not leave it
    // listed twice.
    EXPECT_EQ(AppSettings().load_recent_files(), QStringList{file});
    EXPECT_TRUE(messages.messages.empty());
}

// A known extension in the typed name wins over the chosen filter, in upper case too; otherwise
// the filter's suffix is appended. "plan.v2" with filter 0 becomes "plan.v2.qrlz", since ".v2" is
// not one of the project extensions. Compression follows the final extension, so "keep.quorel"
// stays plain even under the compressed filter.
TEST_F(FileCommandsTest, SaveAsAppliesTheExtensionRules) {
    struct Case {
        QString typed;
        // Index into the request's filters and suffixes: 0 is .qrlz, 1 is .quorel.
        int filter_index;
        QString written;
        bool compressed;
    };
    const std::vector<Case> cases = {
        {"plan", 0, "plan.qrlz", true},
        {"plan", 1, "plan.quorel", false},
        {"keep.quorel", 0, "keep.quorel", false},
        {"keep.qrlz", 1, "keep.qrlz", true},
        {"UPPER.QRLZ", 1, "UPPER.QRLZ", true},
        {"plan.v2", 0, "plan.v2.qrlz", true},
    };
    for (const Case& c : cases) {
        auto window = new_window(project_data(1, 1));
        window->set_modified(true);
        save_answer = {path(c.typed), c.filter_index};
        window->_on_save_as_project();
        const QString written = path(c.written);
        // Has to be an ASSERT, because the checks below read this file.
        ASSERT_TRUE(QFileInfo::exists(written)) << c.typed;
        EXPECT_EQ(is_gzip(written), c.compressed) << c.typed;
        EXPECT_EQ(window->filepath, written);
        EXPECT_FALSE(window->is_modified);
        // The project has no railroad name, so the title falls back to the file name, with the
        // extension that was added.
        EXPECT_EQ(window->windowTitle(), QFileInfo(written).fileName() + " - Quorel v26.10-1");
        // Only the newest entry is compared, as earlier rows may have left theirs behind it. On an
        // empty list value(0) yields an empty string where an index would be out of range.
        EXPECT_EQ(AppSettings().load_recent_files().value(0), written);
        // The file reads back as a project.
        EXPECT_NO_THROW(load_project(written));
    }
    // front() on an empty container is undefined, hence the ASSERT before it.
    ASSERT_FALSE(save_requests.empty());
    const dialog_hooks::SaveFileRequest& request = save_requests.front();
    EXPECT_EQ(request.title, "名前を付けて保存");
    EXPECT_EQ(request.filters,
              (QStringList{"Quorelプロジェクトファイル (*.qrlz)", "非圧縮Quorelプロジェクトファイル (*.quorel)"}));
    // Filters and suffixes run in parallel: the filter index from the dialog also picks the suffix
    // to append, so the two lists must keep the same order.
    EXPECT_EQ(request.suffixes, (QStringList{".qrlz", ".quorel"}));
}

// Without a path there is nowhere to write, so the save command goes through the Save As dialog.
// Cancelling there must leave the project modified and untitled, or unsaved work would look saved.
TEST_F(FileCommandsTest, SaveWithoutFileRunsSaveAsAndCancelChangesNothing) {
    auto window = new_window(project_data(1, 1));
    window->set_modified(true);
    // An empty answer is how a cancelled file dialog looks to the window.
    save_answer = {};
    window->_on_save_project();
    EXPECT_EQ(save_requests.size(), 1u);
    EXPECT_TRUE(window->is_modified);
    EXPECT_TRUE(window->filepath.isEmpty());

    // The second try gives a name without extension, so filter 0 turns "first" into "first.qrlz".
    save_answer = {path("first"), 0};
    window->_on_save_project();
    EXPECT_EQ(window->filepath, path("first.qrlz"));
    EXPECT_FALSE(window->is_modified);
}

// A save that fails must leave the flags, the title and the path as they were, so that the user is
// still asked before the changes are lost.
TEST_F(FileCommandsTest, FailedSaveReportsAndKeepsTheProjectModified) {
    const QString file = write_project("a.quorel", project_data(1, 1));
    auto window = open_window(file);
    window->set_modified(true);
    // The folder does not exist, so writing fails although the project itself is sound and was
    // loaded normally.
    window->filepath = path("missing-dir/a.quorel");
    // Cleared beforehand to show that the failed save does not touch this flag either;
    // set_modified had just raised it.
    window->has_modified_since_last_autobackup = false;

    window->_on_save_project();

    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].icon, message_hooks::Icon::Critical);
    EXPECT_EQ(messages.messages[0].title, "保存エラー");
    // Only the fixed first line is compared, since the error's own detail follows the line break.
    EXPECT_TRUE(messages.messages[0].text.startsWith("プロジェクトの保存中にエラーが発生しました:\n"));
    EXPECT_TRUE(window->is_modified);
    EXPECT_TRUE(window->windowTitle().contains("a.quorel*"));
    EXPECT_FALSE(window->has_modified_since_last_autobackup);

    // A failed Save As changes neither the path nor the state.
    save_answer = {path("missing-dir/b"), 0};
    // The path must still be the earlier one. If it were taken over before the write succeeded,
    // the next plain save would go to a place the user never got a file in.
    window->_on_save_as_project();
    EXPECT_EQ(window->filepath, path("missing-dir/a.quorel"));
    EXPECT_TRUE(window->is_modified);
}

// A plain save deletes the backup of the file it writes. Save As writes new.quorel instead, so the
// backup that belongs to old.quorel has to remain.
TEST_F(FileCommandsTest, SaveAsUnderANewNameLeavesTheOldBackup) {
    const QString file = write_project("old.quorel", project_data(1, 1));
    auto window = open_window(file);
    test_support::write_file(autobackup_path(file), "backup");
    window->set_modified(true);
    save_answer = {path("new"), 1};
    window->_on_save_as_project();
    EXPECT_TRUE(QFileInfo::exists(autobackup_path(file)));
}

// An empty list is shown as one disabled entry, so the menu is not blank and the text cannot be
// triggered.
TEST_F(FileCommandsTest, RecentFilesMenuListsNewestFirst) {
    auto window = new_window(project_data(0, 0));
    ASSERT_EQ(window->recent_files_menu->actions().size(), 1);
    QAction* none = window->recent_files_menu->actions().first();
    EXPECT_EQ(none->text(), "最近開いたプロジェクトはありません");
    EXPECT_FALSE(none->isEnabled());

    AppSettings settings;
    settings.add_recent_file(path("one.quorel"));
    settings.add_recent_file(path("two.qrlz"));
    // The settings were changed outside the window, so the menu has to be rebuilt before it is
    // read.
    window->_update_recent_files_menu();
    const QList<QAction*> entries = window->recent_files_menu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), "&1 two.qrlz");
    // The visible text holds the bare file name, so the tooltip is where two files of the same
    // name in different folders can be told apart.
    EXPECT_EQ(entries[0]->toolTip(), path("two.qrlz"));
    EXPECT_TRUE(window->recent_files_menu->toolTipsVisible()) << "a menu hides its entries' tooltips unless told";
    EXPECT_EQ(entries[0]->data().toString(), path("two.qrlz"));
    EXPECT_EQ(entries[1]->text(), "&2 one.quorel");

    // An "&" in a file name is shown, not taken as the entry's mnemonic.
    settings.add_recent_file(path("R&D.qrlz"));
    window->_update_recent_files_menu();
    ASSERT_EQ(window->recent_files_menu->actions().size(), 3);
    // Fetched anew, because the actions read above belong to the menu before it was rebuilt.
    QAction* ampersand = window->recent_files_menu->actions().first();
    // Qt takes a single "&" as a mnemonic marker and "&&" as a literal ampersand. "R&D.qrlz"
    // therefore becomes "R&&D.qrlz" behind the "&1" of its position, while the tooltip and the
    // stored path keep the single one.
    EXPECT_EQ(ampersand->text(), "&1 R&&D.qrlz");
    EXPECT_EQ(ampersand->toolTip(), path("R&D.qrlz"));
    EXPECT_EQ(ampersand->data().toString(), path("R&D.qrlz"));
}

// An entry from the recent list replaces the content of an unchanged window, even one that already
// has a file. A modified window is left alone and another instance gets the file, unless it is the
// file this window holds.
TEST_F(FileCommandsTest, RecentFileLoadsInPlaceOrStartsAnotherInstance) {
    const QString a = write_project("a.quorel", project_data(1, 1, "甲"));
    const QString b = write_project("b.quorel", project_data(2, 1, "乙"));
    AppSettings().add_recent_file(b);
    auto window = open_window(a);
    window->_update_recent_files_menu();

    // Unchanged window with a file: replaced in place by the entry's file.
    window->recent_files_menu->actions().first()->trigger();
    // The first entry is b, so opening a through the fixture did not put a ahead of it.
    EXPECT_EQ(window->filepath, b);
    EXPECT_EQ(railroad_name(*window), "乙");
    EXPECT_EQ(window->route_list_widget->count(), 2);
    EXPECT_TRUE(started.empty());

    // Changed window: another instance, this window untouched.
    window->set_modified(true);
    window->_open_recent_file(a);
    ASSERT_EQ(started.size(), 1u);
    // The command is the program's own executable followed by the path, which the new instance
    // opens.
    EXPECT_EQ(started[0], (QStringList{QCoreApplication::applicationFilePath(), a}));
    EXPECT_EQ(window->filepath, b);

    // Changed window and the file it holds: no second instance on the same file.
    window->_open_recent_file(b);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(window->is_modified);
}

// A file that cannot be found stays in the list, so the entry works again once the file is back.
// The window stays untitled.
TEST_F(FileCommandsTest, MissingRecentFileStaysListedAndReportsTheLoadError) {
    auto window = new_window(project_data(0, 0));
    const QString gone = path("gone.quorel");
    AppSettings().add_recent_file(gone);
    window->_open_recent_file(gone);
    ASSERT_EQ(messages.messages.size(), 1u);
    // Not found is not called broken.
    EXPECT_EQ(messages.messages[0].text,
              "プロジェクトファイルの読み込み中にエラーが発生しました:\nProject file not found: " + gone);
    EXPECT_EQ(AppSettings().load_recent_files(), QStringList{gone});
    EXPECT_TRUE(window->filepath.isEmpty());
}

// Open is stricter than the recent list: it loads in place only while the window has no file and
// no changes. An unchanged window that has a file already starts another instance.
TEST_F(FileCommandsTest, OpenLoadsOnlyIntoAnUntitledUnchangedWindow) {
    const QString a = write_project("a.quorel", project_data(1, 1, "甲"));
    const QString b = write_project("b.qrlz", project_data(1, 2, "乙"));
    auto window = new_window(project_data(0, 0));

    // An empty path means the dialog was cancelled.
    open_answer.clear();
    window->_on_open_project();
    EXPECT_TRUE(window->filepath.isEmpty());

    open_answer = a;
    window->_on_open_project();
    EXPECT_EQ(window->filepath, a);
    EXPECT_TRUE(started.empty());

    // A window with a file starts another instance on the chosen file ...
    open_answer = b;
    window->_on_open_project();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (QStringList{QCoreApplication::applicationFilePath(), b}));
    EXPECT_EQ(window->filepath, a);
    // ... but never a second one on its own file.
    open_answer = a;
    window->_on_open_project();
    EXPECT_EQ(started.size(), 1u);

    // An untitled window with changes starts another instance too.
    auto changed = new_window(project_data(0, 0));
    changed->set_modified(true);
    open_answer = a;
    changed->_on_open_project();
    // The list of started instances was not cleared, so the second start is counted on top of the
    // one for b.
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(changed->filepath.isEmpty());
}

// The command holds the executable alone, with no path, and the current window keeps its project
// with the one route.
TEST_F(FileCommandsTest, NewStartsAnotherInstanceWithoutArgument) {
    auto window = new_window(project_data(1, 1));
    window->_on_new_project();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(window->route_list_widget->count(), 1);
}

// A tick writes only if the project has a path, backup is on and something changed since the last
// backup. The test walks through these states on one window, calling the tick by hand so that
// nothing waits for the timer.
TEST_F(FileCommandsTest, BackupTickWritesOnlyWhenModifiedWithAFile) {
    // Stored before the window is opened, since the window sets its timer from the settings when
    // it is built.
    AppSettings().save_autobackup_interval(5);
    const QString file = write_project("a.quorel", project_data(1, 1));
    const QString backup = autobackup_path(file);
    auto window = open_window(file);
    EXPECT_TRUE(window->autobackup_timer->isActive());
    // The setting is in minutes and the timer in milliseconds: 5 becomes 300000.
    EXPECT_EQ(window->autobackup_timer->interval(), 5 * 60000);

    backup_tick(*window);
    EXPECT_FALSE(QFileInfo::exists(backup)) << "unchanged project";

    window->project->metadata["railroad_name"] = "バックアップ";
    window->set_modified(true);
    backup_tick(*window);
    ASSERT_TRUE(QFileInfo::exists(backup));
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
    // The backup is read with the ordinary loader, so it has to be a complete project file and not
    // some partial form.
    EXPECT_EQ(railroad_name(*std::make_unique<MainWindow>(load_project(backup))), "バックアップ");

    // Nothing changed since: the next tick leaves the backup alone.
    QFile::remove(backup);
    // The backup was removed first, so its absence now proves that this tick wrote nothing, where
    // an old file left in place could not.
    backup_tick(*window);
    EXPECT_FALSE(QFileInfo::exists(backup));

    // Saving deletes the backup.
    window->set_modified(true);
    backup_tick(*window);
    ASSERT_TRUE(QFileInfo::exists(backup));
    window->_on_save_project();
    EXPECT_FALSE(QFileInfo::exists(backup));
}

// Checks two reasons for a tick to do nothing: no path to put the backup beside, and backup
// switched off.
TEST_F(FileCommandsTest, BackupTickNeverWritesWithoutFileOrWithBackupOff) {
    AppSettings().save_autobackup_interval(1);
    auto untitled = new_window(project_data(1, 1));
    untitled->set_modified(true);
    backup_tick(*untitled);
    // Nothing was written, so the change must still count as not backed up.
    EXPECT_TRUE(untitled->has_modified_since_last_autobackup);
    // The whole folder is listed, hidden files included, so a backup written under an unexpected
    // name would be noticed too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    AppSettings().save_autobackup_interval(std::nullopt);
    const QString file = write_project("a.quorel", project_data(1, 1));
    auto window = open_window(file);
    EXPECT_FALSE(window->autobackup_timer->isActive());
    window->set_modified(true);
    backup_tick(*window);
    EXPECT_FALSE(QFileInfo::exists(autobackup_path(file)));
}

// The tick looks at the stored interval itself and does not rely on the timer having been stopped.
// Numbers stored as text count as numbers: "2" writes, while "0", "disabled" and -3 mean off.
TEST_F(FileCommandsTest, BackupTickReadsTheIntervalAndTakesZeroOrLessAsOff) {
    struct Case {
        QVariant stored;  // invalid: nothing stored
        bool writes;
    };
    const std::vector<Case> cases = {
        {QVariant(), false}, {0, false}, {-3, false}, {"0", false}, {"disabled", false}, {5, true}, {"2", true},
    };
    const QString file = write_project("a.quorel", project_data(1, 1));
    const QString backup = autobackup_path(file);
    for (const Case& c : cases) {
        const std::string label = c.stored.toString().toStdString();
        // Each window starts with a valid interval, and only then is the stored value changed. A
        // window that remembered the 5 from its start would write in each row and fail the rows
        // that expect nothing.
        AppSettings().save_autobackup_interval(5);
        auto window = open_window(file);
        // Uses the application's own organisation and program name, because AppSettings has no way
        // here to store such raw values.
        QSettings store(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME));
        if (c.stored.isValid())
            store.setValue("backup/autobackup_interval", c.stored);
        else
            store.remove("backup/autobackup_interval");
        window->set_modified(true);
        backup_tick(*window);
        EXPECT_EQ(QFileInfo::exists(backup), c.writes) << label;
        // The flag is the mirror of the file: cleared when a backup was written, still set when it
        // was not.
        EXPECT_EQ(window->has_modified_since_last_autobackup, !c.writes) << label;
        QFile::remove(backup);
    }
}

// 100000000 minutes are 6,000,000,000,000 ms, far beyond the 2,147,483,647 an int interval can
// hold. The value has to be capped before the conversion, or the timer would get an overflowed
// number.
TEST_F(FileCommandsTest, HugeStoredIntervalStillArmsTheTimer) {
    AppSettings().save_autobackup_interval(100000000);
    auto window = new_window(project_data(1, 1));
    EXPECT_TRUE(window->autobackup_timer->isActive());
    EXPECT_EQ(window->autobackup_timer->interval(), std::numeric_limits<int>::max());
}

// The flag stays set after a failure, so the following tick tries again. No message box appears,
// unlike a failed save that the user asked for.
TEST_F(FileCommandsTest, FailedBackupStaysArmedAndSaysNothing) {
    AppSettings().save_autobackup_interval(1);
    const QString file = write_project("a.quorel", project_data(1, 1));
    auto window = open_window(file);
    // A directory where the backup belongs cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(autobackup_path(file)).fileName()));
    window->set_modified(true);
    backup_tick(*window);
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    EXPECT_TRUE(messages.messages.empty());
}

// The old backup may be replaced only after the new one is written completely. Writing straight
// into it would destroy the one good copy when the write breaks off.
TEST_F(FileCommandsTest, FailedBackupWriteKeepsThePreviousBackup) {
    AppSettings().save_autobackup_interval(1);
    const QString file = write_project("a.quorel", project_data(1, 1));
    const QString backup = autobackup_path(file);
    auto window = open_window(file);
    test_support::write_file(backup, "previous backup");
    // Text that is not UTF-8 cannot be written: the write fails half-way.
    window->project->metadata["railroad_name"] = std::string("\xff\xfe");
    window->set_modified(true);
    backup_tick(*window);
    EXPECT_EQ(test_support::read_file(backup), "previous backup");
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    EXPECT_TRUE(messages.messages.empty());
    // The two files are the project and its old backup. Hidden files are listed too, so a leftover
    // temporary file would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no half-written file is left";
}

// Storing a new interval does not reach the running timer by itself; the window reads it again
// after the preferences dialog is accepted.
TEST_F(FileCommandsTest, PreferencesAcceptedRearmTheBackupTimer) {
    const QString file = write_project("a.quorel", project_data(1, 1));
    auto window = open_window(file);
    EXPECT_FALSE(window->autobackup_timer->isActive());
    AppSettings().save_autobackup_interval(3);

    window->_on_preferences();  // cancelled
    EXPECT_FALSE(window->autobackup_timer->isActive());

    // Reports acceptance without running the dialog, so the interval stays the 3 stored above and
    // the timer gets 180000 ms.
    dialog_hooks::hooks().exec_dialog = [](QDialog&) { return int(QDialog::Accepted); };
    window->_on_preferences();
    EXPECT_TRUE(window->autobackup_timer->isActive());
    EXPECT_EQ(window->autobackup_timer->interval(), 3 * 60000);
}

// Save closes only if the write succeeded, Discard closes without writing, and both Cancel and a
// box dismissed without a button keep the window open.
TEST_F(FileCommandsTest, CloseQuestionAnswers) {
    struct Case {
        QMessageBox::StandardButton answer;
        bool save_fails;
        bool closes;
        bool file_saved;
    };
    const std::vector<Case> cases = {
        {QMessageBox::Save, false, true, true},
        {QMessageBox::Save, true, false, false},
        {QMessageBox::Discard, false, true, false},
        {QMessageBox::Cancel, false, false, false},
        {QMessageBox::NoButton, false, false, false},
    };
    for (const Case& c : cases) {
        // Written afresh for each row, as the Save row leaves the new name 後 in the file.
        const QString file = write_project("close.quorel", project_data(1, 1, "前"));
        const QString backup = autobackup_path(file);
        auto window = open_window(file);
        window->project->metadata["railroad_name"] = "後";
        window->set_modified(true);
        test_support::write_file(backup, "backup");
        // Redirects the save into a folder that does not exist, so answering Save fails and the
        // window has to stay open.
        if (c.save_fails)
            window->filepath = path("missing-dir/close.quorel");
        questions.clear();
        answer = c.answer;

        EXPECT_EQ(try_close(*window), c.closes) << int(c.answer);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].title, "プロジェクトを保存しますか？");
        EXPECT_EQ(questions[0].text, "Quorelを閉じる前に現在のプロジェクトへの変更を保存しますか？");
        EXPECT_EQ(questions[0].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        EXPECT_EQ(questions[0].default_button, QMessageBox::Save);
        EXPECT_EQ(questions[0].parent, window.get());
        // The backup goes exactly when the window closes, on Discard too. While the window stays
        // open it is kept, because the changes are still unsaved.
        EXPECT_EQ(QFileInfo::exists(backup), !c.closes) << int(c.answer);
        // Tells from the disk whether the change was written: 後 is the edited name, 前 the one from
        // the start.
        EXPECT_EQ(railroad_name(*open_window(file)), c.file_saved ? "後" : "前");
        QFile::remove(backup);
        messages.messages.clear();
    }
}

// Even with nothing to save, closing removes a backup lying beside the file, and it does so
// without a question.
TEST_F(FileCommandsTest, ClosingUnchangedDeletesTheBackupAndStoresGeometry) {
    const QString file = write_project("a.quorel", project_data(1, 1));
    auto window = open_window(file);
    test_support::write_file(autobackup_path(file), "backup");
    EXPECT_TRUE(try_close(*window));
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(QFileInfo::exists(autobackup_path(file)));
    EXPECT_TRUE(QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME))
                    .contains("main_window/geometry"));
}
