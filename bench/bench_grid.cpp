// The cable grid's painting and the switch of the shown silo body: a full repaint of the grid
// into an offscreen image (12 × 12 six-sensor cables, and 64 or 256 blocks of which only the
// visible rows paint), a dragged slider's step over the grid alone (model rebuild, layout,
// selection and repaint), and the same step in the main window on the large elevator with a year of
// polls (tests/fakes/LargeElevator.h), the poll-time list's rebuild and apply, the chart's fill and
// the window's repaint included (goal: under 150 ms).
#include "bench/BenchWindow.h"
#include "fakes/LargeElevator.h"
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/FMain.h"
#include "ui/UiFixture.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/models/CableGridModel.h"

#include <QCoreApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr TDateTime kPollTime = 46369.5;

// Every sensor with a value spread over the colour rules.
void Measure(SiloBinTree& tree) {
    const ReadingRules rules = DefaultRules();
    int n = 0;
    for (TSiloBin* bin : tree)
        for (int d = 0; d < bin->DevCount(); ++d) {
            TDev& dev = bin->GetDev(d);
            dev.SetSiloNo(PackSiloNo(std::to_string(100 + d)));
            for (int i = 0; i < dev.TITCount(); ++i)
                dev.GetTIT(i)->AddValue(true, -40.0 + (n++ % 120), kPollTime, rules);
        }
}

std::vector<int> Blocks(const HardConfig& hard, int index) {
    const BlockInSiloBin& list = hard.SiloBinBlocks(index);
    return std::vector<int>(list.begin(), list.end());
}

// Silo bodies of `blocks` blocks each, 12 cables of 6 sensors, measured.
struct Grid {
    SiloBinTree tree;
    CableGridView view;
    QImage image;

    Grid(int siloBins, int blocks, QSize size)
        : tree(ElevatorShape({siloBins, blocks, 12, 6})), image(size, QImage::Format_RGB32) {
        Measure(tree);
        view.resize(size);
        view.SetSensorsPerCable(6);
        BandColours colours;
        colours.Tmax = 30;
        colours.CheckT1 = 20;
        view.SetBandColours(colours);
        view.SetDrawingEnabled(true);
        Show(0);
    }
    void Show(int index) {
        view.Cables().SetSiloBin(&tree.GetSiloBin(index), Blocks(tree.Hard(), index), 12);
        view.ResizeGrid();
        view.SelectCell(1, 1);
    }
    void Paint() { view.render(&image); }
};

// The grid of the main page at its design size: 12 blocks fill it with 12 rows; 64 and 256 blocks
// scroll, with rows at their least height: 64 blocks show 13 and a half rows, 256 blocks 12 below
// a taller header row. The cost follows the visible rows, not the blocks; the scroll bar comes
// from the program style's cache (ui/ProgramStyle.h).
void BM_RepaintGrid(benchmark::State& state) {
    Grid grid(1, int(state.range(0)), QSize(420, 629));
    for (auto _ : state) {
        grid.Paint();
        benchmark::DoNotOptimize(grid.image.constBits());
    }
    state.SetLabel(std::to_string(state.range(0)) + " blocks");
}
BENCHMARK(BM_RepaintGrid)->Arg(12)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The cells alone, as the grid repaints them after a poll or a switch (the viewport; headers and
// scroll bar stay): the same work for 12 and 256 blocks, since only the visible rows paint.
void BM_RepaintCells(benchmark::State& state) {
    Grid grid(1, int(state.range(0)), QSize(420, 629));
    for (auto _ : state) {
        grid.view.viewport()->render(&grid.image);
        benchmark::DoNotOptimize(grid.image.constBits());
    }
    state.SetLabel(std::to_string(state.range(0)) + " blocks");
}
BENCHMARK(BM_RepaintCells)->Arg(12)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// One step of a dragged slider on 32 silo bodies of 16 blocks: the next silo body is shown and
// painted.
void BM_SwitchSiloBin(benchmark::State& state) {
    Grid grid(32, 16, QSize(420, 629));
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % grid.tree.Count();
        grid.Show(index);
        grid.Paint();
        benchmark::DoNotOptimize(grid.image.constBits());
    }
}
BENCHMARK(BM_SwitchSiloBin)->Unit(benchmark::kMillisecond);

// The main window on the large elevator, built once for every run of the benchmark: 32 silo
// bodies of 8 blocks, 12 cables of 6 sensors, 1,460 polls a sensor.
class LargeMain : public TfmMain {
public:
    LargeMain() : TfmMain({QStringLiteral("kelvo")}, std::make_unique<ScriptedPrompts>()) {
        Params.SetDefaults();
        Params.Hard = ElevatorShape(kLargeElevator);
        ApplyHardConfig();
        FillElevator(SiloBins(), kLargeElevator, ReadingRulesOf(Params));
        resize(811, 842);
        grDT->SetDrawingEnabled(true);
    }
};

SharedWindow<LargeMain> g_large;

LargeMain& LargeWindow() {
    return g_large.Get();
}

// One step of a dragged slider: the next silo body is shown (grid, selection of its first cable,
// sensor grid, chart, poll-time list) and the window painted.
void BM_SwitchSiloBinLargeElevator(benchmark::State& state) {
    LargeMain& window = LargeWindow();
    QImage image(window.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        const int next = window.tbSelSilBin->value() % window.tbSelSilBin->maximum() + 1;
        window.tbSelSilBin->setValue(next);
        QCoreApplication::sendPostedEvents();
        window.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SwitchSiloBinLargeElevator)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWindowBenchmarks(argc, argv, g_large);
}
