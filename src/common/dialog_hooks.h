#pragma once

#include <functional>

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QObject;
class QUrl;
class QWidget;

// Everything through which the program waits for a person (message boxes, file
// dialogs, modal dialogs) or reaches outside the process (other instances, the
// web browser) goes through these functions, so that tests can answer for the
// person and record what would have happened.
namespace dialog_hooks {

struct QuestionRequest {
    QWidget* parent = nullptr;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

struct OpenFileRequest {
    QWidget* parent = nullptr;
    QString title;
    QString filter;
};

// A save-file dialog with several filters, the first preselected. Each filter
// carries the extension that a name typed without one receives.
struct SaveFileRequest {
    QWidget* parent = nullptr;
    QString title;
    QStringList filters;
    QStringList suffixes;
};

struct SaveFileResult {
    QString path;  // empty when cancelled
    int filter_index = 0;
};

struct Hooks {
    std::function<QMessageBox::StandardButton(const QuestionRequest&)> question;
    // The chosen path, or an empty text when the dialog was cancelled.
    std::function<QString(const OpenFileRequest&)> open_file;
    std::function<SaveFileResult(const SaveFileRequest&)> save_file;
    // Runs a modal dialog and returns its result code.
    std::function<int(QDialog&)> exec_dialog;
    // Shows a pop-up menu at a global position and returns the chosen entry,
    // or null when the menu was dismissed.
    std::function<QAction*(QMenu&, const QPoint&)> exec_menu;
    // Starts `program` with `arguments` as an independent process, without a shell.
    std::function<bool(const QString& program, const QStringList& arguments)> start_detached;
    std::function<bool(const QUrl&)> open_url;
    // The toolkit's own About-Qt box, modal over `parent`.
    std::function<void(QWidget* parent, const QString& title)> about_qt;
};

// The hooks in force; each member starts as the real behaviour.
Hooks& hooks();
// The real behaviour of every member.
Hooks real_hooks();

QMessageBox::StandardButton question(const QuestionRequest& request);
QString open_file(const OpenFileRequest& request);
SaveFileResult save_file(const SaveFileRequest& request);
int exec_dialog(QDialog& dialog);
QAction* exec_menu(QMenu& menu, const QPoint& global_pos);
bool start_detached(const QString& program, const QStringList& arguments);
bool open_url(const QUrl& url);
void about_qt(QWidget* parent, const QString& title);

// The window that a message shown on behalf of `context` belongs to: the
// top-level window of the first widget in `context`'s parent chain, else the
// application's active window (may be null); none for a null context.
QWidget* message_parent_window(QObject* context);

// Makes the core's messages real message boxes.
void install_message_boxes();

// Puts the hooks in force back as they were when it was made.
class ScopedHooks {
public:
    ScopedHooks() : m_saved(hooks()) {}
    ~ScopedHooks() { hooks() = m_saved; }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    Hooks m_saved;
};

} // namespace dialog_hooks
