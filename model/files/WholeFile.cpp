#include "model/files/WholeFile.h"

#include "model/base/Format.h"
#include "model/log/Log.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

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

} // namespace

void WriteWholeFile(const QString& path, const std::function<void(QIODevice&)>& write) {
    QSaveFile file(path);
    // Writing in place would lose the old file to a failure half-way.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        throw EFileError(Format(kCannotCreate, {Reason(file)}));
    }
    write(file); // on an exception ~QSaveFile removes the temporary file
    // A write that fails while Qt's buffer is flushed inside commit() would not stop the rename:
    // flush first, and give up on any error the file has seen.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        throw EFileError(Format(kCannotWrite, {Reason(file)}));
    }
    // Syncs the temporary file to disk and renames it over the target.
    if (!file.commit()) {
        throw EFileError(Format(kCannotWrite, {Reason(file)}));
    }
}

void WriteWholeFile(const QString& path, const QByteArray& bytes) {
    WriteWholeFile(path, [&](QIODevice& device) {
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
