#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QTableView>
#include <QVariant>

namespace bench {

// The same grid with every value taken once from the model: painting it is
// what the view's own drawing of those texts and colours takes, so the
// difference to painting the model is what the model's cells cost.
class SnapshotModel : public QAbstractTableModel {
public:
    SnapshotModel(const QAbstractItemModel& source, int r0, int r1, int c0, int c1)
        : m_rows(source.rowCount()), m_columns(source.columnCount()), m_r0(r0), m_c0(c0), m_width(c1 - c0 + 1) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int role : kRoles)
                    m_values.push_back(source.data(source.index(r, c), role));
        for (int r = 0; r < m_rows; ++r)
            m_row_labels.push_back(source.headerData(r, Qt::Vertical, Qt::DisplayRole));
        m_height = r1 - r0 + 1;
    }
    int rowCount(const QModelIndex& = QModelIndex()) const override { return m_rows; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return m_columns; }
    QVariant data(const QModelIndex& index, int role) const override {
        const int r = index.row() - m_r0, c = index.column() - m_c0;
        if (r < 0 || c < 0 || r >= m_height || c >= m_width)
            return {};
        for (std::size_t k = 0; k < std::size(kRoles); ++k)
            if (kRoles[k] == role)
                return m_values[(static_cast<std::size_t>(r) * m_width + c) * std::size(kRoles) + k];
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole && section >= 0 && section < m_rows)
            return m_row_labels[static_cast<std::size_t>(section)];
        return {};
    }

    static constexpr int kRoles[] = {Qt::DisplayRole, Qt::ForegroundRole, Qt::BackgroundRole, Qt::TextAlignmentRole};

private:
    int m_rows, m_columns, m_r0, m_c0, m_width, m_height = 0;
    std::vector<QVariant> m_values;
    std::vector<QVariant> m_row_labels;
};

// The cells a table view shows, its last row and column included.
struct CellsInSight {
    int first_row = 0, last_row = 0, first_col = 0, last_col = 0;
};
inline CellsInSight cells_in_sight(const QTableView& view) {
    CellsInSight cells;
    const QAbstractItemModel& model = *view.model();
    cells.first_col = view.columnAt(0);
    cells.first_row = view.rowAt(0);
    cells.last_col = view.columnAt(view.viewport()->width() - 1);
    cells.last_row = view.rowAt(view.viewport()->height() - 1);
    if (cells.last_col < 0)
        cells.last_col = model.columnCount() - 1;
    if (cells.last_row < 0)
        cells.last_row = model.rowCount() - 1;
    return cells;
}

} // namespace bench
