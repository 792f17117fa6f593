#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/json.h"
#include "core/json_util.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;
class QuorelProject;

// A line's classification: the code stored in `line_type` and the label shown.
struct LineType {
    const char* code;
    const char* label;
};

inline constexpr std::array<LineType, 8> LINE_TYPES = {{
    {"rail", "普通鉄道"},
    {"metro", "地下鉄"},
    {"high_speed_rail", "高速鉄道"},
    {"tram", "路面電車・ライトレール"},
    {"agt", "新交通システム"},
    {"monorail", "モノレール"},
    {"funicular", "ケーブルカー"},
    {"bus", "バス・DMV"},
}};

using jsonutil::first_characters;

// A new line, or lines taken over from another project file. Writes nothing
// into the project; the editor reads the fields after acceptance.
class AddLineDialog : public QDialog {
    Q_OBJECT
public:
    AddLineDialog(QWidget* parent, const QuorelProject& project);

    // The ids of the import check boxes that are ticked and enabled, in the
    // other project's line order.
    std::vector<std::string> get_checked_import_line_ids() const;

    void accept() override;
    void _on_select_file();

    QRadioButton* new_line_radio;
    QRadioButton* import_radio;
    QStackedWidget* page_stack;
    QLineEdit* id_edit;
    QLabel* warning_label;
    QLineEdit* name_edit;
    QPushButton* select_file_button;
    QPushButton* ok_button;
    QPushButton* cancel_button;
    // One per line of the loaded project; the line id is the property "line_id".
    std::vector<QCheckBox*> import_checkboxes;
    // The last project read successfully; the editor takes it over after acceptance.
    std::unique_ptr<QuorelProject> _imported_project;

private:
    void show_import_lines();

    std::set<std::string> m_line_ids;
    QVBoxLayout* m_import_list;
};

// A station to append to the current line: a new one, or one the project
// already has.
class AddStationDialog : public QDialog {
    Q_OBJECT
public:
    AddStationDialog(QWidget* parent, const QuorelProject& project);

    // The Hepburn romanisation of a hiragana reading, in lower-case letters
    // without long-vowel marks; everything that is not kana of the table is dropped.
    static QString _hiragana_to_hepburn(const QString& text);

    void accept() override;

    QRadioButton* new_station_radio;
    QRadioButton* existing_station_radio;
    QStackedWidget* page_stack;
    QCheckBox* auto_id_checkbox;
    QLineEdit* station_id_edit;
    QLabel* warning_label;
    QLineEdit* station_name_edit;
    QLineEdit* station_name_kana_edit;
    QCheckBox* auto_track_checkbox;
    QWidget* track_row;
    QSpinBox* track_start_spin;
    QSpinBox* track_end_spin;
    QLineEdit* track_suffix_edit;
    QComboBox* line_combo;
    QComboBox* station_combo;
    QPushButton* add_button;
    QPushButton* cancel_button;

private:
    void fill_station_combo();
    void on_auto_id_toggled(bool on);

    const QuorelProject& m_project;
    std::set<std::string> m_station_ids;
};

// A new track of one station.
class AddTrackDialog : public QDialog {
    Q_OBJECT
public:
    // The station record is read here only: its track ids are kept.
    AddTrackDialog(QWidget* parent, const Json& station);

    void accept() override;

    QLineEdit* id_edit;
    QLabel* warning_label;
    QLineEdit* number_edit;
    QLineEdit* short_number_edit;
    QPushButton* add_button;
    QPushButton* cancel_button;

private:
    void on_id_changed(const QString& text);

    std::set<std::string> m_track_ids;
    bool m_name_edited = false;
    bool m_short_name_edited = false;
};

// The name and short name of an existing track.
class EditTrackDialog : public QDialog {
    Q_OBJECT
public:
    EditTrackDialog(QWidget* parent, const QString& track_id, const QString& track_name,
                    const QString& track_short_name);

    void accept() override;

    QLineEdit* id_edit;
    QLineEdit* number_edit;
    QLineEdit* short_number_edit;
    QPushButton* ok_button;
    QPushButton* cancel_button;
};
