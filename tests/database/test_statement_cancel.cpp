// The statement watchdog and its cut: a cut reaches only the connection's own socket, a
// connection whose rows move is not cut, a call that finished is no time-out, and the import's
// count waits without the command time-out yet stops when asked, and a cancel request still
// waiting when the program ends. The open: bounded as a whole by its connect time-out (the
// operator's included), the driver's set-up statements too, and a refusal told as one; a worker
// thread counted from before it starts.
#include "model/database/ArchiveDatabase.h"
#include "model/database/RowProgress.h"
#include "model/database/StatementCancel.h"
#include "model/database/WorkerThreads.h"
#include "fakes/FakePostgres.h"
#include "fakes/StallingProxy.h"
#include "stream/StreamTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The descriptors of this process that are sockets.
std::set<int> Sockets() {
    std::set<int> sockets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(name)).contains("socket:"))
            sockets.insert(name.toInt());
    }
    return sockets;
}

void Pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

} // namespace

class TestStatementCancel : public QObject {
    Q_OBJECT
private slots:
    void cutSparesReusedNumber();
    void movingRowsNotCut();
    void finishBeatsTimeout();
    void untimedCountStops();
    void openBounded_data();
    void openBounded();
    void stopCutsOpen();
    void workerCountedBeforeItRuns();
    // Last: the end of the cancel requests is the end of the program's.
    void cancelRequestsAtEnd();
};

void TestStatementCancel::cutSparesReusedNumber() {
    // The server ends the session; the client library finds the connection dead and closes its
    // socket, and another socket of the program gets the same number. The cut that follows
    // leaves that socket open.
    std::string connection;
    KELVO_POSTGRES(connection);
    const std::set<int> before = Sockets();
    ArchiveDatabase db(connection);
    QSqlQuery pid(db.Database());
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    const int backend = pid.value(0).toInt();
    pid.finish();
    const std::set<int> open = Sockets();
    {
        ArchiveDatabase other(connection);
        other.Exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend));
    }
    QSqlQuery dead(db.Database());
    for (int i = 0; i < 50 && dead.exec(QStringLiteral("SELECT 1")); ++i)
        Pause(std::chrono::milliseconds(20)); // until the session's end has reached us
    const std::set<int> after = Sockets();
    std::vector<int> closed;
    for (const int fd : open)
        if (!after.count(fd) && !before.count(fd))
            closed.push_back(fd);
    QCOMPARE(closed.size(), std::size_t(1));

    std::vector<int> spare;
    const auto closeSpare = qScopeGuard([&] {
        for (const int fd : spare)
            ::close(fd);
    });
    int pair[2] = {-1, -1};
    while (spare.size() < 200) {
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        spare.push_back(pair[0]);
        spare.push_back(pair[1]);
        if (pair[0] == closed[0] || pair[1] == closed[0])
            break;
    }
    QVERIFY(pair[0] == closed[0] || pair[1] == closed[0]);

    QVERIFY(db.Cancel()->Sever(StatementCancel::Reason::Timeout));
    QCOMPARE(::send(pair[1], "x", 1, MSG_NOSIGNAL), ssize_t(1));
    char got = 0;
    QCOMPARE(::recv(pair[0], &got, 1, MSG_DONTWAIT), ssize_t(1));
    QCOMPARE(::send(pair[0], "y", 1, MSG_NOSIGNAL), ssize_t(1));
    QCOMPARE(::recv(pair[1], &got, 1, MSG_DONTWAIT), ssize_t(1));
    QCOMPARE(got, 'y');
}

void TestStatementCancel::movingRowsNotCut() {
    // The rows stop long enough for the time-out's interrupt, which finds nothing to cancel, and
    // then move again well past the grace of the cut: the connection stays whole.
    std::string connection;
    KELVO_POSTGRES(connection);
    ArchiveDatabase db(connection);
    RowProgress progress;
    {
        StatementWatchdog watchdog(progress, db.Cancel(), std::chrono::milliseconds(200),
                                   std::chrono::milliseconds(1000), std::chrono::milliseconds(400));
        for (int i = 0; i < 100 && db.Cancel()->Cancelled() == StatementCancel::Reason::None; ++i)
            Pause(std::chrono::milliseconds(20));
        QCOMPARE(db.Cancel()->Cancelled(), StatementCancel::Reason::Timeout);
        for (int i = 0; i < 150; ++i) {
            progress.Step();
            Pause(std::chrono::milliseconds(10));
        }
    }
    QSqlQuery query(db.Database());
    QVERIFY2(query.exec(QStringLiteral("SELECT 1")), qPrintable(query.lastError().text()));
}

