// The main window's settings commands: which user may run them, what OK and the close box leave
// behind, and what each command refreshes afterwards.
#include "PostedLines.h"
#include "UiFixture.h"
#include "model/base/DateTime.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/dialogs/FGraphParam.h"
#include "ui/dialogs/FPrecision.h"
#include "ui/dialogs/FSetMaxT.h"
#include "ui/dialogs/FTimePeriod.h"
#include "ui/grids/SiloBinSlider.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QtTest>

namespace {

// Builds a script that casts the running dialog to D, lets `set` fill its controls and then calls
// accept() directly, without any button, so the command handler sees Accepted. The dynamic_cast to
// a reference throws std::bad_cast if the runner hands over a dialog of another type, so a wrong
// dialog order fails the test at once.
template <class D> ScriptedPrompts::DialogScript Ok(std::function<void(D&)> set) {
    return [=](QDialog& dialog) {
        auto& d = dynamic_cast<D&>(dialog);
        set(d);
        d.accept();
        return d.result();
    };
}

ScriptedPrompts::DialogScript CloseBox() {
    // The dialog is shown first because QDialog turns a close into reject() only while it is
    // visible. The result is therefore Rejected, as when the operator clicks the close box.
    return [](QDialog& dialog) {
        dialog.show();
        dialog.close();
        return dialog.result();
    };
}

// Records the refreshes that follow a new averaging period as well.
class SettingsMain : public TestMain {
protected:
    // Each override only logs its name and does no work, so the tests can check that the
    // recalculation comes before the refresh of the selection.
    void RecalcShownSiloBin() override { events.push_back("RecalcShownSiloBin"); }
    void RefreshSelection() override { events.push_back("RefreshSelection"); }
};

} // namespace

// Each command test starts a main window through a scripted login and then compares the events
// logged by the command and the settings left in the global Params.
class TestSettingsCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menus();
    void administratorRunsSetPoints();
    void otherUserCannotRunAdministratorCommands();
    void everyUserSetsPrecisionAndChartLines();
    void averagingPeriodRecalculates_data();
    void averagingPeriodRecalculates();
    void averagingPeriodReachesTheShownSiloBody();
    void setPointsRefreshTheTmaxLabel();

private:
    // Logs in as `login`, so the administrator-only commands are enabled or not according to the
    // user.
    std::unique_ptr<SettingsMain> Started(const QString& login, const QString& password);
    // Made anew in init and dropped in cleanup; no test here reads it.
    std::unique_ptr<PostedLines> m_lines;
};

// Every test starts from an empty program folder and default Params. The clock is pinned to
// kToday, the same day Started writes into the configuration.
void TestSettingsCommands::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    SetClockForTesting([] { return kToday; });
    m_lines = std::make_unique<PostedLines>();
}

// An empty function restores the normal clock for the next test.
void TestSettingsCommands::cleanup() {
    m_lines.reset();
    SetClockForTesting({});
}

std::unique_ptr<SettingsMain> TestSettingsCommands::Started(const QString& login,
                                                            const QString& password) {
    // Two users: "Admin" stored through UserCode and "Oper" stored as the literal given here. The
    // password typed at login for "Oper" is "oper".
    fixture::WriteConfigWithUsers(
        {{"Admin", UserCode(true, kAdminPassword.toStdString())}, {"Oper", "0oper"}}, kToday);
    auto window = std::make_unique<SettingsMain>();
    window->Script().dialogs = {script::Login(login, password)};
    // qFatal stops the whole run rather than failing one check, because this helper must return a
    // window.
    if (!window->Startup())
        qFatal("the start-up did not finish");
    // Clears the login dialog's entries, so each test compares only what its own command logged.
    window->events.clear();
    return window;
}

