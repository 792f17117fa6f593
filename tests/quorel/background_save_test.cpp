// Saves and backups are compressed and written on a worker thread while the
// window goes on painting; what the window does around a write in progress.

#include <QCloseEvent>
#include <QFileInfo>

#include "core/project_file_writer.h"
#include "core/settings.h"
#include "window_fixture.h"

namespace {

// Fixture for writes that must still be running when the next statement or the next turn of the
// event loop comes. With a small project the worker could finish first, and the is_busy() checks
// below would depend on timing.
class BackgroundSaveTest : public WindowTest {
protected:
    // A project whose compressed file takes a noticeable time to write: several
    // MiB of text that compresses poorly, under a key the program keeps.
    QString write_big_project(const QString& name) {
        Json data = project_data(1, 1);
        // The model has no field for "bulk", so a load keeps it among the unknown top-level keys.
        // Comparing its length after a reload shows whether the whole file was written.
        data["bulk"] = generate_random_id(6'000'000);
        return write_project(name, data);
    }
};

} // namespace

// _on_save_project() returns only once the write is done, but turns the event loop while it waits.
// A timer that runs across the call tells this from a wait that blocks the window.
TEST_F(BackgroundSaveTest, TheLoopRunsWhileASaveIsWrittenAndTheFileIsComplete) {
    const QString file = write_big_project("big.qrlz");
    auto window = open_window(file);
    window->set_modified(true);
    int ticks = 0;
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&ticks] { ++ticks; });
    // An interval of 0 fires on every turn of the loop, so even one turn during the save is
    // counted.
    counter.start(0);
    window->_on_save_project();
    counter.stop();
    EXPECT_GT(ticks, 0) << "the event loop ran during the write";
    EXPECT_FALSE(window->is_modified);
    EXPECT_FALSE(window->file_writer->is_busy());
    EXPECT_EQ(load_project(file)->_unknown_top_level_keys.at("bulk").get<std::string>().size(), 6'000'000u);
}

TEST_F(BackgroundSaveTest, AnEditWhileTheSaveIsWrittenKeepsTheProjectModifiedAndTheBackup) {
    AppSettings().save_autobackup_interval(1);
    const QString file = write_big_project("big.qrlz");
    const QString backup = autobackup_path(file);
    auto window = open_window(file);
    window->set_modified(true);
    // Unlike a bare _on_autobackup_timer(), this helper leaves the backup finished, as the next
    // assertion needs.
    backup_tick(*window);
    ASSERT_TRUE(QFileInfo::exists(backup));
    bool tick_ran = false;
    // Runs inside the save's wait: an edit, then a backup tick, which a write
    // in progress makes wait for the next one.
    QTimer::singleShot(0, window.get(), [&] {
        // The edit comes after the save has taken its text, so it must show up in the window but
        // not in the file.
        window->project->metadata["railroad_name"] = "編集中";
        window->set_modified(true);
        // With the earlier backup gone, a file found at this path after the save could only come
        // from the tick below.
        QFile::remove(backup);
        window->_on_autobackup_timer();
        tick_ran = true;
    });
    window->_on_save_project();
    // If the lambda had not run inside the save, the checks below would test an ordinary save
    // without an edit.
    ASSERT_TRUE(tick_ran);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(window->is_modified);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("*")));
    // The flag has to stay set, or the next tick would skip the edit that neither the file nor a
    // backup holds.
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    EXPECT_FALSE(QFileInfo::exists(backup)) << "the tick during the save wrote nothing";
    EXPECT_EQ(load_project(file)->metadata.at("railroad_name"), "") << "the file holds the state it was saved in";

    // Without an edit during the write the same save clears everything.
    backup_tick(*window);
    // The backup must exist before the save, or its absence afterwards would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(backup));
    window->_on_save_project();
    EXPECT_FALSE(window->is_modified);
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_EQ(load_project(file)->metadata.at("railroad_name"), "編集中");
}

