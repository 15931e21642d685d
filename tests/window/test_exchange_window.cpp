// Whole polls through the polling window: the serial port on the controller simulator's
// pseudo-terminal, the object tree, the worker thread and the modal window, as an exchange action
// runs them.
#include "exchange/window/TBaseSendTH.h"
#include "exchange/window/FExchange.h"

#include "PollFixture.h"
#include "model/ProgramFolder.h"
#include "model/base/Format.h"
#include "model/config/ConfigPaths.h"
#include "model/tree/ModelLock.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

namespace {

using Ms = std::chrono::milliseconds;

std::string SeqOf(const SimRequest& r) {
    return Format("%.2X", {unsigned(r.function)}) + BytesToHex(r.data);
}

std::string SwitchReq(int block, bool on, int attempt) {
    return Format("50 %.2X %.2X %.2X", {unsigned(block), unsigned(on ? 1 : 0), unsigned(attempt)});
}

std::string DataReq(int channel) {
    return Format("14 10 %.2X 00 02", {unsigned(channel)});
}

// Function data of a 0x14 answer: count code 1, the channel, format 2, the four words.
SimBytes Answer14(int channel, std::uint16_t u1) {
    return {0x01, std::uint8_t(channel), 0x00, 0x02, std::uint8_t(u1 & 0xFF), std::uint8_t(u1 >> 8),
            1, 0, 2, 0, 3, 0};
}

bool Failed(const TTIT& tit) {
    return (tit.Flags() & TTIT::kFailedFlag) != 0;
}

// Reads every sensor the way a repaint does, under the read side of the model lock.
int ReadEverySensor(PollFixture& f) {
    const ReadingRules rules = ReadingRulesOf(Params);
    ModelReadGuard guard;
    int reads = 0;
    for (TDev* dev : f.AllDevs()) {
        for (int s = 0; s < dev->TITCount(); ++s) {
            const TTIT& tit = *dev->GetTIT(s);
            const std::string text = tit.ValueText(rules);
            reads += int(tit.Values().size() + tit.Arch().size() + text.size() > 0 ? 1 : 0);
        }
    }
    return reads + 1;
}

} // namespace

class TestExchangeWindow : public QObject {
    Q_OBJECT
private slots:
    void wholePoll();
    void deadBlockAndFailedRequests();
    void stopInTheMiddle_data();
    void stopInTheMiddle();
    void hastyStopCutsThePauses();
    void emptyPollShowsEmptyBar();
    void unknownModeWaitsForStop();
    void threadStartedOnce();
    void queueingRules();
    void archiveModeRepeatedSiloNumber();
    void placementKept();
};

