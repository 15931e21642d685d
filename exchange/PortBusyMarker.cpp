#include "exchange/PortBusyMarker.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/SysError.h"

#include "model/base/FileLock.h"
#include "model/base/TrustedLinks.h"
#include "model/log/Log.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    const std::string folderPath = PortLockFolder();
    const std::string name = "kelvo-port-" + std::to_string(number) + ".lock";
    const std::string path = folderPath + "/" + name;
    // The folder is shared by everybody: no link on the way that a stranger may have put there
    // is followed, and a FIFO planted under our name is refused rather than waited on.
    const SaveTarget folder = OpenTrustedFolder(folderPath, MakeFolders::None);
    if (!folder.Refused.empty()) {
        throw EPortException(folder.Refused);
    }
    if (folder.Error != 0) {
        throw EPortException(SysErrorMessage(folder.Error));
    }
    // Read-only is enough for flock, so a file created by another user (mode 0644) still serves.
    // Never through a link planted under our name. An existing file is opened without O_CREAT,
    // which the kernel refuses on another user's file in a sticky folder
    // (fs.protected_regular).
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW;
    const int at = folder.Folder.Get();
    OpenedFile opened = OpenRegularFile(at, name, path, kFlags);
    if (!opened.Ok() && opened.Error == ENOENT) {
        opened = OpenRegularFile(at, name, path, kFlags | O_CREAT | O_EXCL, 0644);
        if (opened.Ok()) {
            // Under a restrictive umask the file would be ours alone.
            ::fchmod(opened.Fd.Get(), 0644);
        } else if (opened.Error == EEXIST) {
            opened = OpenRegularFile(at, name, path, kFlags); // another copy created it just now
        }
    }
    if (!opened.Refused.empty()) {
        throw EPortException(opened.Refused);
    }
    if (!opened.Ok()) {
        throw EPortException(SysErrorMessage(opened.Error));
    }
    const int error = LockWithin(opened.Fd.Get(), wait, std::chrono::milliseconds(2));
    if (error == EWOULDBLOCK) {
        // We never held it, so the holder's marker stays untouched.
        const std::string holder = LockHolder(opened.Fd.Get());
        PostLog("Файл \"" + path + "\" занят дольше " + std::to_string(wait.count()) + " мс" +
                    (holder.empty() ? std::string() : ": " + holder),
                lkError);
        throw EPortException("Тайм-аут ожидания освобождения порта");
    }
    if (error != 0) {
        throw EPortException(SysErrorMessage(error));
    }
    m_fd = opened.Fd.Release();
}

PortBusyMarker::~PortBusyMarker() {
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}
