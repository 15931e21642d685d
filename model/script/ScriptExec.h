#pragma once

#include "model/script/ScriptEval.h"
#include "model/script/ScriptProgram.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// The run-time engine of the calculation-procedure language: it holds the host-function bodies,
// loads one compiled procedure, keeps its global variables and runs its routines by walking the
// bound syntax tree.
//
// A run ends with EScriptRunError when it exceeds the step budget, makes a text longer than
// kMaxStringBytes, holds more than kMaxRunBytes (both in ScriptEval.h) or nests calls deeper than
// the call-depth limit, so that no procedure can hang the poll or take the process's memory. The
// budget bounds the work, not only the statements: every statement executed, loop turn, "else if"
// arm and case label tried, operator and call counts one step, and every text made or copied, a
// text passed to a host function and a routine's frame one more step per kBytesPerStep bytes. An
// exception a host body raises passes through unchanged.
//
// One engine is used by one thread at a time; several engines may run the same compiled
// procedure at once.

namespace script {

// A host function's body. The arguments arrive converted to the types of its declared heading;
// a real result must be finite.
using HostFunction = Value (*)(std::span<const Value> args);

inline constexpr std::int64_t kDefaultStepLimit = 10'000'000;
// Bytes per step. A step of plain statements and operators takes some 10 to 50 ns; a byte of
// text, copied, compared or converted, from a fraction of a nanosecond (a copy) to a few (text
// to number, FormatDateTime). At 16 bytes a step the whole budget buys 160 MB of such work, so
// the worst procedure, spending the budget on its most expensive kind, still ends within about
// a second (bench_script, WorstProcedure).
inline constexpr std::int64_t kBytesPerStep = 16;
inline constexpr int kMaxCallDepth = 1000;
// Native stack a run may use for nested calls before it is stopped; with the nesting inside one
// routine (kMaxNesting, ScriptParser.h) it stays well within the polling thread's 8 MB.
inline constexpr std::size_t kStackBudgetBytes = 512 * 1024;

class ScriptExec {
public:
    // Registers (or replaces) the body for a declared host function, by name (any case).
    void RegisterFunctionName(const std::string& name, HostFunction body);

    // Loads a compiled procedure: every host function it calls must have a body. Answers false
    // otherwise, with the reason in LastErrorText(). The global variables start at zero.
    bool LoadData(std::shared_ptr<const CompiledScript> program);
    bool IsLoaded() const { return m_program != nullptr; }

    // The loaded procedure's routine of this name (any case), or nullptr.
    const FuncDecl* GetProc(const std::string& name) const;

    // Sets a global variable of the loaded procedure; false when it has none of that name.
    bool SetVariable(const std::string& name, const Value& value);
    const Value* GetVariable(const std::string& name) const;

    // Runs a routine of the loaded procedure with value arguments and returns its result (empty
    // for a procedure). Throws EScriptRunError (or a host body's exception); LastErrorText()
    // then holds its message.
    Value RunFunction(const FuncDecl& routine, std::vector<Value> args = {});

    const std::string& LastErrorText() const { return m_lastError; }

    void SetStepLimit(std::int64_t steps) { m_stepLimit = steps; }
    std::int64_t StepLimit() const { return m_stepLimit; }

private:
    std::unordered_map<std::string, HostFunction> m_bodies; // by lower-case name
    std::shared_ptr<const CompiledScript> m_program;
    std::vector<HostFunction> m_imports; // per import of the loaded procedure
    std::vector<Value> m_globals;
    std::string m_lastError;
    std::int64_t m_stepLimit = kDefaultStepLimit;
};

} // namespace script
