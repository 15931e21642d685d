/*
 * Tests the per-window placement section that PlacementStore keeps in an INI file, the rules by
 * which ReadPlacement accepts or drops what it reads, the loading and refusal of the installation
 * settings, and where the configuration, placement and installation files are put. Every test
 * works in a fresh temporary folder that init makes, so files written by one test never reach
 * another.
 */
#include "model/config/PlacementStore.h"

#include "model/base/Cp1251.h"
#include "model/config/ConfigPaths.h"
#include "model/config/IniStore.h"
#include "model/config/InstallSettings.h"

#include <QStandardPaths>
#include <QtTest>

#include <string>

#include <sys/stat.h>

// Window placements, the installation settings and the names of the files.
class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void init();
    void savedAndRestored();
    void restoreRules_data();
    void restoreRules();
    void installSettings();
    void installSettingsRefused_data();
    void installSettingsRefused();
    void fileNames();

private:
    // Joins a name onto the temporary folder that init made for the current test.
    std::string Path(const char* name) const { return (m_dir->path() + '/' + name).toStdString(); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// The mode is set with chmod after writing, so the process umask has no say in it. A failed open
// or chmod marks the calling test as failed.
void PutFile(const std::string& path, const std::string& bytes, mode_t mode) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), qint64(bytes.size()));
    file.close();
    QCOMPARE(::chmod(path.c_str(), mode), 0);
}

} // namespace

void TestPlacement::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestPlacement::savedAndRestored() {
    const std::string path = Path("kelvo.INI");
    PutFile(path, "[TfmPasswordDlg]\r\nFormVersion=0\r\nMy=1\r\n", 0600);
    const PlacementStore store(path, "TfmPasswordDlg");
    // The section's own keys (FormVersion, My) stay first. The placement keys follow, then the
    // extra integer pairs: Maximized is written as ShowCmd=3, the rectangle as NormPos, and the
    // 120 as PixelsPerInch.
    store.Save(WindowPlacement{{10, 20, 410, 320}, WindowShowState::Maximized, 120},
               {{std::string(kItemIndexKey), 2}});
    std::string bytes;
    ReadWholeFile(path, bytes);
    QCOMPARE(bytes, std::string("[TfmPasswordDlg]\r\nFormVersion=0\r\nMy=1\r\nFlags=0\r\n"
                                "ShowCmd=3\r\nPixelsPerInch=120\r\nMinMaxPos=-1,-1,-1,-1\r\n"
                                "NormPos=10,20,410,320\r\nVisible=0\r\ncbName_ItemIndex=2\r\n"));

    // Reading at the DPI the placement was saved with, 120, keeps the saved rectangle and state.
    const PlacementRead read = store.Read(120);
    QVERIFY(read.Accepted);
    QCOMPARE(read.Normal, std::optional<WindowRect>(WindowRect{10, 20, 410, 320}));
    QCOMPARE(read.State, std::optional<WindowShowState>(WindowShowState::Maximized));
    QCOMPARE(store.ReadInteger(kItemIndexKey), std::optional<std::int32_t>(2));
    // ReadInteger looks only in the store's own section, so the same key under TfmExchange yields
    // nothing.
    QVERIFY(!PlacementStore(path, "TfmExchange").ReadInteger(kItemIndexKey));
}

void TestPlacement::restoreRules_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("position");
    QTest::addColumn<int>("state"); // -1: keep the designed state
    const int normal = int(WindowShowState::Normal), minimized = int(WindowShowState::Minimized);
    const int maximized = int(WindowShowState::Maximized);
    // Only FormVersion=-1 rejects the whole section. ShowCmd 1, 5 and 9 give Normal; 2, 6 and 7
    // give Minimized; 3 gives Maximized; 0 and 4 keep the designed state. A position is kept only
    // when PixelsPerInch is absent or equal to the DPI passed in (96 here), NormPos has exactly
    // four numbers, with spaces allowed, and right lies beyond left.
    QTest::newRow("empty section") << "" << true << false << -1;
    QTest::newRow("ShowCmd 1") << "ShowCmd=1\r\nNormPos=0,0,5,5" << true << true << normal;
    QTest::newRow("ShowCmd 5") << "ShowCmd=5" << true << false << normal;
    QTest::newRow("ShowCmd 9") << "ShowCmd=9" << true << false << normal;
    QTest::newRow("ShowCmd 2") << "ShowCmd=2" << true << false << minimized;
    QTest::newRow("ShowCmd 6") << "ShowCmd=6" << true << false << minimized;
    QTest::newRow("ShowCmd 7") << "ShowCmd=7" << true << false << minimized;
    QTest::newRow("ShowCmd 3") << "ShowCmd=3" << true << false << maximized;
    QTest::newRow("ShowCmd 0") << "ShowCmd=0" << true << false << -1;
    QTest::newRow("ShowCmd 4") << "ShowCmd=4" << true << false << -1;
    QTest::newRow("other screen DPI")
        << "PixelsPerInch=144\r\nNormPos=0,0,5,5" << true << false << -1;
    QTest::newRow("same DPI") << "PixelsPerInch=96\r\nNormPos= 0 , 0 , 5 , 5 " << true << true
                              << -1;
    QTest::newRow("right not beyond left") << "NormPos=5,0,5,5" << true << false << -1;
    QTest::newRow("three numbers") << "NormPos=0,0,5" << true << false << -1;
    QTest::newRow("five numbers") << "NormPos=0,0,5,5,5" << true << false << -1;
    QTest::newRow("FormVersion 0") << "FormVersion=0\r\nShowCmd=3" << true << false << maximized;
    QTest::newRow("FormVersion -1")
        << "FormVersion=-1\r\nShowCmd=3\r\nNormPos=0,0,5,5" << false << false << -1;
}

