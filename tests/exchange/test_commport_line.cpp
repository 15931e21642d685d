// Pure parts of the serial port: line parameters to termios, the character time, the read
// bound and the Russian endings of the short-read text.
#include "exchange/CommPort.h"
#include "exchange/PortParametrs.h"

#include <QtTest>

#include <termios.h>

#include <cstdint>
#include <limits>

// Tests the free functions MapLineParameters, CharacterTime, ReadWaitBoundMs and ShortReadText,
// which need no port or device.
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

// The termios bits every accepted row expects in cflag: receiver on, modem status lines ignored,
// lines dropped on the last close.
constexpr std::uint32_t kAlways = CREAD | CLOCAL | HUPCL;

} // namespace

// The line settings of one row; the fields of the port's parameter record that the rows vary.
struct LineCase {
    // Zero is a rate that MapLineParameters refuses and that gives a character time of zero.
    std::uint32_t baud = 0;
    int bits = 8;
    int parity = 0; // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stop = 0;   // 0 one, 1 one and a half, 2 two
    // Passed into Flags unchanged; each row's name says what its value should do, and the
    // expectations follow from that.
    std::int32_t flags = 0;
    // With software flow control on, these two must differ; both left at zero is a refused row.
    char xon = 0;
    char xoff = 0;

    // Fills only these seven fields, leaving the rest at the TPortParametrs defaults. The casts
    // keep codes such as 9 bits or parity 5, so out-of-range rows reach MapLineParameters
    // unchanged.
    TPortParametrs Dcb() const {
        TPortParametrs p;
        p.BaudRate = baud;
        p.ByteSize = std::uint8_t(bits);
        p.Parity = std::uint8_t(parity);
        p.StopBits = std::uint8_t(stop);
        p.Flags = flags;
        p.XonChar = xon;
        p.XoffChar = xoff;
        return p;
    }
};

// What the line settings of a row come to.
struct MappingCase {
    // Expected results; iflag stays 0 and dtr and rts stay false unless a row sets them.
    LineCase line;
    std::uint32_t cflag = 0;
    std::uint32_t iflag = 0;
    std::uint32_t speedCode = 0;
    bool dtr = false;
    bool rts = false;
};

struct CharacterTimeCase {
    LineCase line;
    double seconds = 0;
};

struct ReadBoundCase {
    std::uint32_t interval = 0;
    std::uint32_t multiplier = 0;
    std::uint32_t constant = 0;
    std::uint64_t count = 0;
    std::uint64_t boundMs = 0;
};

struct ShortReadCase {
    std::uint64_t received = 0;
    std::uint64_t expected = 0;
    QString text;
};

// Lets QTest::addColumn and QFETCH carry these structs as column values.
Q_DECLARE_METATYPE(LineCase)
Q_DECLARE_METATYPE(MappingCase)
Q_DECLARE_METATYPE(CharacterTimeCase)
Q_DECLARE_METATYPE(ReadBoundCase)
Q_DECLARE_METATYPE(ShortReadCase)

