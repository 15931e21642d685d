#pragma once

#include "model/base/DateTime.h"
#include "model/files/DataFile.h"

#include <functional>
#include <optional>
#include <string>

class SiloBinTree;
struct Parameters;

// The main window's data-file and archive commands without the window: the unsaved mark
// `Modified` and the rules that set and clear it. The window owns one beside its tree and its
// settings record (the global Params) and keeps only its dialogs and views:
//
//   LoadDataFile (start-up)  show Params.DataFile in the data-file panel; Load(); select the
//                            cable grid's current cell again
//   acOpenDAT                when Modified(), ask Yes/No/Cancel: Cancel ends the command, Yes
//                            runs Save() and ends it when nothing was written; then the open
//                            dialog; for a chosen name: Open(name), the panel shows the new
//                            Params.DataFile, select the current cell again
//   acSaveDAT                (also the close query) when Save().Export, run acExport
//   acSaveAsDAT              the save dialog; for a chosen name, when SaveAs(name).Export, run
//                            acExport; the panel keeps showing Params.DataFile
//   acSaveDATUpdate          enabled = CanSave()
//   acClearRetro             ClearRetro(); empty the poll-time list; select the current cell again
//   acDelTM                  DelTM(time of the first selected poll-time entry, if any);
//                            RefreshSelection
//   a poll, an import        SetModified()
//
// Main thread only; no poll, export or import runs meanwhile (each holds a modal window).
class DataFileCommands {
public:
    // Both outlive this object.
    DataFileCommands(SiloBinTree& tree, Parameters& params);

    // Set when the measurements in memory change; cleared only by a complete read of a data file
    // and by a successful write. The close query saves while it is set.
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }

    // "Сохранить" is enabled exactly while a data-file name is set.
    bool CanSave() const;

    // Reads Params.DataFile (LoadDataFile in DataFile.h: a failure posts its line and keeps the
    // points read so far) and clears Modified only when the file was read completely: a missing,
    // short or damaged file, or an empty name, leaves the measurements held only in memory
    // marked unsaved.
    DataFileRead Load();
    // Makes `name` the data file (Params.DataFile, also when it cannot be read: the next
    // "Сохранить" creates it), then Load(). Asks nothing and saves nothing.
    DataFileRead Open(const std::string& name);

    struct Saved {
        bool Written = false; // the file now holds the measurements; Modified is cleared
        bool Export = false;  // automatic export is set: the window runs the export now
        std::string Error;    // when not written: the line posted, which names file and reason
    };
    // "Сохранить": nothing while CanSave() is false. Otherwise writes Params.DataFile whole; a
    // failure posts
    //   При записи файла "<name>" ошибка: <message>
    // (kind 4), leaves the previous file byte for byte and Modified as it was, and asks for no
    // export. Any error of the write is such a failure, running out of memory included.
    Saved Save();
    // "Сохранить как...": writes the file `name` as Save does; Params.DataFile stays, so the next
    // "Сохранить" writes the configured file again.
    Saved SaveAs(const std::string& name);

    // Where the file itself is written: `write` runs inside the runner, which returns when it has
    // ended and lets its exception through. Without a runner it runs in the calling thread; the
    // window hands it to a worker so that a large file does not stop the painting. Everything
    // else of the commands stays on the calling thread.
    using WriteRunner = std::function<void(const std::function<void()>& write)>;
    void SetWriteRunner(WriteRunner runner) { m_runWrite = std::move(runner); }

    // "Очистить архив", without a question: ClearArchive (ArchiveEdits.h) and set Modified, also
    // when the archive was already empty.
    void ClearRetro();
    // "Удалить из архива", without a question: with no poll time selected, nothing; else
    // DeletePoll (ArchiveEdits.h) over Params.AvgPeriod, setting Modified only when a point was
    // removed. EConvertError for an averaging period of a day or more, before anything changes.
    // Returns the number of points removed.
    int DelTM(std::optional<TDateTime> selected);

private:
    Saved Write(const std::string& name);

    SiloBinTree& m_tree;
    Parameters& m_params;
    bool m_modified = false;
    WriteRunner m_runWrite;
};
