#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The 80-bit extended float of the x87, as the value streams carry it (tag 5): ten bytes,
// little-endian, a 64-bit significand with an explicit integer bit, then 15 exponent bits
// (bias 16383) and the sign in the top bit. We convert with integer code, not through
// `long double`, so the result does not depend on the compiler or the machine.
using ExtendedBytes = std::array<std::uint8_t, 10>;

// Every double has an exact extended form: ±0, subnormals, infinities and NaN (its payload moved
// to the top of the significand, so a quiet NaN stays quiet) included.
ExtendedBytes DoubleToExtended(double value);

// Rounds to the nearest double, ties to even, with subnormal results where the value lies below
// the normal range and ±0 where it lies below half the smallest subnormal. Infinities and NaN
// carry over. Empty when the value is finite but too large for a double: the caller treats that
// as damaged data rather than silently turning a reading into an infinity.
//
// The x87 itself rejects the forms with the integer bit clear and a non-zero exponent (unnormals);
// we take every form by its plain value, significand × 2^(exponent - 16383 - 63), with exponent 0
// counted as 1 the way denormals are. An exponent of all ones is infinity when the fraction below
// the integer bit is zero, else NaN.
std::optional<double> ExtendedToDouble(std::span<const std::uint8_t, 10> bytes);
