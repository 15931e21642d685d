#include "FilesTestSupport.h"

#include "model/files/SiloBinsFile.h"
#include "model/files/WholeFile.h"
#include "model/log/Log.h"
#include "model/stream/StreamErrors.h"
#include "model/stream/TypedReader.h"
#include "model/tree/SiloBinTree.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <QtTest>

#include <memory>

namespace {

// Values that tell every silo body, cable and sensor apart.
Variant SiloNoOf(int no, int cable) {
    return Variant::Int32(0x20000000 | (no * 100 + cable));
}
double DtOf(int no, int sensor) {
    return no + 0.25 * sensor;
}
double KOf(int cable) {
    return 1.5 + cable;
}
double R0Of(int no, int sensor) {
    return 100.0 * no + sensor;
}

void Mark(const SiloBinTree& tree) {
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            TDev& dev = siloBin->GetDev(i);
            dev.SetSiloNo(SiloNoOf(siloBin->No(), i));
            for (int j = 0; j < dev.TITCount(); ++j) {
                dev.GetTIT(j)->SetCalibration(DtOf(siloBin->No(), j), KOf(i),
                                              R0Of(siloBin->No(), j));
            }
        }
    }
}

// Every cable and sensor of the silo body carries Mark's values for silo body `no`.
bool IsMarked(const TSiloBin& siloBin, int no) {
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        const TDev& dev = siloBin.GetDev(i);
        if (!(dev.SiloNo() == SiloNoOf(no, i))) {
            return false;
        }
        for (int j = 0; j < dev.TITCount(); ++j) {
            const TTIT& tit = *dev.GetTIT(j);
            if (tit.DT() != DtOf(no, j) || tit.K() != KOf(i) || tit.R0() != R0Of(no, j)) {
                return false;
            }
        }
    }
    return true;
}

// As built: no silo number (an integer 0), multiplier 1, zero resistance 0, correction 0.
bool IsNeutral(const TSiloBin& siloBin) {
    for (int i = 0; i < siloBin.DevCount(); ++i) {
        const TDev& dev = siloBin.GetDev(i);
        if (!dev.SiloNo().IsInteger() || dev.SiloNo().IntValue() != 0) {
            return false;
        }
        for (int j = 0; j < dev.TITCount(); ++j) {
            const TTIT& tit = *dev.GetTIT(j);
            if (tit.DT() != 0.0 || tit.K() != 1.0 || tit.R0() != 0.0) {
                return false;
            }
        }
    }
    return true;
}

// The coefficient example of one silo body: one cable of silo number "12", one sensor DT 0,
// K 1.0, R0 0.
const char* const kCoefficientExample = "02 01  04 0C 00 00 20  02 01"
                                        "05 00 00 00 00 00 00 00 00 00 00"
                                        "05 00 00 00 00 00 00 00 80 FF 3F"
                                        "05 00 00 00 00 00 00 00 00 00 00";

} // namespace

class TestSiloBinsFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void sixSiloBodiesBytes();
    void storedAndConfigured_data();
    void storedAndConfigured();
    void missingFileAtFirstStart();
    void damaged_data();
    void damaged();
    void damagedCopyRefused_data();
    void damagedCopyRefused();
    void failedWriteRebuildsFromMemory_data();
    void failedWriteRebuildsFromMemory();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TestSiloBinsFile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath("SiloBins.ini");
}

void TestSiloBinsFile::sixSiloBodiesBytes() {
    SiloBinTree tree(SimpleShape(6));
    for (TSiloBin* siloBin : tree) {
        siloBin->GetDev(0).SetSiloNo(Variant::Int32(0x2000000C));
    }
    SaveSiloBinsFile(tree, m_path);
    QCOMPARE(FileBytes(m_path), Hex("02 06") + Hex(kCoefficientExample).repeated(6));
    QCOMPARE(FolderEntries(m_dir->path()), QStringList{"SiloBins.ini"});

    SiloBinTree back(SimpleShape(6));
    Mark(back);
    PostedLines posted;
    QVERIFY(LoadSiloBinsFile(back, m_path));
    QVERIFY(posted.Take().empty());
    for (TSiloBin* siloBin : back) {
        QVERIFY(siloBin->GetDev(0).SiloNo() == Variant::Int32(0x2000000C));
        QCOMPARE(siloBin->GetDev(0).GetTIT(0)->K(), 1.0);
    }
}

void TestSiloBinsFile::storedAndConfigured_data() {
    QTest::addColumn<int>("configured");
    QTest::newRow("8 stored, 6 configured: two dropped") << 6;
    QTest::newRow("8 stored, 10 configured: 9 and 10 neutral") << 10;
}

