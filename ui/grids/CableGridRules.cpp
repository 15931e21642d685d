/*
 * Holds the cable grid's rules that need no widget: the pixel layout of the headers, columns and
 * rows, which slider ticks get a number, which typed characters the silo-number editor keeps, a
 * sensor band's colour and the selected cable's caption. None of the functions keeps state.
 * BandColoursOf copies the settings record's set points and colours into a BandColours, which
 * SensorBandColour then reads.
 */
#include "ui/grids/CableGridRules.h"

#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/ArchPoint.h"
#include "model/tree/Temperature.h"

#include <algorithm>

namespace {

constexpr int kMinColumnWidth = 20;
constexpr int kMinBandHeight = 5;

} // namespace

// Width and height follow the same steps. Example: width 505 and 8 cables give w = 500, a header
// of 24 + 465 % 8 = 25 and columns of 465 / 8 = 58. With no cables, w stays width - 5 (at least
// 20) and the header keeps 24. With no blocks, the row height stays height - 5.
CableGridGeometry ComputeCableGridGeometry(int width, int height, int cables, int blocks,
                                           int textHeight, int sensors) {
    CableGridGeometry g;
    // C++ division already truncates toward zero with the remainder's sign following the
    // dividend, which is the rule wanted here for small or negative areas too.
    int w = width - 5;
    if (cables > 0) {
        g.HeaderWidth = 24 + (w - 35) % cables;
        w = (w - 35) / cables;
    }
    g.ColumnWidth = std::max(w, kMinColumnWidth);

    int h = height - 5;
    if (blocks > 0) {
        g.HeaderHeight = 24 + (h - 35) % blocks;
        h = (h - 35) / blocks;
    }
    // Example: a 66-pixel row, textHeight 14 and 16 sensors give (66 - 12) / 16 = 3, which is
    // under 5, so the row grows to 14 + 2 + 80 = 96.
    if (sensors > 0 && (h - (textHeight - 2)) / sensors < kMinBandHeight)
        h = textHeight + 2 + kMinBandHeight * sensors;
    g.RowHeight = h;
    return g;
}

bool TickHasLabel(int value, int maximum) {
    return maximum <= 20 || value % 2 == 0;
}

bool SiloNoKeyPasses(char32_t key) {
    return key == 8 || key == 13 || key == U'*' || key == U'-' || key == U'_' ||
           (key >= U'0' && key <= U'9');
}

BandColours BandColoursOf(const Parameters& params) {
    BandColours c;
    c.Tmax = params.Tmax;
    c.CheckT1 = params.CheckT1;
    c.CheckT2 = params.CheckT2;
    c.CheckT3 = params.CheckT3;
    c.ColorKz = params.ColorKz;
    c.ColorX = params.ColorX;
    c.ColorCheckT1 = params.ColorCheckT1;
    c.ColorCheckT2 = params.ColorCheckT2;
    c.ColorCheckT3 = params.ColorCheckT3;
    c.ColorMaxT = params.ColorMaxT;
    c.ColorSpeed = params.ColorSpeed;
    return c;
}

TColor SensorBandColour(const BandColours& colours, bool valid, double value, bool speedAlarm) {
    if (!valid)
        return kBandInvalid;
    // kNoData is matched by exact equality, so only the marker value itself counts as no data.
    if (value == kNoData)
        return kBandNoData;
    if (value < kShortCircuitT)
        return colours.ColorKz;
    if (value > kBreakT)
        return colours.ColorX;
    TColor colour = kBandNormal;
    if (colours.CheckT1 > 0 && value > colours.CheckT1)
        colour = colours.ColorCheckT1;
    if (colours.CheckT2 > 0 && value > colours.CheckT2)
        colour = colours.ColorCheckT2;
    if (colours.CheckT3 > 0 && value > colours.CheckT3)
        colour = colours.ColorCheckT3;
    if (value > colours.Tmax)
        colour = colours.ColorMaxT;
    if (speedAlarm)
        colour = colours.ColorSpeed;
    return colour;
}

std::string DevNameText(const TDev* dev) {
    std::string text = "СИЛОС: ";
    if (dev)
        text += SiloNoToStr(dev->SiloNo());
    return text;
}
