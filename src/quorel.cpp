/*
 * Runs the main window of a railway timetable editor: it loads and saves a JSON project and shows
 * it as timetable grid, train diagram or operation timeline. The start-up functions turn the
 * command line into a StartupProject, from which create_main_window builds the window. Edits raise
 * edit_count through set_modified, and file writes go to one background writer whose outcome comes
 * back in on_file_written. Selections and tab changes lead to _on_timetable_settings_changed,
 * which refreshes the page shown; diagram and timeline redraws are normally put off to the next
 * turn of the event loop, so that several requests cost one redraw.
 */
#include "quorel.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QVBoxLayout>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/widgets.h"
#include "common/window_settings.h"
#include "core/history_manager.h"
#include "core/json_util.h"
#include "core/message_hooks.h"
#include "core/project_file_writer.h"
#include "core/qstring_util.h"
#include "core/settings.h"
#include "diagram/scene.h"
#include "diagram/view.h"
#include "dialogs/about.h"
#include "dialogs/diagram.h"
#include "dialogs/export_csv.h"
#include "dialogs/import_csv.h"
#include "dialogs/line_station.h"
#include "dialogs/operation.h"
#include "dialogs/preferences.h"
#include "dialogs/project_meta.h"
#include "dialogs/route.h"
#include "dialogs/train_type.h"
#include "previews/operation_detail.h"
#include "timeline/scene.h"
#include "timeline/view.h"
#include "timetable/delegate.h"
#include "timetable/model.h"
#include "timetable/view.h"
#include "version.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::text_of;

