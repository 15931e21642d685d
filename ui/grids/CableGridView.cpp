/*
 * Shows the cables of a silo body as a QTableView over CableGridModel, painted by
 * CableGridDelegate, with white bold headers drawn by a local header class. The view installs
 * itself as the event filter on both header viewports, on the corner button and on every editor
 * the delegate creates. Right-button releases there become ToggleMark calls on the model, and
 * characters typed into an editor pass the same DropKey filter as the grid. Grid coordinates are
 * 1-based with 0 for the headers, while model indexes are 0-based; each conversion adds or
 * subtracts one.
 */
#include "ui/grids/CableGridView.h"

#include "ui/grids/CableGridDelegate.h"
#include "ui/grids/CableGridStyle.h"
#include "ui/models/CableGridModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Header cells: white, the number centred in the grid's bold font, the grid's lines.
class CableGridHeader : public QHeaderView {
public:
    // Sections are fixed and cannot be clicked, so their sizes come only from ResizeGrid. The
    // minimum of 1 lets ResizeGrid's clamped sizes of 1 pixel take effect.
    explicit CableGridHeader(Qt::Orientation orientation, QWidget* parent)
        : QHeaderView(orientation, parent) {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(1);
    }

protected:
    // Draws the right and bottom edges in the grid's line colour so the header lines meet the
    // cells' grid lines; without a model the section stays blank.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        painter->fillRect(rect, Qt::white);
        painter->setPen(CableGridStyle::kLines);
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->setPen(Qt::black);
        painter->setFont(font());
        const QVariant text =
            model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole)
                    : QVariant();
        painter->drawText(rect, Qt::AlignCenter, text.toString());
        painter->restore();
    }
};

} // namespace

CableGridView::CableGridView(QWidget* parent)
    : QTableView(parent), m_model(new CableGridModel(this)),
      m_delegate(new CableGridDelegate(this)) {
    setHorizontalHeader(new CableGridHeader(Qt::Horizontal, this));
    setVerticalHeader(new CableGridHeader(Qt::Vertical, this));
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The delegate gets the font after setFont so it measures with the view's resolved font;
    // changeEvent keeps the two in step afterwards.
    setFont(CableGridStyle::GridFont());
    m_delegate->SetGridFont(font());
    m_delegate->SetLineColour(CableGridStyle::kLines);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setGridStyle(Qt::SolidLine);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    for (QHeaderView* header : {horizontalHeader(), verticalHeader()})
        header->viewport()->installEventFilter(this);
    // The corner button: a right click there marks the whole grid.
    m_corner = findChild<QAbstractButton*>();
    if (m_corner)
        m_corner->installEventFilter(this);

    connect(m_delegate, &CableGridDelegate::EditTextChanged, this, &CableGridView::StoreEditText);
    // Each new editor gets this view as its filter, so eventFilter can drop keys typed into it.
    connect(m_delegate, &CableGridDelegate::EditorCreated, this,
            [this](QWidget* editor) { editor->installEventFilter(this); });
}

void CableGridView::SetSensorsPerCable(int sensors) {
    m_delegate->SetSensorsPerCable(sensors);
    viewport()->update();
}

void CableGridView::SetBandColours(const BandColours& colours) {
    m_delegate->SetBandColours(colours);
    viewport()->update();
}

void CableGridView::SetDrawingEnabled(bool enabled) {
    m_delegate->SetDrawingEnabled(enabled);
    viewport()->update();
}

CableGridGeometry CableGridView::Geometry() const {
    return ComputeCableGridGeometry(width(), height(), m_model->columnCount(), m_model->rowCount(),
                                    m_delegate->TextHeight(), m_delegate->SensorsPerCable());
}

void CableGridView::ResizeGrid() {
    const CableGridGeometry g = Geometry();
    // On a small view the layout can come out zero or negative (height 30 and 2 blocks give a row
    // height of (25 - 35) / 2 = -5), so each size is kept at 1 or more.
    verticalHeader()->setFixedWidth(std::max(g.HeaderWidth, 1));
    horizontalHeader()->setFixedHeight(std::max(g.HeaderHeight, 1));
    horizontalHeader()->setDefaultSectionSize(std::max(g.ColumnWidth, 1));
    verticalHeader()->setDefaultSectionSize(std::max(g.RowHeight, 1));
}

