#include "model/database/WorkerThreads.h"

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
    return registry.ended.wait_for(lock, timeout, [&] { return registry.running == 0; });
}

void EndWorkerThreads(int exitCode, std::chrono::milliseconds timeout) {
    if (WaitForWorkerThreads(timeout))
        return;
    std::fprintf(stderr, "kelvo: %d database worker(s) still waiting on a driver at exit\n",
                 RunningWorkerThreads());
    std::fflush(nullptr);
    // No destructor of the application, of Qt's globals or of ours runs after this point, so
    // the worker cannot reach one that has gone; the process ends with its threads.
    ::_exit(exitCode);
}
