// Archive mode end to end: the polling window starts the archive-reading worker, which reads the
// simulator's data-collection controller on a pseudo-terminal and writes the records into the
// object tree. Also the configuration's records-per-request as the read sees it, and the busy
// hook of the commands that block the main thread.
#include "exchange/window/FExchange.h"
#include "exchange/window/TBaseSendTH.h"
#include "exchange/window/TSendTHArc.h"
#include "exchange/window/WaitCursorHook.h"

#include "PollFixture.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/RControl.h"
#include "fakes/FakePort.h"
#include "model/base/Cp1251.h"
#include "model/base/Format.h"
#include "model/config/ConfigFile.h"
#include "model/tree/ModelLock.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

const SimTime2a kStamp = SimTime(2021, 4, 20, 12, 30, 15, 500);
const TDateTime kStampTime = EncodeDateTime(2021, 4, 20, 12, 30, 15, 500);

// Records for silos 1..count, one digit each; silo n reads n, n + 1, ... n + 5 °C.
std::vector<SimArchiveRecord> Archive(int count) {
    std::vector<SimArchiveRecord> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SimArchiveRecord& r = records[std::size_t(i)];
        r.siloNo = std::uint32_t(i + 1);
        r.digits = 1;
        for (int t = 0; t < 6; ++t)
            r.temps[std::size_t(t)] = std::int8_t(i + 1 + t);
        r.time = kStamp;
    }
    return records;
}

// The archive requests as "count index" in hex, e.g. "05 0A 00".
QStringList ArchiveRequests(const PtyControllerSim& sim) {
    QStringList list;
    for (const SimRequest& r : sim.Requests())
        if (r.function == 0x0C)
            list << QString::fromStdString(BytesToHex(r.data)).trimmed();
    return list;
}

// The window with its status lines recorded as the worker shows them.
class RecordingWindow : public TfmExchange {
public:
    using TfmExchange::TfmExchange;
    void ShowStatus(const QString& text) override {
        statuses << text;
        TfmExchange::ShowStatus(text);
    }
    QStringList statuses;
};

// The fixture's poll, turned to archive mode: the controller at address 4 answers the service
// functions; cables are numbered 1..5 in the fixture's order.
void ArchiveMode(PollFixture& f, int perRequest) {
    Params.ControllerMode = 1;
    Params.ArchAddress = 4;
    Params.ArchSilosPerRequest = std::uint8_t(perRequest);
    f.sim.ServeServiceFunctions();
}

std::vector<std::string> Texts(const std::vector<std::pair<int, std::string>>& lines) {
    std::vector<std::string> texts;
    for (const auto& [kind, text] : lines)
        texts.push_back(Format("%d ", {kind}) + text);
    return texts;
}

} // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT
private slots:
    void twelveRecordsFivePerRequest();
    void exactlyTen();
    void digitCountMustMatch();
    void fourSensorCable();
    void sameArchiveTwice();
    void sameTextTwiceWarns();
    void noAnswer();
    void stopDuringDelayedAnswer();
    void storedZeroPerRequestReadAsOne();
    void waitCursorWhileClearing();
};

