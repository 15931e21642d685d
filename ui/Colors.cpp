/*
 * Converts colours both ways by channel; a QColor's alpha is dropped.
 */
#include "ui/Colors.h"

QColor ToQColor(TColor color) {
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

TColor FromQColor(const QColor& color) {
    return MakeColor(color.red(), color.green(), color.blue());
}
