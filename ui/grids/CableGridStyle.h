#pragma once

#include "ui/Fonts.h"

#include <QColor>
#include <QFont>

// Fonts and colours of the cable grid, in one place.
namespace CableGridStyle {

inline constexpr int kGridFontPixels = 13;             // bold, the header numbers
inline constexpr int kSiloNoPoints = 6;                // the silo numbers
inline const QColor kSelectedBack = QColor(0, 0, 255); // white text on blue
inline const QColor kLines = QColor(Qt::gray);

// Bold sans serif of 13 pixels: header numbers and, at 6 points, silo numbers of up to 4
// characters.
inline QFont GridFont() {
    QFont font = UiFont(u"MS Sans Serif", kGridFontPixels);
    font.setBold(true);
    return font;
}

// The condensed face for silo numbers of 5 characters and more.
inline QFont SmallFont() {
    QFont font = UiFontPt(u"Small Fonts", kSiloNoPoints);
    return font;
}

} // namespace CableGridStyle
