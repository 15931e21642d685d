#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtTest>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

// A symbolic link where a writer of the program's files may find it, for the rule of which links
// a writer follows. Under a scratch folder:
//   outside/<name>: the file the link leads to, mode 0644, with the bytes given;
//   open/: the folder of the link, with the row's owner and mode;
// and by the row's layout:
//   kLastLink    open/<name>: the link to outside/<name>, with the row's owner; with
//                `throughOwnLink`, own/<name>: the user's link to it in a folder of the user's
//                that nobody else may write;
//   kFolderLink  open/sub: a link to the folder outside/, with the row's owner; the writer is
//                given open/sub/<name> (a program, data-file or backup folder reached through it);
//   kCap         own/<name> → own/<name>.2 → … → own/<name>.40: forty of the user's links, then
//                open/<name> (the row's owner) → outside/<name>: the 41st link on the way;
//   kLoop        own/<name> → own/<name>.loop → own/<name>.
// `Planted` is the link that a refusal must name. An owner of -1 is the effective user; any other
// needs root to be given.
enum PlantedLayout { kLastLink, kFolderLink, kCap, kLoop };

struct PlantedLink {
    QString Given;   // the name the save is given
    QString Planted; // the link a refusal names
    QString Target;  // outside/<name>
    bool Followed = false;
};

inline void AddPlantedLinkRows() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("linkOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<bool>("throughOwnLink");
    QTest::addColumn<bool>("followed");
    constexpr int kSelf = -1;
    constexpr int kNobody = 65534;
    QTest::newRow("stranger's link, folder all may write")
        << int(kLastLink) << kNobody << 0777 << kSelf << false << false;
    QTest::newRow("stranger's link, sticky folder")
        << int(kLastLink) << kNobody << 01777 << kSelf << false << false;
    QTest::newRow("own link, folder all may write")
        << int(kLastLink) << kSelf << 0777 << kSelf << false << false;
    QTest::newRow("own link, folder the group may write")
        << int(kLastLink) << kSelf << 0775 << kSelf << false << false;
    QTest::newRow("own link, stranger's folder")
        << int(kLastLink) << kSelf << 0755 << kNobody << false << false;
    QTest::newRow("own link to a stranger's link")
        << int(kLastLink) << kNobody << 0777 << kSelf << true << false;
    QTest::newRow("own link, sticky folder")
        << int(kLastLink) << kSelf << 01777 << kSelf << false << true;
    QTest::newRow("own link to an own link")
        << int(kLastLink) << kSelf << 0755 << kSelf << true << true;
    QTest::newRow("stranger's folder link on the way")
        << int(kFolderLink) << kNobody << 0777 << kSelf << false << false;
    QTest::newRow("own folder link on the way, folder all may write")
        << int(kFolderLink) << kSelf << 0777 << kSelf << false << false;
    QTest::newRow("own folder link on the way, own folder")
        << int(kFolderLink) << kSelf << 0755 << kSelf << false << true;
    QTest::newRow("41st link a stranger's")
        << int(kCap) << kNobody << 0777 << kSelf << false << false;
    QTest::newRow("two links in a loop") << int(kLoop) << kSelf << 0755 << kSelf << false << false;
}

// Makes the row's layout under `folder`; false when the row needs another owner than the system
// lets this process give (not root).
inline bool PlantLink(const QString& folder, const QString& name, const QByteArray& bytes,
                      PlantedLink& planted) {
    QFETCH(int, layout);
    QFETCH(int, linkOwner);
    QFETCH(int, folderMode);
    QFETCH(int, folderOwner);
    QFETCH(bool, throughOwnLink);
    QFETCH(bool, followed);
    const QDir dir(folder);
    if (!dir.mkdir("outside") || !dir.mkdir("open") || !dir.mkdir("own"))
        return false;
    const auto path8 = [&](const QString& relative) {
        return QFile::encodeName(dir.filePath(relative));
    };
    const auto link = [&](const QString& from, const QString& to) {
        return ::symlink(path8(to).constData(), path8(from).constData()) == 0;
    };
    planted.Target = dir.filePath("outside/" + name);
    planted.Followed = followed;
    QFile target(planted.Target);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size())
        return false;
    target.close();
    if (::chmod(path8("outside/" + name).constData(), 0644) != 0)
        return false;
    QString plantedName = "open/" + name; // the link given the row's owner
    switch (layout) {
    case kLastLink:
        planted.Given = dir.filePath((throughOwnLink ? "own/" : "open/") + name);
        planted.Planted = dir.filePath(plantedName);
        if (!link(plantedName, "outside/" + name) ||
            (throughOwnLink && !link("own/" + name, plantedName)))
            return false;
        break;
    case kFolderLink:
        plantedName = "open/sub";
        planted.Given = dir.filePath("open/sub/" + name);
        planted.Planted = dir.filePath(plantedName);
        if (!link(plantedName, "outside"))
            return false;
        break;
    case kCap: {
        planted.Given = dir.filePath("own/" + name);
        planted.Planted = dir.filePath(plantedName);
        QString from = "own/" + name;
        for (int i = 2; i <= 40; ++i) {
            const QString next = QString("own/%1.%2").arg(name).arg(i);
            if (!link(from, next))
                return false;
            from = next;
        }
        if (!link(from, plantedName) || !link(plantedName, "outside/" + name))
            return false;
        break;
    }
    case kLoop:
        plantedName = "own/" + name;
        planted.Given = planted.Planted = dir.filePath(plantedName);
        if (!link(plantedName, "own/" + name + ".loop") ||
            !link("own/" + name + ".loop", plantedName))
            return false;
        break;
    }
    if (linkOwner >= 0 &&
        ::lchown(path8(plantedName).constData(), uid_t(linkOwner), gid_t(-1)) != 0)
        return false;
    const QByteArray openFolder = path8("open");
    if (folderOwner >= 0 && ::chown(openFolder.constData(), uid_t(folderOwner), gid_t(-1)) != 0)
        return false;
    // After the owner: a change of owner may clear the folder's mode bits.
    return ::chmod(openFolder.constData(), mode_t(folderMode)) == 0;
}

inline mode_t ModeOfFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
