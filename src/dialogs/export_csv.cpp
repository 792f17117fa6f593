/*
 * Exports the timetable shown in the main window to a CSV file. export_timetable_to_csv runs the
 * steps in order: find the window, ask for the path, ask for the options, then build, encode and
 * write. Giving up at any of the questions ends the export with no file written. The settings
 * dialog merely turns a CsvExportOptions into check boxes and back; what the options do is decided
 * in build_csv_export_records.
 */
#include "dialogs/export_csv.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "core/message_hooks.h"
#include "dialogs/csv_target.h"
#include "quorel.h"

// The initial ticks come from a default-constructed CsvExportOptions, so the defaults are not
// repeated here. Each export builds a new dialog and starts from them again.
ExportCsvSettingsDialog::ExportCsvSettingsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("エクスポートオプション"));
    resize(320, 480);
    auto* layout = new QVBoxLayout(this);
    const CsvExportOptions defaults;
    // Appends to the layout, so the order of the calls below is the order on screen. The dialog
    // owns the boxes.
    auto add = [this, layout](const char* label, bool checked) {
        auto* box = new QCheckBox(QString::fromUtf8(label), this);
        box->setChecked(checked);
        layout->addWidget(box);
        return box;
    };
    // A tick means all_trains, that is, trains other than those in service are exported too; read
    // the member by this meaning and not by its name.
    chk_in_service_only = add("営業列車以外も出力する", defaults.all_trains);
    chk_split_station = add("発/着の区別を駅名とは別の列に出力", defaults.split_station);
    chk_train_number = add("列車番号を出力", defaults.train_number);
    chk_operation_day = add("運転日を出力", defaults.operation_day);
    chk_operation_number = add("運用番号を出力", defaults.operation_number);
    chk_car_count = add("両数を出力", defaults.car_count);
    chk_train_type = add("種別・愛称を出力", defaults.train_type);
    chk_named_number = add("号数を出力", defaults.named_number);
    chk_destination = add("行き先を出力", defaults.destination);
    chk_resolve_destination = add("各列車の行き先に連続する列車の行き先を反映", defaults.resolve_destination);
    chk_subsequent = add("連続する列車を出力", defaults.subsequent);
    chk_note = add("備考を出力", defaults.note);
    chk_include_pass = add("通過・運転停車の時刻も出力する", defaults.include_pass);
    chk_show_seconds = add("発着時刻は秒まで出力する", defaults.show_seconds);
    chk_over24 = add("24時以降の時刻表記を使用する", defaults.over24);

    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setProperty("class", "ok_button");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Mirrors the constructor box by box. A new option needs its box there and its line here, or the
// export keeps using the default whatever the user ticks.
CsvExportOptions ExportCsvSettingsDialog::options() const {
    CsvExportOptions o;
    o.all_trains = chk_in_service_only->isChecked();
    o.split_station = chk_split_station->isChecked();
    o.train_number = chk_train_number->isChecked();
    o.operation_day = chk_operation_day->isChecked();
    o.operation_number = chk_operation_number->isChecked();
    o.car_count = chk_car_count->isChecked();
    o.train_type = chk_train_type->isChecked();
    o.named_number = chk_named_number->isChecked();
    o.destination = chk_destination->isChecked();
    o.resolve_destination = chk_resolve_destination->isChecked();
    o.subsequent = chk_subsequent->isChecked();
    o.note = chk_note->isChecked();
    o.include_pass = chk_include_pass->isChecked();
    o.show_seconds = chk_show_seconds->isChecked();
    o.over24 = chk_over24->isChecked();
    return o;
}

void export_timetable_to_csv(QWidget* parent_window) {
    // The text is handed over for the case that no timetable is showing; a null result just ends
    // the export here.
    MainWindow* window = window_showing_grid(parent_window, QStringLiteral("エクスポート対象の時刻表が表示されていません"));
    if (!window)
        return;
    dialog_hooks::SaveFileRequest request;
    request.parent = window;
    request.title = QStringLiteral("時刻表をCSVにエクスポート");
    request.filters = {QStringLiteral("CSVファイル (*.csv)")};
    // The path is used as chosen: no extension is added.
    const QString path = dialog_hooks::save_file(request).path;
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    CsvExportOptions options;
    {
        // The inner block destroys the dialog before the export starts, so the options are copied
        // out first.
        ExportCsvSettingsDialog dialog(window);
        if (dialog_hooks::exec_dialog(dialog) != QDialog::Accepted)
            return;
        options = dialog.options();
    }
    try {
        // The whole file is encoded in memory before writing begins, so an error while building
        // the records leaves an existing file at the path untouched.
        const QByteArray bytes = encode_csv(build_csv_export_records(*window->timetable_model, options));
        write_file_atomically(path, bytes);
    } catch (const std::exception& error) {
        message_hooks::show_message(message_hooks::Icon::Critical, window, QStringLiteral("エラー"),
                                    QStringLiteral("CSVエクスポート中にエラーが発生しました:\n") +
                                        QString::fromUtf8(error.what()));
        return;
    } catch (...) {
        // Catches what does not derive from std::exception, so that nothing escapes into Qt's
        // event loop; with no text to show, the message ends after its first line.
        message_hooks::show_message(message_hooks::Icon::Critical, window, QStringLiteral("エラー"),
                                    QStringLiteral("CSVエクスポート中にエラーが発生しました:\n"));
        return;
    }
    // Reached only when the write returned without throwing, as both handlers return.
    message_hooks::show_message(message_hooks::Icon::Information, window, QStringLiteral("情報"),
                                QStringLiteral("CSVエクスポートが完了しました。"));
}
