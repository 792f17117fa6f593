// The CSV export and import as the window runs them: preconditions, dialogs,
// messages, the progress dialog, and what a failure leaves behind.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include "csv_window_project.h"
#include "dialogs/export_csv.h"
#include "dialogs/import_csv.h"
#include "timetable/model.h"
#include "window_fixture.h"

namespace {

// One message as the user would have met it. Whether the progress dialog was visible is noted at
// that moment, since it could not be told after the import has returned.
struct Shown {
    message_hooks::Icon icon;
    QString title;
    QString text;
    bool progress_visible;
};

// The import makes its progress dialog itself and hands out no pointer, so it is looked for among
// the top-level widgets. Visibility is checked too, because a hidden dialog can still be in that
// list.
bool progress_visible() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<ImportProgressDialog*>(widget) && widget->isVisible())
            return true;
    return false;
}

} // namespace

// Runs the CSV commands without a user: messages go into `shown`, and option dialogs are filled in
// and answered by a hook. A test sets the answers in the fields below before it calls the command,
// because the hooks read them while the command runs.
class CsvWindowTest : public WindowTest {
protected:
    CsvWindowTest() {
        message_hooks::set_message_hook(
            [this](message_hooks::Icon icon, QObject*, const QString& title, const QString& text) {
                shown.push_back({icon, title, text, progress_visible()});
            });
        // Takes the place of QDialog::exec(). The boxes are set before the result is returned, so
        // the command reads the options as if a user had chosen them.
        dialog_hooks::hooks().exec_dialog = [this](QDialog& dialog) {
            executed_dialogs.push_back(QString::fromUtf8(dialog.metaObject()->className()));
            if (auto* import = qobject_cast<ImportCsvSettingsDialog*>(&dialog)) {
                import->combo_encoding->setCurrentIndex(encoding_index);
                import->chk_delete_existing->setChecked(delete_existing);
                // Copied while the dialog exists, so that a test can look at it after the command
                // has returned.
                target_text = import->target_label->text();
            }
            // Seconds are off by default, so times such as 08:00:00 in the exported file prove
            // that the dialog's options were used.
            if (auto* export_dialog = qobject_cast<ExportCsvSettingsDialog*>(&dialog))
                export_dialog->chk_show_seconds->setChecked(true);
            return int(accept_options ? QDialog::Accepted : QDialog::Rejected);
        };
    }
    // The message hook holds `this` and is global, so it must not outlive the fixture.
    ~CsvWindowTest() override { message_hooks::set_message_hook({}); }

    std::unique_ptr<MainWindow> csv_window() {
        auto window = new_window(csv_window_project());
        return window;
    }
    // Takes bytes, not text, so that a test can write broken encodings. The name is the same for
    // each call, so one test has one input file at a time.
    QString csv_file(const QByteArray& bytes) {
        const QString file = path("in.csv");
        test_support::write_file(file, bytes);
        return file;
    }

    std::vector<Shown> shown;
    bool accept_options = true;
    // Row of the encoding box: 0 is UTF-8, 1 is Shift_JIS.
    int encoding_index = 0;
    bool delete_existing = false;
    QString target_text;
};

// Two parents have no timetable to offer: a widget that is no main window, and a main window with
// another tab in front.
TEST_F(CsvWindowTest, BothNeedAShownGrid) {
    auto window = csv_window();
    QWidget plain;
    for (QWidget* parent : {static_cast<QWidget*>(&plain), static_cast<QWidget*>(window.get())}) {
        // Tab 2 is the diagram, so the timetable grid is there but not shown.
        if (parent == window.get())
            window->main_tab_bar->setCurrentIndex(2);
        shown.clear();
        export_timetable_to_csv(parent);
        import_timetable_from_csv(parent);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].title, "警告");
        EXPECT_EQ(shown[0].text, "エクスポート対象の時刻表が表示されていません");
        EXPECT_EQ(shown[1].text, "インポート先の時刻表が表示されていません");
    }
    // The check comes before the dialogs, so the user is not asked for a path or options in vain.
    EXPECT_TRUE(save_requests.empty());
    EXPECT_TRUE(executed_dialogs.isEmpty());
}

