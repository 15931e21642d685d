#include "model/log/LogFile.h"

#include "model/base/SharedHook.h"

#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"
#include "model/base/TrustedLinks.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string JoinPath(const std::string& folder, const std::string& file) {
    if (folder.empty()) {
        return file;
    }
    return folder.back() == '/' ? folder + file : folder + '/' + file;
}

// One lock per log file, so that threads of this process queue up instead of failing on each
// other's flock. Entries live for the whole run; a program has only a handful of logs.
std::mutex& LockFor(const std::string& path) {
    static std::mutex mapMutex;
    static std::map<std::string, std::mutex> locks;
    std::lock_guard guard(mapMutex);
    return locks.try_emplace(path).first->second;
}

class FileHandle {
public:
    explicit FileHandle(int fd = -1) : m_fd(fd) {}
    FileHandle(FileHandle&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { Reset(); }

    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) {
            ::close(m_fd); // also drops the flock
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

[[noreturn]] void RaiseInUse(const std::string& path) {
    throw ELogFileError("Cannot open file \"" + path +
                        "\". The file is being used by another process");
}

// Opens the log for appending, creating it when missing, and takes its exclusive flock without
// waiting. The file may be rotated away by another process between open and flock; the handle is
// only returned once it still names `path`. A log that is a symbolic link is written through it
// only when the link is one that the program's other files would be written through.
FileHandle OpenLocked(const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        const SaveTarget target = FollowTrustedLinks(path);
        if (!target.Refused.empty()) {
            throw ELogFileError("Cannot open file \"" + path + "\". " + target.Refused);
        }
        const char* name = target.Path.c_str();
        bool creating = false;
        int fd = ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            creating = true;
            fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) {
                continue; // another writer created it a moment ago
            }
        }
        if (fd < 0) {
            int error = errno;
            throw ELogFileError(std::string(creating ? "Cannot create file \"" : "Cannot open file \"") +
                                path + "\". " + ErrnoText(error));
        }
        FileHandle file(fd);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EWOULDBLOCK) {
                RaiseInUse(path);
            }
            throw ELogFileError("Cannot open file \"" + path + "\". " + ErrnoText(error));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return file;
        }
    }
    RaiseInUse(path);
}

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            throw ELogFileError("Cannot write file \"" + path + "\". " + ErrnoText(error));
        }
        done += static_cast<std::size_t>(n);
    }
}

SharedHook<LogFolderProvider> g_provider;

std::string DefaultFolder() {
    if (const char* home = std::getenv("KELVO_HOME"); home && *home) {
        return home;
    }
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    std::string exe(buffer, static_cast<std::size_t>(n));
    std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
}

} // namespace

void WriteLogFile(const std::string& folder, const std::string& name, const std::string& text) {
    const std::string path = JoinPath(folder, name + ".log");
    const std::string olderPath = JoinPath(folder, name + "0.log");
    const std::string body = Utf8ToCp1251(text);

    std::lock_guard inProcess(LockFor(path));
    FileHandle file = OpenLocked(path);

    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        int error = errno;
        throw ELogFileError("Cannot open file \"" + path + "\". " + ErrnoText(error));
    }
    if (info.st_size > kLogRotateBytes) {
        // rename replaces the older generation in one step. When it fails (the older name is
        // taken by something that cannot be replaced, the folder is read-only) the line still
        // goes to the full log, and the next call tries again: no old line is dropped.
        if (::rename(path.c_str(), olderPath.c_str()) == 0) {
            // Keep the lock on the moved file until the fresh one is held, so that no other
            // copy of the program writes into the older generation in between.
            FileHandle fresh = OpenLocked(path);
            file = std::move(fresh);
        }
    }

    // Stamped under the lock, so that the lines of one file are in time order.
    const std::string line = FormatDateTime("ddddd hh:mm:ss.zzz : ", Now()) + body + "\r\n";
    WriteAll(file.Get(), line, path);
}

std::string LogFolder() {
    auto provider = g_provider.Get();
    return provider ? (*provider)() : DefaultFolder();
}

LogFolderProvider SetLogFolderProvider(LogFolderProvider provider) {
    return g_provider.Set(std::move(provider));
}

void WriteLog(const std::string& name, const std::string& text) {
    WriteLogFile(LogFolder(), name, text);
}
