/*
 * Sets up the poll-time list's font, selection, 16-pixel entries and a Delete key that is reported
 * on release.
 */
#include "ui/grids/PollTimeListView.h"

#include "ui/grids/SensorGridStyle.h"

#include <QKeyEvent>
#include <QStyledItemDelegate>

namespace {

// Every entry is 16 pixels high.
class PollTimeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(SensorGridStyle::kListItemHeight);
        return size;
    }
};

} // namespace

PollTimeListView::PollTimeListView(QWidget* parent) : QListView(parent) {
    setFont(SensorGridStyle::ListFont());
    setItemDelegate(new PollTimeDelegate(this));
    // All entries share one height, so uniform item sizes hold.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view emits customContextMenuRequested for its owner to handle.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void PollTimeListView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        // Delete is accepted even when auto-repeated, so the base class never handles it; only a
        // release that is not a repeat emits.
        event->accept();
        if (!event->isAutoRepeat())
            emit DeleteReleased();
        return;
    }
    QListView::keyReleaseEvent(event);
}
