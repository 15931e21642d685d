#pragma once

#include "model/script/ScriptAst.h"

#include <cstddef>
#include <cstdint>

// The operators of the language on values, shared by the engine and by the compiler's folding
// of constants. Every function raises EScriptRunError on an arithmetic fault.

namespace script {

// The longest text a procedure may make: 1 MiB of UTF-8. A calibration needs a few dozen
// characters; the cap keeps a text that doubles itself from taking the memory of the process.
inline constexpr std::size_t kMaxStringBytes = std::size_t(1) << 20;

// Memory one run may hold at once, in bytes: its texts and its routines' frames. The texts the
// compiler copies into a procedure (constants and their uses) are held to the same figure.
inline constexpr std::int64_t kMaxRunBytes = 16 << 20;

// Raises EScriptRunError ("Процедура создала строку длиннее 1048576 байт и остановлена") when a
// text of this many bytes would be longer than kMaxStringBytes.
void CheckStringSize(std::size_t bytes);

// acc + r in place when it joins a text to a text (or to an empty variant), so that a chain of
// texts costs what it appends; answers false, leaving acc as it was, for any other operation.
bool AppendText(Op op, TypeId opType, Value& acc, const Value& r);

// Integer operations wrap to the width of opType (two's complement, no undefined behaviour);
// "/" between integers is the integer quotient truncated toward zero (the stored calibration
// procedures count on (U1 - U2) / Ri being whole); division and mod by 0 raise "Division by
// zero". Real results that are NaN or infinite raise (CheckReal). A text longer than
// kMaxStringBytes is refused before it is made.
Value ApplyBinary(Op op, TypeId opType, const Value& l, const Value& r);
Value ApplyUnary(Op op, TypeId opType, const Value& v);

// -1, 0 or 1; opType as the binder set it for the comparison (Variant: decided by the values).
int CompareValues(TypeId opType, const Value& l, const Value& r);

// Evaluates a bound expression made of literals and operators only. Returns false when the
// expression holds anything else (a variable, a call).
bool EvaluateConstant(const Expr& e, Value& out);

} // namespace script
