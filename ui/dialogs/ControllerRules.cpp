/*
 * Rules behind the controllers dialog. It holds the poll and archive settings to their field
 * ranges when loading them from or storing them to Parameters, and builds the byte blocks that
 * read or write one controller parameter. It also parses read answers, makes the captions of the
 * single-parameter commands and searches for a fraction p/q close to a typed K. Block building
 * reads from ControllerParamValues and answer parsing writes into it, both keyed by the parameter
 * number.
 */
#include "ui/dialogs/ControllerRules.h"

#include "exchange/ExchangeErrors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

int Held(int value, int low, int high) {
    return std::clamp(value, low, high);
}

// Numbers above 1000 go on the wire divided by 10: 3051..3056 all go as 305.
int WireNumber(int number) {
    return number > 1000 ? number / 10 : number;
}

int SubIndex(int number, const ControllerParamValues& values) {
    if (number == 332)
        return values.Port;
    if (number > 3050 && number < 3057)
        return number - 3050;
    return 0;
}

// Little-endian: 0x1234 is pushed as 0x34, then 0x12.
void Put16(DynByteArray& block, int value) {
    block.push_back(std::uint8_t(value & 0xFF));
    block.push_back(std::uint8_t((value >> 8) & 0xFF));
}

int Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Reads the same little-endian order, so 0x34 0x12 gives 0x1234; the caller checks the
    // answer's length first.
    return bytes[at] | (bytes[at + 1] << 8);
}

QString ParamName(int current) {
    switch (current) {
    case 300:
        return QStringLiteral("Сопротивление терморезистора");
    case 301:
        return QStringLiteral("Сопротивление делителя R1");
    case 302:
        return QStringLiteral("Сопротивление делителя R2");
    case 303:
        return QStringLiteral("Сопротивление измерительного\rшунта");
    case 304:
        return QStringLiteral("Коэффициент преобразования");
    case 332:
        return QStringLiteral("Адрес порта");
    default:
        if (current > 3050 && current < 3057)
            return QStringLiteral("Коэффициент коррекции\rканал №%1").arg(current - 3050);
        return {};
    }
}

QString ParamCaption(const QString& head, int current) {
    QString caption = head + QLatin1Char('\r');
    const QString name = ParamName(current);
    if (!name.isEmpty())
        caption += QLatin1Char('"') + name + QLatin1Char('"');
    return caption;
}

double KError(double k, int p, int q) {
    return std::fabs(k - double(p) / double(q));
}

// floor(x) held to 1..bound, taken in double first so that huge or infinite x converts safely.
int HeldFloor(double x, int bound) {
    if (!(x >= 1.0)) // NaN as well
        return 1;
    if (x >= double(bound))
        return bound;
    return int(std::floor(x));
}

} // namespace

ControllerSettings ControllerSettings::From(const Parameters& params) {
    ControllerSettings s;
    s.Mode = params.ControllerMode == 1 ? 1 : 0;
    s.PauseOn = Held(params.PauseOn, 0, 65535);
    s.PauseRequest = Held(params.PauseRequest, 0, 65535);
    s.PauseOff = Held(params.PauseOff, 0, 65535);
    s.SelectTimeout = Held(params.SelectTimeout, 0, 65535);
    s.DataTimeout = Held(params.DataTimeout, 0, 65535);
    s.Resistor = Held(params.Resistor, 0, 65535);
    s.PollsPerMeasure = Held(params.PollsPerMeasure, 1, 999);
    s.ArchAddress = Held(params.ArchAddress, 0, 249);
    s.ArchClearTimeout = Held(params.ArchClearTimeout, 0, 65535);
    s.ArchSilosPerRequest = Held(params.ArchSilosPerRequest, 1, 5);
    return s;
}

void ControllerSettings::StoreTo(Parameters& params) const {
    params.ControllerMode = Mode == 1 ? 1 : 0;
    params.PauseOn = std::uint16_t(Held(PauseOn, 0, 65535));
    params.PauseRequest = std::uint16_t(Held(PauseRequest, 0, 65535));
    params.PauseOff = std::uint16_t(Held(PauseOff, 0, 65535));
    params.SelectTimeout = std::uint16_t(Held(SelectTimeout, 0, 65535));
    params.DataTimeout = std::uint16_t(Held(DataTimeout, 0, 65535));
    params.Resistor = Held(Resistor, 0, 65535);
    params.PollsPerMeasure = Held(PollsPerMeasure, 1, 999);
    params.ArchAddress = std::uint8_t(Held(ArchAddress, 0, 249));
    params.ArchClearTimeout = std::uint16_t(Held(ArchClearTimeout, 0, 65535));
    params.ArchSilosPerRequest = std::uint8_t(Held(ArchSilosPerRequest, 1, 5));
}

bool IsControllerParam(int number) {
    return std::find(kAllControllerParams.begin(), kAllControllerParams.end(), number) !=
           kAllControllerParams.end();
}

DynByteArray ReadParamBlock(int number, const ControllerParamValues& values) {
    DynByteArray block;
    // Example: 3053 goes on the wire as 305 = 0x131, pushed as 0x31 0x01, followed by sub-index 3
    // and two zeros.
    Put16(block, WireNumber(number));
    block.push_back(std::uint8_t(SubIndex(number, values)));
    block.push_back(0);
    block.push_back(0);
    return block;
}

