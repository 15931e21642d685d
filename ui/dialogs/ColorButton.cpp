/*
 * A push button that shows its colour as a 32×14 swatch with a black border. A click asks the
 * chooser that all buttons share for a colour. Only an actual choice stores the colour, redraws
 * the swatch and emits ColorChanged; a cancelled one leaves everything as it was.
 */
#include "ui/dialogs/ColorButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr QSize kSwatch(32, 14);

std::optional<TColor> QtChooser(QWidget* parent, TColor current) {
    // Qt's own dialog, not the desktop's: the desktop's picker would offer its system colours.
    const QColor chosen = QColorDialog::getColor(ToQColor(current), parent, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return std::nullopt;
    return FromQColor(chosen);
}

ColorChooser& Chooser() {
    static ColorChooser chooser = QtChooser;
    return chooser;
}

} // namespace

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setIconSize(kSwatch);
    connect(this, &QPushButton::clicked, this, &ColorButton::Pick);
    UpdateSwatch();
}

void ColorButton::SetColor(TColor color) {
    m_color = color;
    UpdateSwatch();
}

void ColorButton::SetChooser(ColorChooser chooser) {
    // Calling an empty std::function throws, so an empty chooser puts Qt's dialog back instead.
    Chooser() = chooser ? std::move(chooser) : ColorChooser(QtChooser);
}

void ColorButton::Pick() {
    if (const auto chosen = Chooser()(this, m_color)) {
        SetColor(*chosen);
        emit ColorChanged(m_color);
    }
}

void ColorButton::UpdateSwatch() {
    QPixmap swatch(kSwatch);
    swatch.fill(ToQColor(m_color));
    QPainter painter(&swatch);
    painter.setPen(Qt::black);
    // Width and height minus one keep the border's right and bottom edges inside the pixmap.
    painter.drawRect(0, 0, kSwatch.width() - 1, kSwatch.height() - 1);
    setIcon(QIcon(swatch));
}
