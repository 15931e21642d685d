#pragma once

#include "model/base/DateTime.h"
#include "model/config/IniDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value forms of the configuration file. Texts here are what IniDocument::Value gives (no
// blanks at either end); anything a form cannot read gives nothing, and the reader its default.
//
// integer    decimal with an optional sign, within 32 bits; or hexadecimal: "0x"/"0X" followed
//            by at least one digit, or "$" followed by digits (up to 8 digits; the 32 bits are
//            taken as signed, so "0xFFFFFFFF" is -1)
// float      decimal with "," or "." as separator and an optional exponent ("1,5E-7");
//            written in the general form with up to 15 significant digits ("0,5", "1E15")
// date-time  "d.m.yyyy" with an optional "h:n" or "h:n:s" after a blank; written
//            "dd.mm.yyyy h:nn:ss", without the time when it is exactly midnight
// These use the program's fixed Russian format settings (CurrentFormatSettings).
std::optional<std::int32_t> ParseIniInteger(std::string_view text);
std::optional<double> ParseIniFloat(std::string_view text);
std::optional<TDateTime> ParseIniDateTime(std::string_view text);
std::string FormatIniFloat(double value);
std::string FormatIniDateTime(TDateTime value);

// Reads the keys of one section of a document, each with its default for a missing key or an
// unreadable value. Strings come back as UTF-8.
class IniReader {
public:
    IniReader(const IniDocument& doc, std::string section)
        : m_doc(doc), m_section(std::move(section)) {}

    const std::string& Section() const { return m_section; }
    std::optional<std::string> Raw(std::string_view key) const;
    std::string ReadString(std::string_view key, std::string_view def = {}) const;
    std::int32_t ReadInteger(std::string_view key, std::int32_t def) const;
    bool ReadBool(std::string_view key, bool def) const; // any integer but 0 is true
    double ReadFloat(std::string_view key, double def) const;
    TDateTime ReadDateTime(std::string_view key, TDateTime def) const;

private:
    const IniDocument& m_doc;
    std::string m_section;
};

// Writes collected in order and applied together to the file as it is at saving time, so that
// what others wrote to the file meanwhile stays (see SaveIniFile).
class IniEdits {
public:
    // Raw takes code page 1251 bytes; String takes UTF-8. A text holding LF is refused here, with
    // EConfigError, before the file is touched.
    void WriteRaw(std::string_view section, std::string_view key, std::string text);
    void WriteString(std::string_view section, std::string_view key, std::string_view utf8);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value); // "1" or "0"
    void WriteFloat(std::string_view section, std::string_view key, double value);
    void WriteDateTime(std::string_view section, std::string_view key, TDateTime value);
    // See IniDocument::RemoveNumbered.
    void RemoveNumbered(std::string_view section, std::string_view prefix, std::int64_t first);

    void ApplyTo(IniDocument& doc) const;
    bool Empty() const { return m_edits.empty(); }

private:
    struct Edit {
        std::string section;
        std::string key; // the prefix of a removal
        std::string text;
        std::int64_t first = -1; // >= 0: a removal of numbered keys from `first` on
    };
    std::vector<Edit> m_edits;
};
