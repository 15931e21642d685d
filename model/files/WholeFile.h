#pragma once

#include "model/base/KelvoError.h"
#include "model/base/TrustedLinks.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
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
// The path is walked by the rule of FollowTrustedLinks (TrustedLinks.h): a link anywhere on it,
// folders included, that a stranger may have put there fails the write naming that link, and
// whatever it leads to stays as it was. A target that exists but is no regular file (a FIFO, a
// device, a folder) fails the write too: it is never opened, so nothing can hold the write up.
//
// The new file keeps what the old one was: its owner and group (where the system allows: root
// always, an owner for a group of its own), its mode unless `mode` is given (a new file gets
// `mode`, or 0666 less the umask), and a symbolic link, which stays a link to the file written.
// A hard link does not stay: the name gets a new file, other names keep the old. The folder is
// synced after the rename, so that the new file is the one found after a power cut.
//
// Returns how long each step took: a large data file spends as much time in the sync as in the
// writing, and the figures show them apart.
struct WholeFileSteps {
    std::chrono::nanoseconds Write{0};  // creating and filling the temporary file
    std::chrono::nanoseconds Sync{0};   // flushing it to disk
    std::chrono::nanoseconds Rename{0}; // putting it in place of the target, syncing the folder
};
WholeFileSteps WriteWholeFile(const QString& path, const std::function<void(QIODevice&)>& write,
                              std::optional<mode_t> mode = std::nullopt);
WholeFileSteps WriteWholeFile(const QString& path, const QByteArray& bytes);

// Opens `file` (its name set) for reading, following links; EFileError when it cannot, or when it
// is no regular file: a FIFO or a device is refused before it is opened, so nothing blocks.
void OpenForReading(QFile& file);

// The first name of `base` + `extension`, `base` + " (2)" + `extension`, … (from number `first`
// on; 1 is the name without a number) under which nothing exists, not even a link that leads
// nowhere.
QString FreeFileName(const QString& base, const QString& extension, int first = 1);

// Gives the file open as `fd` the owner and group, as far as the system allows it: root may give
// it to anyone, an owner only to a group of its own. What is not allowed stays as it was.
void SetOwnerAsAllowed(int fd, uid_t owner, gid_t group);

// A damaged file is kept for inspection before a later write can replace it: copied, whole, to
// its path + ".bad", replacing an older copy. When that name cannot take it (a link or a FIFO
// that a stranger put there, say) the copy goes to the first free name path + " (2).bad", … .
// Each failed copy is posted as an error line; false when no copy was made. The copy never
// stops the caller.
bool CopyAside(const QString& path);

// The error lines of the file commands (log kind 4): the file name in double quotes, then the
// error's message.
std::string ReadErrorLine(const std::string& name, const std::string& message);
std::string WriteErrorLine(const std::string& name, const std::string& message);
