/*
 * Counts rows for the worker, calling the report at most once per interval and throwing EAbort at
 * the first step after a stop request. HandBack and GiveUp stop the work from any thread and,
 * under the mutex that ChangeModel holds, bar any further model change.
 */
#include "model/database/RowProgress.h"

RowProgress::RowProgress(Report report, std::chrono::milliseconds interval)
    : m_report(std::move(report)), m_interval(interval) {}

void RowProgress::Step() {
    const std::int64_t done = m_done.load(std::memory_order_relaxed) + 1;
    m_done.store(done, std::memory_order_relaxed);
    // The clock is read every 64 rows, unless every row is to be told.
    if (m_report && (m_interval.count() == 0 || done % 64 == 0)) {
        const auto now = std::chrono::steady_clock::now();
        // m_lastReport starts at the clock's epoch, so the first check always reports.
        if (now - m_lastReport >= m_interval) {
            m_lastReport = now;
            m_report(done);
        }
    }
    if (StopRequested()) {
        throw EAbort();
    }
}

void RowProgress::ReportNow() {
    m_lastReport = std::chrono::steady_clock::now();
    if (m_report) {
        m_report(Done());
    }
}

void RowProgress::HandBack() {
    RequestStop();
    std::lock_guard lock(m_modelMutex);
    m_handedBack = true;
}

bool RowProgress::ModelChanged() const {
    std::lock_guard lock(m_modelMutex);
    return m_modelChanged;
}

void RowProgress::GiveUp() {
    m_givenUp.store(true, std::memory_order_relaxed);
    HandBack();
}
