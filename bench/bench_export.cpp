// The archive export and import commands end to end: the main window's command, its progress
// window (offscreen, shown modally) and the worker, on 100,000 rows of 100 sensors, beside the
// databases' own loaders run on the same rows in the same run (the sqlite3 shell's .import,
// PostgreSQL's COPY through psql). The ratios printed at the end are medians of paired runs.
// The import's staging is measured too: the most memory the import holds beyond what the model
// holds before or after it, in bytes per row, counted over every operator new of the process.
// PostgreSQL needs KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and KELVO_PG_DB (./kelvo.sh bench
// starts a private server).
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/database/ArchiveDatabase.h"
#include "model/log/Log.h"
#include "ui/FMain.h"
#include "ui/UiFixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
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

QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
}

std::map<std::string, std::vector<double>> g_seconds;

double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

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
                    file.write(QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                                   .arg(siloBin->No())
                                   .arg(dev.Block() + 1)
                                   .arg(dev.Cable() + 1)
                                   .arg(j + 1)
                                   .arg(point.Time, 0, 'g', 17)
                                   .arg(point.Value, 0, 'g', 17)
                                   .toLatin1());
        }
    return path;
}

struct Target {
    bool postgres = false;
    QString sqliteFile;
    std::string connection; // empty: no PostgreSQL server
};

Target MakeTarget(bool postgres) {
    Target target;
    target.postgres = postgres;
    if (postgres) {
        if (!qgetenv("KELVO_PG_HOST").isEmpty())
            target.connection = "driver=postgresql;host=" + qgetenv("KELVO_PG_HOST").toStdString() +
                                ";port=" + qgetenv("KELVO_PG_PORT").toStdString() +
                                ";user=" + qgetenv("KELVO_PG_USER").toStdString() +
                                ";dbname=" + qgetenv("KELVO_PG_DB").toStdString();
    } else {
        static int files = 0;
        target.sqliteFile = TempDir().filePath(QStringLiteral("export%1.db").arg(++files));
        CreateSqliteDatabase(target.sqliteFile);
        target.connection = "driver=sqlite;database=" + target.sqliteFile.toStdString();
    }
    return target;
}

std::string FreshTable(const Target& target) {
    static int tables = 0;
    const std::string table = "export bench " + std::to_string(QCoreApplication::applicationPid()) +
                              " " + std::to_string(++tables);
    ArchiveDatabase db(target.connection);
    db.CreateArchiveTable(table);
    return table;
}

void DropTable(const Target& target, const std::string& table) {
    ArchiveDatabase db(target.connection);
    db.Exec(QStringLiteral("DROP TABLE %1").arg(db.Quote(table)));
}

// The database's own loader into `table`; seconds, or 0 with `error` set.
double TimeAnchor(const Target& target, const QString& csv, const std::string& table,
                  std::string& error) {
    const QString name = QString::fromStdString(table);
    QProcess process;
    const auto start = std::chrono::steady_clock::now();
    if (target.postgres)
        process.start("psql", {"-q", "-h", qgetenv("KELVO_PG_HOST"), "-p", qgetenv("KELVO_PG_PORT"),
                               "-U", qgetenv("KELVO_PG_USER"), "-d", qgetenv("KELVO_PG_DB"), "-c",
                               QStringLiteral("\\copy \"%1\" FROM '%2' CSV").arg(name, csv)});
    else
        process.start("sqlite3", {target.sqliteFile, ".mode csv",
                                  QStringLiteral(".import '%1' '%2'").arg(csv, name)});
    const bool finished = process.waitForFinished(-1);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QByteArray text = process.readAllStandardError();
        error = text.isEmpty() ? process.errorString().toStdString() : text.toStdString();
        return 0.0;
    }
    return seconds;
}

const char* Anchor(bool postgres) {
    return postgres ? "PostgreSQL COPY" : "sqlite3 .import";
}

// One run: the export command into a fresh table, and the anchor into another, in turns first.
void BM_ExportCommand(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (target.connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    BenchMain window;
    window.Fill();
    const QString csv = RowsCsv(window);
    const std::string name = postgres ? "export to PostgreSQL" : "export to SQLite";
    for (auto _ : state) {
        const std::string ours = FreshTable(target);
        const std::string theirs = FreshTable(target);
        Params.DBConnection = target.connection;
        Params.DBTable = ours;
        std::string error;
        double ourSeconds = 0.0;
        double anchorSeconds = 0.0;
        const auto runOurs = [&] {
            window.QueueProgressWindow();
            const auto start = std::chrono::steady_clock::now();
            window.acExportExecute();
            ourSeconds = Seconds(std::chrono::steady_clock::now() - start);
        };
        if (g_seconds[name].size() % 2 == 0) {
            runOurs();
            anchorSeconds = TimeAnchor(target, csv, theirs, error);
        } else {
            anchorSeconds = TimeAnchor(target, csv, theirs, error);
            runOurs();
        }
        DropTable(target, ours);
        DropTable(target, theirs);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(ourSeconds);
        g_seconds[name].push_back(ourSeconds);
        g_seconds[std::string(Anchor(postgres)) + (postgres ? " (pg)" : " (sqlite)")].push_back(
            anchorSeconds);
        state.counters["rows_per_s"] = kRows / ourSeconds;
    }
}

// One run: the import command from a table that the export filled.
void BM_ImportCommand(benchmark::State& state, bool postgres) {
    const Target target = MakeTarget(postgres);
    if (target.connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    BenchMain window;
    window.Fill();
    Params.DBConnection = target.connection;
    Params.DBTable = FreshTable(target);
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
    SetLogSink([](const std::string& text, int kind) {
        if (kind == lkError)
            std::fprintf(stderr, "%s\n", text.c_str());
    });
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
        {"export to SQLite", "sqlite3 .import (sqlite)", 0.4},
        {"import from SQLite", "sqlite3 .import (sqlite)", 0.4},
        {"export to PostgreSQL", "PostgreSQL COPY (pg)", 0.2},
        {"import from PostgreSQL", "PostgreSQL COPY (pg)", 0.2},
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
