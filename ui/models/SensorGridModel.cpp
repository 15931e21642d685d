/*
 * Refers to one cable and a fixed row count. Only a row-count change resets the model. Switching
 * cables keeps the shape and just signals changed data.
 */
#include "ui/models/SensorGridModel.h"

#include "model/tree/TDev.h"

#include <algorithm>

SensorGridModel::SensorGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void SensorGridModel::SetRows(int rows) {
    beginResetModel();
    // Negative counts become 0. The cable is dropped inside the reset, so no view reads a cable of
    // a tree that may be rebuilt.
    m_rows = std::max(rows, 0);
    m_dev = nullptr;
    endResetModel();
}

void SensorGridModel::SetDev(const TDev* dev) {
    m_dev = dev;
    // The shape stays the same, so only the data of both columns is signalled, without a reset.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, 1));
}

TTIT* SensorGridModel::SensorAt(int row) const {
    if (!m_dev || row < 0 || row >= m_rows)
        return nullptr;
    return m_dev->GetTIT(m_dev->TITCount() - 1 - row);
}

int SensorGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int SensorGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant SensorGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    if (index.column() == 0)
        return QString::number(m_rows - index.row());
    return {};
}

Qt::ItemFlags SensorGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.column() == 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
