#include "model/files/WholeFile.h"

#include "model/base/Format.h"
#include "model/log/Log.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kCannotOpen = "Не удаётся открыть файл (%s)";
constexpr const char* kCannotCreate = "Не удаётся создать файл (%s)";
constexpr const char* kCannotWrite = "Не удаётся записать файл (%s)";
constexpr const char* kReadErrorLine = "При чтении файла \"%s\" ошибка: %s";
constexpr const char* kWriteErrorLine = "При записи файла \"%s\" ошибка: %s";

constexpr qint64 kCopyChunk = 1024 * 1024;

std::string Reason(const QFileDevice& file) {
    return file.errorString().toStdString();
}

// The new file gets the old one's owner and group where the system allows it (root may give it
// to anyone, an owner to a group of its own), so that a shared set-up keeps its access. The mode
// QSaveFile keeps itself.
void KeepOwner(const QString& path, int fd) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return; // a new file
    }
    SetOwnerAsAllowed(fd, st.st_uid, st.st_gid);
}

} // namespace

void SetOwnerAsAllowed(int fd, uid_t owner, gid_t group) {
    if (::fchown(fd, owner, group) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, uid_t(-1), group);
    }
}

WholeFileSteps WriteWholeFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    using Clock = std::chrono::steady_clock;
    WholeFileSteps steps;
    const Clock::time_point start = Clock::now();
    // QSaveFile would follow any link itself: it is given the file the trusted links lead to.
    const SaveTarget target = FollowTrustedLinks(QFile::encodeName(path).toStdString());
    if (!target.Refused.empty()) {
        throw EFileError(Format(kCannotWrite, {target.Refused}));
    }
    const QString finalPath = QFile::decodeName(target.Path.c_str());
    QSaveFile file(finalPath);
    // Writing in place would lose the old file to a failure half-way.
    file.setDirectWriteFallback(false);
    // The writers hand over blocks of a megabyte: a second buffer would only copy them.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw EFileError(Format(kCannotCreate, {Reason(file)}));
    }
    write(file); // on an exception ~QSaveFile removes the temporary file
    // A write that fails while Qt's buffer is flushed inside commit() would not stop the rename:
    // flush first, and give up on any error the file has seen.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        throw EFileError(Format(kCannotWrite, {Reason(file)}));
    }
    const Clock::time_point written = Clock::now();
    steps.Write = written - start;
    // The sync that commit() would make, made here so that it is timed apart; commit's own sync
    // then finds nothing left to write.
    if (::fsync(file.handle()) != 0) {
        throw EFileError(Format(kCannotWrite, {std::strerror(errno)}));
    }
    const Clock::time_point synced = Clock::now();
    steps.Sync = synced - written;
    KeepOwner(finalPath, file.handle());
    // Renames the temporary file over the target.
    if (!file.commit()) {
        throw EFileError(Format(kCannotWrite, {Reason(file)}));
    }
    SyncFolderOf(target.Path);
    steps.Rename = Clock::now() - synced;
    return steps;
}

WholeFileSteps WriteWholeFile(const QString& path, const QByteArray& bytes) {
    return WriteWholeFile(path, [&](QIODevice& device) {
        if (device.write(bytes) != bytes.size()) {
            throw EFileError(Format(kCannotWrite, {device.errorString().toStdString()}));
        }
    });
}

void OpenForReading(QFile& file) {
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFileError(Format(kCannotOpen, {Reason(file)}));
    }
}

void CopyAside(const QString& path) {
    const QString badPath = path + ".bad";
    try {
        QFile source(path);
        OpenForReading(source);
        WriteWholeFile(badPath, [&](QIODevice& target) {
            for (;;) {
                const QByteArray chunk = source.read(kCopyChunk);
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
    } catch (const Exception& e) {
        PostLog(WriteErrorLine(badPath.toStdString(), e.Message()), lkError);
    }
}

std::string ReadErrorLine(const std::string& name, const std::string& message) {
    return Format(kReadErrorLine, {name, message});
}

std::string WriteErrorLine(const std::string& name, const std::string& message) {
    return Format(kWriteErrorLine, {name, message});
}
