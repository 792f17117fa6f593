/*
 * Keeps two stacks of event lists and moves a step from one to the other as it is undone or
 * redone. `undo` and `redo` are the same `run_step` with the stacks swapped: it takes the last
 * step off, runs its events, puts the step on the other stack and then emits the signals. A throw
 * on the way leads to `clear` and a dialog instead.
 */
#include "core/history_manager.h"

#include <utility>

#include "core/message_hooks.h"
#include "core/history_step_scope.h"

namespace {
const char kUndoFailed[] = "プロジェクトデータが変更されたためこれ以上操作を元に戻すことができません";
const char kRedoFailed[] = "プロジェクトデータが変更されたためこれ以上操作をやり直すことができません";
} // namespace

HistoryManager::HistoryManager(QObject* parent) : QObject(parent) {}

void HistoryManager::push_bounded(std::vector<EventList>& stack, EventList step) {
    // At 100 stored steps this erases 100 - 100 + 1 = 1 from the front, the oldest, so the push
    // brings the size back to 100.
    if (stack.size() >= MAX_STEPS)
        stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - MAX_STEPS + 1));
    stack.push_back(std::move(step));
}

void HistoryManager::push_events(EventList events) {
    if (events.empty())
        return;
    push_bounded(m_undo_stack, std::move(events));
    // The undone steps were recorded against a document without this new change, so they can no
    // longer follow it.
    m_redo_stack.clear();
    Q_EMIT historyChanged();
}

bool HistoryManager::run_step(std::vector<EventList>& from, std::vector<EventList>& to, bool is_undo,
                              QuorelProject& project) {
    m_last_failed_applied_count = 0;
    if (from.empty())
        return false;
    // Held here, not on the stack: a receiver of the signals may push or clear.
    EventList step = std::move(from.back());
    from.pop_back();
    const HistoryStepScope scope;
    // An event counts once its check has passed: from then on it may have
    // changed the document, even if applying it fails half-way.
    int applied = 0;
    const auto run_event = [&](EditEvent& event) {
        if (is_undo)
            event.validate_undo(project);
        else
            event.validate_redo(project);
        // If the third event's check throws, the count is 2; if the check passes and its undo
        // throws, it is 3.
        ++applied;
        if (is_undo)
            event.undo(project);
        else
            event.redo(project);
    };
    try {
        // Lives inside the `try` block, so the remembered lookups are gone before a handler or a
        // signal receiver runs and perhaps changes the layout.
        const HistoryStepScope::Checks checks(project);
        if (is_undo) {
            for (auto it = step.rbegin(); it != step.rend(); ++it)
                run_event(**it);
        } else {
            for (const auto& event : step)
                run_event(*event);
        }
    } catch (const HistoryExecutionError& error) {
        m_last_failed_applied_count = applied;
        clear();
        _show_error_dialog(QString::fromStdString(error.message()));
        return false;
    } catch (...) {
        m_last_failed_applied_count = applied;
        clear();
        _show_error_dialog(QString::fromUtf8(is_undo ? kUndoFailed : kRedoFailed));
        return false;
    }
    // Copied, not moved, because the signals below still pass `step`.
    push_bounded(to, step);
    if (is_undo)
        Q_EMIT undone(step);
    else
        Q_EMIT redone(step);
    Q_EMIT historyChanged();
    return true;
}

bool HistoryManager::undo(QuorelProject& project) {
    return run_step(m_undo_stack, m_redo_stack, true, project);
}

bool HistoryManager::redo(QuorelProject& project) {
    return run_step(m_redo_stack, m_undo_stack, false, project);
}

void HistoryManager::clear() {
    m_undo_stack.clear();
    m_redo_stack.clear();
    Q_EMIT historyChanged();
}

void HistoryManager::_show_error_dialog(const QString& message) {
    message_hooks::show_message(message_hooks::Icon::Warning, parent(), QString::fromUtf8("エラー"), message);
}
