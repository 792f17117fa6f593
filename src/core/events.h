#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/json.h"

class QuorelProject;

// An undo or redo step that no longer fits the document. The message (UTF-8)
// is shown to the user as it is.
class HistoryExecutionError : public std::exception {
public:
    explicit HistoryExecutionError(std::string message);
    const char* what() const noexcept override;
    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// One elementary, already applied change of the document that can be taken
// back and made again. An event holds its own copies of the values before and
// after the change and puts fresh copies of them into the document, so it can
// be undone and redone any number of times and never shares a value with it.
//
// The history calls validate_undo() right before undo() and validate_redo()
// right before redo(). The checks throw HistoryExecutionError when the records
// the event refers to have gone; undo() and redo() themselves skip whatever is
// missing instead of failing.
class EditEvent {
public:
    virtual ~EditEvent() = default;
    virtual void validate_undo(QuorelProject& project);
    virtual void validate_redo(QuorelProject& project);
    virtual void undo(QuorelProject& project) = 0;
    virtual void redo(QuorelProject& project) = 0;
};

// One undo step: the events of one user action, in the order the action made
// its changes. Undone from the last event to the first, redone the other way.
using EventList = std::vector<std::shared_ptr<EditEvent>>;

// ---------------------------------------------------------------------------
// Train events: keyed by route, direction and train. Receivers of the history's
// signals tell them apart from stabling events with dynamic_cast.

class BaseEvent : public EditEvent {
public:
    BaseEvent(std::string route_id, std::string direction, std::string train_id);

    const std::string route_id;
    const std::string direction;
    const std::string train_id;

