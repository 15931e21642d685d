/*
 * Checks the mapping between port numbers and device paths in both directions, and that a
 * KELVO_PORT_<n> environment variable overrides the rule for that number only. Each data-driven
 * slot pairs a _data method, which fills the rows, with a test that fetches the columns.
 */
#include "model/base/PortNames.h"

#include <QtTest>

class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void devicePath_data();
    void devicePath();
    void numberOfDevice_data();
    void numberOfDevice();
    void overrideWins();
};

// The rows pin down the rule: 1–100 map to ttyS, 101–200 to ttyUSB and 201–255 to ttyACM, each
// counted from index 0. For example, 204 gives ttyACM3 because 204 − 201 = 3. A number outside
// 1–255 gives an empty path.
void TestPortNames::devicePath_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("device");
    QTest::newRow("first ttyS") << 1 << "/dev/ttyS0";
    QTest::newRow("last ttyS") << 100 << "/dev/ttyS99";
    QTest::newRow("first ttyUSB") << 101 << "/dev/ttyUSB0";
    QTest::newRow("last ttyUSB") << 200 << "/dev/ttyUSB99";
    QTest::newRow("first ttyACM") << 201 << "/dev/ttyACM0";
    QTest::newRow("last number") << 255 << "/dev/ttyACM54";
    QTest::newRow("zero") << 0 << "";
    QTest::newRow("past the last") << 256 << "";
    QTest::newRow("negative") << -1 << "";
}

void TestPortNames::devicePath() {
    QFETCH(int, number);
    QFETCH(QString, device);
    QCOMPARE(QString::fromStdString(PortDevicePath(number)), device);
}

// The inverse accepts a bare name or one under /dev/. The index must be decimal, with no leading
// zero, sign or suffix, and must fall inside its driver's range. Anything else gives 0.
void TestPortNames::numberOfDevice_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("number");
    QTest::newRow("bare name") << "ttyS0" << 1;
    QTest::newRow("with /dev/") << "/dev/ttyS4" << 5;
    QTest::newRow("usb") << "/dev/ttyUSB0" << 101;
    QTest::newRow("acm") << "ttyACM3" << 204;
    QTest::newRow("last acm") << "ttyACM54" << 255;
    QTest::newRow("acm past 255") << "ttyACM55" << 0;
    QTest::newRow("ttyS past its range") << "ttyS100" << 0;
    QTest::newRow("usb past its range") << "ttyUSB100" << 0;
    QTest::newRow("no index") << "ttyS" << 0;
    QTest::newRow("leading zero") << "ttyS01" << 0;
    QTest::newRow("trailing letter") << "ttyS1x" << 0;
    QTest::newRow("lower case") << "ttys0" << 0;
    QTest::newRow("virtual terminal") << "tty1" << 0;
    QTest::newRow("pseudo-terminal") << "/dev/pts/3" << 0;
    QTest::newRow("other driver") << "ttyAMA0" << 0;
    QTest::newRow("sign") << "ttyS-1" << 0;
}

void TestPortNames::numberOfDevice() {
    QFETCH(QString, device);
    QFETCH(int, number);
    QCOMPARE(PortNumberOfDevice(device.toStdString()), number);
}

// The variables are set before the lookups and both are unset at the end, so later tests see only
// the plain rule. Number 300 shows that an override applies even where the rule gives nothing.
void TestPortNames::overrideWins() {
    qputenv("KELVO_PORT_7", "/dev/pts/3");
    qputenv("KELVO_PORT_300", "/tmp/fake-port");
    QCOMPARE(PortDevicePath(7), std::string("/dev/pts/3"));
    QCOMPARE(PortDevicePath(300), std::string("/tmp/fake-port")); // beyond the rule's range
    QCOMPARE(PortDevicePath(8), std::string("/dev/ttyS7"));     // neighbours keep the rule
    QCOMPARE(PortOverride(8), std::string());
    qunsetenv("KELVO_PORT_7");
    qunsetenv("KELVO_PORT_300");
    QCOMPARE(PortDevicePath(7), std::string("/dev/ttyS6"));
}

QTEST_APPLESS_MAIN(TestPortNames)
#include "test_portnames.moc"
