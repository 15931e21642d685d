#include "model/ProgramFolder.h"

#include <QtTest>

class TestFolders : public QObject {
    Q_OBJECT
private slots:
    void homeOverride();
    void executableFolder();
};

void TestFolders::homeOverride() {
    QTemporaryDir dir;
    const QString home = dir.path() + "/nested/kelvo";
    qputenv("KELVO_HOME", home.toUtf8());
    QCOMPARE(ProgramFolder(), home);
    QCOMPARE(UserConfigFolder(), home);
    QVERIFY(QFileInfo(home).isDir()); // created on first use
    qunsetenv("KELVO_HOME");
}

void TestFolders::executableFolder() {
    qunsetenv("KELVO_HOME");
    // The build folder is writable, so the program folder is the executable's own.
    QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