void TestArchiveWindow::twelveRecordsFivePerRequest() {
    PollFixture f;
    ArchiveMode(f, 5);
    f.sim.SetArchive(Archive(12));
    // Cable "12" takes the last record of the third answer; the other cables keep their numbers
    // 1..5, and records 6..11 find no cable.
    f.Dev(2, 0, 1).SetSiloNo(PackSiloNo("12"));

    RecordingWindow w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QCOMPARE(w.exec(), int(QDialog::Accepted));

    QCOMPARE(ArchiveRequests(f.sim), QStringList({"05 00 00", "05 05 00", "05 0A 00"}));
    QCOMPARE(f.sim.Requests().front().destination, std::uint8_t(4));
    QCOMPARE(w.statuses,
             QStringList({"Выборка из ПИП архивного блока №0", "Выборка из ПИП архивного блока №5",
                          "Выборка из ПИП архивного блока №10"}));
    QCOMPARE(w.ProgressPosition(), 3);
    QCOMPARE(w.ProgressMax(), 100);

    // Every sensor of a matched cable: one value, one point, both of the record's time.
    for (TDev* dev : w.DevList()) {
        const int silo = std::stoi(SiloNoToStr(dev->SiloNo()));
        for (int s = 0; s < dev->TITCount(); ++s) {
            const TTIT& tit = *dev->GetTIT(s);
            QCOMPARE(tit.Values(), std::vector<double>{double(silo + s)});
            QCOMPARE(tit.LastTime(), kStampTime);
            QVERIFY((tit.Flags() & TTIT::kFailedFlag) == 0);
            QCOMPARE(tit.ArchCount(), 1);
            QCOMPARE(tit.Arch()[0].Time, kStampTime);
            QCOMPARE(tit.Arch()[0].Value, double(silo + s));
        }
    }

    // The log of the first request, in order: the command's lines, then one "DT.No" line per
    // record and one line per sensor written.
    const std::vector<std::string> lines = Texts(f.log.Take());
    std::vector<std::string> first(lines.begin(), lines.begin() + 4);
    QCOMPARE(first[0], std::string("1 Запрос данных архива"));
    QVERIFY(first[1].starts_with("2 <-  A0 26 09 D3 04 FA 00 00 0C 05 00 00"));
    QVERIFY(first[2].starts_with("2 ->  88 FA 04 00 00 0C 01 02 03 04 05 06 01 00 00 00 01"));
    QCOMPARE(first[3], std::string("1 Ok"));
    QCOMPARE(lines[4], std::string("1 DT.No[0]=0x10000001 (1 1)"));
    QCOMPARE(lines[5], std::string("1 #0 = 001 20.04.21 12:30:15.500"));
    QCOMPARE(lines[6], std::string("1 #1 = 002 20.04.21 12:30:15.500"));
    QCOMPARE(lines[7], std::string("1 #2 = 003 20.04.21 12:30:15.500"));
    QCOMPARE(lines[8], std::string("1 DT.No[1]=0x10000002 (2 1)"));
    // Third request: two records, the second for silo 12.
    const auto third = std::find(lines.begin(), lines.end(), "1 DT.No[1]=0x1000000C (12 1)");
    QVERIFY(third != lines.end());
    QVERIFY(std::find(lines.begin(), lines.end(), "1 DT.No[0]=0x1000000B (11 1)") != lines.end());
    QCOMPARE(*(third + 1), std::string("1 #0 = 012 20.04.21 12:30:15.500"));
    // The end: no end-of-poll line, the window closed.
    QCOMPARE(std::count(lines.begin(), lines.end(), "2 Опрос завершен"), 0L);
    QCOMPARE(lines.back(), std::string("2 форма закрыта"));
    QVERIFY(f.log.OfKind(lkError).empty());
}

void TestArchiveWindow::exactlyTen() {
    PollFixture f;
    ArchiveMode(f, 5);
    f.sim.SetArchive(Archive(10));
    RecordingWindow w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    QCOMPARE(ArchiveRequests(f.sim), QStringList({"05 00 00", "05 05 00", "05 0A 00"}));
    QCOMPARE(w.ProgressPosition(), 3);
    const std::vector<std::string> data = f.log.OfKind(lkData);
    QCOMPARE(std::count_if(data.begin(), data.end(),
                           [](const std::string& l) { return l.starts_with("DT.No"); }),
             10L);
}

void TestArchiveWindow::digitCountMustMatch() {
    PollFixture f;
    ArchiveMode(f, 5);
    std::vector<SimArchiveRecord> archive = Archive(1);
    archive[0].siloNo = 7;
    archive[0].digits = 2; // "07"
    f.sim.SetArchive(archive);
    TDev& seven = f.Dev(1, 0, 0);
    seven.SetSiloNo(PackSiloNo("7"));
    RecordingWindow w(nullptr, &f.port);
    w.AddDev(seven);
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    QVERIFY(seven.GetTIT(0)->Values().empty());
    QCOMPARE(seven.GetTIT(0)->ArchCount(), 0);
    const std::vector<std::string> data = f.log.OfKind(lkData);
    QCOMPARE(data.size(), std::size_t(3)); // the command's title and "Ok", then the record
    QCOMPARE(data[2], std::string("DT.No[0]=0x20000007 (7 2)"));
}

