// The service commands on a pseudo-terminal against the simulator's data-collection controller:
// each command's request as the controller takes it and its answer as the command reads it, with
// the frame layer's real time-outs.
#include "exchange/RControl.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/Ft3TestBytes.h"
#include "fakes/PtyPort.h"
#include "model/base/DateTime.h"
#include "tools/simulator/PtyControllerSim.h"
#include "PostedLines.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

class TestRControlPty : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void identifierAndAddress();
    void clockRoundTrip();
    void parameterRoundTrip();
    void clearWaitsTheCallersSeconds();
    void archiveByIndexAndCount();

private:
    std::unique_ptr<PtyControllerSim> m_sim;
    std::unique_ptr<PtyPort> m_port;
    std::unique_ptr<PostedLines> m_log;
};

void TestRControlPty::init() {
    m_log = std::make_unique<PostedLines>();
    m_sim = std::make_unique<PtyControllerSim>();
    m_sim->ServeServiceFunctions();
    m_sim->Start();
    m_port = std::make_unique<PtyPort>(m_sim->SlavePath(), 50, 5);
}

void TestRControlPty::cleanup() {
    m_port.reset();
    m_sim.reset();
    m_log.reset();
}

void TestRControlPty::identifierAndAddress() {
    // "AB307C", resident program of 15 June 2021 12:30.
    m_sim->SetIdentifier(0x07004C, {0x1E, 0x0C, 0x0F, 0x06, 0x15});
    m_sim->SetOwnAddress(7);
    QCOMPARE(ReadControllerID(*m_port), std::uint8_t(7));
    const std::vector<std::string> data = m_log->OfKind(lkData);
    QCOMPARE(data,
             (std::vector<std::string>{"Считать идентификатор контроллера", "Контроллер: AB307C",
                                       "Дата резидента : 15.06.2021 12:30", "Ok"}));
    QCOMPARE(m_sim->Requests().back().destination, std::uint8_t(0xFE));

    std::uint8_t addr = 7;
    SetControllerAddress(*m_port, addr, 9);
    QCOMPARE(addr, std::uint8_t(9));
    QCOMPARE(m_sim->OwnAddress(), std::uint8_t(9));
}

void TestRControlPty::clockRoundTrip() {
    const TDateTime sunday = EncodeDateTime(2006, 3, 5, 14, 7, 9, 250);
    SetControllerTime(*m_port, 4, sunday);
    // The controller keeps the weekday bits it was sent; reading ignores them.
    const SimTime2a clock = m_sim->Clock();
    QCOMPARE(ToHex(DynByteArray(clock.begin(), clock.end())), "22 24 07 0E 25 03 06");
    QCOMPARE(ReadControllerTime(*m_port, 4), sunday);

    m_sim->SetClock({0, 0, 0, 0, 1, 0, 6}); // month 0
    QCOMPARE(ReadControllerTime(*m_port, 4), 0.0);
    QCOMPARE(m_log->OfKind(lkData).back(), std::string("Ok"));
}

void TestRControlPty::parameterRoundTrip() {
    // Parameter 332, port 2, address 17; read back by number and sub-index.
    DynByteArray write = HexBytes("57 4C 01 02 00 11");
    SetControllerParam(*m_port, 4, &write);
    QCOMPARE(m_sim->Param(332, 2).value_or(DynByteArray{}), DynByteArray{0x11});

    DynByteArray read = HexBytes("4C 01 02 00 00");
    ReadControllerParam(*m_port, 4, &read);
    QCOMPARE(ToHex(read), "02 00 11"); // sub-index, 0, value: the dialog reads the value at [2]

    SimFault refused;
    refused.control = 0xD1;
    m_sim->QueueFault(refused.For(0x07));
    QCOMPARE(MessageOf<EPortException>([&] { SetControllerParam(*m_port, 4, &write); }),
             "Данные не приняты");
}

// The controller answers only after clearing: 1.2 s is more than any other command waits, and
// well within the 2 s asked for.
void TestRControlPty::clearWaitsTheCallersSeconds() {
    m_sim->SetArchive(std::vector<SimArchiveRecord>(3));
    m_sim->SetAnswerDelay(0x04, 1200);
    ClearMeasArchive(*m_port, 4, 2);
    QVERIFY(m_sim->Archive().empty());
    QCOMPARE(m_log->OfKind(lkData).back(), std::string("Ok"));
}

void TestRControlPty::archiveByIndexAndCount() {
    std::vector<SimArchiveRecord> archive(7);
    for (std::size_t i = 0; i < archive.size(); ++i) {
        archive[i].siloNo = std::uint32_t(i + 1);
        archive[i].digits = 1;
        archive[i].temps = {std::int8_t(i), -3, 0, 15, 16, 17};
        archive[i].time = SimTime(2021, 4, 20, 12, 30, 15, 500);
    }
    m_sim->SetArchive(archive);

    DynArrayRec recs;
    ReadArchiveData(*m_port, 0, 4, 5, recs);
    QCOMPARE(recs.size(), std::size_t(5));
    ReadArchiveData(*m_port, 5, 4, 5, recs);
    QCOMPARE(recs.size(), std::size_t(7));
    for (std::size_t i = 0; i < recs.size(); ++i) {
        QCOMPARE(recs[i].SiloNo, 0x10000000u | std::uint32_t(i + 1));
        QCOMPARE(recs[i].Temps[0], std::int8_t(i));
        QCOMPARE(recs[i].Time, EncodeDateTime(2021, 4, 20, 12, 30, 15, 500));
    }
    recs.clear();
    ReadArchiveData(*m_port, 10, 4, 5, recs);
    QVERIFY(recs.empty());
    QCOMPARE(ToHex(m_sim->Requests().back().data), "05 0A 00");
}

QTEST_GUILESS_MAIN(TestRControlPty)
#include "test_rcontrol_pty.moc"