void TestSiloBinsFile::storedAndConfigured() {
    QFETCH(int, configured);
    // Silo bodies 7 and 8 have two local blocks: the scratch silo body that takes them is laid
    // out as silo body 1 (one block), so their surplus cables must be read and dropped too.
    std::vector<BlockInSiloBin> blocks;
    for (int i = 0; i < 8; ++i) {
        blocks.push_back(i < 6 ? BlockInSiloBin{std::uint8_t(i)}
                               : BlockInSiloBin{std::uint8_t(i), std::uint8_t(i + 10)});
    }
    SiloBinTree stored(TreeShape(blocks, 2, 3));
    Mark(stored);
    SaveSiloBinsFile(stored, m_path);

    PostedLines posted;
    SiloBinTree tree(SimpleShape(configured, 2, 3));
    QVERIFY(LoadSiloBinsFile(tree, m_path));
    QVERIFY(posted.Take().empty());
    for (int i = 0; i < configured; ++i) {
        const TSiloBin& siloBin = tree.GetSiloBin(i);
        QVERIFY2(i < 8 ? IsMarked(siloBin, i + 1) : IsNeutral(siloBin),
                 qPrintable(QString("silo body %1").arg(i + 1)));
    }

    // The read ends exactly where the file does: a value placed after it is the next one read.
    QByteArray bytes = FileBytes(m_path) + Hex("02 4D");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TypedReader reader(buffer);
    SiloBinTree again(SimpleShape(configured, 2, 3));
    LoadSiloBins(again, reader);
    QCOMPARE(reader.ReadInteger(), 77);
}

void TestSiloBinsFile::missingFileAtFirstStart() {
    const QString path = SiloBinsPath();
    QCOMPARE(QFileInfo(path).absoluteDir(), QDir(qEnvironmentVariable("KELVO_HOME")));
    QFile::remove(path);

    PostedLines posted;
    SiloBinTree tree;
    RebuildSiloBins(tree, SimpleShape(6), path); // start-up: nothing to write, the file is read
    QCOMPARE(tree.Count(), 6);
    for (TSiloBin* siloBin : tree) {
        QVERIFY(IsNeutral(*siloBin));
    }
    QVERIFY(posted.Take().empty());
    QVERIFY(!QFile::exists(path));

    // Shut-down writes it.
    tree.GetSiloBin(5).GetDev(0).SetSiloNo(Variant::Int32(0x2000000C));
    const QByteArray expected = SiloBinsBytes(tree);
    const FreedSiloBins freed = FreeSiloBins(tree, path);
    QCOMPARE(tree.Count(), 0);
    QVERIFY(freed.Unwritten.isEmpty());
    QVERIFY(posted.Take().empty());
    QVERIFY(expected.startsWith(Hex("02 06")));
    QCOMPARE(FileBytes(path), expected);
}

void TestSiloBinsFile::damaged_data() {
    // Three silo bodies of one cable and one sensor: 2 bytes of count, then 42 bytes each.
    QTest::addColumn<int>("cutAt"); // bytes kept; -1: all
    QTest::addColumn<int>("tagAt"); // the byte replaced by tag 5 (an extended float); -1: none
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("siloBodiesKept");
    QTest::newRow("cut inside silo body 2") << 2 + 42 + 20 << -1 << kStreamReadError << 1;
    QTest::newRow("cut inside silo body 3") << 2 + 84 + 1 << -1 << kStreamReadError << 2;
    QTest::newRow("cable count of silo body 2 not an integer")
        << -1 << 2 + 42 << kInvalidPropertyValue << 1;
    QTest::newRow("empty") << 0 << -1 << kStreamReadError << 0;
}

void TestSiloBinsFile::damaged() {
    QFETCH(int, cutAt);
    QFETCH(int, tagAt);
    QFETCH(QString, message);
    QFETCH(int, siloBodiesKept);

    SiloBinTree stored(SimpleShape(3));
    Mark(stored);
    QByteArray bytes = SiloBinsBytes(stored);
    QCOMPARE(bytes.size(), 2 + 3 * 42);
    if (cutAt >= 0) {
        bytes.truncate(cutAt);
    }
    if (tagAt >= 0) {
        bytes[tagAt] = 5;
    }
    QVERIFY(PutFile(m_path, bytes));
    QVERIFY(PutFile(m_path + ".bad", "an older copy"));

    PostedLines posted;
    SiloBinTree tree(SimpleShape(3));
    QVERIFY(!LoadSiloBinsFile(tree, m_path));
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QCOMPARE(QString::fromStdString(lines[0].second),
             QString("При чтении файла \"%1\" ошибка: %2").arg(m_path, message));
    for (int i = 0; i < siloBodiesKept; ++i) {
        QVERIFY(IsMarked(tree.GetSiloBin(i), i + 1));
    }
    QVERIFY(IsNeutral(tree.GetSiloBin(2)));
    // Copied aside before anything can overwrite it; the file itself is left as it was.
    QCOMPARE(FileBytes(m_path + ".bad"), bytes);
    QCOMPARE(FileBytes(m_path), bytes);
    QCOMPARE(FolderEntries(m_dir->path()), (QStringList{"SiloBins.ini", "SiloBins.ini.bad"}));
}

