// The main window's start-up and shut-down: the command line, the order of the first show, a
// configuration that stops the reading, the login at start-up, the close question, SIGTERM and
// the work-area rule.
#include "PostedLines.h"
#include "UiFixture.h"
#include "model/base/DateTime.h"
#include "model/base/SystemClose.h"
#include "ui/CloseSignals.h"

#include <QAction>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using fixture::ConfigPath;

namespace {

std::vector<std::string> Ordered(std::initializer_list<const char*> names) {
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace

class TestFMainStartup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void commandLine_data();
    void commandLine();

    void firstShowRunsTheStepsInOrder();
    void refusedHardwareValueSkipsTheRestoreButNotTheLogin();
    void firstStart();

    void loginCancelledAsksToTryAgain();
    void loginRetriedWithTheRightPassword();
    void wrongPasswordAndNoEndsWithoutEventLoop();
    void passwordsCompareExactly_data();
    void passwordsCompareExactly();

    void closeWithUnsavedMeasurements_data();
    void closeWithUnsavedMeasurements();
    void failedSaveAtTheClose_data();
    void failedSaveAtTheClose();
    void cancelledFileChoiceKeepsTheWindowOpen();
    void systemCloseDuringTheOperatorsClose_data();
    void systemCloseDuringTheOperatorsClose();
    void systemCloseCancelsTheOperatorsQuestion();
    void filesThatCannotBeWrittenAtTheCloseAreShown();
    void systemCloseShowsNoBox();
    void systemCloseEndsWhateverTheSaveThrows_data();
    void systemCloseEndsWhateverTheSaveThrows();
    void systemCloseSavesAtTheOpenFilesLimit();
    void sigtermRunsTheOrdinaryClose();
    void closeRequestDuringLoginEndsTheStartUp();

    void workArea_data();
    void workArea();
    void windowMovedAboveTheScreenComesBack();
    void hintShowsInTheStatusBar();

private:
    // A started window: the configuration holds the given users; the login succeeds as `name`.
    std::unique_ptr<TestMain> Started(const QStringList& arguments = {"kelvo"});

    std::unique_ptr<PostedLines> m_lines;
};

void TestFMainStartup::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    SetClockForTesting([] { return kToday; });
    m_lines = std::make_unique<PostedLines>();
}

void TestFMainStartup::cleanup() {
    m_lines.reset();
    SetClockForTesting({});
    ResetSystemCloseForTesting(); // a close the test began ends with it
}

std::unique_ptr<TestMain> TestFMainStartup::Started(const QStringList& arguments) {
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, kAdminPassword.toStdString())}},
                                  kToday);
    auto window = std::make_unique<TestMain>(arguments);
    window->Script().dialogs = {script::Login("Admin", kAdminPassword)};
    if (!window->Startup())
        qFatal("the start-up did not finish");
    window->events.clear();
    return window;
}

void TestFMainStartup::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("autosave");
    QTest::newRow("both, any case") << QStringList{"kelvo", "DEBUG", "AutoSave"} << true << true;
    QTest::newRow("either order") << QStringList{"kelvo", "autosave", "Debug"} << true << true;
    QTest::newRow("no whole word")
        << QStringList{"kelvo", "-debug", "debug.txt", "autosave2"} << false << false;
    QTest::newRow("program named debug") << QStringList{"debug"} << false << false;
}

void TestFMainStartup::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, debug);
    QFETCH(bool, autosave);
    const CommandLineSwitches switches = ReadCommandLine(arguments);
    QCOMPARE(switches.Debug, debug);
    QCOMPARE(switches.Autosave, autosave);

    TestMain window(arguments);
    QCOMPARE(window.acDebug->isVisible(), debug);
    QCOMPARE(window.Autosave(), autosave);
}

