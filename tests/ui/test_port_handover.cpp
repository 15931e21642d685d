// The port hand-over between running copies: the request line, the socket folder's check, two
// receivers in this process, stale sockets and misbehaving clients, and then whole copies
// (handover_peer) in separate processes on pseudo-terminals.
#include "ui/PortHandover.h"

#include "PostedLines.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char kId[] = "4242-0123456789abcdef";
// A wait for answers that a loaded machine cannot exceed; it ends as soon as all have answered.
constexpr int kRoomyWaitMs = 5000;

// A socket file that nobody listens on: bound, then the descriptor closed.
bool MakeDeadSocket(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Sends `bytes` to the socket at `path`, at once or byte by byte, and collects what comes back
// until the receiver closes.
QByteArray Exchange(const QString& path, const QByteArray& bytes, bool inPieces = false) {
    QLocalSocket client;
    client.connectToServer(path);
    if (!client.waitForConnected(2000))
        return "no connection";
    if (inPieces) {
        for (char c : bytes) {
            client.write(&c, 1);
            client.flush();
            QCoreApplication::processEvents();
        }
    } else {
        client.write(bytes);
        client.flush();
    }
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // The receiver runs in this thread: let it work while we wait.
    while (client.state() == QLocalSocket::ConnectedState && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        answer += client.readAll();
    }
    return answer + client.readAll();
}

// A pseudo-terminal whose slave stands for a serial port; the descriptors stay open so the line
// never hangs up between the copies' opens.
struct Line {
    int master = -1;
    int slave = -1;
    QString path;

    Line() {
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&master, &slave, nullptr, &raw, nullptr) == 0) {
            path = QString::fromLocal8Bit(::ttyname(slave));
            ::fcntl(master, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~Line() {
        ::close(slave);
        ::close(master);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
};

// One copy of the program (handover_peer) answering commands line by line.
class Peer {
public:
    // A copy that waits up to `waitMs` for the others' answers. The program's own 50 ms is for a
    // machine at rest; where a test needs the answer, it allows a loaded one more.
    Peer(const QString& folder, const QProcessEnvironment& base, int number = 3,
         int waitMs = kRoomyWaitMs) {
        QProcessEnvironment env = base;
        env.insert("KELVO_HANDOVER_DIR", folder);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(KELVO_HANDOVER_PEER),
                        {QString::number(number), QString::number(waitMs)});
        m_process.waitForStarted(5000);
        // It answers only once it listens for the other copies.
        Ask("enabled");
    }
    ~Peer() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The answer to one command; generous time for a loaded machine, which only a hang uses up.
    QString Ask(const QByteArray& command) {
        m_process.write(command + '\n');
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 10000)
            m_process.waitForReadyRead(100);
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // Asks until the answer satisfies `done` (at most ~10 s); the last answer.
    template <class F> QString AskUntil(const QByteArray& command, F done) {
        QString answer;
        for (int i = 0; i < 200; ++i) {
            answer = Ask(command);
            if (done(answer))
                break;
            QTest::qWait(50);
        }
        return answer;
    }
    qint64 Pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

QString Ready(int number) {
    return QStringLiteral("COM%1 - готов").arg(number);
}

QString Inactive(int number) {
    return QStringLiteral("COM%1 - неактивен").arg(number);
}

QString SysText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

class TestPortHandover : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void parseRequest_data();
    void parseRequest();
    void folderCheck_data();
    void folderCheck();
    void twoReceivers();
    void staleSockets();
    void badClients_data();
    void badClients();
    void silentPeer();

    void copiesHandOver();
    void copiesOnOtherNumbers();
    void chooseHeldNumber();
    void badLinesLeavePortOpen();
    void releaseDuringPoll();
    void lineGoneDuringPoll();
    void heldByAnotherProgram();

private:
    QProcessEnvironment PeerEnvironment() const;

    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    std::unique_ptr<Line> m_line3;
    std::unique_ptr<Line> m_line4;
};

void TestPortHandover::init() {
    // A short path: a socket's full name must fit in 107 bytes.
    m_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/kho-XXXXXX");
    QVERIFY(m_root->isValid());
    m_folder = m_root->filePath("sockets");
    QVERIFY(QDir().mkdir(m_folder));
    QVERIFY(
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestPortHandover::cleanup() {
    m_line3.reset();
    m_line4.reset();
    m_root.reset();
}

QProcessEnvironment TestPortHandover::PeerEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_line3)
        env.insert("KELVO_PORT_3", m_line3->path);
    if (m_line4)
        env.insert("KELVO_PORT_4", m_line4->path);
    return env;
}

void TestPortHandover::parseRequest_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("port"); // -1: refused

    QTest::newRow("port 3") << QByteArray("PORTRELEASE 3 4242-0123456789abcdef\n") << 3;
    QTest::newRow("port 0") << QByteArray("PORTRELEASE 0 1-ffffffffffffffff\n") << 0;
    QTest::newRow("port 255") << QByteArray("PORTRELEASE 255 4242-0123456789abcdef\n") << 255;
    QTest::newRow("port 256") << QByteArray("PORTRELEASE 256 4242-0123456789abcdef\n") << -1;
    QTest::newRow("port 999") << QByteArray("PORTRELEASE 999 4242-0123456789abcdef\n") << -1;
    QTest::newRow("leading zero") << QByteArray("PORTRELEASE 03 4242-0123456789abcdef\n") << -1;
    QTest::newRow("sign") << QByteArray("PORTRELEASE +3 4242-0123456789abcdef\n") << -1;
    QTest::newRow("no newline") << QByteArray("PORTRELEASE 3 4242-0123456789abcdef") << -1;
    QTest::newRow("CR LF") << QByteArray("PORTRELEASE 3 4242-0123456789abcdef\r\n") << -1;
    QTest::newRow("two blanks") << QByteArray("PORTRELEASE  3 4242-0123456789abcdef\n") << -1;
    QTest::newRow("extra field") << QByteArray("PORTRELEASE 3 4242-0123456789abcdef x\n") << -1;
    QTest::newRow("lower-case verb") << QByteArray("portrelease 3 4242-0123456789abcdef\n") << -1;
    QTest::newRow("short id") << QByteArray("PORTRELEASE 3 4242-0123456789abcde\n") << -1;
    QTest::newRow("upper-case hex") << QByteArray("PORTRELEASE 3 4242-0123456789ABCDEF\n") << -1;
    QTest::newRow("pid 0") << QByteArray("PORTRELEASE 3 0-0123456789abcdef\n") << -1;
    QTest::newRow("no pid") << QByteArray("PORTRELEASE 3 -0123456789abcdef\n") << -1;
    QTest::newRow("two lines") << QByteArray("PORTRELEASE 3 4242-0123456789abcdef\n\n") << -1;
    QTest::newRow("200 bytes") << QByteArray("PORTRELEASE 3 4242-0123456789abcdef" +
                                             QByteArray(164, ' ') + "\n")
                               << -1;
    QTest::newRow("empty") << QByteArray("\n") << -1;
}

void TestPortHandover::parseRequest() {
    QFETCH(QByteArray, line);
    QFETCH(int, port);
    const auto request = PortHandover::ParseRequest(line);
    QCOMPARE(request ? request->port : -1, port);
    if (request)
        QCOMPARE(PortHandover::FormatRequest(request->port, request->instanceId), line);
}

void TestPortHandover::folderCheck_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("usable");

    QTest::newRow("ours, 0700") << "ours" << true;
    QTest::newRow("missing: made 0700") << "missing" << true;
    QTest::newRow("group may enter") << "0750" << false;
    QTest::newRow("others may write") << "0703" << false;
    QTest::newRow("symlink to ours") << "symlink" << false;
    QTest::newRow("a plain file") << "file" << false;
    if (::geteuid() == 0)
        QTest::newRow("another user's") << "foreign" << false;
}

