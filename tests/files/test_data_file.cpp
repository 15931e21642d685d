/*
 * Tests the data file: SaveDataFile and the Open, Load, Save and SaveAs commands of
 * DataFileCommands, run on small SiloBinTrees whose sensors Fill loads with archive points. A
 * saved file is compared with ArchiveBytes, the bytes SaveArchives writes for the same tree, and
 * is read back into a fresh tree of a given shape. PostedLines collects the lines the commands
 * post, which are compared as UTF-8 text. Failure cases make the write fail for real, through a
 * regular file in the path, a file size limit, a small tmpfs, planted links or a killed child
 * process. Each then checks that the older file, the folder's entries and the Modified flag are
 * left as they were.
 */
#include "FilesTestSupport.h"
#include "fakes/PlantedLink.h"
#include "fakes/ScratchMount.h"

#include "model/Parameters.h"
#include "model/files/DataFile.h"
#include "model/files/DataFileCommands.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/TypedWriter.h"
#include "model/tree/SiloBinTree.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Cable and sensor default to 0, the first sensor of the silo body.
TTIT& Sensor(const SiloBinTree& tree, int siloBin, int cable = 0, int sensor = 0) {
    return *tree.GetSiloBin(siloBin).GetDev(cable).GetTIT(sensor);
}

// Every sensor gets `points` points a minute apart from `first` on, valued by where it sits and
// `base`.
void Fill(const SiloBinTree& tree, double base, int points = 2,
          TDateTime first = EncodeDateTime(2024, 2, 1, 12, 0, 0, 0)) {
    const ReadingRules rules = DefaultRules();
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            const TDev& dev = siloBin->GetDev(i);
            for (int j = 0; j < dev.TITCount(); ++j) {
                std::vector<ArchPoint> arch;
                for (int p = 0; p < points; ++p) {
                    // Each cable adds 1, each sensor 0.5 and each point 1 to the silo body's term,
                    // so a point read into the wrong sensor or place changes a compared value.
                    arch.push_back({base + siloBin->No() * 10 + i + j * 0.5 + p,
                                    first + p * EncodeTime(0, 1, 0, 0)});
                }
                dev.GetTIT(j)->LoadArch(std::move(arch), rules);
            }
        }
    }
}

// The first point's value of silo body `siloBin`'s first sensor, or -1 without points.
double FirstValue(const SiloBinTree& tree, int siloBin) {
    const TTIT& tit = Sensor(tree, siloBin);
    return tit.ArchCount() > 0 ? tit.Arch()[0].Value : -1.0;
}

// The bytes SaveArchives writes for the tree; a data file of this tree must hold them byte for
// byte.
QByteArray ArchiveBytes(const SiloBinTree& tree) {
    return Written([&](TypedWriter& writer) { SaveArchives(tree, writer); });
}

// The commands give their lines as UTF-8 std::string; the comparisons with the Cyrillic expected
// lines are made as QString.
QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

} // namespace

class TestDataFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void onePointBytes();
    void largeArchiveRoundTrip();
    void storedAndConfigured_data();
    void storedAndConfigured();
    void emptyName();
    void unusablePointsLeftOut();
    void openMissingFile();
    void relativeNameInProgramFolder();
    void saves_data();
    void saves();
    void failedWrite_data();
    void failedWrite();
    void saveKeepsWhatTheFileIs();
    void plantedLinks_data();
    void plantedLinks();
    void killedDuringSave_data();
    void killedDuringSave();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Parameters m_params;
};

// Each test function and data row gets its own temporary folder and default parameters, so no file
// or setting carries over.
void TestDataFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_params = Parameters();
    m_params.SetDefaults();
}

void TestDataFile::onePointBytes() {
    SiloBinTree tree(SimpleShape(1));
    Sensor(tree, 0).LoadArch({{kNoData, EncodeDateTime(2024, 2, 1, 12, 0, 0, 0)}}, DefaultRules());
    const QString path = m_dir->filePath("one.dat");
    // The file must hold exactly these bytes, and the save must leave nothing but the file in the
    // folder, no temporary.
    SaveDataFile(tree, path);
    QCOMPARE(FileBytes(path), Hex("02 01 02 01 02 01 11 00 00 00 00 70 21 E6 40"
                                  "15 00 00 00 00 00 38 8F C0"));
    QCOMPARE(FolderEntries(m_dir->path()), QStringList{"one.dat"});
}

