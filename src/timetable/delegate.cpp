/*
 * Draws the cells of a TimetableModel grid, sizes its taller rows, and turns clicks into pickers
 * and key presses into edits. What a cell shows is worked out by the grid_paint functions from the
 * model and its project; paint() turns their results into pixels, so those decisions need no
 * painter. A left-button release reaches editorEvent(), which picks an opener by row; the opener
 * runs a dialog and, for tracks, types and notes, writes an accepted answer back through
 * setData(). Typed text goes through a line editor whose keys and focus changes pass through
 * eventFilter(). The row numbers and the track box width are shared by painting, clicks and
 * editing, so they must change together.
 */
#include "timetable/delegate.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "common/dialog_hooks.h"
#include "core/json_util.h"
#include "core/project.h"
#include "core/qstring_util.h"
#include "timetable/dialogs.h"
#include "timetable/model.h"
#include "timetable/view.h"

using jsonutil::find_array;
using jsonutil::find_object;
using jsonutil::is_nonempty_str;
using jsonutil::text_of;

namespace {

// In pixels. paint() draws the box this wide, editorEvent() takes clicks within it and
// createEditor() indents the text by it, so the three stay aligned through this one value.
constexpr int kTrackBoxWidth = 15;
const QColor kGrey(0xa0, 0xa0, 0xa4);
const QColor kLight(0xdd, 0xdd, 0xdd);
const QColor kDark(0x99, 0x99, 0x99);
const QColor kDefaultTypeColour(0x33, 0x33, 0x33);

// Null when the index belongs to another kind of model, a proxy included, since the cast looks at
// the index's own model. paint() and sizeHint() then fall back to the standard behaviour.
const TimetableModel* grid_of(const QModelIndex& index) {
    return qobject_cast<const TimetableModel*>(index.model());
}

// Looks up the train by route, direction and id. Null for a column without a train or a grid
// without route or project; callers also treat null as "no such record".
const Json* master_of(const TimetableModel& model, int column) {
    const std::string* id = model.train_id_at(column);
    if (!id || !model.route_id || !model.project)
        return nullptr;
    return model.project->find_master_train(*model.route_id, model.direction, *id);
}

QAbstractItemView* item_view(QWidget* widget) {
    return qobject_cast<QAbstractItemView*>(widget);
}

// Where a popup opens: below the cell's lower-left corner, on the screen.
QPoint below_cell(QWidget* widget, const QModelIndex& index) {
    // Without a view there is no cell to measure, so the popup opens at the widget's own corner,
    // or at the screen origin without a widget.
    QAbstractItemView* view = item_view(widget);
    if (!view)
        return widget ? widget->mapToGlobal(QPoint(0, 0)) : QPoint();
    // visualRect() is in viewport coordinates, so the mapping must go through the viewport; the
    // view itself would be off by its headers and frame. QRect's bottom is the last row inside the
    // rectangle: a cell with top 100 and height 20 has bottom 119, and the popup opens at 120.
    const QRect rect = view->visualRect(index);
    return view->viewport()->mapToGlobal(rect.bottomLeft() + QPoint(0, 1));
}

// `height` is the height the caller expects the popup to have; with it the popup's lower edge
// meets the cell's top. A popup of another height would overlap the cell or leave a gap.
QPoint above_cell(QWidget* widget, const QModelIndex& index, int height) {
    QAbstractItemView* view = item_view(widget);
    if (!view)
        return widget ? widget->mapToGlobal(QPoint(0, -height)) : QPoint();
    const QRect rect = view->visualRect(index);
    return view->viewport()->mapToGlobal(rect.topLeft() - QPoint(0, height));
}

// No id becomes an invalid QVariant, which a receiver can tell apart from an empty string.
QVariant id_value(const std::optional<std::string>& id) {
    return id ? QVariant(qs(*id)) : QVariant();
}

} // namespace

// --- Painting decisions -------------------------------------------------------------