void TestPortHandover::folderCheck() {
    QFETCH(QString, kind);
    QFETCH(bool, usable);

    QString folder = m_folder;
    const QByteArray path = QFile::encodeName(folder);
    if (kind == "missing") {
        folder = m_root->filePath("new");
    } else if (kind == "0750" || kind == "0703") {
        QCOMPARE(::chmod(path.constData(), kind.toUInt(nullptr, 8)), 0);
    } else if (kind == "symlink") {
        folder = m_root->filePath("link");
        QVERIFY(QFile::link(m_folder, folder));
    } else if (kind == "file") {
        folder = m_root->filePath("plain");
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "foreign") {
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    }

    PostedLines log;
    int released = 0;
    PortHandover handover([&](int) { ++released; });
    QCOMPARE(handover.Start(folder), usable);
    QCOMPARE(handover.IsListening(), usable);
    QCOMPARE(log.OfKind(4).size(), std::size_t(usable ? 0 : 1));
    if (usable) {
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
    } else {
        // Not listening: a request has nowhere to go, and a broadcast sends nothing.
        QCOMPARE(handover.Broadcast(3).peers, 0);
    }
}

void TestPortHandover::twoReceivers() {
    std::vector<int> releasedA;
    std::vector<int> releasedB;
    PortHandover a([&](int port) { releasedA.push_back(port); });
    PortHandover b([&](int port) { releasedB.push_back(port); });
    QVERIFY(a.Start(m_folder));
    QVERIFY(b.Start(m_folder));
    QVERIFY(a.SocketPath() != b.SocketPath());
    QVERIFY(a.InstanceId() != b.InstanceId());

    const PortHandover::Outcome outcome = b.Broadcast(7, kRoomyWaitMs);
    QCOMPARE(outcome.peers, 1);
    QCOMPARE(outcome.answered, 1);
    QCOMPARE(releasedA, std::vector<int>{7});
    QVERIFY(releasedB.empty()); // never its own socket
    QCOMPARE(a.RequestsReceived(), 1);
    QCOMPARE(b.RequestsReceived(), 0);

    // A request that carries the receiver's own id is answered and otherwise ignored.
    QCOMPARE(Exchange(a.SocketPath(), PortHandover::FormatRequest(7, a.InstanceId())),
             QByteArray("DONE\n"));
    QCOMPARE(releasedA, std::vector<int>{7});

    // A receiver that goes takes its socket file with it.
    QString gone;
    {
        PortHandover c([](int) {});
        QVERIFY(c.Start(m_folder));
        gone = c.SocketPath();
        QCOMPARE(b.Broadcast(1, kRoomyWaitMs).answered, 2);
    }
    QVERIFY(!QFileInfo::exists(gone));
    QCOMPARE(b.Broadcast(1, kRoomyWaitMs).answered, 1);
    QCOMPARE(b.Broadcast(1, kRoomyWaitMs).stale, 0);
}

