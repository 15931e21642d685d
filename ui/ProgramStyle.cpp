#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

// Every colour of the palette's current group, and the window brush's kind (Fusion's outline
// follows it): two palettes with the same key paint the same scroll bar.
void AddPalette(QString& key, const QPalette& palette) {
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        key += QString::number(palette.color(QPalette::ColorRole(role)).rgba(), 16) + u'.';
    key += QString::number(int(palette.window().style()));
}

// Everything of the option a scroll bar's painting reads.
QString ScrollBarKey(const QStyleOptionSlider& bar, qreal scale) {
    QString key = QStringLiteral("kelvo-scrollbar:");
    key.reserve(320);
    for (const qint64 value :
         {qint64(bar.rect.width()), qint64(bar.rect.height()), qint64(bar.orientation),
          qint64(bar.minimum), qint64(bar.maximum), qint64(bar.sliderPosition),
          qint64(bar.sliderValue), qint64(bar.singleStep), qint64(bar.pageStep),
          qint64(bar.upsideDown), qint64(bar.state.toInt()), qint64(bar.subControls.toInt()),
          qint64(bar.activeSubControls.toInt()), qint64(bar.direction)})
        key += QString::number(value) + u':';
    key += QString::number(scale) + u':';
    AddPalette(key, bar.palette);
    return key;
}

} // namespace

ProgramStyle::ProgramStyle(const QString& baseName)
    : QProxyStyle(QStyleFactory::create(baseName)),
      m_cachesScrollBars(baseStyle()->name().compare(u"fusion", Qt::CaseInsensitive) == 0) {}

void ProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Only the whole bar of a scroll bar widget (Fusion places the parts from the origin): its
    // groove covers the rectangle, so the picture is opaque and exact.
    const bool cached = control == CC_ScrollBar && bar && m_cachesScrollBars &&
                        (bar->subControls & SC_ScrollBarGroove) && !bar->rect.isEmpty() &&
                        bar->rect.topLeft() == QPoint(0, 0) &&
                        painter->transform().type() <= QTransform::TxTranslate &&
                        painter->opacity() == 1.0 &&
                        !proxy()->styleHint(SH_ScrollBar_Transient, option, widget);
    if (!cached) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->drawPixmap(0, 0, ScrollBar(*bar, painter->device()->devicePixelRatio(), widget));
}

QPixmap ProgramStyle::ScrollBar(const QStyleOptionSlider& bar, qreal scale,
                                const QWidget* widget) const {
    const QString key = ScrollBarKey(bar, scale);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;

    picture = QPixmap(bar.rect.size() * scale);
    picture.setDevicePixelRatio(scale);
    // Opaque, so that it is copied rather than blended; the groove paints over all of it.
    picture.fill(bar.palette.color(QPalette::Button));
    QStyleOptionSlider still(bar);
    still.styleObject = nullptr; // no animation starts for a picture
    {
        QPainter painter(&picture);
        QProxyStyle::drawComplexControl(CC_ScrollBar, &still, &painter, widget);
    }
    QPixmapCache::insert(key, picture);
    return picture;
}

void InstallProgramStyle() {
    QApplication::setStyle(new ProgramStyle(QApplication::style()->name()));
}
