#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "core/events.h"

class QuorelProject;

// The undo and redo steps of one project window. A step is pushed after its
// changes were made; undo and redo validate each event right before applying
// it. When a check or an event fails, the whole history is dropped (there is
// no rollback of the events already applied) and the failure is shown through
// message_hooks.
class HistoryManager : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t MAX_STEPS = 100;

    explicit HistoryManager(QObject* parent = nullptr);

    bool can_undo() const { return !m_undo_stack.empty(); }
    bool can_redo() const { return !m_redo_stack.empty(); }

    // Records one user action; an empty list is ignored. Empties the redo stack.
    void push_events(EventList events);
    // True when a step was undone (or redone); false when there was none or it failed.
    bool undo(QuorelProject& project);
    bool redo(QuorelProject& project);
    // Empties both stacks; always emits historyChanged.
    void clear();
    // How many events of the last undo or redo had been applied (wholly or in
    // part) when it failed; 0 when it did not fail or found no step. Undo and
    // redo do not roll back, so a count above 0 means the document changed.
    int last_failed_applied_count() const { return m_last_failed_applied_count; }

    // Oldest step first; the step undone last is at the end of the redo stack.
    const std::vector<EventList>& undo_stack() const { return m_undo_stack; }
    const std::vector<EventList>& redo_stack() const { return m_redo_stack; }

Q_SIGNALS:
    void historyChanged();
    void undone(const EventList& events);
    void redone(const EventList& events);

private:
    void _show_error_dialog(const QString& message);
    static void push_bounded(std::vector<EventList>& stack, EventList step);
    // Undo applies a step's events from last to first, redo from first to last;
    // on success the step moves from `from` to `to`.
    bool run_step(std::vector<EventList>& from, std::vector<EventList>& to, bool is_undo, QuorelProject& project);

    std::vector<EventList> m_undo_stack;
    std::vector<EventList> m_redo_stack;
    int m_last_failed_applied_count = 0;
};
