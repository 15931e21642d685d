// The serial port on a real terminal device: a pseudo-terminal whose master side plays the
// controller. The test keeps one slave descriptor open, so the line does not hang up while the
// port closes and re-opens.
#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/PortBusyMarker.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class TestCommPortPty : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void missingDevice();
    void openAndLineSettings();
    void exclusive();
    void numberChangeCloses();
    void closedPortFails();
    void sendAndRead();
    void shortRead_data();
    void shortRead();
    void silence();
    void echo_data();
    void echo();
    void busyMarkerOfAnotherProcess_data();
    void busyMarkerOfAnotherProcess();

private:
    // Bytes the peer has received within `ms`.
    QByteArray PeerRead(int ms, int atMost = 4096);
    void PeerWrite(const QByteArray& bytes);
    // From the peer's own thread, where a failed check cannot stop the test.
    void PeerWriteRaw(const char* bytes, int count) {
        ssize_t n = ::write(m_master, bytes, std::size_t(count));
        (void)n;
    }

    QTemporaryDir m_runtime;
    int m_master = -1;
    int m_slave = -1;
    std::unique_ptr<TCommPort> m_port;
};

namespace {

constexpr std::uint8_t kNumber = 7;

QString SysText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The main window's time-outs: 2,500 ms per byte plus 100 as our bound, the driver's 50 ms
// between bytes and 50 ms per byte plus 100 in all.
TPortTimeOut MainWindowTimeOuts() {
    TPortTimeOut t;
    t.ReadIntervalTimeOut = 50;
    t.ReadTimeoutMultiplier = 50;
    t.ReadTimeoutConstant = 100;
    t.WriteTimeoutMultiplier = 10;
    t.WriteTimeoutConstant = 5;
    return t;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

void TestCommPortPty::initTestCase() {
    QVERIFY(m_runtime.isValid());
    qputenv("KELVO_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    qputenv("KELVO_PORT_9", "/nonexistent/ttyKelvo");
}

void TestCommPortPty::cleanupTestCase() {
    qunsetenv("KELVO_PORT_7");
    qunsetenv("KELVO_PORT_9");
}

void TestCommPortPty::init() {
    termios raw{};
    cfmakeraw(&raw);
    QCOMPARE(::openpty(&m_master, &m_slave, nullptr, &raw, nullptr), 0);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    qputenv("KELVO_PORT_7", ::ttyname(m_slave));
    m_port = std::make_unique<TCommPort>();
    m_port->SetNumber(kNumber);
    m_port->SetTimeOut(MainWindowTimeOuts());
}

void TestCommPortPty::cleanup() {
    m_port.reset();
    ::close(m_slave);
    ::close(m_master);
}

QByteArray TestCommPortPty::PeerRead(int ms, int atMost) {
    QByteArray got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < atMost && Clock::now() < deadline) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0) {
            char buf[256];
            ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                got.append(buf, int(n));
            }
        }
    }
    return got;
}

void TestCommPortPty::PeerWrite(const QByteArray& bytes) {
    QCOMPARE(::write(m_master, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
}

void TestCommPortPty::missingDevice() {
    TCommPort port;
    QCOMPARE(QString::fromStdString(port.Status()), QString("отсутствует"));
    port.SetNumber(9);
    port.SetEnable(true); // raises nothing
    QVERIFY(!port.Enable());
    QCOMPARE(port.Handle(), -1);
    QCOMPARE(QString::fromStdString(port.Status()), SysText(ENOENT));
}

void TestCommPortPty::openAndLineSettings() {
    TPortParametrs p;
    p.BaudRate = 1200;
    p.Parity = EVENPARITY;
    p.StopBits = TWOSTOPBITS;
    p.Flags = 0x10;
    m_port->SetParam(p);
    m_port->SetEnable(true);
    QVERIFY(m_port->Enable());
    QVERIFY(m_port->Handle() >= 0);
    QCOMPARE(QString::fromStdString(m_port->Status()), QString("готов"));
    QCOMPARE(m_port->ByteTime(), 12.0 / 1200);

    // What the kernel holds for the device now.
    termios t{};
    QCOMPARE(::tcgetattr(m_slave, &t), 0);
    QCOMPARE(cfgetospeed(&t), speed_t(B1200));
    // A pseudo-terminal forces CS8 without parity; the stop bits and the speed it keeps.
    QVERIFY(t.c_cflag & CSTOPB);
    QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
    QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));

    m_port->SetEnable(false);
    QCOMPARE(m_port->Handle(), -1);
    QCOMPARE(QString::fromStdString(m_port->Status()), QString("неактивен"));
}

