// Users and rights: the login dialog's rules, the user dialog's refusals, the three user
// commands, the login from the menu, and which commands the administrator rule enables.
#include "PostedLines.h"
#include "UiFixture.h"
#include "model/base/DateTime.h"
#include "model/log/LogHub.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

namespace {

// The commands of the rights table, by name.
const char* const kAdminCommands[] = {
    "acParamCom", "ac485",         "acEcho",     "acMaxT",        "acSetProp",
    "acHardCnfg", "acControllers", "acExecProc", "acSelExportDB", "acEdit",
    "acDelTM",    "acTimePeriod",  "N55",        "N56",           "N57"};

} // namespace

// A Qt Test class: each private slot is a test, run in declaration order, with init before it and
// cleanup after it; each slot ending in _data fills the table for the test of the same name, which
// then runs once per row.
class TestFMainUsers : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from an empty program folder, default global parameters and a clock fixed
    // at kToday. Without this, a configuration or user list written by one test would be read at
    // the next test's start-up.
    void init();
    void cleanup();

    void loginListStartsWithTheStoredPosition_data();
    void loginListStartsWithTheStoredPosition();
    void loginRefusesOkWithoutChoice();
    void passwordsEchoAsStars();

    void userDialogRefusals_data();
    void userDialogRefusals();
    void addRefusedThenCorrectedStaysOpen();
    void changeRenamesAndKeepsThePlace();
    void changeWithWrongPasswordShowsABox();
    void menuLogin();
    void lastAdministratorCannotBeDemoted();
    void lastAdministratorCannotBeDeleted();
    void deletingTheCurrentUserAsksTheLoginAgain();
    void typedPasswordNeverReachesALogFile();

    void rights_data();
    void rights();
    void disabledCommandIgnoresTrigger();
    void pollTimeCommandNeedsASelection();
    void manualReportTimeOnlyForAdministrators();

private:
    // A started window with Admin (administrator, initial password) and these further users,
    // logged in as `login` with `password`.
    std::unique_ptr<TestMain>
    Started(const std::vector<std::pair<std::string, std::string>>& more = {},
            const QString& login = "Admin", const QString& password = kAdminPassword);

    std::unique_ptr<PostedLines> m_lines;
};

void TestFMainUsers::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    SetClockForTesting([] { return kToday; });
    // A fresh capture per test, so OfKind(lkError) counts only the lines posted in this test.
    m_lines = std::make_unique<PostedLines>();
}

void TestFMainUsers::cleanup() {
    // Dropped before the clock is released; setting an empty function hands the clock back to its
    // ordinary source.
    m_lines.reset();
    SetClockForTesting({});
}

// Admin always comes first in the written list, at index 0, and `more` follows in its given order;
// tests such as changeRenamesAndKeepsThePlace rely on Users()[1] being the first extra user. The
// user codes in `more` are written as they stand.
std::unique_ptr<TestMain>
TestFMainUsers::Started(const std::vector<std::pair<std::string, std::string>>& more,
                        const QString& login, const QString& password) {
    std::vector<std::pair<std::string, std::string>> users = {
        {"Admin", UserCode(true, kAdminPassword.toStdString())}};
    users.insert(users.end(), more.begin(), more.end());
    fixture::WriteConfigWithUsers(users, kToday);
    auto window = std::make_unique<TestMain>();
    window->Script().dialogs = {script::Login(login, password)};
    // qFatal aborts the whole run, not just one test; every test built on this helper needs a
    // finished start-up.
    if (!window->Startup())
        qFatal("the start-up did not finish");
    // Forgets the start-up's own events, so a test's checks of events see only what that test
    // caused.
    window->events.clear();
    return window;
}

void TestFMainUsers::loginListStartsWithTheStoredPosition_data() {
    // Three users are listed, so only 0 to 2 are valid stored positions: 1 selects Oper, while 3
    // is past the end and, like -1 or nothing stored, leaves no entry chosen.
    QTest::addColumn<int>("stored"); // -2: none stored
    QTest::addColumn<int>("chosen");
    QTest::newRow("nothing stored") << -2 << -1;
    QTest::newRow("second entry") << 1 << 1;
    QTest::newRow("past the end") << 3 << -1;
    QTest::newRow("none chosen last time") << -1 << -1;
}

