#include "model/config/IniStore.h"

#include "PostedLines.h"
#include "fakes/HeldLock.h"
#include "fakes/PlantedLink.h"
#include "fakes/ScratchMount.h"

#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The file behind the INI layer: atomic replacement, modes, the lock shared with other processes,
// and failures that leave the old file whole.
class TestIniStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void newFileIsPrivate();
    void modeMadePrivate_data();
    void modeMadePrivate();
    void nothingChangedNothingWritten();
    void unchangedFileInReadOnlyFolder();
    void writtenThroughLinks_data();
    void writtenThroughLinks();
    void plantedLinks_data();
    void plantedLinks();
    void lockNeverThroughLink();
    void namedPipesRefused_data();
    void namedPipesRefused();
    void lockHeldByAnotherProcess();
    void ownerAndGroupKept();
    void failedWriteKeepsOldFile();
    void failureNamesTheFile();
    void concurrentSavesKeepEachOthersKeys();

private:
    std::string Path(const char* name) const { return (m_dir->path() + '/' + name).toStdString(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

std::string ReadBytes(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, bytes);
    return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes, mode_t mode) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    QCOMPARE(::chmod(path.c_str(), mode), 0);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// "k0", "k1", ...
std::string KeyName(int i) {
    std::string key = "k";
    key += std::to_string(i);
    return key;
}

IniEdits OneEdit(const char* section, const std::string& key, const std::string& value) {
    IniEdits edits;
    edits.WriteRaw(section, key, value);
    return edits;
}

} // namespace

void TestIniStore::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniStore::newFileIsPrivate() {
    const std::string path = Path("kelvo.INI");
    const mode_t oldMask = ::umask(0);
    SaveIniFile(path, OneEdit("s", "k", "v"));
    ::umask(oldMask);
    QCOMPARE(ReadBytes(path), std::string("[s]\r\nk=v\r\n"));
    QCOMPARE(ModeOf(path), mode_t(0600));
    QCOMPARE(ModeOf(path + ".lock"), mode_t(0600));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // no temporary file left
}

void TestIniStore::modeMadePrivate_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("changed"); // the content changes, so the file is written
    QTest::newRow("private, written") << 0600 << 0600 << true;
    QTest::newRow("owner read only, written") << 0400 << 0400 << true;
    QTest::newRow("group may read, written") << 0640 << 0600 << true;
    QTest::newRow("all may read, written") << 0644 << 0600 << true;
    QTest::newRow("all may write, unchanged") << 0666 << 0600 << false;
    QTest::newRow("private, unchanged") << 0600 << 0600 << false;
}

// The file holds the users' passwords: a save leaves them to the owner alone, with one line when
// it takes rights away. A written file is replaced, never written in place.
void TestIniStore::modeMadePrivate() {
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, changed);
    const std::string path = Path("kelvo.INI");
    WriteBytes(path, "[s]\r\nk=1\r\n", mode_t(before));
    const ino_t inode = InodeOf(path);
    PostedLines lines;
    SaveIniFile(path, OneEdit("s", "k", changed ? "2" : "1"));
    QCOMPARE(ReadBytes(path), std::string(changed ? "[s]\r\nk=2\r\n" : "[s]\r\nk=1\r\n"));
    QCOMPARE(int(ModeOf(path)), after);
    QCOMPARE(InodeOf(path) != inode, changed);
    const auto posted = lines.Take();
    QCOMPARE(posted.size(), size_t(before == after ? 0 : 1));
    if (!posted.empty()) {
        QVERIFY2(posted[0].second.find(path) != std::string::npos, posted[0].second.c_str());
        QVERIFY2(posted[0].second.find("0600") != std::string::npos, posted[0].second.c_str());
    }
}

void TestIniStore::nothingChangedNothingWritten() {
    const std::string path = Path("kelvo.INI");
    WriteBytes(path, "[s]\r\nk = \"1\"\r\n", 0600);
    const ino_t before = InodeOf(path);
    SaveIniFile(path, OneEdit("s", "k", "1"));
    QCOMPARE(InodeOf(path), before);
    QCOMPARE(ReadBytes(path), std::string("[s]\r\nk = \"1\"\r\n"));
}

// A close that changes nothing in a folder that cannot be written (a read-only mount) is no
// failure: no lock file is made and nothing is written. A change there fails with the reason.
void TestIniStore::unchangedFileInReadOnlyFolder() {
    const QString folder = m_dir->filePath("ro");
    QVERIFY(QDir().mkdir(folder));
    ScratchMount mount(folder, 64 * 1024);
    KELVO_SKIP_UNLESS_MOUNTED(mount);
    const std::string path = (folder + "/kelvo.INI").toStdString();
    WriteBytes(path, "[s]\r\nk=1\r\n", 0600);
    QVERIFY(mount.MakeReadOnly());

    SaveIniFile(path, OneEdit("s", "k", "1"));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"kelvo.INI"});

    try {
        SaveIniFile(path, OneEdit("s", "k", "2"));
        QFAIL("a change was written into a read-only folder");
    } catch (const EConfigError& e) {
        QVERIFY2(e.Message().find(path) != std::string::npos, e.what());
        QVERIFY2(e.Message().find(std::strerror(EROFS)) != std::string::npos, e.what());
    }
    QCOMPARE(ReadBytes(path), std::string("[s]\r\nk=1\r\n"));
}