void TestCommPortPty::exclusive() {
    m_port->SetEnable(true);
    QVERIFY(m_port->Enable());

    TCommPort second; // another copy of the program on the same port
    second.SetNumber(kNumber);
    second.SetEnable(true);
    QVERIFY(!second.Enable());
    QCOMPARE(QString::fromStdString(second.Status()), SysText(EBUSY));

    m_port->SetEnable(false);
    second.SetEnable(true);
    QVERIFY(second.Enable());
}

void TestCommPortPty::numberChangeCloses() {
    m_port->SetEnable(true);
    m_port->SetNumber(kNumber); // the same number: nothing happens
    QVERIFY(m_port->Enable());
    m_port->SetNumber(8);
    QVERIFY(!m_port->Enable());
    QCOMPARE(m_port->Handle(), -1);
    QCOMPARE(QString::fromStdString(m_port->Status()), QString("неактивен"));
}

void TestCommPortPty::closedPortFails() {
    std::uint8_t b[2] = {1, 2};
    try {
        m_port->Send(b, 2);
        QFAIL("send on a closed port");
    } catch (const EPortException& e) {
        QCOMPARE(QString::fromStdString(e.Message()), SysText(EBADF));
    }
    try {
        m_port->Read(b, 2);
        QFAIL("read on a closed port");
    } catch (const EPortException& e) {
        QCOMPARE(QString::fromStdString(e.Message()), SysText(EBADF));
    }
}

void TestCommPortPty::sendAndRead() {
    m_port->SetEnable(true);
    const std::uint8_t frame[] = {0xA0, 0x26, 0x0D, 0x0A, 0x00, 0xFF, 0x11, 0x13};
    m_port->Send(frame, sizeof frame);
    // Raw both ways: CR, LF, XON and XOFF pass unchanged.
    QCOMPARE(PeerRead(200, sizeof frame), QByteArray(reinterpret_cast<const char*>(frame),
                                                     sizeof frame));

    // An answer in two pieces, 10 ms apart (well within the 50 ms between bytes). A jthread: a
    // failed read must not leave it joinable.
    std::jthread peer([this] {
        PeerWriteRaw("\x01\x02\x03", 3);
        std::this_thread::sleep_for(10ms);
        PeerWriteRaw("\x04\x05", 2);
    });
    std::uint8_t answer[5] = {};
    QCOMPARE(m_port->Read(answer, 5), 5);
    peer.join();
    QCOMPARE(QByteArray(reinterpret_cast<char*>(answer), 5), QByteArray("\x01\x02\x03\x04\x05"));
}

void TestCommPortPty::shortRead_data() {
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    // Bytes that stop: the read ends 50 ms (the interval) after the last one.
    QTest::newRow("2 of 23") << 23 << 2 << "Принято 2 байта ожидалось 23 байта" << 45 << 600;
    QTest::newRow("12 of 21") << 21 << 12 << "Принято 12 байт ожидалось 21 байт" << 45 << 600;
    // Nothing at all: the driver's total time-out, 50 × 1 + 100 ms.
    QTest::newRow("0 of 1") << 1 << 0 << "Принято 0 байт ожидалось 1 байт" << 145 << 900;
}

void TestCommPortPty::shortRead() {
    QFETCH(int, expected);
    QFETCH(int, sent);
    QFETCH(QString, text);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    m_port->SetEnable(true);
    PeerWrite(QByteArray(sent, '\x55'));
    std::vector<std::uint8_t> buf(expected);
    const auto start = Clock::now();
    try {
        m_port->Read(buf.data(), buf.size());
        QFAIL("the read did not fail");
    } catch (const EPortException& e) {
        QCOMPARE(QString::fromStdString(e.Message()), text);
    }
    const double ms = MsSince(start);
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString("took %1 ms").arg(ms)));
}

void TestCommPortPty::silence() {
    // Without an interval the bound is the constant alone (100 ms), shorter than the driver's
    // total, so a silent line ends in our own time-out.
    TPortTimeOut t = MainWindowTimeOuts();
    t.ReadIntervalTimeOut = 0;
    m_port->SetTimeOut(t);
    m_port->SetEnable(true);
    std::uint8_t buf[20];
    const auto start = Clock::now();
    try {
        m_port->Read(buf, sizeof buf);
        QFAIL("the read did not fail");
    } catch (const EPortException& e) {
        QCOMPARE(QString::fromStdString(e.Message()), QString("Тайм-аут при приёме"));
    }
    const double ms = MsSince(start);
    QVERIFY2(ms >= 95 && ms <= 700, qPrintable(QString("took %1 ms").arg(ms)));
}

