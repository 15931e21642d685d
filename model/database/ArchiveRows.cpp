/*
 * Writes archive rows to a table and reads them back. ArchiveRowWriter queues appended rows and
 * hands each full batch to the dialect's RowSink inside a transaction it opens on demand. It
 * commits once that transaction is at least a second old or on Flush, and rolls back on a database
 * failure or Discard. ArchiveRowReader runs one forward-only SELECT of the six columns per
 * selection and fills the key columns from the filter where it can. Rows it cannot use go into a
 * LeftOutPoints summary, posted as one error line when the selection ends or is replaced.
 */
#include "model/database/ArchiveRows.h"

#include "model/database/PostgresRowSink.h"
#include "model/database/QueryRowSink.h"
#include "model/database/SqliteRowSink.h"
#include "model/log/Log.h"

#include <QSqlError>

namespace {

// Commit at least this often, so that a lost connection costs at most the last second's rows.
constexpr auto kCommitInterval = std::chrono::seconds(1);

// The sink of the connection's dialect for the table. The columns are checked once here, before
// the first row: a missing one ends the export with one error instead of failing every row.
std::unique_ptr<RowSink> MakeRowSink(ArchiveDatabase& db, std::string_view table) {
    // ArchiveColumns throws when the table or a column is missing, so no writer is built for a
    // table it could not fill; the quoted names keep the table's own spelling.
    const QString columns = db.ArchiveColumns(table).join(", ");
    const QString quotedTable = db.Quote(table);
    switch (db.Dialect()) {
    case SqlDialect::PostgreSQL:
        return std::make_unique<PostgresRowSink>(db, quotedTable, columns);
    case SqlDialect::ODBC:
        return std::make_unique<QueryRowSink>(db, quotedTable, columns);
    case SqlDialect::SQLite:
        break;
    }
    // SQLite leaves the switch, so this one return also covers any dialect value the cases do not
    // name, which then gets the SQLite sink.
    return std::make_unique<SqliteRowSink>(db, quotedTable, columns);
}

} // namespace

// --- writer ---------------------------------------------------------------------------------

ArchiveRowWriter::ArchiveRowWriter(ArchiveDatabase& db, std::string_view table, int rowsPerBatch)
    : m_db(db), m_rowsPerBatch(rowsPerBatch > 0                         ? std::size_t(rowsPerBatch)
                               : db.Dialect() == SqlDialect::PostgreSQL ? 5000
                                                                        : 1000),
      m_sink(MakeRowSink(db, table)) {
    // Reserved once, because m_pending never grows past the batch size: Append writes it out on
    // reaching it. With rowsPerBatch 0 the size is 5000 on PostgreSQL and 1000 on SQLite or ODBC;
    // a positive value such as 250 is taken as is.
    m_pending.reserve(m_rowsPerBatch);
}

ArchiveRowWriter::~ArchiveRowWriter() {
    try {
        // A destructor must not throw, so a failure of the final write or commit becomes an error
        // log line; a caller that must react calls Flush itself first.
        Flush();
    } catch (const Exception& e) {
        PostLog(e.Message(), lkError);
    }
}

void ArchiveRowWriter::Append(const ArchiveRow& row) {
    m_pending.push_back(row);
    if (m_pending.size() >= m_rowsPerBatch) {
        // The batch is written as soon as it reaches m_rowsPerBatch, so each call writes at most
        // one batch.
        WriteBatch();
    }
}

void ArchiveRowWriter::Flush() {
    if (!m_pending.empty()) {
        WriteBatch();
    }
    // WriteBatch may already have committed a transaction a second old, leaving nothing open;
    // otherwise this commit ends the last rows' transaction.
    if (m_inTransaction) {
        Commit();
    }
}

void ArchiveRowWriter::Discard() {
    m_pending.clear();
    // Only rows of the open transaction are undone; batches already committed by the one-second
    // rule stay in the table.
    if (m_inTransaction) {
        m_inTransaction = false;
        m_db.Database().rollback();
    }
}

void ArchiveRowWriter::Begin() {
    if (!m_db.Database().transaction()) {
        throw EDatabaseError(SqlErrorText(m_db.Database().lastError()));
    }
    m_inTransaction = true;
    // The start time against which WriteBatchInTransaction measures kCommitInterval.
    m_transactionStart = std::chrono::steady_clock::now();
}

void ArchiveRowWriter::Commit() {
    // The flag is cleared before the call, so after a failed commit neither WriteBatch's handler
    // nor Flush acts on this transaction again.
    m_inTransaction = false;
    if (!m_db.Database().commit()) {
        throw EDatabaseError(SqlErrorText(m_db.Database().lastError()));
    }
}

void ArchiveRowWriter::WriteBatch() {
    try {
        WriteBatchInTransaction();
    } catch (const EDatabaseError&) {
        // The database itself failed (not one row): give up what is queued, so that a later
        // Flush does not fail over the same rows again.
        m_pending.clear();
        if (m_inTransaction) {
            m_inTransaction = false;
            m_db.Database().rollback();
        }
        throw;
    }
}

