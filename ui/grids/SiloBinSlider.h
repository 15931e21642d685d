#pragma once

#include <QSlider>

// tbSelSilBin: chooses the shown silo body, 1 to the number of silo bodies, one tick per value.
// Every tick is a line 20 pixels up from its point with the value written centred on the point;
// above a maximum of 20 the odd ticks carry no number.
class SiloBinSlider : public QSlider {
    Q_OBJECT
public:
    explicit SiloBinSlider(QWidget* parent = nullptr);

    static constexpr int kHeight = 49;
    static constexpr int kTickLine = 20;

    // Where the tick of `value` stands, in the slider's coordinates.
    QPoint TickPoint(int value) const;
    // tbSelSilBinDrawTick: one tick at `point` on `painter`.
    void DrawTick(QPainter& painter, QPoint point, int value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
