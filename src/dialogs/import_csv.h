#pragma once

#include <functional>

#include <QDialog>
#include <QProgressDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

// The options of one CSV import, built anew for every import.
class ImportCsvSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ImportCsvSettingsDialog(const QString& route_name, const QString& diagram_name, const QString& direction_text,
                            QWidget* parent = nullptr);

    QLabel* target_label = nullptr;
    // Item data: the decoder's name, "UTF-8" or "Shift_JIS".
    QComboBox* combo_encoding = nullptr;
    QCheckBox* chk_delete_existing = nullptr;
    QCheckBox* chk_skip_duplicate_number = nullptr;

    void _on_delete_existing_changed(int state);
};

// Shows that the import is busy and keeps the person out of the window while
// it runs: neither Escape nor a close request ends it; only finish() does.
class ImportProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    explicit ImportProgressDialog(QWidget* parent);

    void finish();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_finishing = false;
};

// Imports a CSV file the person chooses into the grid that `parent_window`
// shows; every outcome is told in a message box on that window.
// Pending window events are processed before each column.
void import_timetable_from_csv(QWidget* parent_window);
// The same with what runs before each column given.
void import_timetable_from_csv(QWidget* parent_window, const std::function<void()>& before_column);
