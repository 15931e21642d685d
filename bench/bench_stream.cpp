// Value streams and archive rows: an archive stream of 1,000,000 points written and read, and
// 100,000 rows of one sensor exported to and imported from SQLite and PostgreSQL, each beside an
// anchor measured in the same run (a plain file copy of the same bytes; the sqlite3 shell's
// .import; PostgreSQL's COPY). The database figures printed at the end are medians of paired
// runs. PostgreSQL needs KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and KELVO_PG_DB
// (./kelvo.sh bench starts a private server).
#include "bench/BenchDatabase.h"
#include "fakes/TreeFixture.h"
#include "model/database/RowProgress.h"
#include "model/database/TreeRows.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int kStreamPoints = 1000000;
constexpr int kRows = 100000;

// 100 sensors of 10,000 points, or one sensor of 100,000 rows for the database; the rules
// average nothing.
struct Tree {
    std::unique_ptr<SiloBinTree> root;
    TSiloBin* siloBin = nullptr;
    ReadingRules rules = DefaultRules();
};

Tree MakeTree(int sensors, int pointsEach) {
    const int cables = (sensors + 5) / 6;
    BlockInSiloBin blocks;
    for (int b = 0; b < (cables + 11) / 12; ++b) {
        blocks.push_back(std::uint8_t(b));
    }
    Tree tree;
    tree.root = std::make_unique<SiloBinTree>(
        TreeShape({blocks}, std::min(cables, 12), std::min(sensors, 6)));
    tree.siloBin = &tree.root->GetSiloBin(0);
    int filled = 0;
    for (int i = 0; i < tree.siloBin->DevCount() && filled < sensors; ++i) {
        TDev& dev = tree.siloBin->GetDev(i);
        for (int j = 0; j < dev.TITCount() && filled < sensors; ++j, ++filled) {
            std::vector<ArchPoint> points(static_cast<std::size_t>(pointsEach) + 0);
            for (int p = 0; p < pointsEach; ++p) {
                points[std::size_t(p)] = {15.0 + (p % 200) * 0.0625, 45000.0 + p / 96.0};
            }
            dev.GetTIT(j)->LoadArch(std::move(points), tree.rules);
        }
    }
    return tree;
}

QByteArray StreamBytes(const TSiloBin& siloBin) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TypedWriter writer(buffer);
    SaveArchive(siloBin, writer);
    writer.Flush();
    return bytes;
}

// --- archive stream --------------------------------------------------------------------------

void BM_AnchorFileWrite(benchmark::State& state) {
    const Tree tree = MakeTree(100, kStreamPoints / 100);
    const QByteArray bytes = StreamBytes(*tree.siloBin);
    const QString path = TempDir().filePath("anchor.dat");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        file.close();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

void BM_ArchiveStreamWrite(benchmark::State& state) {
    const Tree tree = MakeTree(100, kStreamPoints / 100);
    const QString path = TempDir().filePath("archive.dat");
    qint64 size = 0;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        TypedWriter writer(file);
        SaveArchive(*tree.siloBin, writer);
        writer.Flush();
        size = file.size();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
    state.counters["points"] = kStreamPoints;
}

void BM_AnchorFileRead(benchmark::State& state) {
    const Tree tree = MakeTree(100, kStreamPoints / 100);
    const QByteArray bytes = StreamBytes(*tree.siloBin);
    const QString path = TempDir().filePath("anchor.dat");
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    out.close();
    QByteArray into(bytes.size(), Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.read(into.data(), into.size()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes.size());
}

void BM_ArchiveStreamRead(benchmark::State& state) {
    Tree tree = MakeTree(100, kStreamPoints / 100);
    const QString path = TempDir().filePath("archive.dat");
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(StreamBytes(*tree.siloBin));
    }
    qint64 size = QFile(path).size();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        TypedReader reader(file);
        LoadArchive(*tree.siloBin, reader, tree.rules);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
    state.counters["points"] = kStreamPoints;
}

// --- database rows -----------------------------------------------------------------------------
//
// Every run times our side and its anchor back to back, into fresh tables made before the clock
// starts, the order alternating from run to run; the figures are medians over the runs. Timed
// are whole jobs: our export opens its connection as the anchor starts its program and connects.
// A machine busy with other work slows single runs, and the median leaves them out; a mean of a
// few runs, or an anchor timed in a block of its own before our side, let one stall or a change of
// load between the blocks move the ratio by half.

constexpr int kRuns = 15;
constexpr const char* kTablePrefix = "archive";

QString RowsCsv() {
    const QString path = TempDir().filePath("rows.csv");
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        for (int p = 0; p < kRows; ++p) {
            file.write(CsvRow(1, 1, 1, 1, 45000.0 + p / 96.0, 15.0 + (p % 200) * 0.0625));
        }
    }
    return path;
}