DynByteArray WriteParamBlock(int number, const ControllerParamValues& values) {
    DynByteArray block{std::uint8_t('W')};
    Put16(block, WireNumber(number));
    block.push_back(std::uint8_t(SubIndex(number, values)));
    block.push_back(0);
    // The value's size depends on the parameter: one byte for 300 and 332, two for 301..303, two
    // pairs for 304's numerator and denominator, and one byte for a correction.
    switch (number) {
    case 300:
        block.push_back(std::uint8_t(values.R300));
        break;
    case 332:
        block.push_back(std::uint8_t(values.PortAddress));
        break;
    case 301:
        Put16(block, values.R301);
        break;
    case 302:
        Put16(block, values.R302);
        break;
    case 303:
        Put16(block, values.R303);
        break;
    case 304:
        Put16(block, values.KNumerator);
        Put16(block, values.KDenominator);
        break;
    default: // 3051..3056: two's complement
        // Example: a correction of -3 is sent as 0xFD; the parameter number picks the channel,
        // with 3051 at index 0.
        block.push_back(std::uint8_t(values.Correction[std::size_t(number - 3051)] & 0xFF));
        break;
    }
    return block;
}

void ApplyReadAnswer(int number, std::span<const std::uint8_t> answer,
                     ControllerParamValues& values) {
    // The needed length counts the two bytes before the value, which starts at index 2: a one-byte
    // value needs 3, a 16-bit value 4, and K's two 16-bit halves 6.
    std::size_t needed = 3;
    if (number >= 301 && number <= 303)
        needed = 4;
    else if (number == 304)
        needed = 6;
    if (answer.size() < needed) {
        throw EPortException("Неполный ответ на команду \"Считать параметр " +
                             std::to_string(number) + "\"");
    }
    switch (number) {
    case 332:
        values.PortAddress = answer[2];
        break;
    case 300:
        values.R300 = answer[2];
        break;
    case 301:
        values.R301 = Get16(answer, 2);
        break;
    case 302:
        values.R302 = Get16(answer, 2);
        break;
    case 303:
        values.R303 = Get16(answer, 2);
        break;
    case 304:
        values.KNumerator = Get16(answer, 2);
        // A denominator of 0 in the answer is held to 1, which keeps K defined.
        values.KDenominator = Held(Get16(answer, 4), 1, 65535);
        break;
    default:
        // The byte is taken as signed, so 0xFD reads back as -3.
        values.Correction[std::size_t(number - 3051)] = std::int8_t(answer[2]);
        break;
    }
}

QString ReadParamCaption(int current) {
    return ParamCaption(QStringLiteral("Cчитать параметр"), current); // Latin C
}

QString WriteParamCaption(int current) {
    return ParamCaption(QStringLiteral("Записать параметр"), current);
}

double KOf(int numerator, int denominator) {
    if (denominator == 0)
        return 2147483647.0;
    return double(numerator) / double(denominator);
}

// Walks every p, q pair in order and returns the first pair within kKCloseEnough, or else the
// first pair of smallest error.
KFraction FindKFractionLiteral(double k, int bound) {
    double best = 2147483647.0;
    KFraction kept;
    for (int p = 1; p <= bound; ++p) {
        for (int q = 1; q <= bound; ++q) {
            const double e = KError(k, p, q);
            // Strict < keeps the earliest pair on ties, and FindKFraction must give the same
            // result.
            if (e < best) {
                best = e;
                kept = {p, q};
            }
            if (e <= kKCloseEnough)
                return {p, q};
        }
    }
    return kept;
}

// For one p, p/q falls as q grows, so |K - p/q| falls down to q ≈ p/K and rises after it, and the
// q within 9×10⁻⁵ form one run starting at about p/(K + 9×10⁻⁵). Only the q around those bounds
// are evaluated, with the literal expression; their neighbours cover the rounding of the bounds.
KFraction FindKFraction(double k, int bound) {
    double best = 2147483647.0;
    KFraction kept;
    // high is the largest p/q that still counts as close; when K ≤ -9×10⁻⁵ no positive p/q can
    // reach it, so the close-pair search is skipped.
    const double high = k + kKCloseEnough;
    for (int p = 1; p <= bound; ++p) {
        // The first q within reach, if any: the smallest q with p/q <= K + 9×10⁻⁵.
        if (high > 0.0) {
            const double first = std::ceil(double(p) / high);
            // Past bound + 2, even the lowest q checked (q0 - 2) lies above bound, so no q is in
            // reach for this p.
            if (first <= double(bound) + 2.0) {
                const int q0 = first < 1.0 ? 1 : int(first);
                // Two q on each side of q0 absorb rounding in p/high. Example: K = 0.5, p = 1
                // gives high = 0.50009 and first = ceil(1.99964) = 2, and q = 2 has error 0.
                for (int q = std::max(1, q0 - 2); q <= std::min(bound, q0 + 2); ++q) {
                    if (KError(k, p, q) <= kKCloseEnough) {
                        // Steps back to the smallest close q. Since no earlier p had a close pair,
                        // this matches the literal search's first close pair.
                        while (q > 1 && KError(k, p, q - 1) <= kKCloseEnough)
                            --q;
                        return {p, q};
                    }
                }
            }
        }
        // The best q for this p: around p/K, or the widest q when K <= 0 (every p/q lies above).
        const int qf = k > 0.0 ? HeldFloor(double(p) / k, bound) : bound;
        double bestP = 2147483647.0;
        int bestQ = 0;
        for (int q = std::max(1, qf - 1); q <= std::min(bound, qf + 2); ++q) {
            const double e = KError(k, p, q);
            if (e < bestP) {
                bestP = e;
                bestQ = q;
            }
        }
        // Strict < keeps the earliest p on ties, as the literal search does.
        if (bestP < best) {
            best = bestP;
            kept = {p, bestQ};
        }
    }
    return kept;
}
