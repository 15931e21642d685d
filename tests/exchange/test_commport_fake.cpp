// The serial port against a fake line: what a pseudo-terminal cannot show (RTS order and timing
// in RS-485 mode, the driver's own RS-485 mode, stalled writes, the failure counter and the
// re-opens, a close that must wait for a running exchange).
#include "FakeSerialLine.h"
#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each slot builds its own Fixture, so no port or fake line survives from one test into the next;
// only m_runtime is shared, and it is set up once in initTestCase before any slot runs.
class TestCommPortFake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rs485RtsOrder_data();
    void rs485RtsOrder();
    void rs485DropsRtsAfterFailure();
    void kernelRs485();
    void writeTimeouts();
    void sixthFailureReopens();
    void noReopenOfClosedPort();
    void failedReopenDisables();
    void closeWaitsForExchange_data();
    void closeWaitsForExchange();
    void configApply();

private:
    // A temporary directory owned by the test object; initTestCase exports its path as
    // KELVO_RUNTIME_DIR, so it must stay alive for the whole run.
    QTemporaryDir m_runtime;
};

namespace {

// The four bytes every Send writes; rs485RtsOrder checks the fake's Written() against exactly
// these, so a change here changes that expectation too.
const std::uint8_t kBlock[] = {0xA0, 0x26, 0x0F, 0x80};

// Holds the port and a raw pointer to the fake line that the port owns.
struct Fixture {
    FakeSerialLine* line;
    std::unique_ptr<TCommPort> port;

    // The raw pointer is taken before the unique_ptr is moved into the port; after the move `fake`
    // is empty, and `line` is valid only as long as `port` lives.
    Fixture() {
        auto fake = std::make_unique<FakeSerialLine>();
        line = fake.get();
        port = std::make_unique<TCommPort>(std::move(fake));
        port->SetNumber(1);
        TPortTimeOut t;
        // A write bound with no per-byte part: a stalled write (acceptWrites false) gives up after
        // the constant 20 whatever the block length.
        t.WriteTimeoutMultiplier = 0;
        t.WriteTimeoutConstant = 20;
        port->SetTimeOut(t);
    }
    // Exceptions pass straight through, so tests that expect a failure call SendFailure instead.
    void Send() { port->Send(kBlock, sizeof kBlock); }
};

// The message of the exception Send raises, or "" when it raises none.
QString SendFailure(Fixture& f) {
    // Only EPortException is caught; any other exception escapes into QtTest and fails the slot.
    // An empty result therefore means the send succeeded, which is why tests compare against
    // QString().
    try {
        f.Send();
    } catch (const EPortException& e) {
        return QString::fromStdString(e.Message());
    }
    return {};
}

QString SysText(int error) {
    // Expected system-error texts are built from strerror in the local encoding, so the
    // comparisons hold whatever wording the locale gives.
    return QString::fromLocal8Bit(std::strerror(error));
}

// Events after the index `from`, by name, in order.
QStringList Names(const std::vector<FakeSerialLine::Event>& events, std::size_t from) {
    // With `from` set to the event count taken before an action, the list holds only what that
    // action caused; a `from` at or past the end gives an empty list.
    QStringList names;
    for (std::size_t i = from; i < events.size(); ++i) {
        names << QString::fromStdString(events[i].what);
    }
    return names;
}

Clock::time_point TimeOf(const std::vector<FakeSerialLine::Event>& events, const char* what) {
    // The search runs from the end, so the latest event of that name wins; with none, a default
    // time_point is returned.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->what == what) {
            return it->at;
        }
    }
    return {};
}

} // namespace

