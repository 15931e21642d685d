// The repaint rule under ThreadSanitizer: while a whole poll (or an archive read) runs through the
// polling window, a timer on the main thread reads every sensor the way the grids paint them.
// Every read holds the model's read lock and every change the worker makes holds the write lock,
// so no access may race.
#include "exchange/window/FExchange.h"

#include "PollFixture.h"
#include "model/tree/ModelLock.h"

#include <QTest>
#include <QTimer>

namespace {

// Runs the window with a repaint timer that reads every sensor under the read lock; returns the
// number of sweeps and checks that they read something.
int ExecWhileRepainting(PollFixture& f, TfmExchange& w) {
    int sweeps = 0;
    double sum = 0.0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        const ReadingRules rules = ReadingRulesOf(Params);
        ModelReadGuard guard;
        for (TDev* dev : f.AllDevs()) {
            for (int s = 0; s < dev->TITCount(); ++s) {
                const TTIT& tit = *dev->GetTIT(s);
                sum += tit.Value() + double(tit.ValueText(rules).size()) +
                       double(tit.Values().size()) + double(tit.Flags()) + (tit.IsValid() ? 1 : 0) +
                       tit.LastTime();
                for (const ArchPoint& p : tit.Arch())
                    sum += p.Value + p.Time;
                for (const ArchPoint& p : tit.Avg())
                    sum += p.Value;
            }
        }
        ++sweeps;
    });
    repaint.start(0);
    const int result = w.exec();
    repaint.stop();
    return result == QDialog::Accepted && sum != 0.0 ? sweeps : -1;
}

} // namespace

class TestPollTsan : public QObject {
    Q_OBJECT
private slots:
    void repaintWhilePolling();
    void repaintWhileReadingArchive();
};

void TestPollTsan::repaintWhilePolling() {
    PollFixture f;
    Params.PauseOn = 0;
    Params.PauseOff = 0;
    Params.PauseRequest = 0;
    Params.PollsPerMeasure = 3;
    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QVERIFY(ExecWhileRepainting(f, w) > 10);
    for (TDev* dev : f.AllDevs())
        for (int s = 0; s < dev->TITCount(); ++s)
            QCOMPARE(dev->GetTIT(s)->ArchCount(), 1);
}

void TestPollTsan::repaintWhileReadingArchive() {
    PollFixture f;
    Params.ControllerMode = 1;
    Params.ArchSilosPerRequest = 1;
    f.sim.ServeServiceFunctions();
    std::vector<SimArchiveRecord> archive(6);
    for (std::size_t i = 0; i < archive.size(); ++i) {
        archive[i].siloNo = std::uint32_t(i + 1);
        archive[i].digits = 1;
        archive[i].temps = {1, 2, 3, 4, 5, 6};
        archive[i].time = SimTime(2021, 4, 20, 12, 30, int(i));
    }
    f.sim.SetArchive(archive);
    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    QVERIFY(ExecWhileRepainting(f, w) > 0);
    for (TDev* dev : f.AllDevs())
        for (int s = 0; s < dev->TITCount(); ++s)
            QCOMPARE(dev->GetTIT(s)->ArchCount(), 1);
}

QTEST_MAIN(TestPollTsan)
#include "test_poll_tsan.moc"