void CableGridView::SetEditAllowed(bool allowed) {
    m_editAllowed = allowed;
    setEditTriggers(allowed
                        ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                        : QAbstractItemView::NoEditTriggers);
    // Turning the triggers off does not close an editor that is already open, so it is closed
    // here.
    if (!allowed) {
        if (QLineEdit* editor = m_delegate->OpenEditor())
            closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void CableGridView::BindEditAction(QAction& action) {
    // Reads both the checked and the enabled state on every call, so either signal recomputes the
    // same condition. The immediate call makes editing match the action at once.
    auto follow = [this, a = &action] { SetEditAllowed(a->isChecked() && a->isEnabled()); };
    connect(&action, &QAction::toggled, this, follow);
    connect(&action, &QAction::enabledChanged, this, follow);
    follow();
}

// Example: cell (3, 2) is index (1, 2). m_silentSelect stops currentChanged from emitting, so
// CellSelected goes out once, here, even when the index is outside the model and nothing is
// selected.
void CableGridView::SelectCell(int c, int r) {
    const QModelIndex index = m_model->index(r - 1, c - 1);
    if (index.isValid()) {
        m_silentSelect = true;
        setCurrentIndex(index);
        m_silentSelect = false;
    }
    emit CellSelected(c, r);
}

void CableGridView::MarkAt(QPoint point) {
    // Points outside the cells' area, or past the last row or column, mark nothing.
    if (!viewport()->rect().contains(point))
        return;
    const QModelIndex index = indexAt(point);
    if (index.isValid())
        m_model->ToggleMark(index.column() + 1, index.row() + 1);
}

// Empty, so neither the corner button nor a select-all shortcut selects cells; a right click on
// the corner marks instead, through eventFilter.
void CableGridView::selectAll() {}

bool CableGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (!m_editAllowed)
        return false;
    return QTableView::edit(index, trigger, event);
}

void CableGridView::mousePressEvent(QMouseEvent* event) {
    // Other buttons are accepted and dropped here, so a right press neither selects nor starts an
    // edit; the right release then marks in mouseReleaseEvent.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void CableGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        MarkAt(event->position().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void CableGridView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

bool CableGridView::DropKey(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty())
        return false; // not a character: arrows, Tab, Delete and the like
    // Only the first code point of the text decides.
    const char32_t key = text.toUcs4().value(0);
    // Control characters other than backspace and Enter (Escape, Tab) are commands, not
    // typed text.
    if (key < 0x20 && key != 8 && key != 13)
        return false;
    // Returning false lets the key through to the grid or the editor; returning true makes the
    // caller swallow it.
    if (SiloNoKeyPasses(key))
        return false;
    if (m_beep)
        m_beep();
    return true;
}

void CableGridView::keyPressEvent(QKeyEvent* event) {
    if (DropKey(*event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool CableGridView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // When DropKey returns true, the key is swallowed before the editor sees it.
    if (type == QEvent::KeyPress && watched == m_delegate->OpenEditor())
        return DropKey(*static_cast<QKeyEvent*>(event));

    const bool onHeader =
        watched == horizontalHeader()->viewport() || watched == verticalHeader()->viewport();
    if (!onHeader && watched != m_corner)
        return QTableView::eventFilter(watched, event);
    // Headers and the corner take no selection and no resizing: only the right button's
    // release, which marks.
    switch (type) {
    // The corner is painted here in full and true is returned, so the button's own face is never
    // drawn; header viewports paint normally.
    case QEvent::Paint:
        if (watched != m_corner)
            return QTableView::eventFilter(watched, event);
        {
            QPainter painter(m_corner);
            const QRect r = m_corner->rect();
            painter.fillRect(r, Qt::white);
            painter.setPen(CableGridStyle::kLines);
            painter.drawLine(r.topRight(), r.bottomRight());
            painter.drawLine(r.bottomLeft(), r.bottomRight());
        }
        return true;
    // Swallowed so the headers never select rows or columns and never resize sections.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint pos = mouse->position().toPoint();
            if (watched == m_corner) {
                m_model->ToggleMark(0, 0);
            } else if (watched == horizontalHeader()->viewport()) {
                // logicalIndexAt gives -1 past the last section, which marks nothing. The column
                // header marks column section + 1 of row 0, the row header marks row section + 1
                // of column 0, and the corner marks (0, 0).
                const int section = horizontalHeader()->logicalIndexAt(pos);
                if (section >= 0)
                    m_model->ToggleMark(section + 1, 0);
            } else {
                const int section = verticalHeader()->logicalIndexAt(pos);
                if (section >= 0)
                    m_model->ToggleMark(0, section + 1);
            }
        }
        return true;
    }
    default:
        return QTableView::eventFilter(watched, event);
    }
}

void CableGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Skipped while SelectCell runs, since SelectCell emits the signal itself.
    if (!m_silentSelect && current.isValid())
        emit CellSelected(current.column() + 1, current.row() + 1);
}

void CableGridView::changeEvent(QEvent* event) {
    // Keeps the delegate's font equal to the view's after any font change.
    if (event->type() == QEvent::FontChange)
        m_delegate->SetGridFont(font());
    QTableView::changeEvent(event);
}

void CableGridView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // Runs after the base handler, so width() and height() already hold the new size.
    ResizeGrid();
}

void CableGridView::StoreEditText(const QModelIndex& index, const QString& text) {
    // An index that has become invalid stores nothing and reports nothing. Otherwise the model
    // takes the text as an edit and the edited cell is reported 1-based, e.g. index (0, 4) as (5,
    // 1).
    if (!index.isValid())
        return;
    m_model->setData(index, text, Qt::EditRole);
    emit CellSelected(index.column() + 1, index.row() + 1);
}