void TestDataFile::largeArchiveRoundTrip() {
    // Two silo bodies; one sensor with 40,000 points at millisecond times (its count takes the
    // 4-byte integer), the others with a few.
    SiloBinTree tree(SimpleShape(2, 2, 2));
    Fill(tree, 0.0, 3);
    std::vector<ArchPoint> arch;
    const TDateTime first = EncodeDateTime(2023, 11, 5, 7, 30, 0, 1);
    for (int p = 0; p < 40000; ++p) {
        // Adding p × 60,000 ms puts the points a minute apart, and p % 997 adds 0 to 996 ms, so
        // the millisecond part of the times varies and the last time must survive the round trip
        // exactly.
        arch.push_back({std::sin(p) * 40.0, first + (p * 60000.0 + p % 997) / kMSecsPerDay});
    }
    Sensor(tree, 1, 0, 0).LoadArch(arch, DefaultRules());
    const QString path = m_dir->filePath("large.dat");
    SaveDataFile(tree, path);
    const QByteArray written = FileBytes(path);
    // Silo body 1: 2 cables of 2 sensors of 3 points (2 + 2 × (2 + 2 × (2 + 3 × 18))), then
    // silo body 2's cable count, its first cable's sensor count and the 40,000.
    QCOMPARE(written.mid(2 + 2 * (2 + 2 * (2 + 3 * 18)), 9), Hex("02 02 02 02 04 40 9C 00 00"));

    SiloBinTree back(SimpleShape(2, 2, 2));
    m_params.SetDataFile(path.toStdString());
    DataFileCommands commands(back, m_params);
    // Saving the reread tree again must give the very same bytes, so the load lost nothing.
    QVERIFY(commands.Load().Complete);
    QCOMPARE(Sensor(back, 1, 0, 0).ArchCount(), 40000);
    QCOMPARE(Sensor(back, 1, 0, 0).Arch()[39999].Time, arch[39999].Time);
    QVERIFY(commands.Save().Written);
    QCOMPARE(FileBytes(path), written);
}

void TestDataFile::storedAndConfigured_data() {
    QTest::addColumn<int>("configured");
    QTest::newRow("3 stored, 4 configured") << 4;
    QTest::newRow("3 stored, 2 configured") << 2;
}

void TestDataFile::storedAndConfigured() {
    QFETCH(int, configured);
    SiloBinTree stored(SimpleShape(3));
    Fill(stored, 1000.0);
    const QString path = m_dir->filePath("three.dat");
    SaveDataFile(stored, path);
    const QByteArray bytes = FileBytes(path);

    SiloBinTree tree(SimpleShape(configured));
    Fill(tree, 0.0, 5);
    DataFileCommands commands(tree, m_params);
    // Modified is set before Open so the test shows that a complete read clears it and an
    // incomplete one keeps it.
    commands.SetModified();
    PostedLines posted;
    const DataFileRead read = commands.Open(path.toStdString());
    QCOMPARE(m_params.DataFile, path.toStdString());
    for (int i = 0; i < std::min(configured, 3); ++i) {
        // The stored tree was filled with base 1000 and two points; after the read, silo body i's
        // first value must be 1000 + (i + 1) × 10, whatever the tree held before.
        QCOMPARE(FirstValue(tree, i), 1000.0 + (i + 1) * 10);
        QCOMPARE(Sensor(tree, i).ArchCount(), 2);
    }
    const auto lines = posted.Take();
    // With 2 configured, the third stored silo body is not read and that is no error: the read is
    // complete, nothing is posted, Modified is cleared and no .bad copy is made.
    if (configured == 2) {
        QVERIFY(read.Complete);
        QVERIFY(lines.empty());
        QVERIFY(!commands.Modified());
        QVERIFY(!QFile::exists(path + ".bad"));
        return;
    }
    // Silo body 4 is not in the file: the read ends there and silo body 4 keeps its points.
    QVERIFY(!read.Complete);
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QCOMPARE(Text(lines[0].second),
             QString("При чтении файла \"%1\" ошибка: Stream read error").arg(path));
    QCOMPARE(Text(read.ErrorLine), Text(lines[0].second));
    // Filled with base 0 and 5 points, silo body 4 keeps its first value of 40 and all 5 points,
    // because the read stopped before it.
    QCOMPARE(FirstValue(tree, 3), 40.0);
    QCOMPARE(Sensor(tree, 3).ArchCount(), 5);
    QVERIFY(commands.Modified());
    // The damaged file is kept aside; the next save replaces the file but not the copy.
    QCOMPARE(FileBytes(path + ".bad"), bytes);
    QVERIFY(commands.Save().Written);
    QVERIFY(FileBytes(path) != bytes);
    QCOMPARE(FileBytes(path + ".bad"), bytes);
}

