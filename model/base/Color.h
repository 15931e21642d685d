#pragma once

#include <cstdint>

// A colour as the configuration file stores it: 0x00BBGGRR, red in the low byte. It becomes a
// QColor only at the widget edge (ui/).
using TColor = std::uint32_t;

constexpr TColor kColorBlack = 0x000000;
constexpr TColor kColorRed = 0x0000FF;  // clRed
constexpr TColor kColorGreen = 0x00FF00; // clLime
constexpr TColor kColorGray = 0x808080;  // clGray
constexpr TColor kColorMaroon = 0x000080; // clMaroon, the dark red of a short circuit

constexpr int ColorRed(TColor c) { return int(c & 0xFF); }
constexpr int ColorGreen(TColor c) { return int((c >> 8) & 0xFF); }
constexpr int ColorBlue(TColor c) { return int((c >> 16) & 0xFF); }
constexpr TColor MakeColor(int r, int g, int b) {
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