void TestFMainUsers::loginListStartsWithTheStoredPosition() {
    QFETCH(int, stored);
    QFETCH(int, chosen);
    const std::string file = ProgramFolder().toStdString() + "/login.ini";
    TUserList users;
    for (const char* name : {"Admin", "Oper", "Guest"})
        users.push_back(std::make_unique<TUser>(name, "0"));
    // The position is saved under kItemIndexKey in the dialog's own section of login.ini, which
    // the dialog is then given as its file.
    if (stored != -2)
        PlacementStore(file, "TfmPasswordDlg").Save({}, {{std::string(kItemIndexKey), stored}});
    TfmPasswordDlg dialog(nullptr, file);
    dialog.FillUsers(users);
    QCOMPARE(dialog.cbName->count(), int(users.size()));
    QCOMPARE(dialog.cbName->currentIndex(), chosen);
    // ChosenUser returns the list's own pointer for a chosen entry, not a copy, and nullptr when
    // the current index is -1.
    QCOMPARE(dialog.ChosenUser(), chosen >= 0 ? users[size_t(chosen)].get() : nullptr);
}

void TestFMainUsers::loginRefusesOkWithoutChoice() {
    TUserList users;
    users.push_back(std::make_unique<TUser>("Admin", "1"));
    TfmPasswordDlg dialog;
    dialog.FillUsers(users);
    // The spy counts finished signals: a refused accept emits none and leaves the dialog open,
    // while an accepted one emits exactly one.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.accept();
    QCOMPARE(finished.count(), 0);
    dialog.cbName->setCurrentIndex(0);
    dialog.accept();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestFMainUsers::passwordsEchoAsStars() {
    TfmPasswordDlg login;
    ScriptedPrompts prompts;
    TfmUser user(prompts, UserRules{});
    for (QLineEdit* edit : {login.edPassword, user.edPassword, user.edPassword1}) {
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit),
                 int('*'));
    }
    // In a Qt dialog, Enter presses the default button; with neither default nor autoDefault set,
    // Enter in a password edit presses neither of these two buttons.
    QVERIFY(!user.Button2->isDefault() && !user.Button2->autoDefault());
    QVERIFY(!user.Button4->isDefault() && !user.Button4->autoDefault());
}

void TestFMainUsers::userDialogRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("password1");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("lastAdmin");
    // The lastAdmin column is the second field of UserRules; it matters only together with admin
    // being false, as the last two rows show.
    QTest::addColumn<QString>("message"); // part of the message; "-" accepted; "" silent refusal
    QTest::newRow("accepted") << "Oper"
                              << "пароль€"
                              << "пароль€" << false << false << "-";
    QTest::newRow("empty passwords are equal") << "Oper"
                                               << ""
                                               << "" << false << false << "-";
    QTest::newRow("passwords differ") << "Oper"
                                      << "a"
                                      << "b" << false << false << "";
    QTest::newRow("empty name") << ""
                                << "a"
                                << "a" << false << false << "пустым";
    QTest::newRow("another user's name") << "Admin"
                                         << ""
                                         << "" << false << false << "уже есть";
    // Names are compared with their letter case, so "admin" is a new name next to the existing
    // "Admin".
    QTest::newRow("letter case makes it another") << "admin"
                                                  << ""
                                                  << "" << false << false << "-";
    QTest::newRow("name outside 1251") << "Оператор✓"
                                       << ""
                                       << "" << false << false << "✓";
    QTest::newRow("password outside 1251") << "Oper"
                                           << "p✓"
                                           << "p✓" << false << false << "В пароле";
    QTest::newRow("last administrator demoted") << "Admin2"
                                                << ""
                                                << "" << false << true << "последний администратор";
    QTest::newRow("last administrator kept") << "Admin2"
                                             << ""
                                             << "" << true << true << "-";
}

void TestFMainUsers::userDialogRefusals() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, password1);
    QFETCH(bool, admin);
    QFETCH(bool, lastAdmin);
    QFETCH(QString, message);
    // The existing names are Admin and Guest. Refusal returns nothing for an accepted entry, and
    // otherwise a message that may be empty for a silent refusal.
    const UserRules rules{{"Admin", "Guest"}, lastAdmin};
    const auto refusal = rules.Refusal({name, password, password1, admin});
    if (message == "-") {
        QVERIFY(!refusal);
        return;
    }
    QVERIFY(refusal);
    // For "passwords differ", the refusal exists but its text is empty, so no box text is needed
    // to prove it.
    QVERIFY2(message.isEmpty() ? refusal->isEmpty() : refusal->contains(message),
             qPrintable(*refusal));
    // The message never repeats a password.
    if (!password.isEmpty())
        QVERIFY(!refusal->contains(password));
}

