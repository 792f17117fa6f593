#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include "core/events.h"
#include "core/json.h"

class HistoryManager;
class QWidget;
class QuorelProject;

// Item-data roles of the grid: a stop's track (set only) and its stop type.
inline constexpr int TrackIdRole = Qt::UserRole + 100;
inline constexpr int StopTypeRole = Qt::UserRole + 101;

// One stop position of the shown route and direction: a station entry of one
// segment, in travel order. A stop's `stop_idx` is its index in
// `full_stop_configs`.
struct StopConfig {
    std::string segment_id;
    std::string station_entry_id;
    std::string station_id;
    std::string line_id;
    // "outbound" when the segment runs in the order of its line's entries,
    // "inbound" against it; independent of the grid's direction.
    std::string direction;
    // Track of a stop made here; none when the entry names no main track.
    std::optional<std::string> track_id;
    bool is_segment_start = false;
    bool is_segment_end = false;
};

// One station row of the grid.
struct StationRow {
    QString name;
    int stop_idx = 0;
    std::string type; // "arr" or "dep"
    QString line_color;
};

// What a column's times give every cell of it, worked out once per column.
struct ColumnTiming {
    // Per station row: the time reads as earlier than the nearest timed row
    // above it.
    std::vector<bool> earlier_than_above;
    // Smallest and largest position holding a time, -1 without any.
    int first_timed_position = -1;
    int last_timed_position = -1;
    // timed_before[p]: how many positions below p hold a time.
    std::vector<int> timed_before;

    bool has_timed_position_between(int from, int to) const;
};

// The grid of one route, diagram and direction: one column per train of the
// diagram block's column order (ending in blank placeholder trains), one row
// per header field, per arrival or departure of each stop position, and per
// footer field. Reads and writes the document in place; every edit of a cell
// is recorded as events pushed to the history.
//
// Nothing here keeps a reference into the document across calls: records
// are looked up again by id each time, since undo, dialogs and reloads change
// the document in between.
class TimetableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kHeaderRows = 7;
    static constexpr int kFooterRows = 2;
    static constexpr int kPlaceholderColumns = 20;

    explicit TimetableModel(QuorelProject* project, HistoryManager* history_manager = nullptr,
                            QObject* parent = nullptr);

    // The document shown; not owned. The window assigns a newly loaded one and
    // then reloads.
    QuorelProject* project = nullptr;
    HistoryManager* history_manager = nullptr;
    std::optional<std::string> route_id;
    std::optional<std::string> diagram_id;
    std::string direction = "outbound";
    const QStringList row_headers;
    std::vector<StationRow> station_rows;
    std::vector<StopConfig> full_stop_configs;
    bool auto_fill_enabled = false;
    bool adjust_later_enabled = false;

    // The column order: the shown diagram block's order list itself, so that
    // moving a column changes the document. Looked up on every call; do not
    // keep the reference. An empty list while nothing is shown.
    Json& train_ids();
    const Json& train_ids() const;
    // The id of a column, or nullptr beyond the columns.
    const std::string* train_id_at(int column) const;

    void set_auto_fill_enabled(bool enabled);
    void set_adjust_later_enabled(bool enabled);

    // Rebuilds rows and columns for the route, diagram and direction (an
    // absent or empty id shows nothing), tops the placeholder columns up and
    // re-keys the stops of every master train of the route and direction.
    void update_data(std::optional<std::string> route_id, std::optional<std::string> diagram_id,
                     std::string direction);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Puts the box around the cells on the clipboard, as tab-separated text
    // and as grid data for a paste. False when nothing is given or shown.
    bool copy_cells(const QModelIndexList& selected_indexes);
    // Pastes the clipboard's grid data with its top-left cell at `start`,
    // repeated over `target_shape` (rows, columns) when that is larger, as
    // one undo step. Messages go to `parent_widget`'s window. True when
    // something changed.
    bool paste_cells(const QModelIndex& start, std::optional<std::pair<int, int>> target_shape = std::nullopt,
                     QWidget* parent_widget = nullptr);

    // Moves one train column (visual positions before the move); records one
    // undo step of its own.
    void move_train(int from_idx, int to_idx);

    // The kind of a row and, for station rows, its position: an object with
    // "kind" and, on station rows, "stop_idx", "time_type", "segment_id",
    // "station_entry_id" and "station_id".
    Json get_row_info(int row) const;

    void clear_destination_cache();

    // A stop position shown in one row that stands for both times: neither
    // end of its segment, at a station without `show_arrival_time`.
    bool is_single_row_position(int stop_idx) const;

    // Re-keys the stops of a master train of the shown route and direction to
    // the current stop positions (dropping stops that match none), sorts them,
    // rebuilds its stop map and clears the times a segment's ends cannot have.
    // False when no such train exists.
    bool _normalize_train_stops(const std::string& train_id);

    QModelIndex _get_next_editable_index(const QModelIndex& index) const;

    // A new 16-character train id, drawn again while the shown block's
    // diagram trains or the route's master trains of the direction use it.
    std::string new_train_id() const;
    // The records of an empty train: its diagram train (a placeholder unless
    // `to_be_saved`) and its master train, running in `diagram_id` only.
    static Json empty_diagram_train(const std::string& train_id, bool to_be_saved);
    static Json empty_master_train(const std::string& diagram_id);

    // Cell edits between these two become one undo step.
    void begin_batch();
    void end_batch();
    void _push_events(EventList events);

    // The grid's rows: header rows 0-6, then the station rows, then the two
    // footer rows.
    int footer_continuing_row() const { return rowCount() - 2; }
    int footer_note_row() const { return rowCount() - 1; }
    bool is_station_row(int row) const;
    const StationRow* station_row_at(int row) const;

    // What the column's times give its cells (cached until the column changes).
    // Nullptr beyond the columns or while nothing is shown.
    const ColumnTiming* column_timing(int column) const;

    // The stop of a master train at a position: the stop map's entry when the
    // train has a map, else the first stop with that position.
    static const Json* stop_at(const Json& m_train, int stop_idx);

    // A new 16-character train id that is neither a key of `d_trains` nor,
    // when given, of `masters`.
    static std::string unique_train_id(const Json& d_trains, const Json* masters = nullptr);

