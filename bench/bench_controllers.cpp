// The controllers dialog's K search for the typed values that find no fraction within 9×10⁻⁵
// (-1, 40000.3, above 65534) and so try every numerator, and for 3.1416, which stops at 355/113
// (goal: each under 5 ms, the field's wait cursor barely showing).
#include "ui/dialogs/ControllerRules.h"

#include <benchmark/benchmark.h>

namespace {

void KSearch(benchmark::State& state, double k) {
    for (auto _ : state) {
        KFraction fraction = FindKFraction(k);
        benchmark::DoNotOptimize(fraction);
    }
}
BENCHMARK_CAPTURE(KSearch, minus_one, -1.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KSearch, k_40000_3, 40000.3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KSearch, k_70000, 70000.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(KSearch, k_3_1416, 3.1416)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
