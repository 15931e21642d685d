/*
 * Stores lines oldest first and maps model rows in reverse through LineAt. Insertion at the top
 * and trimming at the bottom therefore each touch only one end of the vector and report one
 * contiguous row range.
 */
#include "ui/models/LogListModel.h"

LogListModel::LogListModel(QObject* parent) : QAbstractListModel(parent) {}

void LogListModel::Prepend(const QString& text, int kind) {
    // Row 0 is the last element, so appending to the vector is an insert at row 0 for the view.
    beginInsertRows({}, 0, 0);
    m_lines.push_back({text, kind});
    endInsertRows();
}

bool LogListModel::Trim(int limit, int keep) {
    if (Count() <= limit || keep >= Count())
        return false;
    const int drop = Count() - keep;
    // Rows keep to Count-1 are the oldest lines at the vector's front; e.g. 1001 lines with keep
    // 500 drop the first 501 elements.
    beginRemoveRows({}, keep, Count() - 1);
    m_lines.erase(m_lines.begin(), m_lines.begin() + drop);
    endRemoveRows();
    return true;
}

void LogListModel::Clear() {
    if (m_lines.empty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

QString LogListModel::TextAt(int row) const {
    return row >= 0 && row < Count() ? LineAt(row).Text : QString();
}

int LogListModel::KindAt(int row) const {
    return row >= 0 && row < Count() ? LineAt(row).Kind : 0;
}

int LogListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant LogListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return LineAt(index.row()).Text;
    case kKindRole:
        return LineAt(index.row()).Kind;
    default:
        return {};
    }
}
