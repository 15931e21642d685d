/*
 * Implements the hand-over socket protocol. The constructor fixes the instance id and socket file
 * name, and Start checks the folder and listens. Accept and Serve answer one request line per
 * incoming connection. Broadcast connects to every other ".sock" file in the folder, sends one
 * request and runs a local event loop until all peers settle or the timeout fires. m_broadcasting
 * guards against a second broadcast started from inside that loop, which SwitchPortActive also
 * checks.
 */
#include "ui/PortHandover.h"

#include "exchange/CommPort.h"
#include "model/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr QByteArrayView kVerb = "PORTRELEASE";
constexpr char kDone[] = "DONE\n";
// Five bytes: the array's terminating NUL is not sent.
constexpr qint64 kDoneSize = sizeof(kDone) - 1;
constexpr int kMaxPort = 255;
constexpr int kIdHexDigits = 16;
// A connection that has not sent its whole line by then is dropped, so a silent client cannot
// keep descriptors open for ever.
constexpr int kIdleMs = 2000;

// Receivers made in this process so far: the first takes "<pid>.sock", any further one (tests run
// several in one process) "<pid>.<n>.sock".
int g_instances = 0;

bool AllDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A decimal number without sign or leading zero, at most `maxDigits` long.
std::optional<qint64> StrictNumber(QByteArrayView text, int maxDigits) {
    // "0" passes, "07" does not. Three digits cap the port at 999 before the 255 check, and ten
    // digits keep a pid far from overflowing qint64.
    if (!AllDigits(text) || text.size() > maxDigits || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    qint64 value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

bool IsInstanceId(QByteArrayView id) {
    const qsizetype dash = id.indexOf('-');
    // indexOf finds the first dash: a missing dash or an empty pid fails here, and a second dash
    // lands in the hex part and fails there.
    if (dash <= 0 || id.size() - dash - 1 != kIdHexDigits)
        return false;
    const auto pid = StrictNumber(id.first(dash), 10);
    if (!pid || *pid == 0)
        return false;
    for (char c : id.sliced(dash + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PortHandover::PortHandover(ReleaseHandler onRelease, QObject* parent)
    : QObject(parent), m_onRelease(std::move(onRelease)) {
    m_id = QStringLiteral("%1-%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::system()->generate64(), kIdHexDigits, 16, QLatin1Char('0'));
    // Counted per object constructed, whether or not it is ever started.
    const int instance = g_instances++;
    m_socketName =
        instance == 0
            ? QStringLiteral("%1.sock").arg(QCoreApplication::applicationPid())
            : QStringLiteral("%1.%2.sock").arg(QCoreApplication::applicationPid()).arg(instance);
}

PortHandover::~PortHandover() {
    if (m_server && m_server->isListening()) {
        m_server->close();
        // QLocalServer leaves the file behind when it listened on a full path.
        ::unlink(QFile::encodeName(SocketPath()).constData());
    }
}

bool PortHandover::PrepareFolder(const QString& folder, QString& error) {
    const QByteArray path = QFile::encodeName(folder);
    if (path.isEmpty()) {
        error = QStringLiteral("папка не задана");
        return false;
    }
    // EEXIST falls through, so an existing folder gets the same checks as a new one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = SystemText(errno);
        return false;
    }
    struct stat info {};
    // lstat, not stat, so a symlink is seen as itself and refused below.
    if (::lstat(path.constData(), &info) != 0) {
        error = SystemText(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        error = QStringLiteral("не папка или ссылка");
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        error = QStringLiteral("папка другого пользователя");
        return false;
    }
    // 077 masks the group and other permission bits.
    if ((info.st_mode & 077) != 0) {
        error = QStringLiteral("папка доступна другим пользователям");
        return false;
    }
    return true;
}

bool PortHandover::Start(const QString& folder) {
    const auto disabled = [](const QString& path, const QString& reason) {
        PostLog(QStringLiteral("Передача порта другим копиям программы отключена: \"%1\" - %2")
                    .arg(path, reason)
                    .toStdString(),
                lkError);
    };
    QString error;
    if (!PrepareFolder(folder, error)) {
        disabled(folder, error);
        return false;
    }
    m_folder = QDir(folder).absolutePath();
    // A file of this name is left by an earlier process with our pid; ours to remove.
    RemoveStale(SocketPath());
    m_server = std::make_unique<QLocalServer>();
    connect(m_server.get(), &QLocalServer::newConnection, this, &PortHandover::Accept);
    if (!m_server->listen(SocketPath())) {
        disabled(SocketPath(), m_server->errorString());
        // Dropping the server keeps IsListening false and stops the destructor unlinking a file
        // this copy never bound.
        m_server.reset();
        return false;
    }
    return true;
}

bool PortHandover::IsListening() const {
    return m_server && m_server->isListening();
}

QString PortHandover::SocketPath() const {
    return m_folder + QLatin1Char('/') + m_socketName;
}

std::optional<PortHandover::Request> PortHandover::ParseRequest(QByteArrayView line) {
    // The length limit counts the newline. For example, "PORTRELEASE 3 1234-00000000000000ab\n"
    // gives port 3 and id "1234-00000000000000ab".
    if (line.size() > kMaxLine || !line.endsWith('\n'))
        return std::nullopt;
    line.chop(1);
    if (line.indexOf('\n') >= 0)
        return std::nullopt;
    // Exactly three fields, one blank between each.
    const qsizetype first = line.indexOf(' ');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = line.indexOf(' ', first + 1);
    if (second < 0 || line.indexOf(' ', second + 1) >= 0)
        return std::nullopt;
    if (line.first(first) != kVerb)
        return std::nullopt;
    const auto port = StrictNumber(line.sliced(first + 1, second - first - 1), 3);
    if (!port || *port > kMaxPort)
        return std::nullopt;
    const QByteArrayView id = line.sliced(second + 1);
    if (!IsInstanceId(id))
        return std::nullopt;
    return Request{int(*port), QString::fromLatin1(id)};
}

QByteArray PortHandover::FormatRequest(int port, const QString& instanceId) {
    // No checks here: for a port in range and a valid id the line parses back with ParseRequest.
    return kVerb.toByteArray() + ' ' + QByteArray::number(port) + ' ' + instanceId.toLatin1() +
           '\n';
}

void PortHandover::Accept() {
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        // Parented to the handover, so clients still open are deleted with it.
        client->setParent(this);
        // Shared by the lambda, so the partial line lives exactly as long as the connection's
        // readyRead slot.
        auto buffer = std::make_shared<QByteArray>();
        connect(client, &QLocalSocket::readyRead, this,
                [this, client, buffer] { Serve(*client, *buffer); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // The timer's context is the client, so it never fires for a client already deleted.
        QTimer::singleShot(kIdleMs, client, [client] { client->abort(); });
        // Data already waiting when the connection is taken out is served now rather than waiting
        // for another readyRead.
        if (client->bytesAvailable() > 0)
            Serve(*client, *buffer);
    }
}

void PortHandover::Serve(QLocalSocket& client, QByteArray& buffer) {
    // A buffer that holds its newline has been served (answered or dropped) already.
    if (buffer.contains('\n'))
        return;
    // Reads at most up to kMaxLine + 1 bytes in all: reaching 129 bytes without a newline means
    // the line is too long.
    buffer += client.read(kMaxLine + 1 - buffer.size());
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > kMaxLine)
            client.abort();
        return;
    }
    // The line must be the whole of what was sent.
    const std::optional<Request> request = end + 1 == buffer.size() && client.bytesAvailable() == 0
                                               ? ParseRequest(QByteArrayView(buffer))
                                               : std::nullopt;
    if (!request) {
        client.abort();
        return;
    }
    // If the client is destroyed while the handler runs, no answer is written.
    QPointer<QLocalSocket> alive(&client);
    // A request with this copy's own id is answered DONE but neither counted nor handed on.
    if (request->instanceId != m_id) {
        ++m_received;
        if (m_onRelease)
            m_onRelease(request->port);
    }
    if (!alive)
        return;
    client.write(kDone, kDoneSize);
    client.disconnectFromServer();
}

bool PortHandover::RemoveStale(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // Only a socket file of this user is removed; lstat keeps a symlink from being followed.
    if (::lstat(name.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) ||
        info.st_uid != ::geteuid())
        return false;
    return ::unlink(name.constData()) == 0;
}

PortHandover::Outcome PortHandover::Broadcast(int port, int waitMs) {
    Outcome outcome;
    // A call while already broadcasting, which can only come from inside the wait loop, returns
    // zero counts.
    if (!IsListening() || m_broadcasting)
        return outcome;
    m_broadcasting = true;

    std::vector<QString> peers;
    if (DIR* dir = ::opendir(QFile::encodeName(m_folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            // A folder that cannot be opened leaves no peers; this copy's own socket is skipped.
            if (name.endsWith(QLatin1String(".sock")) && name != m_socketName)
                peers.push_back(m_folder + QLatin1Char('/') + name);
        }
        ::closedir(dir);
    }

    const QByteArray line = FormatRequest(port, m_id);
    QEventLoop loop;
    int pending = 0;
    auto finish = [&] {
        if (--pending == 0)
            loop.quit();
    };
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    for (const QString& path : peers) {
        auto socket = std::make_unique<QLocalSocket>();
        QLocalSocket* s = socket.get();
        // One flag per peer: readyRead, disconnected and errorOccurred may all fire, but the peer
        // settles once.
        auto done = std::make_shared<bool>(false);
        auto settle = [&, done] {
            if (*done)
                return false;
            *done = true;
            finish();
            return true;
        };
        connect(s, &QLocalSocket::connected, s, [s, &line, &outcome] {
            ++outcome.peers;
            s->write(line);
        });
        connect(s, &QLocalSocket::readyRead, s, [s, settle, &outcome] {
            // Counts as answered only when the first five bytes are exactly DONE and newline.
            if (s->bytesAvailable() >= kDoneSize && s->read(kDoneSize) == kDone) {
                if (settle())
                    ++outcome.answered;
            }
        });
        connect(s, &QLocalSocket::disconnected, s, [settle] { settle(); });
        connect(s, &QLocalSocket::errorOccurred, s,
                [s, settle, path, &outcome](QLocalSocket::LocalSocketError error) {
                    // A refused connection means the file exists with no listener: it is removed
                    // if it is this user's socket.
                    if (error == QLocalSocket::ConnectionRefusedError && RemoveStale(path))
                        ++outcome.stale;
                    // An error while still connected is left to the disconnected signal to settle.
                    if (s->state() != QLocalSocket::ConnectedState)
                        settle();
                });
        ++pending;
        sockets.push_back(std::move(socket));
        s->connectToServer(path);
    }

    if (pending > 0) {
        QTimer timeout;
        timeout.setSingleShot(true);
        timeout.setTimerType(Qt::PreciseTimer);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(waitMs);
        // User input is kept out, but the local server still serves requests, so two copies taking
        // at once answer each other.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    for (auto& socket : sockets) {
        // The slots capture this function's locals by reference, so they are cut off before abort
        // or anything later can run them.
        QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
        socket->abort();
    }
    m_broadcasting = false;
    return outcome;
}

QString PortHandoverFolder() {
    // KELVO_HANDOVER_DIR first, then the runtime folder, then a per-uid name in the temporary
    // folder.
    const QByteArray own = qgetenv("KELVO_HANDOVER_DIR");
    if (!own.isEmpty())
        return QFile::decodeName(own);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QFile::decodeName(runtime) + QStringLiteral("/kelvo-handover");
    return QDir::tempPath() + QStringLiteral("/kelvo-handover-%1").arg(::geteuid());
}

bool SwitchPortActive(TCommPort& port, PortHandover* handover, bool active, int waitMs) {
    if (port.Enable() == active)
        return false;
    // Only taking a port broadcasts; releasing just disables it.
    if (active && handover) {
        // A request to take the port arriving during the wait does nothing and returns false.
        if (handover->IsBroadcasting())
            return false;
        // The counts are not used: the port is opened whatever the peers answered.
        handover->Broadcast(port.Number(), waitMs);
    }
    port.SetEnable(active);
    return true;
}
