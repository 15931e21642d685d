#pragma once

#include "ui/models/PollTimeList.h"

#include <QAbstractListModel>

#include <vector>

// The entries of the poll-time list (lbExchgTime), newest first. Each row shows its text; the
// time it stands for is a copy, so the list never refers into the sensors' point lists.
class PollTimeModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit PollTimeModel(QObject* parent = nullptr);

    void SetEntries(std::vector<PollTimeEntry> entries);
    void Clear() { SetEntries({}); }
    const std::vector<PollTimeEntry>& Entries() const { return m_entries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<PollTimeEntry> m_entries;
};