void TestStatementCancel::finishBeatsTimeout() {
    // A call that has finished when its time-out fires is done: the interrupt and the cut find
    // nothing to stop, note no reason and leave the connection whole. The next call can be
    // interrupted again.
    QTemporaryDir dir;
    const QString file = dir.filePath("a.db");
    CreateSqliteDatabase(file);
    ArchiveDatabase db("driver=sqlite;database=" + file.toStdString());
    StatementCancel& cancel = *db.Cancel();
    cancel.Begin();
    db.CreateArchiveTable("t");
    cancel.Finish();
    QVERIFY(!cancel.Interrupt(StatementCancel::Reason::Timeout));
    QVERIFY(!cancel.Sever(StatementCancel::Reason::Timeout));
    QCOMPARE(cancel.Cancelled(), StatementCancel::Reason::None);
    QCOMPARE(db.TableNames(), std::vector<std::string>{"t"});
    cancel.Begin();
    QVERIFY(cancel.Interrupt(StatementCancel::Reason::Timeout));
    QCOMPARE(cancel.Cancelled(), StatementCancel::Reason::Timeout);
}

void TestStatementCancel::untimedCountStops() {
    // A wait that steps no row by nature (the import's count) outlasts the command time-out
    // without an interrupt; a stop interrupts it.
    StatementCancel cancel;
    auto shared = std::shared_ptr<StatementCancel>(&cancel, [](StatementCancel*) {});
    RowProgress progress;
    StatementWatchdog watchdog(progress, shared, std::chrono::milliseconds(150),
                               std::chrono::milliseconds(100));
    {
        const RowProgress::Untimed untimed(progress);
        Pause(std::chrono::milliseconds(600));
        QCOMPARE(cancel.Cancelled(), StatementCancel::Reason::None);
        progress.RequestStop();
        for (int i = 0; i < 100 && cancel.Cancelled() == StatementCancel::Reason::None; ++i)
            Pause(std::chrono::milliseconds(20));
        QCOMPARE(cancel.Cancelled(), StatementCancel::Reason::Stop);
    }
}

void TestStatementCancel::openBounded_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("told");  // a part of the error's text
    QTest::addColumn<int>("atLeastMs"); // the least time the open takes
    // The program's time-out is 2 s throughout.
    QTest::newRow("lets in, then silent") << "after login"
                                          << ""
                                          << "не ответила за 2 с" << 1900;
    QTest::newRow("lets in, then silent; own time-out") << "after login"
                                                        << "connect_timeout=3"
                                                        << "не ответила за 3 с" << 2900;
    QTest::newRow("never answers; own time-out") << "silent"
                                                 << "keepalives_idle=9;connect_timeout=3"
                                                 << "не ответила за 3 с" << 2900;
    QTest::newRow("own time-out of 1 s counts as 2") << "silent"
                                                     << "connect_timeout=1"
                                                     << "не ответила за 2 с" << 1900;
    // Refused 1.2 s after the password came: the server's words, not a time-out.
    QTest::newRow("slow refusal") << "refusal"
                                  << ""
                                  << "password authentication failed" << 1100;
}

