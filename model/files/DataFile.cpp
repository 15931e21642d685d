/*
 * Reads and writes the measurement data file. SaveArchives and LoadArchives walk the tree's silo
 * bodies in order and hand each one to the archive stream functions. SaveDataFile and LoadDataFile
 * wrap that walk with opening, whole-file writing and error reporting. SaveDataFile takes the
 * model's read lock inside the write callback, so the lock is held only while bytes are produced.
 * LoadDataFile collects skipped points in one LeftOutPoints and reports them once, whether or not
 * the read completed.
 */
#include "model/files/DataFile.h"

#include "model/ProgramFolder.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"
#include "model/stream/TreeStreams.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/LeftOutPoints.h"
#include "model/tree/ModelLock.h"
#include "model/tree/SiloBinTree.h"

#include <QDir>
#include <QFile>

void SaveArchives(const SiloBinTree& tree, TypedWriter& writer) {
    for (const TSiloBin* siloBin : tree) {
        SaveArchive(*siloBin, writer);
    }
}

void LoadArchives(SiloBinTree& tree, TypedReader& reader, const ReadingRules& rules,
                  LeftOutPoints* leftOut) {
    for (TSiloBin* siloBin : tree) {
        LoadArchive(*siloBin, reader, rules, leftOut);
    }
}

QString DataFilePath(const std::string& name) {
    return QDir(ProgramFolder()).filePath(QString::fromStdString(name));
}

WholeFileSteps SaveDataFile(const SiloBinTree& tree, const QString& path) {
    return WriteWholeFile(path, [&](QIODevice& device) {
        ModelReadGuard guard;
        TypedWriter writer(device);
        SaveArchives(tree, writer);
        writer.Flush();
    });
}

DataFileRead LoadDataFile(SiloBinTree& tree, const std::string& name, const ReadingRules& rules) {
    DataFileRead result;
    // Stores and posts the error line and returns the result as it stands, so every early exit
    // carries the same line; at the read error its return value is dropped because the copy aside
    // still has to follow.
    const auto fail = [&](const std::string& message) {
        result.ErrorLine = ReadErrorLine(name, message);
        PostLog(result.ErrorLine, lkError);
        return result;
    };
    if (name.empty()) {
        return fail(kNoFileName);
    }
    const QString path = DataFilePath(name);
    QFile file(path);
    try {
        OpenForReading(file);
    } catch (const EFileError& e) {
        return fail(e.Message());
    }
    // Declared outside the try so that points counted before a read error are still reported.
    LeftOutPoints leftOut;
    const auto reportLeftOut = [&] {
        if (leftOut.Empty())
            return;
        result.LeftOutLine = "При чтении файла \"" + name +
                             "\" пропущены точки, время или значение которых не является "
                             "конечным числом: " +
                             leftOut.Summary();
        PostLog(result.LeftOutLine, lkError);
    };
    try {
        TypedReader reader(file);
        LoadArchives(tree, reader, rules, &leftOut);
    } catch (const Exception& e) {
        // The reading handle is closed first; CopyAside opens the path anew on its own.
        file.close();
        // Called before fail, so the left-out line is posted ahead of the error line.
        reportLeftOut();
        fail(e.Message());
        CopyAside(path);
        return result;
    }
    reportLeftOut();
    result.Complete = true;
    return result;
}
