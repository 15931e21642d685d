/*
 * Turns integers, reals and text into message text. Every real goes one way: ToDecimal expands its
 * magnitude to 18 significant digits, RoundDigits cuts that digit string with ties away from zero,
 * and FixedText, ScientificText or GeneralText lay the digits out with the decimal separator of
 * CurrentFormatSettings(). Format walks its pattern once, taking arguments in order for each '*'
 * and each conversion, and raises EConvertError through BadFormat on any mismatch. FloatToStr and
 * FormatFixed reuse the same layouts.
 */
#include "model/base/Format.h"

#include "model/base/FormatSettings.h"
#include "model/base/KelvoError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// A function-local static is built on first call, so the settings exist even for formatting done
// during other static initialisation, and every caller shares one object.
FormatSettings& CurrentFormatSettings() {
    static FormatSettings settings;
    return settings;
}

namespace {

// A finite non-negative real as its decimal digits: value = 0.<digits> x 10^exponent.
struct Decimal {
    std::string digits; // no leading zero unless the value is 0
    // Where the decimal point sits, counted from the left of digits: 1500 is "15..." with exponent
    // 4, and 0.05 is "5..." with exponent -1.
    int exponent = 0;
};

// A real is expanded to 18 significant digits before any rounding to the displayed digits.
constexpr int kDecimalPrecision = 18;

// Zero is the single digit 0 with exponent 1. The digit is filled in, not copied from a literal:
// GCC 12 at -O2 reports a false -Wrestrict on assigning a one-character literal to a string.
void SetZero(Decimal& d) {
    d.digits.assign(1, '0');
    d.exponent = 1;
}

Decimal ToDecimal(double magnitude) {
    Decimal d;
    if (magnitude == 0.0) {
        SetZero(d);
        return d;
    }
    char buf[64];
    // For 1500 this prints "1.50000000000000000e+03". The digit before the point and the 17 after
    // it become digits, and the printed exponent 3 becomes 4 because Decimal puts the point before
    // the first digit.
    std::snprintf(buf, sizeof buf, "%.*e", kDecimalPrecision - 1, magnitude);
    // buf: d.ddddddddddddddddde[+-]XX
    d.digits.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p && *p != 'e') {
        d.digits.push_back(*p++);
    }
    d.exponent = std::atoi(p + 1) + 1;
    return d;
}

// Keeps `keep` leading digits, rounding the rest half away from zero. keep may be <= 0.
void RoundDigits(Decimal& d, int keep) {
    if (keep >= int(d.digits.size())) {
        return;
    }
    // A negative keep puts every kept place left of the first digit, so the value rounds to zero:
    // 0.0004 to two decimals has exponent -3 and keep -1.
    if (keep < 0) {
        SetZero(d);
        return;
    }
    // keep 0 still looks at the first digit: 0.006 to two decimals has exponent -2 and keep 0, and
    // it rounds up to digits "1" with exponent -1, which is 0.01.
    bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    // The carry turns trailing 9s into 0s. If every kept digit was 9, a leading 1 is added and the
    // point moves one place: 9.96 kept to 2 digits becomes "100" with exponent 2, which is 10.0.
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9') {
            d.digits[size_t(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    // Reached only when keep is 0 and the dropped digit was below 5.
    if (d.digits.empty()) {
        SetZero(d);
    }
}

bool IsZero(const Decimal& d) {
    return d.digits.find_first_not_of('0') == std::string::npos;
}

char DecimalSep() {
    return CurrentFormatSettings().DecimalSeparator;
}

std::string FixedText(double value, int decimals) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    Decimal d = ToDecimal(std::fabs(value));
    // Rounds at the decimals-th place after the point. 21.25 (digits "2125...", exponent 2) with
    // one decimal keeps 3 digits and becomes 21.3.
    RoundDigits(d, d.exponent + decimals);
    // A value that rounds to zero loses its sign: -0.001 with two decimals is "0,00".
    const bool negative = std::signbit(value) && !IsZero(d);
    std::string out;
    if (negative) {
        out.push_back('-');
    }
    // integer part
    if (d.exponent <= 0 || IsZero(d)) {
        out.push_back('0');
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            out.push_back(i < int(d.digits.size()) ? d.digits[size_t(i)] : '0');
        }
    }
    if (decimals > 0) {
        out.push_back(DecimalSep());
        for (int i = 0; i < decimals; ++i) {
            // Fraction place i is digit exponent + i. A negative index (an exponent below 0) or
            // one past the digits yields '0'.
            int idx = (IsZero(d) ? -1 : d.exponent + i);
            out.push_back(idx >= 0 && idx < int(d.digits.size()) ? d.digits[size_t(idx)] : '0');
        }
    }
    return out;
}