void TestSiloBinsFile::damagedCopyRefused_data() {
    QTest::addColumn<bool>("fifo"); // else a stranger's link to a file outside
    QTest::newRow("stranger's link as the copy") << false;
    QTest::newRow("FIFO as the copy") << true;
}

// Another user put something under the copy's name that a save may not write through: the damaged
// file is copied to a free name beside it instead, so that the close, which writes the file
// anew, loses nothing; what was put there stays as it was.
void TestSiloBinsFile::damagedCopyRefused() {
    QFETCH(bool, fifo);
    const QByteArray bytes = SiloBinsBytes(SiloBinTree(SimpleShape(3))).left(30);
    QVERIFY(PutFile(m_path, bytes));
    const QByteArray bad = QFile::encodeName(m_path + ".bad");
    const QString outside = m_dir->filePath("outside");
    if (fifo) {
        QCOMPARE(::mkfifo(bad.constData(), 0666), 0);
    } else {
        if (::geteuid() != 0)
            QSKIP("giving a link to another user needs root");
        QVERIFY(PutFile(outside, "victim"));
        QCOMPARE(::symlink(QFile::encodeName(outside).constData(), bad.constData()), 0);
        QCOMPARE(::lchown(bad.constData(), 65534, gid_t(-1)), 0);
    }
    PostedLines posted;
    SiloBinTree tree(SimpleShape(3));
    QVERIFY(!LoadSiloBinsFile(tree, m_path));
    const auto lines = posted.Take();
    const QString kept = m_dir->filePath("SiloBins.ini (2).bad");
    QCOMPARE(lines.size(), size_t(3)); // the read error, the refused copy, where it went
    QVERIFY2(QString::fromStdString(lines[1].second)
                 .startsWith(QString("При записи файла \"%1.bad\" ошибка: ").arg(m_path)),
             lines[1].second.c_str());
    QVERIFY2(QString::fromStdString(lines[2].second).contains(kept), lines[2].second.c_str());
    QCOMPARE(FileBytes(kept), bytes);
    if (!fifo)
        QCOMPARE(FileBytes(outside), QByteArray("victim"));
    FreeSiloBins(tree, m_path); // the close
    QCOMPARE(FileBytes(kept), bytes);
}

void TestSiloBinsFile::failedWriteRebuildsFromMemory_data() {
    QTest::addColumn<bool>("underRegularFile");
    // Root ignores file modes; a path below a regular file fails for everybody.
    QTest::newRow("folder is a regular file") << true;
    // A write that fails half-way, with an older file of other values in place.
    QTest::newRow("file size limit, older file in place") << false;
}

void TestSiloBinsFile::failedWriteRebuildsFromMemory() {
    QFETCH(bool, underRegularFile);
    QString path = m_path;
    QByteArray older;
    if (underRegularFile) {
        QVERIFY(PutFile(m_dir->filePath("plain"), "not a folder"));
        path = m_dir->filePath("plain/SiloBins.ini");
    } else {
        SiloBinTree other(SimpleShape(1));
        other.GetSiloBin(0).GetDev(0).SetSiloNo(Variant::Int32(0x10000009));
        older = SiloBinsBytes(other);
        QVERIFY(PutFile(path, older));
    }
    const QStringList entries = FolderEntries(m_dir->path());

    SiloBinTree tree(SimpleShape(6));
    Mark(tree);
    QVERIFY(SiloBinsBytes(tree).size() > 100);
    PostedLines posted;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!underRegularFile) {
            limit = std::make_unique<FileSizeLimit>(100);
        }
        RebuildSiloBins(tree, SimpleShape(4), path);
    }
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QVERIFY2(QString::fromStdString(lines[0].second)
                 .startsWith(QString("При записи файла \"%1\" ошибка: ").arg(path)),
             lines[0].second.c_str());
    // The new topology carries the values the old silo bodies had, not the older file's.
    QCOMPARE(tree.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(IsMarked(tree.GetSiloBin(i), i + 1));
    }
    QCOMPARE(FileBytes(path), older);
    QCOMPARE(FolderEntries(m_dir->path()), entries);
}

QTEST_GUILESS_MAIN(TestSiloBinsFile)
#include "test_silobins_file.moc"
