// The refresh after a poll that reads a break (U1 = U2: 64535 on every sensor of the marked
// cable) while the chart shows a history of a few degrees: the real polling window against the
// controller simulator, then the main window's refresh. Goal: the refresh well under a second,
// memory flat ("max_rss_mb" stays where the first run left it).
#include "bench/BenchWindow.h"
#include "model/tree/TTIT.h"
#include "ui/BreakReading.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

namespace {

class BreakMain : public ScriptedMain {
public:
    BreakMain() {
        BreakReading::UseSettings();
        ApplyHardConfig();
        line = std::make_unique<BreakReading>(*this);
        resize(900, 700);
        show();
        QCoreApplication::processEvents();
    }
    ~BreakMain() override { line.reset(); }

    std::unique_ptr<BreakReading> line;
};

SharedWindow<BreakMain> g_window;

double MaxRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// "Полный обмен": the polling window's run (pauses 0) and the refresh.
void BM_BreakPollAndRefresh(benchmark::State& state) {
    BreakMain& window = g_window.Get();
    for (auto _ : state) {
        state.PauseTiming();
        window.line->ShowSmallRange();
        state.ResumeTiming();
        window.line->Poll();
        if (window.line->Cable().GetTIT(0)->Value() != BreakReading::kBreakValue)
            state.SkipWithError("the poll did not read the break");
    }
    state.counters["max_rss_mb"] = MaxRssMb();
}
BENCHMARK(BM_BreakPollAndRefresh)->Unit(benchmark::kMillisecond);

// The refresh alone, from the state a poll leaves: the chart still on the small range, the
// sensors holding the break's point.
void BM_BreakRefresh(benchmark::State& state) {
    BreakMain& window = g_window.Get();
    const ReadingRules rules = ReadingRulesOf(Params);
    const TDateTime day = EncodeDateTime(2026, 12, 3, 10, 0, 0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        window.line->ShowSmallRange();
        for (int i = 0; i < BreakReading::kSensors; ++i) {
            TTIT& tit = *window.line->Cable().GetTIT(i);
            tit.AddValue(true, BreakReading::kBreakValue, day, rules);
            tit.AddArchPoint(day, rules);
        }
        state.ResumeTiming();
        window.AfterExchange();
    }
    state.counters["max_rss_mb"] = MaxRssMb();
}
BENCHMARK(BM_BreakRefresh)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, g_window);
}
