#include "model/database/ArchiveDatabase.h"

#include "model/database/DriverHandle.h"
#include "model/database/RowProgress.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cassert>
#include <optional>

#include <sqlite3.h>

namespace {

std::atomic<int> g_connectionCounter{0};

QString Driver(SqlDialect dialect) {
    switch (dialect) {
    case SqlDialect::PostgreSQL:
        return QStringLiteral("QPSQL");
    case SqlDialect::ODBC:
        return QStringLiteral("QODBC");
    case SqlDialect::SQLite:
        break;
    }
    return QStringLiteral("QSQLITE");
}

// The identifier delimiter that the ODBC driver reports (Qt's driver asks it once at the
// connection and puts it around a plain name); nothing when it reports none (a blank).
std::optional<QChar> OdbcDelimiter(const QSqlDatabase& db) {
    const QString probe = db.driver()->escapeIdentifier(QStringLiteral("x"), QSqlDriver::TableName);
    if (probe.size() != 3 || probe[1] != 'x' || probe[0] != probe[2] || probe[0].isSpace() ||
        probe[0].isLetterOrNumber())
        return std::nullopt;
    return probe[0];
}

// The operator's connect_timeout among a PostgreSQL connection's options, as the client library
// reads it (the last one given wins); nothing when there is none.
std::optional<int> OwnConnectTimeout(const QString& options) {
    static const QRegularExpression item(
        QStringLiteral("(?:^|[;\\s])connect_timeout\\s*=\\s*'?\\s*([-+]?\\d+)\\s*'?(?=$|[;\\s])"));
    std::optional<int> seconds;
    for (auto match = item.globalMatch(options); match.hasNext();) {
        bool ok = false;
        const int value = match.next().captured(1).toInt(&ok);
        seconds = ok ? value : 0;
    }
    return seconds;
}

// The time-outs and keep-alives that bound a connection's waits, around the operator's own
// options. PostgreSQL: the keep-alives find a peer gone in about 25 s while a statement waits.
// The client library's connect_timeout covers its whole start-up, the greeting of a server that
// accepted the connection included; it is given a second more than the open's own time-out
// (`connect`): the library counts it in whole seconds of the wall clock and may so end its wait
// up to a second early, and the open must be the one to end it, so that a failure that comes
// before `connect` is never the library's time-out but the server's refusal. It goes after the
// operator's options, since the library keeps the last value a key is given; `connect` is the
// operator's value where there is one. ODBC: the login time-out of the driver manager, the same
// way.
QString ConnectOptions(SqlDialect dialect, const QString& own,
                       std::optional<std::chrono::seconds> connect) {
    QStringList options;
    if (dialect == SqlDialect::PostgreSQL) {
        options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=10")
                << QStringLiteral("keepalives_interval=5") << QStringLiteral("keepalives_count=3");
    }
    if (!own.isEmpty())
        options << own;
    if (connect && dialect == SqlDialect::PostgreSQL)
        options << QStringLiteral("connect_timeout=%1").arg(connect->count() + 1);
    else if (connect && dialect == SqlDialect::ODBC)
        options << QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(connect->count() + 1);
    return options.join(';');
}

// SQLite's own busy wait looks at no interrupt, so a stop or a time-out would sit out the whole
// wait for a lock that another connection holds. Ours waits as long in steps of 10 ms and gives
// up at the first step after the statement was cancelled.
constexpr int kSqliteBusyStepMs = 10;

// The driver's QSQLITE_BUSY_TIMEOUT among the operator's options (milliseconds), else 5,000.
int SqliteBusyWaitMs(const QString& options) {
    for (const QString& option : options.split(';', Qt::SkipEmptyParts)) {
        const QString key = option.section('=', 0, 0).trimmed();
        bool ok = false;
        const int value = option.section('=', 1).trimmed().toInt(&ok);
        if (key == QLatin1String("QSQLITE_BUSY_TIMEOUT") && ok && value >= 0)
            return value;
    }
    return 5000;
}

} // namespace

std::optional<std::chrono::seconds> ConnectTimeoutOf(const DbConnectionSettings& settings,
                                                     const DbTimeouts& timeouts) {
    if (settings.dialect == SqlDialect::SQLite)
        return std::nullopt;
    if (settings.dialect == SqlDialect::PostgreSQL) {
        if (const std::optional<int> own = OwnConnectTimeout(settings.options)) {
            if (*own <= 0)
                return std::nullopt;
            return std::chrono::seconds(std::max(*own, 2));
        }
    }
    return timeouts.EffectiveConnectTimeout();
}

