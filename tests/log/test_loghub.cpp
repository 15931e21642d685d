#include "model/log/LogHub.h"

#include "model/base/DateTime.h"
#include "model/log/Log.h"
#include "model/log/LogFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>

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

QTEST_GUILESS_MAIN(TestLogHub)
#include "test_loghub.moc"
