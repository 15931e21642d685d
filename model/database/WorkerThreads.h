#pragma once

#include <chrono>
#include <functional>

// The threads of the database work (the export and import workers, the dialogs' connections)
// may outlive the command or dialog that started them: a driver that does not return (a server
// that has not let us in yet) cannot be cut. Such a thread must not run into the program's end,
// where the application object and Qt's list of connections are being taken apart. So every
// such thread holds a WorkerTicket for as long as it runs, and the program ends them at one point
// of its shut-down (EndWorkerThreads).
class WorkerTicket {
public:
    WorkerTicket();
    ~WorkerTicket();
    WorkerTicket(const WorkerTicket&) = delete;
    WorkerTicket& operator=(const WorkerTicket&) = delete;
};

// Runs `work` on a detached thread that holds a WorkerTicket from before the thread exists until
// `work` and everything it holds have gone: a thread that has not been scheduled yet is counted
// as well. std::system_error when no thread can be made (nothing is then counted).
void StartWorkerThread(std::function<void()> work);

// The threads holding a ticket now.
int RunningWorkerThreads();

// Waits up to `timeout` for every thread holding a ticket to end; true when none is left.
bool WaitForWorkerThreads(std::chrono::milliseconds timeout);

// Main thread, once the main window has closed and before the application object goes: waits up
// to `timeout` for the workers; when one is still stuck in its driver, the process ends here with
// `exitCode`, without running the destructors that the worker could still reach. Returns when
// every worker has ended.
void EndWorkerThreads(int exitCode,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
