/*
 * Compiles a procedure in three stages and keeps the messages of the latest attempt. Compile makes
 * a fresh CompiledScript in m_building, runs every uses handler with the unit name "SYSTEM", then
 * parses and binds the text into it. The handlers declare host functions and globals through
 * AddFunction and AddUsedVariable, which work only while m_building exists, that is, inside
 * Compile. On success the program becomes Output(); on any failure it is dropped and Messages()
 * holds the reason.
 */
#include "model/script/ScriptCompiler.h"

#include "model/script/ScriptBinder.h"
#include "model/script/ScriptParser.h"

#include <mutex>
#include <unordered_map>

namespace script {

// An empty module leaves nothing between "] " and "(": kind Error, module empty, pos 3:9 gives
// "[Error] (3:9): " followed by the text.
std::string CompilerMessage::ToString() const {
    return "[" + kind + "] " + module + "(" + std::to_string(pos.row) + ":" +
           std::to_string(pos.col) + "): " + text;
}

void ScriptCompiler::AddUsesHandler(UsesHandler handler) {
    m_usesHandlers.push_back(std::move(handler));
}

namespace {

// The host headers are the same for every compilation (a poll compiles once per reading), so
// each heading is parsed once per process.
std::shared_ptr<const FuncDecl> ParsedHeading(std::string_view header) {
    // The cache is static, so every ScriptCompiler in the process shares it; the mutex serialises
    // the lookup and the insertion.
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const FuncDecl>> parsed;
    std::lock_guard lock(mutex);
    auto it = parsed.find(std::string(header));
    if (it != parsed.end()) {
        return it->second;
    }
    // A heading that fails to parse throws before anything is cached, so the same bad heading is
    // parsed again on every call.
    std::shared_ptr<const FuncDecl> decl = ParseHeading(header); // throws CompileError
    // Past 256 entries, new headings are still parsed and returned but no longer kept, which
    // bounds the map's size.
    if (parsed.size() < 256) {
        parsed.emplace(std::string(header), decl);
    }
    return decl;
}

} // namespace

bool ScriptCompiler::AddFunction(std::string_view header) {
    // After Compile ends, m_building is null whether it succeeded (moved into m_output) or failed
    // (reset), so calls outside a uses handler are refused without a message.
    if (!m_building) {
        return false;
    }
    try {
        std::shared_ptr<const FuncDecl> decl = ParsedHeading(header);
        for (const auto& h : m_building->hostDecls) {
            // Names are compared lowercased, so "Sqr" and "SQR" clash. Only other host functions
            // are checked here, not the globals.
            if (h->lower == decl->lower) {
                m_messages.push_back({"Error", "SYSTEM", decl->pos,
                                      "Повторный идентификатор '" + decl->name + "'"});
                return false;
            }
        }
        m_building->hostDecls.push_back(std::move(decl));
        return true;
    } catch (const CompileError& e) {
        // A heading's parse error is recorded under the module SYSTEM, while errors in the
        // procedure itself carry an empty module.
        m_messages.push_back({"Error", "SYSTEM", e.pos, e.text});
        return false;
    }
}

bool ScriptCompiler::AddUsedVariable(std::string_view name, std::string_view typeName) {
    if (!m_building) {
        return false;
    }
    // Lowercases ASCII letters only; every other byte is kept as it is.
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    std::string lowerType(typeName);
    for (char& c : lowerType) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    const TypeId type = TypeByName(lowerType);
    // An unknown type name and a name already among the globals (compared lowercased) both get the
    // same message.
    if (type == TypeId::Void || m_building->FindGlobal(lower) >= 0) {
        m_messages.push_back({"Error", "SYSTEM", SourcePos{},
                              "Не удалось объявить переменную '" + std::string(name) + "'"});
        return false;
    }
    // Host globals are pushed before Bind runs, so they come ahead of the procedure's own globals,
    // which Bind appends.
    m_building->globals.push_back(GlobalVar{std::string(name), lower, type});
    return true;
}

bool ScriptCompiler::Compile(std::string_view text) {
    m_messages.clear();
    m_output.reset();
    m_building = std::make_unique<CompiledScript>();
    for (const UsesHandler& h : m_usesHandlers) {
        const std::size_t before = m_messages.size();
        // A handler fails either by answering false or by recording any message. The generic
        // unknown-module error is added only when it failed silently.
        if (!h(*this, "SYSTEM") || m_messages.size() != before) {
            if (m_messages.size() == before) {
                m_messages.push_back({"Error", "", SourcePos{}, "Неизвестный модуль 'SYSTEM'"});
            }
            m_building.reset();
            return false;
        }
    }
    try {
        // ParseUnit and Bind each throw CompileError at the first fault. Its message gets an empty
        // module because it belongs to the procedure.
        m_building->unit = ParseUnit(text);
        Bind(*m_building);
    } catch (const CompileError& e) {
        m_messages.push_back({"Error", "", e.pos, e.text});
        m_building.reset();
        return false;
    }
    // The finished program becomes shared and const, so an engine may hold it while later
    // compilations run.
    m_output = std::shared_ptr<const CompiledScript>(std::move(m_building));
    return true;
}

} // namespace script
