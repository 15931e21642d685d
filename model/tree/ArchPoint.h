#pragma once

#include "model/base/DateTime.h"

// "No data": a sensor without values, a failed poll's archive point, the files' and the
// database's empty cell.
inline constexpr double kNoData = -999.0;

// One archive point of a sensor. Sixteen bytes, kept by value in the sensor's lists: an
// elevator holds tens of thousands of sensors with years of polls each.
struct ArchPoint {
    double Value = kNoData; // °C
    TDateTime Time = 0.0;
};
static_assert(sizeof(ArchPoint) == 16);
