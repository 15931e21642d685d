#pragma once

#include "model/script/ScriptProgram.h"

// The binder: resolves every name of a parsed procedure and checks its types, in place.
//
// Names are looked up in the running routine (Result, parameters, locals, constants), then among
// the globals (the declared variables, the procedure's var and const sections), the routines
// (the procedure's own and the host functions) and the language's built-in routines and
// constants (True, False, MaxInt; Abs, Round, Trunc, Inc, Dec, Odd, Ord, Chr, IntToStr,
// FloatToStr, StrToInt, StrToFloat, Length). Routines may be called before they are declared.

namespace script {

// Binds program.unit, given program.hostDecls and the declared variables already in
// program.globals; fills program.imports and appends the procedure's own globals. Throws
// CompileError at the first fault.
void Bind(CompiledScript& program);

} // namespace script
