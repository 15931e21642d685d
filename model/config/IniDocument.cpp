/*
 * Keeps an INI file as a list of lines, each holding its own text and line ending, so that
 * Serialize returns untouched input byte for byte. Every line is classified as a section header, a
 * key or other, with a name folded to lower case in cp1251. Lookups convert the caller's UTF-8
 * names to cp1251, fold them, take the first header with that name and search up to the next
 * header through m_sections, the ascending list of header indices. Write and InsertLine edit lines
 * in place and keep m_sections shifted. RemoveNumbered rebuilds the list and indexes it again.
 */
#include "model/config/IniDocument.h"

#include "model/base/Cp1251.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

constexpr size_t npos = std::string::npos;

// Maps each byte to its lower-case form, for example 'K' (0x4B) to 'k' (0x6B), and maps every byte
// outside the capitals listed here to itself, so folded names compare without regard to case.
constexpr std::array<unsigned char, 256> kFold = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
        t[size_t(b)] = static_cast<unsigned char>(b);
    }
    for (int b = 'A'; b <= 'Z'; ++b) {
        t[size_t(b)] = static_cast<unsigned char>(b + 0x20);
    }
    for (int b = 0xC0; b <= 0xDF; ++b) { // А..Я
        t[size_t(b)] = static_cast<unsigned char>(b + 0x20);
    }
    // The capitals outside the two runs: Ђ Ѓ Љ Њ Ќ Ћ Џ Ў Ј Ґ Ё Є Ї І Ѕ.
    constexpr std::array<std::array<unsigned char, 2>, 15> kPairs = {{{0x80, 0x90},
                                                                      {0x81, 0x83},
                                                                      {0x8A, 0x9A},
                                                                      {0x8C, 0x9C},
                                                                      {0x8D, 0x9D},
                                                                      {0x8E, 0x9E},
                                                                      {0x8F, 0x9F},
                                                                      {0xA1, 0xA2},
                                                                      {0xA3, 0xBC},
                                                                      {0xA5, 0xB4},
                                                                      {0xA8, 0xB8},
                                                                      {0xAA, 0xBA},
                                                                      {0xAF, 0xBF},
                                                                      {0xB2, 0xB3},
                                                                      {0xBD, 0xBE}}};
    for (const auto& pair : kPairs) {
        t[pair[0]] = pair[1];
    }
    return t;
}();

// '\n' is not included because Parse splits lines there; '\r' is included, so a stray CR left in a
// line's text is trimmed.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Works byte for byte, so the folded name has the same length as its input.
std::string Fold(std::string_view cp1251) {
    std::string out(cp1251);
    for (char& c : out) {
        c = char(kFold[static_cast<unsigned char>(c)]);
    }
    return out;
}

// Callers give UTF-8 names while lines hold cp1251 bytes, so the name is converted before it is
// folded.
std::string FoldName(std::string_view utf8) {
    return Fold(Utf8ToCp1251(utf8));
}

