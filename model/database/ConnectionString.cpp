/*
 * Turns a "key=value;..." connection string into DbConnectionSettings and builds one back, and
 * hides or restores the password values in such a string for display. PairReader splits the text
 * one pair at a time, with braced values for text holding ';' or braces. ParseConnectionString
 * requires driver= first and passes an ODBC string on unparsed. MakeConnectionString writes only
 * non-empty fields, bracing values that PairReader could not read plainly. MaskPasswords and
 * RestorePasswords locate password values, those inside an options= value included, through
 * FindPasswordSpans, and rewrite them from the back of the text.
 */
#include "model/database/ConnectionString.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <vector>

namespace {

bool IsBlank(char c) {
    // Only these four ASCII blanks count; any other whitespace stays part of a key or value.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // ASCII letters only; bytes of other characters, such as UTF-8 sequences, pass through
    // unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Quoted(std::string_view key) {
    return "«" + std::string(key) + "»";
}

// Splits "key=value;..." one pair at a time. Messages name keys only: a value may be a password.
class PairReader {
public:
    explicit PairReader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    std::size_t Position() const { return m_pos; }

    // The next pair; false at the end (a trailing ';' or blanks end the text as well).
    bool Next(std::string& key, std::string& value) {
        SkipBlanks();
        if (AtEnd())
            return false;
        const std::size_t equals = m_text.find('=', m_pos);
        const std::size_t semicolon = m_text.find(';', m_pos);
        // A part whose ';' comes before its '=' has no '='; in driver=sqlite;abc;database=x the
        // second part is named. A missing ';' is npos, larger than any position, so a last part
        // without ';' passes.
        if (equals == std::string_view::npos || equals > semicolon)
            throw EDatabaseError("Строка подключения к базе данных: часть " +
                                 std::to_string(m_index + 1) + " без знака «=»");
        // Keys are trimmed and lower-cased, so " Host " and "host" are one key, and duplicates are
        // found in that form.
        key = Lower(Trim(m_text.substr(m_pos, equals - m_pos)));
        if (key.empty())
            throw EDatabaseError("Строка подключения к базе данных: часть " +
                                 std::to_string(m_index + 1) + " без ключа");
        m_pos = equals + 1;
        SkipBlanks();
        // A value counts as braced only when its first non-blank character is '{'.
        value = !AtEnd() && m_text[m_pos] == '{' ? Braced(key) : Plain(key);
        ++m_index;
        return true;
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos]))
            ++m_pos;
    }

    // Up to the next ';' (eaten) or the end, blanks around dropped; no braces allowed.
    std::string Plain(const std::string& key) {
        std::size_t end = m_text.find(';', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        const std::string_view value = Trim(m_text.substr(m_pos, end - m_pos));
        // Plain values may hold no brace at all, so any value with one must be written braced, as
        // Append does.
        if (value.find_first_of("{}") != std::string_view::npos)
            throw EDatabaseError("Строка подключения к базе данных: значение ключа " + Quoted(key) +
                                 " со знаком «{» или «}» должно стоять в {}");
        // Steps past the ';', or stays at the end when there was none.
        m_pos = std::min(end + 1, m_text.size());
        return std::string(value);
    }

    // From '{' to the matching '}', "}}" standing for one '}'; then blanks and ';' or the end.
    std::string Braced(const std::string& key) {
        std::string value;
        // Skips the opening '{'; the content is copied as it stands, blanks and ';' included.
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                throw EDatabaseError("Строка подключения к базе данных: нет «}» в конце "
                                     "значения ключа " +
                                     Quoted(key));
            const char c = m_text[m_pos++];
            if (c != '}') {
                value += c;
                continue;
            }
            // Two '}' in a row are one literal brace, so {a}}b} gives a}b; a single '}' closes the
            // value.
            if (m_pos < m_text.size() && m_text[m_pos] == '}') {
                value += '}';
                ++m_pos;
                continue;
            }
            break;
        }
        SkipBlanks();
        // After the closing brace only blanks may come before ';' or the end, so {x} y is refused.
        if (m_pos < m_text.size()) {
            if (m_text[m_pos] != ';')
                throw EDatabaseError("Строка подключения к базе данных: после «}» в значении "
                                     "ключа " +
                                     Quoted(key) + " ожидается «;»");
            ++m_pos;
        }
        return value;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    // Pairs read so far; messages number the parts from 1.
    int m_index = 0;
};

