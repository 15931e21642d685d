#include "model/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr char kFolderName[] = "kelvo";

QString Ensure(const QString& folder) {
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString ProgramBaseName() {
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return base.isEmpty() ? QStringLiteral("kelvo") : base;
}

QString ProgramFolder() {
    const QString over = qEnvironmentVariable("KELVO_HOME");
    if (!over.isEmpty()) {
        return Ensure(over);
    }
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() &&
        QFileInfo::exists(QDir(exeDir).filePath(ProgramBaseName() + QStringLiteral(".INI")))) {
        return exeDir;
    }
    return Ensure(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                      .filePath(QLatin1String(kFolderName)));
}

QString UserConfigFolder() {
    const QString folder =
        Ensure(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                   .filePath(QLatin1String(kFolderName)));
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(ProgramFolder()).canonicalFilePath()) {
        return Ensure(QDir(folder).filePath(QStringLiteral("user")));
    }
    return folder;
}
