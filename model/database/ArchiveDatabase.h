#pragma once

#include "model/base/KelvoError.h"

#include <QSqlDatabase>
#include <QString>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A database that cannot be reached, a statement it refuses, a table name that cannot be quoted.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The two databases the archive goes to: SQLite files (the embedded default) and a PostgreSQL
// server.
enum class SqlDialect { SQLite, PostgreSQL };

// Where the archive database is, as Params.DBConnection keeps it: "key=value" pairs joined by
// ';', keys in any case, a value in double quotes when it holds ';' (a quote inside doubled):
//   driver=QSQLITE;database=/srv/elevator/archive.db
//   driver=QPSQL;host=db.local;port=5432;database=elevator;user=kelvo
// A text without '=' is taken as the path of an SQLite file. The password may be left out: the
// PostgreSQL client then takes it from ~/.pgpass or PGPASSFILE, so it need not stand in the
// configuration file in clear.
struct DbConnectionSettings {
    SqlDialect dialect = SqlDialect::SQLite;
    QString database; // file for SQLite, database name for PostgreSQL
    QString host;
    int port = 0; // 0: the driver's default
    QString user;
    QString password;
    QString options; // the driver's connect options, passed on as they are
};

// EDatabaseError for an unknown driver, a bad port or a text without a database.
DbConnectionSettings ParseConnectionString(std::string_view text);

// The table name as one quoted identifier of the dialect: wrapped in double quotes with every
// double quote inside doubled, whatever else it holds (blanks, ';', '?', ':', quotes). Qt's own
// escaping leaves a name that already starts and ends with a quote alone, so it is not used.
// EDatabaseError for an empty name or one holding a NUL character, which no dialect can carry.
QString QuoteTableName(std::string_view name, SqlDialect dialect);

// The six columns of an archive table, in order.
inline constexpr const char* kArchiveColumns[] = {"SilosNo", "DevAddr", "DevNo",
                                                  "TIT",     "FixTime", "Val"};

// The columns from `from` up to `to` (exclusive), each quoted, joined by ", ".
QString ArchiveColumnList(int from = 0, int to = 6);

// One open connection, made in, used by and closed in one thread under a name of its own (Qt's
// connections must not cross threads). Queries made on it must be gone before it goes.
class ArchiveDatabase {
public:
    // Opens the connection; EDatabaseError with the driver's text when it cannot.
    explicit ArchiveDatabase(const DbConnectionSettings& settings);
    explicit ArchiveDatabase(std::string_view connectionString);
    ~ArchiveDatabase();
    ArchiveDatabase(const ArchiveDatabase&) = delete;
    ArchiveDatabase& operator=(const ArchiveDatabase&) = delete;

    SqlDialect Dialect() const { return m_dialect; }
    QSqlDatabase& Database() { return m_db; }
    const QString& ConnectionName() const { return m_name; }
    QString Quote(std::string_view table) const { return QuoteTableName(table, m_dialect); }

    // Creates an archive table: four integer and two 8-byte float columns, all not null, no key
    // and no index (REAL in SQLite, DOUBLE PRECISION in PostgreSQL).
    void CreateArchiveTable(std::string_view table);
    // The rows of a table (the import's progress maximum).
    std::int64_t CountRows(std::string_view table);
    // The tables and views, system tables left out, sorted.
    std::vector<std::string> TableNames();

    // Runs a statement without results; EDatabaseError with the database's text.
    void Exec(const QString& statement);

private:
    void Open(const DbConnectionSettings& settings);

    QString m_name;
    SqlDialect m_dialect = SqlDialect::SQLite;
    QSqlDatabase m_db;
    std::thread::id m_thread;
};

// The database's own text of a failed statement or connection.
std::string SqlErrorText(const class QSqlError& error);
