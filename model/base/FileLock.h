#pragma once

#include <chrono>
#include <string>

// Waiting for another process's flock, bounded: a lock that a stranger, or a hung copy of the
// program, keeps for ever must not hold up a save, still less a close that the system asked for.

// Takes an exclusive flock on `fd`, trying again every `step` for at most `wait`. 0 when held,
// EWOULDBLOCK when another holder kept it the whole time, else the system's error.
int LockWithin(int fd, std::chrono::milliseconds wait, std::chrono::milliseconds step);

// Who holds a lock on the file open as `fd`, as far as /proc/locks and /proc/<pid> tell:
// "процесс 1234 (flock), пользователь nobody"; empty when it cannot be known.
std::string LockHolder(int fd);