namespace grid_paint {

// The position's own station id wins; only when it is empty is the station entry id looked up in
// the project's map. An index out of range, an unmapped entry or a value that is not a string
// gives an empty id.
std::string station_id_of_position(const TimetableModel& model, int stop_idx) {
    if (stop_idx < 0 || static_cast<std::size_t>(stop_idx) >= model.full_stop_configs.size())
        return {};
    const StopConfig& config = model.full_stop_configs[static_cast<std::size_t>(stop_idx)];
    if (!config.station_id.empty())
        return config.station_id;
    const Json* mapped = model.project ? jsonutil::find(model.project->station_entry_to_station_id, config.station_entry_id)
                                       : nullptr;
    return mapped && mapped->is_string() ? mapped->get<std::string>() : std::string();
}

// Null for a row that is not a station row, and for a station whose id is empty or not in the
// project, so callers can use it as the test for "has station data".
const Json* station_of_row(const TimetableModel& model, int row) {
    const StationRow* station = model.station_row_at(row);
    if (!station || !model.project)
        return nullptr;
    const std::string id = station_id_of_position(model, station->stop_idx);
    return id.empty() ? nullptr : find_object(model.project->stations, id);
}

// The symbol for a station cell without a time. No value means that nothing is drawn, which
// differs from the "outside" symbol returned for positions not strictly between the train's first
// and last timed ones.
std::optional<QString> placeholder_symbol(const TimetableModel& model, int row, int column) {
    const StationRow* station = model.station_row_at(row);
    if (!station || !model.route_id || !find_object(model.project->routes, *model.route_id) ||
        !master_of(model, column))
        return std::nullopt;
    const ColumnTiming* timing = model.column_timing(column);
    if (!timing)
        return std::nullopt;
    static const QString outside = QStringLiteral("・・");
    const int first = timing->first_timed_position;
    const int last = timing->last_timed_position;
    const int p = station->stop_idx;
    // A negative `first` means the train has no timed position at all. The ends count as outside:
    // with first 2 and last 8, positions 3 to 7 go on to the segment test, while 2 and 8 return
    // here.
    if (first < 0 || p <= first || p >= last)
        return outside;
    const auto& configs = model.full_stop_configs;
    const int positions = static_cast<int>(configs.size());
    // The walks below index `configs` with p, so a position beyond its end has to leave first.
    if (p >= positions)
        return std::nullopt;
    // Widens p to the segment around it. With a start mark at 3 and an end mark at 6, p = 4 gives
    // from = 3 and to = 6. The bounds in both loops stop the walk at the first or last position
    // when a mark is missing.
    int from = p;
    while (from > 0 && !configs[static_cast<std::size_t>(from)].is_segment_start)
        --from;
    int to = p;
    while (to < positions - 1 && !configs[static_cast<std::size_t>(to)].is_segment_end)
        ++to;
    // A time elsewhere in the same segment gives the pass mark; a segment without times gives the
    // double bar, even though the train has times before and after it.
    if (timing->has_timed_position_between(from, to))
        return QStringLiteral("ﾚ");
    return QStringLiteral("| |");
}

// The rules are tried in order and the first match wins. With 20 rows and stations present, rows
// 17 and 19 get a dark line and row 18 a light one; the station rules further down are reached
// only by rows that none of these cover.
Border bottom_border(const TimetableModel& model, int row) {
    const int rows = model.rowCount();
    const bool has_stations = !model.station_rows.empty();
    if (row == TimetableModel::kHeaderRows - 1 || row == rows - 1 || (has_stations && row == rows - 3))
        return {Border::Solid, kDark};
    if (row < TimetableModel::kHeaderRows - 1 || row == rows - 2)
        return {Border::Solid, kLight};
    const StationRow* above = model.station_row_at(row);
    const StationRow* below = model.station_row_at(row + 1);
    if (!above || !below)
        return {};
    // Two rows of one stop position belong together, so a dashed line parts them. This comes
    // before the segment test, which compares different positions.
    if (above->stop_idx == below->stop_idx)
        return {Border::Dashed, kLight};
    const auto& configs = model.full_stop_configs;
    // A row's position can lie outside the stop list; both ends are checked before either is used
    // as an index.
    auto within = [&configs](int p) { return p >= 0 && static_cast<std::size_t>(p) < configs.size(); };
    if (within(above->stop_idx) && within(below->stop_idx) &&
        configs[static_cast<std::size_t>(above->stop_idx)].segment_id !=
            configs[static_cast<std::size_t>(below->stop_idx)].segment_id)
        return {Border::Solid, kLight};
    return {};
}

// Follows the track id on the train's stop into the station's own track list. A break anywhere in
// that chain, such as a track id the station does not have, gives an empty text, and paint() then
// shows an empty box.
QString track_box_text(const TimetableModel& model, int row, int column) {
    const StationRow* station = model.station_row_at(row);
    const Json* record = station_of_row(model, row);
    const Json* m_train = master_of(model, column);
    if (!station || !record || !m_train)
        return {};
    const Json* stop = TimetableModel::stop_at(*m_train, station->stop_idx);
    const Json* track_id = stop ? jsonutil::find(*stop, "track_id") : nullptr;
    const Json* tracks = find_object(*record, "tracks");
    const Json* track = tracks && is_nonempty_str(track_id) ? find_object(*tracks, track_id->get_ref<const std::string&>())
                                                            : nullptr;
    return track ? qs(text_of(jsonutil::find(*track, "track_short_name"))) : QString();
}

// The trains that follow this column's train, in stored order. They come from the diagram's train
// record, while number and type come from the master record of the train that each entry names.
std::vector<LinkedTrainLine> linked_train_lines(const TimetableModel& model, int column) {
    std::vector<LinkedTrainLine> lines;
    const std::string* id = model.train_id_at(column);
    if (!id || !model.route_id || !model.diagram_id || !find_object(model.project->routes, *model.route_id))
        return lines;
    const QuorelProject& project = *model.project;
    const Json* d_train = project.find_diagram_train(*model.route_id, *model.diagram_id, model.direction, *id);
    const Json* subs = d_train ? find_array(*d_train, "subsequent_trains") : nullptr;
    if (!subs)
        return lines;
    // The limit applies to entries, not to lines: with five entries of which the second has no
    // train_id, the first and third are shown and the fourth does not move up. sizeHint() gives
    // this row three line heights to match.
    const std::size_t shown = std::min<std::size_t>(subs->size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
        const Json& entry = (*subs)[i];
        if (!is_nonempty_str(entry, "train_id") || !is_nonempty_str(entry, "route_id"))
            continue;
        // The entry carries its own route and direction, because the following train may run on
        // another route than the grid's.
        const Json* m_train = project.find_master_train(entry.at("route_id").get<std::string>(),
                                                        jsonutil::str_or(entry, "direction"),
                                                        entry.at("train_id").get<std::string>());
        if (!m_train)
            continue;
        LinkedTrainLine line;
        line.text = qs(text_of(jsonutil::find(*m_train, "train_number")));
        if (line.text.isEmpty())
            line.text = QStringLiteral("(番号なし)");
        // Stays in force when the train has no type, the type is unknown or its main_color is not
        // a valid colour.
        line.colour = kDefaultTypeColour;
        const Json* type_id = jsonutil::find(*m_train, "train_type_id");
        if (const Json* type = is_nonempty_str(type_id)
                                   ? find_object(project.train_types, type_id->get_ref<const std::string&>())
                                   : nullptr) {
            const QColor colour = QColor::fromString(qs(text_of(jsonutil::find(*type, "main_color"))));
            if (colour.isValid())
                line.colour = colour;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Splits off one trailing mark: "東京 [発]" becomes "東京" and "[発]". Trimming first keeps blanks after
// the mark from hiding it; a label without a mark comes back trimmed, with an empty second part.
MajorLabel split_major_label(const QString& label) {
    const QString text = label.trimmed();
    for (const QString& suffix : {QStringLiteral("[発]"), QStringLiteral("[着]")})
        if (text.endsWith(suffix))
            return {text.left(text.size() - suffix.size()).trimmed(), suffix};
    return {text, QString()};
}

} // namespace grid_paint

// --- Painting ----------------------------------------------------------------------

namespace {

// Lets the style draw background and selection but not the text, which paint() places itself. The
// copy is needed because the caller goes on using opt's text, font and rectangle.
void draw_standard(QPainter* painter, const QStyleOptionViewItem& opt, const QRect& rect) {
    QStyleOptionViewItem plain = opt;
    plain.text.clear();
    plain.rect = rect;
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, opt.widget);
}

void draw_border(QPainter* painter, const QRect& rect, const grid_paint::Border& border) {
    if (border.style == grid_paint::Border::None)
        return;
    QPen pen(border.colour);
    pen.setStyle(border.style == grid_paint::Border::Dashed ? Qt::DashLine : Qt::SolidLine);
    painter->setPen(pen);
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}

// The model may answer with a colour or a brush, or not at all; an invalid colour counts as no
// answer, because painting with it would not give the palette's text colour.
QColor colour_of(const QVariant& value, const QColor& fallback) {
    if (value.canConvert<QColor>()) {
        const QColor colour = value.value<QColor>();
        if (colour.isValid())
            return colour;
    }
    if (value.canConvert<QBrush>())
        return value.value<QBrush>().color();
    return fallback;
}

} // namespace

void TimetableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const TimetableModel* grid = grid_of(index);
    if (!grid) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect rect = option.rect;
    const int row = index.row();
    // Every return after this point needs its own restore(), as the early return for the linked
    // trains has; otherwise pen and font would leak into the next cell.
    painter->save();

    if (row == grid->footer_continuing_row()) {
        draw_standard(painter, opt, rect);
        const std::vector<grid_paint::LinkedTrainLine> lines = grid_paint::linked_train_lines(*grid, index.column());
        const QFontMetrics metrics(opt.font);
        const int line_height = metrics.height();
        // Centres the block of lines, not each line: three lines of 20 in a cell of 90 start 15
        // below its top.
        const int top = rect.top() + (rect.height() - static_cast<int>(lines.size()) * line_height) / 2;
        painter->setFont(opt.font);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            painter->setPen(lines[i].colour);
            painter->drawText(QRect(rect.left(), top + static_cast<int>(i) * line_height, rect.width(), line_height),
                              Qt::AlignCenter, lines[i].text);
        }
        painter->setPen(kLight);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
        return;
    }

