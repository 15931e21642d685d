// The local-block poll on its own, against the controller simulator in memory: which requests go
// out in which order, what each cable is told, which lines are logged, and the rules for dead
// blocks, failed, stray and late answers and a stop. Cables and thread are recording fakes; the
// port is the in-memory one, so a request the simulator leaves unanswered fails at once. The
// polling window's tests run the same poll on a pseudo-terminal against the object tree.
#include "exchange/LocalBlockPoll.h"

#include "fakes/FakePort.h"
#include "model/base/Format.h"
#include "model/base/KelvoError.h"
#include "model/log/Log.h"
#include "tools/simulator/ControllerSim.h"
#include "PostedLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
    return BytesToHex(bytes);
}

// A cable that records what the poll does to it, as "clear 0", "meas 1 <words>", "fail 0",
// "arch 0".
class FakeCable : public IPollCable {
public:
    FakeCable(int siloBin, int block, int cable, int sensors)
        : m_siloBin(siloBin), m_block(block), m_cable(cable), m_calibrated(sensors, true) {}

    int SiloBinNo() const override { return m_siloBin; }
    int Block() const override { return m_block; }
    int Cable() const override { return m_cable; }
    int SensorCount() const override { return int(m_calibrated.size()); }
    bool SiloNoIsZero() const override { return siloNoZero; }
    bool IsCalibrated(int sensor) const override { return m_calibrated[std::size_t(sensor)]; }

    void ClearValues(int sensor) override { Record(Format("clear %d", {sensor})); }
    void AddMeasurement(int sensor, std::span<const std::uint8_t> data, TDateTime time) override {
        if (failMeasurement)
            throw Exception("Division by zero");
        times.push_back(time);
        Record(Format("meas %d", {sensor}) + Hex(data));
    }
    void SetFailed(int sensor) override { Record(Format("fail %d", {sensor})); }
    void AddArchPoint(int sensor, TDateTime time) override {
        times.push_back(time);
        Record(Format("arch %d", {sensor}));
    }

    void SetCalibrated(int sensor, bool calibrated) { m_calibrated[std::size_t(sensor)] = calibrated; }
    void Record(const std::string& event) { events.push_back(event); }

    std::vector<std::string> events;
    std::vector<TDateTime> times;
    bool siloNoZero = false;
    bool failMeasurement = false;

private:
    int m_siloBin, m_block, m_cable;
    std::vector<bool> m_calibrated;
};

// The thread's side: records status lines, progress and pauses in one list, and answers the
// stop test from a predicate.
class FakeHost : public IPollHost {
public:
    bool StopRequested() const override { return stopWhen && stopWhen(); }
    bool HastyStop() const override { return hasty && StopRequested(); }
    void ShowStatus(const std::string& text) override { events.push_back("status " + text); }
    void InitProgress(int maximum) override { progressMax = maximum; }
    void StepProgress() override { ++progressSteps; }
    void Pause(std::uint16_t ms) override { events.push_back(Format("pause %d", {int(ms)})); }

    std::function<bool()> stopWhen;
    bool hasty = false; // the stop, once asked for, is a hasty one
    std::vector<std::string> events;
    int progressMax = -1;
    int progressSteps = 0;
};

// A request as "50 02 01 00" (function, then its data) for comparing sequences.
std::vector<std::string> Sequence(const std::vector<SimRequest>& requests) {
    std::vector<std::string> result;
    for (const SimRequest& r : requests)
        result.push_back(Format("%.2X", {unsigned(r.function)}) + Hex(r.data));
    return result;
}

std::string SwitchReq(int block, bool on, int attempt) {
    return Format("50 %.2X %.2X %.2X", {unsigned(block), unsigned(on ? 1 : 0), unsigned(attempt)});
}

std::string DataReq(int channel) {
    return Format("14 10 %.2X %.2X 02", {unsigned(channel & 0xFF), unsigned(channel >> 8)});
}

