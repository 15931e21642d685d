#pragma once

#include "model/tree/ArchPoint.h"

// One archive point as a row of the archive table.
struct ArchiveRow {
    int SilosNo = 0;      // the silo body's number, from 1
    int DevAddr = 0;      // the cable's local block + 1
    int DevNo = 0;        // the cable's index on its block + 1
    int TIT = 0;          // the sensor's index on the cable + 1
    double FixTime = 0.0; // the point's date-time as a day count
    double Val = kNoData; // °C
};
