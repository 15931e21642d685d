// Pure parts of the serial port: line parameters to termios, the character time, the read
// bound and the Russian endings of the short-read text.
#include "exchange/CommPort.h"
#include "exchange/PortParametrs.h"

#include <QtTest>

#include <termios.h>

#include <cstdint>
#include <limits>

class TestCommPortLine : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void refused_data();
    void refused();
    void characterTime_data();
    void characterTime();
    void readBound_data();
    void readBound();
    void shortReadText_data();
    void shortReadText();
};

namespace {

TPortParametrs Dcb(std::uint32_t baud, std::uint8_t bits, std::uint8_t parity, std::uint8_t stop,
                   std::int32_t flags, char xon = 0, char xoff = 0) {
    TPortParametrs p;
    p.BaudRate = baud;
    p.ByteSize = bits;
    p.Parity = parity;
    p.StopBits = stop;
    p.Flags = flags;
    p.XonChar = xon;
    p.XoffChar = xoff;
    return p;
}

constexpr std::uint32_t kAlways = CREAD | CLOCAL | HUPCL;

} // namespace

void TestCommPortLine::mapping_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("xon");
    QTest::addColumn<int>("xoff");
    QTest::addColumn<quint32>("cflag");
    QTest::addColumn<quint32>("iflag");
    QTest::addColumn<quint32>("speedCode");
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");

    // Flags 16: the main window's stored value (DTR on, RTS off so an RS-485 driver rests).
    QTest::newRow("9600 8N1 main window") << 9600u << 8 << 0 << 0 << 0x10 << 0 << 0
                                          << quint32(B9600 | CS8 | kAlways) << 0u
                                          << quint32(B9600) << true << false;
    QTest::newRow("fresh component 0x11") << 9600u << 8 << 0 << 0 << 0x11 << 0 << 0
                                          << quint32(B9600 | CS8 | kAlways) << 0u
                                          << quint32(B9600) << true << false;
    QTest::newRow("19200 7E1 parity checked") << 19200u << 7 << 2 << 0 << 0x12 << 0 << 0
                                              << quint32(B19200 | CS7 | PARENB | kAlways)
                                              << quint32(INPCK) << quint32(B19200) << true
                                              << false;
    QTest::newRow("odd, parity not checked") << 2400u << 8 << 1 << 0 << 0 << 0 << 0
                                             << quint32(B2400 | CS8 | PARENB | PARODD | kAlways)
                                             << 0u << quint32(B2400) << false << false;
    QTest::newRow("mark") << 1200u << 8 << 3 << 0 << 0 << 0 << 0
                          << quint32(B1200 | CS8 | PARENB | CMSPAR | PARODD | kAlways) << 0u
                          << quint32(B1200) << false << false;
    QTest::newRow("space") << 1200u << 8 << 4 << 0 << 0 << 0 << 0
                           << quint32(B1200 | CS8 | PARENB | CMSPAR | kAlways) << 0u
                           << quint32(B1200) << false << false;
    QTest::newRow("two stop bits") << 115200u << 8 << 0 << 2 << 0 << 0 << 0
                                   << quint32(B115200 | CS8 | CSTOPB | kAlways) << 0u
                                   << quint32(B115200) << false << false;
    QTest::newRow("5 data bits, 1.5 stop") << 300u << 5 << 0 << 1 << 0 << 0 << 0
                                           << quint32(B300 | CS5 | CSTOPB | kAlways) << 0u
                                           << quint32(B300) << false << false;
    QTest::newRow("6 data bits") << 4800u << 6 << 0 << 0 << 0 << 0 << 0
                                 << quint32(B4800 | CS6 | kAlways) << 0u << quint32(B4800)
                                 << false << false;
    // 14400 and 256000 are Windows rates without a Bnnn code.
    QTest::newRow("14400 custom") << 14400u << 8 << 0 << 0 << 0 << 0 << 0
                                  << quint32(kBaudOther | CS8 | kAlways) << 0u
                                  << quint32(kBaudOther) << false << false;
    QTest::newRow("256000 custom") << 256000u << 8 << 0 << 0 << 0 << 0 << 0
                                   << quint32(kBaudOther | CS8 | kAlways) << 0u
                                   << quint32(kBaudOther) << false << false;
    QTest::newRow("CTS output flow") << 9600u << 8 << 0 << 0 << 0x14 << 0 << 0
                                     << quint32(B9600 | CS8 | CRTSCTS | kAlways) << 0u
                                     << quint32(B9600) << true << false;
    QTest::newRow("RTS handshake") << 9600u << 8 << 0 << 0 << 0x2010 << 0 << 0
                                   << quint32(B9600 | CS8 | CRTSCTS | kAlways) << 0u
                                   << quint32(B9600) << true << true;
    QTest::newRow("RTS on, DTR off") << 9600u << 8 << 0 << 0 << 0x1000 << 0 << 0
                                     << quint32(B9600 | CS8 | kAlways) << 0u << quint32(B9600)
                                     << false << true;
    QTest::newRow("RTS toggle rests low") << 9600u << 8 << 0 << 0 << 0x3010 << 0 << 0
                                          << quint32(B9600 | CS8 | kAlways) << 0u
                                          << quint32(B9600) << true << false;
    QTest::newRow("DTR handshake held on") << 9600u << 8 << 0 << 0 << 0x20 << 0 << 0
                                           << quint32(B9600 | CS8 | kAlways) << 0u
                                           << quint32(B9600) << true << false;
    QTest::newRow("XON/XOFF both ways") << 9600u << 8 << 0 << 0 << 0x310 << 0x11 << 0x13
                                        << quint32(B9600 | CS8 | kAlways)
                                        << quint32(IXON | IXOFF) << quint32(B9600) << true
                                        << false;
}

