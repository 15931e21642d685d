#pragma once

#include "model/config/IniDocument.h"
#include "model/config/IniValues.h"

#include <string>

// The file behind an IniDocument. The configuration file is written during the run by the main
// window at its close, by every dialog that keeps its placement there, and by other copies of
// the program, so a save never writes back a copy taken earlier:
//
//   0. it follows symbolic links to the file they lead to, which is the file written (the link
//      stays); applies the edits to the file as it is, and when that changes nothing, stops
//      here: no lock is taken and nothing is written, so a read-only folder is no failure;
//   1. it takes an exclusive flock on the companion file `fileName` + ".lock" (the file itself
//      cannot carry the lock: step 5 puts a new inode in its place);
//   2. reads the file as it is now (a missing file is empty);
//   3. applies the edits in their order;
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

// Reads a whole file; false when it does not exist. Any other failure raises EConfigError.
bool ReadWholeFile(const std::string& fileName, std::string& bytes);