void TestCommPortPty::echo_data() {
    QTest::addColumn<int>("echoed");
    QTest::addColumn<QString>("failure");
    QTest::newRow("whole echo") << 6 << QString();
    QTest::newRow("short echo") << 4 << QString("Ошибка при приёме эха");
}

void TestCommPortPty::echo() {
    QFETCH(int, echoed);
    QFETCH(QString, failure);

    m_port->SetEcho(true);
    m_port->SetEnable(true);
    // The peer hears the request on the shared line and then answers "OK"; a line that loses
    // part of the echo stays silent after it.
    std::jthread peer([this, echoed] {
        QByteArray heard = PeerRead(300, 6);
        PeerWriteRaw(heard.constData(), std::min<int>(echoed, heard.size()));
        if (echoed == heard.size()) {
            std::this_thread::sleep_for(20ms);
            PeerWriteRaw("OK", 2);
        }
    });
    const std::uint8_t request[] = {1, 2, 3, 4, 5, 6};
    QString got;
    try {
        m_port->Send(request, sizeof request);
    } catch (const EPortException& e) {
        got = QString::fromStdString(e.Message());
    }
    peer.join();
    QCOMPARE(got, failure);
    if (failure.isEmpty()) {
        // The echo was consumed; the next read sees the answer only.
        std::uint8_t answer[2] = {};
        QCOMPARE(m_port->Read(answer, 2), 2);
        QCOMPARE(QByteArray(reinterpret_cast<char*>(answer), 2), QByteArray("OK"));
    }
}

void TestCommPortPty::busyMarkerOfAnotherProcess_data() {
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("sent");
    QTest::newRow("released after 300 ms") << 300 << true;
    QTest::newRow("held for 1500 ms") << 1500 << false;
}

void TestCommPortPty::busyMarkerOfAnotherProcess() {
    QFETCH(int, holdMs);
    QFETCH(bool, sent);

    m_port->SetEnable(true);
    const std::string path = PortLockPath(kNumber);
    int ready[2];
    int releasing[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(releasing), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // Another copy of the program in the middle of its own block write. It says so on
        // `releasing` before its marker goes with _exit, so a send that got through must find
        // that byte: the order is checked without trusting the scheduler's timing.
        int fd = ::open(path.c_str(), O_RDONLY | O_CREAT, 0644);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            ::_exit(1);
        }
        ssize_t n = ::write(ready[1], "x", 1);
        ::usleep(static_cast<useconds_t>(holdMs) * 1000);
        n += ::write(releasing[1], "r", 1);
        ::_exit(n == 2 ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(releasing[1]);
    ::fcntl(releasing[0], F_SETFL, ::fcntl(releasing[0], F_GETFL) | O_NONBLOCK);
    char c = 0;
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    ::close(ready[0]);

    const std::uint8_t b[] = {0x42};
    QString failure;
    const auto start = Clock::now();
    try {
        m_port->Send(b, 1);
    } catch (const EPortException& e) {
        failure = QString::fromStdString(e.Message());
    }
    const double ms = MsSince(start);

    if (sent) {
        QCOMPARE(failure, QString());
        // Sent only once the other process was letting its marker go.
        char r = 0;
        QVERIFY2(::read(releasing[0], &r, 1) == 1,
                 qPrintable(QString("sent after %1 ms, with the marker still held").arg(ms)));
        QCOMPARE(PeerRead(200, 1), QByteArray("\x42"));
    } else {
        QCOMPARE(failure, QString("Тайм-аут ожидания освобождения порта"));
        // At least the port's one second; the upper bound only catches a wait that never ends
        // on a loaded machine.
        QVERIFY2(ms >= 990 && ms < 5000, qPrintable(QString("gave up after %1 ms").arg(ms)));
        // Giving up left the other process's marker alone.
        int probe = ::open(path.c_str(), O_RDONLY);
        QVERIFY(probe >= 0);
        QCOMPARE(::flock(probe, LOCK_EX | LOCK_NB), -1);
        ::close(probe);
        QCOMPARE(PeerRead(50), QByteArray());
    }
    ::close(releasing[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

QTEST_GUILESS_MAIN(TestCommPortPty)
#include "test_commport_pty.moc"
