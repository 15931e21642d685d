#include "model/log/LogFile.h"

#include "model/base/SharedHook.h"

#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"
#include "model/base/Format.h"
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

constexpr const char* kCannotOpen = "Не удаётся открыть файл \"%s\": %s";
constexpr const char* kCannotCreate = "Не удаётся создать файл \"%s\": %s";
constexpr const char* kCannotWrite = "Не удаётся записать файл \"%s\": %s";
constexpr const char* kInUse = "Файл \"%s\" занят другим процессом";

[[noreturn]] void Raise(const char* pattern, const std::string& path, const std::string& reason) {
    throw ELogFileError(Format(pattern, {path, reason}));
}

[[noreturn]] void RaiseInUse(const std::string& path) {
    throw ELogFileError(Format(kInUse, {path}));
}

// A log's file in the folder that a walk by the writers' link rule found.
struct LogTarget {
    SaveTarget Where;
    UniqueFd File;
};

// Opens the log for appending, creating it when missing, and takes its exclusive flock without
// waiting. The file may be rotated away by another process between open and flock; the handle is
// only returned once it still names `path`. A log that is a symbolic link, or lies in a folder
// reached through one, is written only when the links are ones that the program's other files
// would be written through; a log that is no regular file (a FIFO would hold the open up for
// ever) is refused.
LogTarget OpenLocked(const std::string& path) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        LogTarget log{FollowTrustedLinks(path), {}};
        const SaveTarget& where = log.Where;
        if (!where.Refused.empty()) {
            Raise(kCannotOpen, path, where.Refused);
        }
        if (where.Error != 0) {
            Raise(kCannotCreate, path, ErrnoText(where.Error));
        }
        const int folder = where.Folder.Get();
        bool creating = false;
        OpenedFile opened =
            OpenRegularFile(folder, where.Name, path, O_WRONLY | O_APPEND | O_NOFOLLOW);
        if (!opened.Ok() && opened.Error == ENOENT) {
            creating = true;
            opened = OpenRegularFile(folder, where.Name, path,
                                     O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            if (!opened.Ok() && opened.Error == EEXIST) {
                continue; // another writer created it a moment ago
            }
        }
        if (!opened.Ok()) {
            Raise(creating ? kCannotCreate : kCannotOpen, path,
                  opened.Refused.empty() ? ErrnoText(opened.Error) : opened.Refused);
        }
        log.File = std::move(opened.Fd);
        const int fd = log.File.Get();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            if (error == EINTR) {
                continue;
            }
            if (error == EWOULDBLOCK) {
                RaiseInUse(path);
            }
            Raise(kCannotOpen, path, ErrnoText(error));
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 &&
            ::fstatat(folder, where.Name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return log;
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
            Raise(kCannotWrite, path, ErrnoText(errno));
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
    const std::string body = Utf8ToCp1251(text);

    std::lock_guard inProcess(LockFor(path));
    LogTarget log = OpenLocked(path);

    struct stat info {};
    if (::fstat(log.File.Get(), &info) != 0) {
        Raise(kCannotOpen, path, ErrnoText(errno));
    }
    if (info.st_size > kLogRotateBytes) {
        // The older generation is "<name>0.log" beside the file written. rename replaces it in
        // one step. When that fails (the older name is taken by something that cannot be
        // replaced, the folder is read-only) the line still goes to the full log, and the next
        // call tries again: no old line is dropped.
        const int where = log.Where.Folder.Get();
        const std::string older = name + "0.log";
        if (::renameat(where, log.Where.Name.c_str(), where, older.c_str()) == 0) {
            // Keep the lock on the moved file until the fresh one is held, so that no other
            // copy of the program writes into the older generation in between.
            LogTarget fresh = OpenLocked(path);
            log = std::move(fresh);
        }
    }

    // Stamped under the lock, so that the lines of one file are in time order.
    const std::string line = FormatDateTime("ddddd hh:mm:ss.zzz : ", Now()) + body + "\r\n";
    WriteAll(log.File.Get(), line, path);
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