void TestStatementCancel::openBounded() {
    // The whole of the open, the driver's own set-up statements included, ends within the
    // connect time-out (the operator's where there is one) and is told as a time-out naming it;
    // a refusal that comes before is told in the server's words.
    QFETCH(QString, server);
    QFETCH(QString, options);
    QFETCH(QString, told);
    QFETCH(int, atLeastMs);
    std::optional<FakePostgres> fake;
    std::optional<StallingProxy> silent;
    int port = 0;
    if (server == "silent") {
        silent.emplace();
        port = silent->Port();
    } else {
        fake.emplace(server == "refusal" ? FakePostgres::Mode::RefusePassword
                                         : FakePostgres::Mode::SilentAfterLogin,
                     std::chrono::milliseconds(1200));
        port = fake->Port();
    }
    QVERIFY(port > 0);
    DbConnectionSettings settings;
    settings.dialect = SqlDialect::PostgreSQL;
    settings.host = "127.0.0.1";
    settings.port = port;
    settings.database = "x";
    settings.user = "u";
    settings.password = "p";
    settings.options = options;
    QElapsedTimer clock;
    clock.start();
    QString message;
    bool timeout = false;
    try {
        ArchiveDatabase db(settings, {std::chrono::seconds(2), std::chrono::seconds(60)});
    } catch (const EDatabaseTimeout& e) {
        message = QString::fromStdString(e.Message());
        timeout = true;
    } catch (const EDatabaseError& e) {
        message = QString::fromStdString(e.Message());
    }
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(message.contains(told), qPrintable(message));
    QCOMPARE(timeout, told.contains("не ответила"));
    QVERIFY2(elapsed >= atLeastMs && elapsed < atLeastMs + 3000,
             qPrintable(QString::number(elapsed)));
    if (server == "after login")
        QCOMPARE(fake->LoggedIn(), 1);
}

void TestStatementCancel::stopCutsOpen() {
    // A stop while the driver waits on its set-up statements ends the open at once, as a stop.
    FakePostgres fake(FakePostgres::Mode::SilentAfterLogin);
    const std::string connection =
        "driver=postgresql;host=127.0.0.1;port=" + std::to_string(fake.Port()) + ";dbname=x;user=u";
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(
        EAbort, ArchiveDatabase(connection, {std::chrono::seconds(60), std::chrono::seconds(60)},
                                {nullptr, [&fake] { return fake.LoggedIn() > 0; }}));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void TestStatementCancel::workerCountedBeforeItRuns() {
    // A worker thread is counted from the moment it is asked for, before it has run at all.
    struct Latch {
        std::mutex mutex;
        std::condition_variable wake;
        bool go = false;
    };
    const auto latch = std::make_shared<Latch>();
    const auto go = [latch] {
        {
            std::lock_guard lock(latch->mutex);
            latch->go = true;
        }
        latch->wake.notify_all();
    };
    const auto goAlways = qScopeGuard(go);
    const int before = RunningWorkerThreads();
    for (int i = 0; i < 20; ++i) {
        StartWorkerThread([latch] {
            std::unique_lock lock(latch->mutex);
            latch->wake.wait(lock, [&] { return latch->go; });
        });
        QCOMPARE(RunningWorkerThreads(), before + i + 1);
    }
    go();
    QVERIFY(WaitForWorkerThreads(std::chrono::seconds(10)));
}

void TestStatementCancel::cancelRequestsAtEnd() {
    // A cancel request to a server that has stopped answering waits on its own thread. The end
    // of the program waits for it only a moment and sends no request after; the request that
    // returns later, when the server lets go, touches nothing that has gone.
    std::string direct;
    KELVO_POSTGRES(direct);
    StallingProxy proxy(qEnvironmentVariableIntValue("KELVO_PG_PORT"));
    DbConnectionSettings settings = ParseConnectionString(direct);
    settings.port = proxy.Port();
    {
        ArchiveDatabase db(settings);
        proxy.Stall();
        QVERIFY(db.Cancel()->Interrupt(StatementCancel::Reason::Stop));
        QCOMPARE(CancelRequestsRunning(), 1);
        EndCancelRequests(std::chrono::milliseconds(100));
        QCOMPARE(CancelRequestsRunning(), 1);
    }
    {
        ArchiveDatabase db(direct);
        QVERIFY(db.Cancel()->Interrupt(StatementCancel::Reason::Stop));
        QCOMPARE(CancelRequestsRunning(), 1); // none more sent
    }
    proxy.Stop(); // the waiting request ends now, its thread after the test's
}

QTEST_GUILESS_MAIN(TestStatementCancel)
#include "test_statement_cancel.moc"
