#pragma once

#include "model/database/RowSink.h"

#include <string>

struct pg_conn;

// Rows into a PostgreSQL table by COPY FROM STDIN in the text format: the server reads a batch
// as one stream, as it reads a file, instead of parsing and planning a statement. Each value
// goes through the column type's own input, so a table whose columns are of other numeric types
// (real, bigint, numeric) takes the rows as well. COPY takes a batch whole or not at all: a batch
// that fails is rolled back to its savepoint and replayed row by row, each row under a
// savepoint of its own.
class PostgresRowSink : public RowSink {
public:
    // `columns`: the six archive columns as the table spells them, quoted, joined by ", ".
    PostgresRowSink(ArchiveDatabase& db, const QString& quotedTable, const QString& columns);

    std::size_t WriteBatch(std::span<const ArchiveRow> rows) override;

private:
    // Copies the rows; false with the server's text when it refused them.
    bool Copy(std::span<const ArchiveRow> rows, std::string& error);
    void Exec(const char* statement);
    // EDatabaseError with `error` when the connection is gone: then no row can be told apart.
    void ThrowIfLost(const std::string& error);

    pg_conn* m_conn;    // owned by the Qt connection, which outlives the writer
    std::string m_copy; // COPY "table" ("SilosNo", ...) FROM STDIN
    std::string m_data; // the rows in COPY's text format, sent in pieces
};
