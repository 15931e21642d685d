#pragma once

#include "model/base/Color.h"

#include <QColor>

// The program's 0x00BBGGRR colours and Qt's, both ways.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