void TestFMainUsers::addRefusedThenCorrectedStaysOpen() {
    auto window = Started();
    bool refusedFirst = false;
    // One scripted dialog run does two fills. The first reuses Admin's name; an empty finished spy
    // shows that the refusal kept the dialog open. The second, with Oper, closes it, and its
    // result is returned as the dialog's result.
    window->Script().dialogs = {[&](QDialog& dialog) {
        QSignalSpy finished(&dialog, &QDialog::finished);
        script::User("Admin", "x", "x", false)(dialog);
        refusedFirst = finished.isEmpty();
        return script::User("Oper", "x", "x", false)(dialog);
    }};
    window->N56->trigger();
    QVERIFY(refusedFirst);
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QVERIFY(window->Script().boxes[0].text.contains("уже есть"));
    // The new user is appended after the existing ones, with the typed password and no
    // administrator mark.
    QCOMPARE(fixture::UserNames(*window), (std::vector<std::string>{"Admin", "Oper"}));
    QCOMPARE(window->Users().back()->Password, std::string("x"));
    QVERIFY(!window->Users().back()->IsAdmin);
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainUsers::changeRenamesAndKeepsThePlace() {
    auto window = Started({{"Oper", "0old"}, {"Guest", "0"}});
    // N55 first asks for a login as the user to be changed, then opens the user dialog. Rejecting
    // on a wrong pre-fill makes the name comparison below fail instead of passing silently.
    window->Script().dialogs = {script::Login("Oper", "old"), [](QDialog& dialog) {
                                    auto& user = dynamic_cast<TfmUser&>(dialog);
                                    // The dialog opens with the user's name and mark.
                                    if (user.edUser->text() != "Oper" || user.chAdmin->isChecked())
                                        return int(QDialog::Rejected);
                                    return script::User("Оператор", "new", "new", true)(dialog);
                                }};
    window->N55->trigger();
    // The renamed user stays at index 1, between Admin and Guest, instead of being moved to the
    // end.
    QCOMPARE(fixture::UserNames(*window), (std::vector<std::string>{"Admin", "Оператор", "Guest"}));
    QCOMPARE(window->Users()[1]->Password, std::string("new"));
    QVERIFY(window->Users()[1]->IsAdmin);
    QVERIFY(window->Script().boxes.empty());
}

void TestFMainUsers::changeWithWrongPasswordShowsABox() {
    auto window = Started({{"Oper", "0old"}});
    window->Script().dialogs = {script::Login("Oper", "wrong")};
    window->N55->trigger();
    // The same text is both shown in a box and posted as an error line; the stored password stays
    // "old".
    QCOMPARE(window->Script().Texts(), QStringList{"Пароль не верен"});
    QCOMPARE(m_lines->OfKind(lkError), std::vector<std::string>{"Пароль не верен"});
    QCOMPARE(window->Users()[1]->Password, std::string("old"));
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainUsers::menuLogin() {
    auto window = Started({{"Oper", "0pw"}});
    // Wrong password: a box and an error line; the administrator stays logged in.
    window->Script().dialogs = {script::Login("Oper", "PW")};
    window->acSelUser->trigger();
    // A failed menu login leaves the logged-in user and the rights as they were.
    QCOMPARE(window->Script().Texts(), QStringList{"Пароль не верен"});
    QCOMPARE(m_lines->OfKind(lkError).size(), size_t(1));
    QCOMPARE(window->CurrentUser()->Name, std::string("Admin"));
    // Cancel: nothing at all.
    window->Script().dialogs = {script::Cancel()};
    window->acSelUser->trigger();
    // Still one box and one error line: a cancelled login adds neither.
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QCOMPARE(m_lines->OfKind(lkError).size(), size_t(1));
    // The right password changes the user and the rights at once.
    window->Script().dialogs = {script::Login("Oper", "pw")};
    window->acSelUser->trigger();
    QCOMPARE(window->CurrentUser()->Name, std::string("Oper"));
    // acMaxT is one of the commands that only an administrator may use, so it turns off as soon as
    // Oper logs in.
    QVERIFY(!window->acMaxT->isEnabled());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainUsers::lastAdministratorCannotBeDemoted() {
    auto window = Started({{"Oper", "0"}});
    window->Script().dialogs = {script::Login("Admin", kAdminPassword),
                                script::User("Admin", "", "", false)};
    window->N55->trigger();
    // Admin is the only administrator, since Oper holds no mark. The change is refused with one
    // box, and the password, the mark and the administrator rule all stay as they were.
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QVERIFY(window->Script().boxes[0].text.contains("последний администратор"));
    QVERIFY(window->Users()[0]->IsAdmin);
    QCOMPARE(window->Users()[0]->Password, kAdminPassword.toStdString());
    QVERIFY(window->AdminRule());
}

void TestFMainUsers::lastAdministratorCannotBeDeleted() {
    auto window = Started({{"Oper", "0"}});
    window->Script().dialogs = {script::Login("Admin", "")};
    // The login for N57 names the user to delete; here it is Admin, whose deletion is refused.
    window->N57->trigger();
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QVERIFY(window->Script().boxes[0].text.contains("последний администратор"));
    QCOMPARE(fixture::UserNames(*window), (std::vector<std::string>{"Admin", "Oper"}));

    // Another user goes without a question, the password playing no part.
    window->Script().dialogs = {script::Login("Oper", "whatever")};
    window->N57->trigger();
    QCOMPARE(fixture::UserNames(*window), std::vector<std::string>{"Admin"});
    // The box count is still one: deleting Oper showed no box and asked no question.
    QCOMPARE(window->Script().boxes.size(), size_t(1));
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestFMainUsers::deletingTheCurrentUserAsksTheLoginAgain() {
    auto window = Started({{"Chief", "1boss"}}, "Chief", "boss");
    // Removing the file means that the Count=1 checked at the end can only have been written by
    // this test's close.
    QFile::remove(fixture::ConfigPath());
    // The first login names Chief for deletion. Chief is the current user, so the second,
    // cancelled dialog is the renewed login. Answering No to the retry question then hides the
    // window, as at a refused start-up.
    window->Script().dialogs = {script::Login("Chief", ""), script::Cancel()};
    window->Script().answers = {false};
    window->N57->trigger();
    QCOMPARE(fixture::UserNames(*window), std::vector<std::string>{"Admin"});
    QCOMPARE(window->CurrentUser(), nullptr);
    QCOMPARE(window->Script().Texts(),
             QStringList{"Пароль отказались вводить\nПопробовать ещё раз?"});
    QVERIFY(!window->isVisible());
    // Only Admin is left, and the configuration written at that close holds that single user.
    QVERIFY(fixture::ReadAll(fixture::ConfigPath()).contains("Count=1"));
    QVERIFY(window->Script().unexpected.isEmpty());
}

// Every line goes to the "debug" log here (a log hub without a receiver); no typed password may
// be among them.
void TestFMainUsers::typedPasswordNeverReachesALogFile() {
    // Without the capture, posted lines reach the hub's default handling named in the comment
    // above.
    m_lines.reset();
    const QString typed = QStringLiteral("Секрет-42");
    {
        // The inner scope destroys the window and then the hub before any log file is read.
        LogHub hub;
        // The stored password is the typed one plus "x", so every login below with `typed` fails
        // and goes down the wrong-password path.
        auto window = Started({{"Oper", UserCode(false, typed.toStdString() + "x")}});
        window->Script().dialogs = {script::Login("Oper", typed)};
        window->acSelUser->trigger();
        window->Script().dialogs = {script::Login("Oper", typed), script::Cancel()};
        window->N55->trigger();
        // The repeat password differs by a "y", so the new user is refused, again with `typed` in
        // the dialog.
        window->Script().dialogs = {script::User("Новый", typed, typed + "y", false)};
        window->N56->trigger();
        window->close();
    }
    const QDir folder(ProgramFolder());
    const QStringList logs = folder.entryList({"*.log"}, QDir::Files);
    QVERIFY(!logs.isEmpty());
    // The log files are searched for the CP1251 bytes of the typed text.
    const QByteArray needle = QByteArray::fromStdString(Utf8ToCp1251(typed.toStdString()));
    for (const QString& log : logs)
        QVERIFY2(!fixture::ReadAll(folder.filePath(log)).contains(needle), qPrintable(log));
}

void TestFMainUsers::rights_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("user"); // "", "Oper", "Admin"
    QTest::addColumn<bool>("enabled");
    // 15 commands times 3 users gives 45 rows, named such as "acEdit, nobody"; a command is
    // expected to be enabled only in the Admin rows.
    for (const char* command : kAdminCommands) {
        for (const char* user : {"", "Oper", "Admin"}) {
            const QString row = QStringLiteral("%1, %2").arg(command, *user ? user : "nobody");
            QTest::newRow(qPrintable(row)) << command << user << (QString(user) == "Admin");
        }
    }
}

void TestFMainUsers::rights() {
    QFETCH(QString, command);
    QFETCH(QString, user);
    QFETCH(bool, enabled);
    // The "nobody" row logs in as Oper and then clears the current user, since a start-up requires
    // a successful login.
    auto window = Started({{"Oper", "0"}}, user.isEmpty() ? "Oper" : user,
                          user == "Admin" ? kAdminPassword : "");
    // Set for every row so that acDelTM, which also needs a selected poll time, is judged by the
    // rights alone.
    window->pollTimeSelected = true;
    if (user.isEmpty())
        window->State().CurrentUser = nullptr;
    window->updateCommandStates();
    // The command is looked up by its object name, so a renamed action fails QVERIFY(action)
    // instead of being skipped.
    auto* action = window->findChild<QAction*>(command);
    QVERIFY(action);
    QVERIFY(!action->text().isEmpty());
    QCOMPARE(action->isEnabled(), enabled);
    // Choosing a user stays possible for everyone, including when nobody is logged in.
    QCOMPARE(window->acSelUser->isEnabled(), true);
}

void TestFMainUsers::disabledCommandIgnoresTrigger() {
    auto window = Started({{"Oper", "0"}}, "Oper", "");
    // A disabled QAction does nothing on trigger, so these two calls must leave no events.
    window->N56->trigger();
    window->N57->trigger();
    // A handler reached by code checks the rule itself.
    window->N56Click();
    window->N55Click();
    // The direct handler calls bypass the action's enabled state; an empty event list and two
    // remaining users show the handlers refused on their own.
    QVERIFY(window->events.empty());
    QCOMPARE(window->Users().size(), size_t(2));
}

void TestFMainUsers::pollTimeCommandNeedsASelection() {
    auto window = Started();
    // Even for an administrator, acDelTM stays disabled until a poll time is selected and the
    // command states are updated.
    QVERIFY(!window->acDelTM->isEnabled());
    window->pollTimeSelected = true;
    window->updateCommandStates();
    QVERIFY(window->acDelTM->isEnabled());
}

void TestFMainUsers::manualReportTimeOnlyForAdministrators() {
    auto window = Started({{"Oper", "0"}});
    // Under an administrator the manual report-time item is shown, while acTimePeriod is absent
    // from the settings menu.
    QVERIFY(window->miReportTimeManual->isVisible());
    QVERIFY(!window->mnSettings->actions().contains(window->acTimePeriod));
    window->miReportTimeManual->trigger();
    window->acEdit->trigger();
    QVERIFY(window->miReportTimeManual->isChecked());

    window->Script().dialogs = {script::Login("Oper", "")};
    window->acSelUser->trigger();
    QVERIFY(!window->miReportTimeManual->isVisible());
    // Losing the right hides the item and disables acEdit, but both keep their checked state.
    QVERIFY(window->miReportTimeManual->isChecked());
    QVERIFY(!window->acEdit->isEnabled());
    QVERIFY(window->acEdit->isChecked());

    // Promoting the current user takes effect at the next update, without a new login.
    window->State().CurrentUser->IsAdmin = true;
    // RunIdle lets the idle update run; the mark set directly on the current user is enough to
    // re-enable the commands.
    fixture::RunIdle();
    QVERIFY(window->acEdit->isEnabled());
    QVERIFY(window->miReportTimeManual->isVisible());
}

// QTEST_MAIN supplies main(), which creates the application object and runs every test slot of
// this class.
QTEST_MAIN(TestFMainUsers)
#include "test_fmain_users.moc"
