#pragma once

#include "model/database/ConnectionString.h"
#include "model/database/StatementCancel.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A name as one quoted identifier: wrapped in the delimiter with every delimiter inside doubled,
// whatever else it holds (blanks, '.', ';', '?', ':', brackets, quotes). Qt's own escaping leaves
// a name that already starts and ends with a quote alone and splits one at '.', so it is not
// used. EDatabaseError for an empty name or one holding a NUL character, which no dialect can
// carry.
QString QuoteIdentifier(std::string_view name, QChar delimiter);
// SQLite and PostgreSQL share the standard delimiter '"'; ODBC's is the driver's
// (ArchiveDatabase::Quote).
QString QuoteTableName(std::string_view name, SqlDialect dialect);

// The six columns of an archive table, in order.
inline constexpr const char* kArchiveColumns[] = {"SilosNo", "DevAddr", "DevNo",
                                                  "TIT",     "FixTime", "Val"};

// Makes an empty SQLite database file (SQLite takes an empty file as an empty database): only an
// explicit choice of a new file creates one, never a connection to a mistyped path.
// EDatabaseError when the file exists or cannot be made.
void CreateSqliteDatabase(const QString& path);

// The time-out that bounds the open of a connection to `settings`, in whole seconds: the
// connect_timeout among a PostgreSQL connection's options when it has one (read as the client
// library reads it: 1 counts as 2; 0 or less is no time-out at all, and nothing is returned),
// else timeouts.EffectiveConnectTimeout(). Nothing for SQLite, which waits on no server.
std::optional<std::chrono::seconds> ConnectTimeoutOf(const DbConnectionSettings& settings,
                                                     const DbTimeouts& timeouts);

// Besides the time-out, what may end an open from another thread: `stop` (looked at a few times
// a second while a PostgreSQL connection is being made) and `cancel`, the connection's
// StatementCancel made beforehand, through which another thread may cut the open. A cut open
// fails; one cut for the stop throws EAbort.
struct OpenControl {
    std::shared_ptr<StatementCancel> cancel;
    std::function<bool()> stop;
};

// One open connection, made in, used by and closed in one thread under a name of its own (Qt's
// connections must not cross threads). Queries made on it must be gone before it goes.
class ArchiveDatabase {
public:
    // Opens the connection; EDatabaseError with the driver's text when it cannot. An SQLite file
    // that does not exist is refused, not created. On ODBC a driver that reports no identifier
    // delimiter is refused: no table name could be quoted. A PostgreSQL or ODBC server that has
    // not let us in within its connect time-out (ConnectTimeoutOf) fails with EDatabaseTimeout
    // naming it; on PostgreSQL that bounds the whole of the open, the driver's own set-up
    // statements included, and the connection then sends TCP keep-alives, so a server that goes
    // away is noticed. A failure that came before the time-out is told in the driver's words.
    explicit ArchiveDatabase(const DbConnectionSettings& settings, const DbTimeouts& timeouts = {},
                             const OpenControl& control = {});
    explicit ArchiveDatabase(std::string_view connectionString, const DbTimeouts& timeouts = {},
                             const OpenControl& control = {});
    ~ArchiveDatabase();
    ArchiveDatabase(const ArchiveDatabase&) = delete;
    ArchiveDatabase& operator=(const ArchiveDatabase&) = delete;

    SqlDialect Dialect() const { return m_dialect; }
    QSqlDatabase& Database() { return m_db; }
    const QString& ConnectionName() const { return m_name; }
    const DbTimeouts& Timeouts() const { return m_timeouts; }
    // Lets another thread stop the statement that runs on this connection.
    const std::shared_ptr<StatementCancel>& Cancel() const { return m_cancel; }
    // A table or column name quoted with the database's delimiter.
    QString Quote(std::string_view name) const { return QuoteIdentifier(name, m_delimiter); }
    // The six archive columns of the table as the table spells them (matched in any letter
    // case), quoted, in the order of kArchiveColumns. EDatabaseError naming the first column the
    // table lacks, or the database's text when there is no such table.
    QStringList ArchiveColumns(std::string_view table);

    // Creates an archive table: four integer and two 8-byte float columns, all not null, no key
    // and no index (REAL in SQLite, DOUBLE PRECISION elsewhere).
    void CreateArchiveTable(std::string_view table);
    // The rows of a table (the import's progress maximum).
    std::int64_t CountRows(std::string_view table);
    // The tables and views, system tables left out, sorted; on PostgreSQL those of the current
    // schema only, so that every name listed can be used as it stands.
    std::vector<std::string> TableNames();

    // Runs a statement without results; EDatabaseError with the database's text.
    void Exec(const QString& statement);

private:
    void Open(const DbConnectionSettings& settings, const OpenControl& control);
    void Close();
    // SQLite's busy handler: waits m_sqliteBusyWaitMs for a lock unless the statement is
    // cancelled meanwhile.
    static int SqliteBusy(void* self, int calls);

    DbTimeouts m_timeouts;
    std::shared_ptr<StatementCancel> m_cancel;
    QString m_name;
    SqlDialect m_dialect = SqlDialect::SQLite;
    QChar m_delimiter = '"';
    int m_sqliteBusyWaitMs = 5000; // how long an SQLite statement waits for a lock
    QSqlDatabase m_db;
    std::thread::id m_thread;
};

// The database's own text of a failed statement or connection, on one line: a text of several
// lines (PostgreSQL's detail and hint lines) is joined with blanks, and the empty state code
// "()" that Qt's PostgreSQL driver appends to an error without one is dropped.
std::string SqlErrorText(const class QSqlError& error);
std::string OneLineError(std::string text);
