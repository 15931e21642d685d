#include "model/config/ConfigPaths.h"

#include "model/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

QString BaseName() {
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return base.isEmpty() ? QStringLiteral("kelvo") : base;
}

std::string InFolder(const QString& folder, const QString& suffix) {
    return QFile::encodeName(folder + '/' + BaseName() + suffix).toStdString();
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