void TestCommPortLine::mapping_data() {
    QTest::addColumn<MappingCase>("row");

    // Flags 16: the main window's stored value (DTR on, RTS off so an RS-485 driver rests).
    QTest::newRow("9600 8N1 main window") << MappingCase{.line = {.baud = 9600, .flags = 0x10},
                                                         .cflag = B9600 | CS8 | kAlways,
                                                         .speedCode = B9600,
                                                         .dtr = true};
    // Expects the same result as the row above it, so the two stored flag values must map alike.
    QTest::newRow("fresh component 0x11") << MappingCase{.line = {.baud = 9600, .flags = 0x11},
                                                         .cflag = B9600 | CS8 | kAlways,
                                                         .speedCode = B9600,
                                                         .dtr = true};
    QTest::newRow("19200 7E1 parity checked")
        << MappingCase{.line = {.baud = 19200, .bits = 7, .parity = 2, .flags = 0x12},
                       .cflag = B19200 | CS7 | PARENB | kAlways,
                       .iflag = INPCK,
                       .speedCode = B19200,
                       .dtr = true};
    // No flags here, so PARENB is set without INPCK and parity is generated but not checked on
    // input.
    QTest::newRow("odd, parity not checked")
        << MappingCase{.line = {.baud = 2400, .parity = 1},
                       .cflag = B2400 | CS8 | PARENB | PARODD | kAlways,
                       .speedCode = B2400};
    // Mark and space both use CMSPAR; PARODD picks mark, its absence picks space.
    QTest::newRow("mark") << MappingCase{.line = {.baud = 1200, .parity = 3},
                                         .cflag = B1200 | CS8 | PARENB | CMSPAR | PARODD | kAlways,
                                         .speedCode = B1200};
    QTest::newRow("space") << MappingCase{.line = {.baud = 1200, .parity = 4},
                                          .cflag = B1200 | CS8 | PARENB | CMSPAR | kAlways,
                                          .speedCode = B1200};
    QTest::newRow("two stop bits") << MappingCase{.line = {.baud = 115200, .stop = 2},
                                                  .cflag = B115200 | CS8 | CSTOPB | kAlways,
                                                  .speedCode = B115200};
    // With five data bits, CSTOPB gives one and a half stop bits, so stop code 1 is accepted only
    // here.
    QTest::newRow("5 data bits, 1.5 stop")
        << MappingCase{.line = {.baud = 300, .bits = 5, .stop = 1},
                       .cflag = B300 | CS5 | CSTOPB | kAlways,
                       .speedCode = B300};
    QTest::newRow("6 data bits") << MappingCase{
        .line = {.baud = 4800, .bits = 6}, .cflag = B4800 | CS6 | kAlways, .speedCode = B4800};
    // 14400 and 256000 are Windows rates without a Bnnn code.
    QTest::newRow("14400 custom") << MappingCase{
        .line = {.baud = 14400}, .cflag = kBaudOther | CS8 | kAlways, .speedCode = kBaudOther};
    QTest::newRow("256000 custom") << MappingCase{
        .line = {.baud = 256000}, .cflag = kBaudOther | CS8 | kAlways, .speedCode = kBaudOther};
    QTest::newRow("CTS output flow") << MappingCase{.line = {.baud = 9600, .flags = 0x14},
                                                    .cflag = B9600 | CS8 | CRTSCTS | kAlways,
                                                    .speedCode = B9600,
                                                    .dtr = true};
    QTest::newRow("RTS handshake") << MappingCase{.line = {.baud = 9600, .flags = 0x2010},
                                                  .cflag = B9600 | CS8 | CRTSCTS | kAlways,
                                                  .speedCode = B9600,
                                                  .dtr = true,
                                                  .rts = true};
    QTest::newRow("RTS on, DTR off") << MappingCase{.line = {.baud = 9600, .flags = 0x1000},
                                                    .cflag = B9600 | CS8 | kAlways,
                                                    .speedCode = B9600,
                                                    .rts = true};
    // Unlike the handshake row, RTS is expected low and CRTSCTS absent.
    QTest::newRow("RTS toggle rests low") << MappingCase{.line = {.baud = 9600, .flags = 0x3010},
                                                         .cflag = B9600 | CS8 | kAlways,
                                                         .speedCode = B9600,
                                                         .dtr = true};
    QTest::newRow("DTR handshake held on") << MappingCase{.line = {.baud = 9600, .flags = 0x20},
                                                          .cflag = B9600 | CS8 | kAlways,
                                                          .speedCode = B9600,
                                                          .dtr = true};
    // Software flow control adds IXON and IXOFF to iflag, and the XON/XOFF characters become
    // vstart and vstop.
    QTest::newRow("XON/XOFF both ways")
        << MappingCase{.line = {.baud = 9600, .flags = 0x310, .xon = 0x11, .xoff = 0x13},
                       .cflag = B9600 | CS8 | kAlways,
                       .iflag = IXON | IXOFF,
                       .speedCode = B9600,
                       .dtr = true};
}

