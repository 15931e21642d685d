// The outlier-resistant mean of a measurement and the display rule of temperatures.
#include "model/tree/ArchPoint.h"
#include "model/tree/Temperature.h"

#include <QtTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)

class TestTemperature : public QObject {
    Q_OBJECT
private slots:
    void mean_data();
    void mean();
    void meanLeavesReadingsAlone();
    void display_data();
    void display();
    void numberPartAlone();
};

void TestTemperature::mean_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<double>("expected");
    // Expected values worked out by hand and with a separate script of the same rule.
    QTest::newRow("none") << std::vector<double>{} << -999.0;
    QTest::newRow("one") << std::vector<double>{21.3} << 21.3;
    QTest::newRow("two") << std::vector<double>{20.0, 21.0} << 20.5;
    // Five passes: 13.333, 11.111, 10.370, 10.123, 10.041.
    QTest::newRow("stray high") << std::vector<double>{10, 10, 20} << 10.041152263374485;
    // The deviation is 0.01 on the first pass: its mean stands.
    QTest::newRow("settled at once") << std::vector<double>{20, 20.01, 20.02} << 20.01;
    QTest::newRow("one of five") << std::vector<double>{20, 20, 20, 20, 80} << 20.0192;
    QTest::newRow("equal") << std::vector<double>{5, 5, 5, 5} << 5.0;
    QTest::newRow("six") << std::vector<double>{1, 2, 3, 4, 100, 5} << 3.4773662551440334;
    std::vector<double> many(40, 12.5);
    many[7] = 60.0;
    // 39 × 12.5 and one 60: means 13.6875, 12.5296875, then 12.5007421875 with s below 0.05.
    QTest::newRow("beyond the stack buffer") << many << 12.5007421875;
}

void TestTemperature::mean() {
    QFETCH(std::vector<double>, values);
    QFETCH(double, expected);
    const double got = OutlierResistantMean(values);
    QVERIFY2(std::fabs(got - expected) < 1e-9, qPrintable(QString::number(got, 'g', 17)));
}

void TestTemperature::meanLeavesReadingsAlone() {
    const std::vector<double> values{10, 10, 20};
    std::vector<double> copy = values;
    OutlierResistantMean(copy);
    QCOMPARE(copy, values);
}

void TestTemperature::display_data() {
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no data") << 3 << -999.0 << "";
    QTest::newRow("short circuit") << 3 << -36.01 << "КЗ";
    QTest::newRow("lowest reading") << 3 << -36.0 << "-36,000";
    QTest::newRow("break") << 3 << 70.01 << "Х";
    QTest::newRow("highest reading") << 3 << 70.0 << "70,000";
    QTest::newRow("3 decimals") << 3 << 20.0 << "20,000";
    QTest::newRow("1 decimal padded") << 1 << 21.46 << " 21,5";
    QTest::newRow("0 decimals") << 0 << 20.4 << "   20";
    QTest::newRow("2 decimals negative") << 2 << -5.556 << "-5,56";
    // Half degrees: .35 < f < .66 shows .5, f >= .66 rounds up, the rest down.
    QTest::newRow("half 3.2") << 5 << 3.2 << "  3,0";
    QTest::newRow("half 3.5") << 5 << 3.5 << "  3,5";
    QTest::newRow("half 3.655") << 5 << 3.655 << "  3,5";
    QTest::newRow("half 3.7") << 5 << 3.7 << "  4,0";
    QTest::newRow("half 0.36") << 4 << 0.36 << "  0,5";
    QTest::newRow("half 0.35") << 4 << 0.35 << "  0,0";
    QTest::newRow("half 0.66") << 4 << 0.66 << "  1,0";
    QTest::newRow("half 29.9") << 4 << 29.9 << " 30,0";
    // Negative values round on their magnitude, like positive ones.
    QTest::newRow("half -3.7") << 5 << -3.7 << " -4,0";
    QTest::newRow("half -3.5") << 5 << -3.5 << " -3,5";
    QTest::newRow("half -3.2") << 5 << -3.2 << " -3,0";
    QTest::newRow("half -0.2 no minus zero") << 4 << -0.2 << "  0,0";
    QTest::newRow("half -0.4") << 4 << -0.4 << " -0,5";
    // A hand-edited setting outside 0..5 is clamped rather than breaking every repaint.
    QTest::newRow("decimals -1") << -1 << 20.4 << "   20";
    QTest::newRow("decimals 9") << 9 << 3.7 << "  4,0";
}

void TestTemperature::display() {
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(TemperatureText(decimals, value)), expected);
}

// The grid and the report also format values outside -36..70 with the number part alone.
void TestTemperature::numberPartAlone() {
    QCOMPARE(QString::fromStdString(FormatTemperature(3, 123.456)), QString("123,456"));
    QCOMPARE(QString::fromStdString(FormatTemperature(5, 75.7)), QString(" 76,0"));
    QCOMPARE(QString::fromStdString(FormatTemperature(5, -40.5)), QString("-40,5"));
}

QTEST_GUILESS_MAIN(TestTemperature)
#include "test_temperature.moc"
