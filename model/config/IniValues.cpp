/*
 * Turns the configuration file's value texts into integers, floats and date-times and back, and
 * builds on them a reader for one section and a list of edits. IniReader fetches each text through
 * IniDocument::Value and falls back to its default when the key is missing or the parser for that
 * form gives nothing. IniEdits records writes and numbered removals in call order. ApplyTo replays
 * them on a document, so a save can apply them to the file as it reads at that moment. An entry
 * with a non-negative `first` is a removal; a write carries -1.
 */
#include "model/config/IniValues.h"

#include "model/base/Cp1251.h"
#include "model/base/Format.h"
#include "model/base/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Value of one hexadecimal digit in either letter case, or -1 for any other character. Digits uses
// it for base 10 too and rejects any digit not below the base.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Digits of `base` only, at least one; nothing when the value passes `max`.
std::optional<std::uint64_t> Digits(std::string_view s, int base, std::uint64_t max) {
    // An empty run fails, so "$" alone or "-" alone reads as nothing.
    if (s.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0 || d >= base) {
            return std::nullopt;
        }
        value = value * std::uint64_t(base) + std::uint64_t(d);
        // Checked after every digit, so the value never exceeds max*base+15 and cannot overflow 64
        // bits for a 32-bit max.
        if (value > max) {
            return std::nullopt;
        }
    }
    return value;
}

