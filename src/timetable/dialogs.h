#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>
#include <QListWidget>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/json.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;
class QuorelProject;
class TimetableModel;

// --- One train as a row of the pickers --------------------------------------

// A train shown as one row of the train picker and on the buttons of the
// subsequent-train dialog: its number, its type and where it first departs.
struct TrainRowText {
    // Rich text; every user text in it is escaped.
    QString markup;
    // Number, type text and first station, lower-cased, for the search.
    QString search_text;
};
TrainRowText train_row_text(const QuorelProject& project, const Json& m_train);

// The first stop, in stop order, that has a departure time; nullptr when none.
const Json* first_departure_stop(const Json& m_train);

// The time of the last stop, in stop order, that has any time: its arrival,
// else its departure. None when no stop has a time.
std::optional<std::string> last_stop_time(const Json& m_train);

// The grid model of a grid view (the parent of the pickers), or nullptr.
TimetableModel* grid_model_of(QWidget* view);

// --- Pickers ----------------------------------------------------------------

// The candidates from which a continuing train is picked: the saved trains of
// one diagram, route and direction, in column order.
class TrainPicker : public QDialog {
    Q_OBJECT
public:
    TrainPicker(QWidget* parent, const QuorelProject& project, const std::string& diagram_id,
                const std::string& route_id, const std::string& direction, const std::set<std::string>& excluded_ids,
                const std::optional<std::string>& current_train_id = std::nullopt,
                const std::optional<std::string>& min_departure_time = std::nullopt);

    std::optional<std::string> selected_train_id;

    QLineEdit* search_edit = nullptr;
    QListWidget* list_widget = nullptr;
    QLabel* hint_label = nullptr; // only with a minimum departure

    void filter_list(const QString& text);

private:
    void on_item_clicked(QListWidgetItem* item);
};

// A pop-up list of records, one chosen by a click: the id of its row, none for
// the first row "設定しない".
class IdListPicker : public QDialog {
    Q_OBJECT
public:
    std::optional<std::string> selected_id;
    QListWidget* list_widget = nullptr;

protected:
    IdListPicker(QWidget* parent, int row_height);
    // Rows of one fixed height: the window's height counts on it, whatever
    // the style sheet gives list rows.
    QListWidgetItem* add_row(const QString& text, const QVariant& id);
    // The window as high as its rows, at most `max_height`; `current` (may be
    // nullptr: no current row) made current and scrolled to.
    void finish(int width, int max_height, QListWidgetItem* current);

private:
    int m_row_height;
};

// The train type of a train: "設定しない" and one row per type.
class TrainTypePicker : public IdListPicker {
    Q_OBJECT
public:
    TrainTypePicker(QWidget* parent, const QuorelProject& project,
                    const std::optional<std::string>& current_id = std::nullopt);
};

// The track of a stop: "設定しない" and one row per track of the station.
class TrackPicker : public IdListPicker {
    Q_OBJECT
public:
    TrackPicker(QWidget* parent, const Json& station_data,
                const std::optional<std::string>& current_track_id = std::nullopt);
};

// The note of a train, several lines allowed.
class NotePopup : public QDialog {
    Q_OBJECT
public:
    NotePopup(QWidget* parent, const QString& initial_text);

    QString get_text() const;
    QPlainTextEdit* text_edit = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

// The diagrams a train runs in. "OK" writes the memberships of every listed
// train with one undo step through the grid model of its parent view.
class DiagramPicker : public QDialog {
    Q_OBJECT
public:
    DiagramPicker(QWidget* parent, QuorelProject& project, std::vector<std::string> train_ids,
                  std::string current_diagram_id, std::string route_id, std::string direction);

