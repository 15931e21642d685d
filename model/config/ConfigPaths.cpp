/*
 * Builds the three configuration paths by joining a folder, the program's base name and a suffix,
 * then encoding the result with QFile::encodeName into a std::string.
 */
#include "model/config/ConfigPaths.h"

#include "model/ProgramFolder.h"

#include <QFile>

namespace {

std::string InFolder(const QString& folder, const QString& suffix) {
    return QFile::encodeName(folder + '/' + ProgramBaseName() + suffix).toStdString();
}

} // namespace

std::string ConfigFileName() {
    return InFolder(ProgramFolder(), QStringLiteral(".INI"));
}

std::string PlacementFileName() {
    return InFolder(UserConfigFolder(), QStringLiteral(".INI"));
}

std::string InstallFileName() {
    return InFolder(ProgramFolder(), QStringLiteral(".install"));
}
