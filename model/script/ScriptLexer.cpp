/*
 * Turns procedure text into a flat token list for the parser to walk by index, and that list
 * always ends with one End token. Scanner makes a single pass: Run skips blanks and comments,
 * stamps each token with its row and column, and hands it to ScanToken, which dispatches to
 * identifier, number, text-literal or symbol scanning. Every path moves through Advance, so the
 * position stays in step with the byte index. Bad input stops the scan with a CompileError at its
 * position. Describe names tokens and kinds for error messages, reusing kWords for the words.
 */
#include "model/script/ScriptLexer.h"

#include "model/base/Cp1251.h"

#include <charconv>
#include <cmath>

namespace script {

namespace {

// Pairs a lower-case spelling with its token kind; ScanToken compares it against Token::lower, so
// a word matches in any case.
struct Word {
    std::string_view text; // compares the length first: most identifiers match no word cheaply
    Tok kind;
};

// Searched in order by ScanToken and Describe. Each meaningful word appears once, so Describe(Tok)
// finds a unique spelling for every kind except KwReserved.
const Word kWords[] = {
    {"and", Tok::KwAnd},
    {"begin", Tok::KwBegin},
    {"case", Tok::KwCase},
    {"const", Tok::KwConst},
    {"div", Tok::KwDiv},
    {"do", Tok::KwDo},
    {"downto", Tok::KwDownto},
    {"else", Tok::KwElse},
    {"end", Tok::KwEnd},
    {"for", Tok::KwFor},
    {"function", Tok::KwFunction},
    {"if", Tok::KwIf},
    {"mod", Tok::KwMod},
    {"not", Tok::KwNot},
    {"of", Tok::KwOf},
    {"or", Tok::KwOr},
    {"procedure", Tok::KwProcedure},
    {"repeat", Tok::KwRepeat},
    {"shl", Tok::KwShl},
    {"shr", Tok::KwShr},
    {"then", Tok::KwThen},
    {"to", Tok::KwTo},
    {"until", Tok::KwUntil},
    {"var", Tok::KwVar},
    {"while", Tok::KwWhile},
    {"xor", Tok::KwXor},
    // Reserved words with no meaning in a procedure: a text that uses one is told that the
    // word is reserved, not that a name is unknown.
    {"array", Tok::KwReserved},
    {"record", Tok::KwReserved},
    {"type", Tok::KwReserved},
    {"try", Tok::KwReserved},
    {"except", Tok::KwReserved},
    {"finally", Tok::KwReserved},
    {"with", Tok::KwReserved},
    {"goto", Tok::KwReserved},
    {"label", Tok::KwReserved},
    {"uses", Tok::KwReserved},
    {"program", Tok::KwReserved},
    {"in", Tok::KwReserved},
    {"is", Tok::KwReserved},
    {"as", Tok::KwReserved},
    {"nil", Tok::KwReserved},
    {"set", Tok::KwReserved},
    {"class", Tok::KwReserved},
    {"raise", Tok::KwReserved},
};

// Only ASCII letters and underscore start a name. A byte of a Cyrillic letter falls through
// ScanToken to the invalid-character error.
bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Holds a view of the source, the byte index m_i and the matching row/column m_pos. Only Advance
// moves either of them, so the two never drift apart.
class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    std::vector<Token> Run() {
        std::vector<Token> out;
        // Reserves a guess of about one token per three bytes. The extra 4 leaves room for the End
        // token on very short texts.
        out.reserve(m_text.size() / 3 + 4);
        for (;;) {
            SkipBlanksAndComments();
            Token t;
            t.pos = m_pos;
            // The End token takes the position just past the last blank or comment. That is where
            // "unexpected end of text" errors point.
            if (m_i >= m_text.size()) {
                t.kind = Tok::End;
                out.push_back(std::move(t));
                return out;
            }
            ScanToken(t);
            out.push_back(std::move(t));
        }
    }

private:
    // Answers '\0' past the end, so two- and three-byte lookaheads such as "(*" or "1e+5" need no
    // separate bounds checks.
    char Peek(std::size_t ahead = 0) const {
        return m_i + ahead < m_text.size() ? m_text[m_i + ahead] : '\0';
    }

    // Moves one byte on; a UTF-8 continuation byte does not count as a column, CR neither.
    void Advance() {
        // For example, a Cyrillic letter is two UTF-8 bytes, and its second byte has the top bits
        // 10. Advance moves two bytes but raises the column by one.
        char c = m_text[m_i++];
        if (c == '\n') {
            ++m_pos.row;
            m_pos.col = 1;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++m_pos.col;
        }
    }

