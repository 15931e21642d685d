// The configuration backup: when it is due, the folder's name, the copies, and what the window
// records and shows after it.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/PlantedLink.h"
#include "model/base/DateTime.h"
#include "model/base/FormatSettings.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <unistd.h>

namespace {

// QVERIFY in a void helper returns from Put only; the calling test goes on.
void Put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void due_data();
    void due();
    void folderName_data();
    void folderName();
    void copiesReplaceTheirPredecessors();
    void plantedLinks_data();
    void plantedLinks();
    void missingSourcesAreSkipped();

    void saveNeedsAFolder();
    void acceptedBackupCopiesTheFilesOfTheStart();
    void failedBackupKeepsTheDateAndSaysWhy();
    void firstStartBackupNamesWhatIsMissing();

private:
    // Starts a window whose configuration holds Admin and the given last backup; the backup
    // dialog, when offered, is answered with `backupDialog`.
    std::unique_ptr<TestMain> Start(TDateTime lastBackup,
                                    ScriptedPrompts::DialogScript backupDialog);

    // Collects the log lines posted during one test; init makes a fresh one, so each test sees
    // only its own lines.
    std::unique_ptr<PostedLines> m_lines;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Pins the clock to kToday, so BackupDue and the folder names see 13 December 2026. It also
// empties the program folder and resets Params, so no earlier test's configuration is read at
// start-up.
void TestBackup::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    SetClockForTesting([] { return kToday; });
    m_lines = std::make_unique<PostedLines>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBackup::cleanup() {
    m_dir.reset();
    m_lines.reset();
    SetClockForTesting({});
}

// The dialogs are queued in order: the login first, then the backup dialog. A start-up that does
// not finish ends the whole process through qFatal.
std::unique_ptr<TestMain> TestBackup::Start(TDateTime lastBackup,
                                            ScriptedPrompts::DialogScript backupDialog) {
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, kAdminPassword.toStdString())}},
                                  lastBackup);
    auto window = std::make_unique<TestMain>();
    window->Script().dialogs = {script::Login("Admin", kAdminPassword), std::move(backupDialog)};
    if (!window->Startup())
        qFatal("the start-up did not finish");
    return window;
}

void TestBackup::due_data() {
    QTest::addColumn<double>("lastBackup"); // days relative to today; NaN: never (0)
    QTest::addColumn<bool>("due");
    QTest::newRow("never") << qQNaN() << true;
    QTest::newRow("61 days ago") << -61.0 << true;
    QTest::newRow("61 days ahead") << 61.0 << true;
    QTest::newRow("60.875 days ago") << -60.875 << true;
    QTest::newRow("60 days ago") << -60.0 << false;
    QTest::newRow("60 days ahead") << 60.0 << false;
}

void TestBackup::due() {
    QFETCH(double, lastBackup);
    QFETCH(bool, due);
    // NaN stands for "never", which is stored as 0; any other row is an offset in days from
    // kToday.
    const TDateTime last = qIsNaN(lastBackup) ? 0 : kToday + lastBackup;
    QCOMPARE(BackupDue(last, kToday), due);
}

// A '/' or '\' date separator becomes '-' in the folder name, while '.' is kept. For example,
// dd/mm/yyyy with '/' on kToday gives "Kelvo backup 13-12-2026" under /arch.
void TestBackup::folderName_data() {
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<char>("separator");
    QTest::addColumn<QString>("folder");
    QTest::newRow("Russian") << "dd.mm.yyyy" << '.' << "/arch/Kelvo backup 13.12.2026";
    QTest::newRow("slashes") << "dd/mm/yyyy" << '/' << "/arch/Kelvo backup 13-12-2026";
    QTest::newRow("backslashes") << "dd/mm/yyyy" << '\\' << "/arch/Kelvo backup 13-12-2026";
}

void TestBackup::folderName() {
    QFETCH(QString, dateFormat);
    QFETCH(char, separator);
    QFETCH(QString, folder);
    // The shared format settings are restored before QCOMPARE, because a failing comparison
    // returns at once and would otherwise leave the changed format for later tests.
    const FormatSettings saved = CurrentFormatSettings();
    CurrentFormatSettings().ShortDateFormat = dateFormat.toStdString();
    CurrentFormatSettings().DateSeparator = separator;
    const QString made = BackupFolder("/arch", kToday);
    CurrentFormatSettings() = saved;
    QCOMPARE(made, folder);
}