void TestFMainStartup::firstShowRunsTheStepsInOrder() {
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, kAdminPassword.toStdString())}});
    TestMain window;
    QVERIFY(window.IsRestoring());
    window.Script().dialogs = {script::Login("Admin", kAdminPassword), script::Cancel()};

    QVERIFY(window.Startup());
    QVERIFY(window.restoringDuringLoad);
    QVERIFY(!window.IsRestoring());
    QVERIFY(window.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(window.events,
             Ordered({"SetPortActive(true)", "acMainView", "ApplyHardConfig", "ApplyChartSettings",
                      "LoadDataFile", "RepaintGrids", "dialog:TfmPasswordDlg", "dialog:TfmBackup",
                      "BuildPortMenu", "WMResizeGrid"}));
    QCOMPARE(window.CurrentUser()->Name, std::string("Admin"));
    QVERIFY(m_lines->OfKind(lkError).empty());
    QVERIFY(window.Script().unexpected.isEmpty());
}

// A hardware count that its setter refuses stops the reading: one error line, steps 4 to 9 are
// skipped, and the login is still asked. The users were never read, so the built-in
// administrator stands in; nothing is written back at the close.
void TestFMainStartup::refusedHardwareValueSkipsTheRestoreButNotTheLogin() {
    fixture::WriteCp1251(ConfigPath(), "[Конфигурация]\r\nТУРов=13\r\n");
    TestMain window;
    window.Script().dialogs = {script::Login("Admin", kAdminPassword), script::Cancel()};

    QVERIFY(window.Startup());
    QCOMPARE(window.events,
             Ordered({"dialog:TfmPasswordDlg", "dialog:TfmBackup", "BuildPortMenu"}));
    const auto errors = m_lines->OfKind(lkError);
    QCOMPARE(errors.size(), size_t(1));
    QVERIFY2(errors[0].find("ТУРов") != std::string::npos, errors[0].c_str());
    // The error list may be hidden: one box beside the line names the file and the reason, and
    // says that the file will not be written at the close.
    QCOMPARE(window.Script().boxes.size(), size_t(1));
    const auto& box = window.Script().boxes[0];
    QCOMPARE(box.icon, PromptIcon::Error);
    QVERIFY(!box.question);
    QVERIFY2(box.text.contains(ConfigPath()) && box.text.contains("ТУРов") &&
                 box.text.contains("не будет записан"),
             qPrintable(box.text));

    // The dialogs keep their placements in the file; the program's own keys stay unwritten.
    window.close();
    QVERIFY(!window.isVisible());
    const QByteArray after = fixture::ReadAll(ConfigPath());
    QVERIFY(after.contains(QByteArray::fromStdString(Utf8ToCp1251("ТУРов=13"))));
    QVERIFY(!after.contains("[TfmMain]"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestFMainStartup::firstStart() {
    TestMain window;
    window.Script().dialogs = {script::Login("Admin", kAdminPassword), script::Cancel()};
    QVERIFY(window.Startup());
    QCOMPARE(fixture::UserNames(window), std::vector<std::string>{"Admin"});
    QVERIFY(window.Users().front()->IsAdmin);
    QCOMPARE(Params.Hard.CablesPerBlock, 12);
    QCOMPARE(Params.Tmax, 30);
    QCOMPARE(window.LastBackup(), 0.0);
    // The backup was offered (and cancelled).
    QCOMPARE(window.events[7], std::string("dialog:TfmBackup"));
    QVERIFY(!QFile::exists(ConfigPath()) || !fixture::ReadAll(ConfigPath()).contains("Count"));

    window.close();
    const QByteArray written = fixture::ReadAll(ConfigPath());
    QVERIFY(written.contains("[TfmMain]"));
    QVERIFY(written.contains(QByteArray::fromStdString(Utf8ToCp1251("[Пользователи]"))));
    QVERIFY(written.contains("Count=1"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestFMainStartup::loginCancelledAsksToTryAgain() {
    TestMain window;
    window.Script().dialogs = {script::Cancel()};
    window.Script().answers = {false};
    QVERIFY(!window.Startup());
    QCOMPARE(window.Script().boxes.size(), size_t(1));
    QCOMPARE(window.Script().boxes[0].icon, PromptIcon::Error);
    QCOMPARE(window.Script().boxes[0].text,
             QStringLiteral("Пароль отказались вводить\nПопробовать ещё раз?"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestFMainStartup::loginRetriedWithTheRightPassword() {
    fixture::WriteConfigWithUsers(
        {{"Admin", UserCode(true, kAdminPassword.toStdString())}, {"Oper", "0"}}, kToday);
    TestMain window;
    window.Script().dialogs = {script::Cancel(), script::Login("Oper", "")};
    window.Script().answers = {true};
    QVERIFY(window.Startup());
    QCOMPARE(window.CurrentUser()->Name, std::string("Oper"));
    QVERIFY(!window.AdminRule());
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestFMainStartup::wrongPasswordAndNoEndsWithoutEventLoop() {
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, kAdminPassword.toStdString())}});
    TestMain window;
    window.Script().dialogs = {script::Login("Admin", "wrong")};
    window.Script().answers = {false};
    QVERIFY(!window.Startup());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.Script().boxes[0].text,
             QStringLiteral("Пароль не верен\nПопробовать ещё раз?"));
    // No backup was offered, although the last one is "never"; the configuration was written as
    // at any close.
    QCOMPARE(window.events,
             Ordered({"SetPortActive(true)", "acMainView", "ApplyHardConfig", "ApplyChartSettings",
                      "LoadDataFile", "RepaintGrids", "dialog:TfmPasswordDlg"}));
    QVERIFY(fixture::ReadAll(ConfigPath()).contains("[TfmMain]"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestFMainStartup::passwordsCompareExactly_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("letter case") << "abc"
                                 << "ABC" << false;
    QTest::newRow("trailing blank") << "abc"
                                    << "abc " << false;
    QTest::newRow("same") << "abc"
                          << "abc" << true;
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("Cyrillic") << "Зерно"
                              << "Зерно" << true;
}

void TestFMainStartup::passwordsCompareExactly() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    fixture::WriteConfigWithUsers({{"Admin", UserCode(true, kAdminPassword.toStdString())},
                                   {"Oper", UserCode(false, stored.toStdString())}},
                                  kToday);
    TestMain window;
    window.Script().dialogs = {script::Login("Oper", typed)};
    window.Script().answers = {false};
    QCOMPARE(window.Startup(), accepted);
    QCOMPARE(window.Script().boxes.size(), size_t(accepted ? 0 : 1));
}

void TestFMainStartup::closeWithUnsavedMeasurements_data() {
    QTest::addColumn<bool>("autosave");
    QTest::addColumn<QString>("dataFile");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("saves"); // the save hooks called, joined by blanks
    QTest::newRow("autosave") << true << "a.dat" << QList<bool>{} << "acSaveDAT";
    QTest::newRow("Yes") << false << "a.dat" << QList<bool>{true} << "acSaveDAT";
    QTest::newRow("No") << false << "a.dat" << QList<bool>{false} << "";
    QTest::newRow("no file name: Yes") << false << "" << QList<bool>{true} << "SaveAsDAT";
    QTest::newRow("no file name, autosave: asked")
        << true << "" << QList<bool>{true} << "SaveAsDAT";
    QTest::newRow("no file name: No") << false << "" << QList<bool>{false} << "";
}

void TestFMainStartup::closeWithUnsavedMeasurements() {
    QFETCH(bool, autosave);
    QFETCH(QString, dataFile);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, saves);
    auto window = Started(autosave ? QStringList{"kelvo", "autosave"} : QStringList{"kelvo"});
    Params.DataFile = dataFile.toStdString();
    window->SetModified();
    window->Script().answers.assign(answers.begin(), answers.end());

    QVERIFY(window->close());
    QStringList called;
    for (const auto& event : window->events)
        if (event == "acSaveDAT" || event == "SaveAsDAT")
            called << QString::fromStdString(event);
    QCOMPARE(called.join(' '), saves);
    QCOMPARE(window->Script().boxes.size(), size_t(answers.size()));
    if (!answers.isEmpty())
        QCOMPARE(window->Script().boxes[0].text,
                 "Результаты измерений не сохранены в архивном файле!\n\n" + QString(38, ' ') +
                     "Сохранить?");
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainStartup::failedSaveAtTheClose_data() {
    QTest::addColumn<QList<int>>("answers"); // PromptAnswer to each failure box, in order
    const int yes = int(PromptAnswer::Yes);
    const int no = int(PromptAnswer::No);
    const int cancel = int(PromptAnswer::Cancel);
    QTest::addColumn<bool>("saveAsResult");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("saves"); // the save hooks called, joined by blanks
    QTest::newRow("Cancel: stays") << QList<int>{cancel} << true << false << "acSaveDAT";
    QTest::newRow("No: closes without saving") << QList<int>{no} << true << true << "acSaveDAT";
    QTest::newRow("Yes: saved elsewhere")
        << QList<int>{yes} << true << true << "acSaveDAT SaveAsDAT";
    QTest::newRow("Yes, choice cancelled, asked again: Cancel")
        << QList<int>{yes, cancel} << false << false << "acSaveDAT SaveAsDAT";
}

// A save of the close that fails is logged and shown, also under Autosave and with the error list
// hidden: the box names the reason and lets the operator save elsewhere, close without saving,
// or stay.
void TestFMainStartup::failedSaveAtTheClose() {
    QFETCH(QList<int>, answers);
    QFETCH(bool, saveAsResult);
    QFETCH(bool, closes);
    QFETCH(QString, saves);
    auto window = Started({"kelvo", "autosave"});
    Params.DataFile = "a.dat";
    window->SetModified();
    window->saveAction = [] { throw Exception("Диск переполнен"); };
    window->saveAsResult = saveAsResult;
    for (const int answer : answers)
        window->Script().threeWay.push_back(PromptAnswer(answer));

    QCOMPARE(window->close(), closes);
    QCOMPARE(window->isVisible(), !closes);
    QStringList called;
    for (const auto& event : window->events)
        if (event == "acSaveDAT" || event == "SaveAsDAT")
            called << QString::fromStdString(event);
    QCOMPARE(called.join(' '), saves);
    QCOMPARE(m_lines->OfKind(lkError), std::vector<std::string>{"Диск переполнен"});
    QCOMPARE(window->Script().boxes.size(), size_t(answers.size()));
    for (const auto& box : window->Script().boxes) {
        QCOMPARE(box.icon, PromptIcon::Error);
        QVERIFY2(box.text.contains("Диск переполнен"), qPrintable(box.text));
    }
    QVERIFY(window->Script().unexpected.isEmpty());
}

// The system asks the program to end while the operator's close shows its failure box: the box
// is cancelled, and the system's close then runs as its own, asking nothing more.
void TestFMainStartup::systemCloseDuringTheOperatorsClose_data() {
    QTest::addColumn<bool>("questionThrows");
    QTest::newRow("the failure's question is cancelled") << false;
    // Out of memory while the box is shown: the close's own guard is the last line, and the
    // system's close still saves.
    QTest::newRow("the failure's question throws") << true;
}

void TestFMainStartup::systemCloseDuringTheOperatorsClose() {
    QFETCH(bool, questionThrows);
    auto window = Started();
    Params.DataFile = "a.dat";
    window->SetModified();
    window->saveAction = [] { throw Exception("Диск переполнен"); };
    window->Script().answers = {true};
    window->Script().threeWay = {PromptAnswer::Cancel};
    window->Script().whileAsked = [&window, questionThrows] {
        window->RequestClose();
        if (questionThrows)
            throw std::bad_alloc();
    };

    QCOMPARE(window->close(), questionThrows);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!window->Modified());
    QVERIFY(QFile::exists(ProgramFolder() + "/a.dat"));
    QCOMPARE(window->Script().boxes.size(), size_t(2)); // the question and the failure box
    QVERIFY(window->Script().unexpected.isEmpty());
}

// The system asks for the close while the operator's own close waits on its question in a real
// modal box: the box is cancelled at once, and the system's close saves without asking.
void TestFMainStartup::systemCloseCancelsTheOperatorsQuestion() {
    auto window = Started();
    Params.DataFile = "a.dat";
    window->SetModified();
    window->Script().whileModal = [&window] { window->RequestClose(); };

    QVERIFY(!window->close());
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!window->Modified());
    QVERIFY(QFile::exists(ProgramFolder() + "/a.dat"));
    QCOMPARE(window->Script().boxes.size(), size_t(1)); // the question, which nobody answered
    QVERIFY(window->Script().unexpected.isEmpty());
}

// A cancelled file choice keeps the window open.
void TestFMainStartup::cancelledFileChoiceKeepsTheWindowOpen() {
    auto window = Started();
    window->SetModified();
    window->saveAsResult = false;
    window->Script().answers = {true};
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QVERIFY(window->Modified());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainStartup::filesThatCannotBeWrittenAtTheCloseAreShown() {
    auto window = Started();
    // A folder where the configuration file should be: no user can write it, root included.
    QVERIFY(QFile::remove(ConfigPath()));
    QVERIFY(QDir().mkdir(ConfigPath()));
    window->freeAction = [] { throw Exception("SiloBins.ini не записан"); };
    QVERIFY(window->close());
    window->FormDestroy();
    QVERIFY(QDir().rmdir(ConfigPath()));

    const auto errors = m_lines->OfKind(lkError);
    QCOMPARE(errors.size(), size_t(2));
    QCOMPARE(errors[1], std::string("SiloBins.ini не записан"));
    QCOMPARE(window->Script().boxes.size(), size_t(2));
    QCOMPARE(window->Script().boxes[0].icon, PromptIcon::Error);
    QVERIFY2(window->Script().boxes[0].text.contains(QFileInfo(ConfigPath()).fileName()),
             qPrintable(window->Script().boxes[0].text));
    QCOMPARE(window->Script().boxes[1].text, QStringLiteral("SiloBins.ini не записан"));
}

// The same failures at a close that the system asked for: logged, and no box waits for anyone.
void TestFMainStartup::systemCloseShowsNoBox() {
    auto window = Started();
    QVERIFY(QFile::remove(ConfigPath()));
    QVERIFY(QDir().mkdir(ConfigPath()));
    window->freeAction = [] { throw Exception("SiloBins.ini не записан"); };
    window->RequestClose();
    QVERIFY(!window->isVisible());
    window->FormDestroy();
    QVERIFY(QDir().rmdir(ConfigPath()));

    QCOMPARE(m_lines->OfKind(lkError).size(), size_t(2));
    QVERIFY(window->Script().boxes.empty());
}

void TestFMainStartup::systemCloseEndsWhateverTheSaveThrows_data() {
    QTest::addColumn<int>("throwingWrites");
    QTest::addColumn<bool>("rescued"); // a new file in the program folder holds the measurements
    QTest::addColumn<int>("failingLines"); // log lines whose post fails as well
    QTest::newRow("the data file's write throws") << 1 << true << 0;
    QTest::newRow("every write throws") << 2 << false << 0;
    // The write's failure line cannot be posted either: the save's own guard is the last line.
    QTest::newRow("the failure's line throws") << 1 << true << 1;
}

// Running out of memory (or of threads) while the system's close saves: the measurements go to
// a new file when they can, and the close ends either way instead of turning every later close
// away.
void TestFMainStartup::systemCloseEndsWhateverTheSaveThrows() {
    QFETCH(int, throwingWrites);
    QFETCH(bool, rescued);
    QFETCH(int, failingLines);
    auto window = Started();
    Params.DataFile = "a.dat";
    window->SetModified();
    window->throwingWrites = throwingWrites;
    m_lines->FailNext(failingLines);

    window->RequestClose();
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(window->throwingWrites, 0);
    QVERIFY(!QFile::exists(ProgramFolder() + "/a.dat"));
    const QStringList files =
        QDir(ProgramFolder()).entryList({QStringLiteral("Измерения *.dat")}, QDir::Files);
    QCOMPARE(files.size(), rescued ? 1 : 0);
    QCOMPARE(window->Modified(), !rescued);
    QVERIFY(window->Script().boxes.empty());
}

// The system asks for the close while the process has every descriptor its limit allows open (a
// leak, a low limit): the data file is written all the same.
void TestFMainStartup::systemCloseSavesAtTheOpenFilesLimit() {
    auto window = Started();
    Params.DataFile = "a.dat";
    window->SetModified();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        int open = 0;
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (::readdir(dir))
                ++open;
            ::closedir(dir);
        }
        open -= 3; // ".", ".." and the listing's own descriptor
        const rlimit limit{rlim_t(open), rlim_t(open)};
        if (open <= 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(3);
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        window->RequestClose();
        ::_exit(!window->isVisible() && !window->Modified() &&
                        QFile::exists(ProgramFolder() + "/a.dat")
                    ? 0
                    : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), qPrintable(QString("signal %1").arg(WTERMSIG(status))));
    if (WEXITSTATUS(status) == 3)
        QSKIP("the open-files limit cannot be set here");
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestFMainStartup::sigtermRunsTheOrdinaryClose() {
    auto window = Started();
    QFile::remove(ConfigPath());
    TCloseSignals closeSignals;
    connect(&closeSignals, &TCloseSignals::Requested, window.get(), &TfmMain::RequestClose);
    std::raise(SIGTERM);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(fixture::ReadAll(ConfigPath()).contains("[TfmMain]"));
}

// The system asks the program to end while the login dialog is open: the dialog is cancelled and
// the start-up ends as after No, without the question.
void TestFMainStartup::closeRequestDuringLoginEndsTheStartUp() {
    TestMain window;
    window.Script().dialogs = {[&window](QDialog& dialog) {
        window.RequestClose();
        dialog.reject();
        return dialog.result();
    }};
    QVERIFY(!window.Startup());
    QVERIFY(window.Script().boxes.empty());
    QVERIFY(fixture::ReadAll(ConfigPath()).contains("[TfmMain]"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestFMainStartup::workArea_data() {
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("kept");
    QTest::newRow("above the top") << QPoint(100, -100) << QPoint(100, 0);
    QTest::newRow("right of the right edge") << QPoint(5000, 100) << QPoint(0, 100);
    QTest::newRow("below the bottom") << QPoint(100, 1024) << QPoint(100, 0);
    QTest::newRow("left of the left edge") << QPoint(-1, 100) << QPoint(0, 100);
    QTest::newRow("reaching past the corner") << QPoint(1200, 900) << QPoint(1200, 900);
    QTest::newRow("last pixel") << QPoint(1279, 1023) << QPoint(1279, 1023);
}

void TestFMainStartup::workArea() {
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, kept);
    QCOMPARE(TfmMain::KeepOnWorkArea(topLeft, QRect(0, 0, 1280, 1024)), kept);
}

void TestFMainStartup::windowMovedAboveTheScreenComesBack() {
    auto window = Started();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    window->move(area.left() + 10, area.top() - 100);
    QTRY_COMPARE(window->pos().y(), area.top());
    QCOMPARE(window->pos().x(), area.left() + 10);
}

void TestFMainStartup::hintShowsInTheStatusBar() {
    auto window = Started();
    QStatusTipEvent tip(window->acClose->statusTip());
    QCoreApplication::sendEvent(window.get(), &tip);
    QCOMPARE(window->sBar->currentMessage(), QStringLiteral("Завершить работу"));
}

QTEST_MAIN(TestFMainStartup)
#include "test_fmain_startup.moc"
