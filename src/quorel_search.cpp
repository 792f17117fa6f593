// The two train searches of the main window: over the grid's train numbers
// (the position is the grid's current cell) and over the trains drawn in the
// train diagram (the position is the scene's highlighted train).

#include <algorithm>
#include <cmath>
#include <limits>

#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "diagram/scene.h"
#include "diagram/view.h"
#include "quorel.h"
#include "timetable/model.h"
#include "timetable/view.h"

namespace {

const QString kNoMatchStyle = QStringLiteral("color: #cc3333;");
const QString kMatchStyle = QStringLiteral("color: #333333;");

void show_no_match(QLabel* label) {
    label->setText(QStringLiteral("該当無し"));
    label->setStyleSheet(kNoMatchStyle);
}

// "k/n", with "-" for k when the position is no match (k < 0).
QString position_text(int k, std::size_t n) {
    // The stored position is zero-based and the shown one counts from 1: k = 2 with n = 7 gives
    // "3/7", and k = -1 gives "-/7".
    return (k >= 0 ? QString::number(k + 1) : QStringLiteral("-")) + u'/' + QString::number(n);
}

// Sets the colour as well as the text, because an earlier show_no_match leaves the label in its
// red style.
void show_position(QLabel* label, int k, std::size_t n) {
    label->setText(position_text(k, n));
    label->setStyleSheet(kMatchStyle);
}

// Zero-based index of the column within the matches, or -1 when it is not among them;
// position_text turns that -1 into "-".
int position_of(const std::vector<int>& matches, int column) {
    const auto it = std::find(matches.begin(), matches.end(), column);
    return it == matches.end() ? -1 : static_cast<int>(it - matches.begin());
}

// The integer part of a scroll target, never below 0.
int scroll_value(double target) {
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(target > 0))
        return 0;
    // The upper bound is applied while the value is still a double, since converting a double
    // outside the range of int is undefined behaviour.
    return static_cast<int>(std::min(std::trunc(target), double(std::numeric_limits<int>::max())));
}

} // namespace

void MainWindow::connect_searches() {
    btn_search_prev->setEnabled(false);
    btn_search_next->setEnabled(false);
    btn_diag_search_prev->setEnabled(false);
    btn_diag_search_next->setEnabled(false);

    connect(train_search_edit, &QLineEdit::textChanged, this, &MainWindow::_on_train_search_text_changed);
    connect(btn_search_next, &QPushButton::clicked, this, &MainWindow::_on_search_next_clicked);
    connect(btn_search_prev, &QPushButton::clicked, this, &MainWindow::_on_search_prev_clicked);
    // A reset can change the columns, so the matches are counted again; false leaves the current
    // cell where it is instead of jumping to the first match.
    connect(timetable_model, &QAbstractItemModel::modelReset, this, [this] { _update_train_search_state(false); });
    // The selection model is the one setModel made; a later setModel would
    // replace it and needs this connection again.
    connect(timetable_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &MainWindow::_on_timetable_cell_current_changed);

    connect(diag_search_edit, &QLineEdit::textChanged, this, &MainWindow::_on_diag_search_text_changed);
    connect(btn_diag_search_next, &QPushButton::clicked, this, &MainWindow::_on_diag_search_next_clicked);
    connect(btn_diag_search_prev, &QPushButton::clicked, this, &MainWindow::_on_diag_search_prev_clicked);
}

// ---------------------------------------------------------------------------
// Grid

std::vector<int> MainWindow::_get_matching_train_columns(const QString& query) const {
    std::vector<int> matches;
    const QString needle = query.trimmed();
    // Every string contains the empty string, so without this return a blank query would match all
    // columns.
    if (needle.isEmpty())
        return matches;
    const int columns = timetable_model->columnCount();
    for (int col = 0; col < columns; ++col) {
        // Row 0 supplies the train number. Columns are visited from left to right, so the result
        // is in ascending order, which the binary searches in step_train_search depend on.
        const QString number = timetable_model->data(timetable_model->index(0, col), Qt::DisplayRole).toString().trimmed();
        // A case-sensitive substring test: "12" finds "12", "512" and "1200M".
        if (number.contains(needle))
            matches.push_back(col);
    }
    return matches;
}