void TestIniStore::writtenThroughLinks_data() {
    QTest::addColumn<QString>("linkText"); // "<target>": the folder's path in its place
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("absolute") << "<target>/kelvo.INI" << true;
    QTest::newRow("relative") << "../target/kelvo.INI" << true;
    QTest::newRow("to a file not made yet") << "../target/kelvo.INI" << false;
    QTest::newRow("link to a link") << "../target/again.INI" << true;
}

// A configuration file that is a symbolic link stays one: the save goes into the file it leads
// to, in that file's folder, and the link's folder gets no file of its own.
void TestIniStore::writtenThroughLinks() {
    QFETCH(QString, linkText);
    QFETCH(bool, targetExists);
    const QString linkFolder = m_dir->filePath("link");
    const QString targetFolder = m_dir->filePath("target");
    QVERIFY(QDir().mkdir(linkFolder) && QDir().mkdir(targetFolder));
    const std::string target = (targetFolder + "/kelvo.INI").toStdString();
    if (targetExists)
        WriteBytes(target, "[s]\r\nk=1\r\n", 0600);
    QCOMPARE(::symlink("kelvo.INI", (targetFolder + "/again.INI").toLocal8Bit().constData()), 0);
    linkText.replace("<target>", targetFolder);
    const std::string link = (linkFolder + "/kelvo.INI").toStdString();
    QCOMPARE(::symlink(linkText.toLocal8Bit().constData(), link.c_str()), 0);

    SaveIniFile(link, OneEdit("s", "k", "2"));
    QVERIFY(QFileInfo(QString::fromStdString(link)).isSymLink());
    QCOMPARE(ReadBytes(target), std::string("[s]\r\nk=2\r\n"));
    QCOMPARE(ReadBytes(link), ReadBytes(target));
    QCOMPARE(QDir(linkFolder).entryList(QDir::Files | QDir::System), QStringList{"kelvo.INI"});
    QVERIFY(QFile::exists(QString::fromStdString(target + ".lock")));
}

void TestIniStore::plantedLinks_data() {
    AddPlantedLinkRows();
}

// A save follows only a link that nobody but the user and root can have put there. Any other
// fails the save with a message naming that link, and the file it leads to stays as it was, with
// no lock file made beside it.
void TestIniStore::plantedLinks() {
    PlantedLink link;
    if (!PlantLink(m_dir->path(), "kelvo.INI", "[s]\r\nk=1\r\n", link))
        QSKIP("the row needs a link or folder given to another user, which only root can do");
    const std::string target = link.Target.toStdString();
    QString message;
    try {
        SaveIniFile(link.Given.toStdString(), OneEdit("s", "k", "2"));
    } catch (const EConfigError& e) {
        message = QString::fromStdString(e.Message());
    }
    QVERIFY(QFileInfo(link.Planted).isSymLink());
    if (link.Followed) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(ReadBytes(target), std::string("[s]\r\nk=2\r\n"));
        return;
    }
    QVERIFY2(message.startsWith(QString("Файл \"%1\" не записан: ").arg(link.Given)),
             qPrintable(message));
    QVERIFY2(message.contains(QString("символическая ссылка \"%1\"").arg(link.Planted)),
             qPrintable(message));
    QCOMPARE(ReadBytes(target), std::string("[s]\r\nk=1\r\n"));
    QCOMPARE(ModeOf(target), mode_t(0644));
    QCOMPARE(QDir(m_dir->filePath("outside")).entryList(QDir::Files | QDir::System),
             QStringList{"kelvo.INI"});
}

// The lock file is not opened through a link either: one planted there would have the file it
// names created, by root too.
void TestIniStore::lockNeverThroughLink() {
    const std::string path = Path("kelvo.INI");
    WriteBytes(path, "[s]\r\nk=1\r\n", 0600);
    const std::string elsewhere = Path("elsewhere");
    QCOMPARE(::symlink(elsewhere.c_str(), (path + ".lock").c_str()), 0);
    try {
        SaveIniFile(path, OneEdit("s", "k", "2"));
        QFAIL("the lock was taken through a link");
    } catch (const EConfigError& e) {
        QVERIFY2(e.Message().find(path + ".lock") != std::string::npos, e.what());
    }
    QVERIFY(!QFile::exists(QString::fromStdString(elsewhere)));
    QCOMPARE(ReadBytes(path), std::string("[s]\r\nk=1\r\n"));
}

void TestIniStore::namedPipesRefused_data() {
    QTest::addColumn<QString>("fifo");
    QTest::addColumn<bool>("load");
    QTest::newRow("configuration file, read at the start") << "kelvo.INI" << true;
    QTest::newRow("configuration file, saved") << "kelvo.INI" << false;
    QTest::newRow("lock file") << "kelvo.INI.lock" << false;
}

