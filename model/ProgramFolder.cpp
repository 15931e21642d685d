#include "model/ProgramFolder.h"

#include "model/base/TrustedLinks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr char kFolderName[] = "kelvo";

// Makes the folder and any missing one on the way, through no link that a stranger may have put
// there (FollowTrustedLinks): a refused folder is left alone, and every write into it fails later
// with a line that names the link.
QString Ensure(const QString& folder) {
    OpenTrustedFolder(QFile::encodeName(folder).toStdString(), MakeFolders::All);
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
