/*
 * Maps Windows font family names to replacement families through one table. Lookup ignores case,
 * and an unknown name is passed through unchanged. The same table is also registered as Qt font
 * substitutions.
 */
#include "ui/Fonts.h"

#include <array>

namespace {

struct FontPair {
    const char* windowsFamily;
    const char* ourFamily;
    QFont::StyleHint hint;
};

constexpr std::array kFontTable{
    FontPair{"Times New Roman", "Liberation Serif", QFont::Serif},
    FontPair{"MS Sans Serif", "Liberation Sans", QFont::SansSerif},
    FontPair{"Arial", "Liberation Sans", QFont::SansSerif},
    FontPair{"Small Fonts", "DejaVu Sans Condensed", QFont::SansSerif},
    FontPair{"Fixedsys", "DejaVu Sans Mono", QFont::TypeWriter},
    FontPair{"Tahoma", "DejaVu Sans", QFont::SansSerif},
    FontPair{"Courier New", "Liberation Mono", QFont::TypeWriter},
};

// Linear scan that returns the first case-insensitive match, or nullptr when there is none.
const FontPair* Find(QStringView windowsFamily) {
    for (const FontPair& pair : kFontTable) {
        if (windowsFamily.compare(QLatin1StringView(pair.windowsFamily), Qt::CaseInsensitive) == 0)
            return &pair;
    }
    return nullptr;
}

QFont MappedFont(QStringView windowsFamily) {
    const FontPair* pair = Find(windowsFamily);
    // An unknown family keeps its own name and gets no style hint.
    QFont font(pair ? QString::fromLatin1(pair->ourFamily) : windowsFamily.toString());
    if (pair)
        font.setStyleHint(pair->hint);
    return font;
}

} // namespace

QString FontFamily(QStringView windowsFamily) {
    const FontPair* pair = Find(windowsFamily);
    return pair ? QString::fromLatin1(pair->ourFamily) : windowsFamily.toString();
}

QFont UiFont(QStringView windowsFamily, int pixelSize) {
    QFont font = MappedFont(windowsFamily);
    font.setPixelSize(pixelSize);
    return font;
}

QFont UiFontPt(QStringView windowsFamily, int pointSize) {
    QFont font = MappedFont(windowsFamily);
    font.setPointSize(pointSize);
    return font;
}

// Registers each pair with QFont::insertSubstitution, so a font requested elsewhere by its Windows
// name resolves to the replacement family.
void InstallFontSubstitutions() {
    for (const FontPair& pair : kFontTable) {
        QFont::insertSubstitution(QString::fromLatin1(pair.windowsFamily),
                                  QString::fromLatin1(pair.ourFamily));
    }
}
