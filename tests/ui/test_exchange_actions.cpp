// The exchange commands of the main window: when they are enabled, which cables each queues and
// in what order, a refused cable, and the refresh after the polling window.
#include "UiFixture.h"
#include "exchange/CommPort.h"
#include "exchange/window/FExchange.h"
#include "model/log/Log.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/Guarded.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SensorGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/models/CableGridModel.h"
#include "ui/models/PollTimeModel.h"
#include "ui/models/SensorGridModel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Lifts protected members of the main window into public reach, so tests can apply the
// configuration, refresh the selection and read the selected poll time directly.
class ExchangeMain : public ScriptedMain {
public:
    using TfmMain::ApplyHardConfig;
    using TfmMain::RefreshSelection;
    using TfmMain::SelectedPollTime;
};

// What the polling windows of one test were given: "silo body:block:cable" per queued cable
// (counted from 0, silo bodies from 1) and "exec" per run. `onExec` stands for the poll.
struct PollRecord {
    // Entries are kept in the order that AddDev and Exec were called.
    QStringList calls;
    // When empty, Exec reports Accepted.
    std::function<int()> onExec;
    bool real = false; // queue into a real TfmExchange as well (which may refuse a cable)
};

class RecordingWindow final : public PollWindow {
public:
    // With real set, a TfmExchange is made as well; its AddDev runs before the call is recorded,
    // so a cable it refuses by throwing is never recorded.
    explicit RecordingWindow(PollRecord& record) : m_record(record) {
        if (record.real)
            m_window = std::make_unique<TfmExchange>();
    }
    void AddDev(TDev& dev) override {
        if (m_window)
            m_window->AddDev(dev);
        m_record.calls
            << QStringLiteral("%1:%2:%3").arg(dev.Owner().No()).arg(dev.Block()).arg(dev.Cable());
    }
    int Exec() override {
        m_record.calls << "exec";
        return m_record.onExec ? m_record.onExec() : int(QDialog::Accepted);
    }

private:
    // A reference: the record must outlive every window the factory makes, so each test keeps it
    // on its stack beside the main window.
    PollRecord& m_record;
    std::unique_ptr<TfmExchange> m_window;
};

// Ten o'clock on the given day of one fixed month; a later day gives a later time.
TDateTime Day(int day) {
    return EncodeDateTime(2026, 12, day, 10, 0, 0, 0);
}

// Fills every requisite and the data file, the fields ExchangeReady checks besides the port, so a
// test can clear just one of them.
void Complete(Parameters& params) {
    params.Requisites.District = "Район";
    params.Requisites.City = "Город";
    params.Requisites.Elevator = "Элеватор";
    params.Requisites.Region = "Область";
    params.DataFile = "/tmp/kelvo.dat";
}

// Counts the live TfmExchange widgets among all of the application's widgets; a refused poll must
// leave none.
int TfmExchangeWindows() {
    int n = 0;
    for (QWidget* widget : QApplication::allWidgets())
        n += qobject_cast<TfmExchange*>(widget) ? 1 : 0;
    return n;
}

} // namespace

class TestExchangeActions : public QObject {
    Q_OBJECT
private slots:
    void init();

    void enabling_data();
    void enabling();
    void disabledWhilePortClosed();
    void menuOrder();
    void queueOrder_data();
    void queueOrder();
    void repeatedSiloNumberInArchiveMode();
    void lastMarkedCellIsSelected();
    void cancelledPollStillMarksUnsaved();
    void newestEntryFollowsTheNewPoll();
    void noMarks();
    void portLostDuringThePoll();
};

// Clears the program folder and resets the global Params before each test, so no test inherits
// another's settings or files.
void TestExchangeActions::init() {
    fixture::ClearProgramFolder();
    Params.SetDefaults();
}