void TestExchangeWindow::wholePoll() {
    PollFixture f;
    TDev& notInstalled = f.Dev(1, 0, 1);
    notInstalled.SetSiloNo(PackSiloNo("0"));

    TfmExchange w(nullptr, &f.port);
    std::vector<TDev*> devs = f.AllDevs();
    std::reverse(devs.begin(), devs.end()); // the window sorts them
    for (TDev* dev : devs)
        w.AddDev(*dev);
    QCOMPARE(w.DevList().size(), std::size_t(5));

    // A repaint on the main thread while the worker writes the sensors. Once the poll runs, the
    // settings change under it: the poll keeps the copy it took when it started.
    const int pauseOn = Params.PauseOn;
    const int pauseOff = Params.PauseOff;
    const int pauseRequest = Params.PauseRequest;
    int reads = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        reads += ReadEverySensor(f);
        if (f.sim.RequestCount() > 0) {
            Params.PollsPerMeasure = 5;
            Params.PauseRequest = 3000;
            Params.ProcedureText = "U1 + 1000";
        }
    });
    repaint.start(1);

    QCOMPARE(w.exec(), int(QDialog::Accepted));
    repaint.stop();
    QVERIFY(reads > 0);
    QCOMPARE(Params.PollsPerMeasure, 5);

    // Block 2 with its one installed cable, then block 6 for both silo bodies without a switch
    // between them.
    std::vector<std::string> expected{SwitchReq(2, true, 0)};
    for (int ch : {0, 1, 2})
        expected.insert(expected.end(), 2, DataReq(ch));
    expected.push_back(SwitchReq(2, false, 0));
    expected.push_back(SwitchReq(6, true, 0));
    for (int pass = 0; pass < 2; ++pass)
        for (int ch : {0, 1, 2, 6, 7, 8})
            expected.insert(expected.end(), 2, DataReq(ch));
    expected.push_back(SwitchReq(6, false, 0));
    const std::vector<SimRequest> requests = f.sim.Requests();
    QStringList actual, wanted;
    for (const SimRequest& r : requests)
        actual << QString::fromStdString(SeqOf(r));
    for (const std::string& e : expected)
        wanted << QString::fromStdString(e);
    QCOMPARE(actual, wanted);

    // The pauses after each switch and each answered request: lower bounds, generous slack.
    for (std::size_t i = 0; i + 1 < requests.size(); ++i) {
        const SimRequest& r = requests[i];
        const int pause = r.function == 0x14 ? pauseRequest : r.data[1] ? pauseOn : pauseOff;
        const auto gap = std::chrono::duration_cast<Ms>(requests[i + 1].time - r.time).count();
        QVERIFY2(gap >= pause, qPrintable(QString("request %1: %2 ms").arg(i).arg(gap)));
        QVERIFY2(gap < pause + 1500, qPrintable(QString("request %1: %2 ms").arg(i).arg(gap)));
    }

    // Values and points: two readings each, one archive point, all with one time stamp.
    std::optional<TDateTime> stamp;
    for (TDev* dev : w.DevList()) {
        for (int s = 0; s < dev->TITCount(); ++s) {
            const TTIT& tit = *dev->GetTIT(s);
            const double v = PollFixture::Expected(
                PollFixture::U1Of(dev->Block(), dev->Cable() * 6 + s));
            QCOMPARE(tit.Values(), std::vector<double>({v, v}));
            QVERIFY(!Failed(tit));
            QCOMPARE(tit.ArchCount(), 1);
            QCOMPARE(tit.Arch()[0].Value, v);
            if (!stamp)
                stamp = tit.Arch()[0].Time;
            QCOMPARE(tit.Arch()[0].Time, *stamp);
            QCOMPARE(tit.LastTime(), *stamp);
        }
    }
    QCOMPARE(notInstalled.GetTIT(0)->ArchCount(), 0);

    // Log lines of each kind.
    QCOMPARE(f.log.OfKind(lkData).size(), std::size_t(30)); // one data line per reading
    QCOMPARE(f.log.OfKind(lkReceived).size(), requests.size());
    const std::vector<std::string> trace = f.log.OfKind(lkTrace);
    QCOMPARE(trace.size(), requests.size() + 2);
    QVERIFY(std::find(trace.begin(), trace.end(), "Опрос завершен") != trace.end());
    QCOMPARE(trace.back(), std::string("форма закрыта"));
    QVERIFY(f.log.OfKind(lkError).empty());
    QVERIFY(f.ErrorLogLines().isEmpty());

    // Progress: 5 cables × 3 sensors × 2 polls, every request a step.
    QCOMPARE(w.ProgressMax(), 30);
    QCOMPARE(w.ProgressPosition(), 30);
    QCOMPARE(w.StatusText(), QString("Силкорпус 2: отключение местного блока №7"));
}

