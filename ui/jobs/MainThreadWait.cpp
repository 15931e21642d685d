/*
 * Waits on the main thread by serving events. A single-shot QTimer marks the deadline, so that
 * processEvents, which sleeps until an event arrives, still wakes at the end. After each served
 * batch the deadline moves earlier when the system-close bound has dropped.
 */
#include "ui/jobs/MainThreadWait.h"

#include "model/database/WorkerThreads.h"

#include <QTimer>

bool ServeEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (done())
        return true;
    using Clock = std::chrono::steady_clock;
    Clock::time_point end = WorkerWaitEnd(timeout);
    QTimer deadline;
    deadline.setSingleShot(true);
    auto arm = [&deadline, &end] {
        // Rounded up so the timer never fires before `end`. An end already past gives 0 ms, which
        // still fires once and stops the loop.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        deadline.start(std::max(left, std::chrono::milliseconds(0)));
    };
    arm();
    while (!done() && deadline.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A close that the system asked for meanwhile (an event just served) bounds this wait.
        if (WorkerWaitBound() < end) {
            end = WorkerWaitBound();
            arm();
        }
    }
    return done();
}
