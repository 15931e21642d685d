#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

// Formatting of the program's messages, log lines and displayed numbers.
//
// Format(pattern, {args}) understands "%[-][width][.precision]type" with the types
//   d  signed integer; precision is the minimum number of digits ("%.2d" of 5 is "05")
//   u  unsigned integer, as d
//   x X hexadecimal (lower / upper case); precision is the minimum number of digits
//   f  fixed, precision decimals (default 2)
//   e  scientific, precision significant digits (default 15): "1,50000000000000E+003"
//   g  general, shortest of f and e with precision significant digits (default 15)
//   s  text
//   %% a percent sign
// Reals are rounded on their decimal expansion to 18 significant digits, then to the requested
// digits with ties away from zero: Format("%.1f", {21.25}) is "21.3", where printf gives "21.2".
// The decimal separator is CurrentFormatSettings().DecimalSeparator.
// A type that does not fit its argument, or too few arguments, raises EConvertError
// ("Format '%s' invalid or incompatible with argument").
using FormatArg = std::variant<std::int64_t, std::uint64_t, double, std::string_view>;

struct FormatValue {
    FormatArg value;
    FormatValue(int v) : value(std::int64_t(v)) {}
    FormatValue(long v) : value(std::int64_t(v)) {}
    FormatValue(long long v) : value(std::int64_t(v)) {}
    FormatValue(unsigned v) : value(std::uint64_t(v)) {}
    FormatValue(unsigned long v) : value(std::uint64_t(v)) {}
    FormatValue(unsigned long long v) : value(std::uint64_t(v)) {}
    FormatValue(double v) : value(v) {}
    FormatValue(const char* v) : value(std::string_view(v)) {}
    FormatValue(std::string_view v) : value(v) {}
    FormatValue(const std::string& v) : value(std::string_view(v)) {}
};

std::string Format(std::string_view pattern, std::initializer_list<FormatValue> args);

// FloatToStr: general format with 15 significant digits, trailing zeros dropped, scientific only
// when the exponent is below -5 or above 14 ("1E20", "1,5E-7").
std::string FloatToStr(double value);

// Fixed notation with `decimals` decimals (clamped to 0..18), rounded as Format's "f".
std::string FormatFixed(double value, int decimals);

std::string IntToStr(std::int64_t value);

// To the nearest integer, ties to even: 2.5 is 2, 3.5 is 4, -2.5 is -2 (the floating-point
// environment's default rounding mode, which the program never changes).
std::int64_t RoundBankers(double value);