void TestPortHandover::staleSockets() {
    const QString dead = m_folder + "/999999.sock";
    QVERIFY(MakeDeadSocket(dead));
    const QString plain = m_folder + "/notasocket.sock";
    {
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString elsewhere = m_root->filePath("target");
    QVERIFY(MakeDeadSocket(elsewhere));
    const QString link = m_folder + "/link.sock";
    QVERIFY(QFile::link(elsewhere, link));

    int released = 0;
    PortHandover a([&](int) { ++released; });
    PortHandover b([](int) {});
    QVERIFY(a.Start(m_folder));
    QVERIFY(b.Start(m_folder));
    const PortHandover::Outcome outcome = b.Broadcast(3, kRoomyWaitMs);
    QCOMPARE(outcome.answered, 1);
    QCOMPARE(outcome.stale, 1);
    QCOMPARE(released, 1);
    QVERIFY(!QFileInfo::exists(dead));
    // Not sockets of ours: left alone, and nothing followed through the link.
    QVERIFY(QFileInfo::exists(plain));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(elsewhere));
}

void TestPortHandover::badClients_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("released");

    const QByteArray good = "PORTRELEASE 3 " + QByteArray(kId) + "\n";
    QTest::newRow("well-formed") << good << QByteArray("DONE\n") << 1;
    QTest::newRow("in pieces") << good << QByteArray("DONE\n") << 1;
    QTest::newRow("garbage") << QByteArray("hello\n") << QByteArray() << 0;
    QTest::newRow("port 999") << QByteArray("PORTRELEASE 999 " + QByteArray(kId) + "\n")
                              << QByteArray() << 0;
    QTest::newRow("200-byte line") << QByteArray(199, 'A') + '\n' << QByteArray() << 0;
    QTest::newRow("200 bytes, no newline") << QByteArray(200, 'A') << QByteArray() << 0;
    QTest::newRow("a line and more") << good + "PORT" << QByteArray() << 0;
    QTest::newRow("binary") << QByteArray("\0\xff\n", 3) << QByteArray() << 0;
}

