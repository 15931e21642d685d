#pragma once

#include <string>

// The files of the configuration, named after the executable's base name ("kelvo" gives
// "kelvo.INI"):
//   ConfigFileName     the configuration file in the program folder
//   PlacementFileName  the file of the same name in the per-user configuration folder, where the
//                      polling window, the procedure editor, the login dialog and the second copy
//                      of the chart-line dialog keep their placements
//   InstallFileName    the installation settings in the program folder ("kelvo.install")
// Paths in the file system's encoding, for the Qt-free readers.
std::string ConfigFileName();
std::string PlacementFileName();
std::string InstallFileName();
