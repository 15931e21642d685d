/*
 * Paints the lines of a message list and tracks the widest line painted so far, in an int shared
 * by both lists' delegates; sizeHint then gives that width to every row.
 */
#include "ui/grids/LogListDelegate.h"

#include "ui/models/LogListModel.h"

#include <QPainter>

LogListDelegate::LogListDelegate(int& widest, QObject* parent)
    : QStyledItemDelegate(parent), m_widest(&widest) {}

QColor LogListDelegate::KindColor(int kind) {
    switch (kind) {
    case 2:
        return QColor(0x00, 0x00, 0xFF);
    case 3:
        return QColor(0x00, 0x80, 0x00);
    case 4:
        return QColor(0xFF, 0x00, 0x00);
    default:
        return {};
    }
}

void LogListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    painter->save();
    painter->fillRect(option.rect,
                      option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    QColor color = KindColor(index.data(LogListModel::kKindRole).toInt());
    // A kind's colour is kept even on a selected line; only kinds without a colour take the
    // palette's text or highlighted-text colour.
    if (!color.isValid())
        color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->setFont(option.font);
    painter->setPen(color);
    const QRect textRect = option.rect.adjusted(kTextIndent, 0, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();

    // The width is measured after painting, indent included. Example: with a stored widest of 300,
    // a line whose text is 308 pixels gives 310, which is stored and emitted once.
    const int width = option.fontMetrics.horizontalAdvance(text) + kTextIndent;
    if (width > *m_widest) {
        *m_widest = width;
        emit WidestChanged(width);
    }
}

// Every row reports the shared widest width and a height of 13, so rows stay uniform and grow
// wider only after a wider line has been painted.
QSize LogListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {*m_widest, kLineHeight};
}
