#pragma once

#include "model/script/ScriptAst.h"

#include <memory>
#include <string_view>

// Recursive-descent parser of the calculation-procedure language. Names stay unresolved; the
// binder (ScriptBinder.h) resolves them.
//
// Inside a statement list a statement may follow the previous one without a separating ";"
// (the built-in default procedure relies on it): when a statement ends and the next token can
// only start a statement, that token starts the next one.

namespace script {

// Nesting limits: deeper texts are refused at compile time, so that no later stage recurses
// without bound.
inline constexpr int kMaxExprHeight = 256;
inline constexpr int kMaxNesting = 128; // statements inside statements, parentheses

// Parses a whole text: declarations (routines, var and const sections) and an optional main
// block "begin … end." that is accepted but never run. Throws CompileError.
Unit ParseUnit(std::string_view text);

// Parses one routine heading with no body, as the host functions are declared:
// "function Power(const Base, Exponent: Extended): Extended". Throws CompileError.
std::unique_ptr<FuncDecl> ParseHeading(std::string_view text);

} // namespace script
