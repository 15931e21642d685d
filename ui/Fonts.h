#pragma once

#include <QFont>
#include <QString>
#include <QStringView>

// The program's one font table. The windows are laid out in the Windows families; each maps to a
// face with the same metrics where one exists (Liberation), else to the nearest DejaVu face.
//   Times New Roman -> Liberation Serif     MS Sans Serif -> Liberation Sans
//   Arial           -> Liberation Sans      Small Fonts   -> DejaVu Sans Condensed
//   Fixedsys        -> DejaVu Sans Mono     Tahoma        -> DejaVu Sans
//   Courier New     -> Liberation Mono
// A family not in the table is returned unchanged.
QString FontFamily(QStringView windowsFamily);

// The mapped family at a size in pixels (fixed on screen whatever the DPI).
QFont UiFont(QStringView windowsFamily, int pixelSize);

// The mapped family at a size in points.
QFont UiFontPt(QStringView windowsFamily, int pointSize);

// Registers every pair of the table as a font substitution, so a font asked for by its Windows
// name (a stored setting, a rich text) still finds our face. Called once at start-up.
void InstallFontSubstitutions();
