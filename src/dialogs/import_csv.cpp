/*
 * Leads from the grid on screen to trains read from a CSV file: pick a file, ask for options, then
 * read and import behind a busy dialog. The target (route, diagram, direction and stops) is taken
 * from the window's model first, and the options are read while their dialog still exists. The
 * import proper runs inside one try block and reports through `changed` whether the document was
 * already altered, so the handlers know if the grid must be refreshed and a save asked for. The
 * busy dialog is finished before a result message appears.
 */
#include "dialogs/import_csv.h"

#include <iostream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "dialogs/csv_target.h"
#include "quorel.h"
#include "timetable/csv_import.h"
#include "timetable/model.h"

ImportCsvSettingsDialog::ImportCsvSettingsDialog(const QString& route_name, const QString& diagram_name,
                                                 const QString& direction_text, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("インポートオプション"));
    resize(420, 280);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("インポート対象:"), this));
    // Names are shown as typed, never as markup.
    target_label = new QLabel(this);
    target_label->setTextFormat(Qt::PlainText);
    target_label->setText(route_name + QStringLiteral(" / ") + diagram_name + u' ' + direction_text);
    target_label->setStyleSheet(QStringLiteral("font-size: 16px; padding-left: 10px;"));
    layout->addWidget(target_label);
    layout->addSpacing(20);
    layout->addWidget(new QLabel(QStringLiteral("CSVファイルの文字コード:"), this));
    combo_encoding = new QComboBox(this);
    // Text and item data part ways in the second entry: the person sees "Shift-JIS", while
    // currentData() hands "Shift_JIS" to the reader.
    combo_encoding->addItem(QStringLiteral("UTF-8"), QStringLiteral("UTF-8"));
    combo_encoding->addItem(QStringLiteral("Shift-JIS"), QStringLiteral("Shift_JIS"));
    layout->addWidget(combo_encoding);
    layout->addSpacing(20);
    chk_delete_existing = new QCheckBox(QStringLiteral("既存の列車を全て削除してからインポート"), this);
    layout->addWidget(chk_delete_existing);
    chk_skip_duplicate_number = new QCheckBox(QStringLiteral("既存の列車と列車番号が重複する列車を除外"), this);
    layout->addWidget(chk_skip_duplicate_number);
    connect(chk_delete_existing, &QCheckBox::stateChanged, this, &ImportCsvSettingsDialog::_on_delete_existing_changed);
    layout->addStretch();
    QPushButton* ok = add_ok_cancel_row(*layout, *this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Once the existing trains are deleted there is no number left to clash with, so the second option
// is greyed out. Disabling keeps its tick: both options can be true when the dialog is read.
void ImportCsvSettingsDialog::_on_delete_existing_changed(int state) {
    chk_skip_duplicate_number->setEnabled(state == Qt::Unchecked);
}

ImportProgressDialog::ImportProgressDialog(QWidget* parent) : QProgressDialog(parent) {
    setWindowTitle(QStringLiteral("インポート中"));
    setLabelText(QStringLiteral("CSVからデータをインポートしています..."));
    // An empty range turns the bar into a busy indicator, since the number of steps is not known
    // here.
    setRange(0, 0);
    setCancelButton(nullptr);
    // Blocks input to the parent window. Events are processed between columns, so without this the
    // person could edit the project in the middle of an import.
    setWindowModality(Qt::WindowModal);
    // Zero drops the usual waiting time before a progress dialog appears.
    setMinimumDuration(0);
    setAutoClose(false);
    setAutoReset(false);
}

// The flag is set before hiding, so a close event that arrives from here on is accepted.
void ImportProgressDialog::finish() {
    m_finishing = true;
    hide();
}

void ImportProgressDialog::reject() {
    // Escape: the import cannot be cancelled.
}

// The base handler emits canceled() and lets the window close, so it is reached only after
// finish().
void ImportProgressDialog::closeEvent(QCloseEvent* event) {
    if (m_finishing)
        QProgressDialog::closeEvent(event);
    else
        event->ignore();
}

namespace {

void show_error(MainWindow* window, const QString& text) {
    message_hooks::show_message(message_hooks::Icon::Critical, window, QStringLiteral("エラー"),
                                QStringLiteral("CSVインポート中にエラーが発生しました:\n") + text);
}

// A missing list or a list without a current row gives an empty text, so the options dialog opens
// with a blank name.
QString current_text(const QListWidget* list) {
    const QListWidgetItem* item = list ? list->currentItem() : nullptr;
    return item ? item->text() : QString();
}

} // namespace

void import_timetable_from_csv(QWidget* parent_window) {
    import_timetable_from_csv(parent_window, [] { QCoreApplication::processEvents(); });
}

void import_timetable_from_csv(QWidget* parent_window, const std::function<void()>& before_column) {
    // Null ends the import before the file dialog. Both ids dereferenced below must be set, which
    // is relied on for a window that shows a grid.
    MainWindow* window = window_showing_grid(parent_window, QStringLiteral("インポート先の時刻表が表示されていません"));
    if (!window)
        return;
    dialog_hooks::OpenFileRequest request;
    request.parent = window;
    request.title = QStringLiteral("時刻表をCSVからインポート");
    request.filter = QStringLiteral("CSVファイル (*.csv)");
    const QString path = dialog_hooks::open_file(request);
    if (path.isEmpty())
        return;

    TimetableModel* model = window->timetable_model;
    CsvImportTarget target;
    target.project = window->project.get();
    target.route_id = *model->route_id;
    target.diagram_id = *model->diagram_id;
    target.direction = model->direction;
    target.stops = model->full_stop_configs;

    CsvImportOptions options;
    QString decoder_name;
    QString shown_encoding;
    {
        // The inner scope destroys the dialog before the busy dialog appears. A direction other
        // than "inbound" is labelled 下り.
        ImportCsvSettingsDialog dialog(current_text(window->route_list_widget), current_text(window->diagram_list_widget),
                                       target.direction == "inbound" ? QStringLiteral("上り") : QStringLiteral("下り"),
                                       window);
        if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
            return;
        decoder_name = dialog.combo_encoding->currentData().toString();
        shown_encoding = dialog.combo_encoding->currentText();
        options.delete_existing = dialog.chk_delete_existing->isChecked();
        options.skip_duplicate_number = dialog.chk_skip_duplicate_number->isChecked();
    }

    ImportProgressDialog progress(window);
    progress.show();
    // Lets the busy dialog be painted now, because reading the file does not return to the event
    // loop.
    QCoreApplication::processEvents();

    // Declared outside the try block so that both handlers can read what import_csv_table left in
    // it.
    bool changed = false;
    try {
        // The exception goes to the handler below, which shows its text like that of a reading
        // error.
        if (!jsonutil::find_object(target.project->routes, target.route_id))
            throw CsvImportError("運行系統が見つかりません。");
        const CsvLabels labels(*target.project, target.stops);
        const CsvTable table = read_csv_records(read_csv_file(path), decoder_name, shown_encoding, labels);
        // Nothing has been written at this point, so the grid is not refreshed and the document
        // stays unmarked.
        if (table.record_count == 0) {
            progress.finish();
            message_hooks::show_message(message_hooks::Icon::Warning, window, QStringLiteral("警告"),
                                        QStringLiteral("CSVファイルが空です。"));
            return;
        }
        const CsvImportResult result =
            import_csv_table(table, target, options, before_column, changed);
        if (result == CsvImportResult::NoColumns) {
            progress.finish();
            message_hooks::show_message(message_hooks::Icon::Information, window, QStringLiteral("情報"),
                                        QStringLiteral("インポートする列車データが見つかりませんでした。"));
            return;
        }
        // Refresh and mark come before the message box, so the grid behind it already shows the
        // imported trains.
        model->update_data(target.route_id, target.diagram_id, target.direction);
        window->set_modified(true);
        progress.finish();
        message_hooks::show_message(message_hooks::Icon::Information, window, QStringLiteral("情報"),
                                    QStringLiteral("CSVインポートが完了しました。"));
        return;
    } catch (const std::exception& error) {
        progress.finish();
        std::cerr << "CSV import failed: " << error.what() << std::endl;
        if (changed) {
            // Half an import is in the document: the grid shows it and the
            // next save is asked for, not made unseen.
            model->update_data(target.route_id, target.diagram_id, target.direction);
            window->set_modified(true);
        }
        // The message bytes are taken as UTF-8, as in the literal thrown above.
        show_error(window, QString::fromUtf8(error.what()));
    } catch (...) {
        // Something other than a std::exception carries no text, so the message ends after its
        // fixed first line.
        progress.finish();
        std::cerr << "CSV import failed" << std::endl;
        if (changed) {
            model->update_data(target.route_id, target.diagram_id, target.direction);
            window->set_modified(true);
        }
        show_error(window, QString());
    }
}