int ParsePort(const std::string& value) {
    int port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    // from_chars must consume the whole value and the result must fit an int; 5432x, -1, 0 and
    // 70000 are refused, and overflow shows up as an error code.
    if (error != std::errc() || end != value.data() + value.size() || port <= 0 || port > 65535)
        throw EDatabaseError("Строка подключения к базе данных: неверный порт «" + value + "»");
    return port;
}

bool NeedsBraces(const QString& value) {
    // Plain splits at ';', rejects braces and trims blanks, so a value with any of these would not
    // read back unless braced.
    return value.contains(';') || value.contains('{') || value.contains('}') ||
           (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
}

void Append(std::string& text, const char* key, const QString& value) {
    // Empty fields are left out, so reading the string back finds no key for them rather than an
    // empty value.
    if (value.isEmpty())
        return;
    text += ';';
    text += key;
    text += '=';
    if (NeedsBraces(value)) {
        QString braced = value;
        // Doubles '}' as Braced expects: a;b} is written {a;b}}}.
        braced.replace('}', QStringLiteral("}}"));
        text += '{' + braced.toStdString() + '}';
    } else {
        text += value.toStdString();
    }
}

// Where the value of a password key stands in a "key=value;..." text: from after '=' to before
// the ';' that ends it (a braced value with its braces).
struct PasswordSpan {
    std::string key; // lower case, trimmed
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool IsPasswordKey(const std::string& key) {
    // pwd, password, or a longer key ending in password, such as sslpassword.
    return key == "pwd" || key == "password" ||
           (key.size() > 8 && key.compare(key.size() - 8, 8, "password") == 0);
}

// The password values of text[from, to) into `spans`, their keys after `prefix`. With
// `blankEnds` the text is an options= value: the driver's own "key=value" list (libpq's keywords,
// a password among them), pairs parted by ';' or blanks, a value perhaps in single quotes.
void FindPasswordSpans(std::string_view text, std::size_t from, std::size_t to,
                       const std::string& prefix, bool blankEnds,
                       std::vector<PasswordSpan>& spans) {
    // Inside options a blank ends a value as well as ';'.
    const auto isEnd = [&](char c) { return c == ';' || (blankEnds && IsBlank(c)); };
    const auto nextEnd = [&](std::size_t at) {
        while (at < to && !isEnd(text[at]))
            ++at;
        return at;
    };
    std::size_t pos = from;
    while (pos < to) {
        while (pos < to && (IsBlank(text[pos]) || text[pos] == ';'))
            ++pos;
        std::size_t equals = text.find('=', pos);
        // With no '=' left before `to`, the rest holds no more pairs.
        if (equals == std::string_view::npos || equals >= to)
            break;
        const std::size_t keyEnd = blankEnds ? nextEnd(pos) : text.find(';', pos);
        // At the top level a part whose ';' comes before its '=' is skipped past that ';'. Among
        // options, a gap of only blanks, as in password =x, keeps the key.
        if (keyEnd < equals) {
            // A part without '=' (or, among options, a key with a blank before its '=').
            if (!blankEnds || Trim(text.substr(keyEnd, equals - keyEnd)).size() > 0) {
                pos = keyEnd + 1;
                continue;
            }
        }
        const std::string key = Lower(Trim(text.substr(pos, equals - pos)));
        std::size_t begin = equals + 1;
        std::size_t end = begin;
        // begin stays right after '=', so a top-level span includes blanks before its value; end
        // skips them only to see how the value starts.
        while (end < to && IsBlank(text[end]))
            ++end;
        bool braced = false;
        if (end < to && text[end] == '{') {
            // To the closing brace, "}}" standing for one; an unclosed brace runs to the end.
            braced = true;
            ++end;
            while (end < to) {
                if (text[end] == '}') {
                    if (end + 1 < to && text[end + 1] == '}') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
            // After the closing brace the span runs on to the next terminator, so text after the
            // brace is covered too.
            end = nextEnd(end);
        } else if (blankEnds && end < to && text[end] == '\'') {
            // To the closing quote, a backslash escaping the next character.
            ++end;
            while (end < to && text[end] != '\'') {
                if (text[end] == '\\')
                    ++end;
                ++end;
            }
            // Among options, password='a b' user=x gives the span 'a b' with its quotes; nextEnd
            // then stops at the blank before user.
            end = nextEnd(std::min(end + 1, to));
        } else {
            // At the top level the span runs from just after '=' to the ';'; among options it
            // starts past leading blanks and stops at the first blank.
            end = blankEnds ? nextEnd(end) : nextEnd(begin);
        }
        if (IsPasswordKey(key)) {
            // The key carries the prefix, so a password inside options is options.password, apart
            // from a top-level password key.
            spans.push_back({prefix + key, begin, end});
        } else if (prefix.empty() && key == "options") {
            std::size_t inner = begin;
            while (inner < end && IsBlank(text[inner]))
                ++inner;
            // For a braced options value the scan runs between the opening brace and the last '}'
            // before end; when none follows the opening brace, it runs to end.
            if (braced) {
                std::size_t close = end;
                while (close > inner && text[close - 1] != '}')
                    --close;
                FindPasswordSpans(text, inner + 1, close > inner + 1 ? close - 1 : end, "options.",
                                  true, spans);
            } else {
                FindPasswordSpans(text, inner, end, "options.", true, spans);
            }
        }
        // Steps past the terminator that ended the value.
        pos = end + 1;
    }
}

// The password values of a "key=value;..." text, those inside an options= value included.
std::vector<PasswordSpan> PasswordSpans(std::string_view text) {
    std::vector<PasswordSpan> spans;
    FindPasswordSpans(text, 0, text.size(), {}, false, spans);
    return spans;
}

} // namespace

std::string MaskPasswords(std::string_view text) {
    std::string masked(text);
    const std::vector<PasswordSpan> spans = PasswordSpans(text);
    // Replaced from the last span back, so the offsets of earlier spans still point into unchanged
    // text.
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        // An empty or blank password is left as it is, so the mask stands only where a password
        // was given.
        if (!Trim(text.substr(span->begin, span->end - span->begin)).empty())
            masked.replace(span->begin, span->end - span->begin, kPasswordMask);
    }
    return masked;
}

std::string RestorePasswords(std::string_view shown, std::string_view real) {
    std::string restored(shown);
    const std::vector<PasswordSpan> spans = PasswordSpans(shown);
    const std::vector<PasswordSpan> realSpans = PasswordSpans(real);
    for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
        // Only values still equal to the mask are restored; a password typed over it stands.
        if (Trim(shown.substr(span->begin, span->end - span->begin)) != kPasswordMask)
            continue;
        for (const PasswordSpan& source : realSpans) {
            // Spans are paired by key, the first real span with that key giving the value; when
            // real has no such key, the mask stays.
            if (source.key == span->key) {
                restored.replace(span->begin, span->end - span->begin,
                                 real.substr(source.begin, source.end - source.begin));
                break;
            }
        }
    }
    return restored;
}

DbConnectionSettings ParseConnectionString(std::string_view text) {
    // Blank text is refused here, so the first Next below yields a pair or throws.
    if (Trim(text).empty())
        throw EDatabaseError("Не задана строка подключения к базе данных");
    PairReader reader(text);
    std::string key;
    std::string value;
    reader.Next(key, value);
    if (key == "provider")
        throw EDatabaseError("Строка подключения ADO (Provider=...) не поддерживается: нужна "
                             "driver=sqlite, driver=postgresql или driver=odbc");
    if (key != "driver")
        throw EDatabaseError("Строка подключения к базе данных должна начинаться с driver=, "
                             "а начинается с ключа " +
                             Quoted(key));
    DbConnectionSettings settings;
    // The driver name is compared in lower case: Driver=ODBC selects ODBC.
    const std::string driver = Lower(value);
    if (driver == "odbc") {
        // The driver's own string, which has its own rules for keys and braces.
        settings.dialect = SqlDialect::ODBC;
        // Everything after the driver pair is kept unparsed in database; for
        // driver=odbc;DSN=x;UID=u the ODBC string is DSN=x;UID=u.
        const std::string_view rest = text.substr(reader.Position());
        if (Trim(rest).empty())
            throw EDatabaseError("Строка подключения к базе данных: после driver=odbc нет "
                                 "строки подключения ODBC");
        settings.database = QString::fromUtf8(rest.data(), qsizetype(rest.size()));
        return settings;
    }
    if (driver == "sqlite") {
        settings.dialect = SqlDialect::SQLite;
    } else if (driver == "postgresql") {
        settings.dialect = SqlDialect::PostgreSQL;
    } else {
        throw EDatabaseError("Строка подключения к базе данных: неизвестный драйвер «" + value +
                             "» (нужен sqlite, postgresql или odbc)");
    }
    const bool postgres = settings.dialect == SqlDialect::PostgreSQL;
    // driver is marked seen up front, so a second driver= is refused as a repeated key.
    std::set<std::string> seen{"driver"};
    while (reader.Next(key, value)) {
        if (!seen.insert(key).second)
            throw EDatabaseError("Строка подключения к базе данных: ключ " + Quoted(key) +
                                 " повторяется");
        const QString text = QString::fromStdString(value);
        // options is taken for both dialects; SQLite also knows database, PostgreSQL dbname, host,
        // port, user and password, and any other key is refused by name.
        if (key == "options") {
            settings.options = text;
        } else if (!postgres && key == "database") {
            settings.database = text;
        } else if (postgres && key == "dbname") {
            settings.database = text;
        } else if (postgres && key == "host") {
            settings.host = text;
        } else if (postgres && key == "port") {
            settings.port = ParsePort(value);
        } else if (postgres && key == "user") {
            settings.user = text;
        } else if (postgres && key == "password") {
            settings.password = text;
        } else {
            throw EDatabaseError("Строка подключения к базе данных: неизвестный ключ " +
                                 Quoted(key) + " для driver=" + driver);
        }
    }
    // Only the database is required; the other PostgreSQL fields may stay empty, or 0 for the
    // port.
    if (settings.database.isEmpty())
        throw EDatabaseError(postgres ? "Строка подключения к базе данных: не указан dbname"
                                      : "Строка подключения к базе данных: не указан файл "
                                        "(database)");
    return settings;
}

std::string MakeConnectionString(const DbConnectionSettings& settings) {
    std::string text;
    switch (settings.dialect) {
    case SqlDialect::ODBC:
        // The ODBC string is written back as parsed, with no options, which ParseConnectionString
        // does not set for ODBC.
        return "driver=odbc;" + settings.database.toStdString();
    case SqlDialect::SQLite:
        text = "driver=sqlite";
        // A SQLite file C:\a;b.db gives driver=sqlite;database={C:\a;b.db}.
        Append(text, "database", settings.database);
        break;
    case SqlDialect::PostgreSQL:
        text = "driver=postgresql";
        Append(text, "host", settings.host);
        // A port of 0 or less stays out, as ParsePort would refuse it on reading back.
        if (settings.port > 0)
            Append(text, "port", QString::number(settings.port));
        Append(text, "dbname", settings.database);
        Append(text, "user", settings.user);
        Append(text, "password", settings.password);
        break;
    }
    Append(text, "options", settings.options);
    return text;
}
