#pragma once

#include <string>

// Which symbolic links a writer of the program's files follows.

// The file that a save given `fileName` writes: symbolic links are followed, also to a target that
// does not exist yet, so that the save replaces the target and the link stays a link. A relative
// link is taken from the link's own folder. Every link on the way must be one that nobody but the
// program's user (the effective one) and root can have put there or swapped:
//   - the link belongs to the user or to root: nobody else can make a link theirs, and a link's
//     target never changes once it is made;
//   - its folder belongs to the user or to root, and neither the folder's group nor others may
//     write it, or it is sticky. Whoever may write a plain folder can rename a link away and put
//     under its name a hard link to some other link of the user's or root's; in a sticky folder
//     only the folder's owner may remove or rename what is not theirs.
// This is stricter than the kernel's rule for sticky folders that everyone may write, which also
// follows a link of the folder's owner. Without it, anyone who may write the program folder could
// turn "kelvo.INI" or a log into a link to a file of the user, or of the system when the program
// runs as root, and the next save would replace that file (or a log line be added to it).
// A refused link leaves `Path` empty and `Refused` says which link, in a sentence for the
// writer's error message. Reading through a link is not checked: it changes nothing.
struct SaveTarget {
    std::string Path;
    std::string Refused;
};
SaveTarget FollowTrustedLinks(const std::string& fileName);

// Syncs the folder that holds `fileName`, so that a rename just made there reaches the disk with
// it. The file is in place already, so a failure here is no failure of the save and is ignored.
void SyncFolderOf(const std::string& fileName);
