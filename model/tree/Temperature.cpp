/*
 * Turns a run of sensor polls into one measured value and turns a value into its display text.
 * Readings far from the mean are pulled in over repeated passes. TemperatureText checks the
 * no-data marker and both range limits before it hands the number to FormatTemperature, which uses
 * either a fixed-decimal pattern or the half-degree rule.
 */
#include "model/tree/Temperature.h"

#include "model/base/Format.h"
#include "model/tree/ArchPoint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

bool IsTemperatureInRange(double t) {
    // Both limits count as in range, which matches TemperatureText: it only rejects values
    // strictly beyond them.
    return t >= kShortCircuitT && t <= kBreakT;
}

namespace {

constexpr int kMaxPasses = 5;
constexpr double kSettledDeviation = 0.05; // °C

double MeanWithReplacement(std::span<double> work) {
    const double n = double(work.size());
    double m = 0.0;
    for (int pass = 1; pass <= kMaxPasses; ++pass) {
        double sum = 0.0;
        for (double x : work) {
            sum += x;
        }
        m = sum / n;
        double squares = 0.0;
        for (double x : work) {
            squares += (x - m) * (x - m);
        }
        // Sample deviation over n - 1. Only OutlierResistantMean calls this, and only with three
        // or more values, so the divisor is at least 2.
        const double s = std::sqrt(squares / (n - 1.0));
        for (double& x : work) {
            // Only values strictly farther than one deviation are replaced. For 10, 10, 20 the
            // first pass has mean 13.333 and s 5.774, so only the 20 (6.667 away) becomes 13.333.
            if (std::fabs(x - m) > s) {
                x = m;
            }
        }
        if (s < kSettledDeviation) {
            break;
        }
    }
    return m;
}

} // namespace

double OutlierResistantMean(std::span<const double> values) {
    switch (values.size()) {
    case 0:
        return kNoData;
    case 1:
        return values[0];
    case 2:
        return (values[0] + values[1]) / 2.0;
    default:
        break;
    }
    // A measurement is a handful of polls; keep the usual case off the heap.
    std::array<double, 16> small;
    if (values.size() <= small.size()) {
        std::copy(values.begin(), values.end(), small.begin());
        return MeanWithReplacement(std::span<double>(small.data(), values.size()));
    }
    std::vector<double> work(values.begin(), values.end());
    return MeanWithReplacement(work);
}

std::string FormatTemperature(int decimals, double value) {
    decimals = std::clamp(decimals, 0, 5);
    if (decimals < 4) {
        // "%5.<d>f" built from the clamped count.
        const char* patterns[] = {"%5.0f", "%5.1f", "%5.2f", "%5.3f"};
        return Format(patterns[decimals], {value});
    }
    // Whole and half degrees, on the magnitude so that a winter reading rounds the same way
    // as a summer one.
    const double magnitude = std::fabs(value);
    double whole = std::trunc(magnitude);
    const double fraction = magnitude - whole;
    if (fraction > 0.35 && fraction < 0.66) {
        whole += 0.5;
    } else if (fraction > 0.65) {
        whole += 1.0;
    }
    // The sign is put back only on a nonzero result, so -0.2 shows as 0,0 rather than with a minus
    // sign.
    const double shown = (value < 0 && whole != 0.0) ? -whole : whole;
    return Format("%5.1f", {shown});
}

std::string TemperatureText(int decimals, double value) {
    // An exact comparison with the marker, and it must come first: kNoData lies below
    // kShortCircuitT and would otherwise show as "КЗ".
    if (value == kNoData) {
        return std::string();
    }
    if (value < kShortCircuitT) {
        return "КЗ";
    }
    if (value > kBreakT) {
        return "Х";
    }
    return FormatTemperature(decimals, value);
}
