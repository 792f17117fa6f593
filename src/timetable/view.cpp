/*
 * Draws the timetable grid with its two headers and turns mouse and keyboard input into edits of
 * the grid model. The view and both headers find the model by casting, and do nothing special when
 * it is of another type. Presses on the row header lead to station dialogs, drags on the column
 * header reorder trains, and keys or the context menu act on cells and whole columns. A model
 * reset wipes cursor, selection, row heights and open editor, so the view records its place before
 * the reset and puts it back afterwards.
 */
#include "timetable/view.h"

#include <algorithm>
#include <set>

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "common/dialog_hooks.h"
#include "common/gui_utils.h"
#include "common/project_window.h"
#include "core/json_util.h"
#include "core/project.h"
#include "dialogs/line_station.h"
#include "previews/station_timetable.h"
#include "timetable/delegate.h"
#include "timetable/dialogs.h"
#include "timetable/model.h"

namespace {

// Rows below this index are header fields. The row header's press handler and the step to the next
// cell both compare against it.
constexpr int kStationRowsStart = TimetableModel::kHeaderRows;
const QColor kLineGrey(0xdd, 0xdd, 0xdd);

} // namespace

// --- Row header ------------------------------------------------------------------

TimetableVerticalHeader::TimetableVerticalHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setMinimumSectionSize(24);
    setDefaultSectionSize(24);
    setStyleSheet(QStringLiteral("QHeaderView::section { padding: 0px 4px 0px 8px; margin: 0px; }"));
    setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSectionsClickable(true);
    // The header handles its own press signal. The press event below never reaches the base class,
    // so the base class's click signals cannot be relied on here.
    connect(this, &TimetableVerticalHeader::section_mouse_pressed, this, &TimetableVerticalHeader::_on_section_clicked);
}

// The header finds its table through its parent, so this is null until the header sits directly in
// an item view.
QAbstractItemView* TimetableVerticalHeader::view() const {
    return qobject_cast<QAbstractItemView*>(parentWidget());
}

TimetableModel* TimetableVerticalHeader::grid_model() const {
    return qobject_cast<TimetableModel*>(model());
}

