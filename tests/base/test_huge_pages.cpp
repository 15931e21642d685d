// The restart onto the huge-page heap keeps the process's name: a copy of a small program
// (huge_pages_peer) started under several paths reports the name the system gives it.
#include "model/base/HugePages.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

namespace {

bool HugePagesOnRequest() {
    std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(mode, line);
    return line.find("[madvise]") != std::string::npos;
}

struct PeerRun {
    QString name;
    QString tunables;
};

// Starts `program`, with argv[0] that path, as a shell does.
PeerRun RunPeer(const QString& program, bool smallPages = false) {
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GLIBC_TUNABLES"));
    env.remove(QStringLiteral("KELVO_SMALL_PAGES"));
    if (smallPages)
        env.insert(QStringLiteral("KELVO_SMALL_PAGES"), QStringLiteral("1"));
    peer.setProcessEnvironment(env);
    peer.setProgram(program);
    peer.start();
    if (!peer.waitForFinished(30000))
        return {};
    const QStringList lines = QString::fromLocal8Bit(peer.readAllStandardOutput()).split('\n');
    return {lines.value(0), lines.value(1)};
}

} // namespace

class TestHugePages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keepsItsName_data();
    void keepsItsName();
    void smallPagesNoRestart();
    void restartPath();

private:
    QString m_peer;
    QTemporaryDir m_dir;
};

void TestHugePages::initTestCase() {
    m_peer = QString::fromLocal8Bit(qgetenv("KELVO_HUGE_PAGES_PEER"));
    QVERIFY(QFile::exists(m_peer));
    QVERIFY(m_dir.isValid());
}

void TestHugePages::keepsItsName_data() {
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("by its own path") << QString() << "huge_pages_peer";
    // A link: the name it was started under, as without the restart.
    QTest::newRow("through a link") << "kelvo"
                                    << "kelvo";
}

void TestHugePages::keepsItsName() {
    QFETCH(QString, linkName);
    QFETCH(QString, expected);
    if (!HugePagesOnRequest())
        QSKIP("The system hands out no huge pages on request: there is no restart");
    QString program = m_peer;
    if (!linkName.isEmpty()) {
        program = m_dir.filePath(linkName);
        QFile::remove(program);
        QVERIFY(QFile::link(m_peer, program));
    }
    const PeerRun run = RunPeer(program);
    QCOMPARE(run.tunables, QStringLiteral("glibc.malloc.hugetlb=1")); // it did restart
    QCOMPARE(run.name, expected);
}

void TestHugePages::smallPagesNoRestart() {
    const PeerRun run = RunPeer(m_peer, true);
    QCOMPARE(run.name, QStringLiteral("huge_pages_peer"));
    QCOMPARE(run.tunables, QString());
}

// The path chosen for a given argv[0]; this test program is the running file.
void TestHugePages::restartPath() {
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    QCOMPARE(QString::fromStdString(RestartPath(self.constData())), QString::fromLocal8Bit(self));
    // A bare name, a path to another file, nothing: the running file's own path.
    const QString own = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    for (const char* argv0 : {"test_huge_pages", "/bin/sh", static_cast<const char*>(nullptr)})
        QCOMPARE(QString::fromStdString(RestartPath(argv0)), own);
    const QString link = m_dir.filePath(QStringLiteral("linked_test"));
    QVERIFY(QFile::link(QString::fromLocal8Bit(self), link));
    QCOMPARE(QString::fromStdString(RestartPath(QFile::encodeName(link).constData())), link);
}

QTEST_GUILESS_MAIN(TestHugePages)
#include "test_huge_pages.moc"
