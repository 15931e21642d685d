/*
 * Checks day-count dates: whole days counted from 1899-12-30, with the time of day as the
 * fraction. It covers encoding and decoding both ways, rejection of bad parts and impossible
 * counts, the format pattern letters, conversion to and from QDateTime, days before the epoch, and
 * the replaceable clock behind Now().
 */
#include "model/DateTimeQt.h"
#include "model/base/DateTime.h"
#include "model/base/KelvoError.h"

#include <QtTest>

class TestDateTime : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void encodeErrors();
    void format_data();
    void format();
    void qtRoundTrip();
    void negativeDays();
    void injectableClock();
};

void TestDateTime::encode_data() {
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("d");
    QTest::addColumn<double>("days");
    QTest::newRow("epoch") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("next") << 1899 << 12 << 31 << 1.0;
    // 61 counts 2 days of December, 31 of January and 28 of February, so February 1900 is taken as
    // 28 days.
    QTest::newRow("1900-03-01") << 1900 << 3 << 1 << 61.0;
    QTest::newRow("2000-01-01") << 2000 << 1 << 1 << 36526.0;
    QTest::newRow("2026-12-14") << 2026 << 12 << 14 << 46370.0;
    QTest::newRow("before") << 1899 << 12 << 29 << -1.0;
}

void TestDateTime::encode() {
    QFETCH(int, y);
    QFETCH(int, m);
    QFETCH(int, d);
    QFETCH(double, days);
    // Each row is checked in both directions, so encoding and decoding must agree exactly.
    QCOMPARE(EncodeDate(y, m, d), days);
    DateParts p = DecodeDate(days);
    QCOMPARE(p.year, y);
    QCOMPARE(p.month, m);
    QCOMPARE(p.day, d);
}

void TestDateTime::encodeErrors() {
    // A time is a fraction of a day: 12 hours is 0.5 and 6 hours is 0.25.
    QCOMPARE(EncodeTime(12, 0, 0, 0), 0.5);
    QCOMPARE(EncodeTime(6, 0, 0, 0), 0.25);
    // Each part is one past its allowed range, plus a negative hour, and all give the same
    // message.
    const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000},
                          {-1, 0, 0, 0}};
    for (auto& b : bad) {
        try {
            EncodeTime(b[0], b[1], b[2], b[3]);
            QFAIL("no exception");
        } catch (const EConvertError& e) {
            QCOMPARE(e.Message(), std::string("Invalid argument to time encode"));
        }
    }
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(2023, 2, 29));
    // A day count that no calendar can hold is refused, not decoded through an overflow.
    for (double wild : {1e300, -1e300, qQNaN(), qInf(), 1.5e9}) {
        QVERIFY_THROWS_EXCEPTION(EConvertError, DecodeDate(wild));
        QVERIFY_THROWS_EXCEPTION(EConvertError, FormatDateTime("dd.mm.yyyy", wild));
    }
    QCOMPARE(DecodeDate(1e9 - 1).year > 2000000, true);
    QCOMPARE(EncodeDate(2024, 2, 29), EncodeDate(2024, 3, 1) - 1);
}

void TestDateTime::format_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // 2026-03-05 07:08:09.045, a Thursday
    QTest::newRow("log prefix") << "ddddd hh:mm:ss.zzz : " << "05.03.2026 07:08:09.045 : ";
    // Single letters give unpadded numbers, and n is minutes.
    QTest::newRow("short") << "d.m.yy h:n:s" << "5.3.26 7:8:9";
    // "mm" means minutes after an hour and month on its own, as the next row shows.
    QTest::newRow("minutes after hour") << "hh:mm" << "07:08";
    QTest::newRow("month alone") << "mm" << "03";
    QTest::newRow("quoted") << "dd.mm.yyyy' г.'" << "05.03.2026 г.";
    QTest::newRow("double quoted") << "\"в \"hh:nn" << "в 07:08";
    // The output uses "." where the pattern has "/", so "/" stands for the date separator.
    QTest::newRow("separators") << "dd/mm/yyyy" << "05.03.2026";
    QTest::newRow("short time") << "t" << "7:08";
    QTest::newRow("long time") << "tt" << "7:08:09";
    // A single z gives the milliseconds unpadded: 45, not 045.
    QTest::newRow("z") << "z" << "45";
    QTest::newRow("long month") << "mmmm" << "Март";
    QTest::newRow("day name") << "ddd" << "Чт";
    QTest::newRow("c") << "c" << "05.03.2026 7:08:09";
}

void TestDateTime::format() {
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // One instant with every part below ten except the milliseconds, so padding shows in each row.
    TDateTime value = EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 45);
    QCOMPARE(QString::fromStdString(FormatDateTime(pattern.toStdString(), value)), expected);
}

void TestDateTime::qtRoundTrip() {
    TDateTime value = EncodeDate(2026, 12, 14) + EncodeTime(23, 59, 59, 999);
    QDateTime q = ToQDateTime(value);
    QCOMPARE(q.date(), QDate(2026, 12, 14));
    QCOMPARE(q.time(), QTime(23, 59, 59, 999));
    // The conversion must be exact down to the millisecond in both directions.
    QCOMPARE(FromQDateTime(q), value);
}

void TestDateTime::negativeDays() {
    // A day before the epoch keeps its time of day as a positive fraction: -1.25 is
    // 1899-12-29 06:00.
    DateParts d;
    TimeParts t;
    DecodeDateTime(-1.25, d, t);
    QCOMPARE(d.day, 29);
    QCOMPARE(t.hour, 6);
    QCOMPARE(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    // A millisecond that rounds to midnight carries into the next day.
    DecodeDateTime(1.0 - 1e-12, d, t);
    QCOMPARE(d.day, 31);
    QCOMPARE(t.hour, 0);
}

void TestDateTime::injectableClock() {
    // An empty function restores the real clock, which the test expects to read past day 46000.
    SetClockForTesting([] { return 45000.5; });
    QCOMPARE(Now(), 45000.5);
    SetClockForTesting({});
    QVERIFY(Now() > 46000.0);
}

QTEST_APPLESS_MAIN(TestDateTime)
#include "test_datetime.moc"
