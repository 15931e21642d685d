#pragma once

#include "model/database/RowSink.h"

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// Rows into an SQLite table: one INSERT of one row, prepared once and stepped per row with its
// six values bound in place, so a row costs no allocation. A statement that fails is undone by
// SQLite alone while the transaction stays, which is what leaves a refused row out and keeps the
// others; no replay is needed.
class SqliteRowSink : public RowSink {
public:
    // `columns`: the six archive columns as the table spells them, quoted, joined by ", ".
    SqliteRowSink(ArchiveDatabase& db, const QString& quotedTable, const QString& columns);

    std::size_t WriteBatch(std::span<const ArchiveRow> rows) override;

private:
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    Statement Prepare(const QString& sql);
    void Run(sqlite3_stmt* statement);

    sqlite3* m_db; // owned by the Qt connection, which outlives the writer
    Statement m_insert;
    Statement m_savepoint;
    Statement m_release;
};
