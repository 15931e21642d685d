#include "exchange/FT3Share.h"

#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/Ft3TestBytes.h"
#include "fakes/PtyPort.h"
#include "tools/simulator/PtyControllerSim.h"

#include <QtTest>

#include <cstdlib>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(SimFault)

// Exchanges over a pseudo-terminal with the controller simulator: good answers, every fault the
// simulator can play, time-outs, and the record of requests. The simulator's own checksum and
// framing are pinned first, since the other tests lean on them.
class TestFT3Exchange : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void simulatorChecksum_data();
    void simulatorChecksum();
    void simulatorFrames();

    void switchAndRead();
    void faults_data();
    void faults();
    void noiseBeyondOneSearch();
    void timeOuts();
    void deadBlock();
    void requestsRecorded();
    void serviceFunctionHandlers();
    void throughSerialPort();

private:
    std::unique_ptr<PtyControllerSim> m_sim;
    std::unique_ptr<PtyPort> m_port;
};

namespace {

// Exchanges that must be answered get a time-out that even a heavily loaded test machine
// (sanitizers, the whole suite in parallel) does not reach; the cases that probe a time-out pass
// their own short values.
constexpr int kAnsweredMs = 2000;
// The gap the test port waits for the next byte of an answer.
constexpr int kByteGapMs = 150;

const char* const kAnswer14Payload = "88 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03";
const ControllerSim::Words kWords22 = {300, 200, 10, 1000};

DynByteArray Switch(std::uint8_t block, bool on) {
    DynByteArray buf{0xDB, 0x00, 0xFA, 0x00, 0x00, 0x50, block, std::uint8_t(on ? 1 : 0), 0x00};
    MakePackageFT31(buf, 0);
    return buf;
}

DynByteArray Request14(std::uint16_t channel) {
    DynByteArray buf{0xDB,
                     0x01,
                     0xFA,
                     0x00,
                     0x00,
                     0x14,
                     0x10,
                     std::uint8_t(channel & 0xFF),
                     std::uint8_t(channel >> 8),
                     0x02};
    MakePackageFT31(buf, 0);
    return buf;
}

} // namespace

void TestFT3Exchange::init() {
    m_sim = std::make_unique<PtyControllerSim>();
    m_sim->Start();
    m_port = std::make_unique<PtyPort>(m_sim->SlavePath(), kByteGapMs, 5);
}

void TestFT3Exchange::cleanup() {
    m_port.reset();
    m_sim.reset();
}

void TestFT3Exchange::simulatorChecksum_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    QTest::newRow("catalogue check") << QByteArray("123456789") << 0xC2B7;
    QTest::newRow("01") << QByteArray("\x01", 1) << 0xC29A; // 0x0100 → 0x3D65, complemented
    QTest::newRow("80") << QByteArray("\x80", 1) << 0x8593; // worked by hand, eight shifts
    QTest::newRow("zero block") << QByteArray(16, '\0') << 0xFFFF;
}

void TestFT3Exchange::simulatorChecksum() {
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    QCOMPARE(int(SimCrc16(reinterpret_cast<const std::uint8_t*>(data.constData()),
                          std::size_t(data.size()))),
             expected);
}

void TestFT3Exchange::simulatorFrames() {
    QCOMPARE(ToHex(SimFrame({})), "A0 26 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF");
    QCOMPARE(int(SimFrameLength(0)), 20);
    QCOMPARE(int(SimFrameLength(16)), 23);
    QCOMPARE(int(SimFrameLength(255)), 290);
    DynByteArray payload(40);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = std::uint8_t(i * 13);
    }
    DynByteArray frame = SimFrame(payload);
    QCOMPARE(frame.size(), std::size_t(2 + 41 + 2 * 3));
    QCOMPARE(SimPayload(frame).value_or(DynByteArray{}), payload);
    frame[30] ^= 1;
    QVERIFY(!SimPayload(frame));
}

void TestFT3Exchange::switchAndRead() {
    m_sim->SetChannel(2, 22, kWords22);

    DynByteArray buf = Switch(2, true);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), "88 FA 00 00 00 50 02 01 00");
    QVERIFY(m_sim->IsBlockOn(2));

    buf = Request14(22);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
    QCOMPARE(int(GetAddrCH_14(buf)), 22);

    buf = Request14(5); // a channel never set answers zeros
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), "88 FA 01 00 00 14 01 05 00 A2 00 00 00 00 00 00 00 00");

    buf = Switch(2, false);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QVERIFY(!m_sim->IsBlockOn(2));
    buf = Request14(22); // modules off: nobody answers
    QCOMPARE(MessageOf<ENoReply>([&] { ExchangeFT3TO(*m_port, buf, 100); }),
             "Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r");
}

