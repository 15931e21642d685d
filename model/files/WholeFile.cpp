/*
 * Writes files whole through a ReplacingFile: the new content is written, synced and given its
 * owner and mode before Commit puts it in place of the target. It also opens files for reading
 * through the regular-file checks. CopyAside keeps a damaged file by copying it with the same
 * whole-file write. The format strings here are shared by the exceptions and by the read-error and
 * write-error lines. WriteWholeFile times its write, sync and commit phases on a steady clock.
 */
#include "model/files/WholeFile.h"

#include "model/base/Format.h"
#include "model/log/Log.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kCannotOpen = "Не удаётся открыть файл (%s)";
constexpr const char* kCannotCreate = "Не удаётся создать файл (%s)";
constexpr const char* kCannotWrite = "Не удаётся записать файл (%s)";
constexpr const char* kReadErrorLine = "При чтении файла \"%s\" ошибка: %s";
constexpr const char* kWriteErrorLine = "При записи файла \"%s\" ошибка: %s";

constexpr qint64 kCopyChunk = 1024 * 1024;

constexpr const char* kKeptAside = "Копия повреждённого файла \"%s\" сохранена в файле \"%s\"";

// Reason uses Qt's error text for a file, while SystemReason turns an errno value into text with
// strerror.
std::string Reason(const QFileDevice& file) {
    return file.errorString().toStdString();
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

} // namespace

void SetOwnerAsAllowed(int fd, uid_t owner, gid_t group) {
    // If setting both owner and group fails, as it does when a process may not give a file away,
    // the retry sets the group alone (uid -1 leaves the owner unchanged). A failed retry is
    // ignored, and the file keeps the writer's owner.
    if (::fchown(fd, owner, group) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), group);
    }
}