QStringList ToList(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines)
        list << QString::fromStdString(line);
    return list;
}

QStringList Strings(std::initializer_list<std::string> lines) {
    return ToList(std::vector<std::string>(lines));
}

// What a request that finds no answer fails with, after its one leader search.
const std::string kNoAnswer = "Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r";

// A request of function `want` that read an answer of function `got` from controller `address`.
std::string Foreign(unsigned got, unsigned want, int address) {
    return Format("Ответ с кодом функции 0x%.2X вместо 0x%.2X от контроллера с адресом %d",
                  {got, want, address});
}

} // namespace

// A line whose answers come after the data time-out: the simulator holds an answer back until
// the next request and sends it behind that request's own, and the port keeps what nobody read,
// so a request may read another's answer. Two blocks: block 1 (shown as 2) with one cable of two
// sensors, block 2 with one cable of one sensor.
struct LateCase {
    std::vector<SimFault> faults;
    QStringList requests; // as Sequence writes them
    QStringList eventsA;  // the cable of block 1
    QStringList eventsB;  // the cable of block 2
    QStringList errors;   // the kind-4 lines, in order
};
Q_DECLARE_METATYPE(LateCase)

class TestLocalBlockPoll : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void emptyPoll();
    void requestOrderValuesAndLogs();
    void deadBlock();
    void failedRequests();
    void errorLogThatCannotBeWritten();
    void measurementError();
    void strayAnswers();
    void countCode15Answer();
    void shortAnswerFails();
    void stopDuringRequest();
    void stopDuringSwitchOn_data();
    void stopDuringSwitchOn();
    void lateAnswers_data();
    void lateAnswers();

private:
    void Run(std::vector<FakeCable*> cables);
    std::string ErrorLog() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ControllerSim> m_sim;
    std::unique_ptr<FakePort> m_port;
    std::unique_ptr<PostedLines> m_log;
    FakeHost m_host;
    PollSettings m_settings;
};

void TestLocalBlockPoll::init() {
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("KELVO_HOME", m_home->path().toUtf8()); // where the "Error" log goes
    m_sim = std::make_unique<ControllerSim>();
    m_port = std::make_unique<FakePort>();
    m_port->ServeFrom(*m_sim);
    m_log = std::make_unique<PostedLines>();
    m_host = FakeHost();
    m_settings = PollSettings();
    m_settings.PollsPerMeasure = 2;
    m_settings.SensorsPerCable = 2;
    m_settings.PauseOnMs = 11;
    m_settings.PauseOffMs = 12;
    m_settings.PauseRequestMs = 13;
    // One leader search per request: an answer is in the port's queue at once or not at all.
    m_settings.DataTimeoutMs = 0;
}

void TestLocalBlockPoll::cleanup() {
    m_log.reset();
    m_port.reset();
    m_sim.reset();
    qunsetenv("KELVO_HOME");
    m_home.reset();
}

void TestLocalBlockPoll::Run(std::vector<FakeCable*> cables) {
    std::vector<IPollCable*> list(cables.begin(), cables.end());
    LocalBlockPoll poll(*m_port, m_host, m_settings, list);
    poll.Execute();
    // One time stamp for the whole poll.
    for (FakeCable* cable : cables)
        for (TDateTime t : cable->times)
            QCOMPARE(t, poll.CycleTime());
}

