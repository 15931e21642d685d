#pragma once

#include <QString>

// The executable's base name ("kelvo"), which names the configuration file ("kelvo.INI"), the
// placement file and the installation file.
QString ProgramBaseName();

// The program folder: where the configuration, the users, "SiloBins.ini", the data files and the
// logs live. In order:
//   - the folder that the environment variable KELVO_HOME names (tests run in a folder of their
//     own this way);
//   - the executable's folder when it already holds the configuration file (a portable install);
//   - else the per-user data folder, "kelvo" under XDG_DATA_HOME (~/.local/share/kelvo).
// So a build folder that is cleaned or rebuilt takes none of the operator's files with it.
QString ProgramFolder();

// The per-user configuration folder, "kelvo" under XDG_CONFIG_HOME (~/.config/kelvo): home of the
// placement file in which some windows keep their placement per user. When that is the program
// folder too (KELVO_HOME naming it), its subfolder "user", so that the placement file is never the
// configuration file itself.
QString UserConfigFolder();