void TestCommPortLine::mapping() {
    QFETCH(MappingCase, row);
    auto line = MapLineParameters(row.line.Dcb());
    QVERIFY(line.has_value());
    QCOMPARE(line->cflag, row.cflag);
    QCOMPARE(line->iflag, row.iflag);
    // Every accepted row must give zero oflag and lflag and pass the numeric rate through
    // unchanged.
    QCOMPARE(line->oflag, 0u);
    QCOMPARE(line->lflag, 0u); // raw: no echo, no line editing, no signals
    QCOMPARE(line->speedCode, row.speedCode);
    QCOMPARE(line->baud, row.line.baud);
    QCOMPARE(line->vstart, std::uint8_t(row.line.xon));
    QCOMPARE(line->vstop, std::uint8_t(row.line.xoff));
    QCOMPARE(line->dtr, row.dtr);
    QCOMPARE(line->rts, row.rts);
}

void TestCommPortLine::refused_data() {
    QTest::addColumn<LineCase>("line");

    // Each row keeps flags 0x10 from the main window, so only the named field makes the settings
    // invalid.
    QTest::newRow("baud 0") << LineCase{.baud = 0, .flags = 0x10};
    QTest::newRow("4 data bits") << LineCase{.baud = 9600, .bits = 4, .flags = 0x10};
    QTest::newRow("9 data bits") << LineCase{.baud = 9600, .bits = 9, .flags = 0x10};
    QTest::newRow("parity 5") << LineCase{.baud = 9600, .parity = 5, .flags = 0x10};
    QTest::newRow("stop code 3") << LineCase{.baud = 9600, .stop = 3, .flags = 0x10};
    QTest::newRow("1.5 stop with 8 bits") << LineCase{.baud = 9600, .stop = 1, .flags = 0x10};
    QTest::newRow("2 stop with 5 bits")
        << LineCase{.baud = 9600, .bits = 5, .stop = 2, .flags = 0x10};
    // XON and XOFF both 0 while software flow control is on.
    QTest::newRow("XON equals XOFF") << LineCase{.baud = 9600, .flags = 0x110};
}

void TestCommPortLine::refused() {
    QFETCH(LineCase, line);
    // Invalid settings produce an empty optional instead of an exception.
    QVERIFY(!MapLineParameters(line.Dcb()).has_value());
}

void TestCommPortLine::characterTime_data() {
    QTest::addColumn<CharacterTimeCase>("row");

    // 8N1 is 10 bits on the wire; at least 11 are counted.
    QTest::newRow("8N1 9600") << CharacterTimeCase{.line = {.baud = 9600}, .seconds = 11.0 / 9600};
    QTest::newRow("7E1 counts 11") << CharacterTimeCase{
        .line = {.baud = 1200, .bits = 7, .parity = 2}, .seconds = 11.0 / 1200};
    QTest::newRow("8E1") << CharacterTimeCase{.line = {.baud = 1200, .parity = 2},
                                              .seconds = 11.0 / 1200};
    QTest::newRow("8E2") << CharacterTimeCase{.line = {.baud = 1200, .parity = 2, .stop = 2},
                                              .seconds = 12.0 / 1200};
    QTest::newRow("8O2") << CharacterTimeCase{.line = {.baud = 300, .parity = 1, .stop = 2},
                                              .seconds = 12.0 / 300};
    QTest::newRow("5 bits 1.5 stop")
        << CharacterTimeCase{.line = {.baud = 300, .bits = 5, .stop = 1}, .seconds = 11.0 / 300};
    // A zero rate gives zero seconds instead of a division by zero.
    QTest::newRow("0 baud") << CharacterTimeCase{.line = {.baud = 0}, .seconds = 0.0};
}

void TestCommPortLine::characterTime() {
    QFETCH(CharacterTimeCase, row);
    QCOMPARE(CharacterTime(row.line.Dcb()), row.seconds);
}

