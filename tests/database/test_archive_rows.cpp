#include "stream/StreamTestSupport.h"
#include "fakes/StallingProxy.h"

#include "model/database/ArchiveRows.h"
#include "model/database/TreeRows.h"
#include "model/tree/TSiloBin.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <thread>

namespace {

std::vector<ArchPoint> Points(const TTIT& tit) {
    return {tit.Arch().begin(), tit.Arch().end()};
}

bool SameBits(const std::vector<ArchPoint>& a, const std::vector<ArchPoint>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<quint64>(a[i].Time) != std::bit_cast<quint64>(b[i].Time) ||
            std::bit_cast<quint64>(a[i].Value) != std::bit_cast<quint64>(b[i].Value)) {
            return false;
        }
    }
    return true;
}

// Rows straight from the table, in key and time order: SilosNo, DevAddr, DevNo, TIT, FixTime, Val.
std::vector<std::vector<double>> TableRows(ArchiveDatabase& db, const std::string& table) {
    QSqlQuery query(db.Database());
    const bool ok =
        query.exec(QStringLiteral("SELECT \"SilosNo\", \"DevAddr\", \"DevNo\", \"TIT\", "
                                  "\"FixTime\", \"Val\" FROM %1 ORDER BY 1, 2, 3, 4, 5")
                       .arg(db.Quote(table)));
    std::vector<std::vector<double>> rows;
    while (ok && query.next()) {
        std::vector<double> row;
        for (int i = 0; i < 6; ++i) {
            row.push_back(query.value(i).toDouble());
        }
        rows.push_back(row);
    }
    return rows;
}

// The tables the tests write and read.
enum class TableKind {
    Own,          // as the program creates it: four integers, two 8-byte floats, all not null
    RefusesVal13, // the same with a check that the operator's table carries: "Val" <> 13.5
    Foreign,      // as another program may leave it: no not-null rule
    OtherTypes,   // other numeric types: 64-bit integers, 4-byte and decimal floats
};

// Creates a table of the kind under a fresh name that bare SQL would misread; returns the name.
std::string CreateTable(ArchiveDatabase& db, TableKind kind = TableKind::Own) {
    const std::string table = OddTableName();
    if (kind == TableKind::Own) {
        db.CreateArchiveTable(table);
        return table;
    }
    const bool sqlite = db.Dialect() == SqlDialect::SQLite;
    QStringList columns;
    for (int i = 0; i < 6; ++i) {
        QString type = i < 4
                           ? QStringLiteral("INTEGER")
                           : (sqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION"));
        if (kind == TableKind::OtherTypes) {
            type = i < 4    ? QStringLiteral("BIGINT")
                   : i == 4 ? QStringLiteral("NUMERIC")
                            : QStringLiteral("REAL");
        }
        columns << QStringLiteral("\"%1\" %2%3")
                       .arg(QLatin1String(kArchiveColumns[i]), type,
                            kind == TableKind::Foreign ? QString() : QStringLiteral(" NOT NULL"));
    }
    if (kind == TableKind::RefusesVal13) {
        columns << QStringLiteral("CONSTRAINT no_13 CHECK (\"Val\" <> 13.5)");
    }
    db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(db.Quote(table), columns.join(", ")));
    return table;
}

} // namespace

class TestArchiveRows : public QObject {
    Q_OBJECT
private slots:
    void init();
    void quoteTableName_data();
    void quoteTableName();
    void connectionString();
    void exportImport_data() { AddBackends(); }
    void exportImport();
    void exportValues_data();
    void exportValues();
    void refusedRow_data();
    void refusedRow();
    void rollbackInTableEndsExport();
    void databaseFailureEndsExport_data() { AddBackends(); }
    void databaseFailureEndsExport();
    void abortAfterFirstRow_data() { AddBackends(); }
    void abortAfterFirstRow();
    void missingTable_data() { AddBackends(); }
    void missingTable();
    void importMends_data();
    void importMends();
    void importStoppedInsideSensor_data() { AddBackends(); }
    void importStoppedInsideSensor();
    void connectionPerThread();
    void stagedImport_data();
    void stagedImport();
    void columnsMatchedOnce_data() { AddBackends(); }
    void columnsMatchedOnce();
    void noFileCreated();
    void odbcRoundTrip();
    void stopCancelsStalledStatement();
    void stopEndsSqliteBusyWait();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    HardConfig m_hard;
    const ReadingRules m_rules = DefaultRules();
    QString SqliteFile() const { return m_dir->filePath("archive.db"); }
};