void TestFT3Exchange::faults_data() {
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("payload"); // expected answer payload; empty: an error
    QTest::addColumn<QString>("message"); // exact error text, or "prefix…" to match a start
    const QString answer = kAnswer14Payload;
    const QString tail = " при ответе от контроллера с адресом ";

    QTest::newRow("silence") << SimFault::Silence() << ""
                             << "Нет ответа от контроллера с адресом 1 для контроллера с адресом "
                                "1\r";
    QTest::newRow("delay within the time-out") << SimFault::Delay(120) << answer << "";
    QTest::newRow("noise before the leader")
        << SimFault::Noise(HexBytes("55 A0 00 A0 A0 13 26 FF")) << answer << "";
    SimFault slow;
    slow.byteGapMs = 2;
    QTest::newRow("slow bytes") << slow << answer << "";
    QTest::newRow("bad checksum, second block") << SimFault::BadCrc(1) << ""
                                                << "Ошибка CRC.\rНадо : 4A2A\rПолучили : …";
    SimFault otherAddressBadCrc = SimFault::BadCrc(0);
    otherAddressBadCrc.sourceAddress = 9;
    QTest::newRow("checksum names the answering address") << otherAddressBadCrc << ""
                                                          << "…" + tail + "9";
    QTest::newRow("cut-off answer") << SimFault::CutOff(15) << ""
                                    << "Принято 12 байт ожидалось 22 байта";
    QTest::newRow("error code and state")
        << SimFault::DevError(10, 0x08) << ""
        << "Ошибка ОЗУ. \rПереполнение архива событий.\r\rпри ответе от контроллера с адресом 1";
    QTest::newRow("informing state only")
        << SimFault::DevError(0, 0x16) << "88 FA 01 00 16 94 01 16 00 A2 2C 01 C8 00 0A 00 E8 03"
        << "";
    QTest::newRow("data not available")
        << SimFault::NotAvailable() << ""
        << "Запрашиваемые данные не могут быть переданы" + tail + "1";
    SimFault notAvailableNoBit;
    notAvailableNoBit.control = 0x89;
    QTest::newRow("data not available without bit 7")
        << notAvailableNoBit << "89 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03"
        << "";
    QTest::newRow("old layout") << SimFault::OldLayout()
                                << "08 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03"
                                << "";
    QTest::newRow("another channel")
        << SimFault::OtherChannel(23) << "88 FA 01 00 00 14 01 17 00 A2 2C 01 C8 00 0A 00 E8 03"
        << "";
    QTest::newRow("another address")
        << SimFault::OtherAddress(4) << "88 FA 04 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03"
        << "";
    // The echo of the request passes every frame check: its payload comes back as the answer.
    QTest::newRow("echo") << SimFault::Echo() << "DB 01 FA 00 00 14 10 16 00 02"
                          << "";
}

void TestFT3Exchange::faults() {
    QFETCH(SimFault, fault);
    QFETCH(QString, payload);
    QFETCH(QString, message);
    m_sim->SetChannel(0, 22, kWords22);
    DynByteArray buf = Switch(0, true);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);

    m_sim->QueueFault(fault.For(0x14));
    buf = Request14(22);
    QString raised = MessageOf<Exception>([&] { ExchangeFT3TO(*m_port, buf, 300); });
    if (!payload.isEmpty()) {
        QCOMPARE(raised, "<none>");
        QCOMPARE(ToHex(buf), payload);
    } else if (message.startsWith(u'…')) {
        QVERIFY2(raised.endsWith(message.mid(1)), qPrintable(raised));
    } else if (message.endsWith(u'…')) {
        QVERIFY2(raised.startsWith(message.chopped(1)), qPrintable(raised));
    } else {
        QCOMPARE(raised, message);
    }

    // The next request is answered normally again.
    buf = Request14(22);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
}

void TestFT3Exchange::noiseBeyondOneSearch() {
    m_sim->SetChannel(0, 22, kWords22);
    DynByteArray buf = Switch(0, true);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);

    // 300 noise bytes: one search gives up after 256 bytes; the repeated search goes on with
    // the bytes that follow and finds the answer.
    m_sim->QueueFault(SimFault::Noise(DynByteArray(300, 0x55)));
    buf = Request14(22);
    QCOMPARE(MessageOf<ENoReply>([&] { ExchangeFT3(*m_port, buf); }),
             "Нет лидера в ответе от контроллера с адресом 1");

    m_sim->QueueFault(SimFault::Noise(DynByteArray(300, 0x55)));
    buf = Request14(22);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
}

void TestFT3Exchange::timeOuts() {
    m_sim->QueueFault(SimFault::Silence(0).For(0x50));
    QElapsedTimer timer;

    DynByteArray buf = Switch(1, true);
    timer.start();
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3(*m_port, buf); }) != "<none>");
    QVERIFY2(timer.elapsed() < 250, "a single search waits one read time-out (55 ms)");
    QCOMPARE(ToHex(buf), "A0 26 09");

    buf = Switch(1, true);
    timer.start();
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3TO(*m_port, buf, 250); }) != "<none>");
    // At least the time-out, at most one more search (55 ms read) and scheduling slack.
    QVERIFY2(timer.elapsed() >= 250, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(timer.elapsed() < 900, qPrintable(QString::number(timer.elapsed())));

    // A delay beyond the time-out fails; the late answer does not spoil the next exchange.
    m_sim->ClearFaults();
    m_sim->QueueFault(SimFault::Delay(200).For(0x50));
    buf = Switch(1, true);
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3TO(*m_port, buf, 60); }) != "<none>");
    QVERIFY(m_sim->WaitForRequests(3, 1000));
    QTest::qWait(250);
    buf = Switch(1, false);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), "88 FA 00 00 00 50 01 00 00");
}

