#pragma once

#include <functional>

#include <QDialog>
#include <QGroupBox>

#include "core/json.h"
#include "dialogs/unset_date_edit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QuorelProject;

// The timetable revision date: 1901-01-01 to 2200-12-31, the earliest shown as
// "未設定". Its pop-up, opened on an unset date, shows today selected without
// choosing it: only the user's pick sets the date.
class RevisionDateEdit : public UnsetDateEdit {
    Q_OBJECT
public:
    explicit RevisionDateEdit(QWidget* parent = nullptr);

protected:
    void on_popup_opened_unset() override;
};

// One publisher of the project: the box "作成者{index}" with its name and address.
class PublisherItemWidget : public QGroupBox {
    Q_OBJECT
public:
    PublisherItemWidget(int index, const QString& name, const QString& url,
                        std::function<void(PublisherItemWidget*)> on_delete, QWidget* parent = nullptr);

    void update_index(int index);
    // {publisher_name, publisher_url}: the name as typed, the address trimmed or null.
    Json get_publisher_data() const;

    QLineEdit* name_edit = nullptr;
    QLineEdit* url_edit = nullptr;
    QPushButton* delete_button = nullptr;

private:
    std::function<void(PublisherItemWidget*)> m_on_delete;
};

// The project's metadata and publishers. The fields hold copies; only OK
// writes them into the document.
class ProjectPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    ProjectPropertiesDialog(QWidget* parent, QuorelProject& project);

    QTabWidget* tab_widget = nullptr;
    QLineEdit* railroad_id_edit = nullptr;
    QLabel* id_warning_label = nullptr;
    QLineEdit* railroad_name_edit = nullptr;
    RevisionDateEdit* revision_date_edit = nullptr;
    QPushButton* clear_date_button = nullptr;
    QComboBox* timezone_combo = nullptr;
    QPlainTextEdit* description_edit = nullptr;
    QPlainTextEdit* license_edit = nullptr;
    QListWidget* publisher_list = nullptr;
    QPushButton* add_publisher_button = nullptr;
    QPushButton* ok_button = nullptr;
    // The tab last shown that the id check let through.
    int _current_tab_index = 0;

    bool _validate_railroad_id();
    void _on_tab_changed(int index);
    void _on_ok_clicked();
    void _populate_timezones();
    PublisherItemWidget* publisher_at(int row) const;

private:
    QWidget* build_basic_tab();
    QWidget* build_publisher_tab();
    void add_publisher(const QString& name, const QString& url);
    void remove_publisher(PublisherItemWidget* widget);
    void renumber_publishers();

    QuorelProject& m_project;
};
