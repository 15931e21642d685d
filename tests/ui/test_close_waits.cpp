// A close that the system asks for while the main thread waits without serving its event loop:
// the operator has stopped a poll ("Идет опрос", Escape) behind a local block that does not
// answer, and the window waits for the worker's switch-offs when SIGTERM comes.
#include "exchange/window/FExchange.h"
#include "model/base/SystemClose.h"
#include "ui/CloseSignals.h"
#include "window/PollFixture.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>

class TestCloseWaits : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ResetSystemCloseForTesting(); }
    void signalDuringTheOperatorsStop_data();
    void signalDuringTheOperatorsStop();
};

void TestCloseWaits::signalDuringTheOperatorsStop_data() {
    QTest::addColumn<bool>("signal");
    QTest::addColumn<int>("switchOffs");
    // Without a signal the block that may be on gets every attempt of a switch-off.
    QTest::newRow("no signal") << false << 15;
    // SIGTERM as the first switch-off goes out: that attempt runs out and is the last.
    QTest::newRow("SIGTERM") << true << 1;
}

void TestCloseWaits::signalDuringTheOperatorsStop() {
    QFETCH(bool, signal);
    QFETCH(int, switchOffs);
    PollFixture f;
    Params.DataTimeout = 200;
    TCloseSignals closeSignals;
    std::atomic<bool> raised{false};
    // Block 2 answers nothing; its first switch-off brings the signal, on the simulator's
    // thread, as a shut-down's SIGTERM may come to any thread.
    f.sim.SetHandler(0x50, [&](const SimRequest& r) -> std::optional<SimBytes> {
        if (signal && r.data.size() >= 2 && r.data[1] == 0 && !raised.exchange(true))
            std::raise(SIGTERM);
        return std::nullopt;
    });
    TfmExchange w(nullptr, &f.port);
    for (TDev* dev : f.AllDevs())
        w.AddDev(*dev);
    // The operator's stop while the block's switch-on waits for its answer: reject() waits for
    // the worker on the main thread, so no event is served until the worker has ended.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (f.sim.SwitchRequests(2, true) == 0)
            return;
        watch.stop();
        w.reject();
    });
    watch.start(2);
    QCOMPARE(w.exec(), int(QDialog::Rejected));
    QCOMPARE(raised.load(), signal);
    QCOMPARE(f.sim.SwitchRequests(2, true), 1);
    QCOMPARE(f.sim.SwitchRequests(2, false), switchOffs);
    QCOMPARE(f.sim.RequestCount(), std::size_t(1 + switchOffs));
}

QTEST_MAIN(TestCloseWaits)
#include "test_close_waits.moc"
