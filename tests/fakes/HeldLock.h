#pragma once

#include <QtTest>

#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// Another process that holds an exclusive flock on a file (made when missing) until Release or
// the end of the scope: another copy of the program while it writes, or a stranger who keeps the
// lock for ever. Start() returns once the lock is held.
class HeldLock {
public:
    explicit HeldLock(std::string path) : m_path(std::move(path)) {}
    ~HeldLock() { Release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // False when the child could not be started or could not take the lock.
    bool Start() {
        if (::pipe(m_ready) != 0 || ::pipe(m_release) != 0)
            return false;
        m_child = ::fork();
        if (m_child < 0)
            return false;
        if (m_child == 0) {
            const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT, 0600);
            char byte = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'r' : 'e';
            (void)!::write(m_ready[1], &byte, 1);
            (void)!::read(m_release[0], &byte, 1);
            ::_exit(0);
        }
        char byte = 0;
        return ::read(m_ready[0], &byte, 1) == 1 && byte == 'r';
    }
    pid_t Pid() const { return m_child; }
    // Lets the lock go and waits for the child to end.
    void Release() {
        if (m_child > 0) {
            (void)!::write(m_release[1], "x", 1);
            int status = 0;
            ::waitpid(m_child, &status, 0);
            m_child = -1;
        }
        for (int* fd : {&m_ready[0], &m_ready[1], &m_release[0], &m_release[1]}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

private:
    std::string m_path;
    pid_t m_child = -1;
    int m_ready[2] = {-1, -1};
    int m_release[2] = {-1, -1};
};