std::string OneLineError(std::string text) {
    std::string line;
    line.reserve(text.size());
    bool blank = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            blank = !line.empty();
            continue;
        }
        if (blank) {
            line += ' ';
            blank = false;
        }
        line += c;
    }
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "()") == 0) {
        line.resize(line.size() - 2);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    }
    return line;
}

std::string SqlErrorText(const QSqlError& error) {
    std::string text = OneLineError(error.databaseText().toStdString());
    if (text.empty()) {
        text = OneLineError(error.text().toStdString());
    }
    return text;
}

QString QuoteIdentifier(std::string_view name, QChar delimiter) {
    if (name.empty()) {
        throw EDatabaseError("Не указано имя таблицы");
    }
    if (name.find('\0') != std::string_view::npos) {
        throw EDatabaseError("Имя таблицы содержит символ NUL");
    }
    QString quoted = QString::fromUtf8(name.data(), qsizetype(name.size()));
    quoted.replace(delimiter, QString(2, delimiter));
    return delimiter + quoted + delimiter;
}

QString QuoteTableName(std::string_view name, SqlDialect /*dialect*/) {
    return QuoteIdentifier(name, '"');
}

void CreateSqliteDatabase(const QString& path) {
    QFile file(path);
    if (file.exists()) {
        throw EDatabaseError("Файл базы данных уже есть: " + path.toStdString());
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw EDatabaseError("Не создан файл базы данных " + path.toStdString() + ": " +
                             file.errorString().toStdString());
    }
}

ArchiveDatabase::ArchiveDatabase(const DbConnectionSettings& settings, const DbTimeouts& timeouts,
                                 const OpenControl& control)
    : m_timeouts(timeouts) {
    Open(settings, control);
}

ArchiveDatabase::ArchiveDatabase(std::string_view connectionString, const DbTimeouts& timeouts,
                                 const OpenControl& control)
    : m_timeouts(timeouts) {
    Open(ParseConnectionString(connectionString), control);
}

void ArchiveDatabase::Open(const DbConnectionSettings& settings, const OpenControl& control) {
    m_cancel = control.cancel ? control.cancel : std::make_shared<StatementCancel>();
    m_dialect = settings.dialect;
    m_thread = std::this_thread::get_id();
    if (m_dialect == SqlDialect::SQLite && !QFileInfo::exists(settings.database)) {
        throw EDatabaseError("Нет файла базы данных " + settings.database.toStdString());
    }
    if (!QSqlDatabase::isDriverAvailable(Driver(m_dialect))) {
        throw EDatabaseError("Драйвер базы данных " + Driver(m_dialect).toStdString() +
                             " не установлен");
    }
    m_name = QStringLiteral("kelvo-archive-%1").arg(++g_connectionCounter);
    m_db = QSqlDatabase::addDatabase(Driver(m_dialect), m_name);
    m_db.setDatabaseName(settings.database);
    if (!settings.host.isEmpty()) {
        m_db.setHostName(settings.host);
    }
    if (settings.port > 0) {
        m_db.setPort(settings.port);
    }
    if (!settings.user.isEmpty()) {
        m_db.setUserName(settings.user);
    }
    if (!settings.password.isEmpty()) {
        m_db.setPassword(settings.password);
    }
    const std::optional<std::chrono::seconds> connectTimeout =
        ConnectTimeoutOf(settings, m_timeouts);
    m_db.setConnectOptions(ConnectOptions(m_dialect, settings.options, connectTimeout));
    const auto started = std::chrono::steady_clock::now();
    bool opened = false;
    {
        std::optional<OpenWatch> watch;
        if (m_dialect == SqlDialect::PostgreSQL)
            watch.emplace(*m_db.driver(), m_cancel, connectTimeout, control.stop);
        opened = m_db.open();
    }
    // Whatever the driver says, an open that was cut (or stopped) or that ran into its time-out
    // failed for that: the client library's own time-out never ends before the open's (see
    // ConnectOptions), so a failure that came earlier is the server's or the network's.
    const StatementCancel::Reason reason = m_cancel->Cancelled();
    const bool timedOut = reason == StatementCancel::Reason::Timeout ||
                          (!opened && connectTimeout &&
                           std::chrono::steady_clock::now() - started >= *connectTimeout);
    if (!opened || reason != StatementCancel::Reason::None) {
        const std::string text = SqlErrorText(m_db.lastError());
        Close();
        if (reason == StatementCancel::Reason::Stop)
            throw EAbort();
        if (timedOut)
            throw EDatabaseTimeout(connectTimeout.value_or(m_timeouts.EffectiveConnectTimeout()));
        throw EDatabaseError(text.empty() ? kNoConnection : text);
    }
    m_cancel->Arm(m_db, m_dialect);
    if (m_dialect == SqlDialect::SQLite) {
        if (sqlite3* native = DriverHandle<sqlite3>(m_db, "sqlite3*")) {
            m_sqliteBusyWaitMs = SqliteBusyWaitMs(settings.options);
            sqlite3_busy_handler(native, &SqliteBusy, this);
        }
    }
    if (m_dialect == SqlDialect::ODBC) {
        const std::optional<QChar> delimiter = OdbcDelimiter(m_db);
        if (!delimiter) {
            Close();
            throw EDatabaseError("Драйвер ODBC не называет знака для имён таблиц: имя таблицы "
                                 "нельзя передать ему без искажений");
        }
        m_delimiter = *delimiter;
        // Doubles fetched as doubles: the default fetches them as text, which some drivers
        // write with 15 digits and so lose the last bits of a time.
        m_db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    }
}