    const bool focused = opt.state & QStyle::State_HasFocus;
    const bool selected = opt.state & QStyle::State_Selected;
    const StationRow* station = grid->station_row_at(row);
    const QString text = index.data(Qt::DisplayRole).toString();
    // Focused and selected cells show no symbol, so an empty cell looks empty when the user is
    // about to type into it.
    const std::optional<QString> mark =
        station && text.isEmpty() && !focused && !selected ? _get_placeholder_symbol(index) : std::nullopt;

    QRect text_rect = rect;
    // The box is filled before the standard drawing, which is then confined to the rest of the
    // cell. Were text_rect left at full width, the cell's background could paint over the track
    // name.
    if (station && _is_track_editable(index, grid)) {
        const QRect box(rect.left(), rect.top(), kTrackBoxWidth, rect.height());
        painter->fillRect(box, QColor(0xf7, 0xf7, 0xf7));
        QFont small = opt.font;
        small.setPointSize(10);
        painter->setFont(small);
        painter->setPen(kDefaultTypeColour);
        painter->drawText(box, Qt::AlignCenter, grid_paint::track_box_text(*grid, row, index.column()));
        text_rect.setLeft(rect.left() + kTrackBoxWidth);
    }

    const QColor foreground = colour_of(index.data(Qt::ForegroundRole), opt.palette.color(QPalette::Text));
    const QVariant align_value = index.data(Qt::TextAlignmentRole);
    draw_standard(painter, opt, text_rect);
    painter->setFont(opt.font);
    // The last header row wraps its text, for which sizeHint() gives it two line heights. An
    // alignment from the model replaces the centring.
    if (row < TimetableModel::kHeaderRows) {
        const int alignment = align_value.isValid() ? align_value.toInt() : int(Qt::AlignCenter);
        painter->setPen(foreground);
        painter->drawText(text_rect, alignment | (row == TimetableModel::kHeaderRows - 1 ? Qt::TextWordWrap : 0), text);
    } else if (mark) {
        // Centred in the whole cell, track box included, so symbols line up between stations with
        // and without a box.
        painter->setPen(kGrey);
        painter->drawText(rect, Qt::AlignCenter, *mark);
    } else if (!text.isEmpty()) {
        const int alignment = align_value.isValid() ? align_value.toInt() : int(Qt::AlignRight | Qt::AlignVCenter);
        painter->setPen(foreground);
        painter->drawText(text_rect, alignment | (row == grid->footer_note_row() ? Qt::TextWordWrap : 0), text);
    }

