#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "core/json.h"

class HistoryManager;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QuorelProject;

// A train that the assignment dialog may list, with what its row shows. It
// names the train by ids only: OK looks the train up again.
struct AssignmentCandidate {
    std::string route_id;
    std::string direction_key;  // "inbound_trains" or "outbound_trains"
    std::string train_id;
    QString train_number;
    std::string train_type_id;  // empty without a type
    std::string first_station_id;
    std::string last_station_id;
    long long first_dep = 0;
    long long last_arr = 0;
    QString first_time_hhmm;
    QString last_time_hhmm;
    // The diagram train works some operation already.
    bool assigned = false;
    // The row's rich text, user text escaped.
    QString row_html;
};

// Assigns a train of the timetable to the operation of a timeline row, at a
// coupling position the user picks when the train runs with other sets
// already, as one undo step.
class AddTrainToOperationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MAX_LISTED = 50;

    AddTrainToOperationDialog(QWidget* parent, QuorelProject* project, std::string diagram_id,
                              std::string target_op_id, int start_m = 0,
                              std::optional<std::string> prev_last_station_id = std::nullopt,
                              HistoryManager* history_manager = nullptr);

    // What the list shows for the current filter and box: the prepared trains
    // filtered, at most MAX_LISTED, preceding station first, then by time.
    std::vector<AssignmentCandidate> _collect_candidate_trains() const;
    // Reads the diagram's trains into `prepared`; the constructor runs it.
    void _prepare_candidates();
    void _refresh_train_list();
    void _on_ok_clicked();

    QLineEdit* txt_search = nullptr;
    QListWidget* list_trains = nullptr;
    QCheckBox* chk_show_assigned = nullptr;
    QCheckBox* chk_reversed = nullptr;
    QPushButton* btn_ok = nullptr;

    // Every train of the diagram that may ever be listed, read once at
    // opening and already in list order; the filter and the box only pick.
    std::vector<AssignmentCandidate> prepared;

private:
    AssignmentCandidate read_candidate(const std::string& route_id, const std::string& direction_key,
                                       const std::string& train_id, const Json& d_train, const Json& m_train) const;

    QuorelProject* m_project;
    const std::string m_diagram_id;
    const std::string m_target_op_id;
    const int m_start_m;
    const std::optional<std::string> m_prev_last_station_id;
    HistoryManager* m_history_manager;
};

// Asks at which place of a formation an operation's set is coupled: a button
// before the first set, between each two and after the last. It changes nothing.
class SelectCouplingPositionDialog : public QDialog {
    Q_OBJECT
public:
    SelectCouplingPositionDialog(QWidget* parent, const QuorelProject* project, const std::string& diagram_id,
                                 const Json& operations_list);

    std::optional<int> get_selected_index() const { return m_selected; }

    // "ここに追加" for positions 0 to the list's length, in order.
    std::vector<QPushButton*> position_buttons;

private:
    std::optional<int> m_selected;
};

namespace assignment {

// A stop's time as a row shows it: "HH:MM" of its first two parts, "--:--"
// for no time, the first five characters of a text that does not read.
QString _format_time_hhmm(const Json* time);

// The label of a formation entry: the operation's number (its id when the
// record or the number is missing), then "(6両)", or "(?両)" without a car count.
QString coupling_label(const QuorelProject* project, const std::string& diagram_id, const Json& entry);

} // namespace assignment
