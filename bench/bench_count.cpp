// The import's first statement, the row count, on a table of the largest archive the program
// is known to meet (26.9 million rows; KELVO_BENCH_COUNT_ROWS sets another number), on the
// PostgreSQL server named by KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and KELVO_PG_DB. The
// count steps no row while it runs, so it is measured against the 30 s command time-out that
// bounds every other silent wait of the import. The table is filled once by the server itself.
#include "model/database/ArchiveDatabase.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

std::string Connection() {
    const QByteArray host = qgetenv("KELVO_PG_HOST");
    if (host.isEmpty())
        return {};
    return "driver=postgresql;host=" + host.toStdString() +
           ";port=" + qgetenv("KELVO_PG_PORT").toStdString() +
           ";user=" + qgetenv("KELVO_PG_USER").toStdString() +
           ";dbname=" + qgetenv("KELVO_PG_DB").toStdString();
}

long long Rows() {
    bool ok = false;
    const long long rows = qEnvironmentVariable("KELVO_BENCH_COUNT_ROWS").toLongLong(&ok);
    return ok && rows > 0 ? rows : 26'900'000;
}

void BM_CountRows(benchmark::State& state) {
    const std::string connection = Connection();
    if (connection.empty()) {
        state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
        return;
    }
    const long long rows = Rows();
    const std::string table = "count " + std::to_string(QCoreApplication::applicationPid());
    ArchiveDatabase db(connection, {std::chrono::seconds(15), std::chrono::hours(1)});
    db.CreateArchiveTable(table);
    // 100 silos of 30 devices of 8 sensors, a reading every few hours.
    db.Exec(QStringLiteral("INSERT INTO %1 SELECT i % 100, i % 30, 0, i % 8, "
                           "40000 + i / 1000.0, 20 + (i % 300) / 10.0 "
                           "FROM generate_series(0, %2 - 1) AS i")
                .arg(db.Quote(table))
                .arg(rows));
    db.Exec(QStringLiteral("VACUUM ANALYZE %1").arg(db.Quote(table)));
    std::int64_t counted = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        counted = db.CountRows(table);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    db.Exec(QStringLiteral("DROP TABLE %1").arg(db.Quote(table)));
    if (counted != rows)
        state.SkipWithError("the count does not match the rows written");
    state.counters["rows"] = double(counted);
    // One count's share of the command time-out, in per cent.
    state.counters["% of 30 s"] = 100.0 * spent.count() / double(state.iterations()) / 30.0;
}
BENCHMARK(BM_CountRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
