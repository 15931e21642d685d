/*
 * Checks how COM port texts become numbers, how port numbers compare and sort, and how a fake
 * sysfs tty tree with KELVO_PORT_<n> overrides becomes the final port list. The parse rows pin the
 * text rule. The enumeration test builds its own tree in a temporary folder, so it does not depend
 * on the machine's real ports.
 */
#include "model/base/ComPorts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using IntList = QList<int>;

namespace {

// Turns the Qt test data into the std::string texts that ParseComPortTexts takes.
std::vector<std::string> Texts(const QStringList& texts) {
    std::vector<std::string> result;
    for (const QString& text : texts) {
        result.push_back(text.toStdString());
    }
    return result;
}

IntList ToList(const std::vector<int>& numbers) {
    return IntList(numbers.begin(), numbers.end());
}

} // namespace

class TestComPorts : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void sortKeepsDuplicatesAndAppends();
    void compare();
    void listsDevicesWithDrivers();
    void unreadableTreeLeavesListAlone();

private:
    // A tty entry as the kernel shows it: the device link leads to a driver, or there is none.
    static void AddTty(const QString& root, const QString& name, bool driver, int uartType = -1);
};

// The rows imply the rule: each "COM" is removed once, blanks are trimmed, and what is left must
// be a whole int. For example, "CCOMOM4" loses its one "COM" and leaves "COM4", which is not
// rescanned and so is dropped. "COM2147483648" is dropped because it does not fit in an int.
void TestComPorts::parse_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<IntList>("numbers");
    QTest::newRow("plain") << QStringList{"COM3", "COM10", "COM1"} << IntList{3, 10, 1};
    QTest::newRow("no COM: skipped") << QStringList{"CNCA0", "com5", "5"} << IntList{};
    QTest::newRow("blanks around") << QStringList{" COM 7 ", "\tCOM12\r"} << IntList{7, 12};
    QTest::newRow("every COM removed") << QStringList{"COMCOM4", "4COM"} << IntList{4, 4};
    QTest::newRow("removal does not rescan") << QStringList{"CCOMOM4"} << IntList{};
    QTest::newRow("nothing left") << QStringList{"COM", "COM  "} << IntList{};
    QTest::newRow("not a whole number") << QStringList{"COM1a", "COM1.5", "COM 1 2", "XCOM1"}
                                        << IntList{};
    QTest::newRow("sign and zero") << QStringList{"COM-2", "COM+3", "COM0", "COM007"}
                                   << IntList{-2, 3, 0, 7};
    QTest::newRow("int range") << QStringList{"COM2147483647", "COM2147483648"}
                               << IntList{2147483647};
}

void TestComPorts::parse() {
    QFETCH(QStringList, texts);
    QFETCH(IntList, numbers);
    std::vector<int> list;
    // ParseComPortTexts appends to `list` and does not sort, so the expected lists keep input
    // order.
    ParseComPortTexts(Texts(texts), list);
    QCOMPARE(ToList(list), numbers);
}

void TestComPorts::sortKeepsDuplicatesAndAppends() {
    // What the listing does after parsing, on a list the caller did not empty.
    std::vector<int> list{5};
    // The 5 already in the list stays, CNCA0 is skipped, and both 3s survive. The stable sort then
    // merges everything into 1, 3, 3, 5, 10.
    ParseComPortTexts(Texts({"COM3", "COM10", "COM1", "CNCA0", "COM3"}), list);
    std::stable_sort(list.begin(), list.end(),
                     [](int a, int b) { return CompareComPorts(a, b) < 0; });
    QCOMPARE(ToList(list), (IntList{1, 3, 3, 5, 10}));
}

void TestComPorts::compare() {
    // For ordinary values the result is the plain difference (3 - 10 = -7). The INT_MIN and
    // INT_MAX cases show that only the sign matters at the extremes.
    QCOMPARE(CompareComPorts(3, 10), -7);
    QCOMPARE(CompareComPorts(10, 3), 7);
    QCOMPARE(CompareComPorts(4, 4), 0);
    QVERIFY(CompareComPorts(INT_MIN, 1) < 0); // no overflow into the wrong sign
    QVERIFY(CompareComPorts(INT_MAX, -1) > 0);
}

