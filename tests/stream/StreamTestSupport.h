#pragma once

#include "PostedLines.h"

// Shared by the stream and row tests: the tree built from a value, a log sink that keeps the
// lines, and the databases the row tests run on.
#include "fakes/TreeFixture.h"
#include "model/log/Log.h"
#include "model/database/ArchiveDatabase.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTest>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The PostgreSQL server that the test command starts (KELVO_PG_HOST, KELVO_PG_PORT,
// KELVO_PG_USER, KELVO_PG_DB), as a connection string; empty with the reason when there is none
// or it cannot be reached.
inline std::string PostgresConnection(QString& why) {
    const QByteArray host = qgetenv("KELVO_PG_HOST");
    const QByteArray port = qgetenv("KELVO_PG_PORT");
    if (host.isEmpty() || port.isEmpty()) {
        why = "no PostgreSQL test server (KELVO_PG_HOST, KELVO_PG_PORT unset)";
        return {};
    }
    const std::string connection = "driver=postgresql;host=" + host.toStdString() +
                                   ";port=" + port.toStdString() +
                                   ";user=" + qEnvironmentVariable("KELVO_PG_USER").toStdString() +
                                   ";dbname=" + qEnvironmentVariable("KELVO_PG_DB").toStdString();
    try {
        ArchiveDatabase probe(connection);
    } catch (const EDatabaseError& e) {
        why = "PostgreSQL test server unreachable: " + QString::fromStdString(e.Message());
        return {};
    }
    return connection;
}

// A fresh table name that bare SQL would misread: Cyrillic, a blank, quotes, ';', '?', ':', and
// a '%2' that a careless QString::arg chain would replace.
inline std::string OddTableName() {
    return "Архив %2 \"" +
           QString::number(QRandomGenerator::global()->generate(), 16).toStdString() + "\"; ?:x";
}

// Skips the test function for `why`; where the environment has CI=true a database that should
// be there and is not fails it instead.
#define KELVO_NO_DATABASE(why)                                                                     \
    do {                                                                                           \
        if (qgetenv("CI") == "true")                                                               \
            QFAIL(qPrintable(why));                                                                \
        QSKIP(qPrintable(why));                                                                    \
    } while (0)

// Sets `connection` to the test server's connection string, or KELVO_NO_DATABASE.
#define KELVO_POSTGRES(connection)                                                                 \
    do {                                                                                           \
        QString why_;                                                                              \
        connection = PostgresConnection(why_);                                                     \
        if (connection.empty())                                                                    \
            KELVO_NO_DATABASE(why_);                                                               \
    } while (0)

// In a test function of a Qt Test class with a `QString backend` column: sets `connection` to
// the backend's database, or KELVO_NO_DATABASE.
#define KELVO_CONNECT(backend, sqliteFile, connection)                                             \
    do {                                                                                           \
        if ((backend) == "sqlite") {                                                               \
            if (!QFile::exists(sqliteFile))                                                        \
                CreateSqliteDatabase(sqliteFile);                                                  \
            connection = "driver=sqlite;database=" + (sqliteFile).toStdString();                   \
        } else {                                                                                   \
            KELVO_POSTGRES(connection);                                                            \
        }                                                                                          \
    } while (0)

// The databases KELVO_CONNECT knows.
inline const QString kBackends[] = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};

// The `backend` column, one row per database.
inline void AddBackends() {
    QTest::addColumn<QString>("backend");
    for (const QString& backend : kBackends)
        QTest::newRow(qPrintable(backend)) << backend;
}

// Bytes given as hexadecimal digits; blanks between the bytes are skipped.
inline QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

// What `write` writes, flushed.
inline QByteArray Written(const std::function<void(TypedWriter&)>& write) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        TypedWriter writer(buffer);
        write(writer);
        writer.Flush();
    }
    return bytes;
}

// Runs `read` on a reader over `bytes` and returns the error text, empty when none was raised.
inline QString ReadError(const QByteArray& bytes, const std::function<void(TypedReader&)>& read) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TypedReader reader(buffer);
    try {
        read(reader);
    } catch (const EReadError& e) {
        return QString::fromStdString(e.Message());
    }
    return {};
}
