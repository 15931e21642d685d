#pragma once

#include "model/tree/ArchPoint.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Archive points that enter the model from outside (a data file, an archive table) and whose time
// or value is not a finite number are left out where they enter: one such point blanks a chart,
// and a time that cannot be written empties the poll-time list. The reader tallies them per
// sensor and reports them once per file or import.
class LeftOutPoints {
public:
    // Whether the point can be kept: a finite time and a finite value (-999 is one).
    static bool Usable(double time, double value) {
        return std::isfinite(time) && std::isfinite(value);
    }

    // Removes the unusable points of `points` (the others keep their order); how many.
    static std::int64_t Drop(std::vector<ArchPoint>& points);

    // `count` points left out of the sensor of silo body `silo`, local block `block`, cable
    // `cable` and position `sensor`, all counted from 1.
    void Add(int silo, int block, int cable, int sensor, std::int64_t count = 1);

    std::int64_t Count() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // "<n> (силкорпус 1 термоподвеска 2:3 датчик №4 - <n1>, ...)", the sensors in that order and
    // at most kListedSensors of them, then "и ещё <k>".
    std::string Summary() const;

    static constexpr int kListedSensors = 10;

private:
    std::map<std::array<int, 4>, std::int64_t> m_sensors;
    std::int64_t m_count = 0;
};
