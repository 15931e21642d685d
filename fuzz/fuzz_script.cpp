// The calculation procedure: any text wrapped, compiled and run with fixed readings, the way a
// sensor reading runs the operator's procedure. A text may be refused (it does not compile, load
// or finish); it may never crash, leak or hang.
//
// Input: the procedure text, as the configuration file would hand it over (any bytes).
//
// The step budget is cut from the production figure to 100,000 steps, so that a procedure that
// never ends costs milliseconds per run here; the budget check itself is the same code.

#include "fuzz/FuzzSupport.h"

#include "model/base/KelvoError.h"
#include "model/base/Variant.h"
#include "model/script/PSExpress.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::int64_t kFuzzStepLimit = 100'000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string wrapped = TPSExpress::WrapText(text);
    KELVO_FUZZ_CHECK(wrapped.rfind("function main : Variant;", 0) == 0);

    // Readings of a sensor near 20 °C on a 100-ohm resistor.
    TPSExpress express(3120, 1110, 180, 2300, 100);
    try {
        express.Compile(text);
    } catch (const EScriptError& e) {
        (void)Utf8ToCp1251(e.Message());
        return 0;
    }
    KELVO_FUZZ_CHECK(express.Exec && express.MainProc);
    express.Exec->SetStepLimit(kFuzzStepLimit);
    Variant result;
    try {
        express.Execute(result);
        (void)Utf8ToCp1251(result.ToText());
    } catch (const Exception& e) {
        (void)Utf8ToCp1251(e.Message());
    }
    return 0;
}