void TestPlacement::restoreRules() {
    QFETCH(QString, section);
    QFETCH(bool, accepted);
    QFETCH(bool, position);
    QFETCH(int, state);
    // Each row's keys are wrapped into one TfmBackup section and read at 96 DPI.
    const IniDocument doc = IniDocument::Parse("[TfmBackup]\r\n" + section.toStdString() + "\r\n");
    const PlacementRead read = ReadPlacement(doc, "TfmBackup", 96);
    QCOMPARE(read.Accepted, accepted);
    QCOMPARE(read.Normal.has_value(), position);
    // A missing state is compared as -1, matching the rows' marker for keeping the designed state.
    QCOMPARE(read.State ? int(*read.State) : -1, state);
}

void TestPlacement::installSettings() {
    // Without the file: ten and six lowercase Latin letters.
    const InstallSettings defaults = LoadInstallSettings(Path("kelvo.install"));
    QCOMPARE(defaults.CipherKey.size(), size_t(10));
    QCOMPARE(defaults.AdminPassword.size(), size_t(6));
    for (char c : defaults.CipherKey + defaults.AdminPassword) {
        QVERIFY(c >= 'a' && c <= 'z');
    }
    // The file is written in CP1251 and uses lower-case names for the section and the key, which
    // are still found. The key comes back as the file's CP1251 bytes. The quotes around the
    // password are dropped and its trailing space is kept.
    PutFile(Path("kelvo.install"),
            Utf8ToCp1251("; the installation's own\r\n[install]\r\ncipherkey=ключ 1\r\n"
                         "AdminPassword=\"пароль \"\r\n"),
            0600);
    const InstallSettings own = LoadInstallSettings(Path("kelvo.install"));
    QCOMPARE(own.CipherKey, Utf8ToCp1251("ключ 1"));
    QCOMPARE(own.AdminPassword, std::string("пароль "));
}

void TestPlacement::installSettingsRefused_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("mode");
    // Each row would be readable but is refused: a mode letting the group read, a mode letting
    // others write, a missing key, or an empty password.
    const QByteArray good = "[Install]\r\nCipherKey=abc\r\nAdminPassword=def\r\n";
    QTest::newRow("group may read") << good << 0640;
    QTest::newRow("others may write") << good << 0602;
    QTest::newRow("no key") << QByteArray("[Install]\r\nAdminPassword=def\r\n") << 0600;
    QTest::newRow("empty password")
        << QByteArray("[Install]\r\nCipherKey=abc\r\nAdminPassword=\r\n") << 0600;
}

void TestPlacement::installSettingsRefused() {
    QFETCH(QByteArray, text);
    QFETCH(int, mode);
    const std::string path = Path("kelvo.install");
    PutFile(path, text.toStdString(), mode_t(mode));
    try {
        LoadInstallSettings(path);
        QFAIL("accepted");
    } catch (const EConfigError& e) {
        // Whatever the reason for refusing, the message names the installation file.
        QVERIFY2(e.Message().find(path) != std::string::npos, e.what());
    }
}

// The configuration and installation files in the program folder, the placement file in the
// per-user configuration folder: never the configuration file, also under KELVO_HOME.
void TestPlacement::fileNames() {
    // The earlier value is kept so it can be put back at the end; a null array means the variable
    // was unset.
    const QByteArray previous = qgetenv("KELVO_HOME");
    const QString home = m_dir->path() + "/home";
    qputenv("KELVO_HOME", home.toUtf8());
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const std::string base = (home + '/' + name).toStdString();
    // Under KELVO_HOME the configuration and installation files take the executable's base name in
    // that folder. The placement file stays in the per-user configuration folder.
    QCOMPARE(ConfigFileName(), base + ".INI");
    QCOMPARE(QString::fromStdString(PlacementFileName()),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kelvo/" +
                 name + ".INI");
    QCOMPARE(InstallFileName(), base + ".install");
    qunsetenv("KELVO_HOME");
    // No configuration file beside the executable: the per-user data folder.
    QCOMPARE(QString::fromStdString(ConfigFileName()),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kelvo/" +
                 name + ".INI");
    // The variable is put back only if it was set before the test.
    if (!previous.isNull()) {
        qputenv("KELVO_HOME", previous);
    }
}

QTEST_GUILESS_MAIN(TestPlacement)
#include "test_placement.moc"
