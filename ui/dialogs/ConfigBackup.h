#pragma once

#include "model/base/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The configuration backup offered at start-up: a folder named after the day that receives
// copies of the configuration file, "SiloBins.ini" and the data file.

// Whole average months (30.4375 days) between the last backup and now, in either direction; a
// backup is due when there are more than one, that is from 60.875 days on. A last backup of 0
// (never) is always due.
bool BackupDue(TDateTime lastBackup, TDateTime now);

// "<dir>/Kelvo backup <today in the short date format>". A separator of the date that is also a
// path separator ("/" or "\") becomes "-", so the date stays one folder.
QString BackupFolder(const QString& dir, TDateTime now);

// One file of the backup. A file copied as it was earlier (the configuration file as it was on
// disk at start-up: the program itself writes it later) has FromSnapshot set: Snapshot holds its
// contents then, or nothing when it did not exist.
struct BackupSource {
    QString Title; // how the messages name it: "Файл данных"
    QString Path;
    bool FromSnapshot = false;
    std::optional<QByteArray> Snapshot;
};

struct BackupResult {
    QStringList Failed;  // why the folder or a copy failed, one line each
    QStringList Skipped; // sources that do not exist (first start, no data-file name)
};

// Makes the folder (one level; an existing one is used, unless it is a link that a stranger may
// have put there: FollowTrustedLinks) and copies every source into it under its own file name,
// replacing a copy of that name (WriteWholeFile: the same rule for links, no FIFO or device). Each
// copy is written to a temporary name and then renamed, so a failed copy never leaves half a file
// behind. A source that does not exist is skipped; a source that exists but cannot be read fails.
// The copies keep their sources' access rights, and the configuration's copy (it holds the users'
// passwords) is readable by its owner only.
BackupResult MakeBackup(const QString& folder, const std::vector<BackupSource>& sources);