void TestExchangeActions::enabling_data() {
    QTest::addColumn<bool>("port");
    QTest::addColumn<QString>("empty");
    QTest::addColumn<bool>("ready");
    // Only this row is ready: a closed port, or any one cleared field, turns exchange off.
    QTest::newRow("port open, all set") << true << "" << true;
    QTest::newRow("port closed") << false << "" << false;
    QTest::newRow("no district") << true << "District" << false;
    QTest::newRow("no city") << true << "City" << false;
    QTest::newRow("no elevator") << true << "Elevator" << false;
    QTest::newRow("no region") << true << "Region" << false;
    QTest::newRow("no data file") << true << "DataFile" << false;
}

void TestExchangeActions::enabling() {
    QFETCH(bool, port);
    QFETCH(QString, empty);
    QFETCH(bool, ready);
    Parameters params;
    params.SetDefaults();
    Complete(params);
    if (empty == "District")
        params.Requisites.District.clear();
    if (empty == "City")
        params.Requisites.City.clear();
    if (empty == "Elevator")
        params.Requisites.Elevator.clear();
    if (empty == "Region")
        params.Requisites.Region.clear();
    if (empty == "DataFile")
        params.DataFile.clear();
    QCOMPARE(TfmMain::ExchangeReady(port, params), ready);
}

void TestExchangeActions::disabledWhilePortClosed() {
    // Params are complete, so only the port, never opened here, keeps the commands disabled.
    Complete(Params);
    ExchangeMain window;
    window.updateCommandStates();
    QVERIFY(!window.Port().Enable());
    for (QAction* action : {window.acFullExchg, window.acSCExchg, window.acSelectExchg})
        QVERIFY(!action->isEnabled());
}

void TestExchangeActions::menuOrder() {
    ExchangeMain window;
    QStringList names;
    for (QAction* action : window.mnExchange->actions())
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    QCOMPARE(names, QStringList({"acFullExchg", "-", "acSelectExchg", "-", "acSCExchg", "-",
                                 "acClearRetro"}));
    QCOMPARE(window.acFullExchg->text(), "Полный обмен");
    QCOMPARE(window.acSCExchg->statusTip(), "Выполнить опрос одного СК");
    QCOMPARE(window.acSelectExchg->statusTip(), "Выполнить опрос только выбранных термоподвесок");
}

void TestExchangeActions::queueOrder_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("all") << "acFullExchg"
                         << QStringList(
                                {"1:1:0", "1:1:1", "2:2:0", "2:2:1", "2:0:0", "2:0:1", "exec"});
    QTest::newRow("shown silo body")
        << "acSCExchg" << QStringList({"2:2:0", "2:2:1", "2:0:0", "2:0:1", "exec"});
    QTest::newRow("marked") << "acSelectExchg" << QStringList({"1:1:1", "2:2:1", "2:0:0", "exec"});
}

// Silo body 2 lists its blocks as {2, 0}: its cables go in that order.
void TestExchangeActions::queueOrder() {
    QFETCH(QString, command);
    QFETCH(QStringList, calls);
    // Silo body 1 has block 1 and silo body 2 has blocks 2 and 0; the expected calls show two
    // cables in each block.
    fixture::UseTreeShape({{1}, {2, 0}}, 2, 1);
    ExchangeMain window;
    window.ApplyHardConfig();
    // Shows silo body 2, the only one that acSCExchg polls.
    window.tbSelSilBin->setValue(2);
    // Marks "1:1:1", then cable 0 of block index 1 ("2:0:0") before cable 1 of block index 0
    // ("2:2:1"); the expected order puts "2:2:1" first, following block order rather than the
    // order of marking.
    window.SiloBins().GetSiloBin(0).GetDevAt(0, 1).SetSelected(true);
    window.SiloBins().GetSiloBin(1).GetDevAt(1, 0).SetSelected(true);
    window.SiloBins().GetSiloBin(1).GetDevAt(0, 1).SetSelected(true);
    PollRecord record;
    // Every command gets a recording window from this factory in place of a real poll window.
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    if (command == "acFullExchg")
        window.acFullExchgExecute();
    else if (command == "acSCExchg")
        window.acSCExchgExecute();
    else
        window.acSelectExchgExecute();
    QCOMPARE(record.calls, calls);
}

