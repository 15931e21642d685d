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

// Waits up to `timeout` for every thread holding a ticket to end, and never past
// WorkerWaitBound; true when none is left.
bool WaitForWorkerThreads(std::chrono::milliseconds timeout);

// A close that the system asked for gives the workers one time in all, not one per wait: once it
// has begun (BeginSystemClose), every wait on a worker (the stop of a progress window, the end of
// the program) ends 2 s after that beginning at the latest, however long its own time-out. The
// bound; time_point::max() while no such close has begun.
std::chrono::steady_clock::time_point WorkerWaitBound();
// The earliest of `now + timeout` and the bound.
std::chrono::steady_clock::time_point WorkerWaitEnd(std::chrono::milliseconds timeout);

// Main thread, once the main window has closed and before the application object goes: waits up
// to `timeout` (and never past the bound) for the workers; when one is still stuck in its driver,
// a line says so in the log (PostLog, kind 4) and on the console, and the process ends here with
// `exitCode`, without running the destructors that the worker could still reach; so the lines that
// the workers post meanwhile must go to their file straight (LogHub::WriteStraight, which
// RunMainWindow does at its end). Returns when every worker has ended.
void EndWorkerThreads(int exitCode,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
