/*
 * Edits the operation groups and operations of a single diagram held as JSON. A selected group
 * leads to a selected operation, and the ids of both connect the list widgets to the Json nodes
 * that receive the edits. The handlers for car counts and times share guard flags, because one
 * field can change another. The child widget types are only forward-declared, so code that calls
 * into them needs their headers.
 */
#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "core/json.h"

class ColorPickerWidget;
class OperationGroupListWidget;
class OperationHourSpinBox;
class OperationListWidget;
class OperationMinuteSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QWidget;
class QuorelProject;

// The operation groups and vehicle operations of one diagram. Every change is
// written into the document at once and marks the project modified; nothing
// is recorded for undo.
class VehicleOperationEditorDialog : public QDialog {
    Q_OBJECT
public:
    VehicleOperationEditorDialog(QWidget* parent, QuorelProject& project, const std::string& diagram_id,
                                 const std::optional<std::string>& initial_group_id = std::nullopt,
                                 const std::optional<std::string>& initial_operation_id = std::nullopt);

    // Fixed for the lifetime of the dialog; showing another diagram takes a new dialog.
    const std::string diagram_id;

    // These widget pointers start null, so a handler must not run before the widgets it uses have
    // been built.
    OperationGroupListWidget* group_list_widget = nullptr;
    QPushButton* add_group_button = nullptr;
    QStackedWidget* stack = nullptr;
    QTabWidget* tab_widget = nullptr;
    QWidget* placeholder_page = nullptr;
    OperationListWidget* operation_list_widget = nullptr;
    QPushButton* add_operation_button = nullptr;
    QWidget* fields_widget = nullptr;
    QLineEdit* number_edit = nullptr;
    QSpinBox* car_count_spin = nullptr;
    QSpinBox* min_car_count_spin = nullptr;
    QSpinBox* max_car_count_spin = nullptr;
    ColorPickerWidget* color_picker = nullptr;
    QLineEdit* start_location_edit = nullptr;
    QLineEdit* start_track_edit = nullptr;
    OperationHourSpinBox* start_hour_spin = nullptr;
    OperationMinuteSpinBox* start_min_spin = nullptr;
    QPushButton* first_train_button = nullptr;
    QLineEdit* end_location_edit = nullptr;
    QLineEdit* end_track_edit = nullptr;
    OperationHourSpinBox* end_hour_spin = nullptr;
    OperationMinuteSpinBox* end_min_spin = nullptr;
    QPushButton* last_train_button = nullptr;
    QPlainTextEdit* note_edit = nullptr;
    QPushButton* delete_operation_button = nullptr;
    QLineEdit* group_name_edit = nullptr;
    ColorPickerWidget* group_color_picker = nullptr;
    QPushButton* delete_group_button = nullptr;

    // One flag per limit box; on_limit_changed takes its flag by reference, so a call for one
    // limit can leave the other's flag alone.
    bool _min_car_count_auto = false;
    bool _max_car_count_auto = false;
    // QSpinBox emits valueChanged for setValue() as well as for typing, so a handler that adjusts
    // another box can be re-entered.
    bool _is_syncing_car_counts = false;
    bool _is_updating_time = false;

    void _on_group_selected();
    void _on_operation_selected();
    void _on_add_operation_group();
    void _on_add_operation();
    void _on_groups_reordered();
    void _on_ops_reordered();
    // Works from ids, so the moved operation need not be the selected one.
    void _move_operation_to_group(const std::string& op_id, const std::string& target_group_id);
    void _on_group_name_changed(const QString& text);
    void _on_group_color_changed(const QString& color);
    void _on_use_first_train_info();
    void _on_use_last_train_info();
    void _on_delete_operation();
    void _on_delete_operation_group();

    // Returned by value, so the id stays usable after the list is rebuilt.
    std::string selected_group_id() const;
    std::string selected_operation_id() const;

private:
    QWidget* build_operation_tab();
    QWidget* build_group_tab();
    QWidget* build_fields();
    Json* diagram();
    Json* selected_group();
    Json* selected_operation();
    void rebuild_operation_list();
    // Rebuilds the operation list at the next turn: a drag may still use its rows.
    void rebuild_operation_list_later();
    void clear_fields();
    void select_operation_row(const std::string& op_id);
    void store(const char* key, Json value);
    void on_car_count_changed(int value);
    void on_limit_changed(QSpinBox* box, const char* key, bool& follows);
    // A single key covers both boxes, and hour_changed tells which of them moved.
    void on_time_box_changed(OperationHourSpinBox* hour, OperationMinuteSpinBox* minute, bool hour_changed,
                             const char* key);
    // Going from 9:59 to 10:00 box by box passes through 10:59 or 9:00, which is not a time the
    // user entered.
    void set_time_boxes(OperationHourSpinBox* hour, OperationMinuteSpinBox* minute, int h, int m);
    void use_train_info(bool first);

    // Held by reference, so the project must outlive the dialog.
    QuorelProject& m_project;
};