// Brings label and buttons in line with the query. With auto_select_first the grid also moves to
// the first match, as happens when the text is edited; without it only the position of the present
// cell is looked up.
void MainWindow::_update_train_search_state(bool auto_select_first) {
    const QString query = train_search_edit->text().trimmed();
    if (query.isEmpty()) {
        train_search_label->clear();
        btn_search_prev->setEnabled(false);
        btn_search_next->setEnabled(false);
        return;
    }
    const std::vector<int> matches = _get_matching_train_columns(query);
    if (matches.empty()) {
        show_no_match(train_search_label);
        btn_search_prev->setEnabled(false);
        btn_search_next->setEnabled(false);
        return;
    }
    btn_search_prev->setEnabled(true);
    btn_search_next->setEnabled(true);
    int k = 0;
    if (auto_select_first) {
        // Moving the current cell runs _on_timetable_cell_current_changed before this call
        // returns, and that handler writes the label text only. show_position below still has to
        // run to set the colour, and k = 0 is right because the first match was just selected.
        _select_train_column(matches.front());
    } else {
        const QModelIndex current = timetable_view->currentIndex();
        // The cell may lie in a column that does not match; k is then -1 and the label reads, for
        // example, "-/4".
        k = current.isValid() ? position_of(matches, current.column()) : -1;
    }
    show_position(train_search_label, k, matches.size());
}

