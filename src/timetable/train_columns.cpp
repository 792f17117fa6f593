#include "timetable/dialogs.h"

// The train column operations of the grid's menu. They come with the
// clipboard; until then each leaves the grid as it is.

void add_empty_trains(TimetableModel&, const std::vector<int>&, const QString&) {}

void delete_trains(QWidget*, TimetableModel&, const std::vector<int>&) {}

void split_train_at_cell(QWidget*, TimetableModel&, const QModelIndex&) {}

void duplicate_trains(TimetableModel&, const std::vector<int>&, int, bool, int, int, std::optional<int>) {}

DuplicateTrainWithConditionsDialog::DuplicateTrainWithConditionsDialog(QWidget* parent) : QDialog(parent) {}

int DuplicateTrainWithConditionsDialog::get_offset_minutes() const {
    return 0;
}

bool DuplicateTrainWithConditionsDialog::should_duplicate_subsequent() const {
    return false;
}

int DuplicateTrainWithConditionsDialog::get_train_num_increment() const {
    return 0;
}

int DuplicateTrainWithConditionsDialog::get_named_num_increment() const {
    return 0;
}

bool DuplicateTrainWithConditionsDialog::is_repeat_until_enabled() const {
    return false;
}

int DuplicateTrainWithConditionsDialog::get_repeat_until_time_seconds() const {
    return 0;
}
