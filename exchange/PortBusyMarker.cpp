#include "exchange/PortBusyMarker.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/SysError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

std::string PortLockFolder() {
    const char* over = std::getenv("KELVO_RUNTIME_DIR");
    if (over && *over) {
        return over;
    }
    // Debian's /run/lock is open to every user (mode 1777); where a system keeps it for root,
    // /tmp is the folder all users share.
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) &&
        ::access("/run/lock", W_OK | X_OK) == 0) {
        return "/run/lock";
    }
    return "/tmp";
}

std::string PortLockPath(int number) {
    return PortLockFolder() + "/kelvo-port-" + std::to_string(number) + ".lock";
}

PortBusyMarker::PortBusyMarker(int number, std::chrono::milliseconds wait) {
    std::string path = PortLockPath(number);
    // Read-only is enough for flock, so a file created by another user (mode 0644) still serves.
    // The folder is shared by everybody: never follow a link planted under our name. An existing
    // file is opened without O_CREAT, which the kernel refuses on another user's file in a
    // sticky folder (fs.protected_regular).
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            // Under a restrictive umask the file would be ours alone.
            ::fchmod(fd, 0644);
        } else if (errno == EEXIST) {
            fd = ::open(path.c_str(), kFlags); // another copy created it just now
        }
    }
    if (fd < 0) {
        throw EPortException(SysErrorMessage(errno));
    }

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            int e = errno;
            ::close(fd);
            throw EPortException(SysErrorMessage(e));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // We never held it, so the holder's marker stays untouched.
            ::close(fd);
            throw EPortException("Тайм-аут ожидания освобождения порта");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

PortBusyMarker::~PortBusyMarker() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}