// An empty run is refused, so a key that equals the prefix alone has no number.
bool AllDigits(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The number of a run of digits, saturated far above any count the files use.
std::int64_t DigitsValue(std::string_view digits) {
    // With 2^60 as the ceiling, a key carrying twenty digits yields 2^60, which lies above any
    // limit NumberedValues is given and is still at least any `first` that RemoveNumbered is
    // given.
    constexpr std::int64_t kSaturated = std::int64_t(1) << 60;
    std::int64_t value = 0;
    for (char c : digits) {
        // Checked before the step, so that the step itself cannot overflow.
        if (value > (kSaturated - (c - '0')) / 10) {
            return kSaturated;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The text of a line joined from its parts, built in one buffer.
std::string JoinLine(std::initializer_list<std::string_view> parts) {
    // The sizes are summed first so that the text needs only one allocation.
    size_t size = 0;
    for (std::string_view part : parts) {
        size += part.size();
    }
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
}

} // namespace

unsigned char FoldCp1251(unsigned char byte) {
    return kFold[byte];
}

// Trims blanks, then strips one pair of matching quotes: `  "a b"  ` reads as `a b`, while `"a'`
// and a lone `"` stay as they are.
std::string IniDocument::ReadAs(std::string_view text) {
    std::string_view v = Trim(text);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}

// A blank line or one starting with ';' is Other. A '[' followed later by ']' makes a Section
// named from the text between the first '[' and the last ']'; "[abc" with no ']' stays Other.
// Otherwise the first '=' makes a Key, and "=x" gives a key with an empty name.
void IniDocument::Classify(Line& line) {
    line.kind = Kind::Other;
    line.name.clear();
    line.valueStart = 0;
    std::string_view t = line.text;
    size_t first = 0;
    while (first < t.size() && IsBlank(t[first])) {
        ++first;
    }
    if (first == t.size() || t[first] == ';') {
        return;
    }
    if (t[first] == '[') {
        const size_t close = t.rfind(']');
        if (close != npos && close > first) {
            line.kind = Kind::Section;
            line.name = Fold(Trim(t.substr(first + 1, close - first - 1)));
        }
        return;
    }
    const size_t eq = t.find('=');
    if (eq != npos) {
        line.kind = Kind::Key;
        line.name = Fold(Trim(t.substr(0, eq)));
        line.valueStart = eq + 1;
    }
}

// A CR just before the LF goes into the ending, so each ending is "\r\n", "\n" or empty, and only
// the last line can have an empty ending. Input that ends in a line break produces no empty line
// after it, and empty input produces no lines at all.
IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t lf = bytes.find('\n', pos);
        Line line;
        if (lf == npos) {
            line.text = std::string(bytes.substr(pos));
            pos = bytes.size();
        } else {
            size_t end = lf;
            if (end > pos && bytes[end - 1] == '\r') {
                --end;
            }
            line.text = std::string(bytes.substr(pos, end - pos));
            line.ending = std::string(bytes.substr(end, lf + 1 - end));
            pos = lf + 1;
        }
        Classify(line);
        doc.m_lines.push_back(std::move(line));
    }
    doc.IndexSections();
    return doc;
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

// The indices are pushed in line order, so the list is ascending; SectionEnd's upper_bound and
// InsertLine's lower_bound rely on that order.
void IniDocument::IndexSections() {
    m_sections.clear();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section) {
            m_sections.push_back(i);
        }
    }
}

// Only the first header with the name is found, so a later section of the same name is never
// searched by Value, NumberedValues or Write.
size_t IniDocument::FindSection(const std::string& folded) const {
    for (size_t header : m_sections) {
        if (m_lines[header].name == folded) {
            return header;
        }
    }
    return npos;
}

// The end is the next header after this one, or the end of the document; lines before the first
// header belong to no section.
size_t IniDocument::SectionEnd(size_t header) const {
    const auto next = std::upper_bound(m_sections.begin(), m_sections.end(), header);
    return next == m_sections.end() ? m_lines.size() : *next;
}

size_t IniDocument::FindKey(size_t header, const std::string& foldedKey) const {
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key && m_lines[i].name == foldedKey) {
            return i;
        }
    }
    return npos;
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(FoldName(section)) != npos;
}

// nullopt means the section or the key is missing; a key that is present but empty gives "".
std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
    const size_t header = FindSection(FoldName(section));
    if (header == npos) {
        return std::nullopt;
    }
    const size_t at = FindKey(header, FoldName(key));
    if (at == npos) {
        return std::nullopt;
    }
    const Line& line = m_lines[at];
    return ReadAs(std::string_view(line.text).substr(line.valueStart));
}

// Collects keys of the form prefix + digits whose number is below limit: with prefix "Name", the
// key "name12" yields 12. "Name01" is skipped because of its leading zero, while "Name0" is kept.
// When two keys give the same number, emplace keeps the first one.
std::map<std::int64_t, std::string> IniDocument::NumberedValues(std::string_view section,
                                                                std::string_view prefix,
                                                                std::int64_t limit) const {
    std::map<std::int64_t, std::string> values;
    const size_t header = FindSection(FoldName(section));
    if (header == npos) {
        return values;
    }
    const std::string foldedPrefix = FoldName(prefix);
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        const Line& line = m_lines[i];
        if (line.kind != Kind::Key || line.name.compare(0, foldedPrefix.size(), foldedPrefix)) {
            continue;
        }
        const std::string_view digits = std::string_view(line.name).substr(foldedPrefix.size());
        if (!AllDigits(digits) || (digits.size() > 1 && digits[0] == '0')) {
            continue;
        }
        const std::int64_t number = DigitsValue(digits);
        if (number < limit) {
            values.emplace(number, ReadAs(std::string_view(line.text).substr(line.valueStart)));
        }
    }
    return values;
}

