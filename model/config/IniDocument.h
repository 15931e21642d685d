#pragma once

#include "model/base/KelvoError.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A configuration or placement file that cannot be read, written or understood. The message
// names the file.
class EConfigError : public Exception {
public:
    using Exception::Exception;
};

// An initialisation file in code page 1251, kept line by line: comments, blank lines, unknown
// sections and keys and the line endings stay exactly as they were, and a write changes only the
// line of the key it writes.
//
//   - "[name]" opens a section (blanks around the name are ignored); a line beginning with ";"
//     is a comment; "key=value" is a key of the section above it. Lines before the first section
//     belong to none.
//   - Section and key names match without regard to letter case, for the Latin and the Cyrillic
//     letters of the code page alike ("[силкорпус_02]" is "Силкорпус_02").
//   - Of repeated sections the first counts, of repeated keys in it the first.
//   - A value is read without blanks (space, tab, VT, FF, CR) at either end and without one pair
//     of quotes ('...' or "...") enclosing the rest whole.
//
// Names passed in are UTF-8; values are the file's own bytes.
class IniDocument {
public:
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    bool HasSection(std::string_view section) const;
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

    // The values of the keys `prefix` + a number below `limit` (plain decimal: no sign, no
    // leading zero), by number: the keys a loop over "Name%d" would find, without the loop.
    std::map<std::int64_t, std::string>
    NumberedValues(std::string_view section, std::string_view prefix, std::int64_t limit) const;

    // Stores `text` (code page 1251, written as given) as the key's value. An existing key keeps
    // its line, which is left untouched when it already reads as `text` reads; a new key ends its
    // section (after its last non-blank line); a new section ends the file, after a blank line.
    // New lines end with CR LF. A text holding LF is refused with EConfigError.
    void Write(std::string_view section, std::string_view key, std::string_view text);

    // Removes, from every section of that name, the keys `prefix` + digits whose number is
    // `first` or more (leading zeros included: "Psw07" is key 7).
    void RemoveNumbered(std::string_view section, std::string_view prefix, std::int64_t first);

    // The value that a line "key=<text>" reads as.
    static std::string ReadAs(std::string_view text);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        std::string text;   // without the line ending
        std::string ending; // "\r\n", "\n", or "" on a last line without one
        Kind kind = Kind::Other;
        std::string name; // folded section or key name
        size_t valueStart = 0;
    };

    static void Classify(Line& line);
    // Index of the first header of `section` (folded), or npos.
    size_t FindSection(const std::string& folded) const;
    // One past the last line of the section whose header is at `header`.
    size_t SectionEnd(size_t header) const;
    size_t FindKey(size_t header, const std::string& foldedKey) const;
    void InsertLine(size_t at, std::string text);
    void IndexSections();

    std::vector<Line> m_lines;
    // The line indexes of the section headers, in file order: a lookup walks the sections, not
    // every line, and a section ends where the next one begins.
    std::vector<size_t> m_sections;
};

// The letter-case fold of one byte of code page 1251: each capital letter, Latin or Cyrillic,
// becomes its small letter; every other byte stays.
unsigned char FoldCp1251(unsigned char byte);