int ArchiveDatabase::SqliteBusy(void* self, int calls) {
    const auto& db = *static_cast<const ArchiveDatabase*>(self);
    if (db.m_cancel->Cancelled() != StatementCancel::Reason::None ||
        calls * kSqliteBusyStepMs >= db.m_sqliteBusyWaitMs)
        return 0;
    sqlite3_sleep(kSqliteBusyStepMs);
    return 1;
}

void ArchiveDatabase::Close() {
    m_cancel->Disarm();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

ArchiveDatabase::~ArchiveDatabase() {
    assert(std::this_thread::get_id() == m_thread);
    Close();
}

void ArchiveDatabase::Exec(const QString& statement) {
    QSqlQuery query(m_db);
    if (!query.exec(statement)) {
        throw EDatabaseError(SqlErrorText(query.lastError()));
    }
}

void ArchiveDatabase::CreateArchiveTable(std::string_view table) {
    // SQLite's REAL is its 8-byte float.
    const QString floatType = m_dialect == SqlDialect::SQLite ? QStringLiteral("REAL")
                                                              : QStringLiteral("DOUBLE PRECISION");
    QStringList columns;
    for (int i = 0; i < 6; ++i) {
        columns << QStringLiteral("%1 %2 NOT NULL")
                       .arg(Quote(kArchiveColumns[i]),
                            i < 4 ? QStringLiteral("INTEGER") : floatType);
    }
    Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(table), columns.join(", ")));
}

std::int64_t ArchiveDatabase::CountRows(std::string_view table) {
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Quote(table))) || !query.next()) {
        throw EDatabaseError(SqlErrorText(query.lastError()));
    }
    return query.value(0).toLongLong();
}

QStringList ArchiveDatabase::ArchiveColumns(std::string_view table) {
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(Quote(table)))) {
        throw EDatabaseError(SqlErrorText(query.lastError()));
    }
    const QSqlRecord record = query.record();
    QStringList columns;
    for (const char* wanted : kArchiveColumns) {
        int found = -1;
        for (int i = 0; i < record.count() && found < 0; ++i) {
            if (record.fieldName(i).compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0) {
                found = i;
            }
        }
        if (found < 0) {
            throw EDatabaseError("В таблице " + std::string(table) + " нет столбца " + wanted);
        }
        columns << Quote(record.fieldName(found).toStdString());
    }
    return columns;
}

std::vector<std::string> ArchiveDatabase::TableNames() {
    std::vector<std::string> names;
    if (m_dialect == SqlDialect::PostgreSQL) {
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                       "WHERE table_schema = current_schema()"))) {
            throw EDatabaseError(SqlErrorText(query.lastError()));
        }
        while (query.next()) {
            names.push_back(query.value(0).toString().toStdString());
        }
    } else {
        for (const QString& name : m_db.tables(QSql::Tables) + m_db.tables(QSql::Views)) {
            names.push_back(name.toStdString());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
