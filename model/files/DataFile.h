#pragma once

#include "model/files/WholeFile.h"

#include <QString>

#include <string>

class LeftOutPoints;
class SiloBinTree;
class TypedReader;
class TypedWriter;
struct ReadingRules;

// A measurement data file (".dat"): every sensor's archive points, as a value stream without
// signature, version, trailer or count of silo bodies:
//   per silo body of the tree, silo body 1 first   its archive stream (TreeStreams.h)
// A reader takes one archive stream per silo body configured when it reads; stored silo bodies
// beyond those are not read at all. Only the archive points are kept; the averaged points are
// rebuilt from them.
//
// The main window's commands reach these through DataFileCommands.h.

// The message of a data-file command given no file name.
inline constexpr const char* kNoFileName = "Не задано имя файла";

// The framing over a writer and a reader. A sensor the stream covers loses its previous points
// and takes the stream's, sorted and averaged over rules.AvgPeriod; a sensor the stream does not
// reach keeps what it held. A damaged or short stream raises EReadError where it ends. Points
// whose time or value is not a finite number are left out (counted in `leftOut` when given).
void SaveArchives(const SiloBinTree& tree, TypedWriter& writer);
void LoadArchives(SiloBinTree& tree, TypedReader& reader, const ReadingRules& rules,
                  LeftOutPoints* leftOut = nullptr);

// Where the data-file name `name` (UTF-8) points: a relative name resolves against the program
// folder, never against the working directory.
QString DataFilePath(const std::string& name);

// Writes the data file whole (WholeFile.h): on failure the previous file stays, byte for byte,
// and EFileError or EWriteError is raised.
// The model stays read-locked while the file is written, so the write may run on a worker while
// the main thread keeps painting.
WholeFileSteps SaveDataFile(const SiloBinTree& tree, const QString& path);

struct DataFileRead {
    bool Complete = false;   // every configured silo body was read: the measurements are saved
    std::string ErrorLine;   // the line posted when not, else empty
    std::string LeftOutLine; // the line posted for points left out, else empty
};

// `LoadDataFile`, the file part: reads the data file `name` into the tree. When it does not read
// completely (an empty name, a file that cannot be opened, damaged or short content) it posts
//   При чтении файла "<name>" ошибка: <message>
// (kind 4; the name as given, the reader's "Stream read error" or "Invalid property value" for
// damaged content); the points already read stay and the sensors not yet reached keep theirs. A
// file that opened but was damaged is copied to "<file>.bad" first, before the next save can
// overwrite it with what was read of it.
// Points whose time or value is not a finite number are left out, the rest of the file is read
// as usual, and one error line (kind 4) counts them, read completely or not:
//   При чтении файла "<name>" пропущены точки, время или значение которых не является конечным
//   числом: <n> (силкорпус 1 термоподвеска 2:3 датчик №4 - <n1>, ...)
DataFileRead LoadDataFile(SiloBinTree& tree, const std::string& name, const ReadingRules& rules);
