#pragma once

#include "PostedLines.h"

// Small helpers shared by the object-tree tests: a known topology, a log sink that keeps what
// was posted, and a fixed clock.
#include "model/Parameters.h"
#include "model/base/DateTime.h"
#include "model/log/Log.h"
#include "model/tree/TTIT.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One silo body served by the local blocks 3 and 7, two cables each, three sensors a cable.
inline void UseSmallTopology() {
    Params.SetDefaults();
    Params.Hard.SetSiloBinCount(2);
    Params.Hard.BlocksInSiloBins[0] = {3, 7};
    Params.Hard.BlocksInSiloBins[1] = {9};
    Params.Hard.SetCablesPerBlock(2);
    Params.Hard.SetSensorsPerCable(3);
}

// The "speed" trace lines, captured instead of written to the log file.
class SpeedTrace {
public:
    SpeedTrace() {
        SetSpeedTraceWriterForTesting([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~SpeedTrace() { SetSpeedTraceWriterForTesting({}); }
    std::vector<std::string> Take() { return std::exchange(m_lines, {}); }

private:
    std::vector<std::string> m_lines;
};

class FixedClock {
public:
    explicit FixedClock(TDateTime now) {
        SetClockForTesting([now] { return now; });
    }
    ~FixedClock() { SetClockForTesting({}); }
};
