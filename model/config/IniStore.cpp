#include "model/config/IniStore.h"

#include "model/base/FileLock.h"
#include "model/base/Format.h"
#include "model/base/TrustedLinks.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"

#include <cerrno>
#include <chrono>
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

// Another copy of the program holds the lock for one save, a few milliseconds. A holder that
// keeps it longer is hung or a stranger's: the save gives up, so that a close the system asked
// for still writes its other files and ends.
constexpr std::chrono::milliseconds kLockWait{3000};
constexpr std::chrono::milliseconds kLockRetry{20};
constexpr const char* kLockHeld =
    "Файл \"%s\" не записан: файл блокировки \"%s\" занят дольше %d с%s";

std::string SystemMessage(int error) {
    return std::strerror(error);
}

[[noreturn]] void WriteFailed(const std::string& fileName, std::string_view step, int error) {
    throw EConfigError("Файл \"" + fileName + "\" не записан (" + std::string(step) +
                       "): " + SystemMessage(error));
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

// What the new file keeps of the old one.
struct Keep {
    mode_t mode = kNewFileMode;
    std::optional<std::pair<uid_t, gid_t>> owner; // of a file that existed
};

// Writes `bytes` as the new content of `target` with `keep`'s mode and owner, through a
// temporary file renamed over it.
void ReplaceFile(const SaveTarget& target, std::string_view bytes, const Keep& keep) {
    const std::string& fileName = target.Path;
    ReplacingFile file(target, kNewFileMode);
    if (file.Fd() < 0) {
        WriteFailed(fileName, "временный файл", file.Error());
    }
    const auto fail = [&](std::string_view step) { WriteFailed(fileName, step, errno); };
    // The owner and group as they were, where the system allows it. Before the mode, which a
    // change of owner may clear bits of.
    if (keep.owner) {
        SetOwnerAsAllowed(file.Fd(), keep.owner->first, keep.owner->second);
    }
    if (::fchmod(file.Fd(), keep.mode) != 0) {
        fail("права");
    }
    if (!WriteAll(file.Fd(), bytes)) {
        fail("запись");
    }
    if (::fsync(file.Fd()) != 0) {
        fail("запись на диск");
    }
    if (const int error = file.Commit(); error != 0) {
        WriteFailed(fileName, "замена", error);
    }
}

// Reads a whole file, `name` in `folder`; false when it does not exist.
bool ReadWholeFileAt(int folder, const std::string& name, const std::string& shown,
                     std::string& bytes) {
    bytes.clear();
    // A name that a save's walk found is never a link (one put there since is refused); the
    // loader's own name is read through links, which changes nothing.
    const int follow = folder == AT_FDCWD ? 0 : O_NOFOLLOW;
    const OpenedFile file = OpenRegularFile(folder, name, shown, O_RDONLY | follow);
    if (!file.Ok()) {
        if (file.Error == ENOENT) {
            return false;
        }
        throw EConfigError("Файл \"" + shown + "\" не прочитан: " +
                           (file.Refused.empty() ? SystemMessage(file.Error) : file.Refused));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EConfigError("Файл \"" + shown + "\" не прочитан: " + SystemMessage(errno));
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, size_t(n));
    }
}

// A file's content with edits applied.
struct Edited {
    bool existed = false;
    bool unchanged = false; // the file exists, and the edits leave it as it is
    std::string bytes;
};

Edited ReadEdited(const SaveTarget& target, const IniEdits& edits) {
    Edited result;
    std::string old;
    result.existed = ReadWholeFileAt(target.Folder.Get(), target.Name, target.Path, old);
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
void KeepPrivate(const SaveTarget& target) {
    const OpenedFile file =
        OpenRegularFile(target.Folder.Get(), target.Name, target.Path, O_RDONLY | O_NOFOLLOW);
    struct stat st {};
    if (!file.Ok() || ::fstat(file.Fd.Get(), &st) != 0 || (st.st_mode & 077) == 0) {
        return;
    }
    const mode_t kept = PrivateMode(target.Path, st.st_mode & 07777);
    if (::fchmod(file.Fd.Get(), kept) != 0) {
        PostLog("Права файла \"" + target.Path + "\" не изменены: " + SystemMessage(errno),
                lkError);
    }
}

} // namespace

bool ReadWholeFile(const std::string& fileName, std::string& bytes) {
    return ReadWholeFileAt(AT_FDCWD, fileName, fileName, bytes);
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
    if (followed.Error != 0) {
        WriteFailed(fileName, "путь", followed.Error);
    }
    const std::string& target = followed.Path;
    const std::string lockName = target + ".lock";
    // Not through a link either: one planted there would have the file it names created.
    const OpenedFile lock = OpenRegularFile(followed.Folder.Get(), followed.Name + ".lock",
                                            lockName, O_RDWR | O_CREAT | O_NOFOLLOW, kNewFileMode);
    if (!lock.Refused.empty()) {
        throw EConfigError("Файл \"" + target + "\" не записан: " + lock.Refused);
    }
    if (!lock.Ok()) {
        // Most saves change nothing, and an unchanged file in a read-only folder is neither
        // locked nor written: there the lock's open fails, and the file is compared without it.
        if (ReadEdited(followed, edits).unchanged) {
            KeepPrivate(followed);
            return;
        }
        WriteFailed(target, "блокировка " + lockName, lock.Error);
    }
    if (const int error = LockWithin(lock.Fd.Get(), kLockWait, kLockRetry); error != 0) {
        if (error != EWOULDBLOCK) {
            WriteFailed(target, "блокировка " + lockName, error);
        }
        const std::string holder = LockHolder(lock.Fd.Get());
        throw EConfigError(Format(kLockHeld, {target, lockName, kLockWait.count() / 1000,
                                              holder.empty() ? std::string() : ", " + holder}));
    }

    const Edited edited = ReadEdited(followed, edits);
    if (edited.unchanged) {
        KeepPrivate(followed);
        return;
    }
    Keep keep;
    if (edited.existed) {
        struct stat st {};
        if (::fstatat(followed.Folder.Get(), followed.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
            0) {
            WriteFailed(target, "права", errno);
        }
        keep.mode = PrivateMode(target, st.st_mode & 07777);
        keep.owner = std::pair(st.st_uid, st.st_gid);
    }
    ReplaceFile(followed, edited.bytes, keep);
}
