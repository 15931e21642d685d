#include "exchange/window/TBaseSendTH.h"

#include "model/log/Log.h"

#include <QCoreApplication>

#include <cerrno>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// One nice step below the creating thread: the windows stay responsive while a poll runs. Lowering
// is always allowed; nothing is lost when the system refuses it anyway.
void LowerOwnPriority() {
    const id_t tid = id_t(gettid());
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, tid);
    if (nice == -1 && errno != 0)
        return;
    if (setpriority(PRIO_PROCESS, tid, nice + 1) != 0)
        errno = 0;
}

} // namespace

TBaseSendTH::TBaseSendTH() {
    // The calculation procedure runs on this thread and its nesting limit (ScriptParser.h) is
    // sized for 8 MB. Set it rather than inherit it: under "ulimit -s unlimited" a thread gets only
    // 2 MB by default.
    setStackSize(kStackBytes);
    // A queued signal rather than a queued functor: Qt makes the event itself, so nothing the
    // worker allocates travels through Qt's queue, whose locks ThreadSanitizer cannot see.
    connect(this, &TBaseSendTH::CallQueued, this, &TBaseSendTH::RunPendingCalls,
            Qt::QueuedConnection);
}

TBaseSendTH::~TBaseSendTH() {
    StopAndWait();
}

void TBaseSendTH::StopAndWait() {
    if (!m_started)
        return;
    RequestStop();
    WaitFor();
}

void TBaseSendTH::RequestStop(bool hasty) {
    // The haste first: a worker that sees the stop must also see that it is a hasty one. The
    // pause ends only on both, so that a worker woken by the haste also sees the stop.
    if (hasty)
        m_hasty = true;
    requestInterruption();
    if (hasty) {
        // Through the pause's lock: a worker between its look at the flags and its wait is not
        // missed by the wake.
        std::unique_lock<std::mutex> lock(m_pauseMutex);
        lock.unlock();
        m_pauseWake.notify_all();
    }
}

void TBaseSendTH::PauseFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(m_pauseMutex);
    m_pauseWake.wait_for(lock, duration,
                         [this] { return m_hasty.load() && isInterruptionRequested(); });
}

void TBaseSendTH::Start() {
    if (m_started)
        return;
    m_started = true;
    start();
    // The main thread may be waiting for this worker when the signal comes (WaitFor after the
    // operator's stop): the close reaches the worker without it.
    m_closeWatch = std::make_unique<SystemCloseWatch>([this] { RequestStop(true); });
}

void TBaseSendTH::run() {
    LowerOwnPriority();
    try {
        Execute();
    } catch (const std::exception& e) {
        PostLog(e.what(), lkError);
    }
    std::lock_guard lock(m_mutex);
    m_workDone = true;
    m_changed.notify_all();
}

void TBaseSendTH::WaitFor() {
    if (!m_started)
        return;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return CallWaiting() || m_workDone; });
            if (!CallWaiting())
                break;
            RunPendingCall(lock);
        }
    }
    // Execute has returned and queues nothing more: the rest is the thread's own exit.
    wait();
}

void TBaseSendTH::RunPendingCalls() {
    std::unique_lock lock(m_mutex);
    RunPendingCall(lock);
}

void TBaseSendTH::RunPendingCall(std::unique_lock<std::mutex>& lock) {
    if (!CallWaiting())
        return;
    const std::function<void()>* call = m_pending;
    m_pendingRunning = true;
    lock.unlock();
    std::exception_ptr error;
    try {
        (*call)();
    } catch (...) {
        error = std::current_exception(); // raised again in the worker, which called it
    }
    lock.lock();
    m_pendingRunning = false;
    m_pendingDone = true;
    m_pendingError = error;
    m_changed.notify_all();
}

void TBaseSendTH::Synchronize(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_pending = &call;
    m_pendingRunning = false;
    m_pendingDone = false;
    m_pendingError = nullptr;
    m_changed.notify_all(); // a WaitFor in progress runs it at once
    lock.unlock();
    // The usual way in: the main thread's event loop (this object lives there). Whichever of the
    // two comes first runs the call; the other finds nothing pending. The queued signal carries
    // nothing: everything the two threads share goes through m_mutex.
    emit CallQueued();
    lock.lock();
    m_changed.wait(lock, [this] { return m_pendingDone; });
    m_pending = nullptr;
    std::exception_ptr error = std::exchange(m_pendingError, nullptr);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}
