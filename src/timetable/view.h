#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QHeaderView>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QTableView>

class TimetableModel;

// The row header of the grid: labels every row and opens the station actions.
// Rows are never resized by the user; a press selects only as the handler says.
class TimetableVerticalHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TimetableVerticalHeader(QWidget* parent = nullptr);

    void select_table_row(int logicalIndex);
    void _on_section_clicked(int logicalIndex, Qt::MouseButton button);

Q_SIGNALS:
    void section_mouse_pressed(int logicalIndex, Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TimetableModel* grid_model() const;
    QAbstractItemView* view() const;
    // The station of a station row, resolved through its stop position; empty
    // when it cannot be.
    std::string station_id_of_row(int row) const;
    void open_station_preview(const std::string& station_id);
    void open_station_editor(int stop_idx);
};

// The column header: a thin strip of drag handles by which trains are reordered.
class TimetableHorizontalHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TimetableHorizontalHeader(QWidget* parent = nullptr);

    void _on_section_clicked(int logicalIndex);
    QIcon draggable_icon;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The timetable grid: one column per train, a row per header field, per
// arrival or departure of each stop position and per footer field.
class TimetableView : public QTableView {
    Q_OBJECT
public:
    explicit TimetableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void init_palette();
    void update_row_heights();
    void setup_horizontal_header();
    void _on_section_moved(int logicalIndex, int oldVisualIndex, int newVisualIndex);
    void _perform_reorder(int old_idx, int new_idx);
    // Moves to the cell below the current one (or below (row, col)) and opens
    // its editor on the station rows and below. False when there is none.
    bool move_to_next_cell_and_edit(std::optional<int> row = std::nullopt, std::optional<int> col = std::nullopt);

    // The clipboard and clearing; each returns whether it did something.
    bool copy_selection();
    bool cut_selection();
    bool paste_selection();
    bool clear_selected_cells();

    // Commits what is typed into an open cell editor and closes it, so that
    // nothing typed is lost when the grid is left, saved or rebuilt. False
    // when no editor was open.
    bool commit_open_editor();

    // The grid model, or nullptr for any other model.
    TimetableModel* grid_model() const;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The cell editor open now, or nullptr.
    QWidget* open_editor() const;
    void remember_place();
    void restore_place();
    void apply_stop_type(const QModelIndex& clicked, int value);

    QPointer<QAbstractItemModel> m_model;
    std::vector<QMetaObject::Connection> m_model_connections;
    QMetaObject::Connection m_reset_connection;

    // Where the cursor stood when the grid was last rebuilt under it, put
    // back when the same grid comes back.
    struct Place {
        bool valid = false;
        std::optional<std::string> route_id, diagram_id;
        std::string direction;
        int row = -1, column = -1;
        struct Range {
            int top, left, bottom, right;
        };
        std::vector<Range> selection;
        // The editor open at the rebuild, with its text.
        bool editing = false;
        QString editor_text;
        int editor_cursor = 0;
    };
    Place m_place;
};
