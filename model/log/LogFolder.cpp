#include "model/log/LogFolder.h"

#include "model/ProgramFolder.h"
#include "model/log/LogFile.h"

#include <QFile>

void UseProgramFolderForLogs() {
    // The executable's folder is looked up here, on the main thread: the application object's
    // path lookup is not meant for worker threads, and WriteLog runs on any thread. KELVO_HOME is
    // followed on every line, so that a test that sets it later is obeyed.
    const std::string folder = QFile::encodeName(ProgramFolder()).toStdString();
    SetLogFolderProvider([folder] {
        if (qEnvironmentVariableIsSet("KELVO_HOME")) {
            return QFile::encodeName(ProgramFolder()).toStdString();
        }
        return folder;
    });
}
