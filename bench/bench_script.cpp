// Speed of the calculation procedure as the poll uses it: every reading creates a TPSExpress,
// compiles the procedure text, runs it and destroys it. Goal: at least 50,000 readings per second
// on one core with the built-in default procedure.
#include "model/script/PSExpress.h"

#include "model/base/KelvoError.h"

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

// The worst procedures: each would run for hours or take all memory without the limits of the
// engine; each must end with its run-time error within about a second. One iteration is one
// reading; the label is the error it ended with.
void WorstProcedure(benchmark::State& state, const std::string& text) {
    std::string error = "no error";
    for (auto _ : state) {
        try {
            Reading(300, text);
        } catch (const Exception& e) {
            error = e.Message();
        }
    }
    state.SetLabel(error);
}

// Declares a global text g and a procedure MakeBig that makes it 1 MiB long (the longest
// allowed) by doubling. It follows the body of main, as the routines of a procedure do.
std::string WithBigText(const std::string& main) {
    return main + "\r\nvar g: string;\r\nprocedure MakeBig;\r\nbegin\r\n g := '0';\r\n"
                  " while Length(g) < 1048576 do g := g + g;\r\nend;";
}

// A loop over one statement of 5,000 operators.
std::string LongExpressionLoop() {
    std::string sum = "U1";
    for (int i = 0; i < 5000; ++i) {
        sum += " + U1";
    }
    return "begin while true do result := " + sum + " end;";
}

// A loop over a lookup of 1,000 "else if" arms that all fail.
std::string ElseIfChainLoop() {
    std::string chain = "if U1 = 0 then result := 0";
    for (int i = 1; i < 1000; ++i) {
        chain += " else if U1 = " + std::to_string(i) + " then result := " + std::to_string(i);
    }
    return "begin while true do " + chain + " end;";
}

// The same as a case of 1,000 labels.
std::string CaseLabelLoop() {
    std::string arms;
    for (int i = 0; i < 1000; ++i) {
        arms += std::to_string(i) + ": result := " + std::to_string(i) + ";\r\n";
    }
    return "begin while true do case U1 of\r\n" + arms + "end end;";
}

// Calls of a routine with 5,000 local variables.
std::string LargeFrameLoop() {
    std::string locals = "v0";
    for (int i = 1; i < 5000; ++i) {
        locals += ", v" + std::to_string(i);
    }
    return "begin while true do result := f end;\r\nfunction f: integer; var " + locals +
           ": integer; begin result := 1 end;";
}

BENCHMARK_CAPTURE(WorstProcedure, EmptyLoop, std::string("begin while true do ; result := 0 end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, DeepLoops,
                  std::string("var i, j, k: integer; begin for i := 0 to MaxInt do for j := 0 to "
                              "MaxInt do for k := 0 to MaxInt do result := i + j * k end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, TextAppend,
                  std::string("var s: string; begin while true do s := s + 'x'; result := s end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, TextDoubling,
                  std::string("var s: string; begin s := 'x'; while true do s := s + s + 'x'; "
                              "result := s end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigTextCopies,
                  WithBigText("var t: string; begin MakeBig; while true do t := g; result := t "
                              "end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigTextCompare,
                  WithBigText("var t: string; begin MakeBig; t := g; while g = t do ; result := "
                              "0 end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigTextToNumber,
                  WithBigText("begin MakeBig; while true do result := StrToFloat(g) end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigVariantCondition,
                  WithBigText("var v: variant; begin MakeBig; v := g; while v = 0 do ; result "
                              ":= 0 end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigTextHostCalls,
                  WithBigText("begin MakeBig; while true do result := Str(g) end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigDateFormat,
                  std::string("var f: string; begin f := 'dddddd yyyy mmmm '; while Length(f) < "
                              "500000 do f := f + f; while true do result := FormatDateTime(f, "
                              "45000) end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, BigTextOrdLength,
                  WithBigText("var v: variant; begin MakeBig; v := g; while true do result := "
                              "Ord(v) + Length(g) end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, MemoryInRecursion,
                  WithBigText("begin MakeBig; result := f(0) end;\r\nfunction f(n: integer): "
                              "integer; var s: string; begin s := g; result := f(n + 1) end;"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, LongExpressions, LongExpressionLoop())
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, ElseIfChain, ElseIfChainLoop())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, CaseLabels, CaseLabelLoop())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, LargeFrames, LargeFrameLoop())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WorstProcedure, Recursion,
                  std::string("begin result := f(0) end;\r\nfunction f(n: integer): integer; "
                              "begin result := f(n + 1) + 1 end;"))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