void TestBackup::copiesReplaceTheirPredecessors() {
    const QString source = m_dir->filePath("data.dat");
    const QString folder = m_dir->filePath("Kelvo backup 13.12.2026");
    // No kelvo.INI exists in the temporary folder, so the configuration copy checked below can
    // only come from the bytes this source carries.
    const std::vector<BackupSource> sources = {
        {"Файл конфигурации", m_dir->filePath("kelvo.INI"), true, QByteArray("[A]\r\n")},
        {"Файл данных", source, false, {}}};
    Put(source, "first");
    QVERIFY(MakeBackup(folder, sources).Failed.isEmpty());
    Put(source, "second, longer");
    const BackupResult result = MakeBackup(folder, sources);
    QVERIFY(result.Failed.isEmpty());
    QVERIFY(result.Skipped.isEmpty());
    QCOMPARE(fixture::ReadAll(folder + "/data.dat"), QByteArray("second, longer"));
    QCOMPARE(fixture::ReadAll(folder + "/kelvo.INI"), QByteArray("[A]\r\n"));
    // 0x0077 masks the group and other bits of Qt's permission flags: the configuration copy must
    // be open to its owner only.
    QCOMPARE(QFile::permissions(folder + "/kelvo.INI") & 0x0077, QFileDevice::Permissions());
    // No temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
}

void TestBackup::plantedLinks_data() {
    AddPlantedLinkRows();
}

// A backup folder may be one that others write to: a copy follows a link there only where a save
// of the file would, and otherwise fails naming the link, leaving the file it leads to as it was.
void TestBackup::plantedLinks() {
    PlantedLink link;
    if (!PlantLink(m_dir->path(), "data.dat", "older", link))
        QSKIP("the row needs a link or folder given to another user, which only root can do");
    // The copy keeps its source's name: the source lives in a folder of its own.
    QVERIFY(QDir(m_dir->path()).mkdir("source"));
    const QString source = m_dir->filePath("source/data.dat");
    Put(source, "copied");
    // The backup goes into the folder that holds link.Given, where the planted data.dat link waits
    // for the copy of the same name.
    const BackupResult result =
        MakeBackup(QFileInfo(link.Given).path(), {{"Файл данных", source, false, {}}});
    QVERIFY(QFileInfo(link.Planted).isSymLink());
    if (link.Followed) {
        QVERIFY2(result.Failed.isEmpty(), qPrintable(result.Failed.join('\n')));
        QCOMPARE(fixture::ReadAll(link.Target), QByteArray("copied"));
        return;
    }
    QCOMPARE(result.Failed.size(), 1);
    QVERIFY2(result.Failed[0].contains(QString("символическая ссылка \"%1\"").arg(link.Planted)),
             qPrintable(result.Failed[0]));
    QCOMPARE(fixture::ReadAll(link.Target), QByteArray("older"));
    // The target keeps both its content and its 0644 mode, so the refused copy did not touch it at
    // all.
    QCOMPARE(ModeOfFile(link.Target), mode_t(0644));
}

void TestBackup::missingSourcesAreSkipped() {
    // The three sources cover a folder that does not exist, an absent file and an empty name. All
    // three are skipped, none fails, and the skipped entries keep the order of the sources.
    const BackupResult result = MakeBackup(
        m_dir->filePath("b"), {{"Файл конфигурации", "/x/kelvo.INI", true, {}},
                               {"Файл калибровки", m_dir->filePath("SiloBins.ini"), false, {}},
                               {"Файл данных", "", false, {}}});
    QVERIFY(result.Failed.isEmpty());
    QCOMPARE(result.Skipped.size(), 3);
    QVERIFY(result.Skipped[2].contains("Файл данных не задан"));
    QVERIFY(result.Skipped[1].contains("SiloBins.ini"));
}

// OK stays disabled while the folder field is empty or blank. Accepting with an empty field leaves
// the result at Rejected, and Browse fills the field from prompts.folder.
void TestBackup::saveNeedsAFolder() {
    ScriptedPrompts prompts;
    TfmBackup dialog(prompts, nullptr, m_dir->filePath("kelvo.INI").toStdString());
    QVERIFY(dialog.edBackupDir->text().isEmpty());
    QVERIFY(!dialog.BitBtn1->isEnabled());
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    prompts.folder = m_dir->path();
    dialog.btBrowse->click();
    QCOMPARE(dialog.edBackupDir->text(), m_dir->path());
    QVERIFY(dialog.BitBtn1->isEnabled());
    dialog.edBackupDir->setText("   ");
    QVERIFY(!dialog.BitBtn1->isEnabled());
}

