/*
 * Mirrors the silo body as a flat row-major vector of cable pointers. Fill rebuilds that vector
 * inside a model reset whenever the body or the shape changes, and every read goes through DevAt's
 * bounds check against it. ToggleMark maps header clicks onto ranges of those cells, and edits
 * write the packed silo number straight into the cable.
 */
#include "ui/models/CableGridModel.h"

#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"

CableGridModel::CableGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void CableGridModel::SetSiloBin(TSiloBin* bin, std::vector<int> blocks, int cables) {
    beginResetModel();
    m_bin = bin;
    m_blocks = std::move(blocks);
    m_cables = cables;
    Fill();
    endResetModel();
}

void CableGridModel::ClearCables() {
    beginResetModel();
    m_bin = nullptr;
    Fill();
    endResetModel();
}

void CableGridModel::Fill() {
    // The vector is sized even without a bin, so DevAt can index any in-range cell and get null;
    // e.g. 3 blocks × 8 cables gives 24 slots.
    m_devs.assign(m_blocks.size() * std::size_t(m_cables), nullptr);
    if (!m_bin)
        return;
    for (int r = 0; r < int(m_blocks.size()); ++r)
        for (int c = 0; c < m_cables; ++c)
            m_devs[std::size_t(r) * std::size_t(m_cables) + std::size_t(c)] =
                &m_bin->GetDevAt(r, c);
}

TDev* CableGridModel::DevAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= int(m_blocks.size()) || column >= m_cables)
        return nullptr;
    return m_devs[std::size_t(row) * std::size_t(m_cables) + std::size_t(column)];
}

int CableGridModel::BlockNumber(int row) const {
    return row >= 0 && row < int(m_blocks.size()) ? m_blocks[std::size_t(row)] : 0;
}

bool CableGridModel::ToggleMark(int c, int r) {
    const int rows = rowCount();
    const int columns = columnCount();
    // c may equal columns and r may equal rows, because grid coordinates are shifted by the
    // header; for 8 cables, c = 8 is the last cable column.
    if (c < 0 || r < 0 || c > columns || r > rows)
        return false;
    // The cells the click stands for, in row-major order: the first existing cable leads.
    const int rowFirst = r == 0 ? 0 : r - 1;
    // Zero stands for the whole span: r = 0 in a 3-row grid covers rows 0 to 2, while r = 2 covers
    // row 1 only.
    const int rowLast = r == 0 ? rows - 1 : r - 1;
    const int colFirst = c == 0 ? 0 : c - 1;
    const int colLast = c == 0 ? columns - 1 : c - 1;
    std::vector<TDev*> group;
    for (int row = rowFirst; row <= rowLast; ++row)
        for (int col = colFirst; col <= colLast; ++col)
            if (TDev* dev = DevAt(row, col))
                group.push_back(dev);
    if (group.empty())
        return false;
    // The lead cable's mark decides the new mark for the whole group, so a group of mixed marks
    // becomes uniform.
    const bool mark = !group.front()->Selected();
    for (TDev* dev : group)
        dev->SetSelected(mark);
    // One signal covers the whole rectangle, including cells without a cable.
    emit dataChanged(index(rowFirst, colFirst), index(rowLast, colLast));
    return true;
}

int CableGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_blocks.size());
}

int CableGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_cables;
}

QVariant CableGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const TDev* dev = DevAt(index);
    if (!dev)
        return {};
    return QString::fromStdString(SiloNoToStr(dev->SiloNo()));
}

bool CableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TDev* dev = DevAt(index);
    if (role != Qt::EditRole || !dev)
        return false;
    dev->SetSiloNo(PackSiloNo(value.toString().toStdString()));
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags CableGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only cells with a cable are editable; empty cells can still be selected.
    if (DevAt(index))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant CableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section + 1;
    // Both headers count from 1: rows show their block number plus one, columns their cable index
    // plus one.
    return BlockNumber(section) + 1;
}