// A press beyond the last row gives section -1 and emits nothing. The signal goes out on the press
// itself, without waiting for the button to be released.
void TimetableVerticalHeader::mousePressEvent(QMouseEvent* event) {
    const int section = logicalIndexAt(event->position().toPoint());
    if (section >= 0 && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
        Q_EMIT section_mouse_pressed(section, event->button());
    // Not passed on: rows are not resized by dragging, nor selected by the header.
    event->accept();
}

void TimetableVerticalHeader::select_table_row(int logicalIndex) {
    auto* table = qobject_cast<QTableView*>(parentWidget());
    if (table && table->model())
        table->selectRow(logicalIndex);
}

// Goes from row to stop position to station. An empty string stands for no grid model, a row that
// is not a station row, or whatever the lookup itself returns as empty, and callers test for it
// before opening a preview.
std::string TimetableVerticalHeader::station_id_of_row(int row) const {
    const TimetableModel* grid = grid_model();
    const StationRow* station = grid ? grid->station_row_at(row) : nullptr;
    return station ? grid_paint::station_id_of_position(*grid, station->stop_idx) : std::string();
}

// On a station row the left button opens the station's timetable and the right button a menu; on
// header and footer rows either button selects the row. A left press on a station row therefore
// does not select it, which is why the menu has an entry for that.
void TimetableVerticalHeader::_on_section_clicked(int logicalIndex, Qt::MouseButton button) {
    TimetableModel* grid = grid_model();
    if (!grid)
        return;
    // The last two rows are the footer. With 20 rows the largest index accepted is 17, leaving 18
    // and 19 as footer rows.
    const bool station_row = logicalIndex >= kStationRowsStart && logicalIndex <= grid->rowCount() - 3;
    if (!station_row) {
        select_table_row(logicalIndex);
        return;
    }
    const StationRow* row = grid->station_row_at(logicalIndex);
    // open_station_editor indexes full_stop_configs without a check of its own and relies on this
    // one.
    if (!row || row->stop_idx < 0 || static_cast<std::size_t>(row->stop_idx) >= grid->full_stop_configs.size())
        return;
    // Position and id are copied out of the row before the menu runs its own event loop, so
    // nothing later reads through the row pointer.
    const int stop_idx = row->stop_idx;
    const std::string station_id = station_id_of_row(logicalIndex);

    if (button == Qt::LeftButton) {
        if (!station_id.empty())
            open_station_preview(station_id);
        return;
    }
    if (button != Qt::RightButton)
        return;
    QMenu menu(this);
    QAction* edit = menu.addAction(QStringLiteral("駅情報を編集"));
    QAction* preview = menu.addAction(QStringLiteral("この駅の時刻表を表示"));
    QAction* select = menu.addAction(QStringLiteral("この行を選択"));
    QAction* chosen = dialog_hooks::exec_menu(menu, QCursor::pos());
    if (chosen == edit)
        open_station_editor(stop_idx);
    else if (chosen == preview && !station_id.empty())
        open_station_preview(station_id);
    else if (chosen == select)
        select_table_row(logicalIndex);
}

// Needs a grid model, which is not checked again here: _on_section_clicked, the caller, has
// already returned if there is none.
void TimetableVerticalHeader::open_station_preview(const std::string& station_id) {
    TimetableModel* grid = grid_model();
    StationTimetablePreviewDialog preview(window(), *grid->project, station_id, grid->diagram_id, grid->route_id,
                                          grid->direction);
    dialog_hooks::exec_dialog(preview);
}

// Opens the line and station editor with the line and station of this stop position already
// selected where they can be found. The position must be a valid index into full_stop_configs.
void TimetableVerticalHeader::open_station_editor(int stop_idx) {
    TimetableModel* grid = grid_model();
    const StopConfig config = grid->full_stop_configs[static_cast<std::size_t>(stop_idx)];
    QWidget* top = window();
    {
        // The inner block destroys the editor before the grid is refreshed below. The window was
        // looked up beforehand, so the refresh does not depend on the dialog.
        LineStationEditorDialog editor(top, *grid->project);
        // Makes the first list row whose id is among the given ids current. List order decides,
        // not the order of the ids, and with no match the current row stays as it was.
        auto select_row = [](QListWidget* list, const std::vector<std::string>& ids) {
            for (int r = 0; r < list->count(); ++r) {
                const std::string data = list->item(r)->data(Qt::UserRole).toString().toStdString();
                if (std::find(ids.begin(), ids.end(), data) != ids.end()) {
                    list->setCurrentRow(r);
                    return;
                }
            }
        };
        if (!config.line_id.empty() && jsonutil::find_object(grid->project->lines, config.line_id)) {
            select_row(editor.line_list_widget, {config.line_id});
            // Either the entry id or the station id may identify the row, so both are offered when
            // present. If both are empty, the station list is left alone.
            std::vector<std::string> wanted;
            if (!config.station_entry_id.empty())
                wanted.push_back(config.station_entry_id);
            if (!config.station_id.empty())
                wanted.push_back(config.station_id);
            if (!wanted.empty())
                select_row(editor.station_list_widget, wanted);
        }
        dialog_hooks::exec_dialog(editor);
    }
    // Whatever the editor changed, the grid is rebuilt from it.
    if (ProjectWindow* project_window = project_window_of(top))
        project_window->_on_timetable_settings_changed(true);
}

// Paints a section from scratch: background, right border, line colour bar, then label. The base
// class only paints when there is no grid model. The painter is saved and restored because font
// and pen are changed on the way.
void TimetableVerticalHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const TimetableModel* grid = grid_model();
    if (!grid) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    const QAbstractItemView* table = view();
    const QModelIndex current = table ? table->currentIndex() : QModelIndex();
    // The current row is shaded in the header. This is read at paint time, so the header must be
    // repainted whenever the current cell changes; setModel makes the connection for that.
    painter->fillRect(rect, current.isValid() && current.row() == logicalIndex ? kLineGrey : palette().button().color());
    painter->setPen(kLineGrey);
    painter->drawLine(rect.topRight(), rect.bottomRight());

    const StationRow* station = grid->station_row_at(logicalIndex);
    if (station) {
        const QColor bar = QColor::fromString(station->line_color);
        // A line colour that cannot be parsed gives a dark grey bar, so a station row shows a bar
        // either way.
        painter->fillRect(QRect(rect.left(), rect.top(), 6, rect.height()), bar.isValid() ? bar : QColor(0x33, 0x33, 0x33));
    }

    const QString label = grid->headerData(logicalIndex, Qt::Vertical, Qt::DisplayRole).toString().trimmed();
    const QVariant align_value = grid->headerData(logicalIndex, Qt::Vertical, Qt::TextAlignmentRole);
    const Qt::Alignment alignment = align_value.isValid() ? align_value.value<Qt::Alignment>()
                                                          : Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter);
    const QFontMetrics metrics(font());
    // Eight pixels on the left clear the 6 pixel bar with a gap of 2. On the right, 4 pixels plus
    // one space are kept free: with a space 3 pixels wide the text ends 7 pixels before the edge.
    const QRect text_area = rect.adjusted(8, 0, -(4 + metrics.horizontalAdvance(QLatin1Char(' '))), 0);

    // Only station rows have a record, so both flags are false for header and footer rows and
    // these take the plain branch below.
    const Json* record = station ? grid_paint::station_of_row(*grid, logicalIndex) : nullptr;
    const bool is_signal = record && jsonutil::truthy(jsonutil::find(*record, "is_signal_station"));
    const bool is_major = record && jsonutil::truthy(jsonutil::find(*record, "is_major_station"));
    painter->setPen(is_signal ? QColor(0xa0, 0xa0, 0xa4) : palette().buttonText().color());
    painter->setFont(font());
    if (is_major) {
        const grid_paint::MajorLabel parts = grid_paint::split_major_label(label);
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics bold_metrics(bold);
        const int name_width = bold_metrics.horizontalAdvance(parts.name);
        const int space = metrics.horizontalAdvance(QLatin1Char(' '));
        const int suffix_width = parts.suffix.isEmpty() ? 0 : space + metrics.horizontalAdvance(parts.suffix);
        // Bold name and normal suffix are measured separately and placed as one right-aligned
        // block. QRect::right() is the last pixel inside, hence the +1. For an area from 8 with
        // width 90, right() is 97; with a name of 40, a space of 3 and a suffix of 20, left is 98
        // - 40 - 23 = 35, the suffix starts at 78 and ends at the area's edge.
        const int left = text_area.right() + 1 - name_width - suffix_width;
        painter->setFont(bold);
        painter->drawText(QRect(left, text_area.top(), name_width, text_area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          parts.name);
        if (!parts.suffix.isEmpty()) {
            painter->setFont(font());
            painter->drawText(QRect(left + name_width + space, text_area.top(), suffix_width - space, text_area.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, parts.suffix);
        }
    } else {
        painter->drawText(text_area, static_cast<int>(alignment), label);
    }
    painter->restore();
}

// --- Column header ---------------------------------------------------------------

TimetableHorizontalHeader::TimetableHorizontalHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), draggable_icon(QStringLiteral(":/assets/draggable.png")) {
    setFixedHeight(12);
    setDefaultSectionSize(60);
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsMovable(true);
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionClicked, this, &TimetableHorizontalHeader::_on_section_clicked);
}

