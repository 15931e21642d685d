#pragma once

#include "model/script/ScriptAst.h"

#include <memory>
#include <string>
#include <vector>

// A compiled procedure: the bound syntax tree with everything the engine needs to load and run
// it. Immutable once compiled, so one compiled procedure may be loaded by several engines.

namespace script {

struct GlobalVar {
    std::string name;
    std::string lower;
    TypeId type = TypeId::Integer;
};

struct CompiledScript {
    Unit unit;
    // Every host function declared to the compiler, in the order of declaration. A heading has
    // no body and is never changed once parsed, so compilations share them.
    std::vector<std::shared_ptr<const FuncDecl>> hostDecls;
    // The host functions the procedure calls, each once, in the order of their first call: index
    // into hostDecls. A host function that is declared but never called need not have a body.
    std::vector<int> imports;
    // The engine's global variables: the declared ones (Ri, U1…U4) first, then the procedure's
    // own var sections.
    std::vector<GlobalVar> globals;

    // The procedure's routine of this name (any case), or nullptr.
    const FuncDecl* FindRoutine(const std::string& name) const;
    int FindGlobal(const std::string& name) const; // -1 when there is none
};

} // namespace script
