/*
 * Keeps the unsaved mark beside the tree and the settings, and routes each window command to the
 * file and archive functions. Load and Open clear the mark only on a complete read, and Write
 * clears it only after SaveDataFile returned without an exception. The two archive edits set the
 * mark. Save and SaveAs both go through Write, which runs the file write through the runner from
 * SetWriteRunner when one is set.
 */
#include "model/files/DataFileCommands.h"

#include "model/Parameters.h"
#include "model/files/ArchiveEdits.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"
#include "model/tree/ReadingRules.h"

#include <exception>

DataFileCommands::DataFileCommands(SiloBinTree& tree, Parameters& params)
    : m_tree(tree), m_params(params) {}

bool DataFileCommands::CanSave() const {
    return !m_params.DataFile.empty();
}

DataFileRead DataFileCommands::Load() {
    // The reading rules are taken from the current parameters on every call, so a changed
    // averaging period applies to the next load.
    DataFileRead read = LoadDataFile(m_tree, m_params.DataFile, ReadingRulesOf(m_params));
    if (read.Complete) {
        m_modified = false;
    }
    return read;
}

DataFileRead DataFileCommands::Open(const std::string& name) {
    m_params.SetDataFile(name);
    return Load();
}

DataFileCommands::Saved DataFileCommands::Save() {
    if (!CanSave()) {
        return {};
    }
    return Write(m_params.DataFile);
}

DataFileCommands::Saved DataFileCommands::SaveAs(const std::string& name) {
    return Write(name);
}

DataFileCommands::Saved DataFileCommands::Write(const std::string& name) {
    Saved failed;
    // An empty name is reported with the usual write-error line, and no file is touched.
    if (name.empty()) {
        failed.Error = WriteErrorLine(name, kNoFileName);
        PostLog(failed.Error, lkError);
        return failed;
    }
    try {
        const QString path = DataFilePath(name);
        // Wrapped in a lambda so that the runner can run it on another thread; an exception from
        // it comes back through the runner and is caught below.
        const auto write = [&] { SaveDataFile(m_tree, path); };
        if (m_runWrite) {
            m_runWrite(write);
        } else {
            write();
        }
    } catch (const Exception& e) {
        failed.Error = WriteErrorLine(name, e.Message());
        PostLog(failed.Error, lkError);
        return failed;
    } catch (const std::exception& e) {
        // Out of memory, or no thread for the write: as much a failed save as a full disk.
        failed.Error = WriteErrorLine(name, e.what());
        PostLog(failed.Error, lkError);
        return failed;
    }
    m_modified = false;
    // Only this success path passes DBAutoExport on; every failure returns Export false, so no
    // export follows a failed save.
    return {true, m_params.DBAutoExport, {}};
}

void DataFileCommands::ClearRetro() {
    ClearArchive(m_tree);
    m_modified = true;
}

int DataFileCommands::DelTM(std::optional<TDateTime> selected) {
    if (!selected) {
        return 0;
    }
    const int removed = DeletePoll(m_tree, *selected, ReadingRulesOf(m_params));
    // A selected time that matches no point removes 0 and leaves the mark as it was.
    if (removed > 0) {
        m_modified = true;
    }
    return removed;
}