void TestArchiveRows::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    CreateSqliteDatabase(SqliteFile());
    // Silo body 1 on blocks 4 and 0, two cables a block, two sensors a cable; silo body 2 on
    // block 9.
    m_hard = TreeShape({{4, 0}, {9}}, 2, 2);
}

void TestArchiveRows::quoteTableName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quoted"); // empty: refused
    QTest::newRow("plain") << "archive"
                           << "\"archive\"";
    QTest::newRow("blank and ;") << "my table; DROP"
                                 << "\"my table; DROP\"";
    QTest::newRow("inner quote") << "a\"b"
                                 << "\"a\"\"b\"";
    QTest::newRow("already quoted") << "\"x\""
                                    << "\"\"\"x\"\"\"";
    QTest::newRow("cyrillic") << "Архив"
                              << "\"Архив\"";
    QTest::newRow("dot") << "a.b"
                         << "\"a.b\"";
    QTest::newRow("brackets") << "[x]"
                              << "\"[x]\"";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("NUL") << QString(QChar(0)) + "x"
                         << "";
}

void TestArchiveRows::quoteTableName() {
    QFETCH(QString, name);
    QFETCH(QString, quoted);
    const std::string utf8 = name.toStdString();
    for (const SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
        if (quoted.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, QuoteTableName(utf8, dialect));
        } else {
            QCOMPARE(QuoteTableName(utf8, dialect), quoted);
        }
    }
}