// Makes the row 0 cell of the column current, whatever row was current before, and centres it in
// the view. An invalid index is ignored, so the grid keeps its cell.
void MainWindow::_select_train_column(int col) {
    const QModelIndex index = timetable_model->index(0, col);
    if (!index.isValid())
        return;
    timetable_view->setCurrentIndex(index);
    timetable_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void MainWindow::_on_train_search_text_changed(const QString&) {
    _update_train_search_state(true);
}

void MainWindow::_on_timetable_cell_current_changed(const QModelIndex& current, const QModelIndex&) {
    const QString query = train_search_edit->text().trimmed();
    // With no query the label was cleared by _update_train_search_state and must stay blank while
    // the user moves about the grid.
    if (query.isEmpty())
        return;
    const std::vector<int> matches = _get_matching_train_columns(query);
    if (matches.empty())
        return;
    // Replaces the text only; the colour and the buttons stay as _update_train_search_state last
    // set them.
    train_search_label->setText(position_text(current.isValid() ? position_of(matches, current.column()) : -1,
                                              matches.size()));
}

void MainWindow::_on_search_next_clicked() {
    step_train_search(true);
}

void MainWindow::_on_search_prev_clicked() {
    step_train_search(false);
}

// Steps from the current column, which need not be a match itself, and wraps at both ends. The
// label is not written here: it follows through the currentChanged signal that the selection
// raises.
void MainWindow::step_train_search(bool forward) {
    const std::vector<int> matches = _get_matching_train_columns(train_search_edit->text());
    if (matches.empty())
        return;
    const QModelIndex current = timetable_view->currentIndex();
    // With no current cell, -1 sorts before all columns, so next goes to the first match and
    // previous wraps to the last.
    const int c = current.isValid() ? current.column() : -1;
    if (forward) {
        // Finds the first match strictly right of c. With matches 2, 5, 9, c = 5 and c = 7 both go
        // to 9, and c = 9 wraps to 2.
        const auto it = std::upper_bound(matches.begin(), matches.end(), c);
        _select_train_column(it != matches.end() ? *it : matches.front());
    } else {
        // Finds the first match not left of c, so the one before it is strictly left. With matches
        // 2, 5, 9, c = 5 goes to 2, c = 7 goes to 5, and c = 2 wraps to 9.
        const auto it = std::lower_bound(matches.begin(), matches.end(), c);
        _select_train_column(it != matches.begin() ? *(it - 1) : matches.back());
    }
}

// ---------------------------------------------------------------------------
// Train diagram

void MainWindow::_update_diagram_search_state() {
    DiagramScene* scene = diagram_view->scene();
    const QString query = diag_search_edit->text().trimmed();
    if (query.isEmpty()) {
        diag_search_label->clear();
        btn_diag_search_prev->setEnabled(false);
        btn_diag_search_next->setEnabled(false);
        scene->clear_highlight();
        return;
    }
    const std::vector<const RenderedTrain*> matches = scene->get_matching_trains(query);
    if (matches.empty()) {
        show_no_match(diag_search_label);
        btn_diag_search_prev->setEnabled(false);
        btn_diag_search_next->setEnabled(false);
        scene->clear_highlight();
        return;
    }
    btn_diag_search_prev->setEnabled(true);
    btn_diag_search_next->setEnabled(true);
    // Unlike the grid search there is no mode that keeps the position: each run with matches
    // highlights the first one and scrolls to it.
    _select_diagram_train(matches.front(), query, true);
    show_position(diag_search_label, 0, matches.size());
}

// The highlight is set even for a null train or without scrolling; only the scroll needs a real
// train.
void MainWindow::_select_diagram_train(const RenderedTrain* train, const QString& query, bool scroll) {
    diagram_view->scene()->highlight_train(train, query);
    if (!scroll || !train)
        return;
    const QPointF p0 = train->p0;
    // Treats the train's p0 as scroll bar units and puts it in the middle of the viewport. With x
    // = 1000 and a width of 600 the bar goes to 700; with x = 200 the result would be -100, which
    // scroll_value raises to 0.
    diagram_view->horizontalScrollBar()->setValue(scroll_value(p0.x() - diagram_view->viewport()->width() / 2.0));
    diagram_view->verticalScrollBar()->setValue(scroll_value(p0.y() - diagram_view->viewport()->height() / 2.0));
}

void MainWindow::_on_diag_search_text_changed(const QString&) {
    _update_diagram_search_state();
}

namespace {

// The position of the highlighted train among the matches, or -1.
int highlighted_position(const std::vector<const RenderedTrain*>& matches, const RenderedTrain* highlighted) {
    if (!highlighted)
        return -1;
    const auto it = std::find(matches.begin(), matches.end(), highlighted);
    return it == matches.end() ? -1 : static_cast<int>(it - matches.begin());
}

} // namespace

void MainWindow::_on_diag_search_next_clicked() {
    step_diagram_search(true);
}

void MainWindow::_on_diag_search_prev_clicked() {
    step_diagram_search(false);
}

void MainWindow::step_diagram_search(bool forward) {
    const QString query = diag_search_edit->text().trimmed();
    const std::vector<const RenderedTrain*> matches = diagram_view->scene()->get_matching_trains(query);
    if (matches.empty())
        return;
    const int n = static_cast<int>(matches.size());
    // Trains are compared by address, so the highlight counts only if it is one of the very
    // objects that get_matching_trains returned.
    const int i = highlighted_position(matches, diagram_view->scene()->current_highlight_train);
    int target;
    // Without a highlighted match, next starts at the first train and previous at the last.
    // Otherwise the index wraps: with n = 4, next from 3 gives 0, and previous from 0 gives (0 - 1
    // + 4) % 4 = 3. Adding n matters because % keeps the sign of a negative left operand.
    if (forward)
        target = i >= 0 ? (i + 1) % n : 0;
    else
        target = i >= 0 ? (i - 1 + n) % n : n - 1;
    _select_diagram_train(matches[static_cast<std::size_t>(target)], query, true);
    // No signal reports a change of highlight here, so the label is written directly, unlike in
    // step_train_search.
    show_position(diag_search_label, target, matches.size());
}
