#pragma once

#include <QStyledItemDelegate>

// Draws one line of a message list: the list's background (the highlight on the selected line),
// then the text 2 pixels from the left edge at the top, coloured by the line's kind: 2 blue,
// 3 green, 4 red, also when selected; any other kind in the list's own text colour.
//
// Both lists share one widest-line width: a line wider than any drawn before in either list
// widens the rows of the list that drew it, so that list can scroll it into view.
class LogListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 13; // pixels, every line
    static constexpr int kTextIndent = 2;  // pixels left of the text

    // `widest` outlives the delegate and is shared with the other list's delegate.
    LogListDelegate(int& widest, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text colour of a kind, or an invalid colour when the list's own colour applies.
    static QColor KindColor(int kind);

signals:
    // A line wider than any before was drawn by this delegate's list.
    void WidestChanged(int pixels) const;

private:
    int* m_widest;
};
