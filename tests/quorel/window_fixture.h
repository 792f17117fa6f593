#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/dialog_hooks.h"
#include "core/history_manager.h"
#include "core/json.h"
#include "core/json_util.h"
#include "core/project.h"
#include "qstring_print.h"
#include "quorel.h"
#include "test_support.h"

// Answers every dialog of the window for the tests and records what the window
// asked for.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // A project file of `routes` routes and `diagrams` diagrams (ids r1.., d1..).
    static Json project_data(int routes, int diagrams, const std::string& railroad_name = "");
    // Writes `data` as a project file named `name` in the temporary directory.
    QString write_project(const QString& name, const Json& data);
    QString path(const QString& name) const { return dir.filePath(name); }
    std::unique_ptr<MainWindow> open_window(const QString& file);
    std::unique_ptr<MainWindow> new_window(const Json& data);
    // A new window over `data` that counts as unmodified, as an opened file does.
    std::unique_ptr<MainWindow> window_with(const Json& data);

    // Runs what the window deferred to the next turn of the event loop (the
    // train diagram's redraw).
    static void flush_events() { QCoreApplication::processEvents(); }

    // Sends a close event and tells whether the window accepted it.
    static bool try_close(MainWindow& window);
    // One tick of the backup timer, and the write it started.
    static void backup_tick(MainWindow& window);

    dialog_hooks::ScopedHooks scoped_hooks;
    test_support::MessageRecorder messages;
    QTemporaryDir dir;

    std::vector<dialog_hooks::QuestionRequest> questions;
    // Questions take the queued answers in turn, then `answer`.
    std::deque<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    // Runs on each dialog before it "closes" with its own result; without it
    // every dialog is rejected.
    std::function<void(QDialog&)> fill_form;
    QString open_answer;
    dialog_hooks::SaveFileResult save_answer;
    std::vector<dialog_hooks::SaveFileRequest> save_requests;
    std::vector<QStringList> started;  // program followed by its arguments
    QStringList executed_dialogs;  // class names
};
