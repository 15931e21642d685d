#pragma once

#include "PostedLines.h"

// Small helpers shared by the object-tree tests: a known topology, a log sink that keeps what
// was posted, and a fixed clock.
#include "fakes/TreeFixture.h"
#include "model/base/DateTime.h"
#include "model/log/Log.h"
#include "model/tree/TTIT.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Silo body 1 served by the local blocks 3 and 7, silo body 2 by block 9; two cables a block,
// three sensors a cable.
inline HardConfig SmallShape() {
    return TreeShape({{3, 7}, {9}}, 2, 3);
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
