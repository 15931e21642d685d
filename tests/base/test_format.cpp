/*
 * Checks Format against printf-style patterns: decimal-comma reals with ties rounded on the
 * decimal expansion, integer widths and precisions, UTF-8 text widths, FloatToStr's shortest form,
 * and the EConvertError that every bad pattern or mismatched argument gives.
 */
#include "model/base/Format.h"
#include "model/base/FormatSettings.h"
#include "model/base/KelvoError.h"

#include <QtTest>

#include <limits>

class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void reals_data();
    void reals();
    void integers();
    void texts();
    void floatToStr_data();
    void floatToStr();
    void badPatterns();
};

void TestFormat::reals_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Ties on the decimal expansion go away from zero; printf would give 21,2 and 0,12.
    QTest::newRow("tie up") << "%.1f" << 21.25 << "21,3";
    QTest::newRow("tie negative") << "%.1f" << -21.25 << "-21,3";
    QTest::newRow("tie 0.125") << "%.2f" << 0.125 << "0,13";
    // 2.675 is 2.67499999... in binary: no tie, it rounds down.
    QTest::newRow("below tie") << "%.2f" << 2.675 << "2,67";
    QTest::newRow("width") << "%5.3f" << 1.5 << "1,500";
    QTest::newRow("wide") << "%8.3f" << -1.5 << "  -1,500";
    QTest::newRow("left") << "%-8.1f|" << 1.0 << "1,0     |";
    // Plain %f gives two decimals, not six.
    QTest::newRow("default decimals") << "%f" << 3.14159 << "3,14";
    QTest::newRow("carry") << "%.2f" << 9.995 << "9,99"; // 9.99499999... in binary
    QTest::newRow("carry exact") << "%.1f" << 9.95 << "9,9"; // 9.9499999... in binary
    QTest::newRow("carry up") << "%.0f" << 9.5 << "10";
    // A negative value that rounds to zero loses its minus sign.
    QTest::newRow("small negative to zero") << "%.1f" << -0.04 << "0,0";
    // Format has no special case for -999: it prints like any other value.
    QTest::newRow("no data") << "%.3f" << -999.0 << "-999,000";
    // Even a huge value stays in fixed notation with %.0f.
    QTest::newRow("large") << "%.0f" << 1e20 << "100000000000000000000";
    // %e gives 15 significant digits and a signed three-digit exponent.
    QTest::newRow("scientific") << "%e" << 1500.0 << "1,50000000000000E+003";
}

void TestFormat::reals() {
    QFETCH(QString, pattern);
    QFETCH(double, value);
    QFETCH(QString, expected);
    std::string p = pattern.toStdString();
    QCOMPARE(QString::fromStdString(Format(p, {value})), expected);
}

void TestFormat::integers() {
    QCOMPARE(Format("%d", {42}), std::string("42"));
    // Precision pads with zeros after the sign: 5 gives 05 and -5 gives -05.
    QCOMPARE(Format("%.2d", {5}), std::string("05"));
    QCOMPARE(Format("%.2d", {-5}), std::string("-05"));
    QCOMPARE(Format("%3d|%-3d|", {7, 7}), std::string("  7|7  |"));
    QCOMPARE(Format("%2.2X", {0x0F}), std::string("0F"));
    QCOMPARE(Format("%s %2.2X", {"", 0xA0}), std::string(" A0"));
    QCOMPARE(Format("%x", {255}), std::string("ff"));
    // %X and %u print -1 as an unsigned 32-bit value.
    QCOMPARE(Format("%X", {-1}), std::string("FFFFFFFF"));
    QCOMPARE(Format("%u", {-1}), std::string("4294967295"));
    // A long long argument is printed at full width, down to its minimum.
    QCOMPARE(Format("%d", {std::numeric_limits<long long>::min()}),
             std::string("-9223372036854775808"));
    // %% needs no argument and prints one percent sign.
    QCOMPARE(Format("100%%", {}), std::string("100%"));
}

void TestFormat::texts() {
    QCOMPARE(Format("Силкорпус_%.2d", {3}), std::string("Силкорпус_03"));
    QCOMPARE(Format("[%s]", {std::string("абв")}), std::string("[абв]"));
    // Width counts characters, not UTF-8 bytes.
    QCOMPARE(Format("[%5s]", {"абв"}), std::string("[  абв]"));
    // Precision on %s cuts whole characters, not bytes.
    QCOMPARE(Format("[%.2s]", {"абв"}), std::string("[аб]"));
    QCOMPARE(Format("%s для контроллера с адресом %d\r", {"Ошибка", 1}),
             std::string("Ошибка для контроллера с адресом 1\r"));
}

void TestFormat::floatToStr_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // FloatToStr drops trailing zeros and uses at most 15 significant digits. 1e20 and 1.5e-7
    // switch to an exponent with no padding, while 0.0001 stays fixed.
    QTest::newRow("integer") << 980.0 << "980";
    QTest::newRow("fraction") << 21.25 << "21,25";
    QTest::newRow("negative") << -0.5 << "-0,5";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("tenth") << 0.1 << "0,1";
    QTest::newRow("fifteen digits") << 1.0 / 3.0 << "0,333333333333333";
    QTest::newRow("big") << 1e20 << "1E20";
    QTest::newRow("tiny") << 1.5e-7 << "1,5E-7";
    QTest::newRow("edge small") << 0.0001 << "0,0001";
}

void TestFormat::floatToStr() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(FloatToStr(value)), expected);
}

void TestFormat::badPatterns() {
    // Each of these throws: an int conversion with a real, a real conversion with an int, too few
    // arguments, and an unknown conversion letter.
    QVERIFY_THROWS_EXCEPTION(EConvertError, Format("%d", {1.5}));
    QVERIFY_THROWS_EXCEPTION(EConvertError, Format("%f", {1}));
    QVERIFY_THROWS_EXCEPTION(EConvertError, Format("%d %d", {1}));
    QVERIFY_THROWS_EXCEPTION(EConvertError, Format("%q", {1}));
    try {
        Format("%d", {"x"});
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        // The message quotes the pattern as given.
        QCOMPARE(e.Message(), std::string("Format '%d' invalid or incompatible with argument"));
    }
}

QTEST_APPLESS_MAIN(TestFormat)
#include "test_format.moc"
