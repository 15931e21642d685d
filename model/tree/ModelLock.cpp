/*
 * Each thread keeps a read depth and a write depth. A guard takes the lock only on the first entry
 * on its thread, records that in m_owns, and releases it when destroyed. Nested guards only move
 * the depth.
 */
#include "model/tree/ModelLock.h"

#include <atomic>
#include <stdexcept>

namespace {

thread_local int t_readDepth = 0;
thread_local int t_writeDepth = 0;
std::atomic<int> g_readersWaiting{0};

} // namespace

std::shared_mutex& ModelLock() {
    static std::shared_mutex lock;
    return lock;
}

ModelReadGuard::ModelReadGuard() {
    // A write guard already gives this thread exclusive access, so a read inside it only counts.
    if (t_readDepth == 0 && t_writeDepth == 0) {
        ++g_readersWaiting;
        ModelLock().lock_shared();
        --g_readersWaiting;
        m_owns = true;
    }
    ++t_readDepth;
}

ModelReadGuard::~ModelReadGuard() {
    --t_readDepth;
    if (m_owns) {
        ModelLock().unlock_shared();
    }
}

ModelWriteGuard::ModelWriteGuard() {
    if (t_writeDepth == 0) {
        // Asking for the exclusive lock while this thread holds the shared side would wait on
        // itself forever.
        if (t_readDepth > 0) {
            throw std::logic_error("model write guard taken under a read guard of the same thread");
        }
        ModelLock().lock();
        m_owns = true;
    }
    ++t_writeDepth;
}

ModelWriteGuard::~ModelWriteGuard() {
    --t_writeDepth;
    if (m_owns) {
        ModelLock().unlock();
    }
}

bool ModelLockHeldByThisThread() {
    return t_readDepth > 0 || t_writeDepth > 0;
}

int ModelReadersWaiting() {
    return g_readersWaiting.load();
}
