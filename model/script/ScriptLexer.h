#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The scanner of the calculation-procedure language: case-insensitive words, comments //, { }
// and (* *), integers (decimal and $hex), reals (1.5, 1e3), texts with '' and #nn.

namespace script {

// Where a token starts: row and column counted from 1, the column in characters, not bytes (a
// Cyrillic letter, two bytes of UTF-8, counts once).
struct SourcePos {
    int row = 1;
    int col = 1;
};

// A compile error: where and what. The compiler turns it into "[Error] (row:col): text".
struct CompileError {
    SourcePos pos;
    std::string text;
};

enum class Tok : std::uint8_t {
    End,
    Ident,
    IntLit,
    RealLit,
    StrLit,
    // symbols
    Plus,
    Minus,
    Star,
    Slash,
    Assign,
    Colon,
    Semi,
    Comma,
    Dot,
    DotDot,
    LParen,
    RParen,
    LBracket,
    RBracket,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    // words
    KwAnd,
    KwBegin,
    KwCase,
    KwConst,
    KwDiv,
    KwDo,
    KwDownto,
    KwElse,
    KwEnd,
    KwFor,
    KwFunction,
    KwIf,
    KwMod,
    KwNot,
    KwOf,
    KwOr,
    KwProcedure,
    KwRepeat,
    KwShl,
    KwShr,
    KwThen,
    KwTo,
    KwUntil,
    KwVar,
    KwWhile,
    KwXor,
    KwReserved, // a reserved word with no meaning in a procedure (try, record, ...)
};

struct Token {
    Tok kind = Tok::End;
    SourcePos pos;
    std::string text;  // as written (a text literal: its source form)
    std::string lower; // identifiers and words: lower case
    std::int64_t ival = 0;
    double dval = 0.0;
    std::string sval; // a text literal's value, UTF-8
};

// Scans the whole text; throws CompileError at the first bad character, number or text.
std::vector<Token> Scan(std::string_view text);

// How a token is named in a message: "идентификатор 'Ui'", "';'", "конец текста".
std::string Describe(const Token& t);
// How a token kind is named when it was expected: "';'", "'then'", "идентификатор".
std::string Describe(Tok kind);

} // namespace script
