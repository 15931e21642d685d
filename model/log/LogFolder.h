#pragma once

// Points the named logs (WriteLog in model/log/LogFile.h, used also by the Qt-free exchange) at
// ProgramFolder(). Call it from the main thread once the application object exists.
void UseProgramFolderForLogs();
