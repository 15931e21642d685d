#pragma once

#include <chrono>
#include <string>

// Marks a port number busy for every process on the machine while one block is written to it.
// The marker is an flock() on a lock file per port number in a runtime folder shared by all
// users: KELVO_RUNTIME_DIR when set, else /run/lock when we may create files there, else /tmp.
// The kernel drops the lock when its holder dies, so a crashed copy never leaves a port marked
// busy, and only the holder can free it.

// The folder of the lock files.
std::string PortLockFolder();
// "<folder>/kelvo-port-<number>.lock".
std::string PortLockPath(int number);

class PortBusyMarker {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{1000};

    // Takes the marker of port `number`, retrying for at most `wait`. Raises EPortException
    // "Тайм-аут ожидания освобождения порта" when another holder keeps it longer, or the
    // system's text when the lock file cannot be opened.
    explicit PortBusyMarker(int number, std::chrono::milliseconds wait = kDefaultWait);
    // Frees the marker.
    ~PortBusyMarker();

    PortBusyMarker(const PortBusyMarker&) = delete;
    PortBusyMarker& operator=(const PortBusyMarker&) = delete;

private:
    int m_fd = -1;
};