void TestExchangeWindow::deadBlockAndFailedRequests() {
    PollFixture f;
    f.sim.SetBlockDead(6);
    TDev& good = f.Dev(1, 0, 0);
    TDev& stray = f.Dev(1, 0, 1);
    good.GetTIT(1)->SetCalibration(PollFixture::kDT, PollFixture::kK, 0.0); // a new sensor
    // Channel 2 never answers; cable 1's sensor 0 is answered for cable 2.
    f.sim.SetHandler(0x14, [](const SimRequest& r) -> std::optional<SimBytes> {
        const int channel = r.data[1];
        if (channel == 2)
            return std::nullopt;
        if (channel == 6)
            return Answer14(12, 500);
        return Answer14(channel, PollFixture::U1Of(2, channel));
    });

    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QCOMPARE(w.exec(), int(QDialog::Accepted));

    const double v0 = PollFixture::Expected(PollFixture::U1Of(2, 0));
    QCOMPARE(good.GetTIT(0)->Values(), std::vector<double>({v0, v0}));
    // Zero resistance 0: not asked, no point.
    QVERIFY(good.GetTIT(1)->Values().empty());
    QCOMPARE(good.GetTIT(1)->ArchCount(), 0);
    // Every request failed: the failed mark and a point without data.
    QVERIFY(Failed(*good.GetTIT(2)));
    QCOMPARE(good.GetTIT(2)->ArchCount(), 1);
    QCOMPARE(good.GetTIT(2)->Arch()[0].Value, kNoData);
    // Answers for another cable are dropped without a mark.
    QVERIFY(stray.GetTIT(0)->Values().empty());
    QVERIFY(!Failed(*stray.GetTIT(0)));
    QCOMPARE(stray.GetTIT(0)->Arch()[0].Value, kNoData);

    // The dead block: 15 numbered attempts, no switch-off, every sensor of its cables failed
    // and without a point.
    std::vector<std::string> switches;
    for (const SimRequest& r : f.sim.Requests())
        if (r.function == 0x50)
            switches.push_back(SeqOf(r));
    QCOMPARE(switches.size(), std::size_t(2 + 15));
    for (int attempt = 0; attempt < 15; ++attempt)
        QCOMPARE(switches[std::size_t(2 + attempt)], SwitchReq(6, true, attempt));
    for (TDev* dev : {&f.Dev(1, 1, 0), &f.Dev(1, 1, 1), &f.Dev(2, 0, 0), &f.Dev(2, 0, 1)}) {
        for (int s = 0; s < dev->TITCount(); ++s) {
            QVERIFY(Failed(*dev->GetTIT(s)));
            QCOMPARE(dev->GetTIT(s)->ArchCount(), 0);
        }
    }

    // Two failed requests: their kind-4 lines and their frames in the "Error" log; one line for
    // the dead block.
    const std::vector<std::string> errors = f.log.OfKind(lkError);
    QCOMPARE(errors.size(), std::size_t(3));
    QVERIFY2(errors[0].find("адресом 1") != std::string::npos, errors[0].c_str());
    QVERIFY2(errors[2].find("адресом 0") != std::string::npos, errors[2].c_str());
    const QStringList errorLog = f.ErrorLogLines();
    QCOMPARE(errorLog.size(), 4);
    QVERIFY(errorLog[0].contains(" : <-:  A0 26 0A DB 01 FA 00 00 14 10 02 00 02"));
    QVERIFY(errorLog[1].contains(" : ->: "));
    // Progress: the failed requests count, the dead block's cables SensorsPerCable each.
    QCOMPARE(w.ProgressPosition(), 2 * 2 + 3 * 2 + 4 * 3);
}

void TestExchangeWindow::stopInTheMiddle_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("stop button") << "button";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void TestExchangeWindow::stopInTheMiddle() {
    QFETCH(QString, how);
    PollFixture f;
    Params.DataTimeout = 500;
    Params.PauseOff = 120;
    // The third data request is slow; the stop comes while it is on the line.
    f.SlowThirdDataRequest(
        [](int channel) { return Answer14(channel, PollFixture::U1Of(2, channel)); });

    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!f.onTheLine)
            return;
        watch.stop();
        if (how == "button")
            w.findChild<QPushButton*>()->click();
        else if (how == "esc")
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            w.close();
    });
    watch.start(2);
    const int result = w.exec();
    const auto returned = SimClock::now();
    QCOMPARE(result, int(QDialog::Rejected));

    // Switch on, three data requests (sensor 0 twice, sensor 1 once), then the switch-off.
    const std::vector<SimRequest> requests = f.sim.Requests();
    QStringList actual;
    for (const SimRequest& r : requests)
        actual << QString::fromStdString(SeqOf(r));
    QCOMPARE(actual, QStringList({QString::fromStdString(SwitchReq(2, true, 0)),
                                  QString::fromStdString(DataReq(0)),
                                  QString::fromStdString(DataReq(0)),
                                  QString::fromStdString(DataReq(1)),
                                  QString::fromStdString(SwitchReq(2, false, 0))}));
    // The request in progress finished and its sensor got its point; the next sensor got none.
    const TDev& dev = f.Dev(1, 0, 0);
    const double v1 = PollFixture::Expected(PollFixture::U1Of(2, 1));
    QCOMPARE(dev.GetTIT(1)->Values(), std::vector<double>({v1}));
    QCOMPARE(dev.GetTIT(1)->ArchCount(), 1);
    QCOMPARE(dev.GetTIT(1)->Arch()[0].Value, v1);
    QCOMPARE(dev.GetTIT(2)->ArchCount(), 0);
    // The switch-off's pause was kept before the window returned.
    QVERIFY(std::chrono::duration_cast<Ms>(returned - requests.back().time).count() >= 120);
    QVERIFY(!f.sim.IsBlockOn(2));
    const std::vector<std::string> trace = f.log.OfKind(lkTrace);
    QCOMPARE(std::count(trace.begin(), trace.end(), std::string("форма закрыта")), 1L);
    QVERIFY(std::find(trace.begin(), trace.end(), "Опрос завершен") != trace.end());
    QVERIFY(w.Thread()->isFinished());
}

