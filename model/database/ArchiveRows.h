#pragma once

#include "model/database/ArchiveDatabase.h"
#include "model/database/ArchiveRow.h"
#include "model/tree/ArchPoint.h"
#include "model/tree/LeftOutPoints.h"

#include <QSqlQuery>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class RowSink;

// Which sensor a row belongs to.
struct SensorKey {
    int DevAddr = 0;
    int DevNo = 0;
    int TIT = 0;
    auto operator<=>(const SensorKey&) const = default;
};

// Appends rows to an archive table. Rows are collected and written a batch at a time, every
// batch under a savepoint inside a transaction that is committed about once a second and by
// Flush(); the dialect's sink (RowSink.h) writes them through the driver's own connection: SQLite
// steps one prepared statement per row, PostgreSQL gets a batch as one COPY.
// A row the database refuses is left out with its error text as an error line (kind 4) and the
// others stand. That holds on PostgreSQL too, where one failed statement would otherwise abort
// the whole transaction.
class ArchiveRowWriter {
public:
    // EDatabaseError at once when the table or one of its columns is missing (columns are
    // matched in any letter case).
    // rowsPerBatch 0: the dialect's own (5,000 rows for PostgreSQL, where a batch costs a few
    // round trips and a refused row a replay of its batch; 1,000 for SQLite).
    ArchiveRowWriter(ArchiveDatabase& db, std::string_view table, int rowsPerBatch = 0);
    // Flushes; a failure there is posted as an error line. Call Flush() to see it.
    ~ArchiveRowWriter();
    ArchiveRowWriter(const ArchiveRowWriter&) = delete;
    ArchiveRowWriter& operator=(const ArchiveRowWriter&) = delete;

    void Append(const ArchiveRow& row);
    // Writes the rows still queued and commits. EDatabaseError when the database itself fails
    // (a lost connection); single refused rows are no failure.
    void Flush();
    // Drops the rows still queued and rolls back those of the open transaction (the work was
    // given up: it leaves nothing more in the table).
    void Discard();

    std::int64_t Posted() const { return m_posted; }
    std::int64_t Refused() const { return m_refused; }

private:
    void WriteBatch();
    void WriteBatchInTransaction();
    void Begin();
    void Commit();

    ArchiveDatabase& m_db;
    std::size_t m_rowsPerBatch;
    std::vector<ArchiveRow> m_pending;
    std::unique_ptr<RowSink> m_sink;
    bool m_inTransaction = false;
    std::chrono::steady_clock::time_point m_transactionStart;
    std::int64_t m_posted = 0;
    std::int64_t m_refused = 0;
};

// Reads rows of an archive table: those of one sensor or those of one silo body. Values are
// taken as the table gives them, in its order. Mends for rows written by other programs: a NULL
// value is -999 (no data), never 0 °C; a row whose time is NULL, or whose time or value is not a
// number or not finite, is skipped. The skipped rows of one selection make one error line (kind
// 4), posted when the selection ends, is replaced or the reader goes:
//   При импорте архива пропущены строки, время или значение которых не является конечным
//   числом: <n> (силкорпус 1 термоподвеска 2:3 датчик №4 - <n1>, ...)
class ArchiveRowReader {
public:
    // EDatabaseError at once when the table or one of its columns is missing.
    ArchiveRowReader(ArchiveDatabase& db, std::string_view table);
    ~ArchiveRowReader();
    ArchiveRowReader(const ArchiveRowReader&) = delete;
    ArchiveRowReader& operator=(const ArchiveRowReader&) = delete;

    // Exactly the rows whose four key columns equal the numbers. EDatabaseError when the
    // database refuses the query (no table, a missing column).
    void SelectSensor(int silosNo, const SensorKey& key);
    // Every row of one silo body.
    void SelectSiloBin(int silosNo);
    // Every row of the table, in one forward-only pass.
    void SelectAll();
    // The next usable row of the selection; false at its end.
    bool Next(ArchiveRow& row);

private:
    void Run(const QString& where, const QVariantList& values);
    void PostSkipped();

    ArchiveDatabase& m_db;
    QString m_table;
    QStringList m_columns;
    QSqlQuery m_query;
    int m_silosNo = 0;
    bool m_bySensor = false;
    bool m_all = false;
    SensorKey m_key;
    LeftOutPoints m_skipped; // of the current selection
};
