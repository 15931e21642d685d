#include "stream/StreamTestSupport.h"

#include "model/database/ArchiveRows.h"
#include "model/database/TreeRows.h"
#include "model/tree/TSiloBin.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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

void AddBackends() {
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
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
    void refusedRow_data();
    void refusedRow();
    void abortAfterFirstRow_data() { AddBackends(); }
    void abortAfterFirstRow();
    void missingTable_data() { AddBackends(); }
    void missingTable();
    void importMends_data();
    void importMends();
    void importStoppedInsideSensor_data() { AddBackends(); }
    void importStoppedInsideSensor();
    void connectionPerThread();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString SqliteFile() const { return m_dir->filePath("archive.db"); }
};

void TestArchiveRows::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // Silo body 1 on blocks 4 and 0, two cables a block, two sensors a cable; silo body 2 on
    // block 9.
    UseTopology({{4, 0}, {9}}, 2, 2);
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
    DbConnectionSettings s = ParseConnectionString("/srv/archive.db");
    QCOMPARE(int(s.dialect), int(SqlDialect::SQLite));
    QCOMPARE(s.database, QString("/srv/archive.db"));

    s = ParseConnectionString("Driver=QPSQL; Host=db.local "
                              ";PORT=5433;database=elevator;user=kelvo;password=\"a;b\"\"c\"");
    QCOMPARE(int(s.dialect), int(SqlDialect::PostgreSQL));
    QCOMPARE(s.host, QString("db.local"));
    QCOMPARE(s.port, 5433);
    QCOMPARE(s.database, QString("elevator"));
    QCOMPARE(s.user, QString("kelvo"));
    QCOMPARE(s.password, QString("a;b\"c"));

    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString("driver=ODBC;database=x"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ParseConnectionString("driver=QPSQL;port=99999;database=x"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString("driver=QPSQL;host=h"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, ParseConnectionString(""));
}

void TestArchiveRows::exportImport() {
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    const std::string table = OddTableName();
    ArchiveDatabase db(connection);
    db.CreateArchiveTable(table);

    TSiloBin one(1);
    TSiloBin two(2);
    // Cable 1 of block 0 (list position 1), sensor 2; times with every bit of the double used.
    TTIT& first = *one.GetDevAt(1, 1).GetTIT(1);
    first.LoadArch(
        {{kNoData, 46000.123456789012}, {21.4375, 46000.5}, {-0.1, 46001.0 / 3.0 * 3.0}});
    TTIT& second = *two.GetDevAt(0, 0).GetTIT(0);
    second.LoadArch({{0.1, 1e-300}});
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
    TSiloBin backOne(1);
    TSiloBin backTwo(2);
    backOne.GetDev(0).GetTIT(0)->LoadArch({{5.0, 2.0}});
    TSiloBin* backBins[] = {&backOne, &backTwo};
    RowProgress importProgress;
    ImportArchive(backBins, connection, table, importProgress);
    QCOMPARE(importProgress.Done(), qint64(4));
    QVERIFY(SameBits(Points(*backOne.GetDevAt(1, 1).GetTIT(1)), Points(first)));
    QVERIFY(SameBits(Points(*backTwo.GetDevAt(0, 0).GetTIT(0)), Points(second)));
    QCOMPARE(backOne.GetDev(0).GetTIT(0)->ArchCount(), 0);
    QCOMPARE(backOne.GetDevAt(1, 1).GetTIT(1)->AvgCount(), 3);

    // An export appends: twice gives every point twice.
    ExportArchive(bins, connection, table, progress);
    QCOMPARE(db.CountRows(table), qint64(8));
    QVERIFY(lines.Take().empty());
}

void TestArchiveRows::refusedRow_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("batch");
    for (const char* backend : {"sqlite", "postgresql"}) {
        for (const int batch : {1, 2, 500}) {
            QTest::addRow("%s, %d a batch", backend, batch) << QString(backend) << batch;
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
    const std::string table = OddTableName();
    ArchiveDatabase db(connection);
    const QString floatType = db.Dialect() == SqlDialect::SQLite ? "REAL" : "DOUBLE PRECISION";
    db.Exec(QStringLiteral("CREATE TABLE %1 (\"SilosNo\" INTEGER NOT NULL, \"DevAddr\" INTEGER "
                           "NOT NULL, \"DevNo\" INTEGER NOT NULL, \"TIT\" INTEGER NOT NULL, "
                           "\"FixTime\" %2 NOT NULL, \"Val\" %2 NOT NULL, "
                           "CONSTRAINT no_13 CHECK (\"Val\" <> 13.5))")
                .arg(db.Quote(table), floatType));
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

void TestArchiveRows::abortAfterFirstRow() {
    // The progress window closed after the first row: that row stays, the export ends with the
    // abort and no error line.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    const std::string table = OddTableName();
    {
        ArchiveDatabase db(connection);
        db.CreateArchiveTable(table);
    }
    TSiloBin one(1);
    one.GetDev(0).GetTIT(0)->LoadArch({{1.0, 10.0}, {2.0, 11.0}, {3.0, 12.0}});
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
    TSiloBin one(1);
    one.GetDev(0).GetTIT(0)->LoadArch({{1.0, 10.0}});
    TSiloBin* bins[] = {&one};
    RowProgress progress;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ExportArchive(bins, connection, OddTableName(), progress));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             ImportArchive(bins, connection, OddTableName(), progress));
    QCOMPARE(progress.Done(), qint64(0));
    QCOMPARE(one.GetDev(0).GetTIT(0)->ArchCount(), 1);
}

void TestArchiveRows::importMends_data() {
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("bySiloBin");
    for (const char* backend : {"sqlite", "postgresql"}) {
        QTest::addRow("%s, silo body", backend) << QString(backend) << true;
        QTest::addRow("%s, sensor by sensor", backend) << QString(backend) << false;
    }
}

void TestArchiveRows::importMends() {
    // A table written by another program, without the not-null rule: a NULL value is no data
    // (-999), a row without a usable time is skipped with an error line. Rows come in reverse
    // time order and end sorted.
    QFETCH(QString, backend);
    QFETCH(bool, bySiloBin);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    const std::string table = OddTableName();
    ArchiveDatabase db(connection);
    const QString floatType = db.Dialect() == SqlDialect::SQLite ? "REAL" : "DOUBLE PRECISION";
    db.Exec(QStringLiteral("CREATE TABLE %1 (\"SilosNo\" INTEGER, \"DevAddr\" INTEGER, "
                           "\"DevNo\" INTEGER, \"TIT\" INTEGER, \"FixTime\" %2, \"Val\" %2)")
                .arg(db.Quote(table), floatType));
    QSqlQuery insert(db.Database());
    QVERIFY(insert.prepare(
        QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?, ?)").arg(db.Quote(table))));
    const QVariant null = QVariant(QMetaType::fromType<double>());
    const double inf = std::numeric_limits<double>::infinity();
    // Sensor 1 of cable 2 of block 4 in silo body 1: DevAddr 5, DevNo 2, TIT 1.
    const QVariantList rows[] = {
        {1, 5, 2, 1, 3.5, null}, {1, 5, 2, 1, null, 7.0},   {1, 5, 2, 1, 2.25, 1.5},
        {1, 5, 2, 1, inf, 3.0},  {1, 5, 2, 1, 1.0, 2.0},    {1, 5, 2, 2, 9.0, 9.0},
        {2, 5, 2, 1, 8.0, 8.0},  {1, 5, 2, null, 4.0, 4.0},
    };
    for (const QVariantList& row : rows) {
        for (int i = 0; i < 6; ++i) {
            insert.bindValue(i, row[i]);
        }
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }

    TSiloBin one(1);
    TTIT& target = *one.GetDevAt(0, 1).GetTIT(0);
    TTIT& neighbour = *one.GetDevAt(0, 1).GetTIT(1);
    TTIT& empty = *one.GetDevAt(1, 0).GetTIT(0);
    empty.LoadArch({{1.0, 1.0}});
    PostedLines lines;
    RowProgress progress;
    ArchiveRowReader reader(db, table);
    if (bySiloBin) {
        LoadFromDataSet(one, reader, progress);
    } else {
        LoadFromDataSet(one.GetDevAt(0, 1), reader, progress);
        LoadFromDataSet(empty, reader, progress);
    }
    const std::vector<ArchPoint> expected{{2.0, 1.0}, {1.5, 2.25}, {kNoData, 3.5}};
    QVERIFY(SameBits(Points(target), expected));
    QCOMPARE(target.AvgCount(), 3);
    QCOMPARE(neighbour.ArchCount(), 1);
    QCOMPARE(empty.ArchCount(), 0);
    QCOMPARE(progress.Done(), qint64(4));
    const auto posted = lines.Take();
    QCOMPARE(posted.size(), std::size_t(2));
    for (const auto& [kind, text] : posted) {
        QCOMPARE(kind, int(lkError));
        QVERIFY2(text.find("SilosNo=1 DevAddr=5 DevNo=2 TIT=1") != std::string::npos, text.c_str());
    }
}

void TestArchiveRows::importStoppedInsideSensor() {
    // Stopped at the second row of a sensor: it keeps the two rows, sorted and averaged; the
    // sensors after it keep what they held.
    QFETCH(QString, backend);
    std::string connection;
    KELVO_CONNECT(backend, SqliteFile(), connection);
    const std::string table = OddTableName();
    ArchiveDatabase db(connection);
    db.CreateArchiveTable(table);
    {
        ArchiveRowWriter writer(db, table);
        for (const double time : {4.0, 3.0, 2.0, 1.0}) {
            writer.Append({1, 5, 1, 1, time, time * 10});
        }
        writer.Append({1, 5, 1, 2, 7.0, 7.0});
        writer.Flush();
    }
    TSiloBin one(1);
    TTIT& first = *one.GetDev(0).GetTIT(0);
    TTIT& later = *one.GetDev(0).GetTIT(1);
    later.LoadArch({{-5.0, 0.5}});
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
    QVERIFY_THROWS_EXCEPTION(EAbort, LoadFromDataSet(one, reader, progress));
    QCOMPARE(first.ArchCount(), 2);
    QVERIFY(first.Arch()[0].Time < first.Arch()[1].Time);
    QCOMPARE(first.AvgCount(), 2);
    QCOMPARE(later.ArchCount(), 1);
    QCOMPARE(later.Arch()[0].Value, -5.0);
}

void TestArchiveRows::connectionPerThread() {
    // Two workers at once, each with its own connection made in its own thread.
    const std::string connection = "driver=QSQLITE;database=" + SqliteFile().toStdString();
    const std::string table = "archive";
    {
        ArchiveDatabase db(connection);
        db.CreateArchiveTable(table);
    }
    TSiloBin one(1);
    std::vector<ArchPoint> points;
    for (int i = 0; i < 2000; ++i) {
        points.push_back({double(i), 45000.0 + i});
    }
    one.GetDev(0).GetTIT(0)->LoadArch(points);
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

QTEST_GUILESS_MAIN(TestArchiveRows)
#include "test_archive_rows.moc"