// The configuration is copied as it was on disk at the start, although the dialogs have written
// their placements into it since.
void TestBackup::acceptedBackupCopiesTheFilesOfTheStart() {
    const QString siloBins = ProgramFolder() + "/SiloBins.ini";
    const QString dataFile = m_dir->filePath("data.dat");
    // Binary content, so the copy is checked byte for byte.
    Put(siloBins, QByteArray("\x02\x06", 2));
    Put(dataFile, "points");
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, kAdminPassword.toStdString())}});
    // The data file's name as the configuration gives it.
    QByteArray config = fixture::ReadAll(fixture::ConfigPath());
    // The key and the path are inserted in code page 1251 to match the file, so the data file name
    // reaches the window as if the program had written it.
    config.replace(QByteArray::fromStdString(Utf8ToCp1251("Данные=")),
                   QByteArray::fromStdString(Utf8ToCp1251("Данные=")) + dataFile.toUtf8());
    Put(fixture::ConfigPath(), config);

    TestMain window;
    window.Script().dialogs = {script::Login("Admin", kAdminPassword),
                               script::Backup(m_dir->path())};
    QVERIFY(window.Startup());
    const QString folder = m_dir->filePath("Kelvo backup 13.12.2026");
    // The copy equals the configuration as it was before the start, while the live file has
    // changed since.
    QCOMPARE(fixture::ReadAll(folder + "/" + QFileInfo(fixture::ConfigPath()).fileName()), config);
    QVERIFY(fixture::ReadAll(fixture::ConfigPath()) != config);
    QCOMPARE(fixture::ReadAll(folder + "/SiloBins.ini"), QByteArray("\x02\x06", 2));
    QCOMPARE(fixture::ReadAll(folder + "/data.dat"), QByteArray("points"));
    // A successful backup records today and shows no box.
    QCOMPARE(window.LastBackup(), kToday);
    QVERIFY(window.Script().boxes.empty());
    QVERIFY(m_lines->OfKind(lkError).empty());
}

void TestBackup::failedBackupKeepsTheDateAndSaysWhy() {
    // Root may write into any folder; the process file system refuses new folders to everyone.
    QString readOnly = m_dir->filePath("ro");
    // Owner read and execute without write makes creating a subfolder fail. Root bypasses these
    // permissions, so /proc serves as the refusing folder instead.
    if (::geteuid() == 0) {
        readOnly = "/proc";
    } else {
        QVERIFY(QDir().mkdir(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Set 100 days back, so the backup is due and the backup dialog is offered.
    const TDateTime last = kToday - 100;
    auto window = Start(last, script::Backup(readOnly));
    // The failure leaves LastBackup at its old value and gives exactly one error box and one error
    // log line.
    QCOMPARE(window->LastBackup(), last);
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QCOMPARE(window->Script().boxes[0].icon, PromptIcon::Error);
    QVERIFY2(window->Script().boxes[0].text.contains("Не удалось создать папку"),
             qPrintable(window->Script().boxes[0].text));
    QCOMPARE(m_lines->OfKind(lkError).size(), size_t(1));
}

// At the first start there is no configuration, calibration or data file yet: the backup says so
// and counts as made.
void TestBackup::firstStartBackupNamesWhatIsMissing() {
    // init has emptied the program folder, so the window starts with no configuration and the
    // built-in administrator logs in with the first password.
    TestMain window;
    window.Script().dialogs = {script::Login("Admin", kAdminPassword),
                               script::Backup(m_dir->path())};
    QVERIFY(window.Startup());
    // Although nothing could be copied, today is recorded, one Information box names each missing
    // source, and the dated folder is still created.
    QCOMPARE(window.LastBackup(), kToday);
    QCOMPARE(window.Script().boxes.size(), size_t(1));
    QCOMPARE(window.Script().boxes[0].icon, PromptIcon::Information);
    const QString text = window.Script().boxes[0].text;
    QVERIFY2(text.contains("Файл конфигурации") && text.contains("SiloBins.ini") &&
                 text.contains("Файл данных не задан"),
             qPrintable(text));
    QVERIFY(QDir(m_dir->filePath("Kelvo backup 13.12.2026")).exists());
}

QTEST_MAIN(TestBackup)
#include "test_backup.moc"
