#pragma once

#include "model/script/ScriptAst.h"

// The operators of the language on values, shared by the engine and by the compiler's folding
// of constants. Every function raises EScriptRunError on an arithmetic fault.

namespace script {

// Integer operations wrap to the width of opType (two's complement, no undefined behaviour);
// "/" between integers truncates toward zero, as the engine the stored calibrations were tuned
// against did; division and mod by 0 raise "Division by zero". Real results that are NaN or
// infinite raise (CheckReal).
Value ApplyBinary(Op op, TypeId opType, const Value& l, const Value& r);
Value ApplyUnary(Op op, TypeId opType, const Value& v);

// -1, 0 or 1; opType as the binder set it for the comparison (Variant: decided by the values).
int CompareValues(TypeId opType, const Value& l, const Value& r);

// Evaluates a bound expression made of literals and operators only. Returns false when the
// expression holds anything else (a variable, a call).
bool EvaluateConstant(const Expr& e, Value& out);

} // namespace script
