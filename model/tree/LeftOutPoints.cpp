/*
 * Drop filters a point list in place and returns how many points it removed. Add tallies left-out
 * points per sensor and in total. Summary turns that tally into one line of text.
 */
#include "model/tree/LeftOutPoints.h"

#include <algorithm>

std::int64_t LeftOutPoints::Drop(std::vector<ArchPoint>& points) {
    const auto kept = std::remove_if(points.begin(), points.end(),
                                     [](const ArchPoint& p) { return !Usable(p.Time, p.Value); });
    // The removed points lie past the new end, so their count is the distance to the old end: with
    // 5 points and 2 bad ones, kept lands at index 3 and 2 are counted.
    const auto left = std::int64_t(points.end() - kept);
    points.erase(kept, points.end());
    return left;
}

void LeftOutPoints::Add(int silo, int block, int cable, int sensor, std::int64_t count) {
    // operator[] starts a new sensor at 0, so repeated calls for one sensor add up.
    m_sensors[{silo, block, cable, sensor}] += count;
    m_count += count;
}

std::string LeftOutPoints::Summary() const {
    std::string text = std::to_string(m_count) + " (";
    int listed = 0;
    for (const auto& [key, count] : m_sensors) {
        if (listed == kListedSensors)
            break;
        if (listed++ > 0)
            text += ", ";
        text += "силкорпус " + std::to_string(key[0]) + " термоподвеска " + std::to_string(key[1]) +
                ":" + std::to_string(key[2]) + " датчик №" + std::to_string(key[3]) + " - " +
                std::to_string(count);
    }
    // With 12 sensors, the first 10 in key order are listed and the text ends with "и ещё 2".
    if (m_sensors.size() > std::size_t(kListedSensors))
        text += ", и ещё " + std::to_string(m_sensors.size() - std::size_t(kListedSensors));
    return text + ")";
}
