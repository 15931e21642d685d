#include "ui/jobs/DatabaseCalls.h"

#include "model/database/ArchiveDatabase.h"
#include "model/database/WorkerThreads.h"
#include "ui/jobs/MainThreadWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace {

// After the time-out: the server gets this long to honour the cancel request before the
// connection is severed, and the driver this long more to return from a severed connection.
constexpr std::chrono::milliseconds kCancelGrace{2000};
constexpr std::chrono::milliseconds kSeverGrace{1000};
// A connect is bounded by the driver's own time-out; the wait ends a little after it.
constexpr std::chrono::milliseconds kConnectMargin{2000};
// How long the destructor lets an idle thread close its connection.
constexpr std::chrono::milliseconds kCloseWait{1000};

// What the connection's thread hands back, written before `done`.
struct Pending {
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::shared_ptr<StatementCancel> cancel; // the one in force during the call
    bool holds = false;                      // a connection is open after it
};

// Holds back the operator's input to the waiting dialog (a click or a key would start a second
// call, or change what the first one is about); Escape and the close box still end the dialog.
class InputHold : public QObject {
public:
    explicit InputHold(QWidget* scope) : m_scope(scope) {
        if (m_scope)
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override {
        if (m_scope)
            QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                return false;
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ShortcutOverride: {
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget && (widget == m_scope || m_scope->isAncestorOf(widget));
        }
        default:
            return false;
        }
    }

private:
    QWidget* m_scope;
};

// The statements of a call need the connection that an earlier connect left.
ArchiveDatabase& Held(const std::unique_ptr<ArchiveDatabase>& db) {
    if (!db)
        throw EDatabaseError(kNoConnection);
    return *db;
}

} // namespace

struct DatabaseCalls::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool quit = false;
    bool exited = false;
    std::unique_ptr<ArchiveDatabase> db;     // the thread's own
    std::shared_ptr<StatementCancel> cancel; // of the connection that is open

    std::shared_ptr<StatementCancel> Cancel() {
        std::lock_guard lock(mutex);
        return cancel;
    }
};

namespace {

void Serve(const std::shared_ptr<DatabaseCalls::State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->quit || !state->tasks.empty(); });
            if (state->quit)
                break;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        task();
    }
    // The connection closes on the thread that opened it.
    state->db.reset();
    {
        std::lock_guard lock(state->mutex);
        state->cancel.reset();
        state->exited = true;
    }
    state->wake.notify_all();
}

void Stop(const std::shared_ptr<DatabaseCalls::State>& state) {
    {
        std::lock_guard lock(state->mutex);
        state->quit = true;
    }
    state->wake.notify_all();
}

} // namespace

DatabaseCalls::DatabaseCalls(QWidget* scope, const DbTimeouts& timeouts,
                             std::chrono::milliseconds commandTimeout, Wait wait)
    : m_scope(scope), m_timeouts(timeouts), m_commandTimeout(commandTimeout),
      m_wait(wait ? std::move(wait) : Wait(&ServeEventsUntil)) {
    Restart();
}

DatabaseCalls::~DatabaseCalls() {
    Stop(m_state);
    if (!m_busy) {
        std::unique_lock lock(m_state->mutex);
        m_state->wake.wait_for(lock, kCloseWait, [this] { return m_state->exited; });
    }
}

// A thread stuck in a call is left to end on its own: it holds its state, and the connection it
// holds goes when the call returns.
void DatabaseCalls::Restart() {
    if (m_state)
        Stop(m_state);
    m_state = std::make_shared<State>();
    m_connected = false;
    StartWorkerThread([state = m_state]() mutable {
        Serve(state);
        state.reset();
    });
}

