// Value streams and archive rows: an archive stream of 1,000,000 points written and read, and
// 100,000 rows of one sensor exported to and imported from SQLite and PostgreSQL, each beside an
// anchor measured in the same run (a plain file copy of the same bytes; the sqlite3 shell's
// .import; PostgreSQL's COPY). PostgreSQL needs KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and
// KELVO_PG_DB (./kelvo.sh bench starts a private server).
#include "model/Parameters.h"
#include "model/log/Log.h"
#include "model/database/ArchiveDatabase.h"
#include "model/database/RowProgress.h"
#include "model/database/TreeRows.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/TSiloBin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kStreamPoints = 1000000;
constexpr int kRows = 100000;

// 100 sensors of 10,000 points, or one sensor of 100,000 rows for the database.
struct Tree {
    std::unique_ptr<TSiloBin> siloBin;
};

Tree MakeTree(int sensors, int pointsEach) {
    Params.SetDefaults();
    Params.AvgPeriod = 0;
    Params.Hard.SetSiloBinCount(1);
    Params.Hard.BlocksInSiloBins[0].clear();
    const int cables = (sensors + 5) / 6;
    for (int b = 0; b < (cables + 11) / 12; ++b) {
        Params.Hard.BlocksInSiloBins[0].push_back(std::uint8_t(b));
    }
    Params.Hard.SetCablesPerBlock(std::min(cables, 12));
    Params.Hard.SetSensorsPerCable(std::min(sensors, 6));
    Tree tree{std::make_unique<TSiloBin>(1)};
    int filled = 0;
    for (int i = 0; i < tree.siloBin->DevCount() && filled < sensors; ++i) {
        TDev& dev = tree.siloBin->GetDev(i);
        for (int j = 0; j < dev.TITCount() && filled < sensors; ++j, ++filled) {
            std::vector<ArchPoint> points(static_cast<std::size_t>(pointsEach) + 0);
            for (int p = 0; p < pointsEach; ++p) {
                points[std::size_t(p)] = {15.0 + (p % 200) * 0.0625, 45000.0 + p / 96.0};
            }
            dev.GetTIT(j)->LoadArch(std::move(points));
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
        LoadArchive(*tree.siloBin, reader);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
    state.counters["points"] = kStreamPoints;
}

// --- database rows -----------------------------------------------------------------------------

int g_tableCounter = 0;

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

std::string PostgresConnection() {
    const QByteArray host = qgetenv("KELVO_PG_HOST");
    if (host.isEmpty()) {
        return {};
    }
    return "driver=QPSQL;host=" + host.toStdString() +
           ";port=" + qgetenv("KELVO_PG_PORT").toStdString() +
           ";user=" + qgetenv("KELVO_PG_USER").toStdString() +
           ";database=" + qgetenv("KELVO_PG_DB").toStdString();
}

std::string Connection(bool postgres) {
    return postgres ? PostgresConnection()
                    : "driver=QSQLITE;database=" + TempDir().filePath("bench.db").toStdString();
}

std::string FreshTable(const std::string& connection) {
    static const std::string run = std::to_string(QCoreApplication::applicationPid());
    const std::string table = "archive " + run + " " + std::to_string(++g_tableCounter);
    ArchiveDatabase db(connection);
    db.CreateArchiveTable(table);
    return table;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Rows and seconds of every database benchmark, for the comparison printed at the end.
std::map<std::string, std::pair<double, double>> g_rowRates;

void ReportRows(benchmark::State& state, double seconds, const std::string& name) {
    state.SetIterationTime(seconds);
    auto& [rows, total] = g_rowRates[name];
    rows += kRows;
    total += seconds;
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AnchorSqliteImport(benchmark::State& state) {
    const QString csv = RowsCsv();
    const std::string connection = Connection(false);
    for (auto _ : state) {
        const std::string table = FreshTable(connection);
        const auto start = std::chrono::steady_clock::now();
        QProcess shell;
        shell.start("sqlite3",
                    {TempDir().filePath("bench.db"), ".mode csv",
                     QStringLiteral(".import '%1' '%2'").arg(csv, QString::fromStdString(table))});
        shell.waitForFinished(-1);
        ReportRows(state, Seconds(std::chrono::steady_clock::now() - start), "sqlite3 .import");
        if (shell.exitCode() != 0) {
            state.SkipWithError(shell.readAllStandardError().constData());
            break;
        }
    }
}

void BM_AnchorPostgresCopy(benchmark::State& state) {
    const std::string connection = Connection(true);
    if (connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    const QString csv = RowsCsv();
    for (auto _ : state) {
        const std::string table = FreshTable(connection);
        const auto start = std::chrono::steady_clock::now();
        QProcess psql;
        psql.start("psql", {"-q", "-h", qgetenv("KELVO_PG_HOST"), "-p", qgetenv("KELVO_PG_PORT"),
                            "-U", qgetenv("KELVO_PG_USER"), "-d", qgetenv("KELVO_PG_DB"), "-c",
                            QStringLiteral("\\copy \"%1\" FROM '%2' CSV")
                                .arg(QString::fromStdString(table), csv)});
        psql.waitForFinished(-1);
        ReportRows(state, Seconds(std::chrono::steady_clock::now() - start), "PostgreSQL COPY");
        if (psql.exitCode() != 0) {
            state.SkipWithError(psql.readAllStandardError().constData());
            break;
        }
    }
}

void BM_Export(benchmark::State& state, bool postgres) {
    const std::string connection = Connection(postgres);
    if (connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    Tree tree = MakeTree(1, kRows);
    TSiloBin* bins[] = {tree.siloBin.get()};
    for (auto _ : state) {
        const std::string table = FreshTable(connection);
        RowProgress progress([](std::int64_t) {});
        const auto start = std::chrono::steady_clock::now();
        ExportArchive(bins, connection, table, progress);
        ReportRows(state, Seconds(std::chrono::steady_clock::now() - start),
                   postgres ? "export to PostgreSQL" : "export to SQLite");
    }
}

void BM_Import(benchmark::State& state, bool postgres) {
    const std::string connection = Connection(postgres);
    if (connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    Tree tree = MakeTree(1, kRows);
    TSiloBin* bins[] = {tree.siloBin.get()};
    const std::string table = FreshTable(connection);
    {
        RowProgress progress;
        ExportArchive(bins, connection, table, progress);
    }
    for (auto _ : state) {
        RowProgress progress([](std::int64_t) {});
        const auto start = std::chrono::steady_clock::now();
        ImportArchive(bins, connection, table, progress);
        ReportRows(state, Seconds(std::chrono::steady_clock::now() - start),
                   postgres ? "import from PostgreSQL" : "import from SQLite");
    }
}

} // namespace

BENCHMARK(BM_AnchorFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveStreamRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorSqliteImport)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, sqlite, false)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, sqlite, false)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorPostgresCopy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, postgresql, true)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Import, postgresql, true)
    ->UseManualTime()
    ->Iterations(5)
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

    auto rate = [](const std::string& name) {
        const auto found = g_rowRates.find(name);
        return found == g_rowRates.end() || found->second.second <= 0
                   ? 0.0
                   : found->second.first / found->second.second;
    };
    const std::pair<const char*, const char*> pairs[] = {
        {"export to SQLite", "sqlite3 .import"},
        {"import from SQLite", "sqlite3 .import"},
        {"export to PostgreSQL", "PostgreSQL COPY"},
        {"import from PostgreSQL", "PostgreSQL COPY"},
    };
    for (const auto& [ours, anchor] : pairs) {
        const double a = rate(anchor);
        const double o = rate(ours);
        if (a > 0 && o > 0) {
            std::printf("%-22s %9.0f rows/s = %5.1f %% of %s (%.0f rows/s)\n", ours, o,
                        100.0 * o / a, anchor, a);
        }
    }
    return 0;
}
