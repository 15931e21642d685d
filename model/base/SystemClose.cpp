/*
 * Keeps the system-close mark, the moment the close was first begun, and the list of live watches.
 * BeginSystemClose sets the atomic mark before it takes the watches' lock, and a watch's
 * constructor reads the mark under that lock. So each watch is woken exactly once, whichever of
 * the two comes first. The testing reset clears the mark, the moment and every watch's woken flag,
 * so the next close wakes them all again.
 */
#include "model/base/SystemClose.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// A signal handler may only touch a lock-free atomic.
std::atomic<bool> g_begun{false};
static_assert(std::atomic<bool>::is_always_lock_free);

using Clock = std::chrono::steady_clock;
// The largest tick count stands for "not begun", so SystemCloseBegunAt returns time_point::max()
// until the first BeginSystemClose.
constexpr Clock::rep kNotBegun = Clock::time_point::max().time_since_epoch().count();
std::atomic<Clock::rep> g_begunAt{kNotBegun};

struct Watches {
    std::mutex mutex;
    std::vector<SystemCloseWatch*> live;
};

// Made on first use, so the list exists before any watch's constructor needs it.
Watches& TheWatches() {
    static Watches watches;
    return watches;
}

} // namespace

void MarkSystemClose() noexcept {
    g_begun.store(true);
}

bool SystemCloseBegun() noexcept {
    return g_begun.load();
}

void BeginSystemClose() {
    MarkSystemClose();
    Clock::rep notBegun = kNotBegun;
    // Only the call that still finds kNotBegun stores its moment; later calls leave the first
    // moment in place.
    g_begunAt.compare_exchange_strong(notBegun, Clock::now().time_since_epoch().count());
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    for (SystemCloseWatch* watch : watches.live) {
        // A watch constructed after the mark was set but before this lock was taken has already
        // woken itself and set m_woken, so the exchange skips it.
        if (!std::exchange(watch->m_woken, true))
            watch->m_wake();
    }
}

SystemCloseWatch::SystemCloseWatch(std::function<void()> wake) : m_wake(std::move(wake)) {
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    watches.live.push_back(this);
    // Under the lock: a close that begins meanwhile either finds this watch or is seen here.
    if (SystemCloseBegun()) {
        m_woken = true;
        m_wake();
    }
}

SystemCloseWatch::~SystemCloseWatch() {
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    std::erase(watches.live, this);
}

std::chrono::steady_clock::time_point SystemCloseBegunAt() noexcept {
    return Clock::time_point(Clock::duration(g_begunAt.load()));
}

void ResetSystemCloseForTesting() {
    g_begun.store(false);
    g_begunAt.store(kNotBegun);
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    for (SystemCloseWatch* watch : watches.live)
        watch->m_woken = false;
}