void TestPortHandover::badClients() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, answer);
    QFETCH(int, released);

    int count = 0;
    PortHandover receiver([&](int port) {
        QCOMPARE(port, 3);
        ++count;
    });
    QVERIFY(receiver.Start(m_folder));
    const bool inPieces = QByteArray(QTest::currentDataTag()) == "in pieces";
    QCOMPARE(Exchange(receiver.SocketPath(), bytes, inPieces), answer);
    QCOMPARE(count, released);
}

void TestPortHandover::silentPeer() {
    // Accepts connections (the kernel does, within the backlog) and never answers.
    QLocalServer silent;
    QVERIFY(silent.listen(m_folder + "/1.sock"));
    PortHandover taker([](int) {});
    QVERIFY(taker.Start(m_folder));

    QElapsedTimer timer;
    timer.start();
    const PortHandover::Outcome outcome = taker.Broadcast(3);
    const qint64 ms = timer.elapsed();
    QCOMPARE(outcome.peers, 1);
    QCOMPARE(outcome.answered, 0);
    QVERIFY2(ms >= 45 && ms < 1000, qPrintable(QString::number(ms)));
}

// --- Copies in separate processes ---

void TestPortHandover::copiesHandOver() {
    m_line3 = std::make_unique<Line>();
    Peer a(m_folder, PeerEnvironment());
    Peer b(m_folder, PeerEnvironment());
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));

    QCOMPARE(b.Ask("take"), "ok");
    QCOMPARE(b.Ask("status"), Ready(3));
    QCOMPARE(a.Ask("status"), Inactive(3));

    // The one that lost it takes it back (its next activation).
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
    QCOMPARE(b.Ask("status"), Inactive(3));
    // Only the other's requests arrive: B heard A's two, A heard B's one.
    QCOMPARE(a.Ask("received"), "1");
    QCOMPARE(b.Ask("received"), "2");
}