    std::vector<std::string> train_ids;
    std::string current_diagram_id;
    std::string route_id;
    std::string direction;
    // Diagram id to its box, in the diagrams' order.
    std::vector<std::pair<std::string, QCheckBox*>> checkboxes;
    QPushButton* select_all_button = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    void select_all();
    void on_ok();

private:
    QuorelProject& m_project;
};

// --- Continuing trains ------------------------------------------------------

// Edits the trains a diagram train continues into. Every action writes the
// document and records its own undo step at once; entries still without a
// train are removed when the dialog closes.
//
// Keeps ids only: the nested picker and the backup timer run while it is
// open, so records are looked up again at each action.
class SubsequentTrainDialog : public QDialog {
    Q_OBJECT
public:
    SubsequentTrainDialog(QWidget* parent, QuorelProject& project, std::string train_id, std::string diagram_id,
                          std::string route_id, std::string direction);

    QLabel* description_label = nullptr;
    QPushButton* add_button = nullptr;
    // One group box per entry, in list order.
    std::vector<QGroupBox*> entry_boxes;

    void add_entry();
    void change_route(int entry, const std::string& route_id);
    void change_direction(int entry, const std::string& direction);
    // Opens the train picker for the entry and records the pick.
    void pick_train(int entry);
    void delete_entry(int entry);

    // Removes the entries without a train; harmless when run again.
    void remove_unset_entries();
    void done(int result) override;

    // The train button of an entry (its face is a rich-text label).
    QPushButton* train_button(int entry) const;
    QLabel* train_button_label(int entry) const;
    QComboBox* route_combo(int entry) const;
    QComboBox* direction_combo(int entry) const;
    QPushButton* delete_button(int entry) const;

    // What an entry's button shows.
    QString entry_text(const Json& entry) const;

private:
    Json* d_train() const;
    Json subsequent_list() const;
    // Puts `list` into the document and records the change against `old_list`.
    void record(const Json& old_list, Json list);
    void report();
    void rebuild_entries();
    TimetableModel* model() const;

    QuorelProject& m_project;
    std::string m_train_id;
    std::string m_diagram_id;
    std::string m_route_id;
    std::string m_direction;
    QWidget* m_entries_widget = nullptr;
    QVBoxLayout* m_entries_layout = nullptr;
    // The grid model of the parent view, kept while the dialog is open.
    QPointer<TimetableModel> m_model;
};

// --- Operations -------------------------------------------------------------

class OperationPickerDialog;

// The list of a train's operations, rows reordered by dragging.
class DragDropListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DragDropListWidget(OperationPickerDialog* parent_dialog);

protected:
    void dropEvent(QDropEvent* event) override;

private:
    OperationPickerDialog* m_dialog;
};

// One operation of a train: group, operation, reversed formation, delete.
class OperationItemWidget : public QWidget {
    Q_OBJECT
public:
    OperationItemWidget(OperationPickerDialog* parent_dialog, int index_1based,
                        std::optional<std::string> operation_id = std::nullopt, bool formation_is_reversed = false);

    std::optional<std::string> operation_id;
    bool formation_is_reversed = false;

    QGroupBox* group_box = nullptr;
    QComboBox* group_combo = nullptr;
    QComboBox* operation_combo = nullptr;
    QCheckBox* reversed_check = nullptr;
    QPushButton* delete_button = nullptr;

    void set_index(int index_1based);

private:
    void fill_operations(const std::optional<std::string>& group_id);
    void on_group_changed(int row);
    void on_operation_changed(int row);
    // The first group, in the diagram's group order, that holds the operation.
    std::optional<std::string> group_of(const std::string& operation_id) const;

    OperationPickerDialog* m_dialog;
};

// Edits which vehicle operations work a train in the shown diagram. Every
// change is written at once and is its own undo step; entries without an
// operation are removed when the popup closes.
class OperationPickerDialog : public QDialog {
    Q_OBJECT
public:
    OperationPickerDialog(QWidget* parent, QuorelProject& project, std::string diagram_id, std::string route_id,
                          std::string direction, std::string train_id);

    QuorelProject& project;
    const std::string diagram_id;
    const std::string route_id;
    const std::string direction;
    const std::string train_id;

    DragDropListWidget* list_widget = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* edit_operations_button = nullptr;

