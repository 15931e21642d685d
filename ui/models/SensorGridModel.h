#pragma once

#include <QAbstractTableModel>

class TDev;
class TTIT;

// The sensors of the selected cable as the sensor grid (grTIT) shows them: one row per
// configured sensor of a cable, column 0 the sensor's number counted from 1 at the bottom and
// column 1 the sensor. Row r refers to sensor (n - 1 - r) of the cable, n being its sensor count,
// so sensor 0 is in the lowest row. The model refers to the cable and never owns it.
class SensorGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SensorGridModel(QObject* parent = nullptr);

    // The configured sensors per cable; drops the cable (the tree may be rebuilt next).
    void SetRows(int rows);
    void SetDev(const TDev* dev);
    const TDev* Dev() const { return m_dev; }
    // Null for a row that refers to no sensor (no cable, or a row beyond the cable's sensors).
    TTIT* SensorAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Column 0 is a header: it is drawn but never becomes the current cell.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TDev* m_dev = nullptr;
    int m_rows = 0;
};