// The tables of a finished run go, so that every run starts from the same database.
void DropTables(const Target& target, std::initializer_list<std::string> tables) {
    if (target.postgres) {
        for (const std::string& table : tables) {
            DropTable(target, table);
        }
    } else {
        QFile::remove(target.sqliteFile);
    }
}

double TimeExport(const Target& target, std::span<TSiloBin* const> bins, const std::string& table) {
    RowProgress progress([](std::int64_t) {});
    const auto start = std::chrono::steady_clock::now();
    ExportArchive(bins, target.connection, table, progress);
    return Seconds(std::chrono::steady_clock::now() - start);
}

void ReportRun(benchmark::State& state, const std::string& name, double seconds) {
    state.SetIterationTime(seconds);
    g_seconds[name].push_back(seconds);
    state.counters["rows_per_s"] = double(kRows) / seconds;
}

// One run: our export and the anchor, each into a table of its own.
void BM_Export(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (SkippedWithoutServer(state, target)) {
        return;
    }
    Tree tree = MakeTree(1, kRows);
    TSiloBin* bins[] = {tree.siloBin};
    const std::string name = postgres ? "export to PostgreSQL" : "export to SQLite";
    for (auto _ : state) {
        const std::string ours = FreshTable(target, kTablePrefix);
        const std::string theirs = FreshTable(target, kTablePrefix);
        std::string error;
        const PairedSeconds seconds = TimeInTurns(
            g_seconds[name].size(), [&] { return TimeExport(target, bins, ours); },
            [&] { return TimeAnchor(target, RowsCsv(), theirs, error); });
        DropTables(target, {ours, theirs});
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        ReportRun(state, name, seconds.ours);
        g_seconds[AnchorName(postgres)].push_back(seconds.anchor);
        state.counters["anchor_rows_per_s"] = double(kRows) / seconds.anchor;
    }
}

// One run: our import of a table filled beforehand; set beside the anchor's runs of the export.
void BM_Import(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (SkippedWithoutServer(state, target)) {
        return;
    }
    Tree tree = MakeTree(1, kRows);
    TSiloBin* bins[] = {tree.siloBin};
    const std::string table = FreshTable(target, kTablePrefix);
    TimeExport(target, bins, table);
    for (auto _ : state) {
        RowProgress progress([](std::int64_t) {});
        const auto start = std::chrono::steady_clock::now();
        ImportArchive(bins, target.connection, table, progress, tree.rules);
        ReportRun(state, postgres ? "import from PostgreSQL" : "import from SQLite",
                  Seconds(std::chrono::steady_clock::now() - start));
    }
    DropTables(target, {table});
}

} // namespace

BENCHMARK(BM_AnchorFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamRead)->Unit(benchmark::kMillisecond);
// One iteration a repetition, so that the median aggregate is the median of the runs.
BENCHMARK_CAPTURE(BM_Export, sqlite, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, sqlite, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, postgresql, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, postgresql, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // Qt SQL wants an application object for its drivers
    PrintErrorLogs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::pair<const char*, const char*> pairs[] = {
        {"export to SQLite", AnchorName(false)},
        {"import from SQLite", AnchorName(false)},
        {"export to PostgreSQL", AnchorName(true)},
        {"import from PostgreSQL", AnchorName(true)},
    };
    for (const auto& [ours, anchor] : pairs) {
        const double a = Median(g_seconds[anchor]);
        const double o = Median(g_seconds[ours]);
        if (a > 0 && o > 0) {
            std::printf("%-22s %9.0f rows/s = %5.1f %% of %s (%.0f rows/s), medians of %zu runs\n",
                        ours, kRows / o, 100.0 * a / o, anchor, kRows / a, g_seconds[ours].size());
        }
    }
    return 0;
}