void TestCommPortLine::mapping() {
    QFETCH(quint32, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(int, flags);
    QFETCH(int, xon);
    QFETCH(int, xoff);
    QFETCH(quint32, cflag);
    QFETCH(quint32, iflag);
    QFETCH(quint32, speedCode);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);

    auto line = MapLineParameters(Dcb(baud, std::uint8_t(bits), std::uint8_t(parity),
                                      std::uint8_t(stop), flags, char(xon), char(xoff)));
    QVERIFY(line.has_value());
    QCOMPARE(line->cflag, cflag);
    QCOMPARE(line->iflag, iflag);
    QCOMPARE(line->oflag, 0u);
    QCOMPARE(line->lflag, 0u); // raw: no echo, no line editing, no signals
    QCOMPARE(line->speedCode, speedCode);
    QCOMPARE(line->baud, baud);
    QCOMPARE(line->vstart, std::uint8_t(xon));
    QCOMPARE(line->vstop, std::uint8_t(xoff));
    QCOMPARE(line->dtr, dtr);
    QCOMPARE(line->rts, rts);
}

void TestCommPortLine::refused_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("flags");

    QTest::newRow("baud 0") << 0u << 8 << 0 << 0 << 0x10;
    QTest::newRow("4 data bits") << 9600u << 4 << 0 << 0 << 0x10;
    QTest::newRow("9 data bits") << 9600u << 9 << 0 << 0 << 0x10;
    QTest::newRow("parity 5") << 9600u << 8 << 5 << 0 << 0x10;
    QTest::newRow("stop code 3") << 9600u << 8 << 0 << 3 << 0x10;
    QTest::newRow("1.5 stop with 8 bits") << 9600u << 8 << 0 << 1 << 0x10;
    QTest::newRow("2 stop with 5 bits") << 9600u << 5 << 0 << 2 << 0x10;
    // XON and XOFF both 0 while software flow control is on.
    QTest::newRow("XON equals XOFF") << 9600u << 8 << 0 << 0 << 0x110;
}

