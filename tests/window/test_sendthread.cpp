// The worker-thread base of the polling window: synchronised calls into the main thread, and the
// main thread's wait for a worker that keeps running those calls instead of deadlocking on them.
#include "exchange/window/TBaseSendTH.h"

#include "model/base/KelvoError.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A worker whose work is a function given by the test.
class Worker : public TBaseSendTH {
public:
    explicit Worker(std::function<void(Worker&)> work) : m_work(std::move(work)) {}
    ~Worker() override { StopAndWait(); }
    std::atomic<int> runs{0};

protected:
    void Execute() override {
        ++runs;
        m_work(*this);
    }

private:
    std::function<void(Worker&)> m_work;
};

} // namespace

class TestSendThread : public QObject {
    Q_OBJECT
private slots:
    void callsRunInTheMainThreadInOrder();
    void waitForRunsPendingCalls();
    void callErrorReachesTheWorker();
    void startedOnceAndWaitWithoutStart();
    void destructionStopsTheWorker();
    void callFromTheMainThreadRunsDirectly();
};

void TestSendThread::callsRunInTheMainThreadInOrder() {
    QThread* mainThread = QThread::currentThread();
    std::vector<int> order;
    bool allInMain = true;
    Worker worker([&](Worker& self) {
        for (int i = 0; i < 50; ++i) {
            self.Synchronize([&, i] {
                allInMain = allInMain && QThread::currentThread() == mainThread;
                order.push_back(i);
            });
            // The call has run by the time Synchronize returns.
            if (int(order.size()) != i + 1)
                allInMain = false;
        }
    });
    worker.Start();
    QTRY_VERIFY_WITH_TIMEOUT(worker.isFinished(), 10000); // the event loop runs the calls
    worker.WaitFor();
    QVERIFY(allInMain);
    QCOMPARE(order.size(), std::size_t(50));
    QVERIFY(std::is_sorted(order.begin(), order.end()));
}

void TestSendThread::waitForRunsPendingCalls() {
    // The worker synchronises until told to stop; the main thread waits without ever returning
    // to its event loop. A plain wait would hang on the first pending call.
    std::atomic<bool> calling{false};
    int calls = 0;
    Worker worker([&](Worker& self) {
        calling = true;
        while (!self.StopRequested())
            self.Synchronize([&] { ++calls; });
        self.Synchronize([&] { ++calls; }); // and one after the stop, as a poll's last step
    });
    worker.Start();
    while (!calling)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // a call is surely pending now
    const int before = calls;
    worker.RequestStop();
    worker.WaitFor();
    QVERIFY(worker.isFinished());
    QVERIFY(calls > before);
}

void TestSendThread::callErrorReachesTheWorker() {
    std::string caught;
    Worker worker([&](Worker& self) {
        try {
            self.Synchronize([] { throw Exception("нет окна"); });
        } catch (const Exception& e) {
            caught = e.Message();
        }
    });
    worker.Start();
    worker.WaitFor();
    QCOMPARE(QString::fromStdString(caught), QString("нет окна"));
}

void TestSendThread::startedOnceAndWaitWithoutStart() {
    Worker idle([](Worker&) {});
    idle.WaitFor(); // never started: returns at once
    QVERIFY(!idle.Started());

    Worker worker([](Worker& self) {
        while (!self.StopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    worker.Start();
    worker.Start();
    worker.RequestStop();
    worker.WaitFor();
    QCOMPARE(worker.runs.load(), 1);
}

void TestSendThread::destructionStopsTheWorker() {
    std::atomic<bool> ended{false};
    {
        Worker worker([&](Worker& self) {
            while (!self.StopRequested())
                self.Synchronize([] {});
            ended = true;
        });
        worker.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QVERIFY(ended);
}

void TestSendThread::callFromTheMainThreadRunsDirectly() {
    Worker worker([](Worker&) {});
    bool ran = false;
    worker.Synchronize([&] { ran = true; });
    QVERIFY(ran);
}

QTEST_GUILESS_MAIN(TestSendThread)
#include "test_sendthread.moc"
