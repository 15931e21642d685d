#pragma once

#include "model/Parameters.h"

#include <QByteArray>
#include <QString>

class SiloBinTree;
class TypedReader;
class TypedWriter;

// "SiloBins.ini": the cables' silo numbers and every sensor's calibration, kept in the program
// folder. Despite its name it is a binary value stream without signature, version or trailer:
//   integer             the number of silo bodies written
//   per silo body       its coefficient stream (model/stream/TreeStreams.h), silo body 1 first
// Values are matched to silo bodies, cables and sensors by position alone, so after a change of
// topology they land on whatever now stands at the same place.
//
// The main window keeps one SiloBinTree and calls, on the main thread:
//   start-up and a new hardware configuration  RebuildSiloBins(tree, hard, SiloBinsPath())
//   its destruction                           FreeSiloBins(tree, SiloBinsPath())
// No poll, export or import may run meanwhile: every cable and sensor is freed and built anew.

// The file in the program folder (KELVO_HOME in tests).
QString SiloBinsPath();

// The framing over a writer and a reader. Stored silo bodies beyond the tree's are read into a
// scratch silo body laid out as silo body 1 and dropped; the tree's silo bodies beyond the stored
// ones keep their values. A damaged or short stream raises EReadError where it ends; what was
// read before stays.
void SaveSiloBins(const SiloBinTree& tree, TypedWriter& writer);
void LoadSiloBins(SiloBinTree& tree, TypedReader& reader);

// The file's bytes for the tree as it stands (EWriteError for a value the encoding cannot carry).
QByteArray SiloBinsBytes(const SiloBinTree& tree);

// `SaveSiloBinsFile`: writes the file whole (WholeFile.h); on failure the previous file stays,
// byte for byte, and EFileError or EWriteError is raised.
void SaveSiloBinsFile(const SiloBinTree& tree, const QString& path);

// `LoadSiloBinsFile`: reads the file into the tree. A missing file is passed over silently (the
// first start; the values from construction stay). A file that exists but does not read
// completely keeps what was read before the error, posts the line
//   При чтении файла "<path>" ошибка: <message>
// (kind 4) and is copied to "<path>.bad" (or another free name, CopyAside) before anything can
// overwrite it. When no copy can be made, the file itself is kept: no FreeSiloBins of this run
// replaces it. True when the file was read completely.
bool LoadSiloBinsFile(SiloBinTree& tree, const QString& path);

// `CreateSiloBins`: builds one silo body per silo body of `hard` (cables without silo numbers,
// neutral calibration), then reads the calibration: from `unwritten` when it holds a copy that
// could not be written to the file (FreeSiloBins), else from the file at `path`.
void CreateSiloBins(SiloBinTree& tree, HardConfig hard, const QString& path,
                    const QByteArray& unwritten = {});

// What FreeSiloBins leaves for the rebuild: the calibration bytes when they could not be written
// to the file, else nothing.
struct FreedSiloBins {
    QByteArray Unwritten;
};

// `FreeSiloBins`: when the tree holds a silo body, writes the calibration to memory and from
// there to the file; a failed write is posted as
//   При записи файла "<path>" ошибка: <message>
// (kind 4) and leaves the previous file as it was. A damaged file of which no copy was kept is not
// written, and a line says so. Then frees every silo body, whatever the write did.
FreedSiloBins FreeSiloBins(SiloBinTree& tree, const QString& path);

// A change of topology, the model part of the main window's ApplyHardConfig: FreeSiloBins, then
// CreateSiloBins for `hard`. When the file could not be written the new silo bodies take the
// calibration from the memory copy, so they never get an older file's values. With an empty
// tree (start-up) nothing is written and the file is read.
void RebuildSiloBins(SiloBinTree& tree, HardConfig hard, const QString& path);
