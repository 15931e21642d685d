#include "model/database/StatementCancel.h"

#include "model/database/RowProgress.h"

#include <QSqlDriver>
#include <QVariant>

#include <optional>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/socket.h>

namespace {

template <typename T>
T* DriverHandle(QSqlDatabase& db, const char* name, const char* alias = nullptr) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), name) != 0 &&
                              (alias == nullptr || qstrcmp(handle.typeName(), alias) != 0)))
        return nullptr;
    return *static_cast<T* const*>(handle.constData());
}

} // namespace

std::string DatabaseTimeoutText(std::chrono::milliseconds timeout) {
    const long long seconds = (timeout.count() + 999) / 1000;
    return "База данных не ответила за " + std::to_string(seconds) + " с";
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
            m_pgCancel = PQgetCancel(conn);
            m_socket = PQsocket(conn);
        }
    }
}

void StatementCancel::Disarm() {
    std::lock_guard lock(m_mutex);
    m_sqlite = nullptr;
    m_socket = -1;
    if (m_pgCancel != nullptr) {
        PQfreeCancel(m_pgCancel);
        m_pgCancel = nullptr;
    }
}

void StatementCancel::Note(Reason reason) {
    Reason none = Reason::None;
    m_reason.compare_exchange_strong(none, reason);
}

void StatementCancel::Interrupt(Reason reason) {
    Note(reason);
    std::lock_guard lock(m_mutex);
    if (m_sqlite != nullptr)
        sqlite3_interrupt(m_sqlite);
    if (m_pgCancel != nullptr) {
        // PQcancel connects to the server and waits until it has read the request; a server
        // that does not answer keeps it waiting, so it must not hold up this thread. The
        // request does not use the connection, which may close meanwhile.
        std::thread([cancel = m_pgCancel] {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
        }).detach();
        m_pgCancel = nullptr;
    }
}

void StatementCancel::Sever(Reason reason) {
    Note(reason);
    std::lock_guard lock(m_mutex);
    if (m_sqlite != nullptr)
        sqlite3_interrupt(m_sqlite);
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
}

// --- watchdog --------------------------------------------------------------------------------

StatementWatchdog::StatementWatchdog(const RowProgress& progress,
                                     std::shared_ptr<StatementCancel> cancel,
                                     std::chrono::milliseconds commandTimeout,
                                     std::chrono::milliseconds stopGrace,
                                     std::chrono::milliseconds severGrace)
    : m_progress(progress), m_cancel(std::move(cancel)), m_commandTimeout(commandTimeout),
      m_stopGrace(stopGrace), m_severGrace(severGrace) {
    m_thread = std::thread([this] { Run(); });
}

StatementWatchdog::~StatementWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StatementWatchdog::Run() {
    using Clock = std::chrono::steady_clock;
    // The rows are looked at a few times a second: a step costs the worker nothing but a store.
    constexpr auto kLook = std::chrono::milliseconds(50);
    std::int64_t lastDone = m_progress.Done();
    Clock::time_point lastRow = Clock::now();
    std::optional<Clock::time_point> stopSeen;
    std::optional<Clock::time_point> interrupted;
    bool severed = false;
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kLook, [this] { return m_quit; })) {
        const Clock::time_point now = Clock::now();
        const std::int64_t done = m_progress.Done();
        if (done != lastDone) {
            lastDone = done;
            lastRow = now;
        }
        if (interrupted) {
            if (!severed && now - *interrupted >= m_severGrace) {
                m_cancel->Sever(StatementCancel::Reason::None);
                severed = true;
            }
            continue;
        }
        if (m_progress.StopRequested() && !stopSeen)
            stopSeen = now;
        if (stopSeen && now - std::max(*stopSeen, lastRow) >= m_stopGrace) {
            m_cancel->Interrupt(StatementCancel::Reason::Stop);
            interrupted = now;
        } else if (now - lastRow >= m_commandTimeout) {
            m_cancel->Interrupt(StatementCancel::Reason::Timeout);
            interrupted = now;
        }
    }
}
