/*
 * Paints its caption turned a quarter turn, so it reads from the bottom up.
 */
#include "ui/grids/TurnedLabel.h"

#include <QPainter>

void TurnedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.translate(0, height());
    painter.rotate(-90);
    painter.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter, m_text);
}
