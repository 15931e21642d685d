#include "model/database/SqliteRowSink.h"

#include "model/log/Log.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace {

// The connection's own handle. The Qt driver and this code must share one SQLite library, as they
// do when the driver links the system's libsqlite3.
sqlite3* NativeHandle(ArchiveDatabase& db) {
    const QVariant handle = db.Database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        throw EDatabaseError("Драйвер SQLite не дал своего соединения");
    }
    sqlite3* native = *static_cast<sqlite3* const*>(handle.constData());
    if (native == nullptr) {
        throw EDatabaseError("Не установлена связь с БД");
    }
    return native;
}

// Failures of the file, its lock or the memory, after which no further row can succeed: they end
// the export rather than being logged for every row that follows.
bool DatabaseFailed(int code) {
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

} // namespace

void SqliteRowSink::Finalize::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteRowSink::SqliteRowSink(ArchiveDatabase& db, const QString& quotedTable,
                             const QString& columns)
    : m_db(NativeHandle(db)),
      // A missing table or column fails here, before the first row.
      m_insert(Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?)")
                           .arg(quotedTable, columns))),
      m_savepoint(Prepare(QStringLiteral("SAVEPOINT kelvo_batch"))),
      m_release(Prepare(QStringLiteral("RELEASE SAVEPOINT kelvo_batch"))) {}

SqliteRowSink::Statement SqliteRowSink::Prepare(const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        throw EDatabaseError(sqlite3_errmsg(m_db));
    }
    return Statement(statement);
}

void SqliteRowSink::Run(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        const std::string error = sqlite3_errmsg(m_db);
        sqlite3_reset(statement);
        throw EDatabaseError(error);
    }
    sqlite3_reset(statement);
}

std::size_t SqliteRowSink::WriteBatch(std::span<const ArchiveRow> rows) {
    Run(m_savepoint.get());
    std::size_t refused = 0;
    sqlite3_stmt* insert = m_insert.get();
    for (const ArchiveRow& row : rows) {
        sqlite3_bind_int(insert, 1, row.SilosNo);
        sqlite3_bind_int(insert, 2, row.DevAddr);
        sqlite3_bind_int(insert, 3, row.DevNo);
        sqlite3_bind_int(insert, 4, row.TIT);
        sqlite3_bind_double(insert, 5, row.FixTime);
        sqlite3_bind_double(insert, 6, row.Val);
        const int code = sqlite3_step(insert);
        if (code != SQLITE_DONE) {
            const std::string error = sqlite3_errmsg(m_db);
            sqlite3_reset(insert);
            // A conflict clause of ROLLBACK in the operator's table ends the whole transaction:
            // the rows written since the last commit are gone, so this is no single refusal.
            if (DatabaseFailed(code) || sqlite3_get_autocommit(m_db)) {
                throw EDatabaseError(error);
            }
            ++refused;
            PostLog(error, lkError);
        } else {
            sqlite3_reset(insert);
        }
    }
    Run(m_release.get());
    return refused;
}
