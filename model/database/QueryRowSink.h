#pragma once

#include "model/database/RowSink.h"

#include <QSqlQuery>

// Rows into a table through Qt's own prepared INSERT, for databases reached by ODBC, whose
// drivers offer no bulk path of their own. Each row is one statement: a row the database refuses
// fails alone and is left out with its error line. No savepoints: not every ODBC driver has them.
class QueryRowSink : public RowSink {
public:
    // `columns`: the six archive columns as the table spells them, quoted, joined by ", ".
    // EDatabaseError when the statement cannot be prepared.
    QueryRowSink(ArchiveDatabase& db, const QString& quotedTable, const QString& columns);

    std::size_t WriteBatch(std::span<const ArchiveRow> rows) override;

private:
    ArchiveDatabase& m_db;
    QSqlQuery m_insert;
};