void TestArchiveRows::connectionString() {
    // The strict forms; the full table of cases is test_connection_string.
    DbConnectionSettings s = ParseConnectionString("Driver=PostgreSQL; Host=db.local "
                                                   ";PORT=5433;dbname=elevator;user=kelvo;"
                                                   "password={a;b}}c}");
    QCOMPARE(int(s.dialect), int(SqlDialect::PostgreSQL));
    QCOMPARE(s.host, QString("db.local"));
    QCOMPARE(s.port, 5433);
    QCOMPARE(s.database, QString("elevator"));
    QCOMPARE(s.user, QString("kelvo"));
    QCOMPARE(s.password, QString("a;b}c"));

    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString("/srv/archive.db"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString("driver=QPSQL;dbname=x"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ParseConnectionString("driver=postgresql;port=99999;dbname=x"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString("driver=postgresql;host=h"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString(""));
}

void TestArchiveRows::exportImport() {
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    ArchiveDatabase db(connection);
    const std::string table = CreateTable(db);

    TSiloBin one(1, m_hard);
    TSiloBin two(2, m_hard);
    // Cable 1 of block 0 (list position 1), sensor 2; times with every bit of the double used.
    TTIT& first = *one.GetDevAt(1, 1).GetTIT(1);
    first.LoadArch({{kNoData, 46000.123456789012}, {21.4375, 46000.5}, {-0.1, 46001.0 / 3.0 * 3.0}},
                   m_rules);
    TTIT& second = *two.GetDevAt(0, 0).GetTIT(0);
    second.LoadArch({{0.1, 1e-300}}, m_rules);
    TSiloBin* bins[] = {&one, &two};

    PostedLines lines;
    RowProgress progress;
    ExportArchive(bins, connection, table, progress);
    QCOMPARE(progress.Done(), qint64(4));
    const auto rows = TableRows(db, table);
    QCOMPARE(rows.size(), std::size_t(4));
    // Block 0 + 1, cable 1 + 1, sensor 1 + 1.
    QCOMPARE(rows[0], (std::vector<double>{1, 1, 2, 2, 46000.123456789012, kNoData}));
    QCOMPARE(rows[3], (std::vector<double>{2, 10, 1, 1, 1e-300, 0.1}));

    // Into a tree that held other points: they go, the table's come back bit for bit, sorted.
    TSiloBin backOne(1, m_hard);
    TSiloBin backTwo(2, m_hard);
    backOne.GetDev(0).GetTIT(0)->LoadArch({{5.0, 2.0}}, m_rules);
    TSiloBin* backBins[] = {&backOne, &backTwo};
    RowProgress importProgress;
    ImportArchive(backBins, connection, table, importProgress, m_rules);
    QCOMPARE(importProgress.Done(), qint64(8)); // each row read, then given to its sensor
    QCOMPARE(importProgress.Total(), qint64(8));
    QVERIFY(SameBits(Points(*backOne.GetDevAt(1, 1).GetTIT(1)), Points(first)));
    QVERIFY(SameBits(Points(*backTwo.GetDevAt(0, 0).GetTIT(0)), Points(second)));
    QCOMPARE(backOne.GetDev(0).GetTIT(0)->ArchCount(), 0);
    QCOMPARE(backOne.GetDevAt(1, 1).GetTIT(1)->AvgCount(), 3);

    // An export appends: twice gives every point twice.
    ExportArchive(bins, connection, table, progress);
    QCOMPARE(db.CountRows(table), qint64(8));
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::exportValues_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<double>>("values");
    // Values a 4-byte float holds exactly, and the extremes of the 8-byte one.
    const double inf = std::numeric_limits<double>::infinity();
    const QList<double> narrow{21.4375, kNoData, inf, -inf, 0.0};
    const QList<double> wide{std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(), 0.1, 1.0 / 3.0};
    for (const QString& backend : kBackends) {
        QTest::addRow("%s, own table", qPrintable(backend))
            << backend << int(TableKind::Own) << narrow + wide;
        // The values go through the column's own type, as an INSERT would take them.
        QTest::addRow("%s, other column types", qPrintable(backend))
            << backend << int(TableKind::OtherTypes) << narrow;
    }
}

void TestArchiveRows::exportValues() {
    // Every value is written bit for bit, the infinities included, and every finite one comes
    // back so; the reader leaves the infinities out with one error line.
    QFETCH(QString, backend);
    QFETCH(int, kind);
    QFETCH(QList<double>, values);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    ArchiveDatabase db(connection);
    const std::string table = CreateTable(db, TableKind(kind));
    PostedLines lines;
    {
        ArchiveRowWriter writer(db, table);
        for (qsizetype i = 0; i < values.size(); ++i) {
            writer.Append({1, 2, 3, 4, 46000.5 + double(i), values[i]});
        }
        writer.Flush();
        QCOMPARE(writer.Posted(), qint64(values.size()));
    }
    QVERIFY(lines.Take().empty());
    std::vector<ArchPoint> expected;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (std::isfinite(values[i])) {
            expected.push_back({values[i], 46000.5 + double(i)});
        }
    }
    ArchiveRowReader reader(db, table);
    reader.SelectSensor(1, {2, 3, 4});
    std::vector<ArchPoint> read;
    for (ArchiveRow row; reader.Next(row);) {
        read.push_back({row.Val, row.FixTime});
    }
    std::sort(read.begin(), read.end(),
              [](const ArchPoint& a, const ArchPoint& b) { return a.Time < b.Time; });
    QVERIFY(SameBits(read, expected));
    const auto posted = lines.Take();
    QCOMPARE(posted.size(), std::size_t(1));
    QVERIFY2(posted[0].second.ends_with(": 2 (силкорпус 1 термоподвеска 2:3 датчик №4 - 2)"),
             posted[0].second.c_str());
}

void TestArchiveRows::refusedRow_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("batch");
    for (const QString& backend : kBackends) {
        for (const int batch : {1, 2, 500}) {
            QTest::addRow("%s, %d a batch", qPrintable(backend), batch) << backend << batch;
        }
    }
}

void TestArchiveRows::refusedRow() {
    // A row the table refuses (here a check the operator's table carries) is logged and left
    // out; the rows before and after it stand, on PostgreSQL as well.
    QFETCH(QString, backend);
    QFETCH(int, batch);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    ArchiveDatabase db(connection);
    const std::string table = CreateTable(db, TableKind::RefusesVal13);
    PostedLines lines;
    {
        ArchiveRowWriter writer(db, table, batch);
        for (const double value : {1.0, 2.0, 13.5, 4.0, 5.0}) {
            writer.Append({1, 2, 3, 4, value, value});
        }
        writer.Flush();
        QCOMPARE(writer.Posted(), qint64(4));
        QCOMPARE(writer.Refused(), qint64(1));
    }
    const auto rows = TableRows(db, table);
    QCOMPARE(rows.size(), std::size_t(4));
    QCOMPARE(rows[2][5], 4.0);
    const auto posted = lines.Take();
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(posted[0].first, int(lkError));
    QVERIFY2(QString::fromStdString(posted[0].second).contains("no_13") ||
                 QString::fromStdString(posted[0].second).contains("CHECK"),
             posted[0].second.c_str());
}

void TestArchiveRows::rollbackInTableEndsExport() {
    // A table whose trigger rolls back the whole transaction takes the rows written since the
    // last commit with it: that is a failure of the export, not one refused row.
    ArchiveDatabase db("driver=sqlite;database=" + SqliteFile().toStdString());
    const std::string table = CreateTable(db);
    db.Exec(QStringLiteral("CREATE TRIGGER no_13 BEFORE INSERT ON %1 WHEN NEW.\"Val\" = 13.5 "
                           "BEGIN SELECT RAISE(ROLLBACK, 'no 13.5'); END")
                .arg(db.Quote(table)));
    PostedLines lines;
    ArchiveRowWriter writer(db, table, 2);
    writer.Append({1, 2, 3, 4, 1.0, 1.0});
    writer.Append({1, 2, 3, 4, 2.0, 2.0});
    writer.Append({1, 2, 3, 4, 3.0, 13.5});
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, writer.Append({1, 2, 3, 4, 4.0, 4.0}));
    QCOMPARE(db.CountRows(table), qint64(0));
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::databaseFailureEndsExport() {
    // The database fails, not a row: SQLite's file is locked by another connection, PostgreSQL's
    // connection is cut. The export ends with the error instead of logging every row as refused.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    const bool sqlite = backend == "sqlite";
    ArchiveDatabase other(connection);
    const std::string table = CreateTable(other);
    // No waiting for the lock.
    ArchiveDatabase db(sqlite ? connection + ";options=QSQLITE_BUSY_TIMEOUT=0" : connection);
    PostedLines lines;
    ArchiveRowWriter writer(db, table, 2);
    writer.Append({1, 2, 3, 4, 1.0, 1.0});
    if (sqlite) {
        other.Exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        QSqlQuery pid(db.Database());
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        other.Exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.value(0).toInt()));
    }
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, writer.Append({1, 2, 3, 4, 2.0, 2.0}));
    QCOMPARE(writer.Refused(), qint64(0));
    QVERIFY(lines.Take().empty());
    if (sqlite) {
        other.Exec(QStringLiteral("ROLLBACK"));
    }
}