    if (station && !focused) {
        // An invalid QVariant also converts to 0, so validity is tested first; without that, cells
        // with no stop type would get the solid bar. Both marks sit about 18 pixels in, clear of
        // the 15-pixel track box.
        const QVariant stop_type = index.data(StopTypeRole);
        if (stop_type.isValid() && stop_type.toInt() == 0) {
            painter->fillRect(QRect(rect.left() + 18, rect.top(), 2, rect.height()), kGrey);
        } else if (stop_type.isValid() && stop_type.toInt() == -1) {
            QPen pen(kGrey, 2, Qt::DotLine);
            painter->setPen(pen);
            painter->drawLine(QPoint(rect.left() + 19, rect.top()), QPoint(rect.left() + 19, rect.bottom()));
        }
    }

    // Drawn after the contents so that no fill covers the grid lines; the selection frame follows
    // and lies on top of them.
    painter->setPen(kLight);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    draw_border(painter, rect, grid_paint::bottom_border(*grid, row));

    if (selected) {
        painter->setPen(QPen(QColor(0x55, 0xaa, 0xff), 1));
        painter->setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel frame inside the cell: with x = 10 and width 50
        // it runs from 10.5 to 59.5, within pixels 10 to 59, so neighbouring cells do not have to
        // repaint.
        painter->drawRect(QRectF(rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1));
    }
    painter->restore();
}