void TestSettingsCommands::menus() {
    auto window = Started("Admin", kAdminPassword);
    const QList<QAction*> settings = window->mnSettings->actions();
    QVERIFY(settings.contains(window->asPrecision));
    QVERIFY(settings.contains(window->acGraphParam));
    QVERIFY(settings.contains(window->acMaxT));
    QVERIFY(window->mnHelp->actions().contains(window->acAbout));
    QCOMPARE(window->acAbout->statusTip(), QStringLiteral("Иформация о программе"));
    QCOMPARE(window->acGraphParam->statusTip(),
             QStringLiteral("Установка параметров отображения графиков"));
    // The averaging period stands on no menu and has no shortcut.
    QVERIFY(!settings.contains(window->acTimePeriod));
    QVERIFY(window->acTimePeriod->shortcut().isEmpty());
    // An empty list means no dialog opened that had no script waiting for it.
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestSettingsCommands::administratorRunsSetPoints() {
    auto window = Started("Admin", kAdminPassword);
    const int tmax = Params.Tmax;
    // With the close box, Tmax stays as it was and no RepaintGrids follows the dialog.
    window->Script().dialogs = {CloseBox()};
    window->acMaxT->trigger();
    QCOMPARE(Params.Tmax, tmax);
    QVERIFY(window->events == std::vector<std::string>{"dialog:TfmSetMaxT"});

    window->events.clear();
    // After OK with 41, the new set point is stored and the grids are repainted.
    window->Script().dialogs = {Ok<TfmSetMaxT>([](TfmSetMaxT& d) { d.edMaxT->setValue(41); })};
    window->acMaxT->trigger();
    QCOMPARE(Params.Tmax, 41);
    QVERIFY((window->events == std::vector<std::string>{"dialog:TfmSetMaxT", "RepaintGrids"}));

    window->events.clear();
    // The averaging period has no menu entry, but the action still runs for the administrator when
    // triggered from code.
    window->Script().dialogs = {
        Ok<TfmTimePeriod>([](TfmTimePeriod& d) { d.edAvarage->setValue(30); })};
    window->acTimePeriod->trigger();
    QCOMPARE(Params.AvgPeriod, 30);
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestSettingsCommands::otherUserCannotRunAdministratorCommands() {
    auto window = Started("Oper", "oper");
    // For the operator, each of the four actions is disabled. Once re-enabled and triggered, not
    // even a "dialog:" entry appears, so each handler refuses before it opens its dialog.
    for (QAction* action :
         {window->acMaxT, window->acSetProp, window->acExecProc, window->acTimePeriod}) {
        QVERIFY(!action->isEnabled());
        // Reached by code all the same: the handler checks the rule itself.
        action->setEnabled(true);
        action->trigger();
    }
    QVERIFY(window->events.empty());
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestSettingsCommands::everyUserSetsPrecisionAndChartLines() {
    auto window = Started("Oper", "oper");
    QVERIFY(window->asPrecision->isEnabled());
    QVERIFY(window->acGraphParam->isEnabled());
    // The half-degree box stores 5 in Decimals, and the grids repaint after it.
    window->Script().dialogs = {
        Ok<TfmPrecision>([](TfmPrecision& d) { d.chPrecission05->setChecked(true); })};
    window->asPrecision->trigger();
    QCOMPARE(Params.Decimals, 5);
    QVERIFY((window->events == std::vector<std::string>{"dialog:TfmPrecision", "RepaintGrids"}));

    // Closed without OK: the chart is not touched.
    window->events.clear();
    window->Script().dialogs = {CloseBox()};
    window->acGraphParam->trigger();
    QVERIFY(window->events == std::vector<std::string>{"dialog:TfmGraphParam"});

    window->events.clear();
    // The box is ticked and then cleared, so it ends unticked. This puts -1 and 1 into the axis
    // fields, as chartAxisBoxCleared also shows, and OK stores them.
    window->Script().dialogs = {Ok<TfmGraphParam>([](TfmGraphParam& d) {
        d.AxisAutoCheck->setChecked(true);
        d.AxisAutoCheck->setChecked(false);
    })};
    window->acGraphParam->trigger();
    QVERIFY(
        (window->events == std::vector<std::string>{"dialog:TfmGraphParam", "ApplyChartSettings"}));
    QCOMPARE(Params.AxisMin, -1.0);
    QCOMPARE(Params.AxisMax, 1.0);
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestSettingsCommands::averagingPeriodRecalculates_data() {
    // Rows: OK with 30 stores 30 and refreshes; the close box leaves the period at 0 and logs only
    // the dialog.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("period");
    QTest::newRow("OK") << true << 30;
    QTest::newRow("close box") << false << 0;
}

// A new averaging period rebuilds the averaged points of the shown silo body, then the views
// that show them.
void TestSettingsCommands::averagingPeriodRecalculates() {
    QFETCH(bool, ok);
    QFETCH(int, period);
    auto window = Started("Admin", kAdminPassword);
    // The close-box row expects 0, so it relies on the period being 0 after start-up.
    QCOMPARE(Params.AvgPeriod, 0);
    window->Script().dialogs = {
        ok ? Ok<TfmTimePeriod>([](TfmTimePeriod& d) { d.edAvarage->setValue(30); }) : CloseBox()};
    window->acTimePeriod->trigger();
    QCOMPARE(Params.AvgPeriod, period);
    const std::vector<std::string> expected =
        ok ? std::vector<std::string>{"dialog:TfmTimePeriod", "RecalcShownSiloBin",
                                      "RefreshSelection"}
           : std::vector<std::string>{"dialog:TfmTimePeriod"};
    QCOMPARE(window->events, expected);
    QVERIFY(window->Script().unexpected.isEmpty());
}

// Two points 10 minutes apart fall into one 30-minute window: the sensors of the silo body on
// show get one averaged point, those of the other silo body keep theirs until they are shown.
void TestSettingsCommands::averagingPeriodReachesTheShownSiloBody() {
    // Two silo bodies, each holding one block, so each has its own sensors.
    Params.SetDefaults();
    Params.Hard.SetSiloBinCount(2);
    Params.Hard.SetBlockCount(2);
    Params.Hard.BlocksInSiloBins = {{0}, {1}};
    PlainMain window;
    window.ApplyHardConfig();
    // The selector counts from 1: value 2 shows the silo body at index 1, the one called `shown`
    // below.
    window.tbSelSilBin->setValue(2);
    const ReadingRules rules = ReadingRulesOf(Params);
    const TDateTime start = 46369 + 9.0 / 24 + 5.0 / 1440; // 9:05 and 9:15, within 9:00 to 9:30
    const std::vector<ArchPoint> points = {{10.0, start}, {20.0, start + 10.0 / 1440}};
    // The first sensor of device (0,0) in each silo body gets the same two archive points.
    TTIT& hidden = *window.SiloBins().GetSiloBin(0).GetDevAt(0, 0).GetTIT(0);
    TTIT& shown = *window.SiloBins().GetSiloBin(1).GetDevAt(0, 0).GetTIT(0);
    hidden.LoadArch(points, rules);
    shown.LoadArch(points, rules);
    // Before the period is set, each point is its own averaged point, so there are 2.
    QCOMPARE(shown.AvgCount(), 2);

    window.Script().dialogs = {
        Ok<TfmTimePeriod>([](TfmTimePeriod& d) { d.edAvarage->setValue(30); })};
    // The handler is called directly on a PlainMain, so the real recalculation runs instead of
    // SettingsMain's logging hooks.
    window.acTimePeriodExecute();
    QCOMPARE(Params.AvgPeriod, 30);
    QCOMPARE(shown.AvgCount(), 1);
    // The average of the readings is (10 + 20) / 2 = 15.
    QCOMPARE(shown.GetAvgPoint(0)->Value, 15.0);
    // Only the shown silo body was recalculated, so the hidden sensor still has its two points.
    QCOMPARE(hidden.AvgCount(), 2);
    QVERIFY(window.Script().unexpected.isEmpty());
}

// The label shows the new Tmax at once, not after the next change of the hardware configuration.
void TestSettingsCommands::setPointsRefreshTheTmaxLabel() {
    // The label takes its text from Tmax when the hardware configuration is applied, so it reads
    // 30 before the command runs.
    Params.SetDefaults();
    Params.Tmax = 30;
    PlainMain window;
    window.ApplyHardConfig();
    QCOMPARE(window.lMaxT->text(), QStringLiteral("Максимальная температура 30 °C"));
    window.Script().dialogs = {Ok<TfmSetMaxT>([](TfmSetMaxT& d) { d.edMaxT->setValue(41); })};
    window.acMaxTExecute();
    QCOMPARE(window.lMaxT->text(), QStringLiteral("Максимальная температура 41 °C"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

QTEST_MAIN(TestSettingsCommands)
#include "test_settings_commands.moc"