void ArchiveRowWriter::WriteBatchInTransaction() {
    if (!m_inTransaction) {
        Begin();
    }
    // The sink returns how many rows the database refused; a batch of 1000 with 3 refused adds 997
    // to Posted and 3 to Refused.
    const std::size_t refused = m_sink->WriteBatch(m_pending);
    m_posted += std::int64_t(m_pending.size() - refused);
    m_refused += std::int64_t(refused);
    m_pending.clear();
    // Commits follow elapsed time, not batch count: several batches may share one transaction, and
    // the first batch written after a second has passed closes it.
    if (std::chrono::steady_clock::now() - m_transactionStart >= kCommitInterval) {
        Commit();
    }
}

// --- reader ---------------------------------------------------------------------------------

ArchiveRowReader::ArchiveRowReader(ArchiveDatabase& db, std::string_view table)
    : m_db(db), m_table(db.Quote(table)), m_columns(db.ArchiveColumns(table)),
      m_query(db.Database()) {}

ArchiveRowReader::~ArchiveRowReader() {
    // Reports the skipped rows of a selection that was not read to its end.
    PostSkipped();
}

void ArchiveRowReader::PostSkipped() {
    if (m_skipped.Empty()) {
        return;
    }
    PostLog("При импорте архива пропущены строки, время или значение которых не является "
            "конечным числом: " +
                m_skipped.Summary(),
            lkError);
    // Reset so the same rows are not reported twice.
    m_skipped = LeftOutPoints();
}

void ArchiveRowReader::Run(const QString& where, const QVariantList& values) {
    // The previous selection's skipped rows are reported before its query is replaced.
    PostSkipped();
    // A fresh query drops the previous result set before the new statement is prepared.
    m_query = QSqlQuery(m_db.Database());
    // Set before prepare and exec, where Qt applies it; a forward-only query need not keep rows
    // already read, which counts for SelectAll over a large table.
    m_query.setForwardOnly(true);
    // For SelectSiloBin(2) this gives SELECT <six quoted columns> FROM <quoted table> WHERE
    // <SilosNo column> = ?, with 2 bound to the one placeholder.
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3")
                            .arg(m_columns.join(", "), m_table,
                                 where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    if (!m_query.prepare(sql)) {
        throw EDatabaseError(SqlErrorText(m_query.lastError()));
    }
    // Values are bound by position, in the order of the '?' placeholders in where.
    for (int i = 0; i < values.size(); ++i) {
        m_query.bindValue(i, values[i]);
    }
    if (!m_query.exec()) {
        throw EDatabaseError(SqlErrorText(m_query.lastError()));
    }
}

void ArchiveRowReader::SelectSensor(int silosNo, const SensorKey& key) {
    m_silosNo = silosNo;
    m_bySensor = true;
    m_key = key;
    m_all = false;
    // The four key columns as the table spells them, compared with bound numbers rather than text
    // put into the SQL.
    Run(QStringLiteral("%1 = ? AND %2 = ? AND %3 = ? AND %4 = ?")
            .arg(m_columns[0], m_columns[1], m_columns[2], m_columns[3]),
        {silosNo, key.DevAddr, key.DevNo, key.TIT});
}

void ArchiveRowReader::SelectSiloBin(int silosNo) {
    m_silosNo = silosNo;
    m_bySensor = false;
    m_all = false;
    Run(QStringLiteral("%1 = ?").arg(m_columns[0]), {silosNo});
}

void ArchiveRowReader::SelectAll() {
    m_bySensor = false;
    // m_silosNo keeps its old value; with m_all set, Next reads the silo number from each row
    // instead.
    m_all = true;
    Run({}, {});
}

bool ArchiveRowReader::Next(ArchiveRow& row) {
    // Every selection reads all six columns; the key columns of a filtered one repeat the filter.
    while (m_query.next()) {
        if (m_all) {
            const QVariant silosNo = m_query.value(0);
            // A row with a NULL silo number is dropped without being added to the skipped rows.
            if (silosNo.isNull()) {
                continue;
            }
            row.SilosNo = silosNo.toInt();
        } else {
            row.SilosNo = m_silosNo;
        }
        if (m_bySensor) {
            row.DevAddr = m_key.DevAddr;
            row.DevNo = m_key.DevNo;
            row.TIT = m_key.TIT;
        } else {
            const QVariant addr = m_query.value(1);
            const QVariant no = m_query.value(2);
            const QVariant tit = m_query.value(3);
            if (addr.isNull() || no.isNull() || tit.isNull()) {
                continue; // belongs to no sensor, as a NULL never equals a number
            }
            row.DevAddr = addr.toInt();
            row.DevNo = no.toInt();
            row.TIT = tit.toInt();
        }
        const QVariant time = m_query.value(4);
        const QVariant value = m_query.value(5);
        bool timeOk = false;
        row.FixTime = time.isNull() ? 0.0 : time.toDouble(&timeOk);
        bool valueOk = true;
        row.Val = value.isNull() ? kNoData : value.toDouble(&valueOk);
        if (!timeOk || !valueOk || !LeftOutPoints::Usable(row.FixTime, row.Val)) {
            m_skipped.Add(row.SilosNo, row.DevAddr, row.DevNo, row.TIT);
            continue;
        }
        return true;
    }
    // next() returns false both at the end and on a failed fetch; only lastError tells the two
    // apart.
    if (m_query.lastError().isValid()) {
        throw EDatabaseError(SqlErrorText(m_query.lastError()));
    }
    // A selection read to its end reports its skipped rows at once.
    PostSkipped();
    return false;
}