// The end of a backup may clear the "modified since" flag only if nothing changed after its text
// was taken. The second edit changes no data, as set_modified(true) alone counts as a change.
TEST_F(BackgroundSaveTest, AnEditWhileABackupIsWrittenLeavesTheBackupArmed) {
    AppSettings().save_autobackup_interval(1);
    const QString file = write_big_project("big.qrlz");
    auto window = open_window(file);
    window->set_modified(true);
    window->_on_autobackup_timer();
    // The timer slot only starts the write and returns, unlike a save, so the test can act while
    // the worker runs.
    ASSERT_TRUE(window->file_writer->is_busy());
    window->set_modified(true);
    // Finishes the write and handles its result here, without a turn of the event loop by the
    // test.
    window->file_writer->wait();
    EXPECT_TRUE(QFileInfo::exists(autobackup_path(file)));
    EXPECT_TRUE(window->has_modified_since_last_autobackup);
    // No edit comes during this second backup, so it covers the current state and the flag is
    // cleared.
    backup_tick(*window);
    EXPECT_FALSE(window->has_modified_since_last_autobackup);
}

TEST_F(BackgroundSaveTest, ClosingAndLoadingWaitForABackupInProgress) {
    AppSettings().save_autobackup_interval(1);
    const QString file = write_big_project("big.qrlz");
    const QString other = write_project("other.quorel", project_data(2, 1, "別"));
    {
        auto window = open_window(file);
        window->set_modified(true);
        window->_on_autobackup_timer();
        ASSERT_TRUE(window->file_writer->is_busy());
        // The fixture's reply to the question about unsaved changes; discarding them also deletes
        // the backup.
        answer = QMessageBox::Discard;
        EXPECT_TRUE(try_close(*window));
        EXPECT_FALSE(window->file_writer->is_busy());
        // Had the close not waited, the backup would land after it was deleted.
        EXPECT_FALSE(QFileInfo::exists(autobackup_path(file)));
    }
    {
        auto window = open_window(file);
        window->set_modified(true);
        window->_on_autobackup_timer();
        ASSERT_TRUE(window->file_writer->is_busy());
        ASSERT_TRUE(window->_load_project_in_current_window(other));
        EXPECT_FALSE(window->file_writer->is_busy());
        // The load replaces the project but leaves the old project's backup in place. The full
        // length shows that the write was finished, not cut short.
        EXPECT_EQ(load_project(autobackup_path(file))->_unknown_top_level_keys.at("bulk").get<std::string>().size(),
                  6'000'000u);
        EXPECT_FALSE(window->has_modified_since_last_autobackup) << "the new project has nothing to back up";
    }
}

// A close during a save is refused but remembered, and is carried out after the write. The user is
// asked nothing, as the save leaves no changes to ask about.
TEST_F(BackgroundSaveTest, ACloseAskedForDuringASaveComesBackAfterIt) {
    const QString file = write_big_project("big.qrlz");
    auto window = open_window(file);
    window->show();
    window->set_modified(true);
    bool refused = false;
    // Fires inside the save's wait, since the loop does not turn before _on_save_project() is
    // called.
    QTimer::singleShot(0, window.get(), [&] { refused = !try_close(*window); });
    window->_on_save_project();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(questions.empty());
    // The postponed close arrives as an event after the save has returned, so the window is still
    // visible until the loop turns.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible()) << "the saved window closed once the write was done";
}

// A write can be reported in two ways, by wait() or through the event loop. This test takes each
// way once and expects one report for each write that was started.
TEST(ProjectFileWriterTest, ReportsEachWriteOnceAndRefusesASecondWhileBusy) {
    QTemporaryDir dir;
    ProjectFileWriter writer;
    std::vector<std::pair<QString, bool>> reports;
    QString failure;
    QObject::connect(&writer, &ProjectFileWriter::finished, [&](const QString& path, bool ok, const QString& error) {
        reports.emplace_back(path, ok);
        failure = error;
    });
    const std::string text = QuorelProject().file_text(true);
    ASSERT_TRUE(writer.start(dir.filePath("a.qrlz"), text));
    // A refused start reports nothing either: b.qrlz never appears in the reports counted below.
    EXPECT_FALSE(writer.start(dir.filePath("b.qrlz"), text));
    writer.wait();
    // wait() has already delivered the report, although no event has been processed yet.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second);
    // The queued report of the same write arrives later and is dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_NO_THROW(load_project(dir.filePath("a.qrlz")));

    // The folder does not exist, but start() still returns true: the failure is met during the
    // write and comes with the report.
    ASSERT_TRUE(writer.start(dir.filePath("missing/c.qrlz"), text));
    // Without wait(), only the event loop can bring the result and end the busy state.
    while (writer.is_busy())
        QCoreApplication::processEvents();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].second);
    EXPECT_TRUE(failure.contains(QStringLiteral("Cannot write project file")));
}