    // "inbound_trains" for "inbound", "outbound_trains" for anything else.
    std::string train_key() const;
    // train_key() + "_order".
    std::string order_key() const;

protected:
    void _validate_route(QuorelProject& project, bool is_undo) const;
    void _validate_diagram(QuorelProject& project, const std::string& diagram_id, bool is_undo) const;
    void _validate_train(QuorelProject& project, bool is_undo) const;
    // A step that changes several diagram trains must not apply to some and
    // silently skip the ones deleted since, so it checks that its own is there.
    void _validate_diagram_train(QuorelProject& project, const std::string& diagram_id, bool is_undo) const;
    // The station of a stop about to be put back still exists (or the stop names none).
    void _validate_stop_station(QuorelProject& project, const Json& stop, bool is_undo) const;
    // A stop snapshot still fits the route's segments: its segment exists, holds
    // its entry, and (with `at_position`, for steps that find the stop by its
    // position) the pair lies at the stop's own position. The route editor may
    // have moved positions since the step was recorded.
    void _validate_stop_segment(QuorelProject& project, const Json& stop, bool is_undo, bool at_position) const;
    // Every stop of a master-train snapshot names a segment the route still has.
    void _validate_train_stop_segments(QuorelProject& project, const Json& m_train, bool is_undo) const;
    // Every operation that an `operations` list about to be written names still
    // exists in the diagram, so that no dangling operation id is put back.
    void _validate_operations(QuorelProject& project, const std::string& diagram_id, const Json& operations,
                              bool is_undo) const;
};

// A train new to the route and direction: its master train and its diagram
// train in one diagram, at `index` of that diagram's column order.
class AddTrainEvent : public BaseEvent {
public:
    AddTrainEvent(std::string route_id, std::string direction, std::string train_id, std::string diagram_id,
                  int index, Json d_train, Json m_train);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int index;
    const Json d_train;
    const Json m_train;
};

// A train deleted from the route. `d_trains_by_diagram` maps each diagram id
// that held the train to the pair [position in its column order, diagram train];
// `m_train` is the master train as it stood before the deletion.
class RemoveTrainEvent : public BaseEvent {
public:
    RemoveTrainEvent(std::string route_id, std::string direction, std::string train_id, Json d_trains_by_diagram,
                     Json m_train);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const Json d_trains_by_diagram;
    const Json m_train;
};

// A column moved within one diagram's order, with the placeholder trains that
// the move turned into real trains.
class ReorderTrainsEvent : public BaseEvent {
public:
    ReorderTrainsEvent(std::string route_id, std::string direction, std::string train_id, std::string diagram_id,
                       int old_index, int new_index, std::vector<std::string> converted_train_ids = {});
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int old_index;
    const int new_index;
    const std::vector<std::string> converted_train_ids;
};

// An existing train given a diagram train in one more diagram.
class AddTrainDiagramEvent : public BaseEvent {
public:
    AddTrainDiagramEvent(std::string route_id, std::string direction, std::string train_id, std::string diagram_id,
                         int index, Json d_train);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int index;
    const Json d_train;
};

// A train's diagram train taken out of one diagram; the master train stays.
class RemoveTrainDiagramEvent : public BaseEvent {
public:
    RemoveTrainDiagramEvent(std::string route_id, std::string direction, std::string train_id,
                            std::string diagram_id, int index, Json d_train);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int index;
    const Json d_train;
};

// A field of the master train set to another value; the four events below
// differ only in the field.
class MasterTrainFieldEvent : public BaseEvent {
public:
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const Json old_value;
    const Json new_value;

protected:
    MasterTrainFieldEvent(const char* key, std::string route_id, std::string direction, std::string train_id,
                          Json old_value, Json new_value);

private:
    const char* const m_key;
};

// The master train's `train_number` (text).
class ChangeTrainNumberEvent : public MasterTrainFieldEvent {
public:
    ChangeTrainNumberEvent(std::string route_id, std::string direction, std::string train_id, Json old_value,
                           Json new_value);
};

// The master train's `train_type_id` (id or null).
class ChangeTrainTypeEvent : public MasterTrainFieldEvent {
public:
    ChangeTrainTypeEvent(std::string route_id, std::string direction, std::string train_id, Json old_value,
                         Json new_value);
};

// The master train's `named_train_number` (integer or null).
class ChangeTrainNamedNumberEvent : public MasterTrainFieldEvent {
public:
    ChangeTrainNamedNumberEvent(std::string route_id, std::string direction, std::string train_id, Json old_value,
                                Json new_value);
};

// The master train's `note` (text).
class ChangeTrainNoteEvent : public MasterTrainFieldEvent {
public:
    ChangeTrainNoteEvent(std::string route_id, std::string direction, std::string train_id, Json old_value,
                         Json new_value);
};

// A field of the diagram train in one diagram set to another value.
class DiagramTrainFieldEvent : public BaseEvent {
public:
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const Json old_value;
    const Json new_value;

protected:
    DiagramTrainFieldEvent(const char* key, std::string route_id, std::string direction, std::string train_id,
                           std::string diagram_id, Json old_value, Json new_value);

private:
    const char* const m_key;
};

// The diagram train's `car_count` (integer or null).
class ChangeTrainCarCountEvent : public DiagramTrainFieldEvent {
public:
    ChangeTrainCarCountEvent(std::string route_id, std::string direction, std::string train_id,
                             std::string diagram_id, Json old_value, Json new_value);
};

// The diagram train's `destination` (text or null).
class ChangeTrainDestinationEvent : public DiagramTrainFieldEvent {
public:
    ChangeTrainDestinationEvent(std::string route_id, std::string direction, std::string train_id,
                                std::string diagram_id, Json old_value, Json new_value);
};

// One operation entry inserted into the diagram train's `operations` at `index`.
class AddTrainOperationEvent : public BaseEvent {
public:
    AddTrainOperationEvent(std::string route_id, std::string direction, std::string train_id,
                           std::string diagram_id, int index, Json operation);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int index;
    const Json operation;
};

// The operation entry at `index` taken out of the diagram train's `operations`.
class RemoveTrainOperationEvent : public BaseEvent {
public:
    RemoveTrainOperationEvent(std::string route_id, std::string direction, std::string train_id,
                              std::string diagram_id, int index, Json operation);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int index;
    const Json operation;
};

// The diagram train's whole `operations` list replaced.
class ChangeTrainOperationEvent : public BaseEvent {
public:
    ChangeTrainOperationEvent(std::string route_id, std::string direction, std::string train_id,
                              std::string diagram_id, Json old_operations, Json new_operations);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const Json old_operations;
    const Json new_operations;
};

// One stop added to the master train's `stops`. Stops are found by their
// `stop_idx`; `index` is kept but not used.
class AddTrainStopEvent : public BaseEvent {
public:
    AddTrainStopEvent(std::string route_id, std::string direction, std::string train_id, int index, Json stop);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const int index;
    const Json stop;
};

// One stop taken out of the master train's `stops`.
class RemoveTrainStopEvent : public BaseEvent {
public:
    RemoveTrainStopEvent(std::string route_id, std::string direction, std::string train_id, int index, Json stop);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const int index;
    const Json stop;
};

// The master train's stop with this `stop_idx` replaced.
class ChangeTrainStopEvent : public BaseEvent {
public:
    ChangeTrainStopEvent(std::string route_id, std::string direction, std::string train_id, int stop_idx,
                         Json old_stop, Json new_stop);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const int stop_idx;
    const Json old_stop;
    const Json new_stop;
};

// The continuing-train entry at `index` taken out of the diagram train's
// `subsequent_trains`.
class RemoveSubsequentTrainEvent : public BaseEvent {
public:
    RemoveSubsequentTrainEvent(std::string route_id, std::string direction, std::string train_id,
                               std::string diagram_id, int index, Json subsequent_train);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const int index;
    const Json subsequent_train;
};

// The diagram train's whole `subsequent_trains` list replaced.
class ChangeSubsequentTrainEvent : public BaseEvent {
public:
    ChangeSubsequentTrainEvent(std::string route_id, std::string direction, std::string train_id,
                               std::string diagram_id, Json old_subsequent_trains, Json new_subsequent_trains);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const std::string diagram_id;
    const Json old_subsequent_trains;
    const Json new_subsequent_trains;
};

// ---------------------------------------------------------------------------
// Temporary-stabling events: keyed by diagram and vehicle operation; they act on
// the operation's `temporary_stabling_events` list and keep no derived data.

class BaseTemporaryStablingEvent : public EditEvent {
public:
    BaseTemporaryStablingEvent(std::string diagram_id, std::string operation_id);

