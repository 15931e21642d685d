#pragma once

#include "model/base/KelvoError.h"

#include <cstdint>
#include <functional>
#include <string>

// Named log files: "<name>.log" in the program folder ("debug", "speed", "Error"), one line per
// call, time-stamped, in code page 1251, CR LF. A log that has grown past kLogRotateBytes is moved
// to "<name>0.log" (replacing the older generation) before the next line is written.
//
// Writers are kept apart two ways: threads of this process wait for each other on one lock per
// log file, while another process that holds the file (an exclusive flock, as every running copy
// of the program takes it while it writes) makes the call fail with ELogFileError and leaves every
// file as it was. The log is written only through links that the program's other files would be
// written through (FollowTrustedLinks, model/base/TrustedLinks.h), and only when it is a regular
// file: a FIFO, a device or a socket under its name is refused, never opened, so that nothing
// another user puts there can hold the program up. The error messages are Russian lines that
// name the file.

// A log file that cannot be opened, created or written.
class ELogFileError : public Exception {
public:
    using Exception::Exception;
};

// A log is moved aside when its size is above this; a file of exactly this size is not.
constexpr std::int64_t kLogRotateBytes = 1024000;

// Appends one line to the log `name` in `folder` (UTF-8 path, no trailing slash needed). The line
// is FormatDateTime("ddddd hh:mm:ss.zzz : ", Now()) + text + CR LF, with text converted from UTF-8
// to code page 1251. Raises ELogFileError on failure. The folder is not created.
void WriteLogFile(const std::string& folder, const std::string& name, const std::string& text);

// The same in the log folder (below). Callable from any thread, also from the Qt-free exchange.
void WriteLog(const std::string& name, const std::string& text);

// The folder of the named logs. The application installs a provider that answers the program
// folder (model/log/LogFolder.h); without one it is KELVO_HOME when that is set, else the folder
// of the running executable. The provider may be called from any thread.
std::string LogFolder();
using LogFolderProvider = std::function<std::string()>;
// Installs the provider and returns the previous one; an empty function restores the default.
LogFolderProvider SetLogFolderProvider(LogFolderProvider provider);