// A time that is not a number and a value that is not finite, as a damaged or foreign file holds
// them: those points are left out with one error line for the file, every other point is read.
void TestDataFile::unusablePointsLeftOut() {
    SiloBinTree stored(SimpleShape(2, 2, 2));
    Fill(stored, 0.0, 3);
    // Replaces one stored point and reloads the sensor, so SaveDataFile writes a point a normal
    // load would not give.
    const auto damage = [&](int siloBin, int cable, int sensor, int point, double time,
                            double value) {
        TTIT& tit = Sensor(stored, siloBin, cable, sensor);
        std::vector<ArchPoint> arch(tit.Arch().begin(), tit.Arch().end());
        arch[std::size_t(point)] = {value, time};
        tit.LoadArch(std::move(arch), DefaultRules(), false);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The third time of sensor (1, 1, 0) itself, so only that point's value is unusable there.
    const TDateTime time = Sensor(stored, 1, 1, 0).Arch()[2].Time;
    // Three points in three sensors: a NaN time, an infinite value, and a point whose time and
    // value are both minus infinity. Each damaged sensor keeps 2 of its 3 points.
    damage(0, 0, 1, 1, nan, 5.0);
    damage(1, 1, 0, 2, time, inf);
    damage(1, 1, 1, 0, -inf, -inf);
    const QString path = m_dir->filePath("damaged.dat");
    SaveDataFile(stored, path);

    SiloBinTree tree(SimpleShape(2, 2, 2));
    DataFileCommands commands(tree, m_params);
    PostedLines posted;
    const DataFileRead read = commands.Open(path.toStdString());
    QVERIFY(read.Complete);
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QCOMPARE(Text(lines[0].second),
             QString("При чтении файла \"%1\" пропущены точки, время или значение которых не "
                     "является конечным числом: 3 (силкорпус 1 термоподвеска 1:1 датчик №2 - 1, "
                     "силкорпус 2 термоподвеска 2:2 датчик №1 - 1, силкорпус 2 термоподвеска 2:2 "
                     "датчик №2 - 1)")
                 .arg(path));
    QCOMPARE(Text(read.LeftOutLine), Text(lines[0].second));
    for (int b = 0; b < 2; ++b) {
        for (int c = 0; c < 2; ++c) {
            for (int t = 0; t < 2; ++t) {
                const TTIT& tit = Sensor(tree, b, c, t);
                const TTIT& from = Sensor(stored, b, c, t);
                // Exactly the three sensors damaged above: (0, 0, 1) and both sensors of silo body
                // 2's second cable.
                const bool damaged = (b == 0 && c == 0 && t == 1) || (b == 1 && c == 1);
                QCOMPARE(tit.ArchCount(), damaged ? 2 : 3);
                for (const ArchPoint& point : tit.Arch()) {
                    // Every point read is finite and equals one point of the stored tree.
                    QVERIFY(std::isfinite(point.Time) && std::isfinite(point.Value));
                    QVERIFY(std::any_of(from.Arch().begin(), from.Arch().end(),
                                        [&](const ArchPoint& p) {
                                            return p.Time == point.Time && p.Value == point.Value;
                                        }));
                }
            }
        }
    }
    // Leaving points out does not by itself mark the data modified.
    QVERIFY(!commands.Modified());

    // Cut short after the damaged sensor of silo body 1: the points read are counted all the same,
    // and the read error follows.
    QByteArray bytes = FileBytes(path);
    // Removes the second half of the file; the checks below show silo body 1's damaged sensor lies
    // in the half kept.
    bytes.chop(bytes.size() / 2);
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cut.write(bytes);
    cut.close();
    SiloBinTree again(SimpleShape(2, 2, 2));
    DataFileCommands reread(again, m_params);
    QVERIFY(!reread.Open(path.toStdString()).Complete);
    // Lines taken before are not counted again, so these are the reread's two: the left-out count
    // first, then the read error.
    const auto cutLines = posted.Take();
    QCOMPARE(cutLines.size(), size_t(2));
    QVERIFY(Text(cutLines[0].second).contains(": 1 (силкорпус 1 термоподвеска 1:1 датчик №2 - 1)"));
    QVERIFY(Text(cutLines[1].second).endsWith("ошибка: Stream read error"));
    // The damaged sensor still gets its 2 usable points although the read ends in an error.
    QCOMPARE(Sensor(again, 0, 0, 1).ArchCount(), 2);
}

void TestDataFile::emptyName() {
    SiloBinTree tree(SimpleShape(1));
    Fill(tree, 0.0);
    m_params.SetDataFile("");
    DataFileCommands commands(tree, m_params);
    PostedLines posted;
    // An empty name fails like a missing file, with one line and the archives untouched.
    QVERIFY(!commands.Load().Complete);
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY2(Text(lines[0].second).startsWith("При чтении файла \"\" ошибка: "),
             lines[0].second.c_str());
    QCOMPARE(Sensor(tree, 0).ArchCount(), 2);

    // "Сохранить" is disabled, and run from code (the close query) it does nothing.
    commands.SetModified();
    // Automatic export is on, to show Save reports no export either.
    m_params.DBAutoExport = true;
    const QString home = qEnvironmentVariable("KELVO_HOME");
    const QStringList entries = FolderEntries(home);
    QVERIFY(!commands.CanSave());
    const DataFileCommands::Saved saved = commands.Save();
    QVERIFY(!saved.Written);
    QVERIFY(!saved.Export);
    QVERIFY(commands.Modified());
    QVERIFY(posted.Take().empty());
    // Relative names resolve in the program folder, as relativeNameInProgramFolder shows, so the
    // unchanged entry list proves nothing was written there under an empty name.
    QCOMPARE(FolderEntries(home), entries);
}

void TestDataFile::openMissingFile() {
    SiloBinTree tree(SimpleShape(2));
    Fill(tree, 0.0);
    const QByteArray before = ArchiveBytes(tree);
    DataFileCommands commands(tree, m_params);
    commands.SetModified();
    const std::string name = m_dir->filePath("typed.dat").toStdString();
    PostedLines posted;
    const DataFileRead read = commands.Open(name);
    QVERIFY(!read.Complete);
    QVERIFY2(Text(read.ErrorLine)
                 .startsWith(QString("При чтении файла \"%1\" ошибка: ").arg(Text(name))),
             read.ErrorLine.c_str());
    QCOMPARE(posted.Take().size(), size_t(1));
    // It is the data file now; what memory holds stays, still marked unsaved.
    QCOMPARE(m_params.DataFile, name);
    QCOMPARE(ArchiveBytes(tree), before);
    QVERIFY(commands.Modified());
    // Nothing was read, so there is nothing to keep aside as a .bad copy.
    QVERIFY(!QFile::exists(Text(name) + ".bad"));
    // The next "Сохранить" creates it.
    QVERIFY(commands.Save().Written);
    QCOMPARE(FileBytes(Text(name)), before);
}

void TestDataFile::relativeNameInProgramFolder() {
    const QString home = qEnvironmentVariable("KELVO_HOME");
    QVERIFY(!home.isEmpty());
    // A file left from an earlier run would let the load succeed without this save.
    QFile::remove(QDir(home).filePath("relative.dat"));
    const QString previous = QDir::currentPath();
    // With the temporary folder as the current one, a name resolved against it would leave a file
    // there, which the last checks rule out.
    QVERIFY(QDir::setCurrent(m_dir->path()));

    SiloBinTree tree(SimpleShape(1));
    Fill(tree, 0.0);
    m_params.SetDataFile("relative.dat");
    DataFileCommands commands(tree, m_params);
    const bool written = commands.Save().Written;
    SiloBinTree back(SimpleShape(1));
    DataFileCommands reading(back, m_params);
    const bool read = reading.Load().Complete;
    // Restored before any check: a failing QVERIFY returns at once and would leave the current
    // folder changed for later tests.
    QDir::setCurrent(previous);

    QVERIFY(written);
    QVERIFY(read);
    // The file lies in the program folder and holds exactly this tree's archives, and the tree
    // read back from it matches.
    QCOMPARE(FileBytes(QDir(home).filePath("relative.dat")), ArchiveBytes(tree));
    QVERIFY(FolderEntries(m_dir->path()).isEmpty());
    QCOMPARE(ArchiveBytes(back), ArchiveBytes(tree));
}

void TestDataFile::saves_data() {
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("autoExport");
    QTest::newRow("save") << false << false;
    QTest::newRow("save, automatic export") << false << true;
    QTest::newRow("save as") << true << false;
    QTest::newRow("save as, automatic export") << true << true;
}

void TestDataFile::saves() {
    QFETCH(bool, saveAs);
    QFETCH(bool, autoExport);
    SiloBinTree tree(SimpleShape(2));
    Fill(tree, 0.0);
    const QString configured = m_dir->filePath("configured.dat");
    const QString copy = m_dir->filePath("copy.dat");
    m_params.SetDataFile(configured.toStdString());
    m_params.DBAutoExport = autoExport;
    DataFileCommands commands(tree, m_params);
    commands.SetModified();
    PostedLines posted;

    // Both kinds of save write the whole tree and clear Modified; Export mirrors DBAutoExport.
    const DataFileCommands::Saved saved =
        saveAs ? commands.SaveAs(copy.toStdString()) : commands.Save();
    QVERIFY(saved.Written);
    QCOMPARE(saved.Export, autoExport);
    QVERIFY(!commands.Modified());
    QVERIFY(posted.Take().empty());
    // Save as writes a copy: the configured data file stays the one "Сохранить" writes.
    QCOMPARE(m_params.DataFile, configured.toStdString());
    // Only the file written is in the folder: no temporary is left, and Save as does not write the
    // configured file too.
    QCOMPARE(FolderEntries(m_dir->path()), QStringList{saveAs ? "copy.dat" : "configured.dat"});
    QCOMPARE(FileBytes(saveAs ? copy : configured), ArchiveBytes(tree));
}

void TestDataFile::failedWrite_data() {
    QTest::addColumn<bool>("underRegularFile");
    QTest::addColumn<bool>("smallDisk");
    QTest::addColumn<int>("reason"); // the system's error, whose text the line names
    // Root ignores file modes; a path below a regular file fails for everybody.
    QTest::newRow("folder is a regular file") << true << false << ENOTDIR;
    // A write that fails half-way over an older file.
    QTest::newRow("file size limit, older file in place") << false << false << EFBIG;
    QTest::newRow("full disk, older file in place") << false << true << ENOSPC;
}

void TestDataFile::failedWrite() {
    QFETCH(bool, underRegularFile);
    QFETCH(bool, smallDisk);
    QFETCH(int, reason);
    std::unique_ptr<ScratchMount> disk;
    if (smallDisk) {
        QVERIFY(QDir(m_dir->path()).mkdir("disk"));
        // A 64 KiB tmpfs; where it cannot be mounted, the row is skipped.
        disk = std::make_unique<ScratchMount>(m_dir->filePath("disk"), 64 * 1024);
        KELVO_SKIP_UNLESS_MOUNTED(*disk);
    }
    const QString folder = smallDisk ? m_dir->filePath("disk") : m_dir->path();
    QString path = folder + "/data.dat";
    QByteArray older;
    if (underRegularFile) {
        QVERIFY(PutFile(m_dir->filePath("plain"), "not a folder"));
        // No file can be created below a regular file, so no older file exists and `older` stays
        // empty, which is also what FileBytes returns for this path.
        path = m_dir->filePath("plain/data.dat");
    } else {
        SiloBinTree other(SimpleShape(1));
        Fill(other, 500.0);
        older = ArchiveBytes(other);
        QVERIFY(PutFile(path, older));
    }
    // Taken once the older file is in place: a failed save must leave exactly these entries, with
    // no temporary file.
    const QStringList entries = FolderEntries(folder);

    SiloBinTree tree(SimpleShape(4));
    // 5,000 points in each of 4 sensors outgrow the 64 KiB disk, and 50 points outgrow the
    // 1,000-byte limit, as the next check confirms before the save.
    Fill(tree, 0.0, smallDisk ? 5000 : 50);
    QVERIFY(ArchiveBytes(tree).size() > (smallDisk ? 64 * 1024 : 1000));
    m_params.SetDataFile(path.toStdString());
    // Export is on, to show a failed save reports no export.
    m_params.DBAutoExport = true;
    DataFileCommands commands(tree, m_params);
    commands.SetModified();
    PostedLines posted;
    DataFileCommands::Saved saved;
    {
        // The limit lives only for the save: it is set after the older file was written and lifted
        // before the checks read the file and the test writes its output.
        std::unique_ptr<FileSizeLimit> limit;
        if (!underRegularFile && !smallDisk) {
            limit = std::make_unique<FileSizeLimit>(1000);
        }
        saved = commands.Save();
    }
    QVERIFY(!saved.Written);
    QVERIFY(!saved.Export);
    QVERIFY(commands.Modified());
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QVERIFY2(
        Text(lines[0].second).startsWith(QString("При записи файла \"%1\" ошибка: ").arg(path)),
        lines[0].second.c_str());
    // The line names the row's system error as strerror words it.
    QVERIFY2(lines[0].second.find(std::strerror(reason)) != std::string::npos,
             lines[0].second.c_str());
    // The older file must be unchanged, byte for byte.
    QCOMPARE(FileBytes(path), older);
    QCOMPARE(FolderEntries(folder), entries);
}

// A save keeps what the file was: its mode, its owner and group (root only: giving a file to
// another owner needs it) and a symbolic link, written through into the file it leads to.
void TestDataFile::saveKeepsWhatTheFileIs() {
    const bool root = ::geteuid() == 0;
    QVERIFY(QDir(m_dir->path()).mkdir("shared"));
    const QString target = m_dir->filePath("shared/data.dat");
    const QString link = m_dir->filePath("data.dat");
    QVERIFY(PutFile(target, "older"));
    // Read and write for the owner and read for the group, mode 0640, which the save must keep.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup));
    if (root)
        QCOMPARE(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    // A relative link target, resolved from the link's folder: data.dat in the temporary folder
    // leads to shared/data.dat.
    QVERIFY(QFile::link("shared/data.dat", link));

    SiloBinTree tree(SimpleShape(2));
    Fill(tree, 0.0);
    m_params.SetDataFile(link.toStdString());
    DataFileCommands commands(tree, m_params);
    commands.SetModified();
    QVERIFY(commands.Save().Written);

    // The link is still a link, and the new bytes went into the file it leads to.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(FileBytes(target), ArchiveBytes(tree));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    if (!root)
        QSKIP("mode and link kept; the owner and group need root to be given away");
    QCOMPARE(st.st_uid, uid_t(65534));
    QCOMPARE(st.st_gid, gid_t(65534));
}

void TestDataFile::plantedLinks_data() {
    AddPlantedLinkRows();
}

// The data file's save follows a link by the rule of the configuration file's: a link that a
// stranger may have put there fails the save with a line naming it, the measurements stay unsaved,
// and the file it leads to stays as it was.
void TestDataFile::plantedLinks() {
    PlantedLink link;
    // PlantLink sets up the row's link with a target holding "older"; a row that needs root skips
    // where the test is not run as root.
    if (!PlantLink(m_dir->path(), "data.dat", "older", link))
        QSKIP("the row needs a link or folder given to another user, which only root can do");
    SiloBinTree tree(SimpleShape(2));
    Fill(tree, 0.0);
    m_params.SetDataFile(link.Given.toStdString());
    DataFileCommands commands(tree, m_params);
    commands.SetModified();
    PostedLines posted;
    const bool written = commands.Save().Written;
    const auto lines = posted.Take();
    QVERIFY(QFileInfo(link.Planted).isSymLink());
    // Rows marked Followed expect the save to go through the link into its target like any other
    // link.
    if (link.Followed) {
        QVERIFY(written);
        QCOMPARE(FileBytes(link.Target), ArchiveBytes(tree));
        return;
    }
    QVERIFY(!written);
    QVERIFY(commands.Modified());
    QCOMPARE(lines.size(), size_t(1));
    QVERIFY2(Text(lines[0].second)
                 .startsWith(QString("При записи файла \"%1\" ошибка: ").arg(link.Given)),
             lines[0].second.c_str());
    QVERIFY2(
        Text(lines[0].second).contains(QString("символическая ссылка \"%1\"").arg(link.Planted)),
        lines[0].second.c_str());
    // The target keeps its bytes and mode 0644, and its folder holds only it, so no temporary file
    // was left beside it.
    QCOMPARE(FileBytes(link.Target), QByteArray("older"));
    QCOMPARE(ModeOfFile(link.Target), mode_t(0644));
    QCOMPARE(FolderEntries(m_dir->filePath("outside")), QStringList{"data.dat"});
}

void TestDataFile::killedDuringSave_data() {
    // How many changes to the folder (the child's writes; inotify may merge a few that follow
    // each other unread) the parent lets pass before it kills the saving child; -1: it waits for
    // the child to finish.
    QTest::addColumn<int>("writesBeforeKill");
    QTest::newRow("killed at the first write") << 1;
    QTest::newRow("killed after 40 writes") << 40;
    QTest::newRow("not killed") << -1;
}

void TestDataFile::killedDuringSave() {
    QFETCH(int, writesBeforeKill);
    const QString path = m_dir->filePath("data.dat");
    SiloBinTree small(SimpleShape(1));
    Fill(small, 500.0);
    const QByteArray older = ArchiveBytes(small);
    QVERIFY(PutFile(path, older));

    // About 6.5 MB (60 sensors of 6,000 points, 18 bytes each), written 64 KiB at a time.
    SiloBinTree tree(SimpleShape(1, 10, 6));
    Fill(tree, 0.0, 6000);
    const QByteArray newer = ArchiveBytes(tree);
    // 60 × 6,000 × 18 = 6,480,000 bytes, enough writes for the child to be killed in the middle of
    // the save.
    QVERIFY(newer.size() > 6 * 1000 * 1000);

    const int watch = inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // Each write into the folder raises an IN_MODIFY event, which the parent counts.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(m_dir->path()).constData(), IN_MODIFY) >= 0);
    // Only the child holds the write end: the parent's end reports the child gone.
    int alive[2];
    QVERIFY(pipe2(alive, O_CLOEXEC) == 0);
    const pid_t child = fork();
    // The child only saves and leaves through _exit, with 0 on success and 2 on an exception, so
    // it never returns into the test framework or runs its cleanup.
    if (child == 0) {
        close(alive[0]);
        try {
            SaveDataFile(tree, path);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    // If the parent kept its own write end open, the pipe would never hang up when the child
    // exits.
    close(alive[1]);
    QVERIFY(child > 0);

    int seen = 0;
    bool exited = false;
    // With writesBeforeKill set to -1, the loop ends only when the child exits; otherwise it also
    // ends once `seen` reaches the count.
    while (!exited && (writesBeforeKill < 0 || seen < writesBeforeKill)) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {alive[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply tried again.
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            const ssize_t got = read(watch, events, sizeof events);
            // One read can return several events, each sizeof(inotify_event) plus its name length
            // long, so `seen` counts events, not reads.
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                ++seen;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        } else if (fds[1].revents & (POLLIN | POLLHUP)) {
            exited = true;
        }
    }
    // The child may have finished in the meantime; the kill then changes nothing and waitpid still
    // reaps it.
    if (!exited) {
        kill(child, SIGKILL);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    close(watch);
    close(alive[0]);

    // Whatever the moment of the kill: the previous file or the new one, whole.
    const QByteArray now = FileBytes(path);
    if (writesBeforeKill < 0) {
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(now.size(), newer.size());
        QVERIFY(now == newer);
    } else {
        // Killed rows accept either whole file; a partly written file must never take the older
        // one's place.
        QVERIFY2(now == older || now == newer,
                 qPrintable(QString("%1 bytes after the kill").arg(now.size())));
        // A child that finished before the kill exited normally, so only a real kill is logged.
        if (WIFSIGNALED(status)) {
            qInfo("killed after %d writes; the file is the %s one", seen,
                  now == older ? "previous" : "new");
        }
    }
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "test_data_file.moc"
