#pragma once

#include <chrono>
#include <functional>

// The close that the system asks for (SIGTERM or SIGHUP: the session ends, the system shuts
// down, a supervisor stops the program; or the session manager's request), as every wait of the
// program sees it. Once begun it lasts until the process ends: the program only saves and ends.
//
// The mark is a lock-free atomic, so the signal handler sets it itself (MarkSystemClose); a
// thread that may wait sets it with BeginSystemClose, which also wakes every SystemCloseWatch.
// A wait that cannot serve the event loop (the main thread waiting for a poll's worker) thus
// learns of the close at once, not only once its event loop runs again.

// Async-signal-safe: sets the mark and nothing else.
void MarkSystemClose() noexcept;
bool SystemCloseBegun() noexcept;

// Any thread except a signal handler: sets the mark, notes the moment of the first call
// (SystemCloseBegunAt), then runs every live watch's wake, each once, on the calling thread. A
// second call wakes nobody again.
void BeginSystemClose();
// The moment BeginSystemClose was first called; time_point::max() before that.
std::chrono::steady_clock::time_point SystemCloseBegunAt() noexcept;

// While alive, `wake` runs once when the system close begins; at once, in the constructor, when
// it has begun already. `wake` runs on the thread that begins the close, under the watches' lock:
// it must be short and may not create or destroy a watch. The destructor waits for a wake under
// way, so `wake` may use what the owner destroys after the watch.
class SystemCloseWatch {
public:
    explicit SystemCloseWatch(std::function<void()> wake);
    ~SystemCloseWatch();
    SystemCloseWatch(const SystemCloseWatch&) = delete;
    SystemCloseWatch& operator=(const SystemCloseWatch&) = delete;

private:
    friend void BeginSystemClose();
    friend void ResetSystemCloseForTesting();
    std::function<void()> m_wake;
    bool m_woken = false; // under the watches' lock
};

// Tests that begin a system close in their own process end it here, for the tests after them.
void ResetSystemCloseForTesting();
