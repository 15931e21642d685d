#pragma once

#include "model/base/UniqueFd.h"

#include <string>

#include <sys/types.h>

// Where a writer of the program's files writes: which symbolic links it follows, and which files
// it opens.

// The file that a save given `fileName` writes. The path is walked one name at a time from the
// root (or the working folder for a relative name), each folder held open before the next name is
// looked up in it, so nobody can swap a folder for a link between the check and the write.
// Symbolic links are followed wherever they stand, folders on the way included, also to a file
// that does not exist yet, so that a save replaces the target and a link stays a link. A relative
// link is taken from the link's own folder. Every link on the way must be one that nobody but the
// program's user (the effective one) and root can have put there or swapped:
//   - the link belongs to the user or to root: nobody else can make a link theirs, and a link's
//     target never changes once it is made;
//   - its folder belongs to the user or to root, and neither the folder's group nor others may
//     write it, or it is sticky. Whoever may write a plain folder can rename a link away and put
//     under its name a hard link to some other link of the user's or root's; in a sticky folder
//     only the folder's owner may remove or rename what is not theirs.
// This is stricter than the kernel's rule for sticky folders that everyone may write, which also
// follows a link of the folder's owner. Without it, anyone who may write the program folder, or
// any folder on the way to it, could turn "kelvo.INI", a log or a folder into a link to a file or
// folder of the user, or of the system when the program runs as root, and the next save would
// replace that file (or a log line be added to it).
// A path with more than kMaxLinks links is refused at the one past the cap, as the system
// refuses it: so is a loop of links.
// A refused link leaves `Folder` closed and `Refused` says which link, in a sentence for the
// writer's error message; a folder on the way that is missing or cannot be opened leaves the
// system's `Error`. Reading through a link is not checked: it changes nothing.
constexpr int kMaxLinks = 40;

struct SaveTarget {
    UniqueFd Folder;     // the folder that holds the file, open with O_PATH
    std::string Name;    // the file's name in it: never a link; nothing there yet, or the file
    std::string Path;    // the same as a path, links resolved: for messages
    std::string Refused; // why the path may not be written, naming the link
    int Error = 0;       // the system's error that ended the walk
    bool Ok() const { return Refused.empty() && Error == 0; }
};
SaveTarget FollowTrustedLinks(const std::string& fileName);

// The folder `path` itself, by the same rule, held open in `Folder` (`Name` stays empty). Missing
// folders are made (mode 0777 less the umask) as `make` says: none, the last one only, or every
// one on the way. A folder that exists already, as a link that the rule refuses, is never taken
// over: the walk fails naming the link.
enum class MakeFolders { None, Last, All };
SaveTarget OpenTrustedFolder(const std::string& path, MakeFolders make);

// Opens `name` in `folder` (AT_FDCWD: the working folder) with `flags`, O_CREAT and its `mode`
// included, so that the open itself can never wait: a FIFO without a reader, a device or a socket
// under the name is refused before it is opened (and one swapped in meanwhile after), because only
// a regular file is one of the program's files. With O_NOFOLLOW in `flags` a link under the name
// is refused too; without, it is followed. `shown` names the file in `Refused`.
struct OpenedFile {
    UniqueFd Fd;
    std::string Refused; // "\"…\" не обычный файл, а именованный канал"
    int Error = 0;       // the system's error of the open
    bool Ok() const { return Fd.Valid(); }
};
OpenedFile OpenRegularFile(int folder, const std::string& name, const std::string& shown, int flags,
                           mode_t mode = 0);

// "\"<shown>\" не обычный файл, а именованный канал": why a file of kind `mode` (st_mode) is
// refused.
std::string NotRegularFile(const std::string& shown, mode_t mode);

// A new content for the target of a save: written to a temporary file beside it, which Commit
// renames over the target's name; until then the old file stays whole, and a file never committed
// is removed. The temporary file is made with `mode` less the umask.
class ReplacingFile {
public:
    ReplacingFile(const SaveTarget& target, mode_t mode);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // -1 when the temporary file could not be made; `Error` says why.
    int Fd() const { return m_fd.Get(); }
    int Error() const { return m_error; }
    // Closes the file (the caller has synced it), renames it over the target and syncs the folder,
    // so that the new file is the one found after a power cut. 0, or the system's error.
    int Commit();

private:
    int m_folder;
    std::string m_name;
    std::string m_temp;
    UniqueFd m_fd;
    int m_error = 0;
};
