#pragma once

#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

class TimetableModel;

// What the CSV export writes; the defaults are the options dialog's.
struct CsvExportOptions {
    bool all_trains = true;  // off: only trains of an in-service type
    bool split_station = false;
    bool train_number = true;
    bool operation_day = true;
    bool operation_number = true;
    bool car_count = true;
    bool train_type = true;
    bool named_number = true;
    bool destination = true;
    bool resolve_destination = true;
    bool subsequent = true;
    bool note = true;
    bool include_pass = true;
    bool show_seconds = false;
    bool over24 = true;
};

using CsvRecords = std::vector<QStringList>;

// The records of the grid the model shows: header records, one per station
// row, then the footers, each starting with its label field(s). Reads only.
// Throws std::runtime_error when the model's route is gone.
CsvRecords build_csv_export_records(const TimetableModel& model, const CsvExportOptions& options);

// The file's bytes: a UTF-8 byte-order mark, fields separated by commas and
// quoted only when they hold a comma, quote, CR or LF, records ended by CR LF.
QByteArray encode_csv(const CsvRecords& records);

// Replaces the file with `bytes` in one step: a failed write leaves the old
// file as it was. Throws std::runtime_error with the reason.
void write_file_atomically(const QString& path, const QByteArray& bytes);

// A stored stop time as the export writes it: "HH:MM" (or with seconds),
// hours past 24 kept or taken modulo a day; text that is not three whole
// numbers is written unchanged.
QString format_export_time(const QString& stored, bool show_seconds, bool over24);