// Builds root/name/device. When `driver` is set, a device/driver symlink to root/drivers/name is
// added, and a nonnegative uartType is written to root/name/type.
void TestComPorts::AddTty(const QString& root, const QString& name, bool driver, int uartType) {
    QDir dir(root);
    QVERIFY(dir.mkpath(name + "/device"));
    if (driver) {
        QVERIFY(dir.mkpath("drivers/" + name));
        QVERIFY(QFile::link(dir.filePath("drivers/" + name), dir.filePath(name + "/device/driver")));
    }
    if (uartType >= 0) {
        QFile type(dir.filePath(name + "/type"));
        QVERIFY(type.open(QIODevice::WriteOnly));
        type.write(QByteArray::number(uartType) + "\n");
    }
}

void TestComPorts::listsDevicesWithDrivers() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.filePath("tty");
    AddTty(root, "ttyS0", true, 4);      // a 16550A: port 1, but overridden below
    AddTty(root, "ttyS1", true, 0);      // a reserved slot without a chip
    AddTty(root, "ttyS2", true);         // port 3
    AddTty(root, "ttyS3", false);        // no driver
    AddTty(root, "ttyUSB0", true);       // port 101
    AddTty(root, "ttyACM1", true);       // port 202
    AddTty(root, "ttyAMA0", true);       // outside the number rule
    AddTty(root, "tty5", false);         // a virtual terminal
    QVERIFY(QDir(root).mkpath("console"));

    // Overrides: port 1 and port 7 name existing devices, port 8 a missing one. The rule's
    // device of port 1 (ttyS0) is no longer port 1.
    const QString pty = tmp.filePath("pts-3");
    // An empty file, so that the overrides for ports 1 and 7 name a path that exists.
    QFile(pty).open(QIODevice::WriteOnly);
    qputenv("KELVO_PORT_1", QFile::encodeName(pty));
    qputenv("KELVO_PORT_7", QFile::encodeName(pty));
    qputenv("KELVO_PORT_8", QFile::encodeName(tmp.filePath("gone")));
    // A suffix that is not a number, which must be ignored.
    qputenv("KELVO_PORT_X", QFile::encodeName(pty));

    std::vector<std::string> texts;
    QVERIFY(ReadSerialDeviceMap(QFile::encodeName(root).toStdString(), texts));
    std::vector<int> unsorted;
    ParseComPortTexts(texts, unsorted);
    // The map alone yields five parseable entries before any sorting or merging with an existing
    // list.
    QCOMPARE(unsorted.size(), std::size_t(5));

    std::vector<int> list{42};
    // The expected list shows the combined rule. The caller's 42 is kept and sorted in, and port 8
    // is absent because its device is missing. ttyS1 (type 0), ttyS3 (no driver), ttyAMA0 and tty5
    // add nothing.
    QVERIFY(EnumComPortsIn(QFile::encodeName(root).toStdString(), list, true));
    QCOMPARE(ToList(list), (IntList{1, 3, 7, 42, 101, 202}));

    // The overrides are process-wide environment, so they are removed to keep them out of later
    // tests.
    for (const char* name : {"KELVO_PORT_1", "KELVO_PORT_7", "KELVO_PORT_8", "KELVO_PORT_X"}) {
        qunsetenv(name);
    }
}

void TestComPorts::unreadableTreeLeavesListAlone() {
    std::vector<int> list{9};
    // An unreadable tree gives false and leaves the caller's list as it was.
    QVERIFY(!EnumComPortsIn("/nonexistent/class/tty", list, true));
    QCOMPARE(ToList(list), IntList{9});
}

QTEST_APPLESS_MAIN(TestComPorts)
#include "test_comports.moc"
