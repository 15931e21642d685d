#pragma once

#include "model/database/ConnectionString.h"

#include <QSqlDatabase>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QSqlDriver;
struct pg_cancel;
struct sqlite3;

// How long the database may keep us waiting. A connection that is not made within
// `connectTimeout` fails; a statement (or, for an export or import, the next row) that the server
// does not answer within `commandTimeout` is cancelled and fails with kDatabaseTimeout. The
// defaults: 15 s to connect and 30 s per statement for the export and import; the table dialog
// answers the operator within 20 s (kDialogCommandTimeout).
struct DbTimeouts {
    std::chrono::seconds connectTimeout{15};
    std::chrono::milliseconds commandTimeout{30000};

    // The connect time-out as it is used: PostgreSQL takes no less than 2 s.
    std::chrono::seconds EffectiveConnectTimeout() const {
        return std::max(connectTimeout, std::chrono::seconds(2));
    }
};
inline constexpr std::chrono::milliseconds kDialogCommandTimeout{20000};

// The message of a statement or connection that ran into its time-out.
std::string DatabaseTimeoutText(std::chrono::milliseconds timeout);

// A connection or statement that the database did not answer within its time-out.
class EDatabaseTimeout : public EDatabaseError {
public:
    explicit EDatabaseTimeout(std::chrono::milliseconds timeout)
        : EDatabaseError(DatabaseTimeoutText(timeout)) {}
};

// Stops a statement that waits on the database, from any thread. The connection's thread arms it
// once the connection is open and disarms it before the connection closes; in between another
// thread may interrupt the statement that runs (SQLite: sqlite3_interrupt; PostgreSQL: a cancel
// request, which the server honours between the rows of a statement) and, when the server does
// not answer even that, sever the connection (the socket is shut down, so a wait in the client
// library ends at once with an error). ODBC has neither: its waits end only with the driver's own
// time-outs.
//
// The socket is cut through a duplicate of the connection's descriptor taken when it was armed:
// the client library closes its own descriptor when it finds the connection dead, and the number
// may then be reused at once by any other socket of the program, which a cut must never reach.
//
// While the connection is being opened there is nothing to interrupt yet, and the socket is not
// known until the client library has made the connection (OpenWatch tells it): a cut asked for
// before then comes as soon as it is known.
class StatementCancel {
public:
    enum class Reason { None, Stop, Timeout };

    StatementCancel() = default;
    ~StatementCancel();
    StatementCancel(const StatementCancel&) = delete;
    StatementCancel& operator=(const StatementCancel&) = delete;

    // The connection's thread, after it opened `db`.
    void Arm(QSqlDatabase& db, SqlDialect dialect);
    // Any thread, while the connection is being opened: its socket, once the driver holds it.
    void Watch(int socket);
    // The connection's thread, before it closes the connection.
    void Disarm();

    // The connection's thread, around one call that another thread waits for with a time-out:
    // after Finish() and until the next Begin() there is nothing to stop, so an interrupt or a
    // cut does nothing and notes no reason. Which came first is settled under one lock, and a
    // call that finished is done, however close the time-out was. Without Begin() every
    // interrupt counts.
    void Begin();
    void Finish();

    // Any thread: asks the server to cancel the statement that runs now. The first reason
    // sticks. The PostgreSQL cancel request goes on a thread of its own, since it waits for the
    // server (see EndCancelRequests). False, and nothing done, after Finish().
    bool Interrupt(Reason reason);
    // Any thread: ends every wait on the connection now; the connection is lost. False, and
    // nothing done, after Finish().
    bool Sever(Reason reason);

    Reason Cancelled() const { return m_reason.load(); }

private:
    void Note(Reason reason);

    std::mutex m_mutex;
    bool m_finished = false;
    sqlite3* m_sqlite = nullptr;
    pg_cancel* m_pgCancel = nullptr; // handed to the cancel's thread when used
    int m_socket = -1;               // our own duplicate of the connection's socket
    bool m_cutPending = false;       // a cut asked for before the socket was known
    std::atomic<Reason> m_reason{Reason::None};
};

// The thread of a watch: calls `look` every `period` until the object goes. The destructor waits
// for the thread, so no look comes after it has returned.
class WatchThread {
public:
    WatchThread(std::chrono::milliseconds period, std::function<void()> look);
    ~WatchThread();
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    std::thread m_thread;
};

// Bounds the open of a PostgreSQL connection, from a thread of its own. The client library's
// connect_timeout ends only its own part of the open: the driver then runs its set-up statements
// (the server's version, the encoding, the date style), which would wait for ever on a server
// that let us in and then says nothing. The watch learns the connection's socket as soon as the
// driver holds the connection and cuts it through `cancel` once `deadline` has passed since the
// watch began (Reason::Timeout) or `stop` answers true (Reason::Stop); without a deadline only
// the stop cuts. A cut asked for while the client library still connects comes as soon as it has
// made the connection. Its end ends the watch: no cut comes after it.
// The driver's handle is read while the open runs: the driver sets it once, when the client
// library has returned, and clears it only on the way out of an open that failed; the socket is
// taken only from a handle seen unchanged on two looks (so never from one about to be freed).
class OpenWatch {
public:
    OpenWatch(const QSqlDriver& driver, std::shared_ptr<StatementCancel> cancel,
              std::optional<std::chrono::milliseconds> deadline, std::function<bool()> stop);

private:
    WatchThread m_thread;
};

// The PostgreSQL cancel requests still on their way. A request waits until the server has read
// it, which a server that does not answer never does; its thread is kept, joined when the next
// request starts or at the end, and touches nothing but its own request and bookkeeping that
// is never destroyed, so one still waiting when the process exits finds nothing gone. At the
// end of the program: waits at most `bound` for the requests that run, joins those that have
// ended and sends no more. Also runs by itself when the process exits.
void EndCancelRequests(std::chrono::milliseconds bound = std::chrono::milliseconds(200));
// The requests whose threads have not ended yet.
int CancelRequestsRunning();

class RowProgress;

// Watches an export or import from a thread of its own. A row stepped is the server's answer;
// when none has come for the command time-out the running statement is interrupted, and when
// the operator stops the work the worker gets `stopGrace` to reach its next row before it is.
// While the worker waits on a statement that steps no row by nature (RowProgress::Untimed) the
// command time-out does not run; the stop still interrupts it. When no row has come for
// `severGrace` after an interrupt the connection is severed; a connection whose rows still move
// is left alone.
class StatementWatchdog {
public:
    StatementWatchdog(const RowProgress& progress, std::shared_ptr<StatementCancel> cancel,
                      std::chrono::milliseconds commandTimeout,
                      std::chrono::milliseconds stopGrace = std::chrono::milliseconds(1000),
                      std::chrono::milliseconds severGrace = std::chrono::milliseconds(2000));

private:
    WatchThread m_thread;
};
