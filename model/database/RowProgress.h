#pragma once

#include "model/base/KelvoError.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

// The abort of an export or import: the operator closed the progress window. It is no error: the
// worker ends silently, nothing logs it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Прервано") {}
};

// The progress step of an export or import, made by the worker after every row, posted or not.
// A stop request (from the progress window, any thread) ends the work at the next row with
// EAbort. The display is told at most once per interval, so a row costs an atomic load and a
// clock read rather than a trip to the main thread.
class RowProgress {
public:
    // rowsDone: the rows stepped so far. Called on the worker's thread; the window queues it on.
    using Report = std::function<void(std::int64_t rowsDone)>;

    explicit RowProgress(Report report = {},
                         std::chrono::milliseconds interval = std::chrono::milliseconds(20));

    // Told the number of rows the work expects once the worker knows it (the import counts the
    // table's rows itself); set before the work starts.
    using TotalReport = std::function<void(std::int64_t total)>;
    void OnTotal(TotalReport report) { m_totalReport = std::move(report); }
    // Worker: the rows expected from now on.
    void SetTotal(std::int64_t total) {
        m_total.store(total, std::memory_order_relaxed);
        if (m_totalReport) {
            m_totalReport(total);
        }
    }
    // The last total set; -1 before any.
    std::int64_t Total() const { return m_total.load(std::memory_order_relaxed); }

    void RequestStop() { m_stop.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }

    // The model belongs to the work only while its window holds the operator. The worker changes
    // it through ChangeModel alone; once HandBack has returned (the window is gone, so the main
    // thread may free silo bodies again) no change runs any more. HandBack waits for a change
    // under way, which takes no database wait and no call to the main thread.
    // Worker: runs `change` and answers true, or answers false without running it.
    template <typename Change> bool ChangeModel(Change change) {
        std::lock_guard lock(m_modelMutex);
        if (m_handedBack) {
            return false;
        }
        m_modelChanged = true;
        change();
        return true;
    }
    // Any thread; implies a stop.
    void HandBack();
    // Whether a change ran (also one that failed half-way).
    bool ModelChanged() const;

    // The command no longer waits for the work (a driver that did not return in time): whatever
    // the worker does once it wakes, it writes no row and reports nothing. Implies HandBack.
    void GiveUp();
    bool GivenUp() const { return m_givenUp.load(std::memory_order_relaxed); }

    // Counts one row, reports when the interval has passed, then throws EAbort when a stop was
    // requested (the row itself stands).
    void Step();
    // EAbort when a stop was requested; counts nothing.
    void ThrowIfStopped() const {
        if (StopRequested()) {
            throw EAbort();
        }
    }
    // Reports the count now, e.g. once the work is done.
    void ReportNow();
    // Any thread (the statement watchdog looks at it).
    std::int64_t Done() const { return m_done.load(std::memory_order_relaxed); }

    // Worker, for the life of the object: the statement that runs steps no row until it ends
    // (the import's count of a large table), so the rows' silence is no sign of a server that
    // stopped answering. The stop still cancels it.
    class Untimed {
    public:
        explicit Untimed(RowProgress& progress) : m_progress(progress) {
            m_progress.m_untimed.store(true, std::memory_order_relaxed);
        }
        ~Untimed() { m_progress.m_untimed.store(false, std::memory_order_relaxed); }
        Untimed(const Untimed&) = delete;
        Untimed& operator=(const Untimed&) = delete;

    private:
        RowProgress& m_progress;
    };
    // Any thread: whether an Untimed is alive.
    bool IsUntimed() const { return m_untimed.load(std::memory_order_relaxed); }

private:
    Report m_report;
    TotalReport m_totalReport;
    std::chrono::steady_clock::duration m_interval;
    std::chrono::steady_clock::time_point m_lastReport;
    std::atomic<std::int64_t> m_done{0}; // written by the worker only
    std::atomic<std::int64_t> m_total{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_untimed{false};
    std::atomic<bool> m_givenUp{false};
    mutable std::mutex m_modelMutex;
    bool m_handedBack = false;   // under m_modelMutex
    bool m_modelChanged = false; // under m_modelMutex
};
