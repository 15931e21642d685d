#pragma once

#include "model/base/DateTime.h"
#include "model/tree/ArchPoint.h"

#include <span>
#include <string>
#include <vector>

struct HardConfig;
struct ReadingRules;
class SiloBinTree;
class TDev;
class TTIT;

// The poll-time list's rules, without a widget: which distinct poll times the shown silo body
// holds, and what choosing one of them does to the sensors.

// Two times match when they lie within this many days of each other (about 0.086 s).
inline constexpr double kPollTimeTolerance = 1e-6;

// One entry of the poll-time list: its text and a copy of the full time of the averaged point it
// was made from (the first point met with that text).
struct PollTimeEntry {
    std::string Text;
    TDateTime Time = 0.0;
    friend bool operator==(const PollTimeEntry&, const PollTimeEntry&) = default;
};

// "dd.mm.yy hh:nn:ss" with the time separator of the format settings; the time is rounded to the
// millisecond before the seconds are cut, so 10:00:59.9996 reads 10:01:00.
std::string PollTimeText(TDateTime time);

// The entries of the averaged points of `devs`, newest first. `devs` come in the cable grid's
// walk (column by column, then row by row; null for a cell without a cable); within a cable the
// sensors go by index and their points in list order. Points whose texts are equal make one
// entry, which keeps the time of the first of them met in that walk. Takes the model's read lock.
// A point whose time cannot be written (not finite, or beyond the date range) makes no entry: it
// must not empty the list for the points that can.
std::vector<PollTimeEntry> BuildPollTimes(std::span<const TDev* const> devs);

// The first point of `points` (ascending in time, as the averaged points are) that lies within
// kPollTimeTolerance of `time`; null when none does.
const ArchPoint* FindPointAt(std::span<const ArchPoint> points, TDateTime time);

// Makes the averaged point at `time` the current value of every sensor of `tree`: each sensor's
// values are cleared, and a sensor with a point within the tolerance gets that point's value as a
// valid reading stamped `time` (which also recomputes its rate alarm). A sensor without such a
// point keeps no values and so shows no data.
void ApplyPollTime(const SiloBinTree& tree, TDateTime time, const ReadingRules& rules);

// The outside-air sensor: sensor AirSensor of the first cable, among every silo body, whose local
// block is AirBlock and whose cable index is AirCable. Null when none is configured or the model
// carries no such sensor.
const TTIT* FindAirSensor(const SiloBinTree& tree, const HardConfig& hard);