void TimetableHorizontalHeader::_on_section_clicked(int logicalIndex) {
    auto* table = qobject_cast<QTableView*>(parentWidget());
    if (table && table->model())
        table->selectColumn(logicalIndex);
}

// The section index is unnamed because each column gets the same handle. The base class is not
// called, so no header text is drawn in the strip.
void TimetableHorizontalHeader::paintSection(QPainter* painter, const QRect& rect, int) const {
    painter->save();
    painter->fillRect(rect, QColor(0xf7, 0xf7, 0xf7));
    painter->setPen(kLineGrey);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    const QPixmap handle = draggable_icon.pixmap(10, 8);
    // Centres the 10 by 8 handle. In a section 60 wide and 12 high it sits 25 pixels from the left
    // and 2 from the top.
    painter->drawPixmap(QRect(rect.left() + (rect.width() - 10) / 2, rect.top() + (rect.height() - 8) / 2, 10, 8),
                        handle);
    painter->restore();
}

// --- The view ----------------------------------------------------------------------

TimetableView::TimetableView(QWidget* parent) : QTableView(parent) {
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    init_palette();
}

void TimetableView::init_palette() {
    QPalette p = palette();
    p.setColor(QPalette::Highlight, QColor(0x99, 0xcc, 0xff));
    setPalette(p);
}

TimetableModel* TimetableView::grid_model() const {
    return qobject_cast<TimetableModel*>(model());
}

