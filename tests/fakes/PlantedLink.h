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
//   open/<name>: the link, with the row's owner for it and for its folder, and the folder's mode;
//   own/<name>: with `throughOwnLink`, the user's link to open/<name> in a folder of the user's
//   that nobody else may write.
// The writer is given own/<name> or open/<name>. An owner of -1 is the effective user; any other
// needs root to be given.
struct PlantedLink {
    QString Given;   // the name the save is given
    QString Planted; // open/<name>
    QString Target;  // outside/<name>
    bool Followed = false;
};

inline void AddPlantedLinkRows() {
    QTest::addColumn<int>("linkOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("folderOwner");
    QTest::addColumn<bool>("throughOwnLink");
    QTest::addColumn<bool>("followed");
    constexpr int kSelf = -1;
    constexpr int kNobody = 65534;
    QTest::newRow("stranger's link, folder all may write")
        << kNobody << 0777 << kSelf << false << false;
    QTest::newRow("stranger's link, sticky folder") << kNobody << 01777 << kSelf << false << false;
    QTest::newRow("own link, folder all may write") << kSelf << 0777 << kSelf << false << false;
    QTest::newRow("own link, folder the group may write")
        << kSelf << 0775 << kSelf << false << false;
    QTest::newRow("own link, stranger's folder") << kSelf << 0755 << kNobody << false << false;
    QTest::newRow("own link to a stranger's link") << kNobody << 0777 << kSelf << true << false;
    QTest::newRow("own link, sticky folder") << kSelf << 01777 << kSelf << false << true;
    QTest::newRow("own link to an own link") << kSelf << 0755 << kSelf << true << true;
}

// Makes the row's layout under `folder`; false when the row needs another owner than the system
// lets this process give (not root).
inline bool PlantLink(const QString& folder, const QString& name, const QByteArray& bytes,
                      PlantedLink& planted) {
    QFETCH(int, linkOwner);
    QFETCH(int, folderMode);
    QFETCH(int, folderOwner);
    QFETCH(bool, throughOwnLink);
    QFETCH(bool, followed);
    const QDir dir(folder);
    if (!dir.mkdir("outside") || !dir.mkdir("open") || !dir.mkdir("own"))
        return false;
    planted.Target = dir.filePath("outside/" + name);
    planted.Planted = dir.filePath("open/" + name);
    planted.Given = throughOwnLink ? dir.filePath("own/" + name) : planted.Planted;
    planted.Followed = followed;
    QFile target(planted.Target);
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size())
        return false;
    target.close();
    const QByteArray planted8 = QFile::encodeName(planted.Planted);
    const QByteArray openFolder = QFile::encodeName(dir.filePath("open"));
    if (::chmod(QFile::encodeName(planted.Target).constData(), 0644) != 0 ||
        ::symlink(QFile::encodeName(planted.Target).constData(), planted8.constData()) != 0 ||
        (throughOwnLink &&
         ::symlink(planted8.constData(), QFile::encodeName(planted.Given).constData()) != 0))
        return false;
    if (linkOwner >= 0 && ::lchown(planted8.constData(), uid_t(linkOwner), gid_t(-1)) != 0)
        return false;
    if (folderOwner >= 0 && ::chown(openFolder.constData(), uid_t(folderOwner), gid_t(-1)) != 0)
        return false;
    // After the owner: a change of owner may clear the folder's mode bits.
    return ::chmod(openFolder.constData(), mode_t(folderMode)) == 0;
}

inline mode_t ModeOfFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
