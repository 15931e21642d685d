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

struct Watches {
    std::mutex mutex;
    std::vector<SystemCloseWatch*> live;
};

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
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    for (SystemCloseWatch* watch : watches.live) {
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

void ResetSystemCloseForTesting() {
    g_begun.store(false);
    Watches& watches = TheWatches();
    std::lock_guard lock(watches.mutex);
    for (SystemCloseWatch* watch : watches.live)
        watch->m_woken = false;
}
