#pragma once

#include "model/config/IniDocument.h"
#include "model/config/IniValues.h"

#include <string>

// The file behind an IniDocument. The configuration file is written during the run by the main
// window at its close, by every dialog that keeps its placement there, and by other copies of
// the program, so a save never writes back a copy taken earlier:
//
//   1. it follows symbolic links to the file they lead to, which is the file written (the link
//      stays); a link anywhere on the path, folders included, that a stranger may have put
//      there fails the save (FollowTrustedLinks in TrustedLinks.h);
//   2. takes an exclusive flock on the companion file target + ".lock", never opened through a
//      link, nor when it is no regular file (a FIFO there would hold the open up for ever); the
//      file itself cannot carry the lock: step 5 puts a new inode in its place. A lock that
//      another holder keeps for more than 3 s fails the save with a line that names the lock
//      file and, where /proc/locks tells it, the holding process and its user. Where
//      the lock file cannot be opened or made, a read-only folder for one, the edits are applied
//      to the file as it is without the lock: when that changes nothing, the save ends there
//      with nothing written and no error; else it fails;
//   3. reads the file as it is now (a missing file is empty) and applies the edits in their
//      order; when that changes nothing, the save ends here under the lock, nothing written;
//   4. writes the result to a temporary file in the same folder with the old file's owner and
//      group (where the system allows) and its mode less the group's and others' rights (0600
//      for a new file: it holds the users' passwords; a line of kind 4 says when rights were
//      taken away), and syncs it to the disk;
//   5. renames it over the file, syncs the folder and drops the lock.
//
// A failure anywhere leaves the old file whole and raises EConfigError naming the file. An
// unchanged file that others may read loses their rights too (a failure there is a line only).
IniDocument LoadIniFile(const std::string& fileName);
void SaveIniFile(const std::string& fileName, const IniEdits& edits);

// Reads a whole file; false when it does not exist. Any other failure raises EConfigError, also a
// name that is no regular file (a FIFO is refused before it is opened: nothing blocks).
bool ReadWholeFile(const std::string& fileName, std::string& bytes);
