#include "ui/dialogs/ConfigBackup.h"

#include "model/base/TrustedLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace {

constexpr double kAverageMonthDays = 30.4375;
constexpr qint64 kCopyChunk = 1 << 16;

bool WriteCopy(const QString& target, const BackupSource& source, QString& error) {
    // A backup folder may be shared: a copy goes through a link only where a save would.
    const SaveTarget followed = FollowTrustedLinks(QFile::encodeName(target).toStdString());
    if (!followed.Refused.empty()) {
        error = QString::fromStdString(followed.Refused);
        return false;
    }
    QSaveFile copy(QFile::decodeName(followed.Path.c_str()));
    if (!copy.open(QIODevice::WriteOnly)) {
        error = copy.errorString();
        return false;
    }
    if (source.FromSnapshot) {
        copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (copy.write(*source.Snapshot) != source.Snapshot->size()) {
            error = copy.errorString();
            copy.cancelWriting();
            return false;
        }
    } else {
        QFile input(source.Path);
        if (!input.open(QIODevice::ReadOnly)) {
            error = input.errorString();
            copy.cancelWriting();
            return false;
        }
        copy.setPermissions(input.permissions());
        while (!input.atEnd()) {
            const QByteArray chunk = input.read(kCopyChunk);
            if (chunk.isEmpty() && input.error() != QFileDevice::NoError) {
                error = input.errorString();
                copy.cancelWriting();
                return false;
            }
            if (copy.write(chunk) != chunk.size()) {
                error = copy.errorString();
                copy.cancelWriting();
                return false;
            }
        }
    }
    if (!copy.commit()) {
        error = copy.errorString();
        return false;
    }
    return true;
}

} // namespace

bool BackupDue(TDateTime lastBackup, TDateTime now) {
    const double months = std::trunc(std::fabs(now - lastBackup) / kAverageMonthDays);
    return months > 1;
}

QString BackupFolder(const QString& dir, TDateTime now) {
    QString date = QString::fromStdString(FormatDateTime("ddddd", now));
    date.replace('/', '-');
    date.replace('\\', '-');
    return dir + QStringLiteral("/Kelvo backup ") + date;
}

BackupResult MakeBackup(const QString& folder, const std::vector<BackupSource>& sources) {
    BackupResult result;
    const QFileInfo target(folder);
    if (!target.isDir() && !QDir().mkdir(folder)) {
        result.Failed << QStringLiteral("Не удалось создать папку \"%1\"").arg(folder);
        return result;
    }
    for (const BackupSource& source : sources) {
        if (source.Path.isEmpty()) {
            result.Skipped << QStringLiteral("%1 не задан").arg(source.Title);
            continue;
        }
        if (source.FromSnapshot ? !source.Snapshot : !QFileInfo::exists(source.Path)) {
            result.Skipped << QStringLiteral("%1 \"%2\" не найден").arg(source.Title, source.Path);
            continue;
        }
        const QString copy = folder + '/' + QFileInfo(source.Path).fileName();
        QString error;
        if (!WriteCopy(copy, source, error))
            result.Failed << QStringLiteral("%1 \"%2\" не скопирован: %3")
                                 .arg(source.Title, source.Path, error);
    }
    return result;
}
