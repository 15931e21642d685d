#pragma once

#include "model/database/StatementCancel.h"
#include "ui/Guarded.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ArchiveDatabase;
class QWidget;

// A dialog's database connection, kept on a thread of its own so that the main thread never
// waits on a server. Each call runs there while the main thread keeps its event loop (the windows
// repaint; input to `scope` is held back, except Escape and the close box); it gives up after the
// command time-out (a connect, after the connection's own time-out, which the open keeps by
// itself): the statement or the open is interrupted, then the connection severed, and the call
// fails with EDatabaseTimeout. A call whose time-out came before it finished is a time-out also
// when it succeeds a moment later, and its connection is dropped (a cancel request on its way
// could stop the next statement). DeferClose() ends a call at once (the dialog is closing); the
// call then throws ECallAbandoned, which is no error. The connection's thread holds a
// WorkerTicket, so the program's end does not run into one left stuck in its driver.
// Main thread only; one call at a time (a call made while one waits throws ECallAbandoned).
class DatabaseCalls {
public:
    // How a call waits for its thread: until `ready()` holds or `timeout` has passed; true when
    // it holds. The default serves the main thread's events meanwhile (ServeEventsUntil); a test
    // puts in its own to settle without a clock whether the call or its time-out comes first.
    using Wait =
        std::function<bool(const std::function<bool()>& ready, std::chrono::milliseconds timeout)>;

    DatabaseCalls(QWidget* scope, const DbTimeouts& timeouts,
                  std::chrono::milliseconds commandTimeout, Wait wait = {});
    // Closes the connection on its thread; never waits for a call that is stuck.
    ~DatabaseCalls();
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

    // Opens a connection on `connection` in place of the one held. EDatabaseError when it cannot.
    void Connect(const std::string& connection);
    void Disconnect();
    // The thread holds a connection: the last call left one in place.
    bool Connected() const { return m_connected; }
    bool Busy() const { return m_busy; }

    std::vector<std::string> TableNames();
    void CreateArchiveTable(const std::string& table);

    // A close of the dialog asked for while a call waits: the call is ended at once (the
    // connection is dropped) and the close kept until the call has returned, for
    // TakeDeferredClose. False, and nothing done, when no call waits.
    bool DeferClose(int result);
    // The close kept by DeferClose, once.
    std::optional<int> TakeDeferredClose() { return std::exchange(m_deferredClose, std::nullopt); }

    struct State;

private:
    // Runs `work` on the connection's thread and waits for it within `timeout`; a time-out is
    // told as `told`. `fresh`, when given, is the cancel of the connection that `work` opens: it
    // is in force from the start of the call, so that the open itself can be cut.
    void Call(std::function<void(std::unique_ptr<ArchiveDatabase>&)> work,
              std::chrono::milliseconds timeout, std::chrono::milliseconds told,
              std::shared_ptr<StatementCancel> fresh = nullptr);
    void Restart();

    QWidget* m_scope;
    DbTimeouts m_timeouts;
    std::chrono::milliseconds m_commandTimeout;
    Wait m_wait;
    std::shared_ptr<State> m_state;
    bool m_connected = false;
    bool m_busy = false;
    bool m_abandon = false;
    std::optional<int> m_deferredClose;
};

// A call that DeferClose ended (its dialog is closing), or one asked for while another waits:
// no error.
class ECallAbandoned : public SilentAbort {};
