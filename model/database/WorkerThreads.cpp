#include "model/database/WorkerThreads.h"

#include "model/base/Format.h"
#include "model/base/SystemClose.h"
#include "model/log/Log.h"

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

// How long a close that the system asked for waits for the workers, counted from its beginning,
// in all: the stop of a progress window and the end of the program share it.
constexpr std::chrono::milliseconds kSystemCloseWorkerWait{2000};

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

Clock::time_point WorkerWaitBound() {
    const Clock::time_point begun = SystemCloseBegunAt();
    return begun == Clock::time_point::max() ? begun : begun + kSystemCloseWorkerWait;
}

Clock::time_point WorkerWaitEnd(std::chrono::milliseconds timeout) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point bound = WorkerWaitBound();
    // The bound when it comes first, also when it has passed: the wait then ends at once.
    if (bound <= now || timeout >= bound - now)
        return bound;
    return now + timeout;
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
