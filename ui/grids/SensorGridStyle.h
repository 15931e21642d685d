#pragma once

#include "ui/Fonts.h"

#include <QColor>
#include <QFont>

// Sizes, fonts and colours of the sensor grid and the poll-time list, in one place (pixels).
namespace SensorGridStyle {

inline constexpr int kHeaderWidth = 35; // column 0, the sensor numbers
inline constexpr int kValueWidth = 60;  // column 1, the values
inline constexpr int kRowHeight = 40;
inline constexpr int kLineWidth = 1; // the grid line below and right of every cell
inline const QColor kNotPolledBack = QColor(0xC0, 0xC0, 0xC0); // silver
inline const QColor kSelectedText = QColor(0, 0, 0xFF);        // blue

inline constexpr int kListFontPixels = 13;
inline constexpr int kListItemHeight = 16;

// Bold sans serif of 13 pixels.
inline QFont GridFont() {
    QFont font = UiFont(u"MS Sans Serif", 13);
    font.setBold(true);
    return font;
}

// The fixed-pitch face of the poll-time list.
inline QFont ListFont() {
    return UiFont(u"Fixedsys", kListFontPixels);
}

} // namespace SensorGridStyle