TEST_F(CsvWindowTest, ExportWritesThePathAsChosen) {
    auto window = csv_window();
    // A name without an extension. The file is read back under exactly this name below.
    save_answer.path = path("timetable");
    window->_on_export_csv();
    ASSERT_EQ(save_requests.size(), 1u);
    EXPECT_EQ(save_requests[0].title, "時刻表をCSVにエクスポート");
    EXPECT_EQ(save_requests[0].filters, QStringList{"CSVファイル (*.csv)"});
    EXPECT_TRUE(save_requests[0].suffixes.isEmpty()) << "no extension is added";
    EXPECT_EQ(executed_dialogs, QStringList{"ExportCsvSettingsDialog"});
    const QByteArray bytes = test_support::read_file(path("timetable"));
    EXPECT_TRUE(bytes.contains("甲 [発],08:00:00,10:00:00,\r\n")) << "the options of the dialog";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "情報");
    EXPECT_EQ(shown[0].text, "CSVエクスポートが完了しました。");
    // An export only reads the project, so it must not lead to a question about saving.
    EXPECT_FALSE(window->is_modified);
}

// Three ways to end without a file: no path, the options dialog cancelled, and a path that cannot
// be written. Only the last gives a message, since the user chose the other two.
TEST_F(CsvWindowTest, ExportCancelledOrFailedWritesNothing) {
    auto window = csv_window();
    window->_on_export_csv();  // no path chosen
    EXPECT_TRUE(executed_dialogs.isEmpty());
    save_answer.path = path("out.csv");
    accept_options = false;
    window->_on_export_csv();
    EXPECT_FALSE(QFile::exists(path("out.csv")));
    EXPECT_TRUE(shown.empty());

    accept_options = true;
    // The path is an existing folder, so opening it for writing fails on every platform.
    save_answer.path = dir.path();
    window->_on_export_csv();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "エラー");
    // Only the start is compared; the reason after the line break is not fixed by this test.
    EXPECT_TRUE(shown[0].text.startsWith("CSVエクスポート中にエラーが発生しました:\n")) << shown[0].text;
}

// Sorts the dialog's boxes by their state instead of naming each one. A new box or a changed
// default therefore fails here: 13 are on, and two are off.
TEST_F(CsvWindowTest, ExportDialogStartsWithItsDefaults) {
    ExportCsvSettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "エクスポートオプション");
    QStringList on;
    QStringList off;
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        (box->isChecked() ? on : off) << box->text();
    EXPECT_EQ(on.size(), 13);
    EXPECT_EQ(off, (QStringList{"発/着の区別を駅名とは別の列に出力", "発着時刻は秒まで出力する"}));
    EXPECT_TRUE(dialog.options().all_trains);
}

TEST_F(CsvWindowTest, ImportDialogShowsTheTargetAsTypedAndTiesItsBoxes) {
    ImportCsvSettingsDialog dialog("<b>本線</b>", "平日", "上り");
    EXPECT_EQ(dialog.windowTitle(), "インポートオプション");
    // A line name may look like markup. With QLabel's automatic format, "<b>本線</b>" would appear
    // as bold text without its tags.
    EXPECT_EQ(dialog.target_label->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.target_label->text(), "<b>本線</b> / 平日 上り");
    EXPECT_EQ(dialog.combo_encoding->itemText(1), "Shift-JIS");
    // The visible text and the stored codec name differ for the second entry: "Shift-JIS" is
    // shown, "Shift_JIS" is the data.
    EXPECT_EQ(dialog.combo_encoding->itemData(0).toString(), "UTF-8");
    EXPECT_EQ(dialog.combo_encoding->itemData(1).toString(), "Shift_JIS");
    dialog.chk_skip_duplicate_number->setChecked(true);
    // Deleting the existing trains disables the duplicate box but keeps its tick, so the user's
    // choice is back when the deletion is switched off again.
    dialog.chk_delete_existing->setChecked(true);
    EXPECT_FALSE(dialog.chk_skip_duplicate_number->isEnabled());
    EXPECT_TRUE(dialog.chk_skip_duplicate_number->isChecked());
    dialog.chk_delete_existing->setChecked(false);
    EXPECT_TRUE(dialog.chk_skip_duplicate_number->isEnabled());
}

