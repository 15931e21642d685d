#include "model/database/WorkerThreads.h"

#include "model/base/Format.h"
#include "model/log/Log.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

// Never destroyed: a ticket may still be given back while the program's statics go.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

using Clock = std::chrono::steady_clock;

// The bound of BoundWorkerWaits in the clock's ticks; max() while none is set.
std::atomic<Clock::rep> g_bound{Clock::time_point::max().time_since_epoch().count()};

} // namespace

WorkerTicket::WorkerTicket() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    ++registry.running;
}

WorkerTicket::~WorkerTicket() {
    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.mutex);
        --registry.running;
    }
    registry.ended.notify_all();
}

void StartWorkerThread(std::function<void()> work) {
    auto ticket = std::make_unique<WorkerTicket>();
    std::thread([ticket = std::move(ticket), work = std::move(work)]() mutable {
        work();
        work = nullptr; // what the work holds goes while the ticket is held
        ticket.reset();
    }).detach();
}

int RunningWorkerThreads() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.running;
}

bool WaitForWorkerThreads(std::chrono::milliseconds timeout) {
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    return registry.ended.wait_until(lock, WorkerWaitEnd(timeout),
                                     [&] { return registry.running == 0; });
}

void BoundWorkerWaits(Clock::time_point bound) {
    const Clock::rep ticks = bound.time_since_epoch().count();
    Clock::rep held = g_bound.load();
    while (ticks < held && !g_bound.compare_exchange_weak(held, ticks)) {
    }
}

Clock::time_point WorkerWaitBound() {
    return Clock::time_point(Clock::duration(g_bound.load()));
}

Clock::time_point WorkerWaitEnd(std::chrono::milliseconds timeout) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point bound = WorkerWaitBound();
    // The bound when it comes first, also when it has passed: the wait then ends at once.
    if (bound <= now || timeout >= bound - now)
        return bound;
    return now + timeout;
}

void ClearWorkerWaitBoundForTesting() {
    g_bound = Clock::time_point::max().time_since_epoch().count();
}

void EndWorkerThreads(int exitCode, std::chrono::milliseconds timeout) {
    if (WaitForWorkerThreads(timeout))
        return;
    const int stuck = RunningWorkerThreads();
    PostLog(Format("Программа завершена, не дождавшись потоков базы данных: %d", {stuck}), lkError);
    std::fprintf(stderr, "kelvo: %d database worker(s) still waiting on a driver at exit\n", stuck);
    std::fflush(nullptr);
    // No destructor of the application, of Qt's globals or of ours runs after this point, so
    // the worker cannot reach one that has gone; the process ends with its threads.
    ::_exit(exitCode);
}
