// The repaint rule under ThreadSanitizer: while a whole poll runs through the polling window, a
// timer on the main thread reads every sensor the way the grids paint them. Every read holds the
// model's read lock and every change the worker makes holds the write lock, so no access may race.
#include "exchange/window/FExchange.h"

#include "PollFixture.h"
#include "model/tree/ModelLock.h"

#include <QTest>
#include <QTimer>

class TestPollTsan : public QObject {
    Q_OBJECT
private slots:
    void repaintWhilePolling();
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
    QCOMPARE(w.exec(), int(QDialog::Accepted));
    repaint.stop();
    QVERIFY(sweeps > 10);
    QVERIFY(sum != 0.0);
    for (TDev* dev : f.AllDevs())
        for (int s = 0; s < dev->TITCount(); ++s)
            QCOMPARE(dev->GetTIT(s)->ArchCount(), 1);
}

QTEST_MAIN(TestPollTsan)
#include "test_poll_tsan.moc"
