#include "model/config/IniStore.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNewFileMode = 0600;

std::string SystemMessage(int error) {
    return std::strerror(error);
}

[[noreturn]] void WriteFailed(const std::string& fileName, std::string_view step, int error) {
    throw EConfigError("Файл \"" + fileName + "\" не записан (" + std::string(step) +
                       "): " + SystemMessage(error));
}

// A file descriptor closed on every way out.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    // Closes now, reporting the result (a delayed write error shows here).
    int Close() {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

std::string FolderOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : fileName.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Writes `bytes` as the new content of `fileName` with `mode`, through a temporary file renamed
// over it.
void ReplaceFile(const std::string& fileName, std::string_view bytes, mode_t mode) {
    std::string temp = fileName + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        WriteFailed(fileName, "временный файл", errno);
    }
    auto fail = [&](std::string_view step) {
        const int error = errno;
        ::unlink(temp.c_str());
        WriteFailed(fileName, step, error);
    };
    if (::fchmod(fd.Get(), mode) != 0) {
        fail("права");
    }
    if (!WriteAll(fd.Get(), bytes)) {
        fail("запись");
    }
    if (::fsync(fd.Get()) != 0) {
        fail("запись на диск");
    }
    if (fd.Close() != 0) {
        fail("закрытие");
    }
    if (::rename(temp.c_str(), fileName.c_str()) != 0) {
        fail("замена");
    }
    // The rename itself reaches the disk with the folder. The file is already in place, so a
    // folder that cannot be synced is not an error of the save.
    Fd folder(::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0) {
        ::fsync(folder.Get());
    }
}

} // namespace

bool ReadWholeFile(const std::string& fileName, std::string& bytes) {
    bytes.clear();
    Fd fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            return false;
        }
        throw EConfigError("Файл \"" + fileName + "\" не прочитан: " + SystemMessage(errno));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EConfigError("Файл \"" + fileName + "\" не прочитан: " + SystemMessage(errno));
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, size_t(n));
    }
}

IniDocument LoadIniFile(const std::string& fileName) {
    std::string bytes;
    ReadWholeFile(fileName, bytes);
    return IniDocument::Parse(bytes);
}

void SaveIniFile(const std::string& fileName, const IniEdits& edits) {
    const std::string lockName = fileName + ".lock";
    Fd lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode));
    if (lock.Get() < 0) {
        WriteFailed(fileName, "блокировка " + lockName, errno);
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            WriteFailed(fileName, "блокировка " + lockName, errno);
        }
    }

    std::string old;
    mode_t mode = kNewFileMode;
    const bool existed = ReadWholeFile(fileName, old);
    if (existed) {
        struct stat st {};
        if (::stat(fileName.c_str(), &st) != 0) {
            WriteFailed(fileName, "права", errno);
        }
        mode = st.st_mode & 07777;
    }
    IniDocument doc = IniDocument::Parse(old);
    edits.ApplyTo(doc);
    const std::string bytes = doc.Serialize();
    if (existed && bytes == old) {
        return;
    }
    ReplaceFile(fileName, bytes, mode);
}