Q_SIGNALS:
    void trainsReordered();

public Q_SLOTS:
    void _on_history_changed(const EventList& events);

private:
    struct PairHash {
        using is_transparent = void;
        std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const noexcept;
        std::size_t operator()(const std::pair<std::string, std::string>& key) const noexcept {
            return (*this)(std::pair<std::string_view, std::string_view>(key.first, key.second));
        }
    };
    struct PairEqual {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const noexcept {
            return std::string_view(a.first) == std::string_view(b.first) &&
                   std::string_view(a.second) == std::string_view(b.second);
        }
    };

    // The shown route, its diagram block (when stored), the direction's master
    // trains and diagram trains; nullptr when missing or nothing is shown.
    Json* shown_route() const;
    Json* shown_block() const;
    Json* shown_masters() const;
    Json* shown_d_trains() const;
    // A column's id and records, found with one walk from the route.
    struct Column {
        const std::string* id = nullptr;
        Json* m_train = nullptr;
        Json* d_train = nullptr;
    };
    Column column_at(int column) const;
    Json* master_at(int column) const;
    Json* d_train_at(int column) const;
    bool is_shown() const;

    // The reload without the reset around it.
    void load_grid(std::optional<std::string> route_id, std::optional<std::string> diagram_id, std::string direction);
    void build_stop_positions(const Json& route);
    void top_up_placeholders(Json& d_trains, Json& order, Json* masters);
    void _normalize_all_trains();
    void normalize_stops(Json& m_train) const;

    QVariant cell_data(int row, int column, const Column& records, int role) const;
    QString destination_text(const std::string& train_id, const Json* d_train, const Json* m_train) const;
    QString operating_days_text(const Json* m_train) const;
    QString operations_text(const Json* d_train) const;
    std::optional<long long> derived_car_count(const Json* d_train) const;
    const Json* train_type_of(const Json* m_train) const;

    bool set_stop_type(int column, const StationRow& row, const QVariant& value);
    bool set_header_field(int row, int column, const QVariant& value);
    bool set_track(int column, const StationRow& row, const QVariant& value);
    bool set_time(int column, const StationRow& row, const QVariant& value);
    void auto_fill(int column, Json& m_train, const StationRow& row, long long new_seconds);
    void _trigger_update(int column);
    // Turns the placeholder columns up to `column` into real trains (no event
    // records this); true when there was any.
    bool convert_placeholders_up_to(int column);
    Json make_stop(int stop_idx, Json track_id, int stop_type) const;

    void invalidate_columns(int first, int last);

    std::unordered_map<std::pair<std::string, std::string>, std::vector<int>, PairHash, PairEqual> _stop_lookup;
    mutable std::unordered_map<std::string, QString> _dest_cache;
    // What repeats in every cell of a column, worked out when first asked
    // for and dropped when the column is reported changed.
    struct ColumnCache {
        std::string train_id;
        bool has_timing = false;
        ColumnTiming timing;
        bool has_style = false;
        std::string type_id;
        QVariant text_colour; // of the number and type rows
        QVariant background;
    };
    ColumnCache& cache_for(int column, const std::string& train_id) const;
    const ColumnCache& column_style(int column, const Column& records) const;
    mutable std::unordered_map<int, ColumnCache> m_column_cache;
    bool _batch_mode = false;
    EventList _batch_events;
    // A reload to top the placeholders up is queued for the next turn.
    bool m_reload_pending = false;
    // The column order while the route holds no block for the shown diagram:
    // placeholder columns that belong to nothing stored, and can't be edited.
    Json m_detached_block = Json::object();
};
