/*
 * Holds the poll-time entries by value and replaces them all at once inside a model reset. A row
 * beyond the entries, or any role but display, yields an empty value.
 */
#include "ui/models/PollTimeModel.h"

PollTimeModel::PollTimeModel(QObject* parent) : QAbstractListModel(parent) {}

void PollTimeModel::SetEntries(std::vector<PollTimeEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int PollTimeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant PollTimeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_entries.size()) || role != Qt::DisplayRole)
        return {};
    return QString::fromStdString(m_entries[std::size_t(index.row())].Text);
}