// Scientific with `precision` significant digits and an exponent of at least `expDigits` digits,
// always signed when `expSign` is set: "1,50000000000000E+003".
std::string ScientificText(double value, int precision, int expDigits, bool expSign,
                           bool trimZeros) {
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    Decimal d = ToDecimal(std::fabs(value));
    RoundDigits(d, precision);
    const bool zero = IsZero(d);
    std::string mant = d.digits;
    // The mantissa is padded with zeros to precision digits, with at least one digit: 1500 at
    // precision 15 gives "150000000000000".
    mant.resize(size_t(std::max(precision, 1)), '0');
    if (trimZeros) {
        while (mant.size() > 1 && mant.back() == '0') {
            mant.pop_back();
        }
    }
    std::string out;
    if (std::signbit(value) && !zero) {
        out.push_back('-');
    }
    out.push_back(mant[0]);
    if (mant.size() > 1) {
        out.push_back(DecimalSep());
        out.append(mant, 1);
    }
    // The scientific exponent is one below Decimal's: 1500 has exponent 4 and prints E+003. Zero
    // prints exponent 0.
    int exp = zero ? 0 : d.exponent - 1;
    out.push_back('E');
    if (exp < 0) {
        out.push_back('-');
    } else if (expSign) {
        out.push_back('+');
    }
    std::string e = std::to_string(std::abs(exp));
    // expDigits 0, as GeneralText passes it, pads nothing: "1E20".
    while (int(e.size()) < expDigits) {
        e.insert(e.begin(), '0');
    }
    out += e;
    return out;
}

std::string GeneralText(double value, int precision, int expDigits, bool expSign) {
    if (std::isnan(value) || std::isinf(value)) {
        return FixedText(value, 0);
    }
    // An out-of-range precision falls back to 15, so "%.0g" acts as "%g".
    if (precision < 1 || precision > kDecimalPrecision) {
        precision = 15;
    }
    Decimal d = ToDecimal(std::fabs(value));
    RoundDigits(d, precision);
    // A value that rounds to zero is "0", with no sign or separator.
    if (IsZero(d)) {
        return "0";
    }
    // With precision 15, scientific is chosen for scientific exponents above 14 or below -5. 1e20
    // (exponent 21) and 1.5e-7 (exponent -6) go scientific, while 0.00001 (exponent -4) stays
    // fixed.
    if (d.exponent > precision || d.exponent < -4) {
        return ScientificText(value, precision, expDigits, expSign, true);
    }
    // fixed, trailing zeros dropped
    int decimals = std::max(0, int(d.digits.size()) - d.exponent);
    std::string text = FixedText(value, decimals);
    if (text.find(DecimalSep()) != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == DecimalSep()) {
            text.pop_back();
        }
    }
    return text;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a Cyrillic letter pads as
// one character.
size_t CodePoints(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

// Cuts before the lead byte of the (count+1)-th code point, so a multi-byte character is never
// split. A count of 0 gives empty text.
std::string_view PrefixCodePoints(std::string_view s, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == count) {
                return s.substr(0, i);
            }
            ++n;
        }
    }
    return s;
}

[[noreturn]] void BadFormat(std::string_view pattern) {
    throw EConvertError("Format '" + std::string(pattern) +
                        "' invalid or incompatible with argument");
}

// The caller adds '-' separately, so zeros land between the sign and the digits: "%.3d" of -5 is
// "-005". A negative precision pads nothing.
std::string WithMinDigits(std::string digits, int precision) {
    while (int(digits.size()) < precision) {
        digits.insert(digits.begin(), '0');
    }
    return digits;
}

} // namespace

