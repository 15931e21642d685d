/*
 * Compiles and runs an operator's calculation procedure. WrapText turns the text into a function
 * main. Compile builds it, or takes a tree from a process-wide cache of the eight most recently
 * used texts, then loads it into the instance's own engine and finds main. Execute sets the
 * readings as variables before running main. Compile must succeed first: a failed Compile leaves
 * MainProc null, so Execute then throws.
 */
#include "model/script/PSExpress.h"

#include "model/script/UPSExportFunctions.h"

#include <list>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace {

// Compiled procedures by their exact text. A poll compiles the same text for every reading;
// the bound tree is immutable, so the engines of all readings may share it. A text that fails
// keeps its message, so a broken procedure does not cost a compilation per reading either.
struct CachedCompile {
    std::string text;
    // Set only when the text compiled; otherwise error holds the message to throw, so a failure is
    // cached like a success.
    std::shared_ptr<const script::CompiledScript> program;
    std::string error;
};

constexpr std::size_t kCacheSize = 8;

std::mutex g_cacheMutex;
std::list<CachedCompile> g_cache; // most recently used first

// A hit is spliced to the front as the most recent entry and copied out, so the caller holds the
// shared tree after the lock is released.
bool FindCached(const std::string& text, CachedCompile& out) {
    std::lock_guard lock(g_cacheMutex);
    for (auto it = g_cache.begin(); it != g_cache.end(); ++it) {
        if (it->text == text) {
            g_cache.splice(g_cache.begin(), g_cache, it);
            out = g_cache.front();
            return true;
        }
    }
    return false;
}

// The entry goes first without a check for the same text already present; a ninth entry drops the
// least recently used one from the back.
void StoreCached(CachedCompile entry) {
    std::lock_guard lock(g_cacheMutex);
    g_cache.push_front(std::move(entry));
    if (g_cache.size() > kCacheSize) {
        g_cache.pop_back();
    }
}

// CR, LF and CR LF each end a line. Empty lines between breaks are kept, but a trailing break adds
// no empty line: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

// Separators go only between lines, so no CR LF trails and an empty vector gives an empty string.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += "\r\n";
        }
        out += lines[i];
    }
    return out;
}

} // namespace

TPSExpress::TPSExpress(std::int32_t u1, std::int32_t u2, std::int32_t u3, std::int32_t u4,
                       std::int32_t resistor)
    : Exec(std::make_unique<script::ScriptExec>()), U1(u1), U2(u2), U3(u3), U4(u4), Ri(resistor) {
    RegisterScriptFunctions(*Exec);
}

TPSExpress::~TPSExpress() = default;

std::string TPSExpress::WrapText(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    // Every byte up to and including the blank is trimmed, so tabs, CR and LF go. The unsigned
    // cast keeps bytes of 0x80 and above, such as UTF-8 Cyrillic.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') {
        --e;
    }
    const std::string_view trimmed = text.substr(b, e - b);
    std::vector<std::string> lines = SplitLines(trimmed);

    // Only ASCII letters are lowered, so "Result" or "RESULT" counts; the test is a plain
    // substring search.
    std::string lower(trimmed);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    if (lower.find("result") == std::string::npos) {
        // Each line is followed by CR LF before ";", so the re-split puts ";" on a line of its
        // own. For "U1*2", lines becomes "result:=U1*2" and ";".
        std::string body = "result:=";
        for (const std::string& line : lines) {
            body += line;
            body += "\r\n";
        }
        body += ";";
        lines = SplitLines(body);
    }
    lines.insert(lines.begin(), "function main : Variant;");
    // Unlike the result test, this search keeps the text's own case.
    if (trimmed.find("begin") == std::string_view::npos) {
        lines.insert(lines.begin() + 1, "begin");
        lines.push_back("end;");
    }
    return JoinLines(lines);
}

