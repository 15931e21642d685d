#pragma once

#include "model/script/ScriptCompiler.h"
#include "model/script/ScriptExec.h"

#include "model/base/KelvoError.h"
#include "model/base/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The calculation procedure: turns a sensor's four raw readings into the quantity the sensor's
// calibration makes a temperature of. The operator writes the procedure (Params.ProcedureText);
// TPSExpress wraps it into the function "main", compiles it with the host functions of
// UPSExportFunctions and the integer variables Ri, U1, U2, U3, U4, and runs it.
//
// Once per reading, on the polling thread:
//
//     TPSExpress expr(u1, u2, u3, u4, Params.Resistor);
//     expr.Compile(Params.ProcedureText);   // throws EScriptError
//     Variant result;
//     expr.Execute(result);                 // throws EScriptRunError (or EScriptError)
//
// Errors, each an Exception whose Message() is the text to log:
//   the wrapped text does not compile      "Ошибка в выражении: (" + "[Error] (row:col): text"
//                                          + CR LF, one line per message, + ")"
//   it compiles but cannot be loaded (it   "Скрипт не загружен."
//     calls getValue, which has no body)
//   it defines no function main            "Нет функции main."
//   Execute without a loaded main          "Скрипт не выполнен. (" + engine's last error + ")"
//   a run-time error inside the procedure  that error: "Division by zero", "Floating point
//                                          division by zero" (Ln(0)), "Invalid floating point
//                                          operation" (Sqrt(-1), a NaN), "Floating point
//                                          overflow" (an infinite real), the step budget, the
//                                          text and memory caps, the call-depth limit, a failed
//                                          variant conversion
//
// Rows and columns count from 1 in the wrapped text, whose first line is the inserted
// "function main : Variant;".
//
// An identical procedure text is compiled once and its compiled tree shared (a small cache
// keyed by the exact text), so compiling per reading costs almost nothing; each TPSExpress still
// has its own engine and variables, so an edited procedure applies from the next reading on.
// Thread-safe: several TPSExpress may live on several threads at once.

// A procedure that does not compile, load or start; the message is the operator's text.
class EScriptError : public Exception {
public:
    using Exception::Exception;
};

class TPSExpress {
public:
    // The four readings (signed 16-bit words of the answer, widened) and the measuring resistor
    // in ohms (Params.Resistor), given to the procedure as Ri. This library sits below the
    // settings record, so the caller passes the resistor in.
    TPSExpress(std::int32_t u1, std::int32_t u2, std::int32_t u3, std::int32_t u4,
               std::int32_t resistor);
    virtual ~TPSExpress();
    TPSExpress(const TPSExpress&) = delete;
    TPSExpress& operator=(const TPSExpress&) = delete;

    // Wraps the text (WrapText), compiles it, loads it into Exec and finds "main". Throws
    // EScriptError with the texts above.
    virtual void Compile(const std::string& text);

    // Sets the variables (SetVariables) and runs "main"; its value is stored in result (an empty
    // Variant when the procedure assigns no result). Integers come back as Int32 (Int64 when
    // wider), reals as Double, texts as String, Booleans as Boolean.
    void Execute(Variant& result);

    // Ri := the resistor, U1…U4 := the readings, in the engine's global variables.
    virtual void SetVariables(script::ScriptExec& exec);
    // For "SYSTEM": declares Ri, U1, U2, U3, U4 as integer variables and answers true; for any
    // other unit name answers false.
    virtual bool DeclareVariables(script::ScriptCompiler& compiler, const std::string& unitName);

    // The text the compiler sees, lines joined with CR LF:
    //  1. the text, trimmed of blanks and control characters at both ends, split into lines;
    //  2. unless its lower-case form holds "result" anywhere (a comment or a longer word counts
    //     too): "result:=" + the lines, each followed by CR LF, + ";";
    //  3. "function main : Variant;" as the first line;
    //  4. unless it holds "begin" in exactly that case: "begin" as the second line and "end;" as
    //     the last.
    // So "U1*2" becomes: function main : Variant; / begin / result:=U1*2 / ; / end;
    static std::string WrapText(std::string_view text);

    // The compiled procedure, the engine (owned), the loaded "main" (null until Compile
    // succeeds), the readings and the resistor.
    std::shared_ptr<const script::CompiledScript> Code;
    std::unique_ptr<script::ScriptExec> Exec;
    const script::FuncDecl* MainProc = nullptr;
    std::int32_t U1 = 0;
    std::int32_t U2 = 0;
    std::int32_t U3 = 0;
    std::int32_t U4 = 0;
    std::int32_t Ri = 0;
};

// The built-in procedure that Params.ProcedureText holds when the configuration has none:
// (U4 - 2*U3) / ((U1 - U2) / Ri), where (U1 - U2) / Ri divides integers (truncating), or 65535
// when that divisor is 0. Seventeen lines joined with CR LF, no line break after the last;
// line 14 lacks its semicolon, which the language accepts.
const std::string& DefaultProcedureText();
