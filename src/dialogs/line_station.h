#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "core/json.h"

class ColorPickerWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QuorelProject;

// The modal editor of the network: lines with their station entries, stations
// and their tracks. Every change goes into the document at once and is
// reported to the project window; there is no OK, no Cancel and no undo step.
//
// The editor keeps only ids (the selected line, the shown entry and station)
// and looks the records up again in every handler: entries live in an array
// that reordering and deletion move.
class LineStationEditorDialog : public QDialog {
    Q_OBJECT
public:
    LineStationEditorDialog(QWidget* parent, QuorelProject& project);

    // Item data: the line id. Public so that a caller can preselect a line.
    QListWidget* line_list_widget;
    // Item data: the station entry id (and, one role further, the entry's
    // index in the line at the fill).
    QListWidget* station_list_widget;

    // Line form
    QTabWidget* tabs;
    QStackedWidget* main_stack;
    QLineEdit* line_id_edit;
    QLineEdit* line_name_edit;
    QComboBox* line_type_combo;
    ColorPickerWidget* line_color_picker;
    QLineEdit* line_symbol_edit;
    QCheckBox* inbound_direction_checkbox;
    QPushButton* calc_running_time_button;
    QPushButton* delete_line_button;
    QPushButton* add_line_button;

    // Station tab
    QLabel* station_list_label;
    QPushButton* add_station_button;
    QStackedWidget* station_stack;
    // Every field of the station form; disabled while no entry is shown.
    QWidget* station_fields;
    QLineEdit* station_id_edit;
    QLineEdit* station_name_edit;
    QLineEdit* station_name_kana_edit;
    QLineEdit* station_initial_edit;
    QCheckBox* major_station_checkbox;
    QCheckBox* signal_station_checkbox;
    QCheckBox* show_arrival_checkbox;
    QCheckBox* show_track_checkbox;
    QDoubleSpinBox* latitude_spin;
    QDoubleSpinBox* longitude_spin;
    QListWidget* track_list_widget;
    QPushButton* edit_track_button;
    QPushButton* add_track_button;
    QPushButton* delete_track_button;
    QGroupBox* entry_group;
    QLineEdit* station_number_edit;
    QDoubleSpinBox* kilometers_spin;
    QSpinBox* running_time_spin;
    QComboBox* inbound_main_track_combo;
    QComboBox* outbound_main_track_combo;
    QPushButton* delete_station_button;

    void _populate_line_list();
    void _populate_station_list();
    void _populate_track_list();
    void _update_station_list_item_display(QListWidgetItem* item);
    void _update_station_list_label();
    void _on_line_selected();
    void _on_station_selected();
    void _set_line_editing_enabled(bool enabled);
    void _set_station_editing_enabled(bool enabled);

    void _on_line_name_changed(const QString& text);
    void _on_line_type_changed(int row);
    void _on_line_symbol_changed(const QString& text);
    void _on_inbound_direction_changed(bool checked);
    void _on_line_color_changed(const QString& color);
    void _on_station_initial_editing_finished();

    void _on_add_line();
    void _on_add_station();
    void _on_add_track();
    void _on_edit_track();
    void _on_lines_reordered();
    void _on_stations_reordered();
    void _on_tracks_reordered();
    void _import_lines_from_project(const QuorelProject& imported_project, const std::vector<std::string>& line_ids);
    void _on_delete_line();
    void _on_delete_station();
    void _on_delete_track();
    void _on_calc_running_time();

private:
    QWidget* build_line_tab();
    QWidget* build_station_tab();
    QWidget* build_station_form();
    void connect_writers();

    Json* selected_line();
    // The shown entry, found again by its index at the fill, else by its id.
    Json* shown_entry();
    Json* shown_station();
    // Writes one field of the shown station / entry and reports the change.
    void write_station_field(const char* key, Json value);
    void write_entry_field(const char* key, Json value);
    void render_selected_line_row();
    void fill_main_track_combos(const Json* station, const Json& entry);
    void select_station_row(int row);
    void select_track(const QString& track_id);
    void mark_modified();

    QuorelProject& m_project;
    std::optional<std::string> m_line_id;
    std::optional<std::string> m_entry_id;
    int m_entry_index = -1;
    std::string m_station_id;
    bool m_station_shown = false;
};