void TestCommPortLine::readBound_data() {
    QTest::addColumn<ReadBoundCase>("row");

    // The main window's values: 2,500 ms per byte plus 100.
    QTest::newRow("main window, 1 byte") << ReadBoundCase{
        .interval = 50, .multiplier = 50, .constant = 100, .count = 1, .boundMs = 2600};
    QTest::newRow("main window, 290 bytes") << ReadBoundCase{
        .interval = 50, .multiplier = 50, .constant = 100, .count = 290, .boundMs = 725100};
    // A zero interval leaves only the constant, 100 ms, whatever the count.
    QTest::newRow("no interval") << ReadBoundCase{
        .interval = 0, .multiplier = 50, .constant = 100, .count = 23, .boundMs = 100};
    // 1000 * 290 * 20000 = 5.8e9 wraps in 32 bits (to 1505032704).
    QTest::newRow("beyond 32 bits") << ReadBoundCase{.interval = 1000,
                                                     .multiplier = 20000,
                                                     .constant = 5,
                                                     .count = 290,
                                                     .boundMs = 5800000005ull};
    // 0xFFFFFFFF squared is already about 2^64, so the product can't fit and the result is clamped
    // to the largest 64-bit value.
    QTest::newRow("saturates") << ReadBoundCase{.interval = 0xFFFFFFFFu,
                                                .multiplier = 0xFFFFFFFFu,
                                                .constant = 7,
                                                .count = 65535,
                                                .boundMs =
                                                    std::numeric_limits<std::uint64_t>::max()};
}

void TestCommPortLine::readBound() {
    QFETCH(ReadBoundCase, row);
    TPortTimeOut t;
    t.ReadIntervalTimeOut = row.interval;
    t.ReadTimeoutMultiplier = row.multiplier;
    t.ReadTimeoutConstant = row.constant;
    // Both sides are cast to qulonglong so QCOMPARE compares and prints them as the same type.
    QCOMPARE(qulonglong(ReadWaitBoundMs(t, std::size_t(row.count))), qulonglong(row.boundMs));
}

void TestCommPortLine::shortReadText_data() {
    QTest::addColumn<ShortReadCase>("row");

    // The rows cover counts ending in 1, in 2 to 4, and the 11 to 14 exception: 12 and 14 take the
    // same ending as 5 or 113 even though they end in 2 and 4, while 42 and 104 take the 2 to 4
    // ending.
    QTest::newRow("2 of 23") << ShortReadCase{
        .received = 2, .expected = 23, .text = "Принято 2 байта ожидалось 23 байта"};
    QTest::newRow("12 of 21") << ShortReadCase{
        .received = 12, .expected = 21, .text = "Принято 12 байт ожидалось 21 байт"};
    QTest::newRow("0 of 1") << ShortReadCase{
        .received = 0, .expected = 1, .text = "Принято 0 байт ожидалось 1 байт"};
    QTest::newRow("14 of 104") << ShortReadCase{
        .received = 14, .expected = 104, .text = "Принято 14 байт ожидалось 104 байта"};
    QTest::newRow("113 of 290") << ShortReadCase{
        .received = 113, .expected = 290, .text = "Принято 113 байт ожидалось 290 байт"};
    QTest::newRow("33 of 42") << ShortReadCase{
        .received = 33, .expected = 42, .text = "Принято 33 байта ожидалось 42 байта"};
    QTest::newRow("5 of 11") << ShortReadCase{
        .received = 5, .expected = 11, .text = "Принято 5 байт ожидалось 11 байт"};
}

void TestCommPortLine::shortReadText() {
    QFETCH(ShortReadCase, row);
    // The received and expected counts each choose their own ending, as "2 of 23" and "14 of 104"
    // show.
    QCOMPARE(QString::fromStdString(ShortReadText(row.received, row.expected)), row.text);
}

// Runs the slots without a GUI application; the .moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestCommPortLine)
#include "test_commport_line.moc"
