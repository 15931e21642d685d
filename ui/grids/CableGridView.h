#pragma once

#include "ui/grids/CableGridRules.h"

#include <QTableView>

#include <functional>

class CableGridDelegate;
class CableGridModel;
class QAction;

// grDT: the cables of the shown silo body, one row per local block and one column per cable
// index, over CableGridModel. Grid cell (c, r) is index (r - 1, c - 1); column 0 and row 0 are
// the view's headers, white and bold, sized by ResizeGrid.
//
// The right button marks on its release (cells, headers, corner) and never selects or edits.
// Typed characters pass the silo-number key filter in the grid and in its editor. Cells are
// edited exactly while SetEditAllowed is on; every change of the editor's text is stored and
// reported as CellSelected for the edited cell.
class CableGridView : public QTableView {
    Q_OBJECT
public:
    explicit CableGridView(QWidget* parent = nullptr);

    CableGridModel& Cables() const { return *m_model; }
    CableGridDelegate& Painter() const { return *m_delegate; }

    // The warning sound for a dropped key.
    void SetBeep(std::function<void()> beep) { m_beep = std::move(beep); }
    void SetSensorsPerCable(int sensors);
    void SetBandColours(const BandColours& colours);
    void SetDrawingEnabled(bool enabled);

    // Lays out the columns and rows from the view's own size (not the viewport's, so a scroll
    // bar coming or going changes nothing).
    void ResizeGrid();
    CableGridGeometry Geometry() const;

    // Cell editing on or off; going off closes an open editor.
    void SetEditAllowed(bool allowed);
    bool EditAllowed() const { return m_editAllowed; }
    bool IsEditing() const { return state() == EditingState; }
    // Editing follows `action`: on exactly while it is checked and enabled.
    void BindEditAction(QAction& action);

    // Makes grid cell (c, r) the selection and reports it once as CellSelected.
    void SelectCell(int c, int r);
    // The right button's release at a point of the cells' area (viewport coordinates).
    void MarkAt(QPoint point);

    void selectAll() override; // the corner button selects nothing
    using QTableView::edit;

signals:
    // grDTSelectCell: grid cell (c, r) became the detail views' cable.
    void CellSelected(int c, int r);

protected:
    // No cell opens an editor while editing is off, whatever asks for it.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;
    // The layout follows the view's own size: a resized window, the error list coming or going.
    void resizeEvent(QResizeEvent* event) override;

private:
    // True when the key event's character is dropped (and beeped).
    bool DropKey(const QKeyEvent& event);
    void StoreEditText(const QModelIndex& index, const QString& text);

    CableGridModel* m_model = nullptr;
    CableGridDelegate* m_delegate = nullptr;
    QWidget* m_corner = nullptr;
    std::function<void()> m_beep;
    bool m_editAllowed = false;
    bool m_silentSelect = false;
};