void TestArchiveWindow::fourSensorCable() {
    PollFixture f;
    ArchiveMode(f, 5);
    SiloBinTree tree{TreeShape({{0}}, 1, 4)};
    TDev& dev = tree.GetSiloBin(0).GetDevAt(0, 0);
    dev.SetSiloNo(PackSiloNo("3"));
    std::vector<SimArchiveRecord> archive = Archive(1);
    archive[0].siloNo = 3;
    archive[0].temps = {12, -3, 0, 15, 16, 17};
    f.sim.SetArchive(archive);

    RecordingWindow w(nullptr, &f.port);
    w.AddDev(dev);
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    const double expected[] = {12, -3, 0, 15};
    for (int s = 0; s < 4; ++s) {
        QCOMPARE(dev.GetTIT(s)->Values(), std::vector<double>{expected[s]});
        QCOMPARE(dev.GetTIT(s)->Arch()[0].Value, expected[s]);
    }
    const std::vector<std::string> data = f.log.OfKind(lkData);
    QCOMPARE(data.size(), std::size_t(2 + 1 + 4));
    QCOMPARE(data[3], std::string("#0 = 012 20.04.21 12:30:15.500"));
    QCOMPARE(data[4], std::string("#1 = -003 20.04.21 12:30:15.500"));
    QCOMPARE(data[5], std::string("#2 = 000 20.04.21 12:30:15.500"));
    QCOMPARE(data[6], std::string("#3 = 015 20.04.21 12:30:15.500"));
}

void TestArchiveWindow::sameArchiveTwice() {
    PollFixture f;
    ArchiveMode(f, 5);
    std::vector<SimArchiveRecord> archive = Archive(5);
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            archive[0].temps[0] = -7; // stored again under the same time
        f.sim.SetArchive(archive);
        RecordingWindow w(nullptr, &f.port);
        for (TDev* dev : f.AllDevs())
            w.AddDev(*dev);
        QCOMPARE(w.exec(), int(QDialog::Accepted));
    }
    // The second read replaces the points of the same time instead of adding new ones; the
    // sixth cable has no record.
    const std::vector<TDev*> devs = f.AllDevs();
    for (std::size_t i = 0; i < devs.size(); ++i) {
        for (int s = 0; s < devs[i]->TITCount(); ++s) {
            QCOMPARE(devs[i]->GetTIT(s)->ArchCount(), i < 5 ? 1 : 0);
            QCOMPARE(devs[i]->GetTIT(s)->Values().size(), std::size_t(i < 5 ? 1 : 0));
        }
    }
    QCOMPARE(devs[0]->GetTIT(0)->Arch()[0].Value, -7.0);
}

// Queueing tells "12" with one digit from "12" with two, but the archive names a silo by its
// text: the record goes to the first of the two, with a warning.
void TestArchiveWindow::sameTextTwiceWarns() {
    PollFixture f;
    ArchiveMode(f, 5);
    std::vector<SimArchiveRecord> archive = Archive(1);
    archive[0].siloNo = 12;
    archive[0].digits = 2;
    f.sim.SetArchive(archive);
    TDev& first = f.Dev(1, 0, 0);
    TDev& second = f.Dev(1, 1, 1);
    first.SetSiloNo(Variant::Int32(12 | 1 << 28)); // as a hand-made "SiloBins.ini" may hold it
    second.SetSiloNo(PackSiloNo("12"));
    RecordingWindow w(nullptr, &f.port);
    w.AddDev(second);
    w.AddDev(first);
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    QCOMPARE(first.GetTIT(0)->Values(), std::vector<double>{1.0});
    QVERIFY(second.GetTIT(0)->Values().empty());
    const std::vector<std::string> errors = f.log.OfKind(lkError);
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(errors[0], std::string("Номер силоса 12 есть у 2 выбранных ТУРов: данные архива "
                                    "получит только первый (блок:1 подвеска:1 шкаф:3)"));
}