// Moves the view to another model. Connections to the old one go first, then the base class
// installs the model, and only then are the new ones made, so that they run after the base class's
// own.
void TimetableView::setModel(QAbstractItemModel* new_model) {
    for (const QMetaObject::Connection& connection : m_model_connections)
        disconnect(connection);
    m_model_connections.clear();
    // A restore still waiting for the old model's reset is dropped too. Otherwise that reset would
    // run the handler against the new model.
    disconnect(m_reset_connection);
    QTableView::setModel(new_model);
    m_model = new_model;
    if (new_model) {
        // Both headers reset their sections, and the selection they share with
        // the view, on the same signal: the heights and the cursor are put back
        // by a connection made after theirs.
        m_model_connections.push_back(connect(new_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            remember_place();
            // Connected afresh at each reset, not once in setModel. The column header is replaced
            // after every reorder and connects to the model when installed, so a connection made
            // once would run before the newer header's. Single shot keeps the handlers from piling
            // up.
            m_reset_connection = connect(
                model(), &QAbstractItemModel::modelReset, this,
                [this] {
                    update_row_heights();
                    restore_place();
                },
                Qt::SingleShotConnection);
        }));
        m_model_connections.push_back(
            connect(new_model, &QAbstractItemModel::layoutChanged, this, &TimetableView::update_row_heights));
    }
    setStyleSheet(QStringLiteral("QTableView, QHeaderView { font-size: 12px; }"));
    setShowGrid(false);
    // Setting a model gives the view a new selection model, so this connection belongs here and
    // not in the constructor. It repaints the row header, whose shading follows the current row.
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { verticalHeader()->viewport()->update(); });
    setup_horizontal_header();
    update_row_heights();
}

// Sets each row to the base height and then enlarges three of them, so a row that was tall in the
// previous layout shrinks again. With a base of 24 the destination row gets 48, the continuing row
// 72 and the note row 96.
void TimetableView::update_row_heights() {
    TimetableModel* grid = grid_model();
    if (!grid)
        return;
    const int base = verticalHeader()->defaultSectionSize();
    const int rows = grid->rowCount();
    for (int r = 0; r < rows; ++r)
        setRowHeight(r, base);
    // The destination row is found by its label text. If the label is absent, indexOf returns -1
    // and no row is doubled.
    const qsizetype destination = grid->row_headers.indexOf(QStringLiteral("行き先"));
    if (destination >= 0 && destination < rows)
        setRowHeight(static_cast<int>(destination), base * 2);
    // The footer rows are only addressed when there are at least two rows, so an empty grid is
    // left alone.
    if (rows >= 2) {
        setRowHeight(grid->footer_continuing_row(), base * 3);
        setRowHeight(grid->footer_note_row(), base * 4);
    }
}

// Installs a new column header. A new header shows its sections in model order, which discards the
// visual order left by a drag once the model itself has been reordered. It has to be connected
// here each time, since the old header's connection goes with the old header.
void TimetableView::setup_horizontal_header() {
    auto* header = new TimetableHorizontalHeader(this);
    connect(header, &QHeaderView::sectionMoved, this, &TimetableView::_on_section_moved);
    setHorizontalHeader(header);
    header->show();
}

void TimetableView::_on_section_moved(int, int oldVisualIndex, int newVisualIndex) {
    if (oldVisualIndex == newVisualIndex)
        return;
    // The header that reports the move is replaced by the reorder: not from
    // inside its own notification.
    QTimer::singleShot(0, this, [this, oldVisualIndex, newVisualIndex] { _perform_reorder(oldVisualIndex, newVisualIndex); });
}

// Carries the drag over to the model: dragging the sixth column to third place calls move_train(5,
// 2). Visual positions can serve as model columns only because the header is replaced after each
// move; if it were kept, the next drag would start from a shifted order.
void TimetableView::_perform_reorder(int old_idx, int new_idx) {
    TimetableModel* grid = grid_model();
    if (!grid)
        return;
    grid->move_train(old_idx, new_idx);
    setup_horizontal_header();
}