WholeFileSteps WriteWholeFile(const QString& path, const std::function<void(QIODevice&)>& write,
                              std::optional<mode_t> mode) {
    using Clock = std::chrono::steady_clock;
    WholeFileSteps steps;
    const Clock::time_point start = Clock::now();
    const SaveTarget target = FollowTrustedLinks(QFile::encodeName(path).toStdString());
    // Refused carries a reason text and Error an errno value; either one ends the write before any
    // file is created.
    if (!target.Refused.empty()) {
        throw EFileError(Format(kCannotWrite, {target.Refused}));
    }
    if (target.Error != 0) {
        throw EFileError(Format(kCannotCreate, {SystemReason(target.Error)}));
    }
    struct stat old {};
    // AT_SYMLINK_NOFOLLOW makes the stat describe the final name itself, so an existing directory
    // or device there is refused rather than replaced.
    const bool existed =
        ::fstatat(target.Folder.Get(), target.Name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        throw EFileError(Format(kCannotWrite, {NotRegularFile(target.Path, old.st_mode)}));
    }
    ReplacingFile file(target, mode.value_or(0666));
    if (file.Fd() < 0) {
        throw EFileError(Format(kCannotCreate, {SystemReason(file.Error())}));
    }
    {
        // Unbuffered: the writers hand over blocks of a megabyte, a second buffer would only copy
        // them.
        QFile device;
        // DontCloseHandle, because ReplacingFile keeps the descriptor; fsync, fchmod and Commit
        // still use it after this QFile is gone.
        if (!device.open(file.Fd(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                         QFileDevice::DontCloseHandle)) {
            throw EFileError(Format(kCannotCreate, {Reason(device)}));
        }
        write(device); // on an exception ~ReplacingFile removes the temporary file
        // Catches a write failure that the callback recorded on the device without throwing.
        if (device.error() != QFileDevice::NoError) {
            throw EFileError(Format(kCannotWrite, {Reason(device)}));
        }
    }
    const Clock::time_point written = Clock::now();
    steps.Write = written - start;
    // Synced before Commit so that the content is on disk before it takes the target's name.
    if (::fsync(file.Fd()) != 0) {
        throw EFileError(Format(kCannotWrite, {SystemReason(errno)}));
    }
    const Clock::time_point synced = Clock::now();
    steps.Sync = synced - written;
    // The owner before the mode, which a change of owner may clear bits of.
    if (existed) {
        SetOwnerAsAllowed(file.Fd(), old.st_uid, old.st_gid);
    }
    // An explicit mode wins; otherwise a replaced file keeps its old permission bits (0640 stays
    // 0640), and a new file keeps the mode it was created with.
    if ((mode || existed) && ::fchmod(file.Fd(), mode.value_or(old.st_mode & 07777)) != 0) {
        throw EFileError(Format(kCannotWrite, {SystemReason(errno)}));
    }
    if (const int error = file.Commit(); error != 0) {
        throw EFileError(Format(kCannotWrite, {SystemReason(error)}));
    }
    // Measured from the sync, so this span also includes the owner and mode changes.
    steps.Rename = Clock::now() - synced;
    return steps;
}

WholeFileSteps WriteWholeFile(const QString& path, const QByteArray& bytes) {
    return WriteWholeFile(path, [&](QIODevice& device) {
        // A short write counts as a failure, just like an error.
        if (device.write(bytes) != bytes.size()) {
            throw EFileError(Format(kCannotWrite, {device.errorString().toStdString()}));
        }
    });
}

void OpenForReading(QFile& file) {
    const QByteArray name = QFile::encodeName(file.fileName());
    OpenedFile opened = OpenRegularFile(AT_FDCWD, name.toStdString(), name.toStdString(), O_RDONLY);
    // When both are present, the refusal text is preferred over errno as the reason.
    if (!opened.Ok()) {
        throw EFileError(Format(
            kCannotOpen, {opened.Refused.empty() ? SystemReason(opened.Error) : opened.Refused}));
    }
    if (!file.open(opened.Fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        throw EFileError(Format(kCannotOpen, {Reason(file)}));
    }
    // Reached only after QFile took the descriptor with AutoCloseHandle; if open fails, the
    // descriptor stays with opened.
    opened.Fd.Release(); // the file closes it now
}

QString FreeFileName(const QString& base, const QString& extension, int first) {
    for (int i = first;; ++i) {
        // With i = 1 or less the name is the plain base plus extension; from 2 on it is "base
        // (2).bad", "base (3).bad" and so on.
        const QString name =
            i <= 1 ? base + extension : base + QStringLiteral(" (%1)").arg(i) + extension;
        struct stat st {};
        // lstat, so a dangling link counts as a taken name; only ENOENT frees a name, and any
        // other error passes it over.
        if (::lstat(QFile::encodeName(name).constData(), &st) != 0 && errno == ENOENT) {
            return name;
        }
    }
}

namespace {

// Copies the file open as `source` whole to `copyPath`; a failure is posted as an error line.
bool CopyTo(QFile& source, const QString& copyPath) {
    try {
        // Rewound because the second attempt in CopyAside reuses a source that the first attempt
        // may have read partway.
        if (!source.seek(0)) {
            throw EFileError(Format(kCannotOpen, {Reason(source)}));
        }
        WriteWholeFile(copyPath, [&](QIODevice& target) {
            for (;;) {
                const QByteArray chunk = source.read(kCopyChunk);
                // An empty chunk means either the end or a read error; source.error() tells which.
                if (chunk.isEmpty()) {
                    if (source.error() != QFileDevice::NoError) {
                        throw EFileError(Format(kCannotOpen, {Reason(source)}));
                    }
                    break;
                }
                if (target.write(chunk) != chunk.size()) {
                    throw EFileError(Format(kCannotWrite, {target.errorString().toStdString()}));
                }
            }
        });
        return true;
    } catch (const Exception& e) {
        PostLog(WriteErrorLine(copyPath.toStdString(), e.Message()), lkError);
        return false;
    }
}

} // namespace

bool CopyAside(const QString& path) {
    QFile source(path);
    try {
        OpenForReading(source);
    } catch (const Exception& e) {
        // The line names the ".bad" target even though the source was the file that failed to
        // open.
        PostLog(WriteErrorLine(path.toStdString() + ".bad", e.Message()), lkError);
        return false;
    }
    if (CopyTo(source, path + ".bad")) {
        return true;
    }
    // The usual name is taken by what cannot be replaced: one that nothing takes yet.
    const QString other = FreeFileName(path, ".bad", 2);
    if (!CopyTo(source, other)) {
        return false;
    }
    // Posted so that the user learns which unusual name holds the copy.
    PostLog(Format(kKeptAside, {path.toStdString(), other.toStdString()}), lkError);
    return true;
}

std::string ReadErrorLine(const std::string& name, const std::string& message) {
    return Format(kReadErrorLine, {name, message});
}

std::string WriteErrorLine(const std::string& name, const std::string& message) {
    return Format(kWriteErrorLine, {name, message});
}
