/*
 * Stores the cables' silo numbers and calibration in SiloBins.ini and carries them across a
 * rebuild of the tree. FreeSiloBins first serialises the tree to memory, then writes those bytes
 * to the file, and keeps them when the write fails or is withheld. CreateSiloBins then rebuilds
 * the tree and reads either those bytes or the file. A process-wide set guarded by a mutex records
 * files that failed to read and could not be copied aside, and FreeSiloBins does not overwrite
 * those for the rest of the run. Reading and writing share the framing in LoadSiloBins and
 * SaveSiloBins.
 */
#include "model/files/SiloBinsFile.h"

#include "model/ProgramFolder.h"
#include "model/base/Format.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/SiloBinTree.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace {

constexpr const char* kFileName = "SiloBins.ini";

// Reads the framing from `device`; on an error posts the read-error line naming `path` and
// returns false.
bool ReadFrom(SiloBinTree& tree, QIODevice& device, const QString& path) {
    try {
        TypedReader reader(device);
        LoadSiloBins(tree, reader);
        return true;
    } catch (const Exception& e) {
        PostLog(ReadErrorLine(path.toStdString(), e.Message()), lkError);
        return false;
    }
}

// The files that were found damaged and of which no copy could be kept: each stays as it is, so
// that the damaged values are not lost, until the program ends.
class DamagedFiles {
public:
    void Add(const QString& path) {
        std::lock_guard guard(m_mutex);
        m_paths.insert(path);
    }
    bool Contains(const QString& path) {
        std::lock_guard guard(m_mutex);
        return m_paths.count(path) != 0;
    }

private:
    std::mutex m_mutex;
    std::set<QString> m_paths;
};

DamagedFiles& Damaged() {
    static DamagedFiles files;
    return files;
}

constexpr const char* kDamagedKept = "Файл \"%s\" не записан: он прочитан с ошибкой, копию его "
                                     "сохранить не удалось, и он оставлен как есть";

} // namespace

QString SiloBinsPath() {
    return QDir(ProgramFolder()).filePath(kFileName);
}

void SaveSiloBins(const SiloBinTree& tree, TypedWriter& writer) {
    writer.WriteInteger(tree.Count());
    for (const TSiloBin* siloBin : tree) {
        SaveCoeffs(*siloBin, writer);
    }
}

void LoadSiloBins(SiloBinTree& tree, TypedReader& reader) {
    const int stored = reader.ReadInteger();
    // Created only when the stream holds more silo bodies than the tree, and reused for each
    // surplus one. For example, with 3 stored and 2 in the tree, bodies 0 and 1 load into the tree
    // and body 2 is read into the scratch body and discarded.
    std::unique_ptr<TSiloBin> scratch;
    for (int i = 0; i < stored; ++i) {
        if (i < tree.Count()) {
            LoadCoeffs(tree.GetSiloBin(i), reader);
            continue;
        }
        // With an empty tree the surplus values are left unread in the stream.
        if (tree.Count() == 0) {
            return; // no silo body to lay a scratch one out like; nothing would be kept anyway
        }
        if (!scratch) {
            scratch = std::make_unique<TSiloBin>(1, tree.Hard());
        }
        LoadCoeffs(*scratch, reader);
    }
}

QByteArray SiloBinsBytes(const SiloBinTree& tree) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TypedWriter writer(buffer);
    SaveSiloBins(tree, writer);
    // Flushed before returning so that values still held by the writer reach the byte array.
    writer.Flush();
    return bytes;
}

void SaveSiloBinsFile(const SiloBinTree& tree, const QString& path) {
    WriteWholeFile(path, SiloBinsBytes(tree));
}

bool LoadSiloBinsFile(SiloBinTree& tree, const QString& path) {
    QFile file(path);
    // Checked first so that a missing file posts no error line.
    if (!file.exists()) {
        return false;
    }
    try {
        OpenForReading(file);
    } catch (const EFileError& e) {
        PostLog(ReadErrorLine(path.toStdString(), e.Message()), lkError);
        return false;
    }
    if (ReadFrom(tree, file, path)) {
        return true;
    }
    // The reading handle is closed before CopyAside, which opens the path itself.
    file.close();
    // Only a file that could not be copied joins the damaged set; a file with a copy may be
    // overwritten later.
    if (!CopyAside(path)) {
        Damaged().Add(path);
    }
    return false;
}

void CreateSiloBins(SiloBinTree& tree, HardConfig hard, const QString& path,
                    const QByteArray& unwritten) {
    tree.Rebuild(std::move(hard));
    if (unwritten.isEmpty()) {
        LoadSiloBinsFile(tree, path);
        return;
    }
    // QBuffer takes a modifiable array, hence the copy of the const argument.
    QByteArray copy = unwritten;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // The result is unused: ReadFrom has already posted the error, and there is no file to copy
    // aside.
    ReadFrom(tree, buffer, path);
}

FreedSiloBins FreeSiloBins(SiloBinTree& tree, const QString& path) {
    FreedSiloBins freed;
    // With an empty tree (start-up) nothing is written, so the file on disk stays as it is.
    if (tree.Count() > 0) {
        try {
            // Built before the write so that the bytes survive in Unwritten when the write fails
            // or is withheld; they are cleared only after a successful write.
            freed.Unwritten = SiloBinsBytes(tree);
            if (Damaged().Contains(path)) {
                // Unwritten keeps the bytes here, so the rebuild takes the calibration from memory
                // rather than from the damaged file.
                PostLog(Format(kDamagedKept, {path.toStdString()}), lkError);
            } else {
                WriteWholeFile(path, freed.Unwritten);
                freed.Unwritten.clear();
            }
        } catch (const Exception& e) {
            // If SiloBinsBytes itself threw, Unwritten stays empty and the rebuild reads the file
            // instead.
            PostLog(WriteErrorLine(path.toStdString(), e.Message()), lkError);
        }
    }
    // Runs whatever the write did, so the tree is always emptied before CreateSiloBins builds it
    // anew.
    tree.Rebuild(HardConfig{});
    return freed;
}

void RebuildSiloBins(SiloBinTree& tree, HardConfig hard, const QString& path) {
    const FreedSiloBins freed = FreeSiloBins(tree, path);
    CreateSiloBins(tree, std::move(hard), path, freed.Unwritten);
}
