// The poll-time list on a large elevator: 32 silo bodies on 256 local blocks, 12 cables of 6
// sensors (18,432 sensors), a year at four polls a day (1,460 points a sensor), the shown silo
// body on 12 blocks (1.26 million averaged points). Goals: the list's rebuild for the shown silo
// body under 100 ms; a time applied to every sensor under 20 ms with the rate check off; the
// refresh after a poll with all 144 cables of the shown silo body marked under 2 s.
#include "bench/BenchWindow.h"
#include "fakes/LargeElevator.h"
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/FMain.h"
#include "ui/UiFixture.h"
#include "ui/models/PollTimeList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kShownBlocks = 12;

// Silo body 1 on blocks 0..11; the other 244 blocks shared by the other 31 silo bodies.
HardConfig Shape() {
    HardConfig hard = ElevatorShape(kLargeElevator);
    hard.BlocksInSiloBins.clear();
    BlockInSiloBin first;
    for (int b = 0; b < kShownBlocks; ++b)
        first.push_back(std::uint8_t(b));
    hard.BlocksInSiloBins.push_back(first);
    int next = kShownBlocks;
    for (int s = 1; s < kLargeElevator.SiloBins; ++s) {
        const int count = (256 - next) / (kLargeElevator.SiloBins - s);
        BlockInSiloBin blocks;
        for (int b = 0; b < count; ++b)
            blocks.push_back(std::uint8_t(next++));
        hard.BlocksInSiloBins.push_back(blocks);
    }
    hard.AirBlock = hard.AirCable = hard.AirSensor = -1;
    return hard;
}

class SensorsMain : public TfmMain {
public:
    SensorsMain() : TfmMain({QStringLiteral("kelvo")}, std::make_unique<ScriptedPrompts>()) {
        Params.SetDefaults();
        Params.Hard = Shape();
        ApplyHardConfig();
        FillElevator(SiloBins(), kLargeElevator, ReadingRulesOf(Params));
    }
    std::vector<const TDev*> ShownWalk() {
        std::vector<const TDev*> devs;
        const TSiloBin& bin = SiloBins().GetSiloBin(0);
        for (int c = 0; c < kLargeElevator.CablesPerBlock; ++c)
            for (int r = 0; r < kShownBlocks; ++r)
                devs.push_back(&bin.GetDevAt(r, c));
        return devs;
    }
};

SharedWindow<SensorsMain> g_window;

SensorsMain& Window() {
    return g_window.Get();
}

void BM_RebuildPollTimes(benchmark::State& state) {
    SensorsMain& window = Window();
    const std::vector<const TDev*> walk = window.ShownWalk();
    for (auto _ : state) {
        const std::vector<PollTimeEntry> entries = BuildPollTimes(walk);
        benchmark::DoNotOptimize(entries.data());
        if (entries.size() != std::size_t(kLargeElevator.PointsPerSensor()))
            state.SkipWithError("wrong number of entries");
    }
}
BENCHMARK(BM_RebuildPollTimes)->Unit(benchmark::kMillisecond);

// Arg 0: the rate check off; 1: on (the rate trace goes to a writer that drops it).
void BM_ApplyPollTime(benchmark::State& state) {
    SensorsMain& window = Window();
    Params.UseCheckSpeed = state.range(0) != 0;
    SetSpeedTraceWriterForTesting([](const std::string& line) { benchmark::DoNotOptimize(line); });
    const ReadingRules rules = ReadingRulesOf(Params);
    int poll = 0;
    for (auto _ : state) {
        const TDateTime time =
            kElevatorFirstPoll + (poll++ % kLargeElevator.PointsPerSensor()) * 0.25;
        ApplyPollTime(window.SiloBins(), time, rules);
    }
    SetSpeedTraceWriterForTesting({});
    Params.UseCheckSpeed = false;
}
BENCHMARK(BM_ApplyPollTime)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AfterExchangeAllMarked(benchmark::State& state) {
    SensorsMain& window = Window();
    const TSiloBin& bin = window.SiloBins().GetSiloBin(0);
    for (int d = 0; d < bin.DevCount(); ++d)
        bin.GetDev(d).SetSelected(true);
    for (auto _ : state)
        window.AfterExchange();
}
BENCHMARK(BM_AfterExchangeAllMarked)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, g_window);
}
