// Speed of the calculation procedure as the poll uses it: every reading creates a TPSExpress,
// compiles the procedure text, runs it and destroys it. Goal: at least 50,000 readings per second
// on one core with the built-in default procedure.
#include "model/script/PSExpress.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// One reading as the poll makes it: create, compile, run.
void Reading(int u1, const std::string& text) {
    TPSExpress expr(u1, 200, 10, 1000, 100);
    expr.Compile(text);
    Variant result;
    expr.Execute(result);
    benchmark::DoNotOptimize(result);
}

void BM_DefaultProcedureReading(benchmark::State& state) {
    const std::string text = DefaultProcedureText();
    int u1 = 300;
    for (auto _ : state) {
        Reading(u1, text);
        u1 = u1 == 300 ? 400 : 300;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DefaultProcedureReading);

// The same without the shared compiled tree: a text that changes every time is compiled anew.
void BM_DefaultProcedureCompileEachTime(benchmark::State& state) {
    const std::string base = DefaultProcedureText();
    std::string text = base;
    int n = 0;
    for (auto _ : state) {
        text.resize(base.size());
        text += "\r\n//" + std::to_string(n++);
        Reading(300, text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DefaultProcedureCompileEachTime);

// A loop-heavy procedure: the evaluator's own speed (about 3,000 steps per run).
void BM_LoopProcedure(benchmark::State& state) {
    const std::string text = "var i: integer; s: double;\r\nbegin\r\n for i := 1 to 1000 do\r\n"
                             "  s := s + Sqr(i) / Ri;\r\n result := s;\r\nend;";
    for (auto _ : state) {
        Reading(300, text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopProcedure);

} // namespace

BENCHMARK_MAIN();
