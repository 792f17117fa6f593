/*
 * Routes questions, file choosers, modal dialogs, menus, process starts and links through a single
 * replaceable set of functions. The free functions fetch the current set from hooks(), copy the
 * member they need and call it, and answer as if the user had declined when that member is empty.
 * real_hooks() supplies the Qt behaviour that the set starts with. Messages from the core take
 * another path: install_message_boxes must be called once to turn them into message boxes, with
 * message_parent_window choosing the window they belong to.
 */
#include "common/dialog_hooks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include "common/suffix_file_dialog.h"
#include "core/message_hooks.h"

namespace dialog_hooks {

Hooks real_hooks() {
    Hooks real;
    real.question = [](const QuestionRequest& request) {
        QMessageBox box(QMessageBox::Question, request.title, request.text, request.buttons, request.parent);
        // Messages quote user text (names, ids); none of them is markup.
        box.setTextFormat(Qt::PlainText);
        // Without a requested default the choice is left to Qt.
        if (request.default_button != QMessageBox::NoButton)
            box.setDefaultButton(request.default_button);
        // Closing the box counts as its escape button (Cancel where there is one).
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
    real.open_file = [](const OpenFileRequest& request) {
        return QFileDialog::getOpenFileName(request.parent, request.title, QString(), request.filter);
    };
    real.save_file = [](const SaveFileRequest& request) {
        SaveFileResult result;
        SuffixFileDialog dialog(request.parent, request.title, request.filters, request.suffixes);
        // The result is filled only after an accepted dialog with a selection; otherwise it keeps
        // its empty path, which callers read as cancelled.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            result.path = dialog.selectedFiles().first();
            result.filter_index = dialog.selected_filter_index();
        }
        return result;
    };
    real.exec_dialog = [](QDialog& dialog) { return dialog.exec(); };
    real.exec_menu = [](QMenu& menu, const QPoint& global_pos) { return menu.exec(global_pos); };
    real.start_detached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    real.open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    real.about_qt = [](QWidget* parent, const QString& title) { QMessageBox::aboutQt(parent, title); };
    return real;
}

Hooks& hooks() {
    // Built on the first call, so it is ready whenever it is first needed. The reference is to the
    // one shared set: assigning through it changes the behaviour for all later calls.
    static Hooks current = real_hooks();
    return current;
}

// Each call copies the hook first, so that a hook replacing the hooks while it
// runs does not destroy itself.
QMessageBox::StandardButton question(const QuestionRequest& request) {
    auto hook = hooks().question;
    // With an empty hook the answer is Cancel, even if the request did not offer that button, so
    // callers should compare with the button they want, as ask_yes_no does with Yes.
    return hook ? hook(request) : QMessageBox::Cancel;
}

QString open_file(const OpenFileRequest& request) {
    auto hook = hooks().open_file;
    return hook ? hook(request) : QString();
}

SaveFileResult save_file(const SaveFileRequest& request) {
    auto hook = hooks().save_file;
    return hook ? hook(request) : SaveFileResult{};
}

int exec_dialog(QDialog& dialog) {
    auto hook = hooks().exec_dialog;
    // An empty hook counts as a dismissed dialog, so code that acts on Accepted does nothing.
    return hook ? hook(dialog) : QDialog::Rejected;
}

QAction* exec_menu(QMenu& menu, const QPoint& global_pos) {
    auto hook = hooks().exec_menu;
    return hook ? hook(menu, global_pos) : nullptr;
}

bool start_detached(const QString& program, const QStringList& arguments) {
    auto hook = hooks().start_detached;
    // An empty hook reports that nothing was started.
    return hook ? hook(program, arguments) : false;
}

bool open_url(const QUrl& url) {
    auto hook = hooks().open_url;
    return hook ? hook(url) : false;
}

void about_qt(QWidget* parent, const QString& title) {
    auto hook = hooks().about_qt;
    if (hook)
        hook(parent, title);
}

QWidget* message_parent_window(QObject* context) {
    // No context: a message about no window in particular, such as the
    // loader's, which belongs to none.
    if (!context)
        return nullptr;
    // The walk starts at the context itself, so a widget finds its own window, and a plain object
    // owned by a button in a dialog finds that dialog.
    for (QObject* object = context; object; object = object->parent())
        if (auto* widget = qobject_cast<QWidget*>(object))
            return widget->window();
    // Reached only when neither the context nor any of its ancestors is a widget.
    return QApplication::activeWindow();
}

void install_message_boxes() {
    // The lambda captures nothing, so it can stay installed without depending on any object's
    // lifetime.
    message_hooks::set_message_hook(
        [](message_hooks::Icon icon, QObject* context, const QString& title, const QString& text) {
            // Any icon other than Critical or Warning is shown as Information.
            QMessageBox::Icon box_icon = QMessageBox::Information;
            if (icon == message_hooks::Icon::Critical)
                box_icon = QMessageBox::Critical;
            else if (icon == message_hooks::Icon::Warning)
                box_icon = QMessageBox::Warning;
            QMessageBox box(box_icon, title, text, QMessageBox::Ok, message_parent_window(context));
            // Keeps Qt from guessing the format, so a name containing tags appears as typed.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        });
}

} // namespace dialog_hooks
