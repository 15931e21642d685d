#include "model/log/LogFolder.h"

#include "model/ProgramFolder.h"
#include "model/base/LogFile.h"

#include <QFile>

void UseProgramFolderForLogs() {
    SetLogFolderProvider([] { return QFile::encodeName(ProgramFolder()).toStdString(); });
}
