#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QGraphicsScene>
#include <QList>
#include <QMetaObject>

#include "core/events.h"
#include "timeline/row_layout.h"

class HistoryManager;
class QGraphicsItem;
class QGraphicsSceneMouseEvent;
class QuorelProject;
class TimelineDragController;
class TimelineRectItem;
class TrainTimelineItem;
class TemporaryStablingItem;

// The vehicle-operation timeline of one operation group of one diagram: a row
// per operation with its trains, stabling periods, start and end marks and the
// blank spaces between them. Items keep ids and values, never a record of the
// document: every edit looks its records up again.
class TimelineScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 70;
    static constexpr int BAR_HEIGHT = 24;
    static constexpr int BAR_TOP_OFFSET = 16;
    static constexpr int LABEL_TOP_OFFSET = 16;
    static constexpr int BASE_TIMELINE_MINUTES = 2160;

    // A manager given here is only stored; set_history_manager connects one.
    explicit TimelineScene(QObject* parent = nullptr, HistoryManager* history_manager = nullptr, double scale_x = 2.0);
    ~TimelineScene() override;

    double timeline_width() const { return BASE_TIMELINE_MINUTES * scale_x; }

    // Discards every item and draws the group's rows anew.
    void update_timeline(QuorelProject& project, const std::optional<std::string>& diagram_id,
                         const std::optional<std::string>& operation_group_id);
    // update_timeline with what is shown. Also without a diagram or group, so
    // that an empty timeline takes a new scale's width.
    void refresh();
    // Redraws only when the scale differs from the stored one.
    void set_scale_x(double scale_x);
    // Moves the undo/redo refresh from the previous manager to this one.
    void set_history_manager(HistoryManager* history_manager);

    // --- selection
    void handle_item_mouse_press(TimelineRectItem* item, QGraphicsSceneMouseEvent* event);
    void handle_rubber_band_selection(const QList<QGraphicsItem*>& items);
    void clear_timeline_selection();
    // The row's train bars and stabling boxes by (start, end), ties in drawing order.
    std::vector<TimelineRectItem*> get_row_rect_items(const std::string& op_id) const;

    // --- edits
    // Moves the selection `row_delta` rows, exchanging with what overlaps there
    // when the user agrees.
    void move_selected_items(int row_delta);
    // Takes the selected trains out of their operation and deletes the
    // selected stabling periods, after asking.
    void delete_selected_items();
    // After an edit: the selection goes, the timeline is rebuilt, the grid
    // reloads (unless `reload_grid` is false) and the project is marked modified.
    void _finish_edit(bool reload_grid = true);

    // --- undo and redo
    // Redraws the rows the events name, or everything when they name none.
    void _on_history_changed(const EventList& events);
    // Operations of the shown diagram that the train (by id, any route and direction) works.
    std::vector<std::string> _find_op_ids_for_train(const std::string& train_id) const;
    // Replaces the items of one row of the shown group; nothing for another operation.
    void _redraw_operation_row(const std::string& op_id);

    // --- item actions, each run at the next turn of the event loop (the rebuild
    // at their end destroys the item that asked for them)
    void queue_action(std::function<void()> action);
    void _open_train_preview(const std::string& route_id, const std::string& direction, const std::string& train_id);
    // Takes every entry of the operation out of the train, after asking.
    void _exclude_train(const std::string& route_id, const std::string& direction, const std::string& train_id,
                        const std::string& op_id);
    void _change_stabling(const std::string& op_id, const Json& record);
    void _delete_stabling(const std::string& op_id, const Json& record);
    void _add_stabling(const std::string& op_id, int start_m, int end_m);
    // The deadhead and the assignment dialog write the train and its undo step themselves.
    void _add_deadhead(const std::string& op_id, int start_m, int end_m);
    void _add_train_to_operation(const std::string& op_id, int start_m);
    // The station where the operation's last train ending at or before
    // `start_m` ends (among equal ends the one visited last), or none.
    std::optional<std::string> prev_last_station_id(const std::string& op_id, int start_m) const;
    // True when the shown diagram has a record of the operation.
    bool operation_exists(const std::string& op_id) const;

    // The ids of the shown group's operations, in row order.
    std::vector<std::string> group_operation_ids() const;
    // The window of the first view, parent of every box and dialog; null without view.
    QWidget* main_window() const;

    QuorelProject* project = nullptr;
    std::optional<std::string> diagram_id;
    std::optional<std::string> operation_group_id;
    HistoryManager* history_manager;
    double scale_x;
    // Every item drawn for an operation's row (bars, initials, boxes, marks, blank spaces).
    std::unordered_map<std::string, std::vector<QGraphicsItem*>> row_items;
    // In the order they were selected; all of one operation.
    std::vector<TimelineRectItem*> selected_items;
    std::unique_ptr<TimelineDragController> drag_controller;

    // Makes the items of one row from its layout (no document reading).
    void place_operation_row(const std::string& op_id, int row_idx, const TimelineRowLayout& row);

private:
    void clear_all_items();
    void draw_grid(int rows);
    void _draw_operation_row(const std::string& op_id, int row_idx, const KilometreMap& kilometres);
    void redraw_row(const std::string& op_id, int row_idx, const KilometreMap& kilometres);
    void select(TimelineRectItem* item);
    // Empties the selection and says why.
    void refuse_cross_operation_selection();
    // Whether the item could go from `from` to `to` now.
    bool can_move(const TimelineRectItem* item, const std::string& from, const std::string& to) const;
    void move_train(const TrainTimelineItem& item, const std::string& from, const std::string& to, EventList& events);
    void move_stabling(const Json& record, const std::string& from, const std::string& to, EventList& events);

    QMetaObject::Connection m_undone_connection;
    QMetaObject::Connection m_redone_connection;
};

// The hour ruler above the timeline.
class TimelineHeaderScene : public QGraphicsScene {
    Q_OBJECT
public:
    static constexpr int BASE_TIMELINE_MINUTES = TimelineScene::BASE_TIMELINE_MINUTES;
    static constexpr int HEADER_HEIGHT = 40;

    explicit TimelineHeaderScene(QObject* parent = nullptr, double scale_x = 2.0);

    double timeline_width() const { return BASE_TIMELINE_MINUTES * scale_x; }

    void set_scale_x(double scale_x);
    // The ruler is `right_margin` px wider than the timeline; the margin is kept.
    void update_header(int right_margin = 0);

    double scale_x;
    int right_margin = 0;
};

// Helpers of an operation's `temporary_stabling_events`, which is kept sorted
// by start time and whose records are found by value.
namespace stabling_list {
// Index of the first record equal by value, or -1.
int index_of(const Json& list, const Json& record);
// Stable sort by `start_time` compared as text.
void sort_by_start_time(Json& list);
} // namespace stabling_list