void TestArchiveRows::abortAfterFirstRow() {
    // The progress window closed after the first row: that row stays, the export ends with the
    // abort and no error line.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    std::string table;
    {
        ArchiveDatabase db(connection);
        table = CreateTable(db);
    }
    TSiloBin one(1, m_hard);
    one.GetDev(0).GetTIT(0)->LoadArch({{1.0, 10.0}, {2.0, 11.0}, {3.0, 12.0}}, m_rules);
    TSiloBin* bins[] = {&one};
    PostedLines lines;
    RowProgress* self = nullptr;
    RowProgress progress([&](std::int64_t) { self->RequestStop(); }, std::chrono::milliseconds(0));
    self = &progress;
    QVERIFY_THROWS_EXCEPTION(EAbort, ExportArchive(bins, connection, table, progress));
    ArchiveDatabase db(connection);
    const auto rows = TableRows(db, table);
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0][4], 10.0);
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::missingTable() {
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    TSiloBin one(1, m_hard);
    one.GetDev(0).GetTIT(0)->LoadArch({{1.0, 10.0}}, m_rules);
    TSiloBin* bins[] = {&one};
    RowProgress progress;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ExportArchive(bins, connection, OddTableName(), progress));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ImportArchive(bins, connection, OddTableName(), progress, m_rules));
    QCOMPARE(progress.Done(), qint64(0));
    QCOMPARE(one.GetDev(0).GetTIT(0)->ArchCount(), 1);
}

void TestArchiveRows::importMends_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("bySiloBin");
    for (const QString& backend : kBackends) {
        QTest::addRow("%s, silo body", qPrintable(backend)) << backend << true;
        QTest::addRow("%s, sensor by sensor", qPrintable(backend)) << backend << false;
    }
}