void TestCommPortFake::initTestCase() {
    // If this fails, QtTest skips every test function, since none could use the runtime directory.
    QVERIFY(m_runtime.isValid());
    qputenv("KELVO_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
}

void TestCommPortFake::rs485RtsOrder_data() {
    // byteTime is the expected character time in seconds, compared with the port's ByteTime().
    QTest::addColumn<bool>("hasLsr");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<double>("byteTime");

    // 1200 baud: one character is 9.2 ms (11 bits) or 10 ms (8E2, 12 bits).
    QTest::newRow("queue only, 8N1") << false << false << 11.0 / 1200;
    // With lsrLag 15 ms, "transmitter empty" comes 15 ms after the queue drains, so the port must
    // wait for the later of the two moments.
    QTest::newRow("UART reports TEMT late") << true << false << 11.0 / 1200;
    // Parity and stop bits change after the port is open, so the character time must be recomputed
    // by ConfigApply: 12/1200 gives 10 ms instead of 9.2.
    QTest::newRow("8E2 applied while open") << true << true << 12.0 / 1200;
}

void TestCommPortFake::rs485RtsOrder() {
    QFETCH(bool, hasLsr);
    QFETCH(bool, twoStopBits);
    QFETCH(double, byteTime);

    Fixture f;
    TPortParametrs p;
    p.BaudRate = 1200;
    f.port->SetParam(p);
    f.port->Setis485(true);
    f.line->hasLsr = hasLsr;
    // The fake's queue reports empty 20 ms after the write and, with LSR, the transmitter 15 ms
    // after that, 35 ms in all.
    f.line->drainTime = 20ms;
    f.line->lsrLag = 15ms;
    f.port->SetEnable(true);
    QVERIFY(f.port->Enable());
    if (twoStopBits) {
        p.Parity = EVENPARITY;
        p.StopBits = TWOSTOPBITS;
        QVERIFY(f.port->ConfigApply(p).accepted);
    }
    QCOMPARE(f.port->ByteTime(), byteTime);

    const std::size_t before = f.line->Events().size();
    f.Send();
    const auto events = f.line->Events();
    // Exactly three events: RTS up before the block, down after it, with nothing else such as a
    // purge in between.
    QCOMPARE(Names(events, before), QStringList({"rts+", "write", "rts-"}));

    // RTS stays up until the last character has left the UART, plus one character time.
    const auto empty = hasLsr ? f.line->TemtAt() : f.line->DrainedAt();
    // If RTS fell early this is negative and the check below fails with the measured delay in its
    // message.
    const auto held = TimeOf(events, "rts-") - empty;
    QVERIFY2(held >= std::chrono::duration<double>(byteTime),
             qPrintable(QString("RTS dropped %1 ms after the transmitter emptied")
                            .arg(std::chrono::duration<double, std::milli>(held).count())));
    QCOMPARE(f.line->Written(), std::vector<std::uint8_t>(std::begin(kBlock), std::end(kBlock)));
}

void TestCommPortFake::rs485DropsRtsAfterFailure() {
    Fixture f;
    f.port->Setis485(true);
    f.port->SetEnable(true);
    // Write now returns no bytes and no error on every call, so only the fixture's write bound
    // ends the send; no "write" event is noted.
    f.line->acceptWrites = false;
    const std::size_t before = f.line->Events().size();
    QCOMPARE(SendFailure(f), QString("Тайм-аут при передаче"));
    // The stalled block is discarded and the bus released.
    QCOMPARE(Names(f.line->Events(), before), QStringList({"rts+", "purge out", "rts-"}));
}

void TestCommPortFake::kernelRs485() {
    Fixture f;
    // Zero makes SetKernelRs485 succeed, so the port takes the driver's RS-485 mode instead of
    // switching RTS itself.
    f.line->kernel485Error = 0;
    f.port->Setis485(true);
    f.port->SetEnable(true);
    std::size_t before = f.line->Events().size();
    f.Send();
    // The driver drives RTS itself; we never touch it.
    QCOMPARE(Names(f.line->Events(), before), QStringList({"485 on", "write"}));
    QVERIFY(f.line->Kernel485());
    QVERIFY(!f.line->Kernel485Echo());

    // Echo needs the receiver on while sending.
    f.port->SetEcho(true);
    before = f.line->Events().size();
    // Echo makes the port read its block back; the fake's ReadSome returns nothing and Wait only
    // times out, so the send fails, and only the first event is checked because the rest depends
    // on the read path.
    QVERIFY(!SendFailure(f).isEmpty()); // the fake line returns no echo
    QCOMPARE(Names(f.line->Events(), before).first(), QString("485 on"));
    // The driver mode was switched on again, this time with the receiver kept on while sending.
    QVERIFY(f.line->Kernel485Echo());
    f.port->SetEcho(false);

    f.port->Setis485(false);
    before = f.line->Events().size();
    f.Send();
    // Leaving RS-485 turns the driver mode off and leaves RTS low before the next block goes out.
    QCOMPARE(Names(f.line->Events(), before), QStringList({"485 off", "rts-", "write"}));

    // Closing leaves the driver as it was found.
    f.port->Setis485(true);
    f.Send();
    before = f.line->Events().size();
    f.port->SetEnable(false);
    // Disabling after an RS-485 send switches the driver mode off before the line is closed.
    QCOMPARE(Names(f.line->Events(), before), QStringList({"485 off", "close"}));
}

void TestCommPortFake::writeTimeouts() {
    Fixture f;
    f.port->SetEnable(true);
    // Every Send from here on times out inside the port, counting one failure each.
    f.line->acceptWrites = false;

    QCOMPARE(SendFailure(f), QString("Тайм-аут при передаче"));
    QCOMPARE(f.port->ErrorCount(), 1);
    QCOMPARE(SendFailure(f), QString("Тайм-аут при передаче"));
    QCOMPARE(f.line->Count("open"), 1);

    // The third timeout in a row closes and reopens the line, raising the re-initialisation text
    // instead of the plain timeout text.
    QCOMPARE(SendFailure(f), QString("Три тайм-аута передачи подряд. Переинициализация порта."));
    QCOMPARE(f.line->Count("close"), 1);
    QCOMPARE(f.line->Count("open"), 2);
    // Counted once, not again by the send around it.
    QCOMPARE(f.port->ErrorCount(), 3);
    QVERIFY(f.port->Enable());
    QCOMPARE(QString::fromStdString(f.port->Status()), QString("готов"));

    // A block written in time starts the count again.
    f.line->acceptWrites = true;
    // A send that succeeds resets the counter to zero, so the single timeout after it does not
    // reopen: the open count stays at two.
    QCOMPARE(SendFailure(f), QString());
    QCOMPARE(f.port->ErrorCount(), 0);
    f.line->acceptWrites = false;
    QCOMPARE(SendFailure(f), QString("Тайм-аут при передаче"));
    QCOMPARE(f.line->Count("open"), 2);
}

void TestCommPortFake::sixthFailureReopens() {
    Fixture f;
    f.port->SetEnable(true);
    // A write error, unlike a timeout, is allowed five times; only the sixth reopens, and its
    // message is still the system text.
    f.line->writeError = EIO;
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(SendFailure(f), SysText(EIO));
    }
    QCOMPARE(f.line->Count("open"), 1);

    const auto start = Clock::now();
    QCOMPARE(SendFailure(f), SysText(EIO));
    QCOMPARE(f.line->Count("close"), 1);
    QCOMPARE(f.line->Count("open"), 2);
    // The sixth send waits at least 20 ms in all around the re-open, which is what this
    // elapsed-time check measures.
    QVERIFY(Clock::now() - start >= 20ms); // 10 ms before and after the re-open
    QVERIFY(f.port->Enable());

    f.line->writeError = 0;
    QCOMPARE(SendFailure(f), QString());
    QCOMPARE(f.port->ErrorCount(), 0);
}