void TestPortHandover::copiesOnOtherNumbers() {
    m_line3 = std::make_unique<Line>();
    m_line4 = std::make_unique<Line>();
    Peer a(m_folder, PeerEnvironment(), 3);
    Peer b(m_folder, PeerEnvironment(), 4);
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(b.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
    QCOMPARE(b.Ask("status"), Ready(4));
    QCOMPARE(a.Ask("received"), "1");
}

void TestPortHandover::chooseHeldNumber() {
    m_line3 = std::make_unique<Line>();
    Peer a(m_folder, PeerEnvironment());
    Peer b(m_folder, PeerEnvironment(), 4);
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(b.Ask("received"), "1");
    QCOMPARE(a.Ask("choose 3"), "ok");
    QCOMPARE(b.Ask("received"), "1"); // no new request
    QCOMPARE(a.Ask("status"), Ready(3));

    // B moves to 3 and takes it; A chooses 3 again and takes it back.
    QCOMPARE(b.Ask("choose 3"), "ok");
    QCOMPARE(a.Ask("status"), Inactive(3));
    QCOMPARE(a.Ask("choose 3"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
    QCOMPARE(b.Ask("status"), Inactive(3));
}

void TestPortHandover::badLinesLeavePortOpen() {
    m_line3 = std::make_unique<Line>();
    QVERIFY(MakeDeadSocket(m_folder + "/999999.sock"));
    Peer a(m_folder, PeerEnvironment());
    QCOMPARE(a.Ask("take"), "ok");
    const QString socket = m_folder + QStringLiteral("/%1.sock").arg(a.Pid());
    QTRY_VERIFY(QFileInfo::exists(socket));

    const QByteArray lines[] = {
        "garbage\n",
        "PORTRELEASE 999 " + QByteArray(kId) + "\n",
        "PORTRELEASE 3 " + QByteArray(kId) + QByteArray(180, ' ') + "\n",
        QByteArray(200, 'P'),
    };
    for (const QByteArray& line : lines)
        QCOMPARE(Exchange(socket, line), QByteArray());
    QCOMPARE(a.Ask("status"), Ready(3));
    QCOMPARE(a.Ask("received"), "0");
    // Another copy's broadcast removed the dead socket and still reached A.
    Peer b(m_folder, PeerEnvironment(), 4);
    QCOMPARE(b.Ask("take"), "ok");
    QVERIFY(!QFileInfo::exists(m_folder + "/999999.sock"));
    QCOMPARE(a.Ask("received"), "1");
}

// A loses its port in the middle of an exchange: the release waits for the exchange lock, B's
// first open meanwhile finds the port still held, and A's later requests fail without A ever
// opening the port again. Neither copy hangs.
void TestPortHandover::releaseDuringPoll() {
    m_line3 = std::make_unique<Line>();
    Peer a(m_folder, PeerEnvironment());
    Peer b(m_folder, PeerEnvironment(), 3, PortHandover::kWaitMs);
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
    QCOMPARE(a.Ask("poll 300 10"), "ok");
    QCOMPARE(a.AskUntil("pollstate", [](const QString& s) { return s != "idle"; }), "holding");

    QCOMPARE(b.Ask("take"), "ok");
    QCOMPARE(b.Ask("status"), QStringLiteral("COM3 - ") + SysText(EBUSY));
    // A answers only after its release, which waited for the exchange.
    QCOMPARE(a.Ask("status"), Inactive(3));

    QCOMPARE(b.Ask("take"), "ok");
    QCOMPARE(b.Ask("status"), Ready(3));

    // "ended <failed> <logged>": every request after the release failed and was logged; more
    // than five failures in a row would have re-opened a port that was still enabled.
    const QStringList ended =
        a.AskUntil("pollstate", [](const QString& s) { return s.startsWith("ended"); }).split(' ');
    QCOMPARE(ended.size(), 3);
    QVERIFY2(ended[1].toInt() >= 6, qPrintable(ended.join(' ')));
    QCOMPARE(ended[2], ended[1]);
    QCOMPARE(a.Ask("enabled"), "0");
    QCOMPARE(a.Ask("status"), Inactive(3));
    QCOMPARE(b.Ask("status"), Ready(3));

    // Activating A recovers the port.
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
    QCOMPARE(b.Ask("status"), Inactive(3));
}

// The line goes away under a poll (the adapter is pulled): after the sixth failed send the port
// tries to re-open, fails, and stays closed with the system's reason; the operator's next
// activation takes the port again once the line is back.
void TestPortHandover::lineGoneDuringPoll() {
    auto line = std::make_unique<Line>();
    const QString device = m_root->filePath("port3");
    QVERIFY(QFile::link(line->path, device));
    QProcessEnvironment env = PeerEnvironment();
    env.insert("KELVO_PORT_3", device);
    Peer a(m_folder, env);
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));

    line.reset();
    QCOMPARE(a.Ask("poll 0 8"), "ok");
    QCOMPARE(a.AskUntil("pollstate", [](const QString& s) { return s.startsWith("ended"); }),
             "ended 9 9");
    QCOMPARE(a.Ask("enabled"), "0");
    QCOMPARE(a.Ask("status"), QStringLiteral("COM3 - ") + SysText(ENOENT));

    line = std::make_unique<Line>();
    QVERIFY(QFile::remove(device));
    QVERIFY(QFile::link(line->path, device));
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
}

void TestPortHandover::heldByAnotherProgram() {
    m_line3 = std::make_unique<Line>();
    // Not inherited by the copies, or they would hold its lock themselves.
    const int other = ::open(::ttyname(m_line3->slave), O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);

    Peer a(m_folder, PeerEnvironment());
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), QStringLiteral("COM3 - ") + SysText(EBUSY));
    QCOMPARE(a.Ask("enabled"), "0");

    ::close(other);
    QCOMPARE(a.Ask("take"), "ok");
    QCOMPARE(a.Ask("status"), Ready(3));
}

QTEST_GUILESS_MAIN(TestPortHandover)
#include "test_port_handover.moc"
