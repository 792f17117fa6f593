#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

#include "core/json.h"

class TimetableModel;

// What the grid paints beside the model's texts, each decided by one small
// function over the model as it stands.
namespace grid_paint {

// The station a stop position lies at: the position's own station id, else
// the station of its entry; empty when neither resolves.
std::string station_id_of_position(const TimetableModel& model, int stop_idx);
// The station record of a station row, or nullptr.
const Json* station_of_row(const TimetableModel& model, int row);

// The grey mark of an empty station cell: "・・" outside the train's run,
// "ﾚ" where it passes without a time, "| |" on a segment it does not run;
// none for a cell of no station row or of no train.
std::optional<QString> placeholder_symbol(const TimetableModel& model, int row, int column);

// The line under a row.
struct Border {
    enum Style { None, Solid, Dashed } style = None;
    QColor colour;
};
Border bottom_border(const TimetableModel& model, int row);

// The short name of the track the column's stop at a station row uses; empty
// without a stop, a track or a short name.
QString track_box_text(const TimetableModel& model, int row, int column);

// The trains the column's train continues into, as "連続する列車" shows them:
// at most three, those whose record is gone left out.
struct LinkedTrainLine {
    QString text;
    QColor colour;
};
std::vector<LinkedTrainLine> linked_train_lines(const TimetableModel& model, int column);

// A major station's row label: the name, and "[発]" or "[着]" when it ends in one.
struct MajorLabel {
    QString name;
    QString suffix;
};
MajorLabel split_major_label(const QString& label);

} // namespace grid_paint

// Paints and edits the cells of the timetable grid. Rows whose value is
// chosen rather than typed open their picker or popup; the others get a
// one-line editor that moves down a row after Enter.
class TimetableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The openers of the pickers and popups, for a cell of `widget`, the grid view.
    void _show_track_menu(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget);
    void _show_train_type_menu(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget);
    void _show_operation_picker_menu(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget);
    void _show_diagram_picker_menu(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget);
    void _show_subsequent_train_dialog(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget);
    void _show_note_popup(const QModelIndex& index, QAbstractItemModel* model, QWidget* widget);

    bool _is_track_editable(const QModelIndex& index, const QAbstractItemModel* model) const;
    std::optional<QString> _get_placeholder_symbol(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // The columns the type and diagram pickers set: the selected ones in the
    // clicked row when the clicked column is among them, else that column.
    static std::vector<int> target_columns(const QModelIndex& index, QWidget* widget);
};