void TestExchangeWindow::hastyStopCutsThePauses() {
    // The system closes the program while the block sits in its switch-on pause: the pause and
    // the switch-off's pause are cut short, but the block is still switched off.
    PollFixture f;
    Params.PauseOn = 60000;
    Params.PauseOff = 60000;
    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QTimer watch;
    std::optional<SimClock::time_point> stopped;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.sim.Requests().empty())
            return;
        watch.stop();
        stopped = SimClock::now();
        w.StopInHaste();
    });
    watch.start(2);
    QCOMPARE(w.exec(), int(QDialog::Rejected));
    QVERIFY(stopped);
    // Far below either pause, whatever the machine's load.
    QVERIFY(std::chrono::duration_cast<Ms>(SimClock::now() - *stopped).count() < 20000);
    const std::vector<SimRequest> requests = f.sim.Requests();
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(SeqOf(requests[1]), SwitchReq(2, false, 0));
    QVERIFY(!f.sim.IsBlockOn(2));
}

void TestExchangeWindow::emptyPollShowsEmptyBar() {
    PollFixture f;
    TfmExchange w(nullptr, &f.port);
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    QCOMPARE(w.ProgressMax(), 0);
    const QProgressBar* bar = w.findChild<QProgressBar*>();
    QVERIFY(bar->maximum() > bar->minimum()); // 0..0 would be the busy animation
    QCOMPARE(bar->value(), 0);
    QCOMPARE(f.sim.RequestCount(), std::size_t(0));
}

void TestExchangeWindow::unknownModeWaitsForStop() {
    PollFixture f;
    Params.ControllerMode = 2;
    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QTimer::singleShot(50, &w, [&w] { w.findChild<QPushButton*>()->click(); });
    QCOMPARE(w.exec(), int(QDialog::Rejected));
    QVERIFY(w.Thread() == nullptr);
    QCOMPARE(w.StatusText(), QString("Опрос:"));
    QCOMPARE(w.ProgressPosition(), 0);
    QCOMPARE(f.sim.RequestCount(), std::size_t(0));
}

void TestExchangeWindow::threadStartedOnce() {
    PollFixture f;
    Params.PauseOn = 300;
    TfmExchange w(nullptr, &f.port);
    w.AddDev(f.Dev(1, 0, 0));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TBaseSendTH* first = w.Thread();
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(f.sim.RequestCount() >= 1, 2000); // the block is being switched on
    w.showMinimized();
    w.showNormal();
    w.hide();
    w.show();
    QCOMPARE(w.Thread(), first);
    w.reject();
    QCOMPARE(w.result(), int(QDialog::Rejected));
    std::size_t switchOns = 0;
    for (const SimRequest& r : f.sim.Requests())
        switchOns += r.function == 0x50 && r.data[1] == 1;
    QCOMPARE(switchOns, std::size_t(1));
}

