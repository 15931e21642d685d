#include "model/config/IniStore.h"

#include "model/base/Format.h"
#include "model/base/TrustedLinks.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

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

// What the new file keeps of the old one.
struct Keep {
    mode_t mode = kNewFileMode;
    std::optional<std::pair<uid_t, gid_t>> owner; // of a file that existed
};

// Writes `bytes` as the new content of `fileName` with `keep`'s mode and owner, through a
// temporary file renamed over it.
void ReplaceFile(const std::string& fileName, std::string_view bytes, const Keep& keep) {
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
    // The owner and group as they were, where the system allows it. Before the mode, which a
    // change of owner may clear bits of.
    if (keep.owner) {
        SetOwnerAsAllowed(fd.Get(), keep.owner->first, keep.owner->second);
    }
    if (::fchmod(fd.Get(), keep.mode) != 0) {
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
    SyncFolderOf(fileName);
}

// A file's content with edits applied.
struct Edited {
    bool existed = false;
    bool unchanged = false; // the file exists, and the edits leave it as it is
    std::string bytes;
};

Edited ReadEdited(const std::string& fileName, const IniEdits& edits) {
    Edited result;
    std::string old;
    result.existed = ReadWholeFile(fileName, old);
    IniDocument doc = IniDocument::Parse(old);
    edits.ApplyTo(doc);
    result.bytes = doc.Serialize();
    result.unchanged = result.existed && result.bytes == old;
    return result;
}

std::string Octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode));
    return text;
}

// The file holds the users' passwords: only its owner may read it. `mode` without the group's and
// others' bits, and one line when that takes some away.
mode_t PrivateMode(const std::string& fileName, mode_t mode) {
    const mode_t kept = mode & ~mode_t(077);
    if (kept != mode) {
        PostLog(Format("Файл \"%s\" могли читать другие пользователи (права %s); он хранит "
                       "пароли пользователей, и права заменены на %s",
                       {fileName, Octal(mode), Octal(kept)}),
                lkError);
    }
    return kept;
}

// An unchanged file that others may read still loses their rights; a failure leaves it as it is.
void KeepPrivate(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || (st.st_mode & 077) == 0) {
        return;
    }
    const mode_t kept = PrivateMode(fileName, st.st_mode & 07777);
    if (::chmod(fileName.c_str(), kept) != 0) {
        PostLog("Права файла \"" + fileName + "\" не изменены: " + SystemMessage(errno), lkError);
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
    const SaveTarget followed = FollowTrustedLinks(fileName);
    if (!followed.Refused.empty()) {
        throw EConfigError("Файл \"" + fileName + "\" не записан: " + followed.Refused);
    }
    const std::string& target = followed.Path;
    const std::string lockName = target + ".lock";
    // Not through a link either: one planted there would have the file it names created.
    Fd lock(::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kNewFileMode));
    if (lock.Get() < 0) {
        // Most saves change nothing, and an unchanged file in a read-only folder is neither
        // locked nor written: there the lock's open fails, and the file is compared without it.
        const int error = errno;
        if (ReadEdited(target, edits).unchanged) {
            KeepPrivate(target);
            return;
        }
        WriteFailed(target, "блокировка " + lockName, error);
    }
    while (::flock(lock.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            WriteFailed(target, "блокировка " + lockName, errno);
        }
    }

    const Edited edited = ReadEdited(target, edits);
    if (edited.unchanged) {
        KeepPrivate(target);
        return;
    }
    Keep keep;
    if (edited.existed) {
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0) {
            WriteFailed(target, "права", errno);
        }
        keep.mode = PrivateMode(target, st.st_mode & 07777);
        keep.owner = std::pair(st.st_uid, st.st_gid);
    }
    ReplaceFile(target, edited.bytes, keep);
}
