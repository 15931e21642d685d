#pragma once

#include "model/base/DateTime.h"
#include "model/base/SystemClose.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

// Base of the worker threads behind a window (the local-block poll, the archive reading). It knows
// no window: a derived worker is given what it shows its work on.
//
// A worker reaches its window only through synchronised calls: Synchronize queues a call to the
// main thread and blocks the worker until the main thread has run it. The main thread, whenever it
// waits for the worker to end (WaitFor), keeps running those calls, so the two never wait for each
// other: a plain QThread::wait() while a call is pending would deadlock.
//
// The thread is created by its window on the main thread and owned by it; it is started once
// (Start) and stopped by a request that the worker tests between requests (RequestStop,
// StopRequested). A close that the system asks for stops a started worker in haste by itself
// (SystemCloseWatch), also while the main thread waits for it in WaitFor and so serves no event.
class TBaseSendTH : public QThread {
    Q_OBJECT
public:
    static constexpr uint kStackBytes = 8u * 1024 * 1024; // the worker's stack, set explicitly

    TBaseSendTH();
    // Stops and waits for a thread that still runs. By then the derived part is gone, so every
    // derived class calls StopAndWait in its own destructor: the worker must not run on into a
    // half-destroyed object (or call Execute on the base).
    ~TBaseSendTH() override;

    // The poll's time stamp; set by the worker when its poll starts.
    TDateTime CycleTime() const { return m_cycleTime; }

    // Main thread. Starts the worker one step below normal priority; a second call does nothing.
    // From then on a system close stops it in haste; one begun already does so at once.
    void Start();
    bool Started() const { return m_started; }
    // Any thread. Sets the stop request; the worker notices it at its next test. A hasty stop
    // (the system is closing the program) also cuts short the pause the worker is in and every
    // pause still to come; the requests themselves, the switch-off among them, keep their course.
    void RequestStop(bool hasty = false);
    bool StopRequested() const { return isInterruptionRequested(); }
    // A hasty stop was asked for; it implies StopRequested.
    bool HastyStopRequested() const { return m_hasty; }

    // Main thread. Returns when the worker has ended (at once when it was never started), running
    // every call the worker synchronises meanwhile.
    void WaitFor();
    // Main thread. RequestStop, then WaitFor when the worker was started.
    void StopAndWait();

    // Worker thread. Runs `call` in the main thread and returns when it has run; an exception it
    // raised is raised here. Called from the main thread itself, it runs `call` directly.
    void Synchronize(const std::function<void()>& call);

signals:
    // Worker thread, inside Synchronize: a call waits for the main thread. Queued to the main
    // thread's way in (RunPendingCalls); of no use to anyone else.
    void CallQueued();

protected:
    // The worker's work, run in the new thread. An exception that escapes it is logged (kind 4).
    virtual void Execute() = 0;

    void SetCycleTime(TDateTime time) { m_cycleTime = time; }
    // Worker thread: waits `duration`, or less when a hasty stop comes meanwhile.
    void PauseFor(std::chrono::milliseconds duration);

private:
    // Main thread: the queued way in for a synchronised call.
    void RunPendingCalls();
    void run() final;
    // Main thread: runs the pending synchronised call, if any. Returns with `lock` held.
    void RunPendingCall(std::unique_lock<std::mutex>& lock);
    bool CallWaiting() const { return m_pending && !m_pendingRunning && !m_pendingDone; }

    TDateTime m_cycleTime = 0.0;
    bool m_started = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()>* m_pending = nullptr; // the worker's call, while it waits
    bool m_pendingRunning = false;
    bool m_pendingDone = false;
    std::exception_ptr m_pendingError;
    bool m_workDone = false; // Execute has returned; only the thread's exit is left

    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    std::atomic<bool> m_hasty = false; // a hasty stop was asked for: no more pauses
    // Last, so that it goes first: no wake reaches a half-destroyed worker.
    std::unique_ptr<SystemCloseWatch> m_closeWatch;
};
