/*
 * Decides when a configuration backup is due, names its dated folder and copies each source file
 * into that folder. MakeBackup first opens or creates the folder and stops with one failure line
 * if it cannot. It then either skips each source (no path, no file, no snapshot) or copies it
 * through WriteCopy. A failed copy becomes a failure line, and the remaining sources still go on.
 */
#include "ui/dialogs/ConfigBackup.h"

#include "model/base/TrustedLinks.h"
#include "model/files/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr double kAverageMonthDays = 30.4375;
// The source is copied 64 KiB at a time rather than read whole.
constexpr qint64 kCopyChunk = 1 << 16;

// Writes the copy of `source` to `target`; on a failure `error` says why. A backup folder may be
// shared: the copy goes through links only where a save would (WriteWholeFile).
bool WriteCopy(const QString& target, const BackupSource& source, QString& error) {
    try {
        // A snapshot is written as it was captured, with mode 0600 (owner only), whatever the
        // rights of the file on disk are now.
        if (source.FromSnapshot) {
            WriteWholeFile(
                target,
                [&](QIODevice& copy) {
                    if (copy.write(*source.Snapshot) != source.Snapshot->size())
                        throw EFileError(copy.errorString().toStdString());
                },
                mode_t(0600));
            return true;
        }
        QFile input(source.Path);
        OpenForReading(input);
        struct stat st {};
        // The copy keeps the source's permission bits (07777 masks off the file-type bits); if
        // fstat fails it falls back to 0600.
        const mode_t mode = ::fstat(input.handle(), &st) == 0 ? (st.st_mode & 07777) : 0600;
        WriteWholeFile(
            target,
            [&](QIODevice& copy) {
                while (!input.atEnd()) {
                    const QByteArray chunk = input.read(kCopyChunk);
                    // An empty chunk alone is not an error; only together with a device error does
                    // it abort the copy.
                    if (chunk.isEmpty() && input.error() != QFileDevice::NoError)
                        throw EFileError(input.errorString().toStdString());
                    if (copy.write(chunk) != chunk.size())
                        throw EFileError(copy.errorString().toStdString());
                }
            },
            mode);
        return true;
    } catch (const Exception& e) {
        error = QString::fromStdString(e.Message());
        return false;
    }
}

} // namespace

bool BackupDue(TDateTime lastBackup, TDateTime now) {
    // Example: 61 days apart gives 61 / 30.4375 ≈ 2.004, truncated to 2, so a backup is due; 60
    // days gives ≈ 1.97, truncated to 1, so it is not.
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
    // The folder is made here unless it exists; one that exists as a link that a stranger may
    // have put there is not used.
    const SaveTarget made =
        OpenTrustedFolder(QFile::encodeName(folder).toStdString(), MakeFolders::Last);
    if (!made.Ok()) {
        // The text of the error code is shown only when OpenTrustedFolder gave no refusal reason.
        result.Failed << QStringLiteral("Не удалось создать папку \"%1\": %2")
                             .arg(folder, QString::fromStdString(made.Refused.empty()
                                                                     ? std::strerror(made.Error)
                                                                     : made.Refused));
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
        // Sources that share a file name land on the same copy, and the later one replaces the
        // earlier.
        const QString copy = folder + '/' + QFileInfo(source.Path).fileName();
        QString error;
        if (!WriteCopy(copy, source, error))
            result.Failed << QStringLiteral("%1 \"%2\" не скопирован: %3")
                                 .arg(source.Title, source.Path, error);
    }
    return result;
}