    [[noreturn]] void Fail(SourcePos pos, std::string text) const {
        throw CompileError{pos, std::move(text)};
    }

    // Loops so that any mix of blanks and comments is consumed before a token starts. Comments do
    // not nest: "{" runs to the first "}", and "(*" runs to the first "*)".
    void SkipBlanksAndComments() {
        for (;;) {
            char c = Peek();
            if (m_i >= m_text.size()) {
                return;
            }
            // Every byte up to the space character counts as blank, including tabs, CR, LF and
            // NUL.
            if (static_cast<unsigned char>(c) <= ' ') {
                Advance();
            } else if (c == '/' && Peek(1) == '/') {
                // A line comment stops before the newline, and the next turn of the loop consumes
                // that newline as a blank, so the row count stays right.
                while (m_i < m_text.size() && Peek() != '\n') {
                    Advance();
                }
            } else if (c == '{') {
                // The start is saved so that an unterminated comment is reported where it opened,
                // not at the end of the text.
                SourcePos start = m_pos;
                while (m_i < m_text.size() && Peek() != '}') {
                    Advance();
                }
                if (m_i >= m_text.size()) {
                    Fail(start, "Незавершённый комментарий: нет '}'");
                }
                Advance();
            } else if (c == '(' && Peek(1) == '*') {
                SourcePos start = m_pos;
                Advance();
                Advance();
                // Peek(1) is '\0' at the last byte, so a lone '*' at the end does not end the
                // comment; the check below then reports it as unterminated.
                while (m_i < m_text.size() && !(Peek() == '*' && Peek(1) == ')')) {
                    Advance();
                }
                if (m_i >= m_text.size()) {
                    Fail(start, "Незавершённый комментарий: нет '*)'");
                }
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    // The first byte decides the kind of token. Each branch leaves m_i just past the token and
    // fills in t.text, except the symbol branch, which sets it at the end.
    void ScanToken(Token& t) {
        std::size_t start = m_i;
        char c = Peek();
        if (IsIdentStart(c)) {
            while (IsIdentStart(Peek()) || IsDigit(Peek())) {
                Advance();
            }
            t.text = std::string(m_text.substr(start, m_i - start));
            t.lower = t.text;
            // Only ASCII is lowered. That is enough because names cannot contain other bytes.
            for (char& ch : t.lower) {
                if (ch >= 'A' && ch <= 'Z') {
                    ch = char(ch - 'A' + 'a');
                }
            }
            t.kind = Tok::Ident;
            for (const Word& w : kWords) {
                if (t.lower == w.text) {
                    t.kind = w.kind;
                    break;
                }
            }
            return;
        }
        // A '$' counts as a number only when a hex digit follows. A lone '$' reaches the default
        // case and fails as an invalid character.
        if (IsDigit(c) || (c == '$' && IsHexDigit(Peek(1)))) {
            ScanNumber(t);
            return;
        }
        // A literal may start with '#', as in #13#10, and not only with a quote.
        if (c == '\'' || c == '#') {
            ScanText(t);
            return;
        }
        // The symbol is consumed before the switch, so two-byte symbols only need to look at
        // Peek() for their second byte.
        Advance();
        switch (c) {
        case '+':
            t.kind = Tok::Plus;
            break;
        case '-':
            t.kind = Tok::Minus;
            break;
        case '*':
            t.kind = Tok::Star;
            break;
        case '/':
            t.kind = Tok::Slash;
            break;
        case ';':
            t.kind = Tok::Semi;
            break;
        case ',':
            t.kind = Tok::Comma;
            break;
        case '(':
            t.kind = Tok::LParen;
            break;
        case ')':
            t.kind = Tok::RParen;
            break;
        case '[':
            t.kind = Tok::LBracket;
            break;
        case ']':
            t.kind = Tok::RBracket;
            break;
        case '=':
            t.kind = Tok::Eq;
            break;
        case ':':
            t.kind = Tok::Colon;
            if (Peek() == '=') {
                Advance();
                t.kind = Tok::Assign;
            }
            break;
        // "1..5" scans as 1, DotDot, 5, because ScanNumber takes a '.' as a decimal point only
        // when a digit follows it.
        case '.':
            t.kind = Tok::Dot;
            if (Peek() == '.') {
                Advance();
                t.kind = Tok::DotDot;
            }
            break;
        case '<':
            t.kind = Tok::Lt;
            if (Peek() == '=') {
                Advance();
                t.kind = Tok::Le;
            } else if (Peek() == '>') {
                Advance();
                t.kind = Tok::Ne;
            }
            break;
        case '>':
            t.kind = Tok::Gt;
            if (Peek() == '=') {
                Advance();
                t.kind = Tok::Ge;
            }
            break;
        // Continuation bytes are consumed before failing, so the message quotes the complete UTF-8
        // character rather than a broken lead byte.
        default: {
            // Show the whole character, also when it takes several bytes.
            while (m_i < m_text.size() && (static_cast<unsigned char>(Peek()) & 0xC0) == 0x80) {
                Advance();
            }
            Fail(t.pos, "Недопустимый символ '" + std::string(m_text.substr(start, m_i - start)) +
                            "'");
        }
        }
        t.text = std::string(m_text.substr(start, m_i - start));
    }

    void ScanNumber(Token& t) {
        std::size_t start = m_i;
        if (Peek() == '$') {
            Advance();
            // Digits are accumulated by hand rather than with from_chars, so that all 64 bits are
            // kept and a value above INT64_MAX wraps to a negative integer.
            std::uint64_t v = 0;
            while (IsHexDigit(Peek())) {
                char c = Peek();
                int d = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
                // This is checked before the shift. Leading zeros keep v at zero and are harmless,
                // but a seventeenth significant digit would push bits off the top and fails here.
                if (v > (UINT64_MAX >> 4)) {
                    Fail(t.pos, "Слишком большое число");
                }
                v = (v << 4) | std::uint64_t(d);
                Advance();
            }
            t.kind = Tok::IntLit;
            // A hex literal gives its 64 bits as written: $FFFFFFFFFFFFFFFF is -1.
            t.ival = std::int64_t(v);
            t.text = std::string(m_text.substr(start, m_i - start));
            return;
        }
        while (IsDigit(Peek())) {
            Advance();
        }
        bool real = false;
        // A '.' without a digit after it is left for the parser, so "5." scans as 5 then Dot.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            real = true;
            Advance();
            while (IsDigit(Peek())) {
                Advance();
            }
        }
        // An 'e' counts as an exponent only with at least one digit after it (or after its sign).
        // Otherwise the number ends before it, and the check at the end rejects the letter.
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            real = true;
            Advance();
            if (Peek() == '+' || Peek() == '-') {
                Advance();
            }
            while (IsDigit(Peek())) {
                Advance();
            }
        }
        t.text = std::string(m_text.substr(start, m_i - start));
        const char* b = t.text.data();
        const char* e = b + t.text.size();
        if (real) {
            t.kind = Tok::RealLit;
            // from_chars reports out-of-range values as an error, and isfinite also rejects
            // anything that is not finite, so a real literal is always finite.
            auto [p, ec] = std::from_chars(b, e, t.dval);
            if (ec != std::errc() || p != e || !std::isfinite(t.dval)) {
                Fail(t.pos, "Некорректное число '" + t.text + "'");
            }
        } else {
            t.kind = Tok::IntLit;
            // No sign is ever scanned here because minus is its own token. 9223372036854775808 is
            // out of range and fails, even though a unary minus would make it fit.
            auto [p, ec] = std::from_chars(b, e, t.ival);
            if (ec != std::errc() || p != e) {
                Fail(t.pos, "Слишком большое число '" + t.text + "'");
            }
        }
        // A letter right after a number fails instead of starting a name: "12abc" and "1e" are
        // errors, not two tokens.
        if (IsIdentStart(Peek())) {
            Fail(m_pos, "Некорректное число '" + t.text + Peek() + "'");
        }
    }

    // A text literal: pieces 'abc' (with '' for a quote) and #nn / #$nn character codes of the
    // one-byte code page, written one after the other with nothing between them.
    void ScanText(Token& t) {
        std::size_t start = m_i;
        t.kind = Tok::StrLit;
        // Each turn of the loop reads one quoted piece or one '#' code, appending to sval. The
        // loop stops at the first byte that starts neither, so 'a'#9'b' is one token.
        for (;;) {
            if (Peek() == '\'') {
                SourcePos open = m_pos;
                Advance();
                for (;;) {
                    // A quoted piece cannot cross a line break. The error points at its opening
                    // quote.
                    if (m_i >= m_text.size() || Peek() == '\n' || Peek() == '\r') {
                        Fail(open, "Незавершённая строка: нет закрывающей кавычки");
                    }
                    if (Peek() == '\'') {
                        // A doubled quote inside a piece stands for one quote character and does
                        // not close the piece.
                        if (Peek(1) == '\'') {
                            t.sval += '\'';
                            Advance();
                            Advance();
                            continue;
                        }
                        Advance();
                        break;
                    }
                    t.sval += Peek();
                    Advance();
                }
            } else if (Peek() == '#') {
                SourcePos at = m_pos;
                Advance();
                // The code starts at zero and fails only through the check below. "#" alone, or
                // "#$" without hex digits, leaves any false.
                std::uint32_t code = 0;
                bool any = false;
                if (Peek() == '$') {
                    Advance();
                    while (IsHexDigit(Peek())) {
                        char c = Peek();
                        code = code * 16 + std::uint32_t(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
                        any = true;
                        Advance();
                        // Stopping as soon as the code passes 255 keeps a long run of digits from
                        // overflowing code. For example, "#2560" stops at 256 and fails, with the
                        // 0 left unread.
                        if (code > 255) {
                            break;
                        }
                    }
                } else {
                    while (IsDigit(Peek())) {
                        code = code * 10 + std::uint32_t(Peek() - '0');
                        any = true;
                        Advance();
                        if (code > 255) {
                            break;
                        }
                    }
                }
                // Both the decimal and the hex form must name a byte from 0 to 255.
                if (!any || code > 255) {
                    Fail(at, "Некорректный код символа после '#'");
                }
                // The byte is a code of the one-byte code page; converting it keeps sval entirely
                // UTF-8, like the quoted pieces copied from the source.
                t.sval += Cp1251ToUtf8(std::string(1, char(code)));
            } else {
                break;
            }
        }
        t.text = std::string(m_text.substr(start, m_i - start));
    }

    std::string_view m_text;
    std::size_t m_i = 0;
    SourcePos m_pos;
};

} // namespace

// The Scanner is a temporary. The view it holds must outlive only this call, because every token
// owns its strings.
std::vector<Token> Scan(std::string_view text) {
    return Scanner(text).Run();
}

// Symbols and literal kinds are named directly. Word kinds are found in kWords and quoted.
// KwReserved is excluded because many words share it, so it and any kind left unmatched get the
// general word name.
std::string Describe(Tok kind) {
    switch (kind) {
    case Tok::End:
        return "конец текста";
    case Tok::Ident:
        return "идентификатор";
    case Tok::IntLit:
        return "целое число";
    case Tok::RealLit:
        return "вещественное число";
    case Tok::StrLit:
        return "строка";
    case Tok::Plus:
        return "'+'";
    case Tok::Minus:
        return "'-'";
    case Tok::Star:
        return "'*'";
    case Tok::Slash:
        return "'/'";
    case Tok::Assign:
        return "':='";
    case Tok::Colon:
        return "':'";
    case Tok::Semi:
        return "';'";
    case Tok::Comma:
        return "','";
    case Tok::Dot:
        return "'.'";
    case Tok::DotDot:
        return "'..'";
    case Tok::LParen:
        return "'('";
    case Tok::RParen:
        return "')'";
    case Tok::LBracket:
        return "'['";
    case Tok::RBracket:
        return "']'";
    case Tok::Eq:
        return "'='";
    case Tok::Ne:
        return "'<>'";
    case Tok::Lt:
        return "'<'";
    case Tok::Le:
        return "'<='";
    case Tok::Gt:
        return "'>'";
    case Tok::Ge:
        return "'>='";
    default:
        break;
    }
    for (const Word& w : kWords) {
        if (w.kind == kind && kind != Tok::KwReserved) {
            std::string quoted;
            quoted.reserve(w.text.size() + 2);
            quoted += '\'';
            quoted += w.text;
            quoted += '\'';
            return quoted;
        }
    }
    return "служебное слово";
}

// Literals are shown in their source form, so a text literal appears with its quotes and '#' codes
// as written.
std::string Describe(const Token& t) {
    switch (t.kind) {
    case Tok::End:
        return "конец текста";
    case Tok::Ident:
        return "идентификатор '" + t.text + "'";
    case Tok::IntLit:
    case Tok::RealLit:
        return "число " + t.text;
    case Tok::StrLit:
        return "строка " + t.text;
    default:
        return "'" + t.text + "'";
    }
}

} // namespace script