void TestCommPortFake::noReopenOfClosedPort() {
    Fixture f;
    f.port->SetEnable(true);
    // Disabling closes the fake, so every later Write gets EBADF.
    f.port->SetEnable(false); // the operator, or the copy that took the port over
    // Eight failures, more than the six that reopen an enabled port, must still cause no open: the
    // count stays at one and the port stays inactive.
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(SendFailure(f), SysText(EBADF));
    }
    QCOMPARE(f.line->Count("open"), 1);
    QVERIFY(!f.port->Enable());
    QCOMPARE(QString::fromStdString(f.port->Status()), QString("неактивен"));
}

void TestCommPortFake::failedReopenDisables() {
    Fixture f;
    f.port->SetEnable(true);
    f.line->writeError = EIO;
    for (int i = 0; i < 5; ++i) {
        SendFailure(f);
    }
    // The re-open after the sixth EIO fails with this error.
    f.line->openError = ENOENT; // the adapter was unplugged
    // The send still reports the write error, while the port is left disabled with no handle and
    // with the open's error as its status.
    QCOMPARE(SendFailure(f), SysText(EIO));
    QVERIFY(!f.port->Enable());
    QCOMPARE(f.port->Handle(), -1);
    QCOMPARE(QString::fromStdString(f.port->Status()), SysText(ENOENT));

    // Disabled: later failures do not try again.
    QCOMPARE(SendFailure(f), SysText(EBADF));
    QCOMPARE(f.line->Count("open failed"), 1);
}

