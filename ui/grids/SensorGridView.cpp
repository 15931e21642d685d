/*
 * A fixed-size, two-column table over SensorGridModel showing sensor numbers and values, painted
 * by SensorGridDelegate, with no headers, scroll bars or editing. The view keeps the current row
 * in m_row itself, clamped to the model's rows. SetRows resizes the widget to fit every row and
 * then reapplies that row. Selections set by code are silent, selections by the user emit
 * RowSelected, and a right-button release asks for a correction.
 */
#include "ui/grids/SensorGridView.h"

#include "ui/grids/SensorGridDelegate.h"
#include "ui/grids/SensorGridStyle.h"
#include "ui/models/SensorGridModel.h"

#include <QHeaderView>
#include <QMouseEvent>

SensorGridView::SensorGridView(QWidget* parent)
    : QTableView(parent), m_model(new SensorGridModel(this)),
      m_delegate(new SensorGridDelegate(this)) {
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFont(SensorGridStyle::GridFont());
    m_delegate->SetGridFont(font());
    horizontalHeader()->hide();
    verticalHeader()->hide();
    for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setMinimumSectionSize(1);
    }
    // Each row is 41 pixels: the cell's 40 plus its grid line.
    verticalHeader()->setDefaultSectionSize(SensorGridStyle::kRowHeight +
                                            SensorGridStyle::kLineWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setGridStyle(Qt::SolidLine);
    setTabKeyNavigation(false);
    // Sizes the widget once with no rows, so it has a fixed size before any device is set.
    SetRows(0);
}

// Each row is 40 pixels and its line, so the grid is 41 × rows + 3 high.
void SensorGridView::SetRows(int rows) {
    m_model->SetRows(rows);
    horizontalHeader()->resizeSection(0,
                                      SensorGridStyle::kHeaderWidth + SensorGridStyle::kLineWidth);
    horizontalHeader()->resizeSection(1,
                                      SensorGridStyle::kValueWidth + SensorGridStyle::kLineWidth);
    const int lines = SensorGridStyle::kRowHeight + SensorGridStyle::kLineWidth;
    // The width is 35 + 60 + 2 plus both frame edges; for 16 rows the height is 41 × 16 + 3 = 659.
    setFixedSize(SensorGridStyle::kHeaderWidth + SensorGridStyle::kValueWidth +
                     2 * SensorGridStyle::kLineWidth + 2 * frameWidth(),
                 lines * m_model->rowCount() + 3);
    // Reapplies the kept row, clamped to the new row count.
    SetCurrentRow(m_row);
}

void SensorGridView::SetDev(const TDev* dev) {
    m_model->SetDev(dev);
    viewport()->update();
}

int SensorGridView::CurrentRow() const {
    return m_row;
}

void SensorGridView::SetCurrentRow(int row) {
    const int rows = m_model->rowCount();
    // Example: with 5 rows, row 9 becomes 4; with no rows, m_row becomes 0 and nothing is
    // selected. The selection always goes to column 1, the values.
    m_row = std::clamp(row, 0, std::max(rows - 1, 0));
    if (rows == 0)
        return;
    // m_silent stops currentChanged from emitting RowSelected for a change made by code.
    m_silent = true;
    selectionModel()->setCurrentIndex(m_model->index(m_row, 1),
                                      QItemSelectionModel::ClearAndSelect);
    m_silent = false;
}

void SensorGridView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void SensorGridView::mouseReleaseEvent(QMouseEvent* event) {
    // The press was dropped, so the right button never selects; its release only asks for a
    // correction.
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit CorrectionRequested();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void SensorGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void SensorGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (!current.isValid())
        return;
    // m_row follows the user's selection too, so SetRows keeps it.
    m_row = current.row();
    if (!m_silent)
        emit RowSelected(m_row);
}