bool TimetableView::move_to_next_cell_and_edit(std::optional<int> row, std::optional<int> col) {
    QAbstractItemModel* m = model();
    if (!m)
        return false;
    QModelIndex next;
    // Row and column count only as a pair. If just one is given it is ignored and the step starts
    // from the current cell.
    if (row && col) {
        next = m->index(*row + 1, *col);
    } else {
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return false;
        const TimetableModel* grid = grid_model();
        // The grid model itself chooses the next cell, which need not be the one directly below.
        // Other models simply go down one row.
        next = grid ? grid->_get_next_editable_index(current) : m->index(current.row() + 1, current.column());
    }
    if (!next.isValid())
        return false;
    setCurrentIndex(next);
    // On header rows the cursor moves but no editor opens; the result is still true, because the
    // move took place.
    if (next.row() >= kStationRowsStart)
        edit(next);
    return true;
}

QWidget* TimetableView::open_editor() const {
    if (state() != QAbstractItemView::EditingState)
        return nullptr;
    // Cell editors are children of the viewport. Hidden ones are skipped, as an editor already
    // closed may still be waiting for deletion. Only line edits are found, so any other kind of
    // editor counts as none.
    for (QObject* child : viewport()->children())
        if (auto* editor = qobject_cast<QLineEdit*>(child); editor && editor->isVisible())
            return editor;
    return nullptr;
}

bool TimetableView::commit_open_editor() {
    QWidget* editor = open_editor();
    if (!editor)
        return false;
    // Committing has to come first, because closing an editor does not write its text to the
    // model. NoHint keeps the view from moving on to another cell.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

// Runs just before a reset, while the cursor, selection and open editor can still be read. Without
// a grid model the place stays invalid, and restore_place then does nothing.
void TimetableView::remember_place() {
    m_place = Place();
    const TimetableModel* grid = grid_model();
    const QModelIndex current = currentIndex();
    if (!grid)
        return;
    m_place.valid = true;
    m_place.route_id = grid->route_id;
    m_place.diagram_id = grid->diagram_id;
    m_place.direction = grid->direction;
    m_place.row = current.isValid() ? current.row() : -1;
    m_place.column = current.isValid() ? current.column() : -1;
    // As positions: the model's indexes do not outlive the reset.
    if (selectionModel())
        for (const QItemSelectionRange& range : selectionModel()->selection())
            m_place.selection.push_back({range.top(), range.left(), range.bottom(), range.right()});
    // Text still being typed is kept here and not committed, so the reset does not turn half an
    // entry into data.
    if (auto* editor = qobject_cast<QLineEdit*>(open_editor())) {
        m_place.editing = true;
        m_place.editor_text = editor->text();
        m_place.editor_cursor = editor->cursorPosition();
    }
}

void TimetableView::restore_place() {
    // The place is taken out and cleared before use, so it is applied at most once, and a reset
    // set off while restoring can record a place of its own.
    const Place place = std::move(m_place);
    m_place = Place();
    const TimetableModel* grid = grid_model();
    if (!place.valid || !grid || !selectionModel())
        return;
    // Another route, diagram or direction: a new grid, nothing to put back.
    if (grid->route_id != place.route_id || grid->diagram_id != place.diagram_id || grid->direction != place.direction)
        return;
    const int rows = grid->rowCount(), columns = grid->columnCount();
    if (rows == 0 || columns == 0)
        return;
    QItemSelection selection;
    // The grid may have shrunk. With 20 rows and 4 columns left, a range over rows 5 to 30 and
    // columns 2 to 4 becomes rows 5 to 19 and columns 2 to 3, while one starting at row 20 is
    // dropped.
    for (const Place::Range& range : place.selection) {
        if (range.top < 0 || range.left < 0 || range.top >= rows || range.left >= columns)
            continue;
        selection.select(grid->index(range.top, range.left),
                         grid->index(std::min(range.bottom, rows - 1), std::min(range.right, columns - 1)));
    }
    // NoUpdate moves the cursor without touching the selection, which the next call replaces as a
    // whole. A cursor cell outside the new grid is not moved to the nearest one but left unset.
    if (place.row >= 0 && place.row < rows && place.column >= 0 && place.column < columns)
        selectionModel()->setCurrentIndex(grid->index(place.row, place.column), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (place.editing && currentIndex().isValid()) {
        // Reopening the editor fills it from the model, so the saved text is put in afterwards.
        // The cursor position comes last because setText moves the cursor to the end.
        edit(currentIndex());
        if (auto* editor = qobject_cast<QLineEdit*>(open_editor())) {
            editor->setText(place.editor_text);
            editor->setCursorPosition(place.editor_cursor);
        }
    }
}

void TimetableView::wheelEvent(QWheelEvent* event) {
    // The base class gets the event only if the helper returns false, so one turn of the wheel is
    // not handled twice.
    if (!scroll_across_on_shift_wheel(*this, event))
        QTableView::wheelEvent(event);
}

// Enter opens the picker or dialog belonging to certain rows and otherwise moves on to the next
// cell. The clipboard keys and Delete go to the selection methods, and whenever one of them
// reports that it did nothing, the base class gets the key.
void TimetableView::keyPressEvent(QKeyEvent* event) {
    TimetableModel* grid = grid_model();
    if (!grid) {
        QTableView::keyPressEvent(event);
        return;
    }
    const QModelIndex current = currentIndex();
    const int key = event->key();
    // The modifiers must be Control alone: Ctrl+Shift+C does not pass this test and counts as copy
    // only if the platform's own key binding matches.
    const bool exactly_control = event->modifiers() == Qt::ControlModifier;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        auto* delegate = qobject_cast<TimetableDelegate*>(itemDelegate());
        const int row = current.isValid() ? current.row() : -1;
        // The row numbers below are fixed header positions: 1 for the diagram, 2 for the
        // operation, 4 for the train type. If header rows are rearranged in the model, they must
        // follow. With another delegate, Enter only moves on.
        if (delegate && current.isValid()) {
            if (row == 1) {
                delegate->_show_diagram_picker_menu(current, grid, this);
                return;
            }
            if (row == 2) {
                delegate->_show_operation_picker_menu(current, grid, this);
                return;
            }
            if (row == 4) {
                delegate->_show_train_type_menu(current, grid, this);
                return;
            }
            if (row == grid->footer_continuing_row()) {
                delegate->_show_subsequent_train_dialog(current, grid, this);
                return;
            }
            if (row == grid->footer_note_row()) {
                delegate->_show_note_popup(current, grid, this);
                return;
            }
        }
        if (!move_to_next_cell_and_edit())
            QTableView::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Cut) || (key == Qt::Key_X && exactly_control)) {
        if (!cut_selection())
            QTableView::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Copy) || (key == Qt::Key_C && exactly_control)) {
        if (!copy_selection())
            QTableView::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste) || (key == Qt::Key_V && exactly_control)) {
        if (!paste_selection())
            QTableView::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Delete) {
        if (!clear_selected_cells())
            QTableView::keyPressEvent(event);
        return;
    }
    QTableView::keyPressEvent(event);
}