void TestCommPortFake::closeWaitsForExchange_data() {
    // The two ways to close the port while a send is running: disabling it, or giving it another
    // number.
    QTest::addColumn<bool>("byNumber");
    QTest::newRow("Enable False") << false;
    QTest::newRow("new number") << true;
}

void TestCommPortFake::closeWaitsForExchange() {
    QFETCH(bool, byNumber);
    Fixture f;
    // Write sleeps 150 ms inside the fake, so the send is still in the device when the close
    // arrives.
    f.line->writeTakes = 150ms;
    f.port->SetEnable(true);

    QString failure;
    // `failure` is captured by reference and read only after join, so the two threads never touch
    // it at the same time.
    std::thread sender([&] { failure = SendFailure(f); });
    // Wait until the send is inside the device.
    QTRY_VERIFY_WITH_TIMEOUT(f.line->Count("write start") == 1, 2000);
    if (byNumber) {
        f.port->SetNumber(2);
    } else {
        f.port->SetEnable(false);
    }
    sender.join();

    QCOMPARE(failure, QString());
    QVERIFY(!f.port->Enable());
    const auto events = f.line->Events();
    // The send ends without error and "close" comes after "write", so the close waited for the
    // exchange instead of cutting it off.
    QCOMPARE(Names(events, events.size() - 2), QStringList({"write", "close"}));
}

void TestCommPortFake::configApply() {
    Fixture f;
    TPortParametrs p;
    p.BaudRate = 19200;
    // The port was never enabled, so the change is refused with the missing-port warning.
    auto r = f.port->ConfigApply(p);
    QVERIFY(!r.accepted);
    QCOMPARE(QString::fromStdString(r.warning), QString("Com1-отсутствует"));

    f.port->SetEnable(true);
    TPortParametrs bad = p;
    // Nine data bits are refused; the parameters keep the earlier rate of 9600.
    bad.ByteSize = 9;
    r = f.port->ConfigApply(bad);
    QVERIFY(!r.accepted);
    QCOMPARE(QString::fromStdString(r.warning), QString("Параметры порта не изменены !"));
    QCOMPARE(f.port->Param().BaudRate, 9600u);

    r = f.port->ConfigApply(p);
    QVERIFY(r.accepted);
    QCOMPARE(f.port->Param().BaudRate, 19200u);
    QCOMPARE(f.line->Line().baud, 19200u);
    // An accepted change reaches the fake line and recomputes the character time: 11/19200 s,
    // about 0.57 ms.
    QCOMPARE(f.port->ByteTime(), 11.0 / 19200);

    f.port->SetEnable(false);
    r = f.port->ConfigApply(p);
    // On a disabled port the warning is the inactive text instead of the missing one.
    QCOMPARE(QString::fromStdString(r.warning), QString("Com1-неактивен"));
}

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCommPortFake)
#include "test_commport_fake.moc"
