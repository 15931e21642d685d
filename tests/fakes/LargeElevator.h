#pragma once

// The elevator of a busy site with a year of polls, for the data-file benchmarks, and the same
// shape made small for the tests. Header-only and Qt-free, like TreeFixture.h.
//
// The large one: 32 silo bodies on 256 local blocks (8 each), 12 cables a block, 6 sensors a
// cable (18,432 sensors); four polls a day for 365 days (1,460 points a sensor, 26.9 million in
// all). Its data file holds about 480 MB.
#include "fakes/TreeFixture.h"
#include "model/tree/ArchPoint.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct ElevatorSize {
    int SiloBins = 0;
    int BlocksPerSiloBin = 0;
    int CablesPerBlock = 0;
    int SensorsPerCable = 0;
    int Days = 0;
    int PollsPerDay = 0;

    int Sensors() const { return SiloBins * BlocksPerSiloBin * CablesPerBlock * SensorsPerCable; }
    int PointsPerSensor() const { return Days * PollsPerDay; }
    std::int64_t Points() const { return std::int64_t(Sensors()) * PointsPerSensor(); }
};

inline constexpr ElevatorSize kLargeElevator{32, 8, 12, 6, 365, 4};
inline constexpr ElevatorSize kSmallElevator{2, 1, 2, 2, 2, 3};

// 2025-01-01 00:00, the first poll.
inline constexpr TDateTime kElevatorFirstPoll = 45658.0;

inline HardConfig ElevatorShape(const ElevatorSize& size) {
    std::vector<BlockInSiloBin> lists;
    for (int s = 0; s < size.SiloBins; ++s) {
        BlockInSiloBin blocks;
        for (int b = 0; b < size.BlocksPerSiloBin; ++b) {
            blocks.push_back(std::uint8_t((s * size.BlocksPerSiloBin + b) % 256));
        }
        lists.push_back(blocks);
    }
    HardConfig hard = TreeShape(lists, size.CablesPerBlock, size.SensorsPerCable);
    hard.SetBlockCount(std::min(size.SiloBins * size.BlocksPerSiloBin, HardConfig::kMaxBlocks));
    return hard;
}

// The archive of sensor number `sensor` (counted over the whole elevator): polls at exact
// quarter days, grain warming and cooling in steps of 1/16 °C, and now and then a failed poll
// (-999).
inline std::vector<ArchPoint> ElevatorArchive(const ElevatorSize& size, int sensor) {
    std::vector<ArchPoint> points(std::size_t(size.PointsPerSensor()));
    const double dayStep = 1.0 / size.PollsPerDay;
    for (int i = 0; i < size.PointsPerSensor(); ++i) {
        const int step = (sensor * 7 + i) % 320;
        const double value =
            (i + sensor) % 97 == 0 ? kNoData : 8.0 + (step < 160 ? step : 320 - step) * 0.0625;
        points[std::size_t(i)] = ArchPoint{value, kElevatorFirstPoll + i * dayStep};
    }
    return points;
}

// Fills every sensor of `tree` (built from ElevatorShape(size)) with its archive.
inline void FillElevator(SiloBinTree& tree, const ElevatorSize& size, const ReadingRules& rules) {
    int sensor = 0;
    for (TSiloBin* siloBin : tree) {
        for (int d = 0; d < siloBin->DevCount(); ++d) {
            TDev& dev = siloBin->GetDev(d);
            for (int j = 0; j < dev.TITCount(); ++j) {
                dev.GetTIT(j)->LoadArch(ElevatorArchive(size, sensor++), rules);
            }
        }
    }
}