namespace {

// The open dialog takes both suffixes in this one filter. The save dialog offers the next two
// separately, and their order there decides which suffix a bare file name gets.
const QString kProjectFilter = QStringLiteral("Quorelプロジェクトファイル (*.quorel *.qrlz)");
const QString kCompressedFilter = QStringLiteral("Quorelプロジェクトファイル (*.qrlz)");
const QString kPlainFilter = QStringLiteral("非圧縮Quorelプロジェクトファイル (*.quorel)");
const QStringList kProjectSuffixes = {QStringLiteral(".qrlz"), QStringLiteral(".quorel")};

QString app_title_suffix() {
    return QStringLiteral(" - ") + QString::fromUtf8(APP_NAME) + QStringLiteral(" v") + QString::fromUtf8(APP_VERSION);
}

// The scale presets of the three scale combos: key, label, timeline width,
// diagram width (px per minute), diagram height (px per second).
struct ScalePreset {
    // Kept as the combo item's data and in the settings, so renaming a key makes a choice stored
    // under the old one fall back to the standard preset.
    const char* key;
    const char* label;
    double timeline_x;
    double diagram_x;
    // Per second, while the widths are per minute: the standard 1/3 gives a minute 60 / 3 = 20 px
    // of height against 6 px of width.
    double diagram_y;
};
constexpr ScalePreset kScalePresets[] = {
    {"narrow", "狭め", 1.0, 3.0, 1.0 / 6.0},
    {"standard", "標準", 2.0, 6.0, 1.0 / 3.0},
    {"slightly_wide", "やや広め", 3.0, 15.0, 0.5},
    {"wide", "広め", 4.0, 30.0, 1.0},
};
// An index into kScalePresets, not a key: it has to follow the "standard" row when rows are added
// or moved.
constexpr int kStandardPreset = 1;

// Looks the combo's current data up among the preset keys. A combo without a current item gives an
// empty key, which matches no row, so the callers get the standard preset and need no check of
// their own.
const ScalePreset& preset_of(const QComboBox* combo) {
    const QString key = combo->currentData().toString();
    for (const ScalePreset& preset : kScalePresets)
        if (key == QLatin1String(preset.key))
            return preset;
    return kScalePresets[kStandardPreset];
}

// Selects the stored key, or the standard preset when no item has it. Call this before
// currentIndexChanged is connected: filling changes the index, and a connected slot would save the
// setting and ask for a redraw during construction.
void fill_scale_combo(QComboBox* combo, const QString& stored_key) {
    for (const ScalePreset& preset : kScalePresets)
        combo->addItem(QString::fromUtf8(preset.label), QString::fromLatin1(preset.key));
    const int index = combo->findData(stored_key);
    combo->setCurrentIndex(index >= 0 ? index : kStandardPreset);
}

// The operation list lines its rows up with the timeline's by setting its
// viewport margins, which a list widget keeps to itself.
class TimelineOperationList : public QListWidget {
public:
    using QListWidget::QListWidget;
    using QAbstractScrollArea::setViewportMargins;
};

QPushButton* make_icon_button(const QIcon& icon, const char* style_class, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(icon);
    button->setFixedSize(30, 30);
    // The application's style sheet can select by this property. It is set before the button is
    // first shown, so the style need not be applied a second time.
    button->setProperty("class", style_class);
    return button;
}

// Flips the picture left to right, so that one image file serves both buttons of a pair. An
// unreadable path ends in an empty icon, not in an error.
QIcon mirrored_icon(const QString& path) {
    return QIcon(QPixmap::fromImage(QImage(path).mirrored(true, false)));
}

// Ties two bars both ways. The circle ends because setValue emits valueChanged only for a new
// value. Both ranges should agree: if a moves to 100 and b ends at 80, b moves to 80 and pulls a
// back to 80.
void couple_scroll_bars(QScrollBar* a, QScrollBar* b) {
    QObject::connect(a, &QScrollBar::valueChanged, b, &QScrollBar::setValue);
    QObject::connect(b, &QScrollBar::valueChanged, a, &QScrollBar::setValue);
}

// A list item's text: the record's name, or its id when the record lacks the
// key or holds null there (a name stored as null is no name either).
QString record_label(const Json& records, const std::string& id, const char* name_key) {
    const Json* record = jsonutil::find(records, id);
    const Json* name = record ? jsonutil::find(*record, name_key) : nullptr;
    // An empty name still counts as a name: the item then shows blank text and not the id.
    return name && !name->is_null() ? qs(text_of(*name)) : qs(id);
}

// "HH:MM" from a stored time, or "--:--" when it cannot be read.
QString hour_minute_text(const Json* value) {
    const QString text = value ? qs(text_of(*value)) : QString();
    // Only the first two parts are used, so "5:07:30" becomes "05:07". Text without a colon, such
    // as "507", has a single part and gives the dashes.
    const QStringList parts = text.split(u':');
    if (text.isEmpty() || parts.size() < 2)
        return QStringLiteral("--:--");
    QStringList out;
    for (int i = 0; i < 2; ++i) {
        const std::optional<long long> number = jsonutil::parse_int(parts.at(i));
        if (!number)
            return QStringLiteral("--:--");
        // Padding only widens, and nothing is wrapped at midnight: "5" becomes "05", while an hour
        // of 25 stays "25".
        out << QString::number(*number).rightJustified(2, u'0');
    }
    return out.join(u':');
}

// The place text of an operation row: the place (or "？") and its track in
// small grey type; user text escaped.
QString place_html(const Json& operation, const char* location_key, const char* track_key) {
    // Escaped before it is joined to markup, because the label that receives it shows rich text.
    // Place "A" with track "2" reads A(2), the bracket small and grey; with no place the track
    // still follows the question mark.
    QString location = qs(text_of(jsonutil::find(operation, location_key))).toHtmlEscaped();
    if (location.isEmpty())
        location = QStringLiteral("？");
    const QString track = qs(text_of(jsonutil::find(operation, track_key)));
    if (!track.isEmpty())
        location += QStringLiteral("<span style=\"font-size: 10px; color: gray;\">(%1)</span>").arg(track.toHtmlEscaped());
    return location;
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up

QTranslator* install_qt_translation(QCoreApplication& app) {
    // The application is the parent, so an installed translator lives as long as it can be asked
    // for texts. When the file cannot be loaded the object is deleted at once, null is returned
    // and Qt's texts stay as they were.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

// Sets translator, icon, style and style sheet for the whole application, so it belongs after the
// QApplication is made and before the first window or message box appears.
void configure_application(QApplication& app) {
    // The whole interface is Japanese, Qt's own buttons and dialogs too,
    // whatever the system's locale.
    install_qt_translation(app);
    init_assets();
    app.setWindowIcon(QIcon(QStringLiteral(":/assets/app_icon.ico")));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile style(QStringLiteral(":/assets/style.css"));
    // A style sheet that cannot be opened does not stop the start; the program then runs in the
    // plain Fusion look.
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QTextStream(&style).readAll());
    dialog_hooks::install_message_boxes();
}

bool ask_restore_backup(QWidget* parent) {
    dialog_hooks::QuestionRequest request;
    request.parent = parent;
    request.title = QStringLiteral("バックアップの復元確認");
    request.text = QStringLiteral("このプロジェクトファイルの自動バックアップが見つかりました。\n"
                                  "バックアップされたデータを復元しますか？");
    request.buttons = QMessageBox::Ok | QMessageBox::Cancel;
    request.default_button = QMessageBox::Ok;
    // Any answer but OK counts as no. Nothing is deleted on a no: the backup stays on disk and the
    // caller goes on to the project file itself.
    return dialog_hooks::question(request) == QMessageBox::Ok;
}

namespace {

// The text of the failure being handled (inside a catch block).
QString current_error_text() {
    // Rethrows the exception in flight to learn its type, which lets the catch-all blocks below
    // share this code. With no exception in flight the bare throw would end the program. An
    // exception not derived from std::exception gives an empty text.
    try {
        throw;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

// Tries the automatic backup first, if one exists and the person agrees, and then the file itself.
// A null project in the result means that neither could be read. The caller supplies
// report_failure because start-up and the running window word the message differently.
StartupProject load_project_offering_backup(const QString& path, QWidget* parent,
                                            const LoadFailureReporter& report_failure) {
    StartupProject result;
    // The project's own path is kept even when the data comes from the backup, so that the next
    // save goes to the project file and not into the backup.
    result.filepath = path;
    const QString backup = autobackup_path(path);
    if (QFileInfo::exists(backup) && ask_restore_backup(parent)) {
        QString error_text;
        try {
            result.project = load_project(backup);
            result.restored = true;
            return result;
        } catch (const SchemaVersionError&) {
            // The loader has shown why; the file itself may still be readable.
            error_text = QStringLiteral("新しいバージョンのアプリケーションで作成されたファイルです。");
        } catch (...) {
            error_text = current_error_text();
        }
        // The backup stays where it is, so nothing of it is lost.
        result.unreadable_backup = true;
        message_hooks::show_message(message_hooks::Icon::Critical, parent, QStringLiteral("エラー"),
                                    QStringLiteral("自動バックアップの読み込み中にエラーが発生しました:\n") + error_text +
                                        QStringLiteral("\n自動バックアップは残したまま、プロジェクトファイルを読み込みます。"
                                                       "\n自動バックアップは、プロジェクトを保存するまで行われません。"));
    }
    // Reached when there is no backup, when restoring was declined and when the backup failed to
    // load. The reporter's second argument tells a file that was not found from one that could not
    // be read. A newer schema is not reported, since the loader has already shown why.
    try {
        result.project = load_project(path);
    } catch (const SchemaVersionError&) {
        result.project.reset();
    } catch (const ProjectFileNotFoundError& error) {
        report_failure(QString::fromUtf8(error.what()), true);
    } catch (...) {
        report_failure(current_error_text(), false);
    }
    return result;
}

StartupProject load_startup_project(const QStringList& arguments) {
    // The first argument is the program itself, so fewer than two means that no file was asked for
    // and the window starts with an empty project.
    if (arguments.size() < 2) {
        StartupProject empty;
        empty.project = std::make_unique<QuorelProject>();
        return empty;
    }
    // The path outlives this start (recent files, another instance), so it
    // must not depend on the directory the program was started in.
    const QString given = arguments.at(1);
    const QString path = given.isEmpty() ? given : QFileInfo(given).absoluteFilePath();
    StartupProject result = load_project_offering_backup(path, nullptr, [&path](const QString&, bool not_found) {
        if (not_found)
            message_hooks::show_message(message_hooks::Icon::Critical, nullptr, QStringLiteral("エラー"),
                                        QStringLiteral("ファイルが見つかりません:\n") + path);
        else
            message_hooks::show_message(message_hooks::Icon::Critical, nullptr, QStringLiteral("エラー"),
                                        QStringLiteral("このファイルは破損しています"));
    });
    // A failed load starts an empty project without a path. With the path left in place, the next
    // save would write that empty project over the file that could not be read; without one,
    // saving asks for a name.
    if (!result.project) {
        result.project = std::make_unique<QuorelProject>();
        result.filepath.clear();
        result.restored = false;
        result.unreadable_backup = false;
    }
    return result;
}

// Moves the project out of start into the window. A restored project is marked modified because
// the file on disk does not hold what the window shows, so closing asks whether to save it.
std::unique_ptr<MainWindow> create_main_window(StartupProject start) {
    auto window = std::make_unique<MainWindow>(std::move(start.project), start.filepath);
    if (start.restored)
        window->set_modified(true);
    window->keeps_unreadable_backup = start.unreadable_backup;
    return window;
}

// Compares the resolved paths first, so that a symbolic link and its target count as one file. An
// empty path, as a new project has, equals nothing, not even another empty path.
bool is_same_file(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString canonical_a = first.canonicalFilePath();
    const QString canonical_b = second.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist. Then the absolute paths decide,
    // which treats a link and its target as different.
    if (!canonical_a.isEmpty() && !canonical_b.isEmpty())
        return canonical_a == canonical_b;
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// ---------------------------------------------------------------------------
// Construction

MainWindow::MainWindow(std::unique_ptr<QuorelProject> project_in, const QString& filepath_in, QWidget* parent)
    : QMainWindow(parent), project(std::move(project_in)), filepath(filepath_in) {
    // The methods dereference project without a check, so a null one is replaced by an empty
    // project before anything else is built.
    if (!project)
        project = std::make_unique<QuorelProject>();
    is_modified = false;
    // Needed before the menu bar, which connects to its historyChanged signal, and before the
    // model and the timeline scene, which are handed the pointer.
    history_manager = new HistoryManager(this);
    // Read by nearly all that follows: the backup timer, the window geometry, the check marks of
    // the edit menu and the scale combos.
    app_settings = std::make_unique<AppSettings>();
    has_modified_since_last_autobackup = false;

    autobackup_timer = new QTimer(this);
    connect(autobackup_timer, &QTimer::timeout, this, &MainWindow::_on_autobackup_timer);
    _update_autobackup_timer();
    timeline_update_timer = new QTimer(this);
    // With an interval of zero the timer fires once the events at hand are done. A start before
    // then only restarts it, so a burst of requests leads to one timeline rebuild.
    timeline_update_timer->setSingleShot(true);
    timeline_update_timer->setInterval(0);
    connect(timeline_update_timer, &QTimer::timeout, this, &MainWindow::_update_timeline_now);
    file_writer = new ProjectFileWriter(this);
    // This connection comes before the one wait_for_file_write makes for its event loop. Slots run
    // in the order of connection, so the outcome is recorded before a waiting save reads it.
    connect(file_writer, &ProjectFileWriter::finished, this, &MainWindow::on_file_written);

    _update_window_title();

    resize(1200, 700);
    load_window_settings(*app_settings, *this);

    _init_menu_bar();

    auto* central = new QWidget(this);
    auto* central_layout = new QHBoxLayout(central);
    central_layout->setContentsMargins(0, 0, 0, 0);
    central_layout->setSpacing(0);
    central_layout->addWidget(build_sidebar());
    right_stack = new QStackedWidget(central);
    central_layout->addWidget(right_stack, 1);
    setCentralWidget(central);

    timetable_page = build_timetable_page();

    timetable_model = new TimetableModel(project.get(), history_manager, this);
    // The menu bar has to exist by now: its check marks, set from the settings, are where the
    // model gets both switches.
    timetable_model->set_auto_fill_enabled(auto_fill_action->isChecked());
    timetable_model->set_adjust_later_enabled(adjust_later_action->isChecked());
    // Each change the model reports raises edit_count through set_modified, which is how an edit
    // that arrives during a save is noticed.
    connect(timetable_model, &QAbstractItemModel::dataChanged, this, [this] { set_modified(true); });
    connect(timetable_model, &TimetableModel::trainsReordered, this, [this] { set_modified(true); });

    // Made before build_grid_page, which puts it into a layout. The layout gives it a parent, so
    // it is deleted together with the central widget.
    timetable_view = new TimetableView();
    timetable_view->setModel(timetable_model);
    timetable_view->setVerticalHeader(new TimetableVerticalHeader(timetable_view));
    timetable_delegate = new TimetableDelegate(timetable_view);
    timetable_view->setItemDelegate(timetable_delegate);

    QWidget* grid_page = build_grid_page();
    QWidget* operation_area = build_operation_area();
    QWidget* diagram_area = build_diagram_area();

    // The order fixes the page numbers the refresh hub uses: 0 grid, 1 train diagram, 2
    // operations. They differ from the tab numbers, because the outbound and inbound tabs share
    // the grid.
    timetable_content_stack->addWidget(grid_page);
    timetable_content_stack->addWidget(diagram_area);
    timetable_content_stack->addWidget(operation_area);
    // Page 0 holds the tabs and page 1 the hint; _on_timetable_settings_changed switches between
    // them by these numbers.
    right_stack->addWidget(timetable_page);
    right_stack->addWidget(build_placeholder_page());
    connect_searches();

    // The lists are filled only now that every page is built. Selecting a row emits
    // itemSelectionChanged, which runs the refresh hub, and the hub touches the model and all the
    // views.
    _populate_route_list();
    _populate_diagram_list();
    select_first_rows();
    _on_timetable_settings_changed(true);
}

MainWindow::~MainWindow() {
    // A file being written is finished, not cut short.
    file_writer->wait();
    // The views and the model refer to the document; they go before it does.
    delete takeCentralWidget();
    delete timetable_model;
    // A late call of the refresh hub now returns at its first check, before it could reach the
    // views deleted above.
    timetable_model = nullptr;
}

QWidget* MainWindow::build_sidebar() {
    auto* sidebar = new QWidget();
    sidebar->setObjectName(QStringLiteral("sidebar"));
    // Asks Qt to draw the background from the style sheet, which the style sheet can address by
    // the object name set above.
    sidebar->setAttribute(Qt::WA_StyledBackground, true);
    sidebar->setFixedWidth(240);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto make_sidebar_button = [sidebar](const QString& text, const QString& icon) {
        auto* button = new QPushButton(text, sidebar);
        button->setFixedHeight(50);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(30, 30));
        button->setProperty("class", "sidebar_button");
        return button;
    };
    btn_lines = make_sidebar_button(QStringLiteral("路線・駅情報"), QStringLiteral(":/assets/line.png"));
    connect(btn_lines, &QPushButton::clicked, this, &MainWindow::_on_edit_lines_stations);
    layout->addWidget(btn_lines);
    btn_types = make_sidebar_button(QStringLiteral("種別情報"), QStringLiteral(":/assets/train_type.png"));
    connect(btn_types, &QPushButton::clicked, this, &MainWindow::_on_edit_train_types);
    layout->addWidget(btn_types);

    // Builds one heading, edit button and list. The last two parameters are references to the
    // member pointers, so the members are set when the call returns and the connections below can
    // use them.
    auto make_section = [sidebar, layout](const QString& title, int bottom_margin, QPushButton*& edit_button,
                                          QListWidget*& list) {
        auto* section = new QVBoxLayout();
        section->setContentsMargins(10, 0, 10, bottom_margin);
        section->addSpacing(10);
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(title, sidebar));
        edit_button = new QPushButton(QStringLiteral("編集"), sidebar);
        edit_button->setFixedWidth(60);
        edit_button->setProperty("class", "text_button");
        row->addWidget(edit_button);
        section->addLayout(row);
        list = new QListWidget(sidebar);
        list->setIconSize(QSize(24, 24));
        // Dragging moves rows inside the list's model. The rowsMoved connections below carry the
        // new order into the project; without them a drag would change only the display.
        list->setDragDropMode(QAbstractItemView::InternalMove);
        section->addWidget(list);
        layout->addLayout(section, 1);
    };
    make_section(QStringLiteral("運行系統"), 5, btn_edit_routes, route_list_widget);
    connect(btn_edit_routes, &QPushButton::clicked, this, &MainWindow::_on_edit_routes);
    make_section(QStringLiteral("ダイヤ"), 10, btn_edit_diagrams, diagram_list_widget);
    connect(btn_edit_diagrams, &QPushButton::clicked, this, &MainWindow::_on_edit_diagrams);

    // Choosing another route keeps the scroll position of the train diagram, whereas choosing
    // another diagram goes through a slot that resets it.
    connect(route_list_widget, &QListWidget::itemSelectionChanged, this,
            [this] { _on_timetable_settings_changed(false); });
    connect(route_list_widget->model(), &QAbstractItemModel::rowsMoved, this, &MainWindow::_on_routes_reordered);
    connect(diagram_list_widget, &QListWidget::itemSelectionChanged, this,
            &MainWindow::_on_diagram_selected_in_main_window);
    connect(diagram_list_widget->model(), &QAbstractItemModel::rowsMoved, this, &MainWindow::_on_diagrams_reordered);
    return sidebar;
}

// Creates the tab bar and the empty content stack. The constructor adds the pages afterwards, so
// this must run before timetable_content_stack is used.
QWidget* MainWindow::build_timetable_page() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    main_tab_bar = new QTabBar(page);
    main_tab_bar->setObjectName(QStringLiteral("main_tab_bar"));
    main_tab_bar->setExpanding(false);
    main_tab_bar->addTab(QIcon(QStringLiteral(":/assets/outbound.png")), QStringLiteral("下り時刻表"));
    main_tab_bar->addTab(QIcon(QStringLiteral(":/assets/inbound.png")), QStringLiteral("上り時刻表"));
    main_tab_bar->addTab(QIcon(QStringLiteral(":/assets/diagram.png")), QStringLiteral("ダイヤグラム"));
    main_tab_bar->addTab(QIcon(QStringLiteral(":/assets/timeline.png")), QStringLiteral("車両運用表"));
    // Connected after the tabs are added, so that adding them does not run the hub. The flag has
    // an effect on tab 2 alone: opening the train diagram puts it back at its starting time.
    connect(main_tab_bar, &QTabBar::currentChanged, this,
            [this](int index) { _on_timetable_settings_changed(index != 0); });
    layout->addWidget(main_tab_bar);
    timetable_content_stack = new QStackedWidget(page);
    layout->addWidget(timetable_content_stack, 1);
    return page;
}

QWidget* MainWindow::build_grid_page() {
    timetable_table_container = new QWidget();
    auto* layout = new QVBoxLayout(timetable_table_container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    timetable_search_bar = new QWidget(timetable_table_container);
    timetable_search_bar->setFixedHeight(40);
    timetable_search_bar->setProperty("class", "header_bar");
    timetable_search_bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* bar = new QHBoxLayout(timetable_search_bar);
    bar->setContentsMargins(5, 0, 5, 0);
    bar->setSpacing(0);
    btn_undo = make_icon_button(QIcon(QStringLiteral(":/assets/undo.png")), "borderless_button", timetable_search_bar);
    btn_undo->setToolTip(QStringLiteral("元に戻す"));
    // Disabled until the history manager reports a step; _update_undo_redo_actions then switches
    // this button together with its menu action.
    btn_undo->setEnabled(false);
    connect(btn_undo, &QPushButton::clicked, this, &MainWindow::_on_undo);
    bar->addWidget(btn_undo);
    btn_redo = make_icon_button(mirrored_icon(QStringLiteral(":/assets/undo.png")), "borderless_button",
                                timetable_search_bar);
    btn_redo->setToolTip(QStringLiteral("やり直し"));
    btn_redo->setEnabled(false);
    connect(btn_redo, &QPushButton::clicked, this, &MainWindow::_on_redo);
    bar->addWidget(btn_redo);
    bar->addStretch();
    train_search_edit = new QLineEdit(timetable_search_bar);
    train_search_edit->setPlaceholderText(QStringLiteral("列車番号を検索"));
    train_search_edit->setFixedSize(160, 30);
    bar->addWidget(train_search_edit);
    train_search_label = new QLabel(timetable_search_bar);
    train_search_label->setFixedWidth(50);
    train_search_label->setProperty("class", "search_label");
    bar->addWidget(train_search_label);
    btn_search_prev = make_icon_button(mirrored_icon(QStringLiteral(":/assets/left.png")), "borderless_button",
                                       timetable_search_bar);
    bar->addWidget(btn_search_prev);
    btn_search_next = make_icon_button(QIcon(QStringLiteral(":/assets/left.png")), "borderless_button",
                                       timetable_search_bar);
    bar->addWidget(btn_search_next);

    layout->addWidget(timetable_search_bar);
    layout->addWidget(timetable_view, 1);
    return timetable_table_container;
}

QWidget* MainWindow::build_operation_area() {
    operation_area_widget = new QWidget();
    auto* layout = new QVBoxLayout(operation_area_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    op_control_bar = new QWidget(operation_area_widget);
    op_control_bar->setFixedHeight(40);
    op_control_bar->setProperty("class", "header_bar");
    op_control_bar->setAttribute(Qt::WA_StyledBackground, true);
    auto* controls = new QHBoxLayout(op_control_bar);
    controls->setContentsMargins(10, 0, 10, 0);
    controls->setSpacing(10);
    op_group_combo = new QComboBox(op_control_bar);
    op_group_combo->setFixedSize(280, 32);
    controls->addWidget(op_group_combo);
    btn_edit_operations = new QPushButton(QStringLiteral("編集"), op_control_bar);
    btn_edit_operations->setFixedWidth(60);
    btn_edit_operations->setProperty("class", "text_button");
    connect(btn_edit_operations, &QPushButton::clicked, this, &MainWindow::_on_edit_operations_clicked);
    controls->addWidget(btn_edit_operations);
    controls->addStretch();
    controls->addWidget(new QLabel(QStringLiteral("表示幅:"), op_control_bar));
    timeline_width_combo = new QComboBox(op_control_bar);
    timeline_width_combo->setFixedWidth(80);
    // Filled here, well before the two places below that read the scale from it, since the header
    // and the timeline must start with the same width.
    fill_scale_combo(timeline_width_combo, app_settings->load_timeline_width_scale());
    controls->addWidget(timeline_width_combo);
    layout->addWidget(op_control_bar);

    auto* header = new QWidget(operation_area_widget);
    header->setFixedHeight(40);
    header->setProperty("class", "header_bar");
    header->setAttribute(Qt::WA_StyledBackground, true);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    auto* number_title = new QLabel(QStringLiteral("運用番号"), header);
    // The column widths belong together: 100 here and 140 for the next title make the 240 of the
    // list below, and make_operation_row uses 100 and 140 again. Changing one alone moves the rows
    // out from under their titles.
    number_title->setFixedWidth(100);
    number_title->setAlignment(Qt::AlignCenter);
    number_title->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold;"));
    header_layout->addWidget(number_title);
    auto* place_title = new QLabel(QStringLiteral("出入庫"), header);
    place_title->setFixedWidth(140);
    place_title->setAlignment(Qt::AlignCenter);
    place_title->setStyleSheet(
        QStringLiteral("font-size: 14px; font-weight: bold; border-right: 1px solid #dddddd;"));
    header_layout->addWidget(place_title);
    timeline_header_view = new TimelineHeaderView(header);
    timeline_header_view->scene()->set_scale_x(_get_timeline_scale_x());
    header_layout->addWidget(timeline_header_view, 1);
    layout->addWidget(header);

    auto* body = new QWidget(operation_area_widget);
    auto* body_layout = new QHBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    op_list_widget = new TimelineOperationList(body);
    op_list_widget->setObjectName(QStringLiteral("operation_list"));
    op_list_widget->setFixedWidth(240);
    op_list_widget->setFrameShape(QFrame::NoFrame);
    op_list_widget->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list shows no bar of its own because the timeline's vertical bar moves both. The hidden
    // bar still holds a value, which is what the coupling below works on.
    op_list_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    op_list_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_layout->addWidget(op_list_widget);
    timeline_view = new TimelineView(body);
    timeline_view->scene()->set_scale_x(_get_timeline_scale_x());
    body_layout->addWidget(timeline_view, 1);
    layout->addWidget(body, 1);

    timeline_view->scene()->set_history_manager(history_manager);

    // Rows scroll together with the timeline, and the time header follows it sideways. This needs
    // equal ranges, which _sync_op_list_viewport_margin looks after.
    couple_scroll_bars(op_list_widget->verticalScrollBar(), timeline_view->verticalScrollBar());
    couple_scroll_bars(timeline_view->horizontalScrollBar(), timeline_header_view->horizontalScrollBar());
    // A changed range can mean that a scroll bar has come or gone, and with it the height or width
    // left for the contents, so the margins are worked out again.
    connect(timeline_view->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &MainWindow::_sync_op_list_viewport_margin);
    connect(timeline_view->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &MainWindow::_sync_op_list_viewport_margin);

    // Connected last: filling the width combo above must neither save the setting nor ask for a
    // timeline before its view exists.
    connect(op_group_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_operation_group_changed);
    connect(timeline_width_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_timeline_width_changed);
    return operation_area_widget;
}

QWidget* MainWindow::build_diagram_area() {
    diagram_area_widget = new QWidget();
    auto* layout = new QVBoxLayout(diagram_area_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    diagram_header_widget = new QWidget(diagram_area_widget);
    diagram_header_widget->setFixedHeight(40);
    diagram_header_widget->setProperty("class", "header_bar");
    diagram_header_widget->setAttribute(Qt::WA_StyledBackground, true);
    // Its fixed-width controls would hold the window wider than a 1280-pixel
    // screen: the row gives way and clips them instead.
    diagram_header_widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* bar = new QHBoxLayout(diagram_header_widget);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->setSpacing(10);
    diagram_line_combo = new QComboBox(diagram_header_widget);
    diagram_line_combo->setFixedWidth(280);
    bar->addWidget(diagram_line_combo);
    diagram_type_combo = new QComboBox(diagram_header_widget);
    diagram_type_combo->setFixedWidth(120);
    bar->addWidget(diagram_type_combo);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("表示幅:"), diagram_header_widget));
    diagram_width_combo = new QComboBox(diagram_header_widget);
    diagram_width_combo->setFixedWidth(80);
    fill_scale_combo(diagram_width_combo, app_settings->load_diagram_width_scale());
    bar->addWidget(diagram_width_combo);
    bar->addWidget(new QLabel(QStringLiteral("表示高さ:"), diagram_header_widget));
    diagram_height_combo = new QComboBox(diagram_header_widget);
    diagram_height_combo->setFixedWidth(80);
    fill_scale_combo(diagram_height_combo, app_settings->load_diagram_height_scale());
    bar->addWidget(diagram_height_combo);
    diag_search_edit = new QLineEdit(diagram_header_widget);
    diag_search_edit->setPlaceholderText(QStringLiteral("列車番号を検索"));
    diag_search_edit->setFixedSize(160, 30);
    bar->addWidget(diag_search_edit);
    diag_search_label = new QLabel(diagram_header_widget);
    diag_search_label->setFixedWidth(50);
    diag_search_label->setProperty("class", "search_label");
    bar->addWidget(diag_search_label);
    btn_diag_search_prev = make_icon_button(mirrored_icon(QStringLiteral(":/assets/left.png")), "borderless_button",
                                            diagram_header_widget);
    bar->addWidget(btn_diag_search_prev);
    btn_diag_search_next = make_icon_button(QIcon(QStringLiteral(":/assets/left.png")), "borderless_button",
                                            diagram_header_widget);
    bar->addWidget(btn_diag_search_next);
    layout->addWidget(diagram_header_widget);

    auto* grid = new QGridLayout();
    // No gaps, because the three views form one picture: times above the chart, stations to its
    // left. The top left cell stays empty.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    diagram_header_view = new DiagramHeaderView(diagram_area_widget);
    diagram_station_view = new DiagramStationView(diagram_area_widget);
    diagram_view = new DiagramView(diagram_area_widget);
    grid->addWidget(diagram_header_view, 0, 1);
    grid->addWidget(diagram_station_view, 1, 0);
    grid->addWidget(diagram_view, 1, 1);
    // Only the chart's row and column stretch, so a larger window gives its room to the chart
    // while the header keeps its height and the station list its width.
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid, 1);

    // The chart shares its horizontal position with the time header and its vertical one with the
    // station list, so that each label stays beside the lines it belongs to.
    couple_scroll_bars(diagram_view->horizontalScrollBar(), diagram_header_view->horizontalScrollBar());
    couple_scroll_bars(diagram_view->verticalScrollBar(), diagram_station_view->verticalScrollBar());

    connect(diagram_line_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_diagram_line_combo_changed);
    connect(diagram_type_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_diagram_type_combo_changed);
    connect(diagram_width_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_diagram_width_changed);
    connect(diagram_height_combo, &QComboBox::currentIndexChanged, this, &MainWindow::_on_diagram_height_changed);
    return diagram_area_widget;
}

// The page shown in place of the tabs while the project has no route or no diagram, as there is
// nothing to put into a timetable then.
QWidget* MainWindow::build_placeholder_page() {
    placeholder_page = new QWidget();
    auto* layout = new QVBoxLayout(placeholder_page);
    auto* label = new QLabel(
        QStringLiteral("時刻表を編集するには、路線情報・運行系統・ダイヤの設定を完了してください"), placeholder_page);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("class", "placeholder_label");
    layout->addWidget(label);
    return placeholder_page;
}

void MainWindow::_init_menu_bar() {
    QMenuBar* bar = menuBar();

    QMenu* file_menu = bar->addMenu(QStringLiteral("ファイル(&F)"));
    QAction* new_action = file_menu->addAction(QStringLiteral("新規プロジェクト(&N)"));
    new_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    connect(new_action, &QAction::triggered, this, &MainWindow::_on_new_project);
    QAction* open_action = file_menu->addAction(QStringLiteral("プロジェクトを開く(&O)"));
    open_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(open_action, &QAction::triggered, this, &MainWindow::_on_open_project);
    file_menu->addSeparator();
    QAction* save_action = file_menu->addAction(QStringLiteral("上書き保存(&S)"));
    save_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    connect(save_action, &QAction::triggered, this, &MainWindow::_on_save_project);
    QAction* save_as_action = file_menu->addAction(QStringLiteral("名前を付けて保存(&A)"));
    save_as_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(save_as_action, &QAction::triggered, this, &MainWindow::_on_save_as_project);
    QAction* import_action = file_menu->addAction(QStringLiteral("時刻表をCSVからインポート"));
    connect(import_action, &QAction::triggered, this, &MainWindow::_on_import_csv);
    QAction* export_action = file_menu->addAction(QStringLiteral("時刻表をCSVにエクスポート"));
    connect(export_action, &QAction::triggered, this, &MainWindow::_on_export_csv);
    file_menu->addSeparator();
    QAction* properties_action = file_menu->addAction(QStringLiteral("プロジェクトのプロパティ"));
    connect(properties_action, &QAction::triggered, this, &MainWindow::_on_project_properties);
    file_menu->addSeparator();
    recent_files_menu = file_menu->addMenu(QStringLiteral("最近開いたプロジェクト(&R)"));
    // The entries' full paths show only when the menu is told to show tooltips.
    recent_files_menu->setToolTipsVisible(true);
    _update_recent_files_menu();
    file_menu->addSeparator();
    QAction* quit_action = file_menu->addAction(QStringLiteral("終了(&Q)"));
    quit_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Goes through closeEvent like the window's own close button, so unsaved changes are asked
    // about here too.
    connect(quit_action, &QAction::triggered, this, &QWidget::close);

    QMenu* edit_menu = bar->addMenu(QStringLiteral("編集(&E)"));
    undo_action = edit_menu->addAction(QStringLiteral("元に戻す(&U)"));
    undo_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    undo_action->setEnabled(false);
    connect(undo_action, &QAction::triggered, this, &MainWindow::_on_undo);
    redo_action = edit_menu->addAction(QStringLiteral("やり直し(&R)"));
    redo_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Y")));
    redo_action->setEnabled(false);
    connect(redo_action, &QAction::triggered, this, &MainWindow::_on_redo);
    // One slot keeps the menu actions and the toolbar buttons in step. It can be connected before
    // the buttons exist because it checks them for null.
    connect(history_manager, &HistoryManager::historyChanged, this, &MainWindow::_update_undo_redo_actions);
    edit_menu->addSeparator();
    auto_fill_action = edit_menu->addAction(QStringLiteral("同じ種別の列車から時刻を補完"));
    auto_fill_action->setCheckable(true);
    auto_fill_action->setChecked(app_settings->load_auto_fill_enabled());
    // The signal triggered comes from the person only. Setting the check mark from the settings
    // two lines above does not emit it, so nothing is written back during construction.
    connect(auto_fill_action, &QAction::triggered, this, &MainWindow::_on_auto_fill_triggered);
    edit_menu->addSeparator();
    adjust_later_action = edit_menu->addAction(QStringLiteral("発着時刻の変更時に後の駅の発着時刻も増減"));
    adjust_later_action->setCheckable(true);
    adjust_later_action->setChecked(app_settings->load_adjust_later_enabled());
    connect(adjust_later_action, &QAction::triggered, this, &MainWindow::_on_adjust_later_triggered);

    QMenu* settings_menu = bar->addMenu(QStringLiteral("設定(&S)"));
    QAction* preferences_action = settings_menu->addAction(QStringLiteral("環境設定"));
    connect(preferences_action, &QAction::triggered, this, &MainWindow::_on_preferences);

    QMenu* help_menu = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    QAction* manual_action = help_menu->addAction(QStringLiteral("オンラインマニュアル(&H)"));
    connect(manual_action, &QAction::triggered, this, &MainWindow::_on_open_manual);
    help_menu->addSeparator();
    QAction* about_action = help_menu->addAction(QString::fromUtf8(APP_NAME) + QStringLiteral("について(&A)"));
    connect(about_action, &QAction::triggered, this, &MainWindow::_on_about);
}

// Selecting a row runs the refresh hub through the list's signal. An empty list is left without a
// current row, which the other methods read as "nothing chosen".
void MainWindow::select_first_rows() {
    if (route_list_widget->count() > 0)
        route_list_widget->setCurrentRow(0);
    if (diagram_list_widget->count() > 0)
        diagram_list_widget->setCurrentRow(0);
}

// ---------------------------------------------------------------------------
// Title, modified flag, automatic backup

void MainWindow::set_modified(bool modified) {
    // Counts each edit, also when the document was modified already. A writer compares the count
    // before and after its work, which the plain flag could not tell: it stays true throughout.
    if (modified)
        ++edit_count;
    // Raised for false as well as for true. A caller that has just saved or loaded must therefore
    // clear this flag after calling set_modified(false), not before.
    has_modified_since_last_autobackup = true;
    if (modified != is_modified) {
        is_modified = modified;
        _update_window_title();
    }
}

void MainWindow::_update_window_title() {
    // The first text that is not empty wins: the railroad name from the project, then the file
    // name, then a fixed text for an unnamed project.
    QString name = qs(text_of(jsonutil::find(project->metadata, "railroad_name")));
    if (name.isEmpty() && !filepath.isEmpty())
        name = QFileInfo(filepath).fileName();
    if (name.isEmpty())
        name = QStringLiteral("路線系統名未設定");
    setWindowTitle(name + (is_modified ? QStringLiteral("*") : QString()) + app_title_suffix());
}

QString MainWindow::_get_autobackup_path(const QString& path) const {
    // An empty argument means the file this window holds. If that has no path either, the result
    // is empty and there is no place for a backup.
    const QString& base = path.isEmpty() ? filepath : path;
    return base.isEmpty() ? QString() : autobackup_path(base);
}

// Removes the backup beside the given file, or beside the window's own file when the path is
// empty. It does not look at keeps_unreadable_backup; callers who must keep such a backup check
// that first.
void MainWindow::_delete_autobackup_file(const QString& path) {
    const QString backup = _get_autobackup_path(path);
    if (!backup.isEmpty() && QFileInfo::exists(backup))
        QFile::remove(backup);
}

// Turns the stored minutes into milliseconds, calculated in long long. An interval of 5 gives
// 300000 ms; 35792 minutes would give 2147520000, just above the largest int, and is cut down to
// it. No interval, zero or a negative one stops the timer.
void MainWindow::_update_autobackup_timer() {
    const std::optional<int> interval = app_settings->load_autobackup_interval();
    // The stored value may be any number; the timer takes at most INT_MAX ms.
    if (interval && *interval > 0)
        autobackup_timer->start(int(std::min<long long>(*interval * 60000LL, std::numeric_limits<int>::max())));
    else
        autobackup_timer->stop();
}

void MainWindow::_on_autobackup_timer() {
    const std::optional<int> interval = app_settings->load_autobackup_interval();
    if (!interval || *interval <= 0)
        return;
    // Without a path there is no file to put a backup beside, and without an edit since the last
    // backup a new one would hold nothing more.
    if (filepath.isEmpty() || !has_modified_since_last_autobackup)
        return;
    // The person was told that the backup which could not be read is kept.
    if (keeps_unreadable_backup)
        return;
    // A write in progress, a save or the previous backup, takes this tick's
    // place; the flag stays armed for the next one.
    if (file_writer->is_busy())
        return;
    const QString backup = _get_autobackup_path();
    std::string text;
    try {
        // The backup's own suffix decides whether the text is prepared for the compressed format.
        // The document is turned into text on this thread, so later edits cannot reach the
        // worker's copy.
        text = project->file_text(is_compressed_project_path(backup));
    } catch (...) {
        // The next tick tries again; a backup never interrupts the person.
        return;
    }
    // Set before the writer starts, because on_file_written ignores an outcome that no
    // running_write is waiting for. The edit count in it marks the state being written: if it is 7
    // now and 8 at the end, the next tick has work to do.
    running_write = RunningWrite{RunningWrite::Kind::Backup, edit_count, false, false, {}};
    file_writer->start(backup, std::move(text));
}

// Takes the outcome of a write on the window's side. A backup is settled here entirely, while a
// save only gets its result noted, because _save_project_to_path is still on the stack and reads
// and clears running_write itself.
void MainWindow::on_file_written(const QString&, bool ok, const QString& error_text) {
    if (!running_write)
        return;
    if (running_write->kind == RunningWrite::Kind::Backup) {
        // An edit made while the backup was written is not in it. A failure
        // is ignored: the next tick tries again.
        if (ok && edit_count == running_write->edit_count)
            has_modified_since_last_autobackup = false;
        running_write.reset();
        return;
    }
    // The save waiting for this write takes the outcome from here.
    running_write->done = true;
    running_write->ok = ok;
    running_write->error_text = error_text;
}

void MainWindow::wait_for_file_write() {
    // Nothing to wait for, and a loop started now would not end, since no finished signal would
    // come to quit it.
    if (!file_writer->is_busy())
        return;
    // Painting and timers go on; the person's input waits, so that nothing
    // asks for a second write or closes the window meanwhile.
    QEventLoop loop;
    connect(file_writer, &ProjectFileWriter::finished, &loop, &QEventLoop::quit);
    // While this is above zero, closeEvent puts a close off. It is a count and not a flag because
    // a timer run by the loop may come to wait as well.
    ++write_waits;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    --write_waits;
    // Only the outermost wait brings the postponed close back. Inside closeEvent it is left alone,
    // since that event is about to decide on closing anyway.
    if (write_waits == 0 && close_after_write && !in_close_event) {
        close_after_write = false;
        // Not closed directly: the save that waited has yet to return and clear the modified flag.
        // Closing before that would ask about changes that are already in the file.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---------------------------------------------------------------------------
// Files

void MainWindow::_start_new_instance(const QString& path) {
    // With an empty path the new instance gets no argument and so starts with an empty project.
    QStringList arguments;
    if (!path.isEmpty())
        arguments << path;
    dialog_hooks::start_detached(QCoreApplication::applicationFilePath(), arguments);
}

void MainWindow::_update_recent_files_menu() {
    recent_files_menu->clear();
    const QStringList files = app_settings->load_recent_files();
    if (files.isEmpty()) {
        QAction* none = recent_files_menu->addAction(QStringLiteral("最近開いたプロジェクトはありません"));
        none->setEnabled(false);
        // The disabled entry stands alone, so the menu opens with an explanation and not empty.
        return;
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        // A "&" of the file name is shown as such, not taken as a mnemonic.
        const QString name = QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&"));
        // The name is put in last, so a "%1" within it is not taken for a place marker. The first
        // entry reads "&1 name", which makes its number the key that opens it.
        QAction* action = recent_files_menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(name));
        action->setToolTip(path);
        action->setData(path);
        // The path is captured by value: the list it comes from ends with this method, while the
        // action lives on until the menu is filled again.
        connect(action, &QAction::triggered, this, [this, path] { _open_recent_file(path); });
    }
}

void MainWindow::_open_recent_file(const QString& path) {
    // Unsaved changes keep this window as it is, and the file opens in a new instance. If it is
    // the very file held here, nothing happens.
    if (is_modified) {
        // A second instance on the file this window holds would let two windows
        // overwrite each other's changes.
        if (!is_same_file(path, filepath))
            _start_new_instance(path);
        return;
    }
    // With nothing unsaved, the present project can be replaced without asking.
    _load_project_in_current_window(path);
}

void MainWindow::_on_new_project() {
    _start_new_instance();
}

void MainWindow::_on_open_project() {
    dialog_hooks::OpenFileRequest request;
    request.parent = this;
    request.title = QStringLiteral("プロジェクトを開く");
    request.filter = kProjectFilter;
    const QString path = dialog_hooks::open_file(request);
    if (path.isEmpty())
        return;
    // This window is reused only when it is untouched: no file and no edit. Otherwise the file
    // gets an instance of its own, except when it is the one already open here, and then the
    // choice has no effect.
    if (filepath.isEmpty() && !is_modified)
        _load_project_in_current_window(path);
    else if (!is_same_file(path, filepath))
        _start_new_instance(path);
}

// Replaces the window's document. The order matters: the new project is loaded completely first,
// then every holder of the old one is switched over, and the old one is destroyed at the end of
// the method. False means that nothing was replaced.
bool MainWindow::_load_project_in_current_window(const QString& path) {
    // A backup of the present project being written ends first.
    wait_for_file_write();
    StartupProject loaded =
        load_project_offering_backup(path, this, [this](const QString& error_text, bool not_found) {
            QString text = QStringLiteral("プロジェクトファイルの読み込み中にエラーが発生しました:\n") + error_text;
            if (!not_found)
                text += QStringLiteral("\nファイルが破損している可能性があります。");
            message_hooks::show_message(message_hooks::Icon::Critical, this, QStringLiteral("エラー"), text);
        });
    // The reporter or the loader has told the person why. Project, path, history and views are
    // still those of before.
    if (!loaded.project)
        return false;

    // The old document lives until nothing shows it any more.
    std::unique_ptr<QuorelProject> old_project = std::exchange(project, std::move(loaded.project));
    // The recorded steps belong to the old document; undone on the new one, they would be applied
    // to data they were not made for.
    history_manager->clear();
    // The model keeps a plain pointer and does not own the project, so it must be moved over
    // before the lists below are refilled and their signals make it read.
    timetable_model->project = project.get();
    filepath = path;
    keeps_unreadable_backup = loaded.unreadable_backup;
    // A restored project differs from the file on disk and counts as modified. One read from the
    // file itself is clean, and the backup flag is lowered after set_modified because that call
    // raises it.
    if (loaded.restored) {
        set_modified(true);
    } else {
        set_modified(false);
        has_modified_since_last_autobackup = false;
    }
    _update_window_title();
    // Both lists are built again from the new project. Ids remembered from the old one would lead
    // to no record or to a wrong one.
    _populate_route_list();
    _populate_diagram_list();
    select_first_rows();
    // The old document goes only after every page has the new one.
    refresh_every_page(true);
    // The hub only starts the timer for the timeline. Run here directly, the rebuild hands the
    // view the new document while the old one still exists.
    _update_timeline_now();
    app_settings->add_recent_file(path);
    _update_recent_files_menu();
    return true;
}

void MainWindow::_on_save_project() {
    // Text still being typed into a cell is not part of the document yet; without this the file
    // would lack it.
    timetable_view->commit_open_editor();
    if (filepath.isEmpty()) {
        _on_save_as_project();
        return;
    }
    if (!_save_project_to_path(filepath))
        return;
    app_settings->add_recent_file(filepath);
    _update_recent_files_menu();
    // An edit made during the write is not in the file. The window then stays modified and keeps
    // its backup flag, though the save itself succeeded and the file joined the recent ones.
    if (edited_while_saving)
        return;
    // Saving removed the backup beside the file, the unreadable one too.
    keeps_unreadable_backup = false;
    set_modified(false);
    has_modified_since_last_autobackup = false;
}

void MainWindow::_on_save_as_project() {
    timetable_view->commit_open_editor();
    dialog_hooks::SaveFileRequest request;
    request.parent = this;
    request.title = QStringLiteral("名前を付けて保存");
    // The position matters: index 0 is the compressed format and 1 the plain one, and the suffix
    // chosen below relies on that.
    request.filters = {kCompressedFilter, kPlainFilter};
    request.suffixes = kProjectSuffixes;
    const dialog_hooks::SaveFileResult chosen = dialog_hooks::save_file(request);
    if (chosen.path.isEmpty())
        return;
    QString path = chosen.path;
    // A known suffix is kept in any letter case. Otherwise the chosen filter supplies it: "plan"
    // with filter 1 becomes "plan.quorel", and with any other filter "plan.qrlz".
    if (!path.endsWith(QStringLiteral(".quorel"), Qt::CaseInsensitive) &&
        !path.endsWith(QStringLiteral(".qrlz"), Qt::CaseInsensitive))
        path += chosen.filter_index == 1 ? QStringLiteral(".quorel") : QStringLiteral(".qrlz");
    if (!_save_project_to_path(path))
        return;
    // The backup beside the old file is no longer this window's concern; the
    // one beside the new file went with the save.
    keeps_unreadable_backup = false;
    // Taken over only after the write succeeded, so a failed attempt leaves the window attached to
    // its former file.
    filepath = path;
    if (!edited_while_saving) {
        set_modified(false);
        has_modified_since_last_autobackup = false;
    }
    // set_modified renews the title only when the flag changes. Saving an unmodified project under
    // another name changes just the path, so the title is set here as well.
    _update_window_title();
    app_settings->add_recent_file(path);
    _update_recent_files_menu();
}

// Writes the document and returns once the worker is done, while the window goes on painting. True
// means the file was written; whether it holds the latest edit is told by edited_while_saving,
// which callers must check before they clear the modified flag.
bool MainWindow::_save_project_to_path(const QString& path) {
    // One write at a time: a backup in progress ends first.
    wait_for_file_write();
    edited_while_saving = false;
    QString error_text;
    bool ok = false;
    try {
        // The document is read here, on this thread; only compressing and
        // writing go to the worker.
        std::string text = project->file_text(is_compressed_project_path(path));
        // Taken after the text was made and before the wait begins. A different count afterwards
        // means that the document changed while the worker was writing its copy.
        const quint64 edits_before = edit_count;
        // Has to be in place before the start, so that on_file_written finds a record to note the
        // outcome in.
        running_write = RunningWrite{RunningWrite::Kind::Save, edits_before, false, false, {}};
        QApplication::setOverrideCursor(Qt::WaitCursor);
        file_writer->start(path, std::move(text));
        // Here the person's input is held back, but timers still run, which is why the edit count
        // is compared afterwards.
        wait_for_file_write();
        QApplication::restoreOverrideCursor();
        // Success needs a recorded outcome, not just the end of the wait: without done, ok stays
        // false and the person is told that the save failed.
        ok = running_write && running_write->done && running_write->ok;
        error_text = running_write ? running_write->error_text : QString();
        // Cleared as soon as the outcome is copied, so that it cannot be mistaken for the record
        // of a later write.
        running_write.reset();
        edited_while_saving = edit_count != edits_before;
    } catch (const std::exception& error) {
        error_text = QString::fromUtf8(error.what());
    } catch (...) {
    }
    // Covers a failure in making the text as well as one reported by the worker; error_text holds
    // the message of whichever came.
    if (!ok) {
        message_hooks::show_message(message_hooks::Icon::Critical, this, QStringLiteral("保存エラー"),
                                    QStringLiteral("プロジェクトの保存中にエラーが発生しました:\n") + error_text);
        return false;
    }
    // A backup holds no more than the file now does, unless an edit came
    // while the file was written.
    if (!edited_while_saving)
        _delete_autobackup_file(path);
    return true;
}

void MainWindow::_on_import_csv() {
    import_timetable_from_csv(this);
}

void MainWindow::_on_export_csv() {
    export_timetable_to_csv(this);
}

// The last steps of every accepted close. The backup goes even when changes are discarded, or the
// next opening would offer to restore them. One that could not be read is kept, as the person was
// told.
void MainWindow::finish_close() {
    if (!keeps_unreadable_backup)
        _delete_autobackup_file();
    save_window_settings(*app_settings, *this);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Asked while a save waits for its write: the close comes back after it.
    if (write_waits > 0) {
        close_after_write = true;
        event->ignore();
        return;
    }
    // Holds in_close_event for the length of this method, whichever return it takes. The
    // destructor also drops a close asked for during the wait below, because this event answers it
    // already.
    struct InCloseEvent {
        MainWindow& window;
        explicit InCloseEvent(MainWindow& w) : window(w) { window.in_close_event = true; }
        ~InCloseEvent() {
            window.in_close_event = false;
            window.close_after_write = false;
        }
    } in_close(*this);
    // A backup being written ends before the window decides.
    wait_for_file_write();
    // What is typed into a cell counts as a change to be saved.
    timetable_view->commit_open_editor();
    // Checked after the wait and the commit, since either of them may still change the flag.
    if (!is_modified) {
        finish_close();
        event->accept();
        return;
    }
    dialog_hooks::QuestionRequest request;
    request.parent = this;
    request.title = QStringLiteral("プロジェクトを保存しますか？");
    request.text = QString::fromUtf8(APP_NAME) + QStringLiteral("を閉じる前に現在のプロジェクトへの変更を保存しますか？");
    request.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    request.default_button = QMessageBox::Save;
    const QMessageBox::StandardButton answer = dialog_hooks::question(request);
    if (answer == QMessageBox::Save) {
        _on_save_project();
        // Still modified means that the save failed, was cancelled in the file dialog or was
        // overtaken by an edit. The window stays open in each case, so nothing unsaved is lost.
        if (is_modified) {
            event->ignore();
            return;
        }
        finish_close();
        event->accept();
    } else if (answer == QMessageBox::Discard) {
        finish_close();
        event->accept();
    } else {
        event->ignore();
    }
}

// The base class comes first, and then the list's margin is brought in line with the new size of
// the timeline.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    _sync_op_list_viewport_margin();
}

// ---------------------------------------------------------------------------
// Undo, redo, editing switches

void MainWindow::_update_undo_redo_actions() {
    const bool can_undo = history_manager->can_undo();
    const bool can_redo = history_manager->can_redo();
    undo_action->setEnabled(can_undo);
    redo_action->setEnabled(can_redo);
    // The history signal is connected while the menu is built, before the toolbar buttons are
    // made, so they can still be null here.
    if (btn_undo)
        btn_undo->setEnabled(can_undo);
    if (btn_redo)
        btn_redo->setEnabled(can_redo);
}

void MainWindow::_on_undo() {
    after_undo_or_redo(history_manager->undo(*project));
}

void MainWindow::_on_redo() {
    after_undo_or_redo(history_manager->redo(*project));
}

// Common end of undo and redo. A completed step marks the document modified, even one that leads
// back to the saved state, and asks for a diagram redraw when that tab is shown, without moving
// its scroll position.
void MainWindow::after_undo_or_redo(bool done) {
    if (done) {
        set_modified(true);
        if (main_tab_bar->currentIndex() == 2)
            _update_diagram_view(false);
    } else if (history_manager->last_failed_applied_count() > 0) {
        // The events applied before the failing one stay applied: the document
        // changed, and no view follows a failed step by itself.
        set_modified(true);
        refresh_every_page(false);
    }
}

void MainWindow::_on_auto_fill_triggered(bool checked) {
    // The model gets the switch for the present session and the settings keep it for the next
    // start; both must be told.
    timetable_model->set_auto_fill_enabled(checked);
    app_settings->save_auto_fill_enabled(checked);
}

void MainWindow::_on_adjust_later_triggered(bool checked) {
    timetable_model->set_adjust_later_enabled(checked);
    app_settings->save_adjust_later_enabled(checked);
}

void MainWindow::_on_open_manual() {
    dialog_hooks::open_url(QUrl(QString::fromUtf8(MANUAL_URL)));
}

// ---------------------------------------------------------------------------
// Dialog launchers

void MainWindow::_on_edit_lines_stations() {
    {
        // The inner block destroys the dialog before the pages are rebuilt, so its widgets are
        // gone by the time the hub runs.
        LineStationEditorDialog dialog(this, *project);
        dialog_hooks::exec_dialog(dialog);
    }
    _on_timetable_settings_changed(true);
}

void MainWindow::_on_edit_train_types() {
    {
        TrainTypeEditorDialog dialog(this, *project);
        dialog_hooks::exec_dialog(dialog);
    }
    _on_timetable_settings_changed(true);
}

void MainWindow::_on_edit_routes() {
    edit_listed_records(route_list_widget, &MainWindow::_populate_route_list,
                        [this](const std::optional<std::string>& initial) {
                            RouteEditorDialog dialog(this, *project, initial);
                            dialog_hooks::exec_dialog(dialog);
                        });
}

void MainWindow::_on_edit_diagrams() {
    edit_listed_records(diagram_list_widget, &MainWindow::_populate_diagram_list,
                        [this](const std::optional<std::string>& initial) {
                            DiagramEditorDialog dialog(this, *project, initial);
                            dialog_hooks::exec_dialog(dialog);
                        });
}

// Common course of the route and diagram editors: open the editor on the selected record, refill
// the list, make sure that a row is selected and refresh the page. The two callers differ only in
// the list, the filling method and the dialog.
void MainWindow::edit_listed_records(QListWidget* list, void (MainWindow::*populate)(),
                                     const std::function<void(const std::optional<std::string>&)>& run_editor) {
    // Read before the editor runs, because refilling the list destroys its items. With no
    // selection the editor is opened without an initial record.
    std::optional<std::string> initial;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (!selected.isEmpty())
        initial = selected.first()->data(Qt::UserRole).toString().toStdString();
    run_editor(initial);
    (this->*populate)();
    // Refilling clears the selection, and without a current row the hub would find no record to
    // show. So the first row is taken, if there is one.
    if (list->count() > 0 && list->selectedItems().isEmpty())
        list->setCurrentRow(0);
    _on_timetable_settings_changed(true);
}

void MainWindow::_on_project_properties() {
    ProjectPropertiesDialog dialog(this, *project);
    if (dialog_hooks::exec_dialog(dialog) == QDialog::Accepted) {
        // The properties include the railroad name shown in the title. The title is renewed
        // separately because set_modified leaves it alone when the document was modified already.
        set_modified(true);
        _update_window_title();
    }
}

void MainWindow::_on_preferences() {
    PreferencesDialog dialog(this, app_settings.get());
    // The backup interval is applied at once by restarting the timer with it; a cancelled dialog
    // leaves the running timer as it is.
    if (dialog_hooks::exec_dialog(dialog) == QDialog::Accepted)
        _update_autobackup_timer();
}

void MainWindow::_on_about() {
    AboutDialog dialog(this);
    dialog_hooks::exec_dialog(dialog);
}

// ---------------------------------------------------------------------------
// Sidebar and refresh hub

void MainWindow::_populate_route_list() {
    route_list_widget->clear();
    const QIcon icon(QStringLiteral(":/assets/route.png"));
    for (const Json& id : project->routes_order) {
        const std::string route_id = text_of(id);
        auto* item = new QListWidgetItem(icon, record_label(project->routes, route_id, "route_name"));
        // The id travels with the item, since names need not be unique. Selection, reordering and
        // the editors all read it back from here.
        item->setData(Qt::UserRole, qs(route_id));
        route_list_widget->addItem(item);
    }
}

void MainWindow::_populate_diagram_list() {
    diagram_list_widget->clear();
    const QIcon icon(QStringLiteral(":/assets/dia.png"));
    for (const Json& id : project->diagrams_order) {
        const std::string diagram_id = text_of(id);
        auto* item = new QListWidgetItem(icon, record_label(project->diagrams, diagram_id, "diagram_name"));
        item->setData(Qt::UserRole, qs(diagram_id));
        diagram_list_widget->addItem(item);
    }
}

namespace {
// Reads the ids in row order. The result replaces the project's order array as a whole, so every
// item in the list must carry its id.
Json list_ids(const QListWidget* list) {
    Json ids = Json::array();
    for (int row = 0; row < list->count(); ++row)
        ids.push_back(list->item(row)->data(Qt::UserRole).toString().toStdString());
    return ids;
}
} // namespace

void MainWindow::_on_routes_reordered() {
    // The list has moved its row already; the project follows it here, and the hub then redraws
    // from the stored order.
    project->routes_order = list_ids(route_list_widget);
    set_modified(true);
    _on_timetable_settings_changed(true);
}

void MainWindow::_on_diagrams_reordered() {
    project->diagrams_order = list_ids(diagram_list_widget);
    set_modified(true);
    _on_timetable_settings_changed(true);
}

void MainWindow::_on_diagram_selected_in_main_window() {
    _on_timetable_settings_changed(true);
}

// Uses the current item, not the selection. No current row, or an item without an id, gives none,
// which callers pass on as "nothing chosen".
std::optional<std::string> MainWindow::current_item_id(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    if (!item)
        return std::nullopt;
    const QVariant data = item->data(Qt::UserRole);
    if (!data.isValid())
        return std::nullopt;
    return data.toString().toStdString();
}

// The refresh hub: chooses the page for the tab, feeds the model the chosen route, diagram and
// direction, and then updates the page shown. The argument is used only for the train diagram. It
// may run often, because the costly redraws behind it are merged.
void MainWindow::_on_timetable_settings_changed(bool reset_scroll_pos) {
    // Still being built: the list selections of construction run this early.
    if (!timetable_model || !timeline_view || !diagram_view)
        return;
    // The grid is rebuilt below; an entry still being typed goes in first.
    timetable_view->commit_open_editor();
    // Both a route and a diagram must exist before a timetable can be shown; with either lacking,
    // the hint page takes the place of the tabs.
    const bool has_content = !jsonutil::is_empty(&project->routes) && !jsonutil::is_empty(&project->diagrams);
    right_stack->setCurrentIndex(has_content ? 0 : 1);

    const int tab = main_tab_bar->currentIndex();
    if (tab == 2) {
        timetable_content_stack->setCurrentIndex(1);
        _update_diagram_line_combo();
        _update_diagram_type_combo();
        // The chosen route matters to the chart only while the combo stands on "the selected
        // route". When a line is charted, the route list is locked.
        route_list_widget->setEnabled(diagram_line_combo->currentData().toString() == QStringLiteral("route"));
    } else if (tab == 3) {
        timetable_content_stack->setCurrentIndex(2);
        route_list_widget->setEnabled(false);
    } else {
        timetable_content_stack->setCurrentIndex(0);
        route_list_widget->setEnabled(true);
    }

    const std::optional<std::string> route_id = current_item_id(route_list_widget);
    const std::optional<std::string> diagram_id = current_item_id(diagram_list_widget);
    // Only tab 1 is inbound. On the diagram and operation tabs the hidden grid is kept on the
    // outbound direction.
    const std::string direction = tab == 1 ? "inbound" : "outbound";
    timetable_model->update_data(route_id, diagram_id, direction);

    if (tab == 2) {
        _update_diagram_view(reset_scroll_pos);
    } else if (tab == 3) {
        _update_op_group_combo();
        // Brings the time header to the timeline's position. The coupling acts only on changes, so
        // a difference that arose without one would stay.
        timeline_header_view->horizontalScrollBar()->setValue(timeline_view->horizontalScrollBar()->value());
    }
}

// Refreshes the pages behind the other tabs too, for cases where the whole document may have
// changed: a newly loaded file, or an undo that failed halfway.
void MainWindow::refresh_every_page(bool reset_scroll_pos) {
    _on_timetable_settings_changed(reset_scroll_pos);
    // The hub redraws the page shown; the train diagram and the timeline keep
    // what they last drew until their tab is shown again.
    const int tab = main_tab_bar->currentIndex();
    if (tab != 2) {
        _update_diagram_line_combo();
        _update_diagram_type_combo();
        _update_diagram_view(false);
    }
    // On the operation tab the hub has done this already. The call also refills the operation list
    // and schedules the timeline.
    if (tab != 3)
        _update_op_group_combo();
}

// ---------------------------------------------------------------------------
// Train diagram tab

void MainWindow::_update_diagram_line_combo() {
    // The data is remembered and not the row, because lines may have been added, removed or moved.
    // An id that is gone falls back to row 0, the selected route.
    const QVariant remembered = diagram_line_combo->currentData();
    // Clearing and refilling change the index several times. Without the blocker each change would
    // run the slot and ask for a redraw with a half-filled list.
    QSignalBlocker blocker(diagram_line_combo);
    diagram_line_combo->clear();
    diagram_line_combo->addItem(QStringLiteral("選択中の運行系統"), QStringLiteral("route"));
    for (const Json& id : project->lines_order) {
        const std::string line_id = text_of(id);
        diagram_line_combo->addItem(record_label(project->lines, line_id, "line_name"), qs(line_id));
    }
    const int index = remembered.isValid() ? diagram_line_combo->findData(remembered) : 0;
    diagram_line_combo->setCurrentIndex(index >= 0 ? index : 0);
}

void MainWindow::_update_diagram_type_combo() {
    const QVariant remembered = diagram_type_combo->currentData();
    QSignalBlocker blocker(diagram_type_combo);
    diagram_type_combo->clear();
    // Invalid data stands for "no filter". run_diagram_redraw passes a type on only when the data
    // is valid, and below an invalid remembered value leads straight back to this row.
    diagram_type_combo->addItem(QStringLiteral("全ての種別"), QVariant());
    for (const Json& id : project->train_types_order) {
        const std::string type_id = text_of(id);
        const Json* type = jsonutil::find(project->train_types, type_id);
        QString text = qs(type_id);
        if (type) {
            // A name stored as null is no name either.
            const Json* name = jsonutil::find(*type, "train_type_name");
            if (name && !name->is_null())
                text = qs(text_of(*name));
            // The train name follows the type name after a space, so "A" with train name "B" reads
            // "A B". That tells apart types that share a type name.
            if (jsonutil::is_nonempty_str(*type, "train_name"))
                text += u' ' + qs(text_of(jsonutil::find(*type, "train_name")));
        }
        diagram_type_combo->addItem(text, qs(type_id));
    }
    const int index = remembered.isValid() ? diagram_type_combo->findData(remembered) : 0;
    diagram_type_combo->setCurrentIndex(index >= 0 ? index : 0);
}

void MainWindow::_on_diagram_line_combo_changed(int) {
    route_list_widget->setEnabled(diagram_line_combo->currentData().toString() == QStringLiteral("route"));
    _update_diagram_view(false);
}

void MainWindow::_on_diagram_type_combo_changed(int) {
    _update_diagram_view(false);
}

double MainWindow::_get_timeline_scale_x() const {
    return preset_of(timeline_width_combo).timeline_x;
}

double MainWindow::_get_diagram_scale_x() const {
    return preset_of(diagram_width_combo).diagram_x;
}

double MainWindow::_get_diagram_scale_y() const {
    return preset_of(diagram_height_combo).diagram_y;
}

void MainWindow::_on_timeline_width_changed(int) {
    const QString key = timeline_width_combo->currentData().toString();
    // An empty key comes from a combo without a current item and must not replace the stored
    // choice.
    if (!key.isEmpty())
        app_settings->save_timeline_width_scale(key);
    // The timeline takes the new scale in its one rebuild of this turn.
    timeline_header_view->scene()->set_scale_x(_get_timeline_scale_x());
    // Refilling the list ends in _schedule_timeline_update, and _update_timeline_now then reads
    // the new scale from the combo.
    _update_op_list_widget();
}

void MainWindow::_on_diagram_width_changed(int) {
    app_settings->save_diagram_width_scale(diagram_width_combo->currentData().toString());
    // A new width moves every time to another pixel, so the old scroll position would show another
    // hour; the view goes back to its starting time.
    _update_diagram_view(true);
}

void MainWindow::_on_diagram_height_changed(int) {
    app_settings->save_diagram_height_scale(diagram_height_combo->currentData().toString());
    // The height leaves the time axis alone, so the horizontal position is kept.
    _update_diagram_view(false);
}

void MainWindow::_update_diagram_view(bool reset_scroll_pos) {
    // One user action often asks several times (closing the route editor
    // refills the list, selects its first row and runs the hub).
    m_diagram_reset_pending = m_diagram_reset_pending || reset_scroll_pos;
    // A redraw is already on its way and will read the combos and lists when it runs, so it covers
    // this request too. A wish to reset is not lost: once one request has asked for it, it stays
    // until the redraw.
    if (m_diagram_redraw_pending)
        return;
    m_diagram_redraw_pending = true;
    // Tied to this window, so the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, &MainWindow::run_diagram_redraw);
}

void MainWindow::run_diagram_redraw() {
    // The flags are taken and cleared before the work starts, so that a request made during the
    // redraw schedules another one and is not swallowed.
    const bool reset_scroll_pos = m_diagram_reset_pending;
    m_diagram_redraw_pending = false;
    m_diagram_reset_pending = false;
    const QVariant target_data = diagram_line_combo->currentData();
    // A combo without valid data is treated like its first row, the selected route.
    const std::string target = target_data.isValid() ? target_data.toString().toStdString() : std::string("route");
    const std::optional<std::string> route_id = current_item_id(route_list_widget);
    const std::optional<std::string> diagram_id = current_item_id(diagram_list_widget);
    const QVariant type_data = diagram_type_combo->currentData();
    std::optional<std::string> type_filter;
    if (type_data.isValid())
        type_filter = type_data.toString().toStdString();
    const double sx = _get_diagram_scale_x();
    const double sy = _get_diagram_scale_y();

    diagram_view->scene()->set_scales(sx, sy);
    diagram_header_view->scene()->set_scale_x(sx);
    QScrollBar* chart_bar = diagram_view->horizontalScrollBar();
    // The remembered position has precedence over the bar's present value. If the chart stood at
    // 1440 and two redraws in a row come out empty, the second keeps 1440 too and does not record
    // where the empty chart left the bar.
    const int x_before = m_diagram_x_before_empty.value_or(chart_bar->value());
    const auto stations = diagram_view->update_diagram(*project, target, route_id, diagram_id, type_filter);
    if (!stations || stations->empty()) {
        m_diagram_x_before_empty = x_before;
    } else if (m_diagram_x_before_empty) {
        m_diagram_x_before_empty.reset();
        // Stations are back after an empty chart, so the view returns to where it stood. A reset
        // further down still overrides this.
        chart_bar->setValue(x_before);
        diagram_header_view->horizontalScrollBar()->setValue(x_before);
    }
    diagram_header_view->update_header();
    diagram_station_view->update_stations(*project, stations);
    // The redraw forgot the highlight; the search finds its first match again
    // before a reset puts the view at 04:00.
    _update_diagram_search_state();

    if (reset_scroll_pos) {
        // 240 minutes after midnight in pixels: the standard width of 6 px per minute gives 1440,
        // the narrow one of 3 gives 720.
        const int x = static_cast<int>(240 * sx);
        diagram_view->horizontalScrollBar()->setValue(x);
        // Set directly as well, because the coupling stays silent when the chart's bar already
        // stands at x while the header's is elsewhere.
        diagram_header_view->horizontalScrollBar()->setValue(x);
    }
}

// ---------------------------------------------------------------------------
// Operation tab

void MainWindow::_update_op_group_combo() {
    const std::optional<std::string> diagram_id = current_item_id(diagram_list_widget);
    const Json* diagram = diagram_id ? jsonutil::find(project->diagrams, *diagram_id) : nullptr;
    const Json* order = diagram ? find_array(*diagram, "operation_groups_order") : nullptr;
    const Json* groups = diagram ? find_object(*diagram, "operation_groups") : nullptr;
    const QVariant remembered = op_group_combo->currentData();
    {
        QSignalBlocker blocker(op_group_combo);
        op_group_combo->clear();
        // Without groups the combo stays empty and disabled. Its data is then invalid, so the list
        // and the timeline are told that no group is shown.
        if (!order || order->empty()) {
            op_group_combo->setEnabled(false);
        } else {
            op_group_combo->setEnabled(true);
            for (const Json& id : *order) {
                const std::string group_id = text_of(id);
                const Json* group = groups ? jsonutil::find(*groups, group_id) : nullptr;
                op_group_combo->addItem(qs(text_of(group ? jsonutil::find(*group, "operation_group_name") : nullptr)),
                                        qs(group_id));
            }
            // The same group stays chosen if the diagram still has it; otherwise the first one is
            // taken.
            const int index = remembered.isValid() ? op_group_combo->findData(remembered) : -1;
            op_group_combo->setCurrentIndex(index >= 0 ? index : 0);
        }
    }
    // Called directly because the blocker held back the index signal that would otherwise lead
    // here.
    _update_op_list_widget();
}

void MainWindow::_on_operation_group_changed(int) {
    _update_op_list_widget();
}

// Builds the two cells of an operation's row. An empty record is allowed: it shows 0 cars,
// question marks for the places, dashes for the times and a white background.
QWidget* MainWindow::make_operation_row(const Json& operation, const std::string& diagram_id,
                                        const std::string& operation_id, const std::string& group_id) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const Json* car_count = jsonutil::find(operation, "car_count");
    // Only an absent or null count becomes 0; any other stored value is shown as its text.
    const QString cars = car_count && !car_count->is_null() ? qs(text_of(*car_count)) : QStringLiteral("0");
    auto* number_label = new ClickableColorLabel(row);
    number_label->setFixedWidth(100);
    number_label->setAlignment(Qt::AlignCenter);
    number_label->setTextFormat(Qt::RichText);
    number_label->setText(
        QStringLiteral("<span style=\"font-size: 14px; font-weight: bold; text-decoration: underline;\">%1</span><br>"
                       "<span style=\"font-size: 12px; color: gray;\">(%2両)</span>")
            .arg(qs(text_of(jsonutil::find(operation, "operation_number"))).toHtmlEscaped(), cars.toHtmlEscaped()));
    QString color = qs(text_of(jsonutil::find(operation, "main_color")));
    if (color.isEmpty())
        color = QStringLiteral("#ffffff");
    number_label->setStyleSheet(QStringLiteral("background-color: ") + color + u';');
    // The ids are captured by value and not a pointer to the record, since the document may change
    // between building the row and the click.
    connect(number_label, &ClickableColorLabel::clicked, this, [this, diagram_id, operation_id, group_id] {
        _open_operation_preview(diagram_id, operation_id, group_id);
    });
    layout->addWidget(number_label);

    auto* place_label = new QLabel(row);
    place_label->setFixedWidth(140);
    place_label->setAlignment(Qt::AlignCenter);
    place_label->setTextFormat(Qt::RichText);
    place_label->setText(QStringLiteral("○") + place_html(operation, "start_location", "start_track") +
                         QStringLiteral("<br>△") + place_html(operation, "end_location", "end_track") +
                         QStringLiteral("<br>") + hour_minute_text(jsonutil::find(operation, "start_time")) +
                         QStringLiteral(" - ") + hour_minute_text(jsonutil::find(operation, "end_time")));
    place_label->setStyleSheet(QStringLiteral("background-color: #f7f7f7;"));
    layout->addWidget(place_label);
    return row;
}

void MainWindow::_update_op_list_widget() {
    // Row widgets go through deferred deletion: a preview opened from a row may
    // still be on the stack.
    for (int row = 0; row < op_list_widget->count(); ++row) {
        QListWidgetItem* item = op_list_widget->item(row);
        if (QWidget* widget = op_list_widget->itemWidget(item)) {
            op_list_widget->removeItemWidget(item);
            widget->deleteLater();
        }
    }
    op_list_widget->clear();

    const std::optional<std::string> diagram_id = current_item_id(diagram_list_widget);
    const std::optional<std::string> group_id = shown_operation_group_id();

    const Json* diagram = diagram_id ? jsonutil::find(project->diagrams, *diagram_id) : nullptr;
    const Json* groups = diagram ? find_object(*diagram, "operation_groups") : nullptr;
    const Json* group = groups && group_id ? jsonutil::find(*groups, *group_id) : nullptr;
    if (diagram && group) {
        const Json* operations = find_object(*diagram, "operations");
        const Json* ids = find_array(*group, "operations");
        // Stands in for an operation whose record cannot be found, so that each id of the group
        // still takes up a row.
        const Json empty_record = Json::object();
        if (ids) {
            for (const Json& id : *ids) {
                const std::string operation_id = text_of(id);
                const Json* operation = operations ? jsonutil::find(*operations, operation_id) : nullptr;
                // Constructed with the list as parent, the item is in the list at once, which
                // setItemWidget needs.
                auto* item = new QListWidgetItem(op_list_widget);
                item->setSizeHint(QSize(240, 70));
                op_list_widget->setItemWidget(
                    item, make_operation_row(operation ? *operation : empty_record, *diagram_id, operation_id, *group_id));
            }
        }
    }
    // Scheduled even when no row was added, so that the timeline does not go on showing the former
    // group.
    _schedule_timeline_update();
}

std::optional<std::string> MainWindow::shown_operation_group_id() const {
    const QVariant group_data = op_group_combo->currentData();
    if (!group_data.isValid())
        return std::nullopt;
    return group_data.toString().toStdString();
}

void MainWindow::_schedule_timeline_update() {
    // Starting a running timer only restarts it, so several calls within one event end in a single
    // rebuild.
    if (timeline_update_timer)
        timeline_update_timer->start();
}

void MainWindow::_update_timeline_now() {
    // Cancels a rebuild that is still scheduled. A direct call, as after loading a project, would
    // otherwise be followed by a second one.
    timeline_update_timer->stop();
    const std::optional<std::string> diagram_id = current_item_id(diagram_list_widget);
    const std::optional<std::string> group_id = shown_operation_group_id();
    // The scale is set without the scene's own redraw: the rebuild follows.
    timeline_view->scene()->scale_x = _get_timeline_scale_x();
    timeline_view->update_timeline(*project, diagram_id, group_id);
    // The rebuild may have changed the scene's height and with it the need for scroll bars.
    _sync_op_list_viewport_margin();
}

// Keeps the operation list and the time header in line with the timeline, whose scroll bars take
// room the other two do not lose. Without it the coupled bars would have different ranges and hold
// each other back near the end.
void MainWindow::_sync_op_list_viewport_margin() {
    // A resize can arrive during construction, before the three views exist.
    if (!timeline_view || !op_list_widget || !timeline_header_view)
        return;
    QScrollBar* horizontal = timeline_view->horizontalScrollBar();
    const bool horizontal_visible =
        timeline_view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn || horizontal->isVisible();
    // What the timeline's viewport lacks of the view's height is its bar and
    // its frame; leaving the same below the list's rows gives both the same
    // visible height, so that they end their ranges on the same row.
    const int below_viewport =
        std::max(horizontal->sizeHint().height(), timeline_view->height() - timeline_view->viewport()->height());
    // If the view is 600 px high and its viewport 583, 17 px are left free below the rows. The
    // cast holds because build_operation_area makes the list as this class, which opens up the
    // otherwise protected call.
    static_cast<TimelineOperationList*>(op_list_widget)->setViewportMargins(0, 0, 0, horizontal_visible ? below_viewport : 0);

    const Qt::ScrollBarPolicy vertical_policy = timeline_view->verticalScrollBarPolicy();
    const int viewport_height = timeline_view->viewport()->height();
    // Worked out from the heights and not from the bar itself: a scene of 900 px in a viewport of
    // 600 needs one. A viewport of height 0 has not been laid out yet and counts as needing none.
    const bool vertical_needed =
        vertical_policy == Qt::ScrollBarAlwaysOn ||
        (vertical_policy != Qt::ScrollBarAlwaysOff && timeline_view->scene() &&
         timeline_view->scene()->sceneRect().height() > viewport_height && viewport_height > 0);
    // The bar's own width is only right once it has been laid out; its size
    // hint is the width it is laid out with.
    timeline_header_view->update_header(vertical_needed ? timeline_view->verticalScrollBar()->sizeHint().width() : 0);
}

void MainWindow::_on_edit_operations_clicked() {
    // Operations belong to a diagram, so the editor does not open without one. A group is
    // optional: with none shown, the editor starts without it.
    const std::optional<std::string> diagram_id = current_item_id(diagram_list_widget);
    if (!diagram_id)
        return;
    const std::optional<std::string> group_id = shown_operation_group_id();
    _open_operation_editor(*diagram_id, group_id);
}

void MainWindow::_open_operation_editor(const std::string& diagram_id, const std::optional<std::string>& group_id,
                                        const std::optional<std::string>& op_id) {
    {
        VehicleOperationEditorDialog dialog(this, *project, diagram_id, group_id, op_id);
        dialog_hooks::exec_dialog(dialog);
    }
    // The editor may have added, renamed or removed groups, so the refresh starts at the combo and
    // goes on from there to list and timeline.
    _update_op_group_combo();
}

void MainWindow::_open_operation_preview(const std::string& diagram_id, const std::string& operation_id,
                                         const std::string& group_id) {
    // The record is looked up at the press: the list may have been rebuilt since.
    const Json* diagram = jsonutil::find(project->diagrams, diagram_id);
    const Json* operations = diagram ? find_object(*diagram, "operations") : nullptr;
    const Json* operation = operations ? jsonutil::find(*operations, operation_id) : nullptr;
    // A copy, so the dialog is given a record that does not lie inside the document. If the
    // operation no longer exists, the preview opens on an empty one.
    const Json record = operation ? *operation : Json::object();
    OperationDetailPreviewDialog dialog(this, *project, diagram_id, record, operation_id, group_id);
    dialog_hooks::exec_dialog(dialog);
}