std::string Format(std::string_view pattern, std::initializer_list<FormatValue> args) {
    std::string out;
    auto arg = args.begin();
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        ++i;
        // "%%" uses no argument.
        if (i < pattern.size() && pattern[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        bool left = false;
        if (i < pattern.size() && pattern[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1;
        int precision = -1;
        auto readNumber = [&](int& into) {
            // '*' takes the next argument, which must be a signed integer; an unsigned one raises.
            // A negative value acts as no width or precision: padding needs a positive width, and
            // each type treats a negative precision as its default.
            if (i < pattern.size() && pattern[i] == '*') {
                if (arg == args.end() || !std::holds_alternative<std::int64_t>(arg->value)) {
                    BadFormat(pattern);
                }
                into = int(std::get<std::int64_t>(arg->value));
                ++arg;
                ++i;
                return;
            }
            if (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
                into = 0;
                while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
                    into = into * 10 + (pattern[i] - '0');
                    // A run of digits above 100000 raises, which keeps pad sizes and later int
                    // arithmetic bounded.
                    if (into > 100000) {
                        BadFormat(pattern);
                    }
                    ++i;
                }
            }
        };
        readNumber(width);
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            // A '.' with no digits means precision 0: "%.f" of 2.5 is "3".
            precision = 0;
            readNumber(precision);
        }
        // The argument is consumed before its type is checked, so each conversion uses exactly one
        // argument. Arguments left after the pattern ends are ignored.
        if (i >= pattern.size() || arg == args.end()) {
            BadFormat(pattern);
        }
        const char type = pattern[i++];
        const FormatArg& v = arg->value;
        ++arg;
        std::string text;
        // Either integer alternative is accepted; a real or text argument raises. BadFormat being
        // [[noreturn]] lets these lambdas end without a return.
        auto asInt = [&]() -> std::int64_t {
            if (auto p = std::get_if<std::int64_t>(&v)) {
                return *p;
            }
            if (auto p = std::get_if<std::uint64_t>(&v)) {
                return std::int64_t(*p);
            }
            BadFormat(pattern);
        };
        auto asReal = [&]() -> double {
            if (auto p = std::get_if<double>(&v)) {
                return *p;
            }
            BadFormat(pattern);
        };
        switch (type) {
        case 'd':
        case 'D':
        case 'u':
        case 'U': {
            // A uint64 argument prints unsigned even under 'd'. A negative signed argument under
            // 'u' that fits 32 bits prints as its 32-bit two's complement: -1 gives 4294967295.
            bool isUnsigned =
                std::holds_alternative<std::uint64_t>(v) || type == 'u' || type == 'U';
            std::int64_t n = asInt();
            std::string digits;
            bool negative = false;
            if (isUnsigned) {
                std::uint64_t u = std::holds_alternative<std::uint64_t>(v)
                                      ? std::get<std::uint64_t>(v)
                                      : (n < 0 && n >= std::numeric_limits<std::int32_t>::min()
                                             ? std::uint64_t(std::uint32_t(n))
                                             : std::uint64_t(n));
                digits = std::to_string(u);
            } else {
                negative = n < 0;
                // The '-' is stripped and added back so that WithMinDigits pads only the digits.
                digits = negative ? std::to_string(n).substr(1) : std::to_string(n);
            }
            if (negative) {
                text.push_back('-');
            }
            text += WithMinDigits(digits, precision);
            break;
        }
        case 'x':
        case 'X': {
            std::int64_t n = asInt();
            // A negative that fits 32 bits prints as 32-bit: %x of -1 is "ffffffff". Smaller
            // negatives use all 64 bits.
            std::uint64_t u = (n < 0 && n >= std::numeric_limits<std::int32_t>::min())
                                  ? std::uint64_t(std::uint32_t(n))
                                  : std::uint64_t(n);
            char buf[32];
            std::snprintf(buf, sizeof buf, type == 'X' ? "%llX" : "%llx",
                          static_cast<unsigned long long>(u));
            text = WithMinDigits(buf, precision);
            break;
        }
        case 'f':
        case 'F':
            // Defaults to 2 decimals, with at most 18.
            text = FixedText(asReal(), precision < 0 ? 2 : std::min(precision, 18));
            break;
        case 'e':
        case 'E':
            // 'e' keeps its trailing zeros and always shows a signed exponent of at least three
            // digits.
            text = ScientificText(asReal(), precision < 0 ? 15 : std::clamp(precision, 1, 18), 3,
                                  true, false);
            break;
        case 'g':
        case 'G':
            // GeneralText itself maps precisions outside 1..18 to 15.
            text = GeneralText(asReal(), precision < 0 ? 15 : precision, 0, false);
            break;
        case 's':
        case 'S': {
            auto p = std::get_if<std::string_view>(&v);
            if (!p) {
                BadFormat(pattern);
            }
            // Precision cuts the text to that many code points, not bytes.
            text = precision >= 0 ? std::string(PrefixCodePoints(*p, size_t(precision)))
                                  : std::string(*p);
            break;
        }
        default:
            BadFormat(pattern);
        }
        // Width is counted in code points and filled with spaces: on the right after '-', else on
        // the left. Longer text is never cut.
        size_t len = CodePoints(text);
        if (width > 0 && len < size_t(width)) {
            std::string pad(size_t(width) - len, ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

std::string FloatToStr(double value) {
    return GeneralText(value, 15, 0, false);
}

std::string FormatFixed(double value, int decimals) {
    return FixedText(value, std::clamp(decimals, 0, 18));
}

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

// std::nearbyint follows the current rounding mode, whereas std::round always rounds halves away
// from zero.
std::int64_t RoundBankers(double value) {
    return std::int64_t(std::nearbyint(value));
}
