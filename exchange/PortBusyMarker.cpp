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
    struct stat st {};
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) {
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
    // The folder is shared by everybody: never follow a link planted under our name.
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        throw EPortException(SysErrorMessage(errno));
    }
    // Under a restrictive umask the file would be ours alone, and other users' copies could not
    // take the marker; the owner widens it to 0644 (others may fail to; harmless).
    ::fchmod(fd, 0644);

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
