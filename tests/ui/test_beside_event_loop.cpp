// The wait for a worker that lets the window go on painting: the main thread keeps serving its
// events while the work runs, the work's exception comes through, and a close asked for
// meanwhile waits for the work and is made afterwards.
#include "model/base/KelvoError.h"
#include "ui/BesideEventLoop.h"

#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A flag the work waits for and the main thread sets: no clock involved.
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

class TestBesideEventLoop : public QObject {
    Q_OBJECT
private slots:
    void mainThreadServesEventsMeanwhile();
    void exceptionComesThrough();
    void closeWaitsForTheWork();
    void workRunsHereWithoutAThread();
};

void TestBesideEventLoop::mainThreadServesEventsMeanwhile() {
    QWidget window;
    Gate gate;
    bool workRan = false;
    // The work can only end once the main thread has run a queued call.
    QTimer::singleShot(0, &window, [&gate] { gate.Open(); });
    RunBesideEventLoop(window, [&] {
        gate.Wait();
        workRan = true;
    });
    QVERIFY(workRan);
}

void TestBesideEventLoop::exceptionComesThrough() {
    QWidget window;
    try {
        RunBesideEventLoop(window, [] { throw EConvertError("Не удаётся записать файл (x)"); });
        QFAIL("no exception");
    } catch (const EConvertError& e) {
        QCOMPARE(QString::fromStdString(e.Message()), QString("Не удаётся записать файл (x)"));
    }
}

void TestBesideEventLoop::closeWaitsForTheWork() {
    QWidget window;
    window.show();
    Gate gate;
    QTimer::singleShot(0, &window, [&] {
        window.close(); // held back: the work is still running
        gate.Open();
    });
    RunBesideEventLoop(window, [&] { gate.Wait(); });
    QVERIFY(window.isVisible());
    QCoreApplication::processEvents(); // the close is made again from the event loop
    QVERIFY(!window.isVisible());
}

void TestBesideEventLoop::workRunsHereWithoutAThread() {
    // A child process under a user with no process left to start (root is not held to the
    // limit, so a root child becomes "nobody" first): no thread can start, and the work must run
    // all the same, as a save at the close must.
    QWidget window;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            ::_exit(3);
        const std::thread::id here = std::this_thread::get_id();
        std::optional<std::thread::id> ranOn;
        try {
            RunBesideEventLoop(window, [&ranOn] { ranOn = std::this_thread::get_id(); });
        } catch (...) {
            ::_exit(2);
        }
        if (!ranOn)
            ::_exit(1);
        // On a thread of its own the work would not have shown the fallback at all.
        ::_exit(*ranOn == here ? 0 : 4);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        QSKIP("the process limit cannot be set here");
    QVERIFY2(WEXITSTATUS(status) != 4, "a thread started in spite of the limit");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_MAIN(TestBesideEventLoop)
#include "test_beside_event_loop.moc"
