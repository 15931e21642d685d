#pragma once

#include "model/script/ScriptProgram.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The compiler of the calculation-procedure language: scanner, parser and binder behind one
// object. A procedure needs no main program block; routines, var and const sections may follow
// one another in any order, and the text may end right after a routine's "end".
//
// Host functions and host variables are declared by uses handlers, which the compiler calls
// with the unit name "SYSTEM" when a compilation starts:
//
//     ScriptCompiler c;
//     c.AddUsesHandler([](ScriptCompiler& c, const std::string& unit) {
//         return unit == "SYSTEM" && c.AddFunction("function Sqr(const X: Extended): Extended");
//     });
//     if (!c.Compile(text)) { for (auto& m : c.Messages()) log(m.ToString()); }

namespace script {

struct CompilerMessage {
    std::string kind = "Error"; // Error, Warning or Hint
    std::string module;         // empty for the procedure itself
    SourcePos pos;
    std::string text;

    // "[Error] (3:9): Ожидается выражение, найдено ';'" (the module name between "] " and "(").
    std::string ToString() const;
};

class ScriptCompiler {
public:
    using UsesHandler = std::function<bool(ScriptCompiler& compiler, const std::string& unitName)>;

    // Handlers run in the order added; one that answers false makes the unit unknown and the
    // compilation fail.
    void AddUsesHandler(UsesHandler handler);

    // Declare a host function by its heading, with no body; the engine must be given a body
    // under the same name before it can load a procedure that calls it. Answers false (and
    // records an error) for a heading that does not parse or a repeated name. For use inside a
    // uses handler.
    bool AddFunction(std::string_view header);
    // Declare a global variable of the engine. For use inside a uses handler.
    bool AddUsedVariable(std::string_view name, std::string_view typeName);

    // Compiles the text. On failure Messages() says why and Output() is empty.
    bool Compile(std::string_view text);

    const std::vector<CompilerMessage>& Messages() const { return m_messages; }
    std::shared_ptr<const CompiledScript> Output() const { return m_output; }

private:
    std::vector<UsesHandler> m_usesHandlers;
    std::vector<CompilerMessage> m_messages;
    std::unique_ptr<CompiledScript> m_building;
    std::shared_ptr<const CompiledScript> m_output;
};

} // namespace script