void TPSExpress::Compile(const std::string& text) {
    // Cleared first, so that a throw below leaves no main from an earlier compile for Execute to
    // run.
    MainProc = nullptr;
    Code.reset();
    // Only this class's own declarations may share a compiled tree; a subclass may declare
    // other variables.
    const bool cacheable = typeid(*this) == typeid(TPSExpress);
    CachedCompile compiled;
    if (!cacheable || !FindCached(text, compiled)) {
        script::ScriptCompiler compiler;
        compiler.AddUsesHandler(DeclareScriptFunctions);
        // Capturing this lets a subclass's DeclareVariables override declare its own variables.
        compiler.AddUsesHandler([this](script::ScriptCompiler& c, const std::string& unitName) {
            return DeclareVariables(c, unitName);
        });
        compiled.text = text;
        // The cache is keyed by the text as given, while the compiler sees WrapText's output.
        if (compiler.Compile(WrapText(text))) {
            compiled.program = compiler.Output();
        } else {
            compiled.error = "Ошибка в выражении: (";
            for (const script::CompilerMessage& m : compiler.Messages()) {
                compiled.error += m.ToString();
                compiled.error += "\r\n";
            }
            compiled.error += ")";
        }
        if (cacheable) {
            StoreCached(compiled);
        }
    }
    // A cached failure has no program, so the same broken text throws its stored message without
    // being compiled again.
    if (!compiled.program) {
        throw EScriptError(compiled.error);
    }
    // Code keeps the shared tree alive for this instance even after the cache evicts it.
    Code = compiled.program;
    if (!Exec->LoadData(Code)) {
        throw EScriptError("Скрипт не загружен.");
    }
    MainProc = Exec->GetProc("main");
    if (!MainProc) {
        throw EScriptError("Нет функции main.");
    }
}

void TPSExpress::Execute(Variant& result) {
    if (!MainProc) {
        throw EScriptError("Скрипт не выполнен. (" + Exec->LastErrorText() + ")");
    }
    // The virtual SetVariables runs before every run, so values changed in U1 to U4 or Ri since
    // the last run are seen.
    SetVariables(*Exec);
    result = script::ToVariant(Exec->RunFunction(*MainProc));
}

void TPSExpress::SetVariables(script::ScriptExec& exec) {
    exec.SetVariable("Ri", script::Value::Int(Ri));
    exec.SetVariable("U1", script::Value::Int(U1));
    exec.SetVariable("U2", script::Value::Int(U2));
    exec.SetVariable("U3", script::Value::Int(U3));
    exec.SetVariable("U4", script::Value::Int(U4));
}

// Returns false at the first name the compiler does not add.
bool TPSExpress::DeclareVariables(script::ScriptCompiler& compiler, const std::string& unitName) {
    if (unitName != "SYSTEM") {
        return false;
    }
    for (const char* name : {"Ri", "U1", "U2", "U3", "U4"}) {
        if (!compiler.AddUsedVariable(name, "integer")) {
            return false;
        }
    }
    return true;
}

// Built once, on the first call; the initialization of a function-local static is thread-safe.
const std::string& DefaultProcedureText() {
    static const std::string text = [] {
        const char* const lines[] = {
            "// входные переменные: Ri, U1, U2, U3, U4 типа integer",
            "var Ui, Uj, I: double;",
            "begin",
            "//U1=D[0]",
            "//U2=D[2]",
            "//U3=D[4]",
            "//U4=D[6]",
            "",
            "//  2х(U3-U2)=Uк(Uкомпенсации)", // the "х" is Cyrillic
            "//  U1-U2-Uк=Uд(Uдатчика)",
            "//  U2/Rизм=Iд(Rизмерительный;Iдатчика)",
            "//  Uд/Iд=Rд(Rдатчика),=>T(температура)",
            " I:=(U1-U2)/Ri;",
            " Uj:=2*U3", // no semicolon: the language takes the next line as the next statement
            " Ui:=U4-Uj;",
            " if I<>0 then Result:=Ui/I else Result:=65535;",
            "end;",
        };
        std::string t;
        for (const char* line : lines) {
            if (!t.empty()) {
                t += "\r\n";
            }
            t += line;
        }
        return t;
    }();
    return text;
}
