#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/json.h"

class HistoryManager;
class HourSpinBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QuorelProject;
class RolloverMinuteSpinBox;

// One station entry of a route's travel sequence.
struct DeadheadStationChoice {
    std::string station_entry_id;
    std::string station_id;
    QString station_name;
    QString line_name;
    std::string segment_id;
    Json track_id;  // the entry's main track for the way the segment runs its line, or null
    int seq_idx = 0;
    QString display_name;  // "東駅(本線)"
    bool segment_first = false;
    bool segment_last = false;
};

// Adds a deadhead train that the timetable lacks, with two stops, to the
// operation of a timeline row, as one undo step.
class AddDeadheadDialog : public QDialog {
    Q_OBJECT
public:
    AddDeadheadDialog(QWidget* parent, QuorelProject* project, std::string diagram_id, std::string operation_id,
                      int default_start_m = 0, int default_end_m = 0, HistoryManager* history_manager = nullptr);

    // The travel sequence of a route in a direction, a junction's station
    // twice (last of one segment, first of the next).
    std::vector<DeadheadStationChoice> _get_stations_for_route_direction(const std::string& route_id,
                                                                         const std::string& direction) const;
    // "inbound" while "上り" is chosen, else "outbound".
    std::string direction() const;

    QLineEdit* txt_train_number = nullptr;
    QComboBox* combo_train_type = nullptr;
    QComboBox* combo_route = nullptr;
    QRadioButton* radio_outbound = nullptr;
    QRadioButton* radio_inbound = nullptr;
    QComboBox* combo_start_station = nullptr;
    HourSpinBox* spin_start_hour = nullptr;
    RolloverMinuteSpinBox* spin_start_min = nullptr;
    QComboBox* combo_end_station = nullptr;
    HourSpinBox* spin_end_hour = nullptr;
    RolloverMinuteSpinBox* spin_end_min = nullptr;
    QCheckBox* chk_reversed = nullptr;

    // What the two station combos list: a segment's last entry cannot be a
    // first station (the grid keeps no departure there), nor its first entry
    // a last station (no arrival there).
    std::vector<DeadheadStationChoice> start_choices;
    std::vector<DeadheadStationChoice> end_choices;

    void _on_ok_clicked();

private:
    void _init_data(int default_start_m, int default_end_m);
    void _on_route_or_dir_changed();

    QuorelProject* m_project;
    const std::string m_diagram_id;
    const std::string m_operation_id;
    HistoryManager* m_history_manager;
};
