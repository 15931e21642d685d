#include "model/stream/ExtendedFloat.h"

#include <bit>

namespace {

constexpr std::uint64_t kIntegerBit = std::uint64_t(1) << 63;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;
constexpr std::uint64_t kDoubleInfinityBits = 0x7FF0000000000000ULL;

ExtendedBytes Pack(bool negative, int exponent, std::uint64_t significand) {
    ExtendedBytes out{};
    for (int i = 0; i < 8; ++i) {
        out[i] = std::uint8_t(significand >> (8 * i));
    }
    const unsigned top = unsigned(exponent) | (negative ? 0x8000u : 0u);
    out[8] = std::uint8_t(top);
    out[9] = std::uint8_t(top >> 8);
    return out;
}

} // namespace

ExtendedBytes DoubleToExtended(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = int((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & 0x000FFFFFFFFFFFFFULL;

    if (exponent == 0x7FF) { // infinity or NaN
        return Pack(negative, 0x7FFF, kIntegerBit | (fraction << 11));
    }
    if (exponent == 0) {
        if (fraction == 0) {
            return Pack(negative, 0, 0);
        }
        // Subnormal double: fraction × 2^-1074. Normalise so the integer bit is set.
        const int shift = std::countl_zero(fraction);
        return Pack(negative, kExtendedBias + 63 - 1074 - shift, fraction << shift);
    }
    return Pack(negative, exponent - kDoubleBias + kExtendedBias, kIntegerBit | (fraction << 11));
}

std::optional<double> ExtendedToDouble(std::span<const std::uint8_t, 10> bytes) {
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i) {
        significand = (significand << 8) | bytes[i];
    }
    const unsigned top = unsigned(bytes[8]) | (unsigned(bytes[9]) << 8);
    const bool negative = (top & 0x8000u) != 0;
    const int exponent = int(top & 0x7FFFu);
    const std::uint64_t sign = negative ? (std::uint64_t(1) << 63) : 0;

    if (exponent == 0x7FFF) {
        const std::uint64_t fraction = significand & ~kIntegerBit;
        if (fraction == 0) {
            return std::bit_cast<double>(sign | kDoubleInfinityBits);
        }
        // Keep the top 52 fraction bits (the quiet bit among them); a payload that lived only in
        // the low bits still has to stay a NaN.
        std::uint64_t payload = fraction >> 11;
        if (payload == 0) {
            payload = 1;
        }
        return std::bit_cast<double>(sign | kDoubleInfinityBits | payload);
    }
    if (significand == 0) {
        return std::bit_cast<double>(sign);
    }

    // value = significand × 2^scale; normalise so the top bit is set.
    int scale = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
    const int lead = std::countl_zero(significand);
    significand <<= lead;
    scale -= lead;
    const int leadExponent = scale + 63; // exponent of the leading bit

    if (leadExponent > 1023) {
        return std::nullopt;
    }
    // Below the normal range the double keeps fewer bits: its last bit weighs 2^-1074.
    const int doubleLead = leadExponent < -1022 ? -1022 : leadExponent;
    const int shift = 11 + (doubleLead - leadExponent); // bits dropped from the 64-bit significand

    std::uint64_t kept = 0;
    bool roundUp = false;
    if (shift < 64) {
        kept = significand >> shift;
        const std::uint64_t rest = significand & ((std::uint64_t(1) << shift) - 1);
        const std::uint64_t half = std::uint64_t(1) << (shift - 1);
        roundUp = rest > half || (rest == half && (kept & 1) != 0);
    } else if (shift == 64) {
        // Only the rounding decides: at least half of the smallest subnormal, ties to even (0).
        roundUp = significand > kIntegerBit;
    }
    if (roundUp) {
        ++kept;
    }
    // kept carries the integer bit at bit 52 for normal results; adding it to (biased - 1) << 52
    // turns that bit into the exponent, and a carry out of the significand (from rounding) moves
    // the exponent up by itself. For subnormal results the biased exponent term is 0.
    const std::uint64_t biasedMinusOne = std::uint64_t(doubleLead + kDoubleBias - 1);
    const std::uint64_t magnitude = (biasedMinusOne << 52) + kept;
    if (magnitude >= kDoubleInfinityBits) {
        return std::nullopt;
    }
    return std::bit_cast<double>(sign | magnitude);
}
