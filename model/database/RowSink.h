#pragma once

#include "model/database/ArchiveDatabase.h"
#include "model/database/ArchiveRow.h"

#include <cstddef>
#include <span>

// How one dialect puts archive rows into a table, inside the transaction that ArchiveRowWriter
// holds. The SQLite and PostgreSQL sinks go through the driver's own connection handle: the
// generic binding of Qt SQL builds a parameter name and a variant per bound value, and that cost
// alone kept an export far below the databases' own bulk loaders. ODBC has no such handle.
class RowSink {
public:
    virtual ~RowSink() = default;

    // Writes the rows under one savepoint. A row the table refuses is left out with its error
    // text as an error line (kind 4); the others stand. Answers the number of rows refused.
    // EDatabaseError when the database itself fails (a lost connection, a locked or full file):
    // then the transaction may be gone.
    virtual std::size_t WriteBatch(std::span<const ArchiveRow> rows) = 0;
};