void TestExchangeWindow::queueingRules() {
    PollFixture f;
    Params.ControllerMode = 2; // queue and sort, poll nothing
    TfmExchange w(nullptr, &f.port);
    f.Dev(1, 1, 1).SetSiloNo(PackSiloNo("0"));
    f.Dev(2, 0, 0).SetSiloNo(Variant::Int(VarType::Int8, 0)); // as a new cable holds it
    f.Dev(1, 0, 1).SetSiloNo(PackSiloNo("12-3"));             // a text is queued in mode 0 ..
    for (TDev* dev : {&f.Dev(2, 0, 1), &f.Dev(2, 0, 0), &f.Dev(1, 1, 1), &f.Dev(1, 1, 0),
                      &f.Dev(1, 0, 1), &f.Dev(1, 0, 0)})
        w.AddDev(*dev);
    QTimer::singleShot(0, &w, &TfmExchange::reject);
    w.exec();
    const std::vector<TDev*> sorted{&f.Dev(1, 0, 0), &f.Dev(1, 0, 1), &f.Dev(1, 1, 0),
                                    &f.Dev(2, 0, 1)};
    QCOMPARE(w.DevList(), sorted);
    QVERIFY(TfmExchange::CompareDevs(f.Dev(1, 1, 0), f.Dev(2, 0, 0)) < 0);
    QVERIFY(TfmExchange::CompareDevs(f.Dev(2, 0, 1), f.Dev(2, 0, 0)) > 0);
    QCOMPARE(TfmExchange::CompareDevs(f.Dev(1, 0, 1), f.Dev(1, 0, 1)), 0);

    // .. and passed over in archive mode, like an integer that is not 32-bit.
    Params.ControllerMode = 1;
    TfmExchange archive(nullptr, &f.port);
    f.Dev(1, 1, 0).SetSiloNo(Variant::Int(VarType::Int16, 44));
    for (TDev* dev : sorted)
        archive.AddDev(*dev);
    QCOMPARE(archive.DevList(), std::vector<TDev*>({&f.Dev(1, 0, 0), &f.Dev(2, 0, 1)}));
}

void TestExchangeWindow::archiveModeRepeatedSiloNumber() {
    PollFixture f;
    Params.ControllerMode = 1;
    TfmExchange w(nullptr, &f.port);
    // "012" and "12" differ in their digit count: both are queued.
    f.Dev(1, 0, 0).SetSiloNo(PackSiloNo("012"));
    f.Dev(1, 1, 0).SetSiloNo(PackSiloNo("12"));
    w.AddDev(f.Dev(1, 0, 0));
    w.AddDev(f.Dev(1, 1, 0));
    QCOMPARE(w.DevList().size(), std::size_t(2));

    // Silo body 2's local block 6 at position 0, cable index 1.
    f.Dev(2, 0, 1).SetSiloNo(PackSiloNo("12"));
    try {
        w.AddDev(f.Dev(2, 0, 1));
        QFAIL("a repeated silo number was queued");
    } catch (const Exception& e) {
        QCOMPARE(QString::fromStdString(e.Message()),
                 QString("Повторение № силоса 12 в выбранных ТУРах (блок:2 подвеска:2 шкаф:7)"));
    }
    QCOMPARE(w.DevList().size(), std::size_t(2));
}

// The window keeps its place in the per-user placement file beside the other per-user placements,
// in the seven keys every placement is kept in: never in the program folder, never in a second
// file whose name differs from the configuration file's only in letter case.
void TestExchangeWindow::placementKept() {
    PollFixture f;
    QCOMPARE(TfmExchange::PlacementFile(), QString::fromStdString(PlacementFileName()));
    QVERIFY(!TfmExchange::PlacementFile().startsWith(f.Home()));
    QFile::remove(TfmExchange::PlacementFile()); // from an earlier run
    {
        TfmExchange w(nullptr, &f.port);
        QCOMPARE(w.pos(), QPoint(420, 292)); // designed place, nothing stored yet
        w.move(130, 170);
        QTimer::singleShot(0, &w, &TfmExchange::reject);
        w.exec();
    }
    QSettings stored(TfmExchange::PlacementFile(), QSettings::IniFormat);
    // QSettings reads the comma-separated value as a list.
    QCOMPARE(stored.value("TfmExchange/NormPos").toStringList().join(u','),
             QStringLiteral("130,170,656,303"));
    TfmExchange again(nullptr, &f.port);
    QCOMPARE(again.pos(), QPoint(130, 170));
    for (const QString& folder : {UserConfigFolder(), f.Home()}) {
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.removeDuplicates();
        QStringList folded;
        for (const QString& name : names)
            folded << name.toLower();
        folded.removeDuplicates();
        QCOMPARE(folded.size(), names.size());
    }
}

QTEST_MAIN(TestExchangeWindow)
#include "test_exchange_window.moc"