// A run of 1 to `maxDigits` decimal digits at `pos`, moving `pos` past it.
std::optional<int> Field(std::string_view s, size_t& pos, size_t maxDigits) {
    size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < maxDigits) {
        ++pos;
    }
    // A digit right after the run means the field is too long. With maxDigits 2, "123" fails
    // rather than splitting into 12 and 3.
    if (pos == start || (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')) {
        return std::nullopt;
    }
    int value = 0;
    for (size_t i = start; i < pos; ++i) {
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

bool Expect(std::string_view s, size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
    constexpr std::uint64_t kMaxHex = 0xFFFFFFFFu;
    // The size of at least 3 demands a digit after the prefix. "0x" alone falls through to the
    // decimal parse, which fails at 'x'.
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (auto v = Digits(text.substr(2), 16, kMaxHex)) {
            // The unsigned 32 bits are taken as signed: "0x80000000" gives -2147483648.
            return std::int32_t(std::uint32_t(*v));
        }
        return std::nullopt;
    }
    // A sign is allowed before "$" but not before "0x": "-0x1" reaches the decimal parse and fails
    // at 'x'.
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && text[0] == '$') {
        auto v = Digits(text.substr(1), 16, kMaxHex);
        if (!v) {
            return std::nullopt;
        }
        const std::uint32_t bits = std::uint32_t(*v);
        // Negated in unsigned arithmetic, so "-$1" gives 0xFFFFFFFF, that is -1.
        return std::int32_t(negative ? 0u - bits : bits);
    }
    auto v = Digits(text, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
    if (!v) {
        return std::nullopt;
    }
    return negative ? std::int32_t(-std::int64_t(*v)) : std::int32_t(*v);
}

std::optional<double> ParseIniFloat(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A second sign is refused, so "+-1" is not passed to from_chars as -1.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    std::string t(text);
    for (char& c : t) {
        // "1,5E-7" becomes "1.5E-7". The filter keeps '+' and '-' only for the exponent, since the
        // leading sign was already stripped.
        if (c == ',') {
            c = '.';
        } else if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' ||
                     c == 'E')) {
            return std::nullopt; // no "inf", "nan" or hexadecimal forms
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Text left unread fails the whole value, as with "1.5.2", which stops at the second dot.
    if (end != t.data() + t.size()) {
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        // The 15-digit form of the largest double, 1,79769313486232E308, lies just above it:
        // it still reads as the largest double.
        long double wide = 0.0L;
        const auto [wideEnd, wideEc] = std::from_chars(t.data(), t.data() + t.size(), wide);
        constexpr long double kLargest = std::numeric_limits<double>::max();
        // The long double reading must cover the same characters and exceed the largest double by
        // at most a relative 1e-14. Anything further out fails.
        if (wideEc != std::errc() || wideEnd != end || wide > kLargest * (1.0L + 1e-14L)) {
            return std::nullopt;
        }
        value = std::numeric_limits<double>::max();
    } else if (ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<TDateTime> ParseIniDateTime(std::string_view text) {
    const FormatSettings& fs = CurrentFormatSettings();
    size_t pos = 0;
    const auto day = Field(text, pos, 2);
    // Day and month each take 1 or 2 digits and are followed by the settings' date separator.
    if (!day || !Expect(text, pos, fs.DateSeparator)) {
        return std::nullopt;
    }
    const auto month = Field(text, pos, 2);
    if (!month || !Expect(text, pos, fs.DateSeparator)) {
        return std::nullopt;
    }
    const size_t yearStart = pos;
    auto year = Field(text, pos, 4);
    if (!year) {
        return std::nullopt;
    }
    // A one- or two-digit year lies in the 2000s: "1.2.25" is 2025. Three or four digits stand as
    // written.
    if (pos - yearStart <= 2) {
        *year += 2000;
    }
    int hour = 0, minute = 0, second = 0;
    // Anything after the year must start with a blank. Several blanks are skipped before the hour.
    if (pos < text.size()) {
        if (text[pos] != ' ') {
            return std::nullopt;
        }
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        const auto h = Field(text, pos, 2);
        if (!h || !Expect(text, pos, fs.TimeSeparator)) {
            return std::nullopt;
        }
        const auto n = Field(text, pos, 2);
        if (!n) {
            return std::nullopt;
        }
        hour = *h;
        minute = *n;
        if (Expect(text, pos, fs.TimeSeparator)) {
            const auto s = Field(text, pos, 2);
            if (!s) {
                return std::nullopt;
            }
            second = *s;
        }
        // Only the time is range-checked here. The date goes to IsValidDate, so "31.02.2024" fails
        // there.
        if (pos != text.size() || hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
    }
    if (!IsValidDate(*year, *month, *day)) {
        return std::nullopt;
    }
    return EncodeDateTime(*year, *month, *day, hour, minute, second, 0);
}

std::string FormatIniFloat(double value) {
    return FloatToStr(value);
}

std::string FormatIniDateTime(TDateTime value) {
    return FormatDateTime("c", value);
}

std::optional<std::string> IniReader::Raw(std::string_view key) const {
    return m_doc.Value(m_section, key);
}

std::string IniReader::ReadString(std::string_view key, std::string_view def) const {
    const auto raw = Raw(key);
    // Stored bytes are converted from code page 1251 to UTF-8. The default is returned as given.
    return raw ? Cp1251ToUtf8(*raw) : std::string(def);
}

std::int32_t IniReader::ReadInteger(std::string_view key, std::int32_t def) const {
    const auto raw = Raw(key);
    if (!raw) {
        return def;
    }
    // An unreadable value gives the default, just as a missing key does.
    return ParseIniInteger(*raw).value_or(def);
}

bool IniReader::ReadBool(std::string_view key, bool def) const {
    // "2" reads as true. "yes" is unreadable and gives the default.
    return ReadInteger(key, def ? 1 : 0) != 0;
}

double IniReader::ReadFloat(std::string_view key, double def) const {
    const auto raw = Raw(key);
    if (!raw) {
        return def;
    }
    return ParseIniFloat(*raw).value_or(def);
}

TDateTime IniReader::ReadDateTime(std::string_view key, TDateTime def) const {
    const auto raw = Raw(key);
    if (!raw) {
        return def;
    }
    return ParseIniDateTime(*raw).value_or(def);
}

void IniEdits::WriteRaw(std::string_view section, std::string_view key, std::string text) {
    // Refused when the edit is recorded, so a bad value raises before any file is locked or read.
    if (text.find('\n') != std::string::npos) {
        throw EConfigError("Значение ключа \"" + std::string(key) + "\" раздела [" +
                           std::string(section) + "] содержит перевод строки");
    }
    m_edits.push_back(Edit{std::string(section), std::string(key), std::move(text), -1});
}

void IniEdits::WriteString(std::string_view section, std::string_view key, std::string_view utf8) {
    WriteRaw(section, key, Utf8ToCp1251(utf8));
}

void IniEdits::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    WriteRaw(section, key, std::to_string(value));
}

void IniEdits::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteRaw(section, key, value ? "1" : "0");
}

void IniEdits::WriteFloat(std::string_view section, std::string_view key, double value) {
    WriteRaw(section, key, FormatIniFloat(value));
}

void IniEdits::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
    WriteRaw(section, key, FormatIniDateTime(value));
}

void IniEdits::RemoveNumbered(std::string_view section, std::string_view prefix,
                              std::int64_t first) {
    // A negative `first` is clamped to 0, which removes every numbered key. It also keeps the
    // entry from being taken for a write.
    m_edits.push_back(Edit{std::string(section), std::string(prefix), {}, first < 0 ? 0 : first});
}

void IniEdits::ApplyTo(IniDocument& doc) const {
    // Order matters. A removal of "Psw" from 0 followed by a write of "Psw0" leaves Psw0 in place;
    // the reverse order removes it.
    for (const Edit& e : m_edits) {
        if (e.first >= 0) {
            doc.RemoveNumbered(e.section, e.key, e.first);
        } else {
            doc.Write(e.section, e.key, e.text);
        }
    }
}
