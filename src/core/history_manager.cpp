#include "core/history_manager.h"

#include <utility>

#include "core/message_hooks.h"

namespace {
const char kUndoFailed[] = "プロジェクトデータが変更されたためこれ以上操作を元に戻すことができません";
const char kRedoFailed[] = "プロジェクトデータが変更されたためこれ以上操作をやり直すことができません";
} // namespace

HistoryManager::HistoryManager(QObject* parent) : QObject(parent) {}

void HistoryManager::push_bounded(std::vector<EventList>& stack, EventList step) {
    if (stack.size() >= MAX_STEPS)
        stack.erase(stack.begin(), stack.begin() + static_cast<std::ptrdiff_t>(stack.size() - MAX_STEPS + 1));
    stack.push_back(std::move(step));
}

void HistoryManager::push_events(EventList events) {
    if (events.empty())
        return;
    push_bounded(m_undo_stack, std::move(events));
    m_redo_stack.clear();
    Q_EMIT historyChanged();
}

bool HistoryManager::undo(QuorelProject& project) {
    if (m_undo_stack.empty())
        return false;
    // Held here, not on the stack: a receiver of the signals may push or clear.
    EventList step = std::move(m_undo_stack.back());
    m_undo_stack.pop_back();
    try {
        for (auto it = step.rbegin(); it != step.rend(); ++it) {
            (*it)->validate_undo(project);
            (*it)->undo(project);
        }
    } catch (const HistoryExecutionError& error) {
        clear();
        _show_error_dialog(QString::fromStdString(error.message()));
        return false;
    } catch (...) {
        clear();
        _show_error_dialog(QString::fromUtf8(kUndoFailed));
        return false;
    }
    push_bounded(m_redo_stack, step);
    Q_EMIT undone(step);
    Q_EMIT historyChanged();
    return true;
}

bool HistoryManager::redo(QuorelProject& project) {
    if (m_redo_stack.empty())
        return false;
    EventList step = std::move(m_redo_stack.back());
    m_redo_stack.pop_back();
    try {
        for (const auto& event : step) {
            event->validate_redo(project);
            event->redo(project);
        }
    } catch (const HistoryExecutionError& error) {
        clear();
        _show_error_dialog(QString::fromStdString(error.message()));
        return false;
    } catch (...) {
        clear();
        _show_error_dialog(QString::fromUtf8(kRedoFailed));
        return false;
    }
    push_bounded(m_undo_stack, step);
    Q_EMIT redone(step);
    Q_EMIT historyChanged();
    return true;
}

void HistoryManager::clear() {
    m_undo_stack.clear();
    m_redo_stack.clear();
    Q_EMIT historyChanged();
}

void HistoryManager::_show_error_dialog(const QString& message) {
    message_hooks::show_message(message_hooks::Icon::Warning, parent(), QString::fromUtf8("エラー"), message);
}
