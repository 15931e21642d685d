#pragma once

#include <cstdint>
#include <string>

struct Parameters;

// The settings that turn a sensor's raw words into a reading and judge it. A sensor operation is
// handed them rather than reading the settings record: a worker takes its copy when it starts, so
// the main thread may change the record meanwhile. Every field starts empty, false or zero.
struct ReadingRules {
    std::string ProcedureText;  // the calculation procedure, lines separated by CR LF
    std::int32_t Resistor = 0;  // the measuring resistor, the procedure's Ri
    bool UseCheckSpeed = false; // watch the rate of temperature change
    double CheckSpeed = 0.0;    // °C per day; a rate beyond it either way raises the alarm
    std::int32_t AvgPeriod = 0; // minutes, 0..1439; 0: the averaged points copy the archive
    std::int32_t Decimals = 0;  // 0..3 decimals; 4 or more: steps of half a degree
    std::int32_t Tmax = 0;      // °C, highest allowed temperature
};

// The rules as `params` holds them. Called on the main thread with the settings record, when a
// worker is created or a window needs them.
ReadingRules ReadingRulesOf(const Parameters& params);
