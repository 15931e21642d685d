#include "model/database/WorkerThreads.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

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