void TestCommPortLine::refused() {
    QFETCH(quint32, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(int, flags);
    QVERIFY(!MapLineParameters(Dcb(baud, std::uint8_t(bits), std::uint8_t(parity),
                                   std::uint8_t(stop), flags))
                 .has_value());
}

void TestCommPortLine::characterTime_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stop");
    QTest::addColumn<double>("seconds");

    // 8N1 is 10 bits on the wire; at least 11 are counted.
    QTest::newRow("8N1 9600") << 9600u << 8 << 0 << 0 << 11.0 / 9600;
    QTest::newRow("7E1 counts 11") << 1200u << 7 << 2 << 0 << 11.0 / 1200;
    QTest::newRow("8E1") << 1200u << 8 << 2 << 0 << 11.0 / 1200;
    QTest::newRow("8E2") << 1200u << 8 << 2 << 2 << 12.0 / 1200;
    QTest::newRow("8O2") << 300u << 8 << 1 << 2 << 12.0 / 300;
    QTest::newRow("5 bits 1.5 stop") << 300u << 5 << 0 << 1 << 11.0 / 300;
    QTest::newRow("0 baud") << 0u << 8 << 0 << 0 << 0.0;
}

void TestCommPortLine::characterTime() {
    QFETCH(quint32, baud);
    QFETCH(int, bits);
    QFETCH(int, parity);
    QFETCH(int, stop);
    QFETCH(double, seconds);
    QCOMPARE(CharacterTime(Dcb(baud, std::uint8_t(bits), std::uint8_t(parity), std::uint8_t(stop),
                               0)),
             seconds);
}

void TestCommPortLine::readBound_data() {
    QTest::addColumn<quint32>("interval");
    QTest::addColumn<quint32>("multiplier");
    QTest::addColumn<quint32>("constant");
    QTest::addColumn<qulonglong>("count");
    QTest::addColumn<qulonglong>("boundMs");

    // The main window's values: 2,500 ms per byte plus 100.
    QTest::newRow("main window, 1 byte") << 50u << 50u << 100u << 1ull << 2600ull;
    QTest::newRow("main window, 290 bytes") << 50u << 50u << 100u << 290ull << 725100ull;
    QTest::newRow("no interval") << 0u << 50u << 100u << 23ull << 100ull;
    // 1000 * 290 * 20000 = 5.8e9 wraps in 32 bits (to 1505032704).
    QTest::newRow("beyond 32 bits") << 1000u << 20000u << 5u << 290ull << 5800000005ull;
    QTest::newRow("saturates") << 0xFFFFFFFFu << 0xFFFFFFFFu << 7u << 65535ull
                               << std::numeric_limits<qulonglong>::max();
}

void TestCommPortLine::readBound() {
    QFETCH(quint32, interval);
    QFETCH(quint32, multiplier);
    QFETCH(quint32, constant);
    QFETCH(qulonglong, count);
    QFETCH(qulonglong, boundMs);
    TPortTimeOut t;
    t.ReadIntervalTimeOut = interval;
    t.ReadTimeoutMultiplier = multiplier;
    t.ReadTimeoutConstant = constant;
    QCOMPARE(qulonglong(ReadWaitBoundMs(t, count)), boundMs);
}

void TestCommPortLine::shortReadText_data() {
    QTest::addColumn<qulonglong>("received");
    QTest::addColumn<qulonglong>("expected");
    QTest::addColumn<QString>("text");

    QTest::newRow("2 of 23") << 2ull << 23ull << "Принято 2 байта ожидалось 23 байта";
    QTest::newRow("12 of 21") << 12ull << 21ull << "Принято 12 байт ожидалось 21 байт";
    QTest::newRow("0 of 1") << 0ull << 1ull << "Принято 0 байт ожидалось 1 байт";
    QTest::newRow("14 of 104") << 14ull << 104ull << "Принято 14 байт ожидалось 104 байта";
    QTest::newRow("113 of 290") << 113ull << 290ull << "Принято 113 байт ожидалось 290 байт";
    QTest::newRow("33 of 42") << 33ull << 42ull << "Принято 33 байта ожидалось 42 байта";
    QTest::newRow("5 of 11") << 5ull << 11ull << "Принято 5 байт ожидалось 11 байт";
}

void TestCommPortLine::shortReadText() {
    QFETCH(qulonglong, received);
    QFETCH(qulonglong, expected);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(ShortReadText(received, expected)), text);
}

QTEST_GUILESS_MAIN(TestCommPortLine)
#include "test_commport_line.moc"
