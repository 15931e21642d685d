#pragma once

#include "model/base/KelvoError.h"
#include "model/base/TrustedLinks.h"

#include <QString>

#include <chrono>
#include <functional>
#include <string>

#include <sys/types.h>

class QByteArray;
class QFile;
class QIODevice;

// A file that cannot be opened, created or put in place. The message is one of ours in Russian
// with the system's reason in parentheses; the caller names the file.
class EFileError : public Exception {
public:
    using Exception::Exception;
};

// Writes a whole file so that it is either the previous one or the new one, byte for byte, also
// when the write fails or the process is killed half-way: `write` fills a temporary file in the
// target's folder, which is flushed to disk and then renamed over the target. There is no
// fallback to writing the target in place (a folder where no temporary file can be made fails
// the write). An exception from `write` or a failed commit discards the temporary file and leaves
// the target as it was.
//
// The new file keeps what the old one was: its mode, its owner and group (where the system allows:
// root always, an owner for a group of its own) and a symbolic link, which stays a link to the
// file written (FollowTrustedLinks: a link that a stranger may have put there fails the write,
// and the file it leads to stays as it was). A hard link does not stay: the name gets a new file,
// other names keep the old. The folder is synced after the rename, so that the new file is the
// one found after a power cut.
//
// Returns how long each step took: a large data file spends as much time in the sync as in the
// writing, and the figures show them apart.
struct WholeFileSteps {
    std::chrono::nanoseconds Write{0};  // creating and filling the temporary file
    std::chrono::nanoseconds Sync{0};   // flushing it to disk
    std::chrono::nanoseconds Rename{0}; // putting it in place of the target, syncing the folder
};
WholeFileSteps WriteWholeFile(const QString& path, const std::function<void(QIODevice&)>& write);
WholeFileSteps WriteWholeFile(const QString& path, const QByteArray& bytes);

// Opens `file` (its name set) for reading; EFileError when it cannot.
void OpenForReading(QFile& file);

// Gives the file open as `fd` the owner and group, as far as the system allows it: root may give
// it to anyone, an owner only to a group of its own. What is not allowed stays as it was.
void SetOwnerAsAllowed(int fd, uid_t owner, gid_t group);

// A damaged file is kept for inspection before a later write can replace it: copied, whole, to
// its path + ".bad", replacing an older copy. A failed copy is posted as an error line; the copy
// never stops the caller.
void CopyAside(const QString& path);

// The error lines of the file commands (log kind 4): the file name in double quotes, then the
// error's message.
std::string ReadErrorLine(const std::string& name, const std::string& message);
std::string WriteErrorLine(const std::string& name, const std::string& message);
