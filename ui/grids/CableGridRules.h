#pragma once

#include "model/base/Color.h"

#include <string>

struct Parameters;
class TDev;

// The cable grid's rules that need no widget: how its columns and rows share the grid's area,
// which keys the silo-number editor takes, which ticks of the silo-body slider carry a number,
// and the colour of one sensor's band.

// The sizes of the cable grid's sections, all in pixels. Column 0 and row 0 are the headers.
struct CableGridGeometry {
    int HeaderWidth = 24;  // column 0
    int ColumnWidth = 20;  // every cable column
    int HeaderHeight = 24; // row 0
    int RowHeight = 0;     // every block row
};

// The layout for a grid `width` × `height` pixels (the view's own size, frame included) with
// `cables` cable columns and `blocks` block rows. `textHeight` is the height of "W" in the
// silo-number face and `sensors` the configured sensors per cable: a block row keeps at least
// 5 pixels per sensor band below the silo number (the grid then scrolls). Integer arithmetic
// throughout; division truncates toward zero and a remainder keeps the dividend's sign, so the
// header column and header row take the remainder and the sections fill the grid exactly.
CableGridGeometry ComputeCableGridGeometry(int width, int height, int cables, int blocks,
                                           int textHeight, int sensors);

// Whether a tick of the silo-body slider carries its number: every tick up to a maximum of 20,
// only the even ones above.
bool TickHasLabel(int value, int maximum);

// The characters the silo-number editor takes: backspace, Enter, "*", "-", the digits and "_".
// Any other typed character is dropped with a warning beep.
bool SiloNoKeyPasses(char32_t key);

// The set points and colours of the sensor bands (0x00BBGGRR), as the settings record holds them.
struct BandColours {
    int Tmax = 0;
    int CheckT1 = 0; // 0: set point not used
    int CheckT2 = 0;
    int CheckT3 = 0;
    TColor ColorKz = 0;
    TColor ColorX = 0;
    TColor ColorCheckT1 = 0;
    TColor ColorCheckT2 = 0;
    TColor ColorCheckT3 = 0;
    TColor ColorMaxT = 0;
    TColor ColorSpeed = 0;
};
BandColours BandColoursOf(const Parameters& params);

inline constexpr TColor kBandInvalid = 0x000000; // the last poll failed on a believable value
inline constexpr TColor kBandNoData = 0x008000;  // green: never measured
inline constexpr TColor kBandNormal = 0x00FF00;  // lime
inline constexpr TColor kMarkStrip = 0x00FFFF;   // yellow strip of a marked cable

// The band colour of a sensor with value `value` (°C, -999 for no data). The first of invalid,
// no data, short circuit (below -36) and break (above 70) decides; otherwise lime, replaced in
// turn by each set point 1, 2, 3 that is used and exceeded, then Tmax exceeded, then the rate
// alarm: the later rule wins whatever the values. Every comparison is strict.
TColor SensorBandColour(const BandColours& colours, bool valid, double value, bool speedAlarm);

// The text of lDevName for a selected cable: "СИЛОС: " and its silo number; "СИЛОС: " alone
// for a cell without a cable.
std::string DevNameText(const TDev* dev);
