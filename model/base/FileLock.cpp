#include "model/base/FileLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF": the pid of the first lock on `fileId`
// ("08:01:5678": the device's major and minor number in hex, the inode in decimal) that is held,
// not waited for (those lines have "->" after the number); 0 when there is none.
long HolderPid(const std::string& fileId) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, advisory, mode, pid, id;
        fields >> number >> kind;
        if (kind == "->") {
            continue;
        }
        fields >> advisory >> mode >> pid >> id;
        if (id == fileId) {
            return std::strtol(pid.c_str(), nullptr, 10);
        }
    }
    return 0;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The real uid of process `pid` as its name, or the number when the system knows no name.
std::string UserOf(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            const uid_t uid = uid_t(std::strtoul(line.c_str() + 4, nullptr, 10));
            struct passwd entry {};
            struct passwd* found = nullptr;
            char buffer[1024];
            if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
                return found->pw_name;
            }
            return "uid " + std::to_string(uid);
        }
    }
    return {};
}

} // namespace

int LockWithin(int fd, std::chrono::milliseconds wait, std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return 0;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return errno;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return EWOULDBLOCK;
        }
        std::this_thread::sleep_for(step);
    }
}

std::string LockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return {};
    }
    char fileId[64];
    std::snprintf(fileId, sizeof fileId, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const long pid = HolderPid(fileId);
    if (pid <= 0) {
        return {};
    }
    std::string holder = "процесс " + std::to_string(pid);
    if (const std::string name = ReadFirstLine("/proc/" + std::to_string(pid) + "/comm");
        !name.empty()) {
        holder += " (" + name + ")";
    }
    if (const std::string user = UserOf(pid); !user.empty()) {
        holder += ", пользователь " + user;
    }
    return holder;
}
