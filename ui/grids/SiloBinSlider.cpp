/*
 * Draws a horizontal slider's ticks itself: paintEvent places one tick per value, from minimum to
 * maximum, at TickPoint under the handle's centre for that value, in the window text colour of the
 * enabled or disabled state. It then lets QSlider paint the groove and handle over them.
 */
#include "ui/grids/SiloBinSlider.h"

#include "ui/grids/CableGridRules.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

SiloBinSlider::SiloBinSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setObjectName(QStringLiteral("tbSelSilBin"));
    setMinimum(1);
    setSingleStep(1);
    setPageStep(1);
    setFixedHeight(kHeight);
    setTickPosition(QSlider::NoTicks); // drawn here
}

QPoint SiloBinSlider::TickPoint(int value) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels span pixels: a 200-pixel groove with a 20-pixel handle gives
    // 180, with the minimum at groove x plus 10 and the maximum at plus 190.
    const int span = groove.width() - handle.width();
    const int x = groove.x() + handle.width() / 2 +
                  QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
    return {x, height() - fontMetrics().height() / 2 - 1};
}

void SiloBinSlider::DrawTick(QPainter& painter, QPoint point, int value) const {
    painter.drawLine(point, point - QPoint(0, kTickLine));
    if (!TickHasLabel(value, maximum()))
        return;
    const QString text = QString::number(value);
    const QFontMetrics metrics = painter.fontMetrics();
    const int x = point.x() - metrics.horizontalAdvance(text) / 2;
    const int y = point.y() - metrics.height() / 2;
    painter.drawText(x, y + metrics.ascent(), text);
}

void SiloBinSlider::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        for (int v = minimum(); v <= maximum(); ++v)
            DrawTick(painter, TickPoint(v), v);
    }
    QSlider::paintEvent(event);
}
