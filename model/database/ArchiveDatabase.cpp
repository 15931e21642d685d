#include "model/database/ArchiveDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cassert>

namespace {

std::atomic<int> g_connectionCounter{0};

QString Driver(SqlDialect dialect) {
    return dialect == SqlDialect::PostgreSQL ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
}

// Splits "a=1;b="x;y"" into pairs; a quoted value keeps its ';' and its doubled quotes become one.
std::vector<std::pair<QString, QString>> SplitPairs(const QString& text) {
    std::vector<std::pair<QString, QString>> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        QString key;
        while (i < n && text[i] != '=' && text[i] != ';') {
            key += text[i++];
        }
        QString value;
        if (i < n && text[i] == '=') {
            ++i;
            while (i < n && text[i].isSpace()) {
                ++i;
            }
            if (i < n && text[i] == '"') {
                ++i;
                while (i < n) {
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            value += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text[i++];
                }
                while (i < n && text[i] != ';') {
                    ++i;
                }
            } else {
                while (i < n && text[i] != ';') {
                    value += text[i++];
                }
                value = value.trimmed();
            }
        }
        if (i < n && text[i] == ';') {
            ++i;
        }
        key = key.trimmed().toLower();
        if (!key.isEmpty()) {
            pairs.emplace_back(key, value);
        }
    }
    return pairs;
}

} // namespace

std::string SqlErrorText(const QSqlError& error) {
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) {
        text = error.text().trimmed();
    }
    return text.toStdString();
}

DbConnectionSettings ParseConnectionString(std::string_view text) {
    const QString all = QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
    DbConnectionSettings settings;
    if (!all.contains('=')) {
        settings.database = all;
    } else {
        for (const auto& [key, value] : SplitPairs(all)) {
            if (key == "driver") {
                const QString driver = value.toLower();
                if (driver == "qsqlite" || driver == "sqlite" || driver == "sqlite3") {
                    settings.dialect = SqlDialect::SQLite;
                } else if (driver == "qpsql" || driver == "postgresql" || driver == "postgres" ||
                           driver == "pgsql") {
                    settings.dialect = SqlDialect::PostgreSQL;
                } else {
                    throw EDatabaseError("Неизвестный драйвер базы данных: " + value.toStdString());
                }
            } else if (key == "database" || key == "dbname") {
                settings.database = value;
            } else if (key == "host") {
                settings.host = value;
            } else if (key == "port") {
                bool ok = false;
                settings.port = value.toInt(&ok);
                if (!ok || settings.port <= 0 || settings.port > 65535) {
                    throw EDatabaseError("Неверный порт базы данных: " + value.toStdString());
                }
            } else if (key == "user") {
                settings.user = value;
            } else if (key == "password") {
                settings.password = value;
            } else if (key == "options") {
                settings.options = value;
            }
        }
    }
    if (settings.database.isEmpty()) {
        throw EDatabaseError("Не указана база данных");
    }
    return settings;
}

QString ArchiveColumnList(int from, int to) {
    QStringList names;
    for (int i = from; i < to; ++i) {
        names << QStringLiteral("\"%1\"").arg(QLatin1String(kArchiveColumns[i]));
    }
    return names.join(", ");
}

QString QuoteTableName(std::string_view name, SqlDialect /*dialect*/) {
    // SQLite and PostgreSQL share the standard delimiter.
    if (name.empty()) {
        throw EDatabaseError("Не указано имя таблицы");
    }
    if (name.find('\0') != std::string_view::npos) {
        throw EDatabaseError("Имя таблицы содержит символ NUL");
    }
    const QString plain = QString::fromUtf8(name.data(), qsizetype(name.size()));
    QString quoted = plain;
    quoted.replace('"', QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

ArchiveDatabase::ArchiveDatabase(const DbConnectionSettings& settings) {
    Open(settings);
}

ArchiveDatabase::ArchiveDatabase(std::string_view connectionString) {
    Open(ParseConnectionString(connectionString));
}

void ArchiveDatabase::Open(const DbConnectionSettings& settings) {
    m_dialect = settings.dialect;
    m_thread = std::this_thread::get_id();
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
    if (!settings.options.isEmpty()) {
        m_db.setConnectOptions(settings.options);
    }
    if (!m_db.open()) {
        const std::string text = SqlErrorText(m_db.lastError());
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw EDatabaseError(text.empty() ? "Не установлена связь с БД" : text);
    }
}

ArchiveDatabase::~ArchiveDatabase() {
    assert(std::this_thread::get_id() == m_thread);
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void ArchiveDatabase::Exec(const QString& statement) {
    QSqlQuery query(m_db);
    if (!query.exec(statement)) {
        throw EDatabaseError(SqlErrorText(query.lastError()));
    }
}

void ArchiveDatabase::CreateArchiveTable(std::string_view table) {
    const QString floatType = m_dialect == SqlDialect::PostgreSQL
                                  ? QStringLiteral("DOUBLE PRECISION")
                                  : QStringLiteral("REAL");
    QStringList columns;
    for (int i = 0; i < 6; ++i) {
        columns << QStringLiteral("\"%1\" %2 NOT NULL")
                       .arg(QLatin1String(kArchiveColumns[i]),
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

std::vector<std::string> ArchiveDatabase::TableNames() {
    std::vector<std::string> names;
    for (const QString& name : m_db.tables(QSql::Tables) + m_db.tables(QSql::Views)) {
        names.push_back(name.toStdString());
    }
    std::sort(names.begin(), names.end());
    return names;
}