void TestArchiveWindow::noAnswer() {
    PollFixture f;
    ArchiveMode(f, 5);
    f.sim.SetArchive(Archive(5));
    f.sim.QueueFault(SimFault::Silence().For(0x0C));
    RecordingWindow w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    // Nothing but the worker's own end call closes the window.
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    QCOMPARE(ArchiveRequests(f.sim).size(), 1);
    const std::vector<std::string> errors = f.log.OfKind(lkError);
    QCOMPARE(errors.size(), std::size_t(1));
    QVERIFY2(errors[0].starts_with("Нет ответа от контроллера с адресом 4"), errors[0].c_str());
    QCOMPARE(w.ProgressPosition(), 1); // the bar steps after a failed read too
    for (TDev* dev : f.AllDevs())
        QVERIFY(dev->GetTIT(0)->Values().empty());
    const std::vector<std::string> trace = f.log.OfKind(lkTrace);
    QCOMPARE(trace.back(), std::string("форма закрыта"));
}

void TestArchiveWindow::stopDuringDelayedAnswer() {
    PollFixture f;
    ArchiveMode(f, 2);
    f.sim.SetArchive(Archive(6));
    // The second request's answer is slow; the stop comes while it is on the line.
    SimFault slow = SimFault::Delay(300);
    f.sim.QueueFault(SimFault::Delay(0).For(0x0C));
    f.sim.QueueFault(slow.For(0x0C));

    RecordingWindow w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.sim.RequestCount() < 2)
            return;
        watch.stop();
        w.findChild<QPushButton*>()->click();
    });
    watch.start(2);
    QCOMPARE(w.exec(), int(QDialog::Rejected));

    // Two requests; the second's records (silos 3 and 4) were written before the read ended.
    QCOMPARE(ArchiveRequests(f.sim), QStringList({"02 00 00", "02 02 00"}));
    for (int silo = 1; silo <= 6; ++silo) {
        const TDev& dev = *f.AllDevs()[std::size_t(silo - 1)];
        QCOMPARE(dev.GetTIT(0)->ArchCount(), silo <= 4 ? 1 : 0);
    }
    QCOMPARE(w.ProgressPosition(), 2);
    QVERIFY(f.log.OfKind(lkError).empty());
}

void TestArchiveWindow::storedZeroPerRequestReadAsOne() {
    PollFixture f;
    const IniDocument doc = IniDocument::Parse(Utf8ToCp1251("[Конфигурация]\r\nКонтроллер=1\r\n"
                                                            "Силосов в одном запросе ПИПа=0\r\n"
                                                            "адрес контроллера ПИП=4\r\n"));
    MainWindowProperties main;
    ConfigState state;
    Parameters read;
    QVERIFY(ReadConfiguration(doc, DefaultInstallSettings(), 96, main, read, state).Finished);
    QCOMPARE(read.ArchSilosPerRequest, std::uint8_t(1));
    Params.ControllerMode = read.ControllerMode;
    Params.ArchAddress = read.ArchAddress;
    Params.ArchSilosPerRequest = read.ArchSilosPerRequest;
    f.sim.ServeServiceFunctions();
    f.sim.SetArchive(Archive(2));

    RecordingWindow w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    QCOMPARE(ArchiveRequests(f.sim), QStringList({"01 00 00", "01 01 00", "01 02 00"}));
}

// The hourglass is up while the command blocks and down after it, also when it fails.
void TestArchiveWindow::waitCursorWhileClearing() {
    int shapeDuring = -1;
    const ExchangeRoutine previous =
        SetExchangeRoutineForTesting([&](IPortIO&, DynByteArray&, std::uint32_t) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapeDuring = cursor ? int(cursor->shape()) : -1;
            throw ENoReply("Нет ответа от контроллера с адресом 4");
        });
    PostedLines log;
    FakePort port;
    WaitCursorHook hook;
    bool raised = false;
    try {
        ClearMeasArchive(port, 4, 10, &hook);
    } catch (const ENoReply&) {
        raised = true;
    }
    SetExchangeRoutineForTesting(previous);
    QVERIFY(raised);
    QCOMPARE(shapeDuring, int(Qt::WaitCursor));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

QTEST_MAIN(TestArchiveWindow)
#include "test_archive_window.moc"