TEST_F(CsvWindowTest, ImportReloadsTheGridAndMarksTheProjectModified) {
    auto window = csv_window();
    open_answer = csv_file("列車番号,701\r\n甲,8:00\r\n丙,8:10\r\n");
    // One train column in the file, so the grid must grow by exactly one.
    const int before = window->timetable_model->columnCount();
    window->_on_import_csv();
    EXPECT_EQ(target_text, "直通 / 平日 下り");
    EXPECT_EQ(window->timetable_model->columnCount(), before + 1);
    // The imported train's column, with the train number in row 0.
    EXPECT_EQ(window->timetable_model->data(window->timetable_model->index(0, 3)).toString(), "701");
    EXPECT_TRUE(window->is_modified);
    EXPECT_FALSE(window->history_manager->can_undo()) << "no undo step";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "情報");
    EXPECT_EQ(shown[0].text, "CSVインポートが完了しました。");
    // The progress dialog has to be gone before the final message appears, or the two would be on
    // screen together.
    EXPECT_FALSE(shown[0].progress_visible);
}

// Each bad file must give exactly one message and leave the project, the modified flag and the
// undo history alone.
TEST_F(CsvWindowTest, EveryRefusalLeavesTheDocumentAsItWas) {
    // Ends in 0x8D, the first byte of a two-byte Shift_JIS character, with no second byte after
    // it.
    const QByteArray sjis_cut = "\x8D\x62,8:00\r\n\x8D";
    // One byte over the limit of 64 MiB: 64 * 1024 * 1024 + 1 = 67,108,865.
    QByteArray huge(64 * 1024 * 1024 + 1, ' ');
    struct Case {
        const char* what;
        QByteArray bytes;
        int encoding;
        message_hooks::Icon icon;
        const char* title;
        const char* text;
    };
    const QString prefix = QStringLiteral("CSVインポート中にエラーが発生しました:\n");
    // The icon tells the cases apart: a warning for a file with no content, information when no
    // train is found, and an error when the file cannot be read as asked.
    const std::vector<Case> cases = {
        {"empty", "", 0, message_hooks::Icon::Warning, "警告", "CSVファイルが空です。"},
        {"blank lines", "\r\n\r\n", 0, message_hooks::Icon::Warning, "警告", "CSVファイルが空です。"},
        {"no columns", "甲\r\n不明,1,2\r\n", 0, message_hooks::Icon::Information, "情報",
         "インポートする列車データが見つかりませんでした。"},
        {"bad UTF-8", "甲,8:00\r\n\xff", 0, message_hooks::Icon::Critical, "エラー",
         "ファイルをUTF-8として読み込めません。文字コードの設定を確認してください。"},
        {"cut Shift_JIS", sjis_cut, 1, message_hooks::Icon::Critical, "エラー",
         "ファイルをShift-JISとして読み込めません。文字コードの設定を確認してください。"},
        {"bad quoting", "甲,\"8:00\"x\r\n", 0, message_hooks::Icon::Critical, "エラー",
         "1行目のCSVの形式が正しくありません。"},
        {"huge file", huge, 0, message_hooks::Icon::Critical, "エラー", "ファイルが大きすぎます（上限 64 MiB）。"},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that a change left by one cannot hide or cause a failure
        // in the next.
        auto window = csv_window();
        shown.clear();
        // Taken after the window has loaded the project, so changes made by loading are not blamed
        // on the import.
        const Json before = window->project->to_dict();
        open_answer = csv_file(c.bytes);
        encoding_index = c.encoding;
        window->_on_import_csv();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].icon, c.icon) << c.what;
        EXPECT_EQ(shown[0].title, QString::fromUtf8(c.title)) << c.what;
        const QString text = QString::fromUtf8(c.text);
        // Only errors carry the prefix; the warning and the information are shown as they are.
        EXPECT_EQ(shown[0].text, c.icon == message_hooks::Icon::Critical ? prefix + text : text) << c.what;
        EXPECT_FALSE(shown[0].progress_visible) << c.what;
        EXPECT_EQ(window->project->to_dict(), before) << c.what;
        EXPECT_FALSE(window->is_modified) << c.what;
        EXPECT_FALSE(window->history_manager->can_undo()) << c.what;
    }
}