// Only the height changes, and only for the rows listed. With a font height of 16 a line is 24:
// row 3 becomes 32, the last header row 48, the linked trains 72 and the note 96.
QSize TimetableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const TimetableModel* grid = grid_of(index);
    if (!grid)
        return size;
    const int line = QFontMetrics(option.font).height() + 8;
    const int row = index.row();
    if (row == 3)
        size.setHeight(std::max(line, 32));
    else if (row == TimetableModel::kHeaderRows - 1)
        size.setHeight(line * 2);
    else if (row == grid->footer_continuing_row())
        size.setHeight(line * 3);
    else if (row == grid->footer_note_row())
        size.setHeight(line * 4);
    return size;
}

// --- Clicks ------------------------------------------------------------------------

bool TimetableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const TimetableModel* grid = qobject_cast<const TimetableModel*>(model);
    if (grid && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* widget = const_cast<QWidget*>(option.widget);
        const int row = index.row();
        const int x = static_cast<QMouseEvent*>(event)->position().toPoint().x();
        // Only the box itself opens the track menu. In a cell starting at x = 200, clicks at 200
        // to 214 do; from 215 on the click goes to the standard handling.
        if (grid->is_station_row(row) && x < option.rect.left() + kTrackBoxWidth && _is_track_editable(index, model)) {
            _show_track_menu(index, model, widget);
            return true;
        }
        // Rows 1, 2 and 4 are the ones createEditor() refuses to edit, so their pickers here are
        // the way to change them. Returning true ends the handling of the click.
        if (row == 1) {
            _show_diagram_picker_menu(index, model, widget);
            return true;
        }
        if (row == 2) {
            _show_operation_picker_menu(index, model, widget);
            return true;
        }
        if (row == 4) {
            _show_train_type_menu(index, model, widget);
            return true;
        }
        if (row == grid->footer_continuing_row()) {
            _show_subsequent_train_dialog(index, model, widget);
            return true;
        }
        if (row == grid->footer_note_row()) {
            _show_note_popup(index, model, widget);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Depends on the station's show_track_name alone, not on whether the column has a train. Painting,
// clicks and the editor margin all ask here, so the box appears and reacts in the same cells.
bool TimetableDelegate::_is_track_editable(const QModelIndex& index, const QAbstractItemModel* model) const {
    const auto* grid = qobject_cast<const TimetableModel*>(model);
    const Json* station = grid ? grid_paint::station_of_row(*grid, index.row()) : nullptr;
    return station && jsonutil::truthy(jsonutil::find(*station, "show_track_name"));
}

std::optional<QString> TimetableDelegate::_get_placeholder_symbol(const QModelIndex& index) const {
    const TimetableModel* grid = grid_of(index);
    return grid ? grid_paint::placeholder_symbol(*grid, index.row(), index.column()) : std::nullopt;
}

// The columns an action applies to. With 3, 5 and 7 selected in the clicked row, a click on 5
// gives all three, in the selection's order; a click on 9 gives 9 alone. Selected cells of other
// rows do not count.
std::vector<int> TimetableDelegate::target_columns(const QModelIndex& index, QWidget* widget) {
    const auto* grid = grid_of(index);
    std::vector<int> columns;
    QAbstractItemView* view = item_view(widget);
    if (view && view->selectionModel())
        for (const QModelIndex& selected : view->selectionModel()->selectedIndexes())
            if (selected.row() == index.row() &&
                std::find(columns.begin(), columns.end(), selected.column()) == columns.end())
                columns.push_back(selected.column());
    if (std::find(columns.begin(), columns.end(), index.column()) == columns.end())
        columns = {index.column()};
    // Drops columns without a train, so the result can be empty, and callers must allow for that.
    // In return they may use train_id_at() of a returned column without testing it for null.
    if (grid)
        columns.erase(std::remove_if(columns.begin(), columns.end(),
                                     [grid](int column) { return grid->train_id_at(column) == nullptr; }),
                      columns.end());
    return columns;
}

// --- Openers -----------------------------------------------------------------------

void TimetableDelegate::_show_track_menu(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget) {
    auto* grid = qobject_cast<TimetableModel*>(model);
    const StationRow* station = grid ? grid->station_row_at(index.row()) : nullptr;
    if (!station)
        return;
    const Json* record = grid_paint::station_of_row(*grid, index.row());
    const Json* m_train = master_of(*grid, index.column());
    const Json* stop = m_train ? TimetableModel::stop_at(*m_train, station->stop_idx) : nullptr;
    const Json* track = stop ? jsonutil::find(*stop, "track_id") : nullptr;
    // Copied out of the record, so the preselected id does not depend on the project's data while
    // the picker is open.
    const std::optional<std::string> current =
        is_nonempty_str(track) ? std::optional<std::string>(track->get<std::string>()) : std::nullopt;
    // Static so that the conditional below yields a reference to an object that outlives the
    // picker, whichever side is taken.
    static const Json no_station = Json::object();
    TrackPicker picker(widget, record ? *record : no_station, current);
    picker.move(below_cell(widget, index));
    if (dialog_hooks::exec_dialog(picker) != QDialog::Accepted)
        return;
    // The role marks the value as a track id; without it, setData() would take the value as an
    // edit of the cell's text. No selected track is passed on as an invalid value.
    grid->setData(index, id_value(picker.selected_id), TrackIdRole);
}

void TimetableDelegate::_show_train_type_menu(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget) {
    auto* grid = qobject_cast<TimetableModel*>(model);
    if (!grid || !grid->train_id_at(index.column()))
        return;
    const Json* m_train = master_of(*grid, index.column());
    const Json* type = m_train ? jsonutil::find(*m_train, "train_type_id") : nullptr;
    const std::optional<std::string> current =
        is_nonempty_str(type) ? std::optional<std::string>(type->get<std::string>()) : std::nullopt;
    // Taken before the picker opens, so the choice goes to the columns that were selected at the
    // click.
    const std::vector<int> columns = target_columns(index, widget);
    TrainTypePicker picker(widget, *grid->project, current);
    picker.move(below_cell(widget, index));
    if (dialog_hooks::exec_dialog(picker) != QDialog::Accepted)
        return;
    const QVariant value = id_value(picker.selected_id);
    const int row = index.row();
    // Several columns are written between begin_batch() and end_batch(), which must stay paired; a
    // single one needs no batch. Nothing is written when no column has a train.
    if (columns.size() > 1) {
        grid->begin_batch();
        for (int column : columns)
            grid->setData(grid->index(row, column), value);
        grid->end_batch();
    } else if (!columns.empty()) {
        grid->setData(grid->index(row, columns.front()), value);
    }
}

void TimetableDelegate::_show_operation_picker_menu(const QModelIndex& index, QAbstractItemModel* model,
                                                    QWidget* widget) {
    auto* grid = qobject_cast<TimetableModel*>(model);
    const std::string* id = grid ? grid->train_id_at(index.column()) : nullptr;
    if (!id || !grid->route_id || !grid->diagram_id)
        return;
    // Concerns the clicked column's train only, whatever else is selected. The dialog gets the
    // project itself, and its result is not used here.
    OperationPickerDialog popup(widget, *grid->project, *grid->diagram_id, *grid->route_id, grid->direction, *id);
    popup.move(below_cell(widget, index));
    dialog_hooks::exec_dialog(popup);
}

void TimetableDelegate::_show_diagram_picker_menu(const QModelIndex& index, QAbstractItemModel* model,
                                                  QWidget* widget) {
    auto* grid = qobject_cast<TimetableModel*>(model);
    if (!grid || !grid->route_id || !grid->diagram_id)
        return;
    std::vector<std::string> ids;
    // The ids are copied, since the trains' columns may differ once the grid is rebuilt.
    // Dereferencing is possible because target_columns() has dropped columns without a train.
    for (int column : target_columns(index, widget))
        ids.push_back(*grid->train_id_at(column));
    if (ids.empty())
        return;
    // The grid is rebuilt below: nothing of it is kept across the dialog.
    const std::string route_id = *grid->route_id, diagram_id = *grid->diagram_id, direction = grid->direction;
    DiagramPicker picker(widget, *grid->project, std::move(ids), diagram_id, route_id, direction);
    picker.move(below_cell(widget, index));
    if (dialog_hooks::exec_dialog(picker) != QDialog::Accepted)
        return;
    grid->update_data(route_id, diagram_id, direction);
}

void TimetableDelegate::_show_subsequent_train_dialog(const QModelIndex& index, QAbstractItemModel* model,
                                                      QWidget* widget) {
    auto* grid = qobject_cast<TimetableModel*>(model);
    const std::string* id = grid ? grid->train_id_at(index.column()) : nullptr;
    // The dialog needs the train's record in this diagram, not just its master record; without
    // one, the click does nothing.
    if (!id || !grid->route_id || !grid->diagram_id || !find_object(grid->project->routes, *grid->route_id) ||
        !grid->project->find_diagram_train(*grid->route_id, *grid->diagram_id, grid->direction, *id))
        return;
    SubsequentTrainDialog dialog(widget, *grid->project, *id, *grid->diagram_id, *grid->route_id, grid->direction);
    dialog_hooks::exec_dialog(dialog);
}

void TimetableDelegate::_show_note_popup(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget) {
    auto* grid = qobject_cast<TimetableModel*>(model);
    if (!grid || !grid->train_id_at(index.column()))
        return;
    const Json* m_train = master_of(*grid, index.column());
    const QString note = m_train ? qs(text_of(jsonutil::find(*m_train, "note"))) : QString();
    NotePopup popup(widget, note);
    // 200 is the height the popup is placed for, so that it opens upwards from the note row.
    popup.move(above_cell(widget, index, 200));
    if (dialog_hooks::exec_dialog(popup) != QDialog::Accepted)
        return;
    // Written to the clicked column only, unlike a train type, which goes to the selected columns
    // too.
    grid->setData(index, popup.get_text());
}

// --- The line editor ---------------------------------------------------------------

QWidget* TimetableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const int row = index.row();
    // Chosen, never typed: their pickers change them.
    if (grid_of(index) && (row == 1 || row == 2 || row == 4))
        return nullptr;
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        const QVariant alignment = index.data(Qt::TextAlignmentRole);
        if (alignment.isValid())
            line->setAlignment(Qt::Alignment(alignment.toInt()));
        // Brings the editor's Return key and focus changes to eventFilter(). The cast is needed
        // because createEditor() is const and an event filter is registered as a non-const object.
        line->installEventFilter(const_cast<TimetableDelegate*>(this));
        // Starts the typed text to the right of the track box, where paint() puts the cell's text.
        if (grid_of(index) && grid_of(index)->is_station_row(row) && _is_track_editable(index, index.model()))
            line->setTextMargins(kTrackBoxWidth, 0, 0, 0);
    }
    return editor;
}

void TimetableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QStyledItemDelegate::setEditorData(editor, index);
    // Has to follow the base call, which fills in the text: the cursor's end position is taken
    // from that text's length.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->deselect();
        line->setCursorPosition(static_cast<int>(line->text().size()));
    }
}

void TimetableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool TimetableDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* line = qobject_cast<QLineEdit*>(object);
    if (line && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* view = qobject_cast<TimetableView*>(parent());
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view) {
            // Only the row and column numbers are kept for the queued move; a QModelIndex would
            // not survive a rebuild of the grid.
            const QModelIndex current = view->currentIndex();
            const int row = current.row(), column = current.column();
            // The commit may schedule a rebuild of the grid; the move is
            // queued after it and lands on the cell below all the same.
            Q_EMIT commitData(line);
            // Must come after the commit, which still reads the text from the editor that this
            // closes.
            Q_EMIT closeEditor(line, QAbstractItemDelegate::SubmitModelCache);
            // With the view as context object, the move is dropped if the view is destroyed before
            // the timer fires.
            QTimer::singleShot(0, view, [view, row, column] { view->move_to_next_cell_and_edit(row, column); });
            // Stops the event here; the base class would otherwise handle the same key and commit
            // and close a second time.
            return true;
        }
    }
    // Limited to focus lost to a popup; other reasons are left to the base class. The event is
    // passed on to it in this case too.
    if (line && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) {
        // A menu opening keeps the editor open; what it runs (save, close,
        // another grid) must find the text in the document already.
        Q_EMIT commitData(line);
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
