// The main window's settings commands: which user may run them, what OK and the close box leave
// behind, and what each command refreshes afterwards.
#include "PostedLines.h"
#include "UiFixture.h"
#include "model/base/DateTime.h"
#include "ui/dialogs/FGraphParam.h"
#include "ui/dialogs/FPrecision.h"
#include "ui/dialogs/FSetMaxT.h"
#include "ui/dialogs/FTimePeriod.h"

#include <QAction>
#include <QMenu>
#include <QSpinBox>
#include <QtTest>

namespace {

const QString kAdminPassword =
    QString::fromUtf8(kDefaultAdminPassword.data(), qsizetype(kDefaultAdminPassword.size()));
const TDateTime kToday = 46369 + 10.0 / 24; // 13 December 2026, 10:00

template <class D> ScriptedPrompts::DialogScript Ok(std::function<void(D&)> set) {
    return [=](QDialog& dialog) {
        auto& d = dynamic_cast<D&>(dialog);
        set(d);
        d.accept();
        return d.result();
    };
}

ScriptedPrompts::DialogScript CloseBox() {
    return [](QDialog& dialog) {
        dialog.show();
        dialog.close();
        return dialog.result();
    };
}

} // namespace

class TestSettingsCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menus();
    void administratorRunsSetPoints();
    void otherUserCannotRunAdministratorCommands();
    void everyUserSetsPrecisionAndChartLines();

private:
    std::unique_ptr<TestMain> Started(const QString& login, const QString& password);
    std::unique_ptr<PostedLines> m_lines;
};

void TestSettingsCommands::init() {
    fixture::ClearProgramFolder();
    Params = Parameters{};
    SetClockForTesting([] { return kToday; });
    m_lines = std::make_unique<PostedLines>();
}

void TestSettingsCommands::cleanup() {
    m_lines.reset();
    SetClockForTesting({});
}

std::unique_ptr<TestMain> TestSettingsCommands::Started(const QString& login,
                                                        const QString& password) {
    fixture::WriteConfigWithUsers(
        {{"Admin", "1" + kAdminPassword.toStdString()}, {"Oper", "0oper"}}, kToday);
    auto window = std::make_unique<TestMain>();
    window->Script().dialogs = {script::Login(login, password)};
    if (!window->Startup())
        qFatal("the start-up did not finish");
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
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestSettingsCommands::administratorRunsSetPoints() {
    auto window = Started("Admin", kAdminPassword);
    const int tmax = Params.Tmax;
    window->Script().dialogs = {CloseBox()};
    window->acMaxT->trigger();
    QCOMPARE(Params.Tmax, tmax);
    QVERIFY(window->events == std::vector<std::string>{"dialog:TfmSetMaxT"});

    window->events.clear();
    window->Script().dialogs = {Ok<TfmSetMaxT>([](TfmSetMaxT& d) { d.edMaxT->setValue(41); })};
    window->acMaxT->trigger();
    QCOMPARE(Params.Tmax, 41);
    QVERIFY((window->events == std::vector<std::string>{"dialog:TfmSetMaxT", "RepaintGrids"}));

    window->events.clear();
    window->Script().dialogs = {
        Ok<TfmTimePeriod>([](TfmTimePeriod& d) { d.edAvarage->setValue(30); })};
    window->acTimePeriod->trigger();
    QCOMPARE(Params.AvgPeriod, 30);
    QVERIFY(window->Script().unexpected.isEmpty());
}

void TestSettingsCommands::otherUserCannotRunAdministratorCommands() {
    auto window = Started("Oper", "oper");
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

QTEST_MAIN(TestSettingsCommands)
#include "test_settings_commands.moc"
