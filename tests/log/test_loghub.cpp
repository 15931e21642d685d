#include "model/log/LogHub.h"

#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"
#include "model/database/WorkerThreads.h"
#include "model/log/Log.h"
#include "model/log/LogFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Received {
    std::string text;
    int kind;
    QThread* thread;
};

} // namespace

class TestLogHub : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void deliversQueuedInMainThread();
    void withoutReceiverWritesDebugLog();
    void hubGoneLosesNothing();
    void endByExitKeepsTheWorkersLines();

private:
    QByteArray DebugLog() const {
        QFile file(m_dir->filePath("debug.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<Received> m_received;
};

void TestLogHub::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("KELVO_HOME", QFile::encodeName(m_dir->path()));
    SetClockForTesting([] { return EncodeDateTime(2026, 1, 2, 3, 4, 5, 6); });
    m_received.clear();
}

void TestLogHub::cleanup() {
    SetLogSink({});
    SetLogFolderProvider({});
    SetClockForTesting({});
    qunsetenv("KELVO_HOME");
    m_dir.reset();
}

void TestLogHub::deliversQueuedInMainThread() {
    LogHub hub;
    hub.SetReceiver([this](const std::string& text, int kind) {
        m_received.push_back({text, kind, QThread::currentThread()});
    });

    PostLog("from main", lkData);
    QVERIFY(m_received.empty()); // queued, not called inside PostLog

    std::thread worker([] {
        for (int i = 0; i < 200; ++i) {
            PostLog("line " + std::to_string(i), i % 2 ? lkReceived : lkError);
        }
    });
    worker.join();
    QTRY_COMPARE(m_received.size(), std::size_t(201));

    QCOMPARE(m_received[0].text, std::string("from main"));
    QCOMPARE(m_received[0].kind, int(lkData));
    for (int i = 0; i < 200; ++i) {
        const Received& r = m_received[std::size_t(i) + 1];
        QCOMPARE(r.text, "line " + std::to_string(i));
        QCOMPARE(r.kind, i % 2 ? int(lkReceived) : int(lkError));
        QCOMPARE(r.thread, QThread::currentThread());
    }
    QVERIFY(DebugLog().isEmpty()); // the receiver, not the hub, writes the debug log
}

void TestLogHub::withoutReceiverWritesDebugLog() {
    LogHub hub;
    PostLog("до окна", lkTrace);
    QTRY_VERIFY(!DebugLog().isEmpty());

    hub.SetReceiver([this](const std::string& text, int kind) {
        m_received.push_back({text, kind, QThread::currentThread()});
    });
    PostLog("to the window", lkData);
    QTRY_COMPARE(m_received.size(), std::size_t(1));

    hub.SetReceiver({}); // the main window has gone
    PostLog("after the window", lkError);
    QTRY_VERIFY(DebugLog().contains("after the window"));

    // "до окна" in code page 1251: д E4, о EE, space, о EE, к EA, н ED, а E0.
    QCOMPARE(DebugLog(), QByteArray("02.01.2026 03:04:05.006 : \xE4\xEE \xEE\xEA\xED\xE0\r\n"
                                    "02.01.2026 03:04:05.006 : after the window\r\n"));
    QCOMPARE(m_received.size(), std::size_t(1));
}

void TestLogHub::hubGoneLosesNothing() {
    auto hub = std::make_unique<LogHub>();
    hub->SetReceiver([this](const std::string& text, int kind) {
        m_received.push_back({text, kind, QThread::currentThread()});
    });
    std::thread([] {
        PostLog("queued 1", lkTrace);
        PostLog("queued 2", lkTrace);
    }).join();
    QVERIFY(m_received.empty());

    hub.reset(); // lines still queued reach the receiver before the hub goes
    QCOMPARE(m_received.size(), std::size_t(2));
    QCOMPARE(m_received[1].text, std::string("queued 2"));

    // Later lines, from any thread, go straight to the debug log.
    std::thread([] { PostLog("late", lkError); }).join();
    QCOMPARE(DebugLog(), QByteArray("02.01.2026 03:04:05.006 : late\r\n"));
    QCOMPARE(m_received.size(), std::size_t(2));
}

// The program ends by _exit while a database worker is stuck in its driver (EndWorkerThreads):
// the line the worker posts after the main window has gone, which no event loop delivers any more,
// and the line that tells of the stuck worker are in the debug log.
void TestLogHub::endByExitKeepsTheWorkersLines() {
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        LogHub hub;
        std::atomic<bool> ended{false};
        std::atomic<bool> posted{false};
        std::thread([&ended, &posted] {
            const WorkerTicket ticket;
            while (!ended)
                std::this_thread::yield();
            PostLog("Строка потока", lkError);
            posted = true;
            for (;;) // a driver that never returns
                ::pause();
        }).detach();
        hub.WriteStraight(); // as RunMainWindow does at its end
        ended = true;
        while (!posted)
            std::this_thread::yield();
        EndWorkerThreads(7, std::chrono::milliseconds(0));
        ::_exit(1); // the worker was not waited for
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 7);
    const std::string stamp = "02.01.2026 03:04:05.006 : ";
    QCOMPARE(DebugLog(), QByteArray::fromStdString(Utf8ToCp1251(
                             stamp + "Строка потока\r\n" + stamp +
                             "Программа завершена, не дождавшись потоков базы данных: 1\r\n")));
}

QTEST_GUILESS_MAIN(TestLogHub)
#include "test_loghub.moc"
