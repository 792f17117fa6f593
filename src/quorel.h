#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "common/project_window.h"
#include "core/project.h"

class AppSettings;
class DiagramHeaderView;
class DiagramStationView;
class DiagramView;
class HistoryManager;
class ProjectFileWriter;
class QAction;
class QApplication;
class QCoreApplication;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QModelIndex;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTabBar;
class QTimer;
class QTranslator;
struct RenderedTrain;
class TimelineHeaderView;
class TimelineView;
class TimetableDelegate;
class TimetableModel;
class TimetableView;

// The program's only top-level window: the sidebar with the route and diagram
// lists beside the four tabs (outbound and inbound grid, train diagram,
// vehicle-operation timeline), the menus, and the project as a file (open,
// save, title, automatic backup, closing).
class MainWindow : public QMainWindow, public ProjectWindow {
    Q_OBJECT
public:
    // `filepath` empty: a project without a file yet.
    explicit MainWindow(std::unique_ptr<QuorelProject> project, const QString& filepath = QString(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- the document and its file
    std::unique_ptr<QuorelProject> project;
    QString filepath;
    bool is_modified = false;
    HistoryManager* history_manager = nullptr;
    std::unique_ptr<AppSettings> app_settings;
    bool has_modified_since_last_autobackup = false;
    QTimer* autobackup_timer = nullptr;
    QTimer* timeline_update_timer = nullptr;
    // The backup beside `filepath` could not be read when the file was opened
    // and the person was told it is kept: neither the backup tick nor closing
    // touches it. A save of the project removes it as any save does.
    bool keeps_unreadable_backup = false;
    // Compresses and writes saves and backups on a worker thread, one at a time.
    ProjectFileWriter* file_writer = nullptr;
    // Edits reported so far (set_modified(true) calls): a write during which
    // this moved leaves the project modified and the backup armed.
    quint64 edit_count = 0;
    // The last successful _save_project_to_path saw an edit while it wrote.
    bool edited_while_saving = false;
    // Returns once no file is being written, painting meanwhile.
    void wait_for_file_write();

    // --- grid, charts and timeline
    TimetableModel* timetable_model = nullptr;
    TimetableView* timetable_view = nullptr;
    TimetableDelegate* timetable_delegate = nullptr;
    DiagramHeaderView* diagram_header_view = nullptr;
    DiagramStationView* diagram_station_view = nullptr;
    DiagramView* diagram_view = nullptr;
    TimelineHeaderView* timeline_header_view = nullptr;
    TimelineView* timeline_view = nullptr;

    // --- actions and menus
    QAction* undo_action = nullptr;
    QAction* redo_action = nullptr;
    QAction* auto_fill_action = nullptr;
    QAction* adjust_later_action = nullptr;
    QMenu* recent_files_menu = nullptr;

    // --- sidebar
    QPushButton* btn_lines = nullptr;
    QPushButton* btn_types = nullptr;
    QPushButton* btn_edit_routes = nullptr;
    QPushButton* btn_edit_diagrams = nullptr;
    QListWidget* route_list_widget = nullptr;
    QListWidget* diagram_list_widget = nullptr;

    // --- pages
    QStackedWidget* right_stack = nullptr;
    QWidget* timetable_page = nullptr;
    QWidget* placeholder_page = nullptr;
    QTabBar* main_tab_bar = nullptr;
    QStackedWidget* timetable_content_stack = nullptr;

    // grid page
    QWidget* timetable_table_container = nullptr;
    QWidget* timetable_search_bar = nullptr;
    QPushButton* btn_undo = nullptr;
    QPushButton* btn_redo = nullptr;
    QLineEdit* train_search_edit = nullptr;
    QLabel* train_search_label = nullptr;
    QPushButton* btn_search_prev = nullptr;
    QPushButton* btn_search_next = nullptr;

    // train diagram page
    QWidget* diagram_area_widget = nullptr;
    QWidget* diagram_header_widget = nullptr;
    QComboBox* diagram_line_combo = nullptr;
    QComboBox* diagram_type_combo = nullptr;
    QComboBox* diagram_width_combo = nullptr;
    QComboBox* diagram_height_combo = nullptr;
    QLineEdit* diag_search_edit = nullptr;
    QLabel* diag_search_label = nullptr;
    QPushButton* btn_diag_search_prev = nullptr;
    QPushButton* btn_diag_search_next = nullptr;

    // timeline page
    QWidget* operation_area_widget = nullptr;
    QWidget* op_control_bar = nullptr;
    QComboBox* op_group_combo = nullptr;
    QPushButton* btn_edit_operations = nullptr;
    QComboBox* timeline_width_combo = nullptr;
    QListWidget* op_list_widget = nullptr;

    // --- the project as a file
    void set_modified(bool modified) override;
    TimetableModel* shown_timetable_model() override { return timetable_model; }
    void _update_window_title();
    // The backup path of `path`, or of `filepath` when `path` is empty; empty
    // when neither is set.
    QString _get_autobackup_path(const QString& path = QString()) const;
    void _delete_autobackup_file(const QString& path = QString());
    void _update_autobackup_timer();
    void _on_autobackup_timer();
    void _update_recent_files_menu();
    void _open_recent_file(const QString& path);
    void _on_new_project();
    void _on_open_project();
    void _on_save_project();
    void _on_save_as_project();
    bool _save_project_to_path(const QString& path);
    // True when the file was loaded into this window.
    bool _load_project_in_current_window(const QString& path);
    void _on_import_csv();
    void _on_export_csv();
    // Starts another instance of the program on `path` (none for an empty text).
    void _start_new_instance(const QString& path = QString());

    // --- menus, undo and redo, editing switches
    void _init_menu_bar();
    void _update_undo_redo_actions();
    void _on_undo();
    void _on_redo();
    void _on_auto_fill_triggered(bool checked);
    void _on_adjust_later_triggered(bool checked);
    void _on_open_manual();

    // --- dialog launchers
    void _on_edit_lines_stations();
    void _on_edit_train_types();
    void _on_edit_routes();
    void _on_edit_diagrams();
    void _on_project_properties();
    void _on_preferences();
    void _on_about();

    // --- sidebar and refresh hub
    void _populate_route_list();
    void _populate_diagram_list();
    void _on_routes_reordered();
    void _on_diagrams_reordered();
    void _on_diagram_selected_in_main_window();
    void _on_timetable_settings_changed(bool reset_scroll_pos = true) override;
    // Id (item data) of a list's current item, or none.
    static std::optional<std::string> current_item_id(const QListWidget* list);

    // --- train diagram tab
    void _update_diagram_line_combo();
    void _update_diagram_type_combo();
    void _on_diagram_line_combo_changed(int index);
    void _on_diagram_type_combo_changed(int index);
    double _get_timeline_scale_x() const;
    double _get_diagram_scale_x() const;
    double _get_diagram_scale_y() const;
    void _on_timeline_width_changed(int index);
    void _on_diagram_width_changed(int index);
    void _on_diagram_height_changed(int index);
    // Asks for a redraw of the train diagram at the next turn of the event
    // loop; requests until then are served by one redraw, which resets the
    // scroll when any of them asked for it.
    void _update_diagram_view(bool reset_scroll_pos = false);

    // --- train searches (grid and train diagram)
    std::vector<int> _get_matching_train_columns(const QString& query) const;
    void _update_train_search_state(bool auto_select_first = false);
    void _select_train_column(int col);
    void _on_train_search_text_changed(const QString& text);
    void _on_timetable_cell_current_changed(const QModelIndex& current, const QModelIndex& previous);
    void _on_search_next_clicked();
    void _on_search_prev_clicked();
    void _update_diagram_search_state();
    void _select_diagram_train(const RenderedTrain* train, const QString& query, bool scroll = true);
    void _on_diag_search_text_changed(const QString& text);
    void _on_diag_search_next_clicked();
    void _on_diag_search_prev_clicked();

    // --- operation tab
    void _update_op_group_combo() override;
    void _on_operation_group_changed(int index);
    void _update_op_list_widget();
    // The timeline is rebuilt once per turn of the event loop, however many
    // triggers asked for it; then the ruler margin follows.
    void _schedule_timeline_update();
    // The group chosen in the group combo, or none.
    std::optional<std::string> shown_operation_group_id() const;
    void _update_timeline_now();
    void _sync_op_list_viewport_margin();
    void _on_edit_operations_clicked();
    void _open_operation_editor(const std::string& diagram_id, const std::optional<std::string>& group_id = std::nullopt,
                                const std::optional<std::string>& op_id = std::nullopt);
    void _open_operation_preview(const std::string& diagram_id, const std::string& operation_id,
                                 const std::string& group_id);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build_sidebar();
    QWidget* build_timetable_page();
    QWidget* build_grid_page();
    QWidget* build_operation_area();
    QWidget* build_diagram_area();
    QWidget* build_placeholder_page();
    // The search edits and buttons, the grid's reset and current cell.
    void connect_searches();
    // Next (forward) or previous match of a search, wrapping around.
    void step_train_search(bool forward);
    void step_diagram_search(bool forward);
    QWidget* make_operation_row(const Json& operation, const std::string& diagram_id, const std::string& operation_id,
                                const std::string& group_id);
    void select_first_rows();
    // Runs the editor of the records listed in `list` (given the id of the
    // list's first selected item, or none), refills the list with `populate`,
    // makes row 0 current when nothing is selected, and runs the hub.
    void edit_listed_records(QListWidget* list, void (MainWindow::*populate)(),
                             const std::function<void(const std::optional<std::string>&)>& run_editor);
    // After a successful undo or redo (`done`) or a failed one.
    void after_undo_or_redo(bool done);
    // The hub, then the train diagram and the timeline when they are not shown:
    // for when the document changed under every page at once.
    void refresh_every_page(bool reset_scroll_pos);
    // Closing is allowed: the backup goes and the window keeps its geometry.
    void finish_close();

    // The write the worker is doing for this window.
    struct RunningWrite {
        enum class Kind { Save, Backup } kind;
        quint64 edit_count;  // when it started
        bool done = false;
        bool ok = false;
        QString error_text;
    };
    std::optional<RunningWrite> running_write;
    void on_file_written(const QString& path, bool ok, const QString& error_text);
    int write_waits = 0;
    bool close_after_write = false;
    bool in_close_event = false;
    // The redraw itself, from the project and the controls as they are now.
    void run_diagram_redraw();

    bool m_diagram_redraw_pending = false;
    bool m_diagram_reset_pending = false;
    // Where the chart was scrolled before an empty chart (a route without
    // stations) pulled the scroll bar to 0:00; the next real chart returns there.
    std::optional<int> m_diagram_x_before_empty;
};

// --- start-up

// The project that the program starts with, and where it came from.
struct StartupProject {
    std::unique_ptr<QuorelProject> project;
    QString filepath;       // the project file's own path, also when its backup was loaded
    bool restored = false;  // the data came from the automatic backup
    // The backup was to be restored but could not be read; it was left on disk.
    bool unreadable_backup = false;
};

// Loads Qt's own Japanese texts (standard buttons, file dialogs) and installs
// them in `app`; null when the translation is not installed on the system.
QTranslator* install_qt_translation(QCoreApplication& app);

// Qt's Japanese texts, resources, icon, style, style sheet and real message
// boxes for the application.
void configure_application(QApplication& app);

// The project named by the first command-line argument after the program's
// name (none: an empty project), offering its automatic backup when one lies
// beside it. Failures are shown and give an empty project without file.
StartupProject load_startup_project(const QStringList& arguments);

// The window for the start-up project: marked modified when the data came
// from the backup, and keeping a backup that could not be read.
std::unique_ptr<MainWindow> create_main_window(StartupProject start);

// Asks whether the automatic backup beside a project file is to be restored.
bool ask_restore_backup(QWidget* parent);

// How a failure to read the project file itself is shown: the failure's own
// text (empty when it has none), and whether the file does not exist.
using LoadFailureReporter = std::function<void(const QString& error_text, bool not_found)>;

// Loads `path`, or its automatic backup when one exists and the person wants
// it restored. A backup that cannot be read (a newer schema version included)
// is reported as such and left on disk, and the file itself is loaded instead. Returns no project when the file
// could not be loaded (after `report_failure`, or after the loader's own message
// for a file of a newer schema version).
StartupProject load_project_offering_backup(const QString& path, QWidget* parent,
                                            const LoadFailureReporter& report_failure);

// True when both paths name the same file.
bool is_same_file(const QString& a, const QString& b);
