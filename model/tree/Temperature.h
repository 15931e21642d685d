#pragma once

#include <span>
#include <string>

// Limits of a believable reading, °C. Below kShortCircuitT the sensor line is shorted ("КЗ"),
// above kBreakT it is broken ("Х"); both limits themselves are still readings.
inline constexpr double kShortCircuitT = -36.0;
inline constexpr double kBreakT = 70.0;

// True for -36 <= t <= 70.
bool IsTemperatureInRange(double t);

// The value of one measurement from its readings, robust against a stray reading: none gives
// kNoData (-999), one the reading, two their mean. From three on, up to five passes over a copy
// replace every reading farther than one sample standard deviation from the mean by the mean;
// the passes stop once the deviation falls below 0.05 °C, and the result is the last pass's mean
// (taken before that pass's replacements). 10, 10, 20 gives about 10.041.
double OutlierResistantMean(std::span<const double> values);

// The number part of a shown temperature. decimals 0..3 give "%5.<decimals>f" (right-aligned in
// five characters, longer numbers whole); 4 and 5 give whole and half degrees as "%5.1f": a
// fraction strictly between 0.35 and 0.66 shows as .5, one of 0.66 or more rounds up, anything
// smaller rounds down. The rule works on the magnitude, so -3.7 shows as -4,0 like 3.7 shows
// as 4,0. A decimals setting outside 0..5 (a hand-edited configuration) is clamped.
std::string FormatTemperature(int decimals, double value);

// The whole display rule shared by the grids and the report: kNoData gives the empty text, below
// -36 "КЗ" (short circuit), above 70 "Х" (break), anything else FormatTemperature.
std::string TemperatureText(int decimals, double value);
