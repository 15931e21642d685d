#pragma once

#include "model/base/KelvoError.h"

#include <QString>

#include <string>
#include <string_view>

// A database that cannot be reached, a statement it refuses, a table name that cannot be quoted,
// a connection string that does not parse. The message never holds a password.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The databases the archive goes to: SQLite files (the default), a PostgreSQL server, and any
// database an ODBC driver reaches.
enum class SqlDialect { SQLite, PostgreSQL, ODBC };

// Where the archive database is, as Params.DBConnection keeps it. One of three forms, the driver
// first:
//   driver=sqlite;database=/srv/elevator/archive.db
//   driver=postgresql;host=db.local;port=5432;dbname=elevator;user=kelvo;password=...
//   driver=odbc;<the ODBC connection string, handed to the driver as it stands>
// Keys in any letter case, each at most once; blanks around keys and values are dropped. A value
// that holds ';', '{' or '}', or starts or ends with a blank, stands in braces, a '}' inside
// doubled: password={a;b}}c} is the password "a;b}c". sqlite and postgresql also take
// options=..., the Qt driver's connect options. The password may be left out: the PostgreSQL
// client then takes it from ~/.pgpass or PGPASSFILE.
struct DbConnectionSettings {
    SqlDialect dialect = SqlDialect::SQLite;
    QString database; // the file for SQLite, the dbname for PostgreSQL, the whole string for ODBC
    QString host;
    int port = 0; // 0: the driver's default
    QString user;
    QString password;
    QString options;
    bool operator==(const DbConnectionSettings&) const = default;
};

// EDatabaseError naming the fault (unknown driver or key, a repeated key, an unclosed brace, a
// missing database, a bad port); the message names keys, never values of user or password.
DbConnectionSettings ParseConnectionString(std::string_view text);

// The string that ParseConnectionString reads back as `settings`: empty fields left out, values
// braced where they must be.
std::string MakeConnectionString(const DbConnectionSettings& settings);

// What a connection string looks like on the screen: the value of every password key (password,
// pwd, and keys ending in "password" such as ADO's "Jet OLEDB:Database Password") replaced by
// kPasswordMask. Works on any "key=value;..." text, also one that does not parse.
inline constexpr char kPasswordMask[] = "********";
std::string MaskPasswords(std::string_view text);
// The string meant by a text shown masked: a password value that is still kPasswordMask takes
// the value of the same key in `real`; one that the operator typed stands as typed.
std::string RestorePasswords(std::string_view shown, std::string_view real);

// The text of a message box or log line about a connection that failed, with the reason.
inline constexpr char kNoConnection[] = "Не установлена связь с БД";