// Offers the actions on trains and, on station rows, those on a single stop. They need a route, a
// diagram and a train in the clicked column; without these the event goes to the base class.
void TimetableView::contextMenuEvent(QContextMenuEvent* event) {
    TimetableModel* grid = grid_model();
    const QModelIndex clicked = indexAt(event->pos());
    if (!grid || !clicked.isValid() || grid->columnCount() == 0 || !grid->route_id || !grid->diagram_id ||
        !grid->train_id_at(clicked.column())) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // A click inside the selection applies the train actions to each selected column, a click
    // outside it only to the clicked column.
    const bool in_selection = selectionModel() && selectionModel()->isSelected(clicked);
    std::vector<int> columns;
    if (in_selection) {
        // The set removes repeats and sorts: selected cells in columns 5, 2 and 2 give columns 2
        // and 5, so a train with several selected cells is handled once.
        std::set<int> distinct;
        for (const QModelIndex& index : selectedIndexes())
            distinct.insert(index.column());
        columns.assign(distinct.begin(), distinct.end());
    }
    if (columns.empty())
        columns.push_back(clicked.column());
    const bool station_row = grid->is_station_row(clicked.row());

    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("コピー"));
    QAction* cut = menu.addAction(QStringLiteral("切り取り"));
    QAction* paste = menu.addAction(QStringLiteral("貼り付け"));
    menu.addSeparator();
    QAction* add_left = menu.addAction(QStringLiteral("左に列車を追加"));
    QAction* add_right = menu.addAction(QStringLiteral("右に列車を追加"));
    QAction* duplicate = menu.addAction(QStringLiteral("この列車を複製"));
    QAction* duplicate_with = menu.addAction(QStringLiteral("条件を指定して列車を複製"));
    QAction* remove = menu.addAction(QStringLiteral("この列車を削除"));
    // Stays null outside station rows, which is why it is tested again before being compared with
    // the chosen action.
    QAction* split = nullptr;
    std::vector<std::pair<QAction*, int>> stop_types;
    if (station_row) {
        menu.addSeparator();
        QMenu* stop_menu = menu.addMenu(QStringLiteral("客扱い情報"));
        auto* group = new QActionGroup(stop_menu);
        group->setExclusive(true);
        const QVariant current_type = grid->data(clicked, StopTypeRole);
        // A cell without a stop type is shown as 1, an ordinary stop, so one entry is ticked even
        // then.
        const int shown = current_type.isValid() ? current_type.toInt() : 1;
        for (const auto& [label, value] : {std::pair{QStringLiteral("停車"), 1}, std::pair{QStringLiteral("通過"), 0},
                                           std::pair{QStringLiteral("運転停車"), -1}}) {
            QAction* action = stop_menu->addAction(label);
            action->setCheckable(true);
            action->setChecked(value == shown);
            group->addAction(action);
            stop_types.emplace_back(action, value);
        }
        split = menu.addAction(QStringLiteral("この駅で列車を分割"));
    }

    QAction* chosen = dialog_hooks::exec_menu(menu, event->globalPos());
    event->accept();
    if (!chosen)
        return;
    if (chosen == copy) {
        copy_selection();
    } else if (chosen == cut) {
        cut_selection();
    } else if (chosen == paste) {
        paste_selection();
    } else if (chosen == add_left) {
        add_empty_trains(*grid, columns, QStringLiteral("left"));
    } else if (chosen == add_right) {
        add_empty_trains(*grid, columns, QStringLiteral("right"));
    } else if (chosen == duplicate) {
        // Plain duplication is the conditional kind with neutral values: no time offset, no
        // following trains, no number increments and no repeat.
        duplicate_trains(*grid, columns, 0, false, 0, 0, std::nullopt);
    } else if (chosen == duplicate_with) {
        DuplicateTrainWithConditionsDialog dialog(this);
        // Cancelling the dialog changes nothing. The repeat time is passed on only when its option
        // is enabled; otherwise nullopt stands for no repetition.
        if (dialog_hooks::exec_dialog(dialog) == QDialog::Accepted)
            duplicate_trains(*grid, columns, dialog.get_offset_minutes(), dialog.should_duplicate_subsequent(),
                             dialog.get_train_num_increment(), dialog.get_named_num_increment(),
                             dialog.is_repeat_until_enabled()
                                 ? std::optional<long long>(dialog.get_repeat_until_time_seconds())
                                 : std::nullopt);
    } else if (chosen == remove) {
        delete_trains(this, *grid, columns);
    } else if (split && chosen == split) {
        split_train_at_cell(this, *grid, clicked);
    } else {
        for (const auto& [action, value] : stop_types)
            if (chosen == action)
                apply_stop_type(clicked, value);
    }
}