    void add_item(std::optional<std::string> operation_id = std::nullopt, bool formation_is_reversed = false);
    void delete_item_widget(OperationItemWidget* widget);
    void rebuild_item_widgets();
    // A dragged entry dropped at another place: row `from` becomes row `to`,
    // recorded as one undo step.
    void move_entry(int from, int to);
    void sync_operations_to_project();
    // Removes the entries without an operation; harmless when run again.
    void remove_unset_entries();
    void done(int result) override;

    OperationItemWidget* item_widget(int row) const;
    // The diagram record, or nullptr.
    const Json* diagram() const;

private:
    Json* d_train() const;
    void open_operation_editor();
    void report();

    QPointer<TimetableModel> m_model;
};

// --- Train column operations ------------------------------------------------
// Reached from the grid's menu with the target columns. Each returns at once,
// changing nothing, at its guards, its messages and a declined question; past
// them it changes the document, records one undo step, reloads the grid and
// emits the model's dataChanged with an empty range, also when nothing changed.

// A new train id that is a key of neither map (`more_ids` when given).
std::string _generate_unique_train_id(const Json& existing_ids, const Json* more_ids = nullptr);

// As many empty trains as there are columns, as one block left of the
// leftmost column ("left") or right of the rightmost one (any other side).
void add_empty_trains(TimetableModel& model, const std::vector<int>& cols, const QString& side);
// Deletes the real trains of the columns, after asking, from the shown diagram
// or from every diagram that holds them.
void delete_trains(QWidget* parent_view, TimetableModel& model, const std::vector<int>& cols);
// Splits the train of the clicked station cell into two linked trains there.
void split_train_at_cell(QWidget* parent, TimetableModel& model, const QModelIndex& index);
// Copies the trains of the columns into the shown diagram: shifted by the
// offset, renumbered by the increments, with copies of their continuing trains,
// and repeated by the offset while the copies start no later than the limit
// (seconds from midnight).
void duplicate_trains(TimetableModel& model, const std::vector<int>& cols, int offset_minutes = 0,
                      bool duplicate_subsequent = false, int train_num_inc = 0, int named_num_inc = 0,
                      std::optional<long long> repeat_until_seconds = std::nullopt);

// The duplication's readers and writers of numbers and times.
namespace duplication {

// A stop time of two ("HH:MM") or three parts in seconds; none for anything
// else, a part that is no whole number, or one of a billion or more.
std::optional<long long> _time_to_seconds(std::string_view time_str);
// The time moved by the offset, never below 00:00:00 and not wrapped; none
// for an empty time; text that does not read as a time comes back unchanged.
std::optional<std::string> _shift_time_str(std::string_view time_str, long long offset_minutes);
// The number with its first run of decimal digits (any script) raised by
// `inc`, zero-padded to the run's length; "のコピー" appended without an
// increment or a run.
QString _format_shifted_train_number(const QString& orig_num, long long inc);

} // namespace duplication

// The conditions of a duplication, chosen for one modal run.
class DuplicateTrainWithConditionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DuplicateTrainWithConditionsDialog(QWidget* parent = nullptr);

    int get_offset_minutes() const;
    bool should_duplicate_subsequent() const;
    int get_train_num_increment() const;
    int get_named_num_increment() const;
    bool is_repeat_until_enabled() const;
    int get_repeat_until_time_seconds() const;

    QButtonGroup* btn_group = nullptr;
    // Each button with its minutes; none for "カスタム".
    std::vector<std::pair<QRadioButton*, std::optional<int>>> radio_buttons;
    QSpinBox* spin_box = nullptr;
    QCheckBox* duplicate_subs_cb = nullptr;
    QSpinBox* train_num_inc_spin = nullptr;
    QSpinBox* named_num_inc_spin = nullptr;
    QCheckBox* repeat_until_cb = nullptr;
    QSpinBox* repeat_hour_spin = nullptr;
    QSpinBox* repeat_min_spin = nullptr;
    QLabel* repeat_until_label = nullptr;
    QPushButton* ok_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

public Q_SLOTS:
    void _on_radio_toggled(int id, bool checked);
    void _on_repeat_until_toggled(bool checked);
    void _on_repeat_min_changed(int val);
    void _on_ok_clicked();
};