void TestExchangeActions::repeatedSiloNumberInArchiveMode() {
    fixture::UseTreeShape({{0, 1}}, 2, 1);
    // Archive mode, where a silo number repeated among the queued cables is refused.
    Params.ControllerMode = 1;
    ExchangeMain window;
    window.ApplyHardConfig();
    // Two cables of the same silo body get silo number 12.
    window.SiloBins().GetSiloBin(0).GetDevAt(0, 1).SetSiloNo(PackSiloNo("12"));
    window.SiloBins().GetSiloBin(0).GetDevAt(1, 0).SetSiloNo(PackSiloNo("12"));
    PollRecord record;
    // Queues into a real TfmExchange, so its own check can refuse the second cable.
    record.real = true;
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    std::vector<std::pair<std::string, int>> lines;
    // The log sink is swapped for one that collects lines, and the old one is restored right after
    // the command so that later logging is unaffected.
    const LogSink previous =
        SetLogSink([&lines](const std::string& text, int kind) { lines.emplace_back(text, kind); });
    guarded([&window] { window.acFullExchgExecute(); })();
    SetLogSink(previous);

    // The refusal comes before the poll runs: no exec, no exchange window left, data not marked
    // unsaved, one error line and no message box.
    QVERIFY(!record.calls.contains("exec"));
    QCOMPARE(TfmExchangeWindows(), 0);
    QVERIFY(!window.Modified());
    QCOMPARE(lines.size(), std::size_t(1));
    QCOMPARE(lines[0].second, int(lkError));
    QCOMPARE(QString::fromStdString(lines[0].first),
             "Повторение № силоса 12 в выбранных ТУРах (блок:1 подвеска:1 шкаф:2)");
    QVERIFY(static_cast<ScriptedPrompts&>(window.prompts()).boxes.empty());
}

// Marks in columns 2 and 5; the latter has two, the lower one is the last.
void TestExchangeActions::lastMarkedCellIsSelected() {
    fixture::UseTreeShape({{0, 1, 2}}, 6, 2);
    ExchangeMain window;
    window.ApplyHardConfig();
    const TSiloBin& bin = window.SiloBins().GetSiloBin(0);
    bin.GetDevAt(2, 1).SetSelected(true);
    bin.GetDevAt(0, 4).SetSelected(true);
    bin.GetDevAt(1, 4).SetSelected(true);
    bin.GetDevAt(1, 4).SetSiloNo(PackSiloNo("77"));
    PollRecord record;
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    window.acSelectExchgExecute();
    // After the poll the cable grid's current cell is the last mark, (1, 4), the lower of the two
    // in its column; the caption shows its silo number and the sensor grid shows that cable.
    QCOMPARE(window.grDT->currentIndex(), window.grDT->Cables().index(1, 4));
    QCOMPARE(window.lDevName->text(), "СИЛОС: 77");
    QCOMPARE(window.grTIT->Sensors().Dev(), &bin.GetDevAt(1, 4));
}

void TestExchangeActions::cancelledPollStillMarksUnsaved() {
    fixture::UseTreeShape({{0}}, 1, 1);
    ExchangeMain window;
    window.ApplyHardConfig();
    PollRecord record;
    // The operator cancels the poll window.
    record.onExec = [] { return int(QDialog::Rejected); };
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    QVERIFY(!window.Modified());
    window.acFullExchgExecute();
    QCOMPARE(record.calls, QStringList({"1:0:0", "exec"}));
    // Even a cancelled poll marks the data unsaved.
    QVERIFY(window.Modified());
}