// Another user who may write the program folder puts a FIFO under the name of the configuration
// or of its lock file: the load or the save is refused with a line naming it, and nothing waits
// for a reader or a writer that never comes.
void TestIniStore::namedPipesRefused() {
    QFETCH(QString, fifo);
    QFETCH(bool, load);
    const std::string path = Path("kelvo.INI");
    const std::string pipe = Path(fifo.toUtf8().constData());
    QCOMPARE(::mkfifo(pipe.c_str(), 0666), 0);
    try {
        if (load)
            LoadIniFile(path);
        else
            SaveIniFile(path, OneEdit("s", "k", "2"));
        QFAIL("no error raised");
    } catch (const EConfigError& e) {
        QVERIFY2(e.Message().find("\"" + pipe + "\" не обычный файл, а именованный канал") !=
                     std::string::npos,
                 e.what());
    }
    struct stat st {};
    QCOMPARE(::lstat(pipe.c_str(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

// A lock that another process keeps (a stranger's, or a hung copy's) is waited for a few seconds
// only: the save then fails with a line naming the lock file and its holder, and leaves the file
// as it was, so that a close goes on with its other files.
void TestIniStore::lockHeldByAnotherProcess() {
    const std::string path = Path("kelvo.INI");
    WriteBytes(path, "[s]\r\nk=1\r\n", 0600);
    const std::string lockPath = path + ".lock";
    HeldLock stranger(lockPath);
    QVERIFY(stranger.Start());
    QString message;
    try {
        SaveIniFile(path, OneEdit("s", "k", "2"));
    } catch (const EConfigError& e) {
        message = QString::fromStdString(e.Message());
    }
    const pid_t holder = stranger.Pid();
    stranger.Release();
    QVERIFY2(message.startsWith(
                 QString("Файл \"%1\" не записан: файл блокировки \"%2\" занят")
                     .arg(QString::fromStdString(path), QString::fromStdString(lockPath))),
             qPrintable(message));
    QVERIFY2(message.contains(QString("процесс %1").arg(holder)), qPrintable(message));
    QCOMPARE(ReadBytes(path), std::string("[s]\r\nk=1\r\n"));
}

// A file that root keeps for another owner and group stays theirs after a save.
void TestIniStore::ownerAndGroupKept() {
    if (::geteuid() != 0)
        QSKIP("giving a file to another owner needs root");
    const std::string path = Path("kelvo.INI");
    WriteBytes(path, "[s]\r\nk=1\r\n", 0600);
    QCOMPARE(::chown(path.c_str(), 65534, 65533), 0);
    SaveIniFile(path, OneEdit("s", "k", "2"));
    struct stat st {};
    QCOMPARE(::stat(path.c_str(), &st), 0);
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65533));
    QCOMPARE(ReadBytes(path), std::string("[s]\r\nk=2\r\n"));
}

void TestIniStore::failedWriteKeepsOldFile() {
    const std::string path = Path("kelvo.INI");
    const std::string old = "[s]\r\nk=" + std::string(200, 'a') + "\r\n";
    WriteBytes(path, old, 0600);

    // Files may not grow beyond 64 bytes: the temporary file's write fails with EFBIG.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        SaveIniFile(path, OneEdit("s", "k", std::string(300, 'b')));
    } catch (const EConfigError& e) {
        message = QString::fromStdString(e.Message());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY2(message.contains(QString::fromStdString(path)), qPrintable(message));
    QCOMPARE(ReadBytes(path), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 2); // the file and its lock
}

void TestIniStore::failureNamesTheFile() {
    const std::string path = Path("missing/kelvo.INI");
    try {
        SaveIniFile(path, OneEdit("s", "k", "v"));
        QFAIL("a file in a missing folder was written");
    } catch (const EConfigError& e) {
        QVERIFY2(e.Message().find(path) != std::string::npos, e.what());
    }
}

void TestIniStore::concurrentSavesKeepEachOthersKeys() {
    // Three processes save into one file at once, each only its own keys: since every save
    // re-reads the file under the lock, no key of another is lost.
    const std::string path = Path("kelvo.INI");
    constexpr int kSaves = 30;
    const char* sections[] = {"TfmMain", "TfmHardCfg", "TfmSetMaxT"};
    pid_t children[2] = {};
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        QVERIFY(children[c] >= 0);
        if (children[c] == 0) {
            int rc = 0;
            try {
                for (int i = 0; i < kSaves; ++i) {
                    SaveIniFile(path, OneEdit(sections[c + 1], KeyName(i), "1"));
                }
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
    }
    for (int i = 0; i < kSaves; ++i) {
        SaveIniFile(path, OneEdit(sections[0], KeyName(i), "1"));
    }
    for (pid_t child : children) {
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniDocument doc = LoadIniFile(path);
    for (const char* section : sections) {
        for (int i = 0; i < kSaves; ++i) {
            QVERIFY2(doc.Value(section, KeyName(i)),
                     qPrintable(QString("%1 k%2").arg(section).arg(i)));
        }
    }
}

QTEST_GUILESS_MAIN(TestIniStore)
#include "test_ini_store.moc"
