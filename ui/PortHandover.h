#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class TCommPort;

// The port hand-over between running copies of the program: a copy that takes a serial port
// first asks every other copy of the same user to release that port number.
//
// Each copy listens on a local socket "<pid>.sock" in a folder of its user (PortHandoverFolder).
// A request is one ASCII line
//     PORTRELEASE <port> <instance-id>\n
// with the port number 0..255 in decimal without leading zeros and the sender's instance id (its
// pid, "-", 16 lower-case hex digits of a random number). The receiver hands a well-formed
// request of another instance to its release handler, answers "DONE\n" once that has returned,
// and closes. It reads at most 128 bytes and drops, without an answer, whatever does not parse
// exactly. Only the user's own 0700 folder admits senders; the folder is checked before use and
// refused when it is a symlink, belongs to someone else or is open to group or others.
//
// Everything runs on the thread that owns the object (the main thread).
class PortHandover : public QObject {
    Q_OBJECT
public:
    // The longest the taking copy waits for all answers together, in ms.
    static constexpr int kWaitMs = 50;
    // The longest request line, newline included, in bytes.
    static constexpr int kMaxLine = 128;

    // Gets the port number of a well-formed request of another instance.
    using ReleaseHandler = std::function<void(int port)>;

    explicit PortHandover(ReleaseHandler onRelease, QObject* parent = nullptr);
    ~PortHandover() override;

    // Prepares `folder` (made 0700 when missing, then checked) and listens in it. False when the
    // folder fails the check or the socket cannot listen: the reason goes to the log and the copy
    // works on without a hand-over.
    bool Start(const QString& folder);
    bool IsListening() const;
    QString Folder() const { return m_folder; }
    QString SocketPath() const;
    QString InstanceId() const { return m_id; }

    struct Outcome {
        int peers = 0;    // sockets a request was sent to
        int answered = 0; // of them, answered "DONE"
        int stale = 0;    // sockets nobody listens on, removed
    };
    // Asks every other copy to release `port` and waits for their answers, `waitMs` at most in
    // all, in a local event loop that leaves out user input but still serves requests to this
    // copy (two copies taking at once answer each other). Nothing when not listening.
    Outcome Broadcast(int port, int waitMs = kWaitMs);
    bool IsBroadcasting() const { return m_broadcasting; }

    // Well-formed requests of other instances received so far.
    int RequestsReceived() const { return m_received; }

    struct Request {
        int port = 0;
        QString instanceId;
    };
    // The request of a whole line with its newline, or nothing when anything about it is off.
    static std::optional<Request> ParseRequest(QByteArrayView line);
    static QByteArray FormatRequest(int port, const QString& instanceId);

    // Makes the folder when missing (0700) and checks it: a directory, not a symlink, owned by
    // this user, no group or other bits. The reason of a refusal in `error`.
    static bool PrepareFolder(const QString& folder, QString& error);

private:
    void Accept();
    void Serve(QLocalSocket& client, QByteArray& buffer);
    // Removes a socket file nobody listens on, when it is a socket of this user.
    static bool RemoveStale(const QString& path);

    ReleaseHandler m_onRelease;
    std::unique_ptr<QLocalServer> m_server;
    QString m_folder;
    QString m_socketName; // file name within m_folder
    QString m_id;
    int m_received = 0;
    bool m_broadcasting = false;
};

// The folder of the hand-over sockets: KELVO_HANDOVER_DIR when set (tests), else
// $XDG_RUNTIME_DIR/kelvo-handover, else "kelvo-handover-<uid>" in the temporary folder.
QString PortHandoverFolder();

// Takes (true) or releases (false) `port`. Does nothing when the port is already in that state,
// and when asked to take while `handover` is broadcasting (an activation inside the wait).
// Taking sends the hand-over request for the port's number first and opens the port whatever the
// answers (waiting `waitMs` at most for them); a failed open leaves the port closed with the
// system's reason as its status. True when the port's state was switched.
bool SwitchPortActive(TCommPort& port, PortHandover* handover, bool active,
                      int waitMs = PortHandover::kWaitMs);
