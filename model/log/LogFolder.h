#pragma once

// Points the named logs (WriteLog in model/base/LogFile.h, used also by the Qt-free exchange) at
// ProgramFolder(), asked afresh on every line so that a KELVO_HOME set later is followed.
void UseProgramFolderForLogs();
