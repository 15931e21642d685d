// Where the operator's files live: the program folder and the per-user configuration folder.
#include "model/ProgramFolder.h"
#include "model/config/ConfigPaths.h"

#include <QtTest>

class TestFolders : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void programFolder_data();
    void programFolder();
    void placementsStayApart_data();
    void placementsStayApart();

private:
    QString ExeConfig() const {
        return QDir(QCoreApplication::applicationDirPath()).filePath(ProgramBaseName() + ".INI");
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFolders::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath("config")));
    qunsetenv("KELVO_HOME");
}

void TestFolders::cleanup() {
    QFile::remove(ExeConfig());
    qunsetenv("KELVO_HOME");
}

// KELVO_HOME over everything; the executable's folder only when it holds the configuration file;
// else the per-user data folder. A build folder alone is no home: a clean build would take the
// operator's files with it.
void TestFolders::programFolder_data() {
    QTest::addColumn<QString>("home");         // KELVO_HOME, relative to the test's folder
    QTest::addColumn<bool>("configBesideExe"); // <executable>.INI beside the executable
    QTest::addColumn<QString>("expected");     // "exe" or relative to the test's folder
    QTest::newRow("nothing set") << QString() << false << "data/kelvo";
    QTest::newRow("portable install") << QString() << true << "exe";
    QTest::newRow("KELVO_HOME") << "nested/home" << false << "nested/home";
    QTest::newRow("KELVO_HOME over a portable install") << "home" << true << "home";
}

void TestFolders::programFolder() {
    QFETCH(QString, home);
    QFETCH(bool, configBesideExe);
    QFETCH(QString, expected);
    if (!home.isEmpty())
        qputenv("KELVO_HOME", QFile::encodeName(m_dir->filePath(home)));
    if (configBesideExe) {
        QFile config(ExeConfig());
        QVERIFY(config.open(QIODevice::WriteOnly));
    }
    const QString folder =
        expected == "exe" ? QCoreApplication::applicationDirPath() : m_dir->filePath(expected);
    QCOMPARE(ProgramFolder(), folder);
    QVERIFY(QFileInfo(folder).isDir()); // made on first use
    QCOMPARE(QString::fromStdString(ConfigFileName()), folder + "/" + ProgramBaseName() + ".INI");
    // The per-user placements are always in the per-user configuration folder.
    QCOMPARE(UserConfigFolder(), m_dir->filePath("config/kelvo"));
}

// The placement file is never the configuration file, also when KELVO_HOME names the per-user
// configuration folder itself.
void TestFolders::placementsStayApart_data() {
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("placements");
    QTest::newRow("no KELVO_HOME") << QString() << "config/kelvo";
    QTest::newRow("KELVO_HOME elsewhere") << "home"
                                          << "config/kelvo";
    QTest::newRow("KELVO_HOME is the configuration folder") << "config/kelvo"
                                                            << "config/kelvo/user";
}

void TestFolders::placementsStayApart() {
    QFETCH(QString, home);
    QFETCH(QString, placements);
    if (!home.isEmpty())
        qputenv("KELVO_HOME", QFile::encodeName(m_dir->filePath(home)));
    QCOMPARE(UserConfigFolder(), m_dir->filePath(placements));
    QCOMPARE(QString::fromStdString(PlacementFileName()),
             m_dir->filePath(placements) + "/" + ProgramBaseName() + ".INI");
    QVERIFY(QFileInfo(QString::fromStdString(PlacementFileName())).absoluteFilePath() !=
            QFileInfo(QString::fromStdString(ConfigFileName())).absoluteFilePath());
}

QTEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