std::string TestLocalBlockPoll::ErrorLog() const {
    QFile file(QDir(m_home->path()).filePath("Error.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void TestLocalBlockPoll::emptyPoll() {
    Run({});
    QCOMPARE(m_host.progressMax, 0);
    QCOMPARE(m_sim->RequestCount(), std::size_t(0));
    QVERIFY(m_host.events.empty());
}

void TestLocalBlockPoll::requestOrderValuesAndLogs() {
    // Sorted as the window hands them over. Silo body 2 lists block 2 too: no switching between
    // the two silo bodies' cables of that block.
    FakeCable a(1, 2, 0, 2), b(1, 2, 1, 2), c(2, 2, 3, 2), d(2, 4, 1, 2);
    b.SetCalibrated(1, false); // a new sensor is not polled
    m_sim->SetChannel(2, 0, {0x0102, 0x0304, 0x0506, 0x0708});
    m_sim->SetChannel(2, 7, {0xFFFF, 0x8000, 0, 1});
    m_sim->SetChannel(4, 7, {10, 20, 30, 40});

    Run({&a, &b, &c, &d});

    const std::vector<std::string> expected{
        SwitchReq(2, true, 0), DataReq(0), DataReq(0), DataReq(1), DataReq(1), DataReq(6),
        DataReq(6), DataReq(18), DataReq(18), DataReq(19), DataReq(19), SwitchReq(2, false, 0),
        SwitchReq(4, true, 0), DataReq(6), DataReq(6), DataReq(7), DataReq(7),
        SwitchReq(4, false, 0)};
    QCOMPARE(ToList(Sequence(m_sim->Requests())), ToList(expected));
    for (const SimRequest& r : m_sim->Requests()) {
        QCOMPARE(int(r.destination), r.function == 0x50 ? 0x00 : 0x01);
        QCOMPARE(int(r.source), 0xFA);
    }

    QCOMPARE(ToList(a.events), QStringList({"clear 0", "meas 0 02 01 04 03 06 05 08 07",
                                            "meas 0 02 01 04 03 06 05 08 07", "arch 0", "clear 1",
                                            "meas 1 00 00 00 00 00 00 00 00",
                                            "meas 1 00 00 00 00 00 00 00 00", "arch 1"}));
    QCOMPARE(ToList(b.events), QStringList({"clear 0", "meas 0 00 00 00 00 00 00 00 00",
                                            "meas 0 00 00 00 00 00 00 00 00", "arch 0"}));
    QCOMPARE(d.events[3], std::string("arch 0"));
    QCOMPARE(d.events[5], std::string("meas 1 0A 00 14 00 1E 00 28 00"));

    // 4 cables × 2 sensors × 2 polls; the uncalibrated sensor takes no step.
    QCOMPARE(m_host.progressMax, 16);
    QCOMPARE(m_host.progressSteps, 14);

    const QStringList events = ToList(m_host.events);
    QCOMPARE(events.mid(0, 4),
             QStringList({"status Силкорпус 1: включение местного блока №3", "pause 11",
                          "status Силкорпус 1: опрос ТД №1 в термоподвеске 3:1", "pause 13"}));
    QVERIFY(events.contains("status Силкорпус 2: опрос ТД №2 в термоподвеске 3:4"));
    QCOMPARE(events.mid(events.indexOf("status Силкорпус 2: отключение местного блока №3"), 4),
             QStringList({"status Силкорпус 2: отключение местного блока №3", "pause 12",
                          "status Силкорпус 2: включение местного блока №5", "pause 11"}));
    QCOMPARE(events.count("pause 13"), 14);

    // Frames: the switch requests bare, the data requests with "<-: "; answers likewise.
    const std::vector<std::string> sent = m_log->OfKind(lkTrace);
    const std::vector<std::string> received = m_log->OfKind(lkReceived);
    QCOMPARE(sent.size(), expected.size());
    QCOMPARE(received.size(), expected.size());
    QCOMPARE(sent[0].substr(0, 9), std::string(" A0 26 09"));
    QCOMPARE(sent[1].substr(0, 14), std::string("<-:  A0 26 0A "));
    QCOMPARE(received[0], std::string(" 88 FA 00 00 00 50 02 01 00"));
    QCOMPARE(received[1].substr(0, 4), std::string("->: "));
    QVERIFY(m_log->OfKind(lkError).empty());
    QVERIFY(ErrorLog().empty());
}

void TestLocalBlockPoll::deadBlock() {
    FakeCable a(1, 3, 0, 2), b(1, 3, 1, 2), c(1, 5, 0, 2);
    m_sim->SetBlockDead(3);
    Run({&a, &b, &c});

    const auto seq = Sequence(m_sim->Requests());
    QCOMPARE(seq.size(), std::size_t(15 + 1 + 4 + 1));
    for (int attempt = 0; attempt < 15; ++attempt)
        QCOMPARE(seq[std::size_t(attempt)], SwitchReq(3, true, attempt));
    QCOMPARE(seq[15], SwitchReq(5, true, 0)); // no switch-off for the dead block
    QCOMPARE(seq.back(), SwitchReq(5, false, 0));

    QCOMPARE(ToList(a.events), QStringList({"fail 0", "fail 1"}));
    QCOMPARE(ToList(b.events), QStringList({"fail 0", "fail 1"}));
    QCOMPARE(m_log->OfKind(lkError).size(), std::size_t(1));
    // All 15 attempts are logged as sent, none as answered.
    QCOMPARE(m_log->OfKind(lkTrace).size(), std::size_t(15 + 1 + 4 + 1));
    // SensorsPerCable steps per cable of the dead block, then the live one's requests.
    QCOMPARE(m_host.progressSteps, 2 + 2 + 4);
    // No pause after the failed switch-on.
    const QStringList events = ToList(m_host.events);
    QCOMPARE(events.mid(0, 2), QStringList({"status Силкорпус 1: включение местного блока №4",
                                            "status Силкорпус 1: включение местного блока №6"}));
}

void TestLocalBlockPoll::failedRequests() {
    m_settings.PollsPerMeasure = 3;
    FakeCable a(1, 0, 0, 1);
    m_sim->QueueFault(SimFault::Silence().For(0x14).Times(0));
    Run({&a});

    QCOMPARE(ToList(a.events), QStringList({"clear 0", "fail 0", "fail 0", "fail 0", "arch 0"}));
    QCOMPARE(m_log->OfKind(lkError).size(), std::size_t(3));
    QCOMPARE(m_host.progressSteps, 3);
    // Each failed request: its frame and what the buffer held afterwards; no pause follows.
    const QStringList lines = QString::fromStdString(ErrorLog()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    const std::string frame = Hex(SimFrame({0xDB, 0x01, 0xFA, 0, 0, 0x14, 0x10, 0, 0, 0x02}));
    for (int i = 0; i < 6; i += 2) {
        QVERIFY2(lines[i].endsWith(" : <-: " + QString::fromStdString(frame)), qPrintable(lines[i]));
        QVERIFY2(lines[i + 1].contains(" : ->: "), qPrintable(lines[i + 1]));
    }
    QVERIFY(!ToList(m_host.events).contains("pause 13"));
}

void TestLocalBlockPoll::errorLogThatCannotBeWritten() {
    // A folder in the way of "Error.log": every write of that log fails.
    QVERIFY(QDir(m_home->path()).mkdir("Error.log"));
    m_settings.PollsPerMeasure = 1;
    FakeCable a(1, 0, 0, 1);
    m_sim->QueueFault(SimFault::Silence().For(0x14));
    Run({&a});

    const std::vector<std::string> errors = m_log->OfKind(lkError);
    QCOMPARE(errors.size(), std::size_t(2));
    // The log's own failure first, then the request's error, which is the exchange's.
    QVERIFY2(errors[0].find("Error.log") != std::string::npos, errors[0].c_str());
    QVERIFY2(errors[1].find("адресом 1") != std::string::npos, errors[1].c_str());
    QCOMPARE(ToList(a.events), QStringList({"clear 0", "fail 0", "arch 0"}));
}

void TestLocalBlockPoll::measurementError() {
    m_settings.PollsPerMeasure = 1;
    FakeCable a(1, 0, 0, 1);
    a.failMeasurement = true;
    Run({&a});
    QCOMPARE(ToList(a.events), QStringList({"clear 0", "fail 0", "arch 0"}));
    QCOMPARE(m_log->OfKind(lkError), std::vector<std::string>{"Division by zero"});
    QCOMPARE(m_log->OfKind(lkReceived).size(), std::size_t(3)); // the answer was logged
    QVERIFY(ErrorLog().empty());
    QVERIFY(!ToList(m_host.events).contains("pause 13")); // no pause after a failed request
}

void TestLocalBlockPoll::strayAnswers() {
    m_settings.PollsPerMeasure = 1;
    FakeCable a(1, 0, 1, 3);
    // The simulator keeps the asked channel's words and only names another channel.
    m_sim->SetChannel(0, 6, {1, 2, 3, 4});
    m_sim->SetChannel(0, 7, {5, 6, 7, 8});
    m_sim->SetChannel(0, 8, {9, 9, 9, 9});
    m_sim->QueueFault(SimFault::OtherChannel(12).For(0x14)); // sensor 0 asked, cable 2 named
    m_sim->QueueFault(SimFault::OtherChannel(8).For(0x14));  // sensor 1 asked, sensor 2 named
    m_sim->QueueFault(SimFault::OtherChannel(11).For(0x14)); // sensor 2 asked, sensor 5 named
    Run({&a});
    // Another cable's answer and a sensor the cable lacks are dropped without a failed mark; a
    // sibling's answer goes to the sibling, whose own turn clears it again.
    QCOMPARE(ToList(a.events),
             QStringList({"clear 0", "arch 0", "clear 1", "meas 2 05 00 06 00 07 00 08 00",
                          "arch 1", "clear 2", "arch 2"}));
    QVERIFY(m_log->OfKind(lkError).empty());
}

void TestLocalBlockPoll::countCode15Answer() {
    m_settings.PollsPerMeasure = 1;
    FakeCable a(1, 0, 0, 1);
    // Count code 15: the count byte follows, and address, format and words move up by one.
    SimFault f;
    f.function = 0x14;
    f.data = SimBytes{0x0F, 0x01, 0x00, 0x00, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    m_sim->QueueFault(f);
    Run({&a});
    QCOMPARE(ToList(a.events),
             QStringList({"clear 0", "meas 0 11 22 33 44 55 66 77 88", "arch 0"}));
}

void TestLocalBlockPoll::shortAnswerFails() {
    m_settings.PollsPerMeasure = 2;
    FakeCable a(1, 0, 0, 1);
    SimFault noWords;
    noWords.function = 0x14;
    noWords.data = SimBytes{0x01, 0x00, 0x00, 0x02, 0x11, 0x22}; // address, format, 2 of 8 bytes
    SimFault noAddress = noWords;
    noAddress.data = SimBytes{0x01, 0x00};
    m_sim->QueueFault(noWords);
    m_sim->QueueFault(noAddress);
    Run({&a});
    QCOMPARE(ToList(a.events), QStringList({"clear 0", "fail 0", "fail 0", "arch 0"}));
    QCOMPARE(m_log->OfKind(lkError),
             std::vector<std::string>(2, "Выход за границы массива"));
}

void TestLocalBlockPoll::stopDuringRequest() {
    m_settings.PollsPerMeasure = 3;
    FakeCable a(1, 1, 0, 2), b(1, 1, 1, 2);
    m_sim->SetChannel(1, 0, {7, 0, 0, 0});
    // Stop while the second data request is on the line.
    std::atomic<bool> stop{false};
    m_sim->SetHandler(0x14, [this, &stop](const SimRequest& r) -> std::optional<SimBytes> {
        if (m_sim->RequestCount() == 3)
            stop = true;
        return SimBytes{0x01, r.data[1], r.data[2], 0x02, 7, 0, 0, 0, 0, 0, 0, 0};
    });
    m_host.stopWhen = [&stop] { return stop.load(); };
    Run({&a, &b});

    // The request in progress finishes, the sensor gets its point, the block goes off.
    QCOMPARE(ToList(Sequence(m_sim->Requests())),
             QStringList({QString::fromStdString(SwitchReq(1, true, 0)),
                          QString::fromStdString(DataReq(0)), QString::fromStdString(DataReq(0)),
                          QString::fromStdString(SwitchReq(1, false, 0))}));
    QCOMPARE(ToList(a.events), QStringList({"clear 0", "meas 0 07 00 00 00 00 00 00 00",
                                            "meas 0 07 00 00 00 00 00 00 00", "arch 0"}));
    QVERIFY(b.events.empty());
    QCOMPARE(m_host.events.back(), std::string("pause 12"));
}

void TestLocalBlockPoll::stopDuringSwitchOn_data() {
    QTest::addColumn<bool>("mute");     // the block answers no switch request at all
    QTest::addColumn<int>("stopAfter"); // requests on the line when the stop comes
    QTest::addColumn<bool>("hasty");    // the system's close: a switch-off gets one attempt
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QStringList>("events"); // the host's
    const QString status = "status Силкорпус 1: включение местного блока №2";
    const QString on0 = QString::fromStdString(SwitchReq(1, true, 0));
    const QString on1 = QString::fromStdString(SwitchReq(1, true, 1));
    const QString off0 = QString::fromStdString(SwitchReq(1, false, 0));
    // No third attempt and no error line; the switch-on pause, then the switch-off and its pause.
    QTest::newRow("stop") << false << 2 << false << QStringList{on0, on1, off0} << 0
                          << QStringList{status, "pause 11", "pause 12"};
    // The system waits: the block never answered, yet it may have heard a request; it is sent
    // its switch-off once, whose failure is the one line, and no switch-off pause follows.
    QTest::newRow("hasty stop, mute block")
        << true << 2 << true << QStringList{on0, on1, off0} << 1 << QStringList{status, "pause 11"};
    // Nothing went out to the block: there is nothing to switch off.
    QTest::newRow("stop before the first attempt")
        << false << 0 << false << QStringList{} << 0 << QStringList{status, "pause 11"};
}

void TestLocalBlockPoll::stopDuringSwitchOn() {
    QFETCH(bool, mute);
    QFETCH(int, stopAfter);
    QFETCH(bool, hasty);
    QFETCH(QStringList, requests);
    QFETCH(int, errors);
    QFETCH(QStringList, events);
    FakeCable a(1, 1, 0, 2);
    if (mute)
        m_sim->SetBlockDead(1);
    else
        m_sim->QueueFault(SimFault::Silence(2).For(0x50));
    // Asked for once the switch-on's status is shown and `stopAfter` requests went out.
    m_host.stopWhen = [this, stopAfter] {
        return !m_host.events.empty() && m_sim->RequestCount() >= std::size_t(stopAfter);
    };
    m_host.hasty = hasty;
    Run({&a});
    QCOMPARE(ToList(Sequence(m_sim->Requests())), requests);
    QCOMPARE(int(m_log->OfKind(lkError).size()), errors);
    QCOMPARE(ToList(m_host.events), events);
    QVERIFY(a.events.empty());
}

void TestLocalBlockPoll::lateAnswers_data() {
    QTest::addColumn<LateCase>("row");
    const std::string late = "Силкорпус 1: ответ для ТД №1 в термоподвеске 2:1 пришёл после его "
                             "опроса и отброшен";
    // Block 2 is reached with a stale switch answer in the port: its sensor's request reads that
    // and fails, and its own answer makes the block's switch-off take a second attempt.
    const QStringList blockB{"clear 0", "fail 0", "arch 0"};
    const QStringList blockBRequests{QString::fromStdString(DataReq(0)),
                                     QString::fromStdString(SwitchReq(2, false, 0)),
                                     QString::fromStdString(SwitchReq(2, false, 1))};

    // The first switch-on attempt's answer comes behind the second's. The data request that
    // reads it fails instead of taking it for data; the sensor's own answer, read by the next
    // sensor's request, does not reach the sensor after its archive point; the switch-off does
    // not take that next answer for its own.
    QTest::newRow("late switch-on answer")
        << LateCase{
               .faults = {SimFault::Late().For(0x50)},
               .requests = Strings({SwitchReq(1, true, 0), SwitchReq(1, true, 1), DataReq(0),
                                    DataReq(1), SwitchReq(1, false, 0), SwitchReq(1, false, 1),
                                    SwitchReq(2, true, 0)}) +
                           blockBRequests,
               .eventsA = {"clear 0", "fail 0", "arch 0", "clear 1", "arch 1"},
               .eventsB = blockB,
               .errors = Strings({Foreign(0x50, 0x14, 0), late, Foreign(0x14, 0x50, 1),
                                  Foreign(0x50, 0x14, 0), Foreign(0x14, 0x50, 1)})};

    // The last data answer of block 1 comes behind the switch-off's answer and is read by block
    // 2's switch-on, which does not take it for its own and tries again.
    QTest::newRow("late data answer before the next block")
        << LateCase{
               .faults = {SimFault().For(0x14), SimFault::Late().For(0x14)},
               .requests = Strings({SwitchReq(1, true, 0), DataReq(0), DataReq(1),
                                    SwitchReq(1, false, 0), SwitchReq(2, true, 0),
                                    SwitchReq(2, true, 1)}) +
                           blockBRequests,
               .eventsA = {"clear 0", "meas 0 01 00 02 00 03 00 04 00", "arch 0", "clear 1",
                           "fail 1", "arch 1"},
               .eventsB = blockB,
               .errors = Strings({kNoAnswer, Foreign(0x14, 0x50, 1), Foreign(0x50, 0x14, 0),
                                  Foreign(0x14, 0x50, 1)})};

    // Sensor 1's request reads sensor 0's answer: sensor 0 has its point of "no data" and its
    // failed mark, and keeps both.
    QTest::newRow("late data answer for a finished sensor")
        << LateCase{
               .faults = {SimFault::Late().For(0x14).Times(2)},
               .requests = Strings({SwitchReq(1, true, 0), DataReq(0), DataReq(1),
                                    SwitchReq(1, false, 0), SwitchReq(2, true, 0),
                                    SwitchReq(2, true, 1)}) +
                           blockBRequests,
               .eventsA = {"clear 0", "fail 0", "arch 0", "clear 1", "arch 1"},
               .eventsB = blockB,
               .errors = Strings({kNoAnswer, late, Foreign(0x14, 0x50, 1),
                                  Foreign(0x50, 0x14, 0), Foreign(0x14, 0x50, 1)})};
}

void TestLocalBlockPoll::lateAnswers() {
    QFETCH(LateCase, row);
    m_settings.PollsPerMeasure = 1;
    FakeCable a(1, 1, 0, 2), b(1, 2, 0, 1);
    m_sim->SetChannel(1, 0, {1, 2, 3, 4});
    m_sim->SetChannel(1, 1, {5, 6, 7, 8});
    m_sim->SetChannel(2, 0, {9, 9, 9, 9});
    for (const SimFault& fault : row.faults)
        m_sim->QueueFault(fault);
    Run({&a, &b});

    QCOMPARE(ToList(a.events), row.eventsA);
    QCOMPARE(ToList(b.events), row.eventsB);
    QCOMPARE(ToList(Sequence(m_sim->Requests())), row.requests);
    QCOMPARE(ToList(m_log->OfKind(lkError)), row.errors);
}

QTEST_GUILESS_MAIN(TestLocalBlockPoll)
#include "test_localblockpoll.moc"
