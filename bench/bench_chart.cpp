// The chart and the error list under an elevator's load: stepping through cables refills six
// lines of 10,000 points with marks and repaints them (goal: under 100 ms); 100,000 error lines
// into the error list's model with its view shown, log writes apart (goal: under 1 s).
#include "fakes/TreeFixture.h"
#include "model/tree/TSiloBin.h"
#include "ui/chart/ChartData.h"
#include "ui/chart/TempChart.h"
#include "ui/grids/LogListDelegate.h"
#include "ui/models/LogListModel.h"

#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr TDateTime kStart = 45301.0;    // 2024-01-10
constexpr double kPollStep = 1.0 / 24.0; // a poll an hour

// One cable of six sensors with `points` hourly points each.
struct SixLines {
    TSiloBin bin{1, TreeShape({{0}}, 1, 6)};

    explicit SixLines(int points) {
        TDev& dev = bin.GetDev(0);
        for (int k = 0; k < 6; ++k) {
            std::vector<ArchPoint> arch;
            arch.reserve(std::size_t(points));
            for (int i = 0; i < points; ++i)
                arch.push_back({15.0 + k + 5.0 * std::sin(i / 50.0), kStart + i * kPollStep});
            dev.GetTIT(k)->LoadArch(std::move(arch), DefaultRules());
        }
    }
    const TDev& Dev() const { return bin.GetDev(0); }
};

// The cable on a chart of 1000 × 600 pixels with marks on every line.
struct MarkedChart : SixLines {
    TempChart chart;
    QImage image{1000, 600, QImage::Format_ARGB32_Premultiplied};

    explicit MarkedChart(int points) : SixLines(points) {
        std::array<SeriesParam, 6> lines{};
        for (int k = 0; k < 6; ++k)
            lines[std::size_t(k)] = {2, 0x00FF00, true, k};
        chart.resize(image.size());
        chart.ApplySettings(0, 0, lines);
    }
};

void FillChartWithMarks(benchmark::State& state) {
    MarkedChart marked(int(state.range(0)));
    for (auto _ : state) {
        marked.chart.Fill(ChartDataOf(marked.Dev(), 6));
        marked.chart.render(&marked.image); // as on screen: the lines thinned to the plot's width
    }
}
BENCHMARK(FillChartWithMarks)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same cable printed: every point drawn, onto a page-sized image.
void PrintChartWithMarks(benchmark::State& state) {
    MarkedChart marked(int(state.range(0)));
    marked.chart.Fill(ChartDataOf(marked.Dev(), 6));
    for (auto _ : state) {
        QPainter painter(&marked.image);
        marked.chart.Render(painter, marked.image.rect());
    }
}
BENCHMARK(PrintChartWithMarks)->Arg(10000)->Unit(benchmark::kMillisecond);

// The series data alone: the copy under the model lock and the time conversion.
void ChartDataOfCable(benchmark::State& state) {
    const SixLines cable(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ChartDataOf(cable.Dev(), 6));
}
BENCHMARK(ChartDataOfCable)->Arg(10000)->Unit(benchmark::kMillisecond);

void ErrorListOf100000Lines(benchmark::State& state) {
    for (auto _ : state) {
        LogListModel model;
        int widest = 0;
        LogListDelegate delegate(widest);
        QListView view;
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(800, 100);
        view.show();
        for (int i = 0; i < 100000; ++i)
            model.Prepend(QStringLiteral("14.12.2026 10:00:00.000 : Ошибка обмена %1").arg(i), 4);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.Count());
    }
}
BENCHMARK(ErrorListOf100000Lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
