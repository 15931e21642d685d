#pragma once

#include "model/script/ScriptCompiler.h"
#include "model/script/ScriptExec.h"

#include <span>
#include <string>

// The host functions a calculation procedure may call: mathematics, the clock, text conversion
// and PS_IF. Real arguments and results are doubles; a host function that cannot give a finite
// result raises the floating-point error for it:
//   Ln(0)                       "Floating point division by zero"
//   Ln(-1), Sqrt(-1)            "Invalid floating point operation"
//   Exp(1000), Sqr(1e200)       "Floating point overflow"
//   Power(0, -1)                "Floating point division by zero"
//   Power(-8, 1/3)              "Invalid floating point operation"
//
// "getValue" is declared but has no body: a procedure that calls it compiles but cannot be
// loaded.

// The seventeen headers, in the order they are declared to the compiler.
std::span<const char* const> ScriptFunctionHeaders();

// For the unit "SYSTEM": declares the seventeen headers in order and answers true; for any other
// unit name answers false and declares nothing.
bool DeclareScriptFunctions(script::ScriptCompiler& compiler, const std::string& unitName);

// Registers the sixteen bodies with the engine, in the order now, Int, Frac, Exp, Cos, Sin, Ln,
// ArcTan, Sqrt, Sqr, Pi, Power, Tan, Str, PS_IF, FormatDateTime.
void RegisterScriptFunctions(script::ScriptExec& exec);