TEST_F(CsvWindowTest, AMissingRouteIsReportedAndNothingChanges) {
    auto window = csv_window();
    // The grid still shows r1, which the document no longer has.
    Json r1 = window->project->routes["r1"];
    // Erased behind the grid's back, without a reload, so that both commands start from a grid
    // whose route is gone.
    window->project->routes.erase("r1");
    const Json before = window->project->to_dict();
    open_answer = csv_file("甲,8:00\r\n丙,8:10\r\n");
    window->_on_import_csv();
    save_answer.path = path("out.csv");
    window->_on_export_csv();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "CSVインポート中にエラーが発生しました:\n運行系統が見つかりません。");
    EXPECT_EQ(shown[1].text, "CSVエクスポート中にエラーが発生しました:\n運行系統が見つかりません。");
    // A path was chosen, yet the failed export leaves no file there.
    EXPECT_FALSE(QFile::exists(path("out.csv")));
    EXPECT_EQ(window->project->to_dict(), before);
    EXPECT_FALSE(window->is_modified);
    // The grid still shows r1, so the route is put back before the window is destroyed.
    window->project->routes["r1"] = r1;
}

// A failure after the first train has been made is not rolled back. The grid and the modified flag
// must then show what the project really holds.
TEST_F(CsvWindowTest, ALateFailureReloadsTheGridAndMarksTheProject) {
    auto window = csv_window();
    open_answer = csv_file("列車番号,801,802\r\n甲,8:00,9:00\r\n丙,8:10,9:10\r\n");
    const int before = window->timetable_model->columnCount();
    int columns = 0;
    import_timetable_from_csv(window.get(), [&columns] {
        // The second call throws, when one of the file's two trains has been made. The grid
        // therefore gains one column, not two.
        if (++columns == 2)
            throw std::runtime_error("途中で失敗");
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "CSVインポート中にエラーが発生しました:\n途中で失敗");
    EXPECT_TRUE(window->is_modified);
    EXPECT_EQ(window->timetable_model->columnCount(), before + 1) << "the grid shows the train made";
    EXPECT_FALSE(shown[0].progress_visible);
}

// The import turns the event loop while it works, so the user could try to dismiss its progress
// dialog. Neither Escape, a close event nor reject() may hide it before the import is done.
TEST_F(CsvWindowTest, TheProgressIsWindowModalAndOutlastsEscapeAndClose) {
    auto window = csv_window();
    window->show();
    open_answer = csv_file("列車番号,901\r\n甲,8:00\r\n丙,8:10\r\n");
    bool seen = false;
    // Starts with the value that must not be found, so the test also fails if the lambda never
    // meets the dialog.
    Qt::WindowModality modality = Qt::NonModal;
    bool survived = false;
    // Queued before the import starts, so it runs in a turn of the loop inside _on_import_csv().
    QTimer::singleShot(0, window.get(), [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<ImportProgressDialog*>(widget);
            if (!progress || !progress->isVisible())
                continue;
            seen = true;
            modality = progress->windowModality();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(progress, &escape);
            QCloseEvent close;
            QCoreApplication::sendEvent(progress, &close);
            progress->reject();
            // Read after all three attempts, so one that succeeds is enough to fail the test.
            survived = progress->isVisible();
        }
    });
    window->_on_import_csv();
    EXPECT_TRUE(seen);
    EXPECT_EQ(modality, Qt::WindowModal);
    EXPECT_TRUE(survived);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "CSVインポートが完了しました。");
    // The dialog refuses the user but not the import, which takes it down before its last message.
    EXPECT_FALSE(shown[0].progress_visible);
}
