#include "model/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString Override() {
    return qEnvironmentVariable("KELVO_HOME");
}

QString Ensure(const QString& folder) {
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString ProgramFolder() {
    QString over = Override();
    if (!over.isEmpty()) {
        return Ensure(over);
    }
    QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable()) {
        return exeDir;
    }
    return Ensure(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString UserConfigFolder() {
    QString over = Override();
    if (!over.isEmpty()) {
        return Ensure(over);
    }
    return Ensure(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}
