/*
 * Lets a window run without a user and builds the projects and windows that tests start from. The
 * constructor installs dialog hooks that answer from the fixture's fields and append requests to
 * its lists, so a test sets the answers before it acts and reads the lists afterwards. Projects
 * begin as JSON from project_data() and reach a window either in memory through new_window(), or
 * as a file through write_project() and open_window().
 */
#include "window_fixture.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>

#include "core/project_file_writer.h"

#include "version.h"

WindowTest::WindowTest() {
    // Settings outlive a single test, so values saved by one would reach the next. The destructor
    // clears them again for whatever runs afterwards.
    QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME)).clear();
    auto& hooks = dialog_hooks::hooks();
    hooks.question = [this](const dialog_hooks::QuestionRequest& request) {
        questions.push_back(request);
        // With Yes and No queued, the first question gets Yes, the second No, and the third and
        // later ones get `answer`.
        if (answers.empty())
            return answer;
        const QMessageBox::StandardButton next = answers.front();
        answers.pop_front();
        return next;
    };
    hooks.open_file = [this](const dialog_hooks::OpenFileRequest&) { return open_answer; };
    hooks.save_file = [this](const dialog_hooks::SaveFileRequest& request) {
        save_requests.push_back(request);
        return save_answer;
    };
    hooks.exec_dialog = [this](QDialog& dialog) {
        executed_dialogs.push_back(QString::fromUtf8(dialog.metaObject()->className()));
        if (!fill_form)
            return int(QDialog::Rejected);
        // The dialog is never really executed: the callback works on its widgets and may accept or
        // reject it. If it does neither, the result is still QDialog's initial one, Rejected.
        fill_form(dialog);
        return dialog.result();
    };
    hooks.start_detached = [this](const QString& program, const QStringList& arguments) {
        started.push_back(QStringList{program} + arguments);
        return true;
    };
    hooks.open_url = [](const QUrl&) { return true; };
}

WindowTest::~WindowTest() {
    QSettings(QString::fromUtf8(ORGANIZATION_NAME), QString::fromUtf8(APP_NAME)).clear();
}

Json WindowTest::project_data(int routes, int diagrams, const std::string& railroad_name) {
    Json data = test_support::parse(R"({
        "metadata": {"railroad_name": "", "project_schema_version": "2026.10.001"},
        "entities": {"agencies": [], "lines": [], "stations": {}, "routes": [], "train_types": [],
                     "diagrams": [], "calendar_periods": [], "date_exceptions": {}}})");
    data["metadata"]["railroad_name"] = railroad_name;
    Json& entities = data["entities"];
    for (int d = 1; d <= diagrams; ++d) {
        Json diagram = Json::object();
        diagram["diagram_id"] = "d" + std::to_string(d);
        diagram["diagram_name"] = "ダイヤ" + std::to_string(d);
        diagram["diagram_initial"] = "D";
        diagram["operations"] = Json::object();
        diagram["operation_groups"] = Json::array();
        entities["diagrams"].push_back(std::move(diagram));
    }
    for (int r = 1; r <= routes; ++r) {
        Json route = Json::object();
        route["route_id"] = "r" + std::to_string(r);
        route["route_name"] = "系統" + std::to_string(r);
        route["line_segments"] = Json::array();
        route["inbound_trains"] = Json::object();
        route["outbound_trains"] = Json::object();
        Json blocks = Json::object();
        // Every route gets a block for every diagram, under the same ids as above: two routes and
        // three diagrams give r1 and r2 the blocks d1, d2 and d3 each.
        for (int d = 1; d <= diagrams; ++d) {
            Json block = Json::object();
            block["inbound_trains"] = Json::array();
            block["outbound_trains"] = Json::array();
            blocks["d" + std::to_string(d)] = std::move(block);
        }
        route["trains_by_diagram"] = std::move(blocks);
        entities["routes"].push_back(std::move(route));
    }
    return data;
}

QString WindowTest::write_project(const QString& name, const Json& data) {
    const QString file = path(name);
    QuorelProject(Json(data)).save_project(file);
    return file;
}

std::unique_ptr<MainWindow> WindowTest::open_window(const QString& file) {
    auto window = std::make_unique<MainWindow>(load_project(file), file);
    flush_events();
    return window;
}

std::unique_ptr<MainWindow> WindowTest::new_window(const Json& data) {
    auto window = std::make_unique<MainWindow>(std::make_unique<QuorelProject>(Json(data)));
    flush_events();
    return window;
}

std::unique_ptr<MainWindow> WindowTest::window_with(const Json& data) {
    auto window = new_window(data);
    window->is_modified = false;
    return window;
}

void WindowTest::backup_tick(MainWindow& window) {
    window._on_autobackup_timer();
    // Waiting for the writer lets a test look at the backup file as soon as this returns.
    window.file_writer->wait();
}

bool WindowTest::try_close(MainWindow& window) {
    // A QCloseEvent starts out accepted, so false means that the window ignored it. sendEvent()
    // delivers synchronously, and the answer can be read at once.
    QCloseEvent event;
    QCoreApplication::sendEvent(&window, &event);
    return event.isAccepted();
}
