#pragma once

#include "model/base/DateTime.h"

class SiloBinTree;
struct ReadingRules;

// The two deletions from the measurement archive, over every silo body of the tree (not only the
// one shown). Main thread; no poll, export or import runs meanwhile. The data file changes only
// at the next save.

// Clearing the archive: every sensor loses its averaged points, its archive points and the
// readings of its current measurement. Silo numbers, calibration, the cables' marks and the
// sensors' alarm and failure marks stay.
void ClearArchive(SiloBinTree& tree);

// Deleting one poll stamped `time`: every sensor loses the readings of its current measurement,
// and the archive points with start <= time < end, where end is `time` + 1 s and start is `time`
// - avgPeriodMinutes (with no averaging, the points of that poll's second). Times are compared
// rounded to the millisecond, so a point stamped exactly `time` + 1 s stays whatever the last bit
// of its double. The averaged points are rebuilt over rules.AvgPeriod.
// An averaging period outside 0..1439 minutes raises EConvertError "Invalid argument to time
// encode" before anything changes. Returns the number of points removed.
int DeletePoll(SiloBinTree& tree, TDateTime time, const ReadingRules& rules);
