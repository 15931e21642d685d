#pragma once

// What the benchmarks of archive rows in a database share: the database of a run (a fresh SQLite
// file, or the PostgreSQL server named by KELVO_PG_HOST, KELVO_PG_PORT, KELVO_PG_USER and
// KELVO_PG_DB), its fresh tables, the database's own loader timed as the anchor, our side and the
// anchor timed in turns, and the medians of the runs.
#include "model/database/ArchiveDatabase.h"
#include "model/log/Log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The program's scratch folder, gone when it ends.
inline QTemporaryDir& TempDir() {
    static QTemporaryDir dir;
    return dir;
}

// Seconds of every run, by what was timed, for the medians printed at the end.
inline std::map<std::string, std::vector<double>> g_seconds;

inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// One row of the archive table as CSV, in the table's column order; 17 significant digits bring
// the doubles back bit for bit.
inline QByteArray CsvRow(int siloBin, int block, int cable, int sensor, double time, double value) {
    return QStringLiteral("%1,%2,%3,%4,%5,%6\n")
        .arg(siloBin)
        .arg(block)
        .arg(cable)
        .arg(sensor)
        .arg(time, 0, 'g', 17)
        .arg(value, 0, 'g', 17)
        .toLatin1();
}

// Where the rows of one run go: a fresh SQLite file, or the PostgreSQL test server.
struct Target {
    bool postgres = false;
    QString sqliteFile;
    std::string connection; // empty: no PostgreSQL server
};

inline Target MakeTarget(bool postgres) {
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

// Skips the run when the target is a PostgreSQL server that is not configured; true then.
inline bool SkippedWithoutServer(benchmark::State& state, const Target& target) {
    if (!target.connection.empty()) {
        return false;
    }
    state.SkipWithError("no PostgreSQL server (KELVO_PG_HOST)");
    return true;
}

// A new empty archive table, "<prefix> <process id> <count>", so that runs and programs sharing
// one server never meet.
inline std::string FreshTable(const Target& target, const std::string& prefix) {
    static int tables = 0;
    static const std::string pid = std::to_string(QCoreApplication::applicationPid());
    const std::string table = prefix + " " + pid + " " + std::to_string(++tables);
    ArchiveDatabase db(target.connection);
    db.CreateArchiveTable(table);
    return table;
}

inline void DropTable(const Target& target, const std::string& table) {
    ArchiveDatabase db(target.connection);
    db.Exec(QStringLiteral("DROP TABLE %1").arg(db.Quote(table)));
}

// The name the anchor's seconds are kept under.
inline const char* AnchorName(bool postgres) {
    return postgres ? "PostgreSQL COPY" : "sqlite3 .import";
}

// The anchor into `table`: the sqlite3 shell's .import or psql's \copy of the rows in `csv`.
// Seconds, or 0 with `error` set.
inline double TimeAnchor(const Target& target, const QString& csv, const std::string& table,
                         std::string& error) {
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

struct PairedSeconds {
    double ours = 0.0;
    double anchor = 0.0;
};

// Our side and the anchor back to back, each a callable that returns its seconds: ours first in
// the even runs, the anchor first in the odd ones, so that neither always meets the warmer (or
// the busier) machine.
template <typename Ours, typename Anchor>
PairedSeconds TimeInTurns(std::size_t run, Ours&& ours, Anchor&& anchor) {
    PairedSeconds seconds;
    if (run % 2 == 0) {
        seconds.ours = ours();
        seconds.anchor = anchor();
    } else {
        seconds.anchor = anchor();
        seconds.ours = ours();
    }
    return seconds;
}

// Log lines of kind error go to stderr; the rest is dropped.
inline void PrintErrorLogs() {
    SetLogSink([](const std::string& text, int kind) {
        if (kind == lkError) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    });
}
