#pragma once

#include <string>

#include <QDialog>

#include "core/json.h"

class ColorPickerWidget;
class LineSampleWidget;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QuorelProject;

// Removes the train type; every master train of every route that had it is
// left without a type.
void delete_train_type(QuorelProject& project, const std::string& train_type_id);

// The type's name, followed by a space and its nickname when it has one.
QString train_type_display_name(const Json& train_type);

// The list of train types with the form of the selected one. Every change is
// written into the document at once and marks the project modified.
class TrainTypeEditorDialog : public QDialog {
    Q_OBJECT
public:
    TrainTypeEditorDialog(QWidget* parent, QuorelProject& project);

    QListWidget* train_type_list_widget = nullptr;
    QStackedWidget* stack = nullptr;
    QWidget* editor_page = nullptr;
    QWidget* placeholder_page = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* nickname_edit = nullptr;
    QLineEdit* short_name_edit = nullptr;
    QCheckBox* in_service_check = nullptr;
    ColorPickerWidget* main_color_picker = nullptr;
    ColorPickerWidget* background_color_picker = nullptr;
    QComboBox* weight_combo = nullptr;
    QComboBox* style_combo = nullptr;
    LineSampleWidget* line_sample = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* delete_button = nullptr;

    void _populate_list();
    void _on_train_type_selected();
    void _on_train_type_form_changed();
    void _on_add_train_type();
    void _on_copy_train_type();
    void _on_delete_train_type();
    void _update_line_sample();

private:
    QWidget* build_form();
    // The selected type's record, or null when none is selected or it is gone.
    Json* selected_type();
    std::string selected_id() const;
    void select_id(const std::string& id);
    void update_row_text(const std::string& id);
    std::string new_type_id() const;
    void on_rows_moved();
    void on_main_color(const QString& color);
    void on_background_color(const QString& color);

    QuorelProject& m_project;
};

// The form that asks for the names of a new train type.
class AddTrainTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddTrainTypeDialog(QWidget* parent = nullptr);

    QLineEdit* name_edit = nullptr;
    QLineEdit* nickname_edit = nullptr;
    QLineEdit* short_name_edit = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* cancel_button = nullptr;

private:
    void on_add();
};
