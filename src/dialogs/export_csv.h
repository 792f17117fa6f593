#pragma once

#include <QDialog>

#include "timetable/csv_export.h"

class QCheckBox;
class QWidget;

// The options of one CSV export: fifteen independent check boxes, made with
// their defaults every time.
class ExportCsvSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportCsvSettingsDialog(QWidget* parent = nullptr);

    // The options as the boxes show them.
    CsvExportOptions options() const;

    QCheckBox* chk_in_service_only = nullptr;  // on: every train, despite the name
    QCheckBox* chk_split_station = nullptr;
    QCheckBox* chk_train_number = nullptr;
    QCheckBox* chk_operation_day = nullptr;
    QCheckBox* chk_operation_number = nullptr;
    QCheckBox* chk_car_count = nullptr;
    QCheckBox* chk_train_type = nullptr;
    QCheckBox* chk_named_number = nullptr;
    QCheckBox* chk_destination = nullptr;
    QCheckBox* chk_resolve_destination = nullptr;
    QCheckBox* chk_subsequent = nullptr;
    QCheckBox* chk_note = nullptr;
    QCheckBox* chk_include_pass = nullptr;
    QCheckBox* chk_show_seconds = nullptr;
    QCheckBox* chk_over24 = nullptr;
};

// Exports the grid that `parent_window` shows to a CSV file the person
// chooses; every outcome is told in a message box on that window.
void export_timetable_to_csv(QWidget* parent_window);