void TestArchiveRows::importMends() {
    // A table written by another program, without the not-null rule: a NULL value is no data
    // (-999); a row whose time is NULL or whose time or value is not finite is skipped, and the
    // skipped rows make one error line per import. Rows come in reverse time order and end
    // sorted.
    QFETCH(QString, backend);
    QFETCH(bool, bySiloBin);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    ArchiveDatabase db(connection);
    const std::string table = CreateTable(db, TableKind::Foreign);
    QSqlQuery insert(db.Database());
    QVERIFY(insert.prepare(
        QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?)").arg(db.Quote(table))));
    const QVariant null = QVariant(QMetaType::fromType<double>());
    const double inf = std::numeric_limits<double>::infinity();
    // Sensor 1 of cable 2 of block 4 in silo body 1: DevAddr 5, DevNo 2, TIT 1.
    const QVariantList rows[] = {
        {1, 5, 2, 1, 3.5, null}, {1, 5, 2, 1, null, 7.0},   {1, 5, 2, 1, 2.25, 1.5},
        {1, 5, 2, 1, inf, 3.0},  {1, 5, 2, 1, 1.0, 2.0},    {1, 5, 2, 2, 9.0, 9.0},
        {2, 5, 2, 1, 8.0, 8.0},  {1, 5, 2, null, 4.0, 4.0}, {1, 5, 2, 1, 5.0, inf},
        {1, 5, 2, 1, 6.0, -inf}, {1, 5, 2, 1, -inf, 1.0},
    };
    for (const QVariantList& row : rows) {
        for (int i = 0; i < 6; ++i) {
            insert.bindValue(i, row[i]);
        }
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }

    TSiloBin one(1, m_hard);
    TTIT& target = *one.GetDevAt(0, 1).GetTIT(0);
    TTIT& neighbour = *one.GetDevAt(0, 1).GetTIT(1);
    TTIT& empty = *one.GetDevAt(1, 0).GetTIT(0);
    empty.LoadArch({{1.0, 1.0}}, m_rules);
    PostedLines lines;
    RowProgress progress;
    ArchiveRowReader reader(db, table);
    if (bySiloBin) {
        LoadFromDataSet(one, reader, progress, m_rules);
    } else {
        LoadFromDataSet(one.GetDevAt(0, 1), reader, progress, m_rules);
        LoadFromDataSet(empty, reader, progress, m_rules);
    }
    const std::vector<ArchPoint> expected{{2.0, 1.0}, {1.5, 2.25}, {kNoData, 3.5}};
    QVERIFY(SameBits(Points(target), expected));
    QCOMPARE(target.AvgCount(), 3);
    QCOMPARE(neighbour.ArchCount(), 1);
    QCOMPARE(empty.ArchCount(), 0);
    QCOMPARE(progress.Done(), qint64(4));
    const std::string skipped =
        "При импорте архива пропущены строки, время или значение которых не является конечным "
        "числом: 5 (силкорпус 1 термоподвеска 5:2 датчик №1 - 5)";
    auto posted = lines.Take();
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(posted[0].first, int(lkError));
    QCOMPARE(QString::fromStdString(posted[0].second), QString::fromStdString(skipped));

    // The whole import reads the table in one pass: one line for it, naming the sensors of every
    // silo body, configured or not.
    for (const double value : {inf, -inf}) {
        const QVariantList row{2, 6, 1, 1, 1.0, value};
        for (int i = 0; i < 6; ++i) {
            insert.bindValue(i, row[i]);
        }
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    RowProgress whole;
    TSiloBin* bins[] = {&one};
    ImportArchive(bins, connection, table, whole, m_rules);
    QVERIFY(SameBits(Points(target), expected));
    posted = lines.Take();
    QCOMPARE(posted.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(posted[0].second),
             QString::fromStdString(
                 "При импорте архива пропущены строки, время или значение которых не является "
                 "конечным числом: 7 (силкорпус 1 термоподвеска 5:2 датчик №1 - 5, силкорпус 2 "
                 "термоподвеска 6:1 датчик №1 - 2)"));
}

void TestArchiveRows::importStoppedInsideSensor() {
    // Stopped at the second row of a sensor: it keeps the two rows, sorted and averaged; the
    // sensors after it keep what they held.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    ArchiveDatabase db(connection);
    const std::string table = CreateTable(db);
    {
        ArchiveRowWriter writer(db, table);
        for (const double time : {4.0, 3.0, 2.0, 1.0}) {
            writer.Append({1, 5, 1, 1, time, time * 10});
        }
        writer.Append({1, 5, 1, 2, 7.0, 7.0});
        writer.Flush();
    }
    TSiloBin one(1, m_hard);
    TTIT& first = *one.GetDev(0).GetTIT(0);
    TTIT& later = *one.GetDev(0).GetTIT(1);
    later.LoadArch({{-5.0, 0.5}}, m_rules);
    RowProgress* self = nullptr;
    RowProgress progress(
        [&](std::int64_t done) {
            if (done == 2) {
                self->RequestStop();
            }
        },
        std::chrono::milliseconds(0));
    self = &progress;
    ArchiveRowReader reader(db, table);
    QVERIFY_THROWS_EXCEPTION(EAbort, LoadFromDataSet(one, reader, progress, m_rules));
    QCOMPARE(first.ArchCount(), 2);
    QVERIFY(first.Arch()[0].Time < first.Arch()[1].Time);
    QCOMPARE(first.AvgCount(), 2);
    QCOMPARE(later.ArchCount(), 1);
    QCOMPARE(later.Arch()[0].Value, -5.0);
}

void TestArchiveRows::connectionPerThread() {
    // Two workers at once, each with its own connection made in its own thread.
    const std::string connection = "driver=sqlite;database=" + SqliteFile().toStdString();
    std::string table;
    {
        ArchiveDatabase db(connection);
        table = CreateTable(db);
    }
    TSiloBin one(1, m_hard);
    std::vector<ArchPoint> points;
    for (int i = 0; i < 2000; ++i) {
        points.push_back({double(i), 45000.0 + i});
    }
    one.GetDev(0).GetTIT(0)->LoadArch(points, m_rules);
    TSiloBin* bins[] = {&one};
    std::string errors[2];
    QString names[2];
    auto work = [&](int n) {
        try {
            ArchiveDatabase own(connection);
            names[n] = own.ConnectionName();
            RowProgress progress;
            ExportArchive(bins, connection, table, progress);
        } catch (const Exception& e) {
            errors[n] = e.Message();
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    a.join();
    b.join();
    QCOMPARE(errors[0], std::string());
    QCOMPARE(errors[1], std::string());
    QVERIFY(names[0] != names[1]);
    ArchiveDatabase db(connection);
    QCOMPARE(db.CountRows(table), qint64(4000));
}

void TestArchiveRows::stagedImport_data() {
    QTest::addColumn<QString>("backend");
    // The step at which the stop comes: four rows read, then three given to the first sensor.
    QTest::addColumn<int>("stopAt"); // -1: before the first row is fetched; 0: never
    for (const QString& backend : kBackends) {
        QTest::addRow("%s, to the end", qPrintable(backend)) << backend << 0;
        QTest::addRow("%s, stopped before fetching", qPrintable(backend)) << backend << -1;
        QTest::addRow("%s, stopped fetching", qPrintable(backend)) << backend << 2;
        QTest::addRow("%s, stopped applying", qPrintable(backend)) << backend << 6;
    }
}

void TestArchiveRows::stagedImport() {
    // The table holds rows of silo body 1 only (three of its first sensor, one of a silo body
    // that is not configured). To the end, silo body 2 ends empty. A stop while the table is read
    // changes nothing; a stop after the second row applied leaves that sensor with two rows,
    // sorted and averaged, and every later sensor as it was.
    QFETCH(QString, backend);
    QFETCH(int, stopAt);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    std::string table;
    {
        ArchiveDatabase db(connection);
        table = CreateTable(db);
        ArchiveRowWriter writer(db, table);
        for (const double time : {3.0, 1.0, 2.0}) {
            writer.Append({1, 5, 1, 1, time, time * 10});
        }
        writer.Append({7, 5, 1, 1, 9.0, 9.0});
        writer.Flush();
    }
    TSiloBin one(1, m_hard);
    TSiloBin two(2, m_hard);
    TTIT& first = *one.GetDev(0).GetTIT(0);
    TTIT& later = *one.GetDev(0).GetTIT(1);
    TTIT& other = *two.GetDev(0).GetTIT(0);
    first.LoadArch({{-1.0, 0.5}}, m_rules);
    later.LoadArch({{-5.0, 0.5}}, m_rules);
    other.LoadArch({{-7.0, 0.5}}, m_rules);
    TSiloBin* bins[] = {&one, &two};
    RowProgress* self = nullptr;
    std::vector<std::int64_t> totals;
    RowProgress progress(
        [&](std::int64_t done) {
            if (done == stopAt) {
                self->RequestStop();
            }
        },
        std::chrono::milliseconds(0));
    progress.OnTotal([&](std::int64_t total) { totals.push_back(total); });
    self = &progress;
    PostedLines lines;
    if (stopAt == 0) {
        ImportArchive(bins, connection, table, progress, m_rules);
        QCOMPARE(first.ArchCount(), 3);
        QCOMPARE(first.Arch()[0].Value, 10.0);
        QCOMPARE(later.ArchCount(), 0);
        QCOMPARE(other.ArchCount(), 0);
        // Counted (4 rows, twice), then 4 read and 3 kept.
        QCOMPARE(totals, (std::vector<std::int64_t>{8, 7}));
        QCOMPARE(progress.Done(), qint64(7));
    } else {
        if (stopAt < 0) {
            progress.RequestStop();
        }
        QVERIFY_THROWS_EXCEPTION(EAbort, ImportArchive(bins, connection, table, progress, m_rules));
        const bool applied = stopAt > 4;
        QCOMPARE(first.ArchCount(), applied ? 2 : 1);
        // Applied in the table's order (3, 1), then sorted.
        QCOMPARE(first.Arch()[0].Value, applied ? 10.0 : -1.0);
        QCOMPARE(first.AvgCount(), first.ArchCount());
        QCOMPARE(later.ArchCount(), 1);
        QCOMPARE(other.ArchCount(), 1);
    }
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::columnsMatchedOnce() {
    // Columns are found in any letter case; a missing one fails before the first row, once.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    ArchiveDatabase db(connection);
    const std::string lower = OddTableName();
    db.Exec(QStringLiteral("CREATE TABLE %1 (silosno INTEGER, devaddr INTEGER, devno INTEGER, "
                           "tit INTEGER, fixtime DOUBLE PRECISION, val DOUBLE PRECISION)")
                .arg(db.Quote(lower)));
    PostedLines lines;
    {
        ArchiveRowWriter writer(db, lower);
        writer.Append({1, 2, 3, 4, 5.0, 6.0});
        writer.Flush();
        QCOMPARE(writer.Posted(), qint64(1));
    }
    ArchiveRowReader reader(db, lower);
    reader.SelectAll();
    ArchiveRow row;
    QVERIFY(reader.Next(row));
    QCOMPARE(row.TIT, 4);
    QCOMPARE(row.Val, 6.0);

    const std::string noVal = OddTableName();
    db.Exec(QStringLiteral("CREATE TABLE %1 (\"SilosNo\" INTEGER, \"DevAddr\" INTEGER, "
                           "\"DevNo\" INTEGER, \"TIT\" INTEGER, \"FixTime\" REAL)")
                .arg(db.Quote(noVal)));
    try {
        ArchiveRowWriter writer(db, noVal);
        QFAIL("a table without Val was taken");
    } catch (const EDatabaseError& e) {
        QVERIFY2(e.Message().find("Val") != std::string::npos, e.Message().c_str());
    }
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::noFileCreated() {
    // A mistyped path is refused and leaves no file behind.
    const QString missing = m_dir->filePath("typo.db");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ArchiveDatabase("driver=sqlite;database=" + missing.toStdString()));
    QVERIFY(!QFile::exists(missing));
    CreateSqliteDatabase(missing);
    ArchiveDatabase db("driver=sqlite;database=" + missing.toStdString());
    QVERIFY(db.TableNames().empty());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, CreateSqliteDatabase(missing));
}

void TestArchiveRows::odbcRoundTrip() {
    // Through an ODBC driver for SQLite, registered in a driver list of the test's own.
    const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    if (!QSqlDatabase::isDriverAvailable("QODBC") || !QFile::exists(driver)) {
        if (qgetenv("CI") == "true") {
            QFAIL("Qt's ODBC driver or the SQLite ODBC driver is not installed");
        }
        QSKIP("Qt's ODBC driver or the SQLite ODBC driver is not installed");
    }
    QFile ini(m_dir->filePath("odbcinst.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[KelvoSQLite3]\nDriver=" + driver.toUtf8() + "\n");
    ini.close();
    qputenv("ODBCSYSINI", m_dir->path().toUtf8());
    qputenv("ODBCINSTINI", "odbcinst.ini");
    const std::string connection =
        "driver=odbc;DRIVER=KelvoSQLite3;Database=" + SqliteFile().toStdString();
    std::string table;
    {
        ArchiveDatabase db(connection);
        QCOMPARE(int(db.Dialect()), int(SqlDialect::ODBC));
        table = CreateTable(db);
        QVERIFY(db.Quote("a\"b") == "\"a\"\"b\"");
    }
    TSiloBin one(1, m_hard);
    TTIT& first = *one.GetDev(0).GetTIT(0);
    // The SQLite ODBC driver passes doubles on with 15 significant digits: values within those.
    first.LoadArch({{kNoData, 46000.125}, {21.4375, 46000.5}}, m_rules);
    TSiloBin* bins[] = {&one};
    PostedLines lines;
    RowProgress progress;
    ExportArchive(bins, connection, table, progress);
    TSiloBin back(1, m_hard);
    TSiloBin* backBins[] = {&back};
    RowProgress importProgress;
    ImportArchive(backBins, connection, table, importProgress, m_rules);
    QVERIFY(SameBits(Points(*back.GetDev(0).GetTIT(0)), Points(first)));
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::stopEndsSqliteBusyWait() {
    // Another connection holds the file with BEGIN EXCLUSIVE; the export waits for the lock. A
    // stop ends that wait about a second later (the watchdog's grace), as a stop, rather than
    // when SQLite's 5 s busy wait runs out.
    const std::string connection = "driver=sqlite;database=" + SqliteFile().toStdString();
    std::string table;
    {
        ArchiveDatabase db(connection);
        table = CreateTable(db);
    }
    ArchiveDatabase holder(connection);
    holder.Exec(QStringLiteral("BEGIN EXCLUSIVE"));
    TSiloBin one(1, m_hard);
    one.GetDev(0).GetTIT(0)->LoadArch({{1.0, 2.0}}, m_rules);
    TSiloBin* bins[] = {&one};
    RowProgress progress;
    QElapsedTimer clock;
    clock.start();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        progress.RequestStop();
    });
    const auto joinStopper = qScopeGuard([&] { stopper.join(); });
    PostedLines lines;
    QVERIFY_THROWS_EXCEPTION(EAbort, ExportArchive(bins, connection, table, progress));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(lines.Take().empty());
    holder.Exec(QStringLiteral("ROLLBACK"));
}

QTEST_GUILESS_MAIN(TestArchiveRows)

void TestArchiveRows::stopCancelsStalledStatement() {
    // The server stops answering while the rows are copied; the command time-out is far off.
    // A stop from another thread ends the export within a few seconds, as a stop: the statement
    // is cancelled, and when the cancel does not get through either, the connection severed.
    std::string direct;
    KELVO_POSTGRES(direct);
    std::string table;
    {
        ArchiveDatabase db(direct);
        table = CreateTable(db);
    }
    StallingProxy proxy(qEnvironmentVariableIntValue("KELVO_PG_PORT"), std::chrono::seconds(15));
    DbConnectionSettings settings = ParseConnectionString(direct);
    settings.port = proxy.Port();
    TSiloBin one(1, m_hard);
    one.GetDev(0).GetTIT(0)->LoadArch({{1.0, 2.0}, {3.0, 4.0}}, m_rules);
    TSiloBin* bins[] = {&one};
    QElapsedTimer clock;
    std::thread stopper;
    const auto joinStopper = qScopeGuard([&] {
        if (stopper.joinable())
            stopper.join();
    });
    RowProgress* self = nullptr;
    RowProgress progress(
        [&](std::int64_t done) {
            if (done == 1 && !stopper.joinable()) {
                proxy.Stall(); // the rows reach the server only when the batch is written
                clock.start();
                stopper = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    self->RequestStop();
                });
            }
        },
        std::chrono::milliseconds(0));
    self = &progress;
    PostedLines lines;
    QVERIFY_THROWS_EXCEPTION(EAbort,
                             ExportArchive(bins, MakeConnectionString(settings), table, progress,
                                           {std::chrono::seconds(2), std::chrono::seconds(60)}));
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(lines.Take().empty());
}

#include "test_archive_rows.moc"
