#pragma once

#include "model/Parameters.h"
#include "model/base/Bytes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>

// The poll mode and the ten poll and archive settings as the controllers dialog shows them, each
// held to its field's range.
struct ControllerSettings {
    int Mode = 0;                // the page shown: 0 local blocks, 1 archive controller
    int Resistor = 100;          // Ом, 0..65535
    int PollsPerMeasure = 1;     // 1..999
    int PauseOn = 1000;          // ms, 0..65535
    int PauseRequest = 0;        // ms, 0..65535
    int PauseOff = 4000;         // ms, 0..65535
    int SelectTimeout = 1000;    // ms, 0..65535
    int DataTimeout = 700;       // ms, 0..65535
    int ArchAddress = 0;         // 0..249
    int ArchClearTimeout = 10;   // s, 0..65535 (stored in 16 bits, passed whole)
    int ArchSilosPerRequest = 5; // 1..5

    // A stored mode other than 0 or 1 opens the first page.
    static ControllerSettings From(const Parameters& params);
    // Stores the mode (0 or 1) and the ten settings, each held to its range first.
    void StoreTo(Parameters& params) const;
};

// The controller parameters' values as the fields show them.
struct ControllerParamValues {
    int Port = 0;        // ed332_1, 0..7
    int PortAddress = 0; // ed332_2, 0..255
    int R300 = 0;        // Ом, 0..255
    int R301 = 0;        // Ом, 0..65535
    int R302 = 0;
    int R303 = 0;
    int KNumerator = 0;              // 0..65535
    int KDenominator = 1;            // 1..65535
    std::array<int, 6> Correction{}; // channels 1..6, -128..127 (a signed byte)
};

// The twelve parameter numbers in the order "all parameters" handles them.
inline constexpr std::array<int, 12> kAllControllerParams = {332,  300,  301,  302,  303,  304,
                                                             3051, 3052, 3053, 3054, 3055, 3056};

// True for one of the twelve parameter numbers.
bool IsControllerParam(int number);

// The 5-byte block that reads parameter `number`: its number on the wire (16 bits), sub-index, 0,
// 0.
DynByteArray ReadParamBlock(int number, const ControllerParamValues& values);
// The block that writes parameter `number`: "W", number on the wire, sub-index, 0, value.
DynByteArray WriteParamBlock(int number, const ControllerParamValues& values);
// Takes parameter `number`'s value from a read answer (its bytes from 8 on). An answer too short
// for the value raises EPortException and leaves `values` unchanged.
void ApplyReadAnswer(int number, std::span<const std::uint8_t> answer,
                     ControllerParamValues& values);

// The captions of the two single-parameter commands for the current parameter (0 none, -1 the K
// field): "Cчитать параметр" (a Latin C first) or "Записать параметр", CR, and the parameter's
// name in double quotation marks when there is one.
QString ReadParamCaption(int current);
QString WriteParamCaption(int current);

// K as the field shows it for a numerator and a denominator; a denominator of 0 (while typing)
// shows 2147483647.
double KOf(int numerator, int denominator);

// A fraction p/q, both 1..bound.
struct KFraction {
    int P = 1;
    int Q = 1;
    friend bool operator==(const KFraction&, const KFraction&) = default;
};

// The widest numerator and denominator the controller takes in the search.
inline constexpr int kKSearchBound = 65534;
// A pair this close to K ends the search.
inline constexpr double kKCloseEnough = 9e-5;

// The fraction for a typed K: over p (outer) and q (inner), both ascending from 1 to `bound`, the
// first pair whose |K - p/q| is at most 9×10⁻⁵, or else the first pair of the smallest error.
// Checks only the few q around p/K for each p, so it takes linear time.
KFraction FindKFraction(double k, int bound = kKSearchBound);
// The same by trying every pair; for tests with a small bound.
KFraction FindKFractionLiteral(double k, int bound);
