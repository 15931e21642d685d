// The archive export and import commands end to end: the main window's command, its progress
// window (offscreen, shown modally) and the worker, on 100,000 rows of 100 sensors, beside the
// databases' own loaders run on the same rows in the same run (the sqlite3 shell's .import,
// PostgreSQL's COPY through psql). The ratios printed at the end are medians of paired runs.
// The import's staging is measured too: the most memory the import holds beyond what the model
// holds before or after it, in bytes per row, counted over every operator new of the process.
// PostgreSQL needs KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and KELVO_PG_DB (./kelvo.sh bench
// starts a private server).
#include "bench/BenchDatabase.h"
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "ui/FMain.h"
#include "ui/UiFixture.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// --- live bytes of operator new ----------------------------------------------------------------

namespace {
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<bool> g_trackPeak{false};

void Counted(void* p) {
    const std::int64_t live =
        g_live.fetch_add(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed) +
        std::int64_t(malloc_usable_size(p));
    if (g_trackPeak.load(std::memory_order_relaxed)) {
        std::int64_t peak = g_peak.load(std::memory_order_relaxed);
        while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
        }
    }
}
} // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    Counted(p);
    return p;
}

void operator delete(void* p) noexcept {
    if (p != nullptr) {
        g_live.fetch_sub(std::int64_t(malloc_usable_size(p)), std::memory_order_relaxed);
        std::free(p);
    }
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

namespace {

constexpr int kSensors = 100; // 2 blocks x 10 cables x 5 sensors
constexpr int kPointsEach = 1000;
constexpr int kRows = kSensors * kPointsEach;
constexpr int kRuns = 9;

constexpr const char* kTablePrefix = "export bench";

class BenchMain : public TfmMain {
public:
    BenchMain() : TfmMain({QStringLiteral("kelvo")}, std::make_unique<ScriptedPrompts>()) {
        SiloBins().Rebuild(TreeShape({{0, 1}}, 10, 5));
    }
    using TfmMain::acExportExecute;
    // The progress window as the operator sees it: modal until the worker's end closes it.
    void QueueProgressWindow() {
        static_cast<ScriptedPrompts&>(prompts()).dialogs.push_back(
            [](QDialog& dialog) { return dialog.exec(); });
    }
    void Fill() {
        const ReadingRules rules = DefaultRules();
        int sensor = 0;
        for (TSiloBin* siloBin : SiloBins())
            for (int i = 0; i < siloBin->DevCount(); ++i)
                for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j, ++sensor) {
                    std::vector<ArchPoint> points(kPointsEach);
                    for (int p = 0; p < kPointsEach; ++p)
                        points[std::size_t(p)] = {15.0 + (p % 200) * 0.0625 + sensor,
                                                  45000.0 + p / 96.0};
                    siloBin->GetDev(i).GetTIT(j)->LoadArch(std::move(points), rules);
                }
    }

protected:
    void ReselectCurrentCell() override {}
};

// The same rows as CSV, in the table's column order.
QString RowsCsv(BenchMain& window) {
    const QString path = TempDir().filePath("rows.csv");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (TSiloBin* siloBin : window.SiloBins())
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            const TDev& dev = siloBin->GetDev(i);
            for (int j = 0; j < dev.TITCount(); ++j)
                for (const ArchPoint& point : dev.GetTIT(j)->Arch())
                    file.write(CsvRow(siloBin->No(), dev.Block() + 1, dev.Cable() + 1, j + 1,
                                      point.Time, point.Value));
        }
    return path;
}

// One run: the export command into a fresh table, and the anchor into another, in turns first.
void BM_ExportCommand(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (SkippedWithoutServer(state, target))
        return;
    BenchMain window;
    window.Fill();
    const QString csv = RowsCsv(window);
    const std::string name = postgres ? "export to PostgreSQL" : "export to SQLite";
    for (auto _ : state) {
        const std::string ours = FreshTable(target, kTablePrefix);
        const std::string theirs = FreshTable(target, kTablePrefix);
        Params.DBConnection = target.connection;
        Params.DBTable = ours;
        std::string error;
        const auto runOurs = [&] {
            window.QueueProgressWindow();
            const auto start = std::chrono::steady_clock::now();
            window.acExportExecute();
            return Seconds(std::chrono::steady_clock::now() - start);
        };
        const PairedSeconds seconds = TimeInTurns(g_seconds[name].size(), runOurs, [&] {
            return TimeAnchor(target, csv, theirs, error);
        });
        DropTable(target, ours);
        DropTable(target, theirs);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(seconds.ours);
        g_seconds[name].push_back(seconds.ours);
        g_seconds[AnchorName(postgres)].push_back(seconds.anchor);
        state.counters["rows_per_s"] = kRows / seconds.ours;
    }
}

// One run: the import command from a table that the export filled.
void BM_ImportCommand(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (SkippedWithoutServer(state, target))
        return;
    BenchMain window;
    window.Fill();
    Params.DBConnection = target.connection;
    Params.DBTable = FreshTable(target, kTablePrefix);
    window.QueueProgressWindow();
    window.acExportExecute();
    const std::string name = postgres ? "import from PostgreSQL" : "import from SQLite";
    for (auto _ : state) {
        window.QueueProgressWindow();
        const auto start = std::chrono::steady_clock::now();
        window.acImportExecute();
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(seconds);
        g_seconds[name].push_back(seconds);
        state.counters["rows_per_s"] = kRows / seconds;
    }
    // The staging's peak, once, outside the timed runs.
    window.QueueProgressWindow();
    const std::int64_t before = g_live.load();
    g_peak.store(before);
    g_trackPeak.store(true);
    window.acImportExecute();
    g_trackPeak.store(false);
    const std::int64_t after = g_live.load();
    state.counters["staging_bytes_per_row"] =
        double(g_peak.load() - std::max(before, after)) / kRows;
    state.counters["peak_above_before_bytes_per_row"] = double(g_peak.load() - before) / kRows;
    DropTable(target, Params.DBTable);
}

} // namespace

BENCHMARK_CAPTURE(BM_ExportCommand, sqlite, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportCommand, sqlite, false)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportCommand, postgresql, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportCommand, postgresql, true)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KELVO_HOME", QFile::encodeName(TempDir().path()));
    QApplication app(argc, argv);
    PrintErrorLogs();
    Params.SetDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    struct Pair {
        const char* ours;
        const char* anchor;
        double goal; // the least share of the anchor's rate
    };
    const Pair pairs[] = {
        {"export to SQLite", AnchorName(false), 0.4},
        {"import from SQLite", AnchorName(false), 0.4},
        {"export to PostgreSQL", AnchorName(true), 0.2},
        {"import from PostgreSQL", AnchorName(true), 0.2},
    };
    for (const Pair& pair : pairs) {
        const double a = Median(g_seconds[pair.anchor]);
        const double o = Median(g_seconds[pair.ours]);
        if (a > 0 && o > 0)
            std::printf("%-22s %9.0f rows/s = %.2f x %s (%.0f rows/s; goal %.1f x), medians\n",
                        pair.ours, kRows / o, a / o, pair.anchor, kRows / a, pair.goal);
    }
    return 0;
}
