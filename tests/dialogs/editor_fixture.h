#pragma once

#include <functional>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>

#include "common/dialog_hooks.h"
#include "common/project_window.h"
#include "test_support.h"

namespace editor_fixture {

// The window the editors mark modified.
class FakeProjectWindow : public QMainWindow, public ProjectWindow {
public:
    void set_modified(bool modified) override {
        if (modified)
            ++modified_count;
    }
    TimetableModel* shown_timetable_model() override { return nullptr; }
    int modified_count = 0;
};

// Answers the questions and runs the forms in place of a person, and records
// what was asked.
class ScriptedHooks {
public:
    ScriptedHooks() {
        dialog_hooks::hooks().question = [this](const dialog_hooks::QuestionRequest& r) {
            questions.push_back(r);
            return answer;
        };
        dialog_hooks::hooks().exec_dialog = [this](QDialog& dialog) {
            if (!fill_form)
                return static_cast<int>(QDialog::Rejected);
            fill_form(dialog);
            return dialog.result();
        };
    }

    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Fills a form and presses its buttons; the form's result is returned.
    std::function<void(QDialog&)> fill_form;
    std::vector<dialog_hooks::QuestionRequest> questions;
    test_support::MessageRecorder messages;

private:
    dialog_hooks::ScopedHooks m_saved;
};

inline void send_mouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace editor_fixture
