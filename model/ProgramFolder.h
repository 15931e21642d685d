#pragma once

#include <QString>

// The program folder: where the configuration, "SiloBins.ini" and the logs live. It is the
// executable's folder when that is writable, else the per-user data folder; the environment
// variable KELVO_HOME overrides both (tests run in a temporary folder this way).
QString ProgramFolder();

// The per-user configuration folder: home of the "file of the same name without a folder" in
// which some windows keep their placement. Under KELVO_HOME it is that folder too.
QString UserConfigFolder();
