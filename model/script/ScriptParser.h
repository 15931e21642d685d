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

// Nesting limit, in levels of statements inside statements, parentheses, unary operators and
// argument lists (a call is two: the call and its list). A deeper text is refused at compile
// time ("Слишком глубокая вложенность"), so that no later stage recurses without bound. Chains
// of operators and of "else if" arms nest nothing, however long.
//
// Every stage recurses once per level: parsing, binding, running, freeing the tree. The costliest
// level takes up to 2.4 KB of stack in the sanitizer builds (a parenthesis: parsing passes
// through the three precedence levels; running a unary operator or a chain) and 640 bytes in an
// optimised one. The polling thread has the default 8 MB: 1000 levels take 2.4 MB at most, the
// nested calls of a run are held to kStackBudgetBytes (ScriptExec.h) on top, and about 5 MB
// remain for the poll's own frames and the host functions. (The figures come from running the
// deepest text of each construct on a thread with a painted stack, 100 and 600 levels deep.)
inline constexpr int kMaxNesting = 1000;

// Parses a whole text: declarations (routines, var and const sections) and an optional main
// block "begin … end." that is accepted but never run. Throws CompileError.
Unit ParseUnit(std::string_view text);

// Parses one routine heading with no body, as the host functions are declared:
// "function Power(const Base, Exponent: Extended): Extended". Throws CompileError.
std::unique_ptr<FuncDecl> ParseHeading(std::string_view text);

} // namespace script