// A previous last line without an ending gets "\r\n", so the new line does not merge into it on
// Serialize. Header indices at or after `at` shift by one, including a header that sits exactly at
// `at`, and a new header is then inserted in its sorted place.
void IniDocument::InsertLine(size_t at, std::string text) {
    if (at > 0 && m_lines[at - 1].ending.empty()) {
        m_lines[at - 1].ending = "\r\n";
    }
    Line line;
    line.text = std::move(text);
    line.ending = "\r\n";
    Classify(line);
    const bool section = line.kind == Kind::Section;
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(at), std::move(line));
    auto later = std::lower_bound(m_sections.begin(), m_sections.end(), at);
    for (auto it = later; it != m_sections.end(); ++it) {
        ++*it;
    }
    if (section) {
        m_sections.insert(later, at);
    }
}

// A line feed is refused because Parse would later split the value into two lines.
void IniDocument::Write(std::string_view section, std::string_view key, std::string_view text) {
    if (text.find('\n') != std::string_view::npos) {
        throw EConfigError("Значение ключа \"" + std::string(key) + "\" раздела [" +
                           std::string(section) + "] содержит перевод строки");
    }
    const std::string keyBytes = Utf8ToCp1251(key);
    size_t header = FindSection(FoldName(section));
    if (header == npos) {
        // If the last line is not blank, a blank line is added to separate the new section from
        // the previous one.
        if (!m_lines.empty() && Trim(m_lines.back().text).size() != 0) {
            InsertLine(m_lines.size(), std::string());
        }
        InsertLine(m_lines.size(), JoinLine({"[", Utf8ToCp1251(section), "]"}));
        InsertLine(m_lines.size(), JoinLine({keyBytes, "=", text}));
        return;
    }
    const size_t at = FindKey(header, Fold(keyBytes));
    if (at != npos) {
        Line& line = m_lines[at];
        // Values are compared in their read form, so `a` and `"a"` count as equal and the line
        // keeps its bytes.
        if (ReadAs(std::string_view(line.text).substr(line.valueStart)) == ReadAs(text)) {
            return;
        }
        // The key keeps its spelling in the file; the value is written anew.
        line.text =
            JoinLine({Trim(std::string_view(line.text).substr(0, line.valueStart - 1)), "=", text});
        // Reclassifying updates valueStart, which moves whenever trimming has shortened the key
        // text.
        Classify(line);
        return;
    }
    // A new key goes after the last line of the section that is not blank, comment lines included,
    // so the blank lines before the next header remain after it.
    size_t last = header;
    const size_t end = SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (!Trim(m_lines[i].text).empty()) {
            last = i;
        }
    }
    InsertLine(last + 1, JoinLine({keyBytes, "=", text}));
}

// Unlike the lookups, this walks every section with the name, not only the first. It removes
// prefix + digits keys whose number is at least `first`, and leading zeros are not skipped: with
// first = 3, "Name3", "Name03" and "Name10" go while "Name2" stays. Lines before any header are
// always kept.
void IniDocument::RemoveNumbered(std::string_view section, std::string_view prefix,
                                 std::int64_t first) {
    const std::string foldedSection = FoldName(section);
    const std::string foldedPrefix = FoldName(prefix);
    bool inSection = false;
    std::vector<Line> kept;
    kept.reserve(m_lines.size());
    for (Line& line : m_lines) {
        if (line.kind == Kind::Section) {
            inSection = line.name == foldedSection;
        } else if (inSection && line.kind == Kind::Key &&
                   line.name.compare(0, foldedPrefix.size(), foldedPrefix) == 0) {
            const std::string_view digits = std::string_view(line.name).substr(foldedPrefix.size());
            if (AllDigits(digits) && DigitsValue(digits) >= first) {
                continue;
            }
        }
        kept.push_back(std::move(line));
    }
    m_lines = std::move(kept);
    IndexSections();
}