void DatabaseCalls::Call(std::function<void(std::unique_ptr<ArchiveDatabase>&)> work,
                         std::chrono::milliseconds timeout, std::chrono::milliseconds told,
                         std::shared_ptr<StatementCancel> fresh) {
    if (m_busy)
        throw ECallAbandoned();
    auto pending = std::make_shared<Pending>();
    // The cancel in force is begun here, before the thread takes the call up, so that a time-out
    // that comes first finds the call running.
    const std::shared_ptr<StatementCancel> held = fresh ? std::move(fresh) : m_state->Cancel();
    if (held)
        held->Begin();
    pending->cancel = held;
    {
        std::lock_guard lock(m_state->mutex);
        if (held)
            m_state->cancel = held;
        m_state->tasks.push_back([state = m_state.get(), pending, work = std::move(work), held] {
            try {
                work(state->db);
            } catch (...) {
                pending->error = std::current_exception();
            }
            // From here a time-out finds the call done.
            if (held)
                held->Finish();
            {
                std::lock_guard lock(state->mutex);
                state->cancel = state->db ? state->db->Cancel() : nullptr;
            }
            pending->holds = state->db != nullptr;
            pending->done = true;
            OnMainThread([] {}); // wakes the waiting loop
        });
    }
    m_state->wake.notify_all();

    m_busy = true;
    m_abandon = false;
    const InputHold hold(m_scope);
    const auto waitFor = [&](std::chrono::milliseconds limit) {
        m_wait([&] { return pending->done || m_abandon; }, limit);
        return pending->done.load();
    };
    bool done = waitFor(timeout);
    // A call that finished just as its time is up is done: the cancel finds nothing to stop
    // (decided under its lock) and the result is on its way.
    bool finished = false;
    if (!done && !m_abandon) {
        if (held)
            finished = !held->Interrupt(StatementCancel::Reason::Timeout);
        done = waitFor(finished ? kSeverGrace : kCancelGrace);
    }
    if (!done) {
        if (held)
            held->Sever(m_abandon ? StatementCancel::Reason::Stop
                                  : StatementCancel::Reason::Timeout);
        if (!m_abandon)
            done = waitFor(kSeverGrace);
    }
    m_busy = false;
    if (m_abandon || !done) {
        Restart();
        if (m_abandon)
            throw ECallAbandoned();
        throw EDatabaseTimeout(told);
    }
    if (pending->cancel && pending->cancel->Cancelled() != StatementCancel::Reason::None) {
        // Its time was up before it finished: a time-out, whatever came of it after. A
        // connection it leaves is not trusted again (a late cancel would stop the next
        // statement).
        if (pending->holds)
            Restart();
        m_connected = false;
        throw EDatabaseTimeout(told);
    }
    m_connected = pending->holds;
    if (pending->error)
        std::rethrow_exception(pending->error);
}

bool DatabaseCalls::DeferClose(int result) {
    if (!m_busy)
        return false;
    m_deferredClose = result;
    m_abandon = true;
    return true;
}

void DatabaseCalls::Connect(const std::string& connection) {
    if (m_connected)
        Disconnect();
    // The open keeps the connection's own time-out; the wait ends a little after it. Without
    // one (the operator's connect_timeout=0), or with a string that does not parse (the open
    // fails at once), the program's.
    std::chrono::seconds connect = m_timeouts.EffectiveConnectTimeout();
    try {
        connect = ConnectTimeoutOf(ParseConnectionString(connection), m_timeouts).value_or(connect);
    } catch (const EDatabaseError&) {
    }
    auto cancel = std::make_shared<StatementCancel>();
    Call(
        [connection, timeouts = m_timeouts, cancel](std::unique_ptr<ArchiveDatabase>& db) {
            db.reset();
            db = std::make_unique<ArchiveDatabase>(connection, timeouts, OpenControl{cancel, {}});
        },
        connect + kConnectMargin, connect, cancel);
}

void DatabaseCalls::Disconnect() {
    if (!m_connected)
        return;
    m_connected = false;
    // Closing waits on nothing worth a bound: a severed or idle connection closes at once.
    std::lock_guard lock(m_state->mutex);
    m_state->tasks.push_back([state = m_state.get()] {
        state->db.reset();
        std::lock_guard inner(state->mutex);
        state->cancel.reset();
    });
    m_state->wake.notify_all();
}

std::vector<std::string> DatabaseCalls::TableNames() {
    // Shared with the thread, which may outlive a call given up.
    auto names = std::make_shared<std::vector<std::string>>();
    Call([names](std::unique_ptr<ArchiveDatabase>& db) { *names = Held(db).TableNames(); },
         m_commandTimeout, m_commandTimeout);
    return std::move(*names);
}

void DatabaseCalls::CreateArchiveTable(const std::string& table) {
    Call([table](std::unique_ptr<ArchiveDatabase>& db) { Held(db).CreateArchiveTable(table); },
         m_commandTimeout, m_commandTimeout);
}
