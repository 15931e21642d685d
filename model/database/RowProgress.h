#pragma once

#include "model/base/KelvoError.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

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

    void RequestStop() { m_stop.store(true, std::memory_order_relaxed); }
    bool StopRequested() const { return m_stop.load(std::memory_order_relaxed); }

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
    std::int64_t Done() const { return m_done; }

private:
    Report m_report;
    std::chrono::steady_clock::duration m_interval;
    std::chrono::steady_clock::time_point m_lastReport;
    std::int64_t m_done = 0;
    std::atomic<bool> m_stop{false};
};