// Sets the stop type on the selected station cells if the clicked cell is among them, otherwise on
// the clicked cell alone. Header and footer cells in the selection are left out. The menu offers
// this only on station rows, so the clicked cell is a valid target.
void TimetableView::apply_stop_type(const QModelIndex& clicked, int value) {
    TimetableModel* grid = grid_model();
    std::vector<QModelIndex> targets;
    if (selectionModel() && selectionModel()->isSelected(clicked))
        for (const QModelIndex& index : selectedIndexes())
            if (grid->is_station_row(index.row()))
                targets.push_back(index);
    if (targets.empty())
        targets.push_back(clicked);
    // A single cell needs no batch and is written directly.
    if (targets.size() == 1) {
        grid->setData(targets.front(), value, StopTypeRole);
        return;
    }
    // Cells may be reported changed one by one; the positions are taken first.
    std::vector<std::pair<int, int>> cells;
    for (const QModelIndex& index : targets)
        cells.emplace_back(index.row(), index.column());
    // Each begin_batch needs its end_batch, so no early return belongs between them. Indexes are
    // built anew from row and column for each write, since one obtained earlier may not survive a
    // change to the model.
    grid->begin_batch();
    for (const auto& [row, column] : cells)
        grid->setData(grid->index(row, column), value, StopTypeRole);
    grid->end_batch();
}