void TestExchangeActions::newestEntryFollowsTheNewPoll() {
    fixture::UseTreeShape({{0}}, 2, 1);
    ExchangeMain window;
    window.ApplyHardConfig();
    TTIT& tit = *window.SiloBins().GetSiloBin(0).GetDevAt(0, 1).GetTIT(0);
    const ReadingRules rules = ReadingRulesOf(Params);
    // Two archive points give two poll times; the refresh selects the newer one.
    tit.LoadArch({{1.0, Day(1)}, {2.0, Day(2)}}, rules);
    window.RefreshSelection();
    QCOMPARE(window.SelectedPollTime().value_or(0.0), Day(2));

    PollRecord record;
    // Plays the poll: clears the sensor's values, then adds the value 33 and an archive point at
    // Day(3).
    record.onExec = [&] {
        tit.ClearValues();
        tit.AddValue(true, 33.0, Day(3), rules);
        tit.AddArchPoint(Day(3), rules);
        return int(QDialog::Accepted);
    };
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    window.acSCExchgExecute();
    // The poll-time list now holds three entries, and the selection moves to the newest.
    QCOMPARE(window.PollTimes().rowCount(), 3);
    QCOMPARE(window.SelectedPollTime().value_or(0.0), Day(3));
    QCOMPARE(tit.Value(), 33.0);
}

void TestExchangeActions::noMarks() {
    fixture::UseTreeShape({{0, 1}}, 3, 1);
    ExchangeMain window;
    window.ApplyHardConfig();
    TTIT& tit = *window.SiloBins().GetSiloBin(0).GetDevAt(1, 2).GetTIT(0);
    tit.LoadArch({{1.0, Day(1)}, {2.0, Day(2)}}, ReadingRulesOf(Params));
    window.grDT->SelectCell(3, 2);
    const std::vector<PollTimeEntry> before = window.PollTimes().Entries();
    PollRecord record;
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    window.acSelectExchgExecute();
    // With nothing marked no cable is queued, yet the window still runs and the data is marked
    // unsaved.
    QCOMPARE(record.calls, QStringList({"exec"}));
    QVERIFY(window.Modified());
    // The current cell ends at index (1, 2) of the cable model, and the poll times stay as they
    // were, two entries.
    QCOMPARE(window.grDT->currentIndex(), window.grDT->Cables().index(1, 2));
    QVERIFY(window.PollTimes().Entries() == before);
    QCOMPARE(window.PollTimes().rowCount(), 2);
}

// A pseudo-terminal stands for the serial line; the poll loses it (another copy takes the port).
void TestExchangeActions::portLostDuringThePoll() {
    // O_NOCTTY keeps the new pseudo-terminal from becoming the process's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    // The variable gives port 7 the path of the terminal's other end, and the port number is set
    // to 7 below.
    qputenv("KELVO_PORT_7", ptsname(master));
    fixture::UseTreeShape({{0}}, 1, 1);
    Complete(Params);
    ExchangeMain window;
    window.ApplyHardConfig();
    window.Port().SetNumber(7);
    window.Port().SetEnable(true);
    // If the port does not open, its status text becomes the failure message.
    QVERIFY2(window.Port().Enable(), window.Port().Status().c_str());
    window.updateCommandStates();
    QVERIFY(window.acFullExchg->isEnabled());

    PollRecord record;
    // The port is closed during the poll.
    record.onExec = [&window] {
        window.Port().SetEnable(false);
        return int(QDialog::Accepted);
    };
    window.SetPollWindowFactory([&record] { return std::make_unique<RecordingWindow>(record); });
    // trigger goes through the action as a menu click would, and an action that is not enabled
    // would not run.
    window.acFullExchg->trigger();
    QCOMPARE(record.calls, QStringList({"1:0:0", "exec"}));
    QVERIFY(window.Modified());
    // With the port gone, a fresh update turns all three exchange commands off.
    window.updateCommandStates();
    for (QAction* action : {window.acFullExchg, window.acSCExchg, window.acSelectExchg})
        QVERIFY(!action->isEnabled());
    // Removes the port variable and closes the pseudo-terminal so later tests do not find them.
    qunsetenv("KELVO_PORT_7");
    close(master);
}

QTEST_MAIN(TestExchangeActions)
#include "test_exchange_actions.moc"
