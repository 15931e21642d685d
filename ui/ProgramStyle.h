#pragma once

#include <QProxyStyle>

class QStyleOptionSlider;

// The program's widget style: the platform's style (Fusion unless another is asked for), with
// scroll bars drawn from cached pictures.
//
// Fusion paints a scroll bar's groove and handle with gradients on every repaint, and the raster
// engine splits a fill taller than about a hundred lines across Qt's GUI thread pool and waits for
// it: close to a millisecond of thread wake-ups each time a grid with a scroll bar repaints, more
// than its visible cells cost. A scroll bar's picture depends only on what its style option holds
// (size, range, position, state, colours) and the screen's scale, so it is painted once per such
// key into an opaque picture and copied from then on, pixel for pixel what Fusion would draw.
// Other styles, and Fusion with transient (overlay) scroll bars, draw as they always do.
class ProgramStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a new instance of the style `baseName` names (QStyleFactory's keys).
    explicit ProgramStyle(const QString& baseName);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    QPixmap ScrollBar(const QStyleOptionSlider& bar, qreal scale, const QWidget* widget) const;

    bool m_cachesScrollBars = false;
};

// Installs ProgramStyle over the style the application runs with now.
void InstallProgramStyle();