void TestFT3Exchange::deadBlock() {
    m_sim->SetBlockDead(3);
    DynByteArray buf = Switch(3, true);
    QCOMPARE(MessageOf<ENoReply>([&] { ExchangeFT3TO(*m_port, buf, 80); }),
             "Нет ответа от контроллера с адресом 0 для контроллера с адресом 0\r");
    QVERIFY(!m_sim->IsBlockOn(3));
    buf = Switch(4, true);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(m_sim->BlocksOn(), std::set<std::uint8_t>{4});

    // Stopped and started again, the line keeps its state.
    m_sim->Stop();
    m_sim->Start();
    buf = Switch(4, false);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QVERIFY(m_sim->BlocksOn().empty());
}

void TestFT3Exchange::requestsRecorded() {
    m_sim->SetChannel(0, 7, kWords22);
    DynByteArray buf = Switch(0, true);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QTest::qWait(40);
    buf = Request14(7);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    buf = Switch(0, false);
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);

    // A damaged request is recorded but not answered.
    DynByteArray damaged = Request14(7);
    damaged[19] ^= 0xFF;
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3TO(*m_port, damaged, 50); }) != "<none>");

    auto requests = m_sim->Requests();
    QCOMPARE(requests.size(), std::size_t(4));
    QCOMPARE(int(requests[0].function), 0x50);
    QCOMPARE(ToHex(requests[0].data), "00 01 00");
    QCOMPARE(int(requests[1].function), 0x14);
    QCOMPARE(int(requests[1].destination), 1);
    QCOMPARE(int(requests[1].source), 0xFA);
    QCOMPARE(ToHex(requests[1].frame), ToHex(Request14(7)));
    QCOMPARE(ToHex(requests[2].data), "00 00 00");
    QVERIFY(!requests[3].crcOk);
    QVERIFY(requests[1].time - requests[0].time >= std::chrono::milliseconds(40));
    QVERIFY(requests[2].time >= requests[1].time);
}

void TestFT3Exchange::serviceFunctionHandlers() {
    // Identifier request to the broadcast address: no handler, no answer.
    DynByteArray buf{0xDB, 0xFE, 0xFA, 0x00, 0x00, 0x01};
    MakePackageFT31(buf, 0);
    const DynByteArray request = buf;
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3TO(*m_port, buf, 60); }) != "<none>");

    // With a handler the controller of the configured address answers the broadcast.
    m_sim->SetOwnAddress(7);
    m_sim->SetHandler(0x01, [](const SimRequest& r) -> std::optional<SimBytes> {
        if (r.destination != 0xFE) {
            return std::nullopt;
        }
        return SimBytes{0x3C, 0x0A, 0x07};
    });
    buf = request;
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), "88 FA 07 00 00 01 3C 0A 07");

    // A fault can replace the handler's data, e.g. an answer cut short of its data.
    SimFault noData;
    noData.data = SimBytes{};
    m_sim->QueueFault(noData.For(0x01));
    buf = request;
    ExchangeFT3TO(*m_port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), "88 FA 07 00 00 01");
}

void TestFT3Exchange::throughSerialPort() {
    // The program's own port on the simulator's line, by the port-number override.
    qputenv("KELVO_PORT_250", QByteArray::fromStdString(m_sim->SlavePath()));
    m_port.reset();
    TCommPort port;
    TPortParametrs param = port.Param();
    param.BaudRate = 115200;
    port.SetParam(param);
    TPortTimeOut timeOut;
    timeOut.ReadIntervalTimeOut = 20;
    timeOut.ReadTimeoutMultiplier = 2;
    timeOut.ReadTimeoutConstant = 30;
    port.SetTimeOut(timeOut);
    port.SetRsvClear(true);
    port.SetNumber(250);
    port.SetEnable(true);
    QVERIFY2(port.Enable(), port.Status().c_str());

    m_sim->SetChannel(1, 22, kWords22);
    DynByteArray buf = Switch(1, true);
    ExchangeFT3TO(port, buf, kAnsweredMs);
    buf = Request14(22);
    ExchangeFT3TO(port, buf, kAnsweredMs);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));

    m_sim->QueueFault(SimFault::BadCrc(0));
    buf = Request14(22);
    QVERIFY(MessageOf<EErrCRC>([&] { ExchangeFT3TO(port, buf, 300); }).startsWith("Ошибка CRC."));
    port.SetEnable(false);
    qunsetenv("KELVO_PORT_250");
}

QTEST_APPLESS_MAIN(TestFT3Exchange)
#include "test_ft3exchange.moc"
