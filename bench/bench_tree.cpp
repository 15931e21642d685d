// The sensor archive under the load of an elevator with years of polls: adding a poll's point,
// rebuilding the averaged points, the mean of a measurement, and the memory a point costs.
#include "fakes/TreeFixture.h"
#include "model/log/Log.h"
#include "model/tree/Temperature.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

constexpr TDateTime kStart = 45301.0;    // 2024-01-10
constexpr double kPollStep = 1.0 / 24.0; // a poll an hour

// One silo body, one cable, one sensor: a sensor needs its owners.
struct OneSensor {
    SiloBinTree tree{TreeShape({{0}}, 1, 1)};
    TTIT* tit = tree.GetSiloBin(0).GetDev(0).GetTIT(0);
    ReadingRules rules = DefaultRules();

    explicit OneSensor(int avgPeriod) { rules.AvgPeriod = avgPeriod; }
};

std::vector<ArchPoint> Polls(int count) {
    std::vector<ArchPoint> points;
    points.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        points.push_back(ArchPoint{10.0 + (i % 17) * 0.25, kStart + i * kPollStep});
    }
    return points;
}

// A poll's point added to a sensor that holds 10,000 and more: every iteration is the next poll,
// so the archive grows as it does in a running program.
void BM_AddArchPoint(benchmark::State& state) {
    OneSensor s(int(state.range(0)));
    s.tit->LoadArch(Polls(10000), s.rules);
    int next = 10000;
    for (auto _ : state) {
        s.tit->ClearValues();
        s.tit->AddValue(true, 12.0, 0.0, s.rules);
        s.tit->AddArchPoint(kStart + next++ * kPollStep, s.rules);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["points_at_end"] = next;
}
BENCHMARK(BM_AddArchPoint)->Arg(0)->Arg(60)->ArgName("AvgPeriod");

// A poll's point that lands in the middle of the archive (a poll with a wrong clock).
void BM_AddArchPointMiddle(benchmark::State& state) {
    OneSensor s(int(state.range(0)));
    s.tit->LoadArch(Polls(10000), s.rules);
    double t = kStart + 5000.5 * kPollStep;
    for (auto _ : state) {
        s.tit->ClearValues();
        s.tit->AddValue(true, 12.0, 0.0, s.rules);
        s.tit->AddArchPoint(t, s.rules); // the same time again replaces the point
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddArchPointMiddle)->Arg(0)->Arg(60)->ArgName("AvgPeriod");

void BM_Recalc(benchmark::State& state) {
    OneSensor s(int(state.range(0)));
    s.tit->LoadArch(Polls(10000), s.rules);
    for (auto _ : state) {
        s.tit->Recalc(s.rules);
        benchmark::DoNotOptimize(s.tit->AvgCount());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Recalc)->Arg(0)->Arg(60)->ArgName("AvgPeriod");

void BM_Mean(benchmark::State& state) {
    std::vector<double> values;
    for (int i = 0; i < state.range(0); ++i) {
        values.push_back(20.0 + (i % 3) * 0.4 + (i == 4 ? 9.0 : 0.0));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(OutlierResistantMean(values));
    }
}
BENCHMARK(BM_Mean)->DenseRange(1, 10);

// Memory of the archive: 200 sensors, each filled poll by poll with 10,000 points (as a running
// program fills it) and averaged over an hour and not (copies). Counted two ways: the capacity
// of the two point lists, and what the heap handed out (malloc's own overhead included).
void BM_MemoryPerPoint(benchmark::State& state) {
    constexpr int kSensors = 200;
    constexpr int kPoints = 10000;
    const HardConfig shape =
        TreeShape({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}, 12, 1);
    ReadingRules rules = DefaultRules();
    rules.AvgPeriod = int(state.range(0));
    SetLogSink([](const std::string&, int) {});
    double capacityPerPoint = 0.0;
    double heapPerPoint = 0.0;
    for (auto _ : state) {
        const SiloBinTree tree(shape);
        const TSiloBin& bin = tree.GetSiloBin(0);
        const std::size_t before = mallinfo2().uordblks;
        std::size_t capacity = 0;
        for (int d = 0; d < kSensors; ++d) {
            TTIT& tit = *bin.GetDev(d).GetTIT(0);
            for (int i = 0; i < kPoints; ++i) {
                tit.ClearValues();
                tit.AddValue(true, 12.0, 0.0, rules);
                tit.AddArchPoint(kStart + i * kPollStep, rules);
            }
            tit.ClearValues();
            capacity += tit.ArchiveCapacityBytes();
        }
        const std::size_t after = mallinfo2().uordblks;
        capacityPerPoint = double(capacity) / (kSensors * double(kPoints));
        heapPerPoint = double(after - before) / (kSensors * double(kPoints));
    }
    state.counters["capacity_bytes_per_point"] = capacityPerPoint;
    state.counters["heap_bytes_per_point"] = heapPerPoint;
}
BENCHMARK(BM_MemoryPerPoint)
    ->Arg(0)
    ->Arg(60)
    ->ArgName("AvgPeriod")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
