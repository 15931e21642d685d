#pragma once

#include <QAbstractTableModel>

#include <vector>

class TDev;
class TSiloBin;

// The cables of the shown silo body as a blocks × cables table: index (row, column) is the cable
// at block position `row` of the silo body's block list with cable index `column`. The model
// refers to the cables and never owns them; Clear drops every reference before the silo bodies
// are freed. A cell without a cable (no silo bodies yet) shows nothing and cannot be edited.
//
// Mark rules take the grid's own coordinates: cell (c, r) is index (r - 1, c - 1), column 0 and
// row 0 are the headers.
class CableGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CableGridModel(QObject* parent = nullptr);

    // Shows `bin` (null: every cell without a cable) with one row per block number of `blocks`
    // (counted from 0) and `cables` columns.
    void SetSiloBin(TSiloBin* bin, std::vector<int> blocks, int cables);
    // Keeps the shape and drops every cable reference.
    void ClearCables();

    // Null for a cell without a cable or outside the table.
    TDev* DevAt(int row, int column) const;
    TDev* DevAt(const QModelIndex& index) const { return DevAt(index.row(), index.column()); }
    int BlockNumber(int row) const; // counted from 0

    // The right button's mark on grid cell (c, r): a cable cell turns its cable's mark over; the
    // corner, a row header or a column header turns over the mark of the first cable of the
    // whole grid, of row r or of column c, and gives every other cable there the same mark.
    // Cells without a cable are skipped: the first cable that exists leads. False when nothing
    // changed (outside every cell, no cable).
    bool ToggleMark(int c, int r);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // EditRole: the silo number as typed, packed into the cable (PackSiloNo).
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void Fill();

    TSiloBin* m_bin = nullptr;
    std::vector<int> m_blocks;
    int m_cables = 0;
    std::vector<TDev*> m_devs; // row-major, m_blocks.size() × m_cables
};
