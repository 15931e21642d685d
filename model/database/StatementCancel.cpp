#include "model/database/StatementCancel.h"

#include "model/database/DriverHandle.h"
#include "model/database/RowProgress.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

std::string DatabaseTimeoutText(std::chrono::milliseconds timeout) {
    const long long seconds = (timeout.count() + 999) / 1000;
    return "База данных не ответила за " + std::to_string(seconds) + " с";
}

namespace {

// The cancel requests' threads. Made once and never destroyed: a thread that still waits on a
// server when the process exits must find it in place when it returns.
struct CancelRequests {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<std::thread> threads;
    std::vector<std::thread::id> finished; // ended, not yet joined
    int running = 0;
    bool closing = false; // the program ends: no request is sent any more

    static CancelRequests& Instance() {
        static CancelRequests* const requests = [] {
            auto* made = new CancelRequests;
            std::atexit([] { EndCancelRequests(); });
            return made;
        }();
        return *requests;
    }

    // Under `mutex`: joins the threads that have ended (each is at its last instruction).
    void Reap() {
        for (const std::thread::id id : finished) {
            const auto found =
                std::find_if(threads.begin(), threads.end(),
                             [id](const std::thread& t) { return t.get_id() == id; });
            if (found != threads.end()) {
                found->join();
                threads.erase(found);
            }
        }
        finished.clear();
    }

    void Send(pg_cancel* cancel) {
        std::lock_guard lock(mutex);
        Reap();
        if (closing) {
            PQfreeCancel(cancel);
            return;
        }
        ++running;
        threads.emplace_back([this, cancel] {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
            std::lock_guard inner(mutex);
            --running;
            finished.push_back(std::this_thread::get_id());
            ended.notify_all();
        });
    }
};

} // namespace

void EndCancelRequests(std::chrono::milliseconds bound) {
    CancelRequests& requests = CancelRequests::Instance();
    std::unique_lock lock(requests.mutex);
    if (requests.closing)
        return;
    requests.ended.wait_for(lock, bound, [&] { return requests.running == 0; });
    requests.Reap();
    requests.closing = true;
}

int CancelRequestsRunning() {
    CancelRequests& requests = CancelRequests::Instance();
    std::lock_guard lock(requests.mutex);
    return requests.running;
}

StatementCancel::~StatementCancel() {
    Disarm();
}

void StatementCancel::Arm(QSqlDatabase& db, SqlDialect dialect) {
    std::lock_guard lock(m_mutex);
    if (dialect == SqlDialect::SQLite) {
        m_sqlite = DriverHandle<sqlite3>(db, "sqlite3*");
    } else if (dialect == SqlDialect::PostgreSQL) {
        // The type is registered under the name of the struct behind the PGconn typedef.
        if (PGconn* conn = DriverHandle<PGconn>(db, "pg_conn*", "PGconn*")) {
            CancelRequests::Instance(); // made now, never first while the process exits
            m_pgCancel = PQgetCancel(conn);
            const int socket = PQsocket(conn);
            if (socket >= 0 && m_socket < 0)
                m_socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
        }
    }
}

void StatementCancel::Watch(int socket) {
    std::lock_guard lock(m_mutex);
    if (socket < 0 || m_socket >= 0)
        return;
    m_socket = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    if (m_cutPending && m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

void StatementCancel::Disarm() {
    std::lock_guard lock(m_mutex);
    m_sqlite = nullptr;
    m_cutPending = false;
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_pgCancel != nullptr) {
        PQfreeCancel(m_pgCancel);
        m_pgCancel = nullptr;
    }
}

void StatementCancel::Begin() {
    std::lock_guard lock(m_mutex);
    m_finished = false;
}

void StatementCancel::Finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

void StatementCancel::Note(Reason reason) {
    Reason none = Reason::None;
    m_reason.compare_exchange_strong(none, reason);
}

bool StatementCancel::Interrupt(Reason reason) {
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return false;
    Note(reason);
    if (m_sqlite != nullptr)
        sqlite3_interrupt(m_sqlite);
    if (m_pgCancel != nullptr) {
        // PQcancel connects to the server and waits until it has read the request; a server
        // that does not answer keeps it waiting, so it must not hold up this thread. The
        // request does not use the connection, which may close meanwhile.
        CancelRequests::Instance().Send(std::exchange(m_pgCancel, nullptr));
    }
    return true;
}

bool StatementCancel::Sever(Reason reason) {
    std::lock_guard lock(m_mutex);
    if (m_finished)
        return false;
    Note(reason);
    if (m_sqlite != nullptr)
        sqlite3_interrupt(m_sqlite);
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
    else
        m_cutPending = true;
    return true;
}

// --- watches ---------------------------------------------------------------------------------

WatchThread::WatchThread(std::chrono::milliseconds period, std::function<void()> look) {
    m_thread = std::thread([this, period, look = std::move(look)] {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, period, [this] { return m_quit; }))
            look();
    });
}

