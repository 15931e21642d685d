// The calculation procedure: any text wrapped, compiled and run with fixed readings, the way a
// sensor reading runs the operator's procedure. A text may be refused (it does not compile, load
// or finish); it may never crash, leak or hang, and a second reading of the same text ends the
// same way.
//
// Input: the procedure text, as the configuration file would hand it over (any bytes).
//
// The step budget is cut from the production figure to 100,000 steps, so that a procedure that
// never ends costs milliseconds per run here; the budget check itself is the same code.

#include "fuzz/FuzzSupport.h"

#include "model/base/KelvoError.h"
#include "model/base/Variant.h"
#include "model/script/PSExpress.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::int64_t kFuzzStepLimit = 100'000;

// What one reading made of the procedure: its result, or the text of its refusal.
struct Outcome {
    bool compiled = false;
    bool ran = false;
    Variant result;
    std::string error;
};

Outcome RunOnce(const std::string& text) {
    Outcome out;
    // Readings of a sensor near 20 °C on a 100-ohm resistor.
    TPSExpress express(3120, 1110, 180, 2300, 100);
    try {
        express.Compile(text);
    } catch (const EScriptError& e) {
        out.error = e.Message();
        return out;
    }
    out.compiled = true;
    KELVO_FUZZ_CHECK(express.Exec && express.MainProc);
    express.Exec->SetStepLimit(kFuzzStepLimit);
    try {
        express.Execute(out.result);
        out.ran = true;
    } catch (const Exception& e) {
        out.error = e.Message();
    }
    return out;
}

bool SameResult(const Variant& a, const Variant& b) {
    if (a.Type() != b.Type())
        return false;
    if (a.IsReal() && std::isnan(a.RealValue()) && std::isnan(b.RealValue()))
        return true;
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string wrapped = TPSExpress::WrapText(text);
    KELVO_FUZZ_CHECK(wrapped.rfind("function main : Variant;", 0) == 0);

    const Outcome first = RunOnce(text);
    (void)Utf8ToCp1251(first.error);
    if (first.ran) {
        try {
            (void)Utf8ToCp1251(first.result.ToText());
        } catch (const Exception&) {
        }
    }
    // The next reading compiles the same text again (now from the shared compiled procedure)
    // on a fresh engine: it must come to the very same end, or one reading has left something
    // behind in what they share.
    const Outcome second = RunOnce(text);
    KELVO_FUZZ_CHECK(second.compiled == first.compiled && second.ran == first.ran);
    KELVO_FUZZ_CHECK(second.error == first.error);
    KELVO_FUZZ_CHECK(!first.ran || SameResult(first.result, second.result));
    return 0;
}
