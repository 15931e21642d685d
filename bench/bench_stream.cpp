// Value streams and archive rows: an archive stream of 1,000,000 points written and read, and
// 100,000 rows of one sensor exported to and imported from SQLite and PostgreSQL, each beside an
// anchor measured in the same run (a plain file copy of the same bytes; the sqlite3 shell's
// .import; PostgreSQL's COPY). The database figures printed at the end are medians of paired
// runs. PostgreSQL needs KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and KELVO_PG_DB
// (./kelvo.sh bench starts a private server).
#include "fakes/TreeFixture.h"
#include "model/log/Log.h"
#include "model/database/ArchiveDatabase.h"
#include "model/database/RowProgress.h"
#include "model/database/TreeRows.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <map>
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

QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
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

// Seconds of every run, by what was timed, for the medians printed at the end.
std::map<std::string, std::vector<double>> g_seconds;

constexpr const char* kSqliteAnchor = "sqlite3 .import";
constexpr const char* kPostgresAnchor = "PostgreSQL COPY";

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString RowsCsv() {
    const QString path = TempDir().filePath("rows.csv");
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        for (int p = 0; p < kRows; ++p) {
            file.write(QStringLiteral("1,1,1,1,%1,%2\n")
                           .arg(45000.0 + p / 96.0, 0, 'g', 17)
                           .arg(15.0 + (p % 200) * 0.0625, 0, 'g', 17)
                           .toLatin1());
        }
    }
    return path;
}

// Where the rows of one run go: a fresh SQLite file, or the PostgreSQL test server.
struct Target {
    bool postgres = false;
    QString sqliteFile;
    std::string connection; // empty: no PostgreSQL server
};

Target MakeTarget(bool postgres) {
    Target target;
    target.postgres = postgres;
    if (postgres) {
        const QByteArray host = qgetenv("KELVO_PG_HOST");
        if (!host.isEmpty()) {
            target.connection = "driver=postgresql;host=" + host.toStdString() +
                                ";port=" + qgetenv("KELVO_PG_PORT").toStdString() +
                                ";user=" + qgetenv("KELVO_PG_USER").toStdString() +
                                ";dbname=" + qgetenv("KELVO_PG_DB").toStdString();
        }
    } else {
        static int files = 0;
        target.sqliteFile = TempDir().filePath(QStringLiteral("run%1.db").arg(++files));
        CreateSqliteDatabase(target.sqliteFile);
        target.connection = "driver=sqlite;database=" + target.sqliteFile.toStdString();
    }
    return target;
}

std::string FreshTable(const Target& target) {
    static int tables = 0;
    static const std::string pid = std::to_string(QCoreApplication::applicationPid());
    const std::string table = "archive " + pid + " " + std::to_string(++tables);
    ArchiveDatabase db(target.connection);
    db.CreateArchiveTable(table);
    return table;
}

// The tables of a finished run go, so that every run starts from the same database.
void DropTables(const Target& target, std::initializer_list<std::string> tables) {
    if (target.postgres) {
        ArchiveDatabase db(target.connection);
        for (const std::string& table : tables) {
            db.Exec(QStringLiteral("DROP TABLE %1").arg(db.Quote(table)));
        }
    } else {
        QFile::remove(target.sqliteFile);
    }
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The anchor into `table`: the sqlite3 shell's .import or psql's \copy of the same rows as CSV.
// Seconds, or 0 with `error` set.
double TimeAnchor(const Target& target, const std::string& table, std::string& error) {
    const QString csv = RowsCsv();
    const QString name = QString::fromStdString(table);
    QProcess process;
    const auto start = std::chrono::steady_clock::now();
    if (target.postgres) {
        process.start("psql", {"-q", "-h", qgetenv("KELVO_PG_HOST"), "-p", qgetenv("KELVO_PG_PORT"),
                               "-U", qgetenv("KELVO_PG_USER"), "-d", qgetenv("KELVO_PG_DB"), "-c",
                               QStringLiteral("\\copy \"%1\" FROM '%2' CSV").arg(name, csv)});
    } else {
        process.start("sqlite3", {target.sqliteFile, ".mode csv",
                                  QStringLiteral(".import '%1' '%2'").arg(csv, name)});
    }
    // A program that cannot start also "finishes" with exit code 0: check how it ended.
    const bool finished = process.waitForFinished(-1);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QByteArray text = process.readAllStandardError();
        error = text.isEmpty() ? process.errorString().toStdString() : text.toStdString();
        return 0.0;
    }
    return seconds;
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
    if (target.connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    Tree tree = MakeTree(1, kRows);
    TSiloBin* bins[] = {tree.siloBin};
    const std::string name = postgres ? "export to PostgreSQL" : "export to SQLite";
    const char* anchor = postgres ? kPostgresAnchor : kSqliteAnchor;
    for (auto _ : state) {
        const std::string ours = FreshTable(target);
        const std::string theirs = FreshTable(target);
        std::string error;
        double ourSeconds = 0.0;
        double anchorSeconds = 0.0;
        if (g_seconds[name].size() % 2 == 0) {
            ourSeconds = TimeExport(target, bins, ours);
            anchorSeconds = TimeAnchor(target, theirs, error);
        } else {
            anchorSeconds = TimeAnchor(target, theirs, error);
            ourSeconds = TimeExport(target, bins, ours);
        }
        DropTables(target, {ours, theirs});
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        ReportRun(state, name, ourSeconds);
        g_seconds[anchor].push_back(anchorSeconds);
        state.counters["anchor_rows_per_s"] = double(kRows) / anchorSeconds;
    }
}

// One run: our import of a table filled beforehand; set beside the anchor's runs of the export.
void BM_Import(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (target.connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    Tree tree = MakeTree(1, kRows);
    TSiloBin* bins[] = {tree.siloBin};
    const std::string table = FreshTable(target);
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
    SetLogSink([](const std::string& text, int kind) {
        if (kind == lkError) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const std::pair<const char*, const char*> pairs[] = {
        {"export to SQLite", kSqliteAnchor},
        {"import from SQLite", kSqliteAnchor},
        {"export to PostgreSQL", kPostgresAnchor},
        {"import from PostgreSQL", kPostgresAnchor},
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