WatchThread::~WatchThread() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// A look every 10 ms: the set-up statements of a server that answers take a few.
OpenWatch::OpenWatch(const QSqlDriver& driver, std::shared_ptr<StatementCancel> cancel,
                     std::optional<std::chrono::milliseconds> deadline, std::function<bool()> stop)
    : m_thread(std::chrono::milliseconds(10),
               [&driver, cancel = std::move(cancel), deadline, stop = std::move(stop),
                start = std::chrono::steady_clock::now(), seen = static_cast<PGconn*>(nullptr),
                socketKnown = false, cut = false]() mutable {
                   if (!socketKnown) {
                       PGconn* const conn = DriverHandle<PGconn>(driver, "pg_conn*", "PGconn*");
                       if (conn != nullptr && conn == seen) {
                           cancel->Watch(PQsocket(conn));
                           socketKnown = true;
                       }
                       seen = conn;
                   }
                   if (cut)
                       return;
                   if (deadline && std::chrono::steady_clock::now() - start >= *deadline) {
                       cancel->Sever(StatementCancel::Reason::Timeout);
                       cut = true;
                   } else if (stop && stop()) {
                       cancel->Sever(StatementCancel::Reason::Stop);
                       cut = true;
                   }
               }) {}

namespace {

// What the statement watchdog looks at, a few times a second: a step costs the worker nothing
// but a store.
struct RowWatch {
    using Clock = std::chrono::steady_clock;

    RowWatch(const RowProgress& progress, std::shared_ptr<StatementCancel> cancel,
             std::chrono::milliseconds commandTimeout, std::chrono::milliseconds stopGrace,
             std::chrono::milliseconds severGrace)
        : progress(progress), cancel(std::move(cancel)), commandTimeout(commandTimeout),
          stopGrace(stopGrace), severGrace(severGrace) {}

    const RowProgress& progress;
    std::shared_ptr<StatementCancel> cancel;
    std::chrono::milliseconds commandTimeout;
    std::chrono::milliseconds stopGrace;
    std::chrono::milliseconds severGrace;
    std::int64_t lastDone = progress.Done();
    Clock::time_point lastRow = Clock::now();
    Clock::time_point timedFrom = lastRow; // the last row, or the end of a wait without rows
    std::optional<Clock::time_point> stopSeen;
    std::optional<Clock::time_point> interrupted;
    bool severed = false;

    void operator()() {
        const Clock::time_point now = Clock::now();
        const std::int64_t done = progress.Done();
        if (done != lastDone) {
            lastDone = done;
            lastRow = now;
            timedFrom = now;
        }
        if (interrupted) {
            // Rows that still move after the interrupt are a server that answers: only one that
            // has stayed silent since is cut.
            if (!severed && now - std::max(*interrupted, lastRow) >= severGrace) {
                cancel->Sever(StatementCancel::Reason::None);
                severed = true;
            }
            return;
        }
        if (progress.StopRequested() && !stopSeen)
            stopSeen = now;
        if (stopSeen && now - std::max(*stopSeen, lastRow) >= stopGrace) {
            cancel->Interrupt(StatementCancel::Reason::Stop);
            interrupted = now;
        } else if (progress.IsUntimed()) {
            // The time-out counts from the end of the wait that has no rows.
            timedFrom = now;
        } else if (now - timedFrom >= commandTimeout) {
            cancel->Interrupt(StatementCancel::Reason::Timeout);
            interrupted = now;
        }
    }
};

} // namespace

StatementWatchdog::StatementWatchdog(const RowProgress& progress,
                                     std::shared_ptr<StatementCancel> cancel,
                                     std::chrono::milliseconds commandTimeout,
                                     std::chrono::milliseconds stopGrace,
                                     std::chrono::milliseconds severGrace)
    : m_thread(std::chrono::milliseconds(50),
               RowWatch(progress, std::move(cancel), commandTimeout, stopGrace, severGrace)) {}
