#pragma once

#include "PostedLines.h"

#include "fakes/TreeFixture.h"
#include "stream/StreamTestSupport.h" // Hex, Written

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

// `count` silo bodies of one local block each, with `cables` cables of `sensors` sensors.
inline HardConfig SimpleShape(int count, int cables = 1, int sensors = 1) {
    std::vector<BlockInSiloBin> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back({std::uint8_t(i)});
    }
    return TreeShape(blocks, cables, sensors);
}

// The whole file; empty when it cannot be read.
inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool PutFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The names in a folder, sorted: a failed or cancelled write must leave no temporary file.
inline QStringList FolderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// While it lives, no file of this process may grow beyond `bytes`: a write past the limit fails
// with EFBIG, also for root, whom file modes do not stop. SIGXFSZ is ignored meanwhile, so the
// failure reaches the writer as an error instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};
