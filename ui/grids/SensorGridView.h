#pragma once

#include <QTableView>

class SensorGridDelegate;
class SensorGridModel;
class TDev;

// grTIT: the selected cable's sensors in two columns (the number, the value) over
// SensorGridModel, without header rows. The current cell is always in column 1 of a valid row:
// row 0 at the start, and a row kept within the rows when their number changes. The operator's
// moves to another row are reported as RowSelected; the right button never selects and its
// release anywhere on the grid is reported as CorrectionRequested.
class SensorGridView : public QTableView {
    Q_OBJECT
public:
    explicit SensorGridView(QWidget* parent = nullptr);

    SensorGridModel& Sensors() const { return *m_model; }
    SensorGridDelegate& Painter() const { return *m_delegate; }

    // The configured sensors per cable: the rows, the fixed size, and no cable.
    void SetRows(int rows);
    void SetDev(const TDev* dev);
    int CurrentRow() const;
    // Makes `row` the current one without reporting it.
    void SetCurrentRow(int row);

signals:
    // grTITSelectCell: the operator moved to `row`.
    void RowSelected(int row);
    // grTITMouseUp with the right button.
    void CorrectionRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    SensorGridModel* m_model = nullptr;
    SensorGridDelegate* m_delegate = nullptr;
    int m_row = 0;
    bool m_silent = false;
};
