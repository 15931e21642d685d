#pragma once

#include "tools/simulator/ControllerSim.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// The controller simulator on the master side of a pseudo-terminal: a thread of its own reads
// the requests from the line and writes the answers back, with the faults that take time
// (delay, slow bytes) acting on the line. Every request is recorded with the time it was
// complete.
class PtyControllerSim final : public ControllerSim {
public:
    PtyControllerSim(); // opens the pseudo-terminal; raises std::runtime_error when it cannot
    ~PtyControllerSim();

    // The slave side's path ("/dev/pts/N"), for the program's port.
    const std::string& SlavePath() const { return m_slavePath; }

    void Start();
    void Stop();

    // Bytes written to the line outside any answer (tests may inject noise at any time).
    void Inject(const SimBytes& bytes);

private:
    void Run();
    void Send(const Reply& reply);
    void WriteAll(const std::uint8_t* data, std::size_t count, int gapMs);
    bool SleepMs(int ms); // false when stopping

    int m_master = -1;
    int m_slave = -1; // kept open so the line exists while no client has it open
    int m_wake[2] = {-1, -1};
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_writeMutex; // answers and injected bytes never interleave
};