    const std::string diagram_id;
    const std::string operation_id;

protected:
    void _validate_diagram(QuorelProject& project, bool is_undo) const;
    void _validate_operation(QuorelProject& project, bool is_undo) const;
};

// The record inserted at `index` (its place after the list was sorted).
class AddTemporaryStablingEvent : public BaseTemporaryStablingEvent {
public:
    AddTemporaryStablingEvent(std::string diagram_id, std::string operation_id, int index, Json stabling_event);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const int index;
    const Json stabling_event;
};

// The record taken out at `index` (its place before it was taken out).
class RemoveTemporaryStablingEvent : public BaseTemporaryStablingEvent {
public:
    RemoveTemporaryStablingEvent(std::string diagram_id, std::string operation_id, int index, Json stabling_event);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const int index;
    const Json stabling_event;
};

// The record at `index` replaced; its place is the same before and after.
class ChangeTemporaryStablingEvent : public BaseTemporaryStablingEvent {
public:
    ChangeTemporaryStablingEvent(std::string diagram_id, std::string operation_id, int index,
                                 Json old_stabling_event, Json new_stabling_event);
    void validate_undo(QuorelProject& project) override;
    void validate_redo(QuorelProject& project) override;
    void undo(QuorelProject& project) override;
    void redo(QuorelProject& project) override;

    const int index;
    const Json old_stabling_event;
    const Json new_stabling_event;
};
