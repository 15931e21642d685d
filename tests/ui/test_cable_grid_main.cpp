// The main window's silo-body selection: applying a hardware configuration to the slider, the
// labels and the cable grid, and what a rebuilt tree leaves to the views.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/ReadingRules.h"
#include "model/tree/TTIT.h"
#include "ui/grids/CableGridDelegate.h"
#include "ui/grids/CableGridRules.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/Guarded.h"
#include "ui/dialogs/FSetMaxT.h"
#include "ui/models/CableGridModel.h"
#include "ui/models/LogListModel.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QListView>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The main window without its start-up: the grid's part runs as it is.
class GridMain : public ScriptedMain {
public:
    using TfmMain::acSaveDATExecute;
    using TfmMain::ApplyHardConfig;

    // An administrator logs in: the administrator-only commands (acEdit, acMaxT) are enabled.
    void LogInAdmin() {
        State().Users.push_back(std::make_unique<TUser>("Admin", "1zernoe"));
        State().CurrentUser = State().Users.back().get();
        updateCommandStates();
    }
};

const TDateTime kSaved = EncodeDateTime(2026, 12, 1, 10, 0, 0, 0);
const TDateTime kUnsaved = EncodeDateTime(2026, 12, 2, 10, 0, 0, 0);

HardConfig Topology(std::vector<BlockInSiloBin> lists) {
    HardConfig hard = Params.Hard;
    hard.SetSiloBinCount(int(lists.size()));
    hard.BlocksInSiloBins = std::move(lists);
    hard.SetCablesPerBlock(3);
    hard.SetSensorsPerCable(6);
    return hard;
}

} // namespace

class TestCableGridMain : public QObject {
    Q_OBJECT
private slots:
    void init();

    void oneSiloBodyDisablesTheSlider();
    void fewerSiloBodiesWhileALaterOneIsShown();
    void unchangedTopologyKeepsMeasurements();
    void slidingShowsTheSiloBody();
    void changedTopologyReloadsTheDataFile_data();
    void changedTopologyReloadsTheDataFile();
    void setPointsRefreshTheTmaxLabel();
    void setPointsRefreshTheBands();
    void editingFollowsTheAdministrator();
    void errorListTakesItsRowFromTheGrid();
    void airLabelFollowsTheAirSensor_data();
    void airLabelFollowsTheAirSensor();
};

void TestCableGridMain::init() {
    fixture::ClearProgramFolder();
    Params.SetDefaults();
    Params.Tmax = 30;
}

void TestCableGridMain::oneSiloBodyDisablesTheSlider() {
    Params.Hard = Topology({{0, 1}});
    GridMain window;
    window.ApplyHardConfig();
    QVERIFY(!window.tbSelSilBin->isEnabled());
    QCOMPARE(window.tbSelSilBin->value(), 1);
    QCOMPARE(window.lSilBin->text(), "Силкорпус №1");
    QCOMPARE(window.lViewSilBin->text(), "Отображаемый силкорпус: 1");
    QCOMPARE(window.lMaxT->text(), "Максимальная температура 30 °C");
    QCOMPARE(window.lDevName->text(), "СИЛОС: 0");
    QCOMPARE(window.grDT->Cables().rowCount(), 2);
    QCOMPARE(window.grDT->Cables().columnCount(), 3);
}

void TestCableGridMain::fewerSiloBodiesWhileALaterOneIsShown() {
    Params.Hard = Topology({{0}, {1}, {2}, {3}, {4, 5}, {6}});
    GridMain window;
    window.resize(811, 842);
    window.ApplyHardConfig();
    window.tbSelSilBin->setValue(5);
    QCOMPARE(window.grDT->Cables().rowCount(), 2);
    window.SiloBins().GetSiloBin(4).GetDevAt(1, 0).SetSelected(true);

    int shown = 0;
    connect(window.grDT, &CableGridView::CellSelected, [&shown] { ++shown; });
    Params.Hard = Topology({{0}, {1}, {}});
    window.ApplyHardConfig();
    QCOMPARE(shown, 1);
    QCOMPARE(window.tbSelSilBin->maximum(), 3);
    QCOMPARE(window.tbSelSilBin->value(), 3);
    QCOMPARE(window.lSilBin->text(), "Силкорпус №3");
    QCOMPARE(window.grDT->Cables().rowCount(), 0);
    QCOMPARE(window.SiloBins().Count(), 3);

    // Paints and clicks reach only the new tree (ASan watches).
    window.grDT->SetDrawingEnabled(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grab();
    QTest::mouseClick(window.grDT->viewport(), Qt::RightButton, {}, QPoint(30, 30));
    window.tbSelSilBin->setValue(2);
    QCOMPARE(window.grDT->Cables().rowCount(), 1);
    QVERIFY(!window.grDT->Cables().DevAt(0, 0)->Selected());
    window.grab();
    QTest::mouseClick(window.grDT->viewport(), Qt::RightButton, {},
                      window.grDT->visualRect(window.grDT->Cables().index(0, 0)).center());
    QVERIFY(window.grDT->Cables().DevAt(0, 0)->Selected());
}

void TestCableGridMain::unchangedTopologyKeepsMeasurements() {
    Params.Hard = Topology({{0}, {1, 2}});
    GridMain window;
    window.ApplyHardConfig();
    TDev* dev = &window.SiloBins().GetSiloBin(1).GetDevAt(1, 2);
    dev->GetTIT(0)->AddValue(true, 12.5, 46369.5, ReadingRulesOf(Params));
    dev->SetSelected(true);
    window.tbSelSilBin->setValue(2);

    Params.Tmax = 40; // not part of the topology
    window.ApplyHardConfig();
    QCOMPARE(&window.SiloBins().GetSiloBin(1).GetDevAt(1, 2), dev);
    QCOMPARE(dev->GetTIT(0)->Value(), 12.5);
    QVERIFY(dev->Selected());
    QCOMPARE(window.tbSelSilBin->value(), 2);
    QCOMPARE(window.lMaxT->text(), "Максимальная температура 40 °C");
}

void TestCableGridMain::slidingShowsTheSiloBody() {
    Params.Hard = Topology({{0}, {1, 2, 3}});
    GridMain window;
    window.ApplyHardConfig();
    window.SiloBins().GetSiloBin(1).GetDevAt(0, 0).SetSiloNo(PackSiloNo("042"));
    window.tbSelSilBin->setValue(2);
    QVERIFY(window.tbSelSilBin->isEnabled());
    QCOMPARE(window.lViewSilBin->text(), "Отображаемый силкорпус: 2");
    QCOMPARE(window.grDT->Cables().rowCount(), 3);
    QCOMPARE(window.grDT->Cables().headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 4);
    QCOMPARE(window.grDT->currentIndex(), window.grDT->Cables().index(0, 0));
    QCOMPARE(window.lDevName->text(), "СИЛОС: 042");
}

// A new topology drops the silo bodies with the measurements in memory; the data file's history
// comes back into the new ones. Unsaved measurements are offered for saving first: Yes saves
// them, No drops them, Cancel keeps the old configuration with everything in it.
void TestCableGridMain::changedTopologyReloadsTheDataFile_data() {
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");      // PromptAnswer, when asked
    QTest::addColumn<bool>("writeFails"); // the data file's folder is gone when Yes saves
    QTest::addColumn<bool>("applied");
    QTest::addColumn<int>("points"); // of the first cable's first sensor afterwards

    const int yes = int(PromptAnswer::Yes);
    QTest::newRow("saved") << false << -1 << false << true << 1;
    QTest::newRow("unsaved, Yes") << true << yes << false << true << 2;
    QTest::newRow("unsaved, Yes, write fails") << true << yes << true << false << 2;
    QTest::newRow("unsaved, No") << true << int(PromptAnswer::No) << false << true << 1;
    QTest::newRow("unsaved, Cancel") << true << int(PromptAnswer::Cancel) << false << false << 2;
}

void TestCableGridMain::changedTopologyReloadsTheDataFile() {
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, writeFails);
    QFETCH(bool, applied);
    QFETCH(int, points);
    PostedLines lines;
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("data"));
    Params.SetDataFile(dir.filePath("data/history.dat").toStdString());
    Params.Hard = Topology({{0}, {1}, {2}});
    const HardConfig old = Params.Hard;
    GridMain window;
    window.ApplyHardConfig();
    TTIT* tit = window.SiloBins().GetSiloBin(0).GetDevAt(0, 0).GetTIT(0);
    tit->LoadArch({{12.5, kSaved}}, DefaultRules());
    window.acSaveDATExecute();
    QVERIFY(!window.Modified());
    if (modified) {
        tit->LoadArch({{12.5, kSaved}, {13.5, kUnsaved}}, DefaultRules());
        window.SetModified();
        window.Script().threeWay = {PromptAnswer(answer)};
    }

    if (writeFails)
        QVERIFY(QDir(dir.filePath("data")).removeRecursively());

    Params.Hard = Topology({{0}, {1}});
    bool aborted = false;
    try {
        window.ApplyHardConfig();
    } catch (const SilentAbort&) {
        aborted = true; // the failed write is logged; the command that asked for it stops
    }
    QCOMPARE(aborted, writeFails);
    QCOMPARE(int(window.Script().boxes.size()), modified ? 1 : 0);
    QVERIFY(window.Script().unexpected.isEmpty());
    QCOMPARE(window.SiloBins().Count(), applied ? 2 : 3);
    QCOMPARE(Params.Hard.SiloBinCount(), applied ? 2 : 3);
    QCOMPARE(window.tbSelSilBin->maximum(), applied ? 2 : 3);
    if (!applied) {
        QVERIFY(Params.Hard.BlocksInSiloBins == old.BlocksInSiloBins);
        QCOMPARE(window.SiloBins().GetSiloBin(0).GetDevAt(0, 0).GetTIT(0), tit);
    }
    QCOMPARE(window.SiloBins().GetSiloBin(0).GetDevAt(0, 0).GetTIT(0)->ArchCount(), points);
    // The history was read back completely, or the unsaved measurements are still there.
    QCOMPARE(window.Modified(), !applied);
    QCOMPARE(int(lines.OfKind(4).size()), writeFails ? 1 : 0);
}

// The set-points dialog changes Tmax: the label shows the new limit at once.
void TestCableGridMain::setPointsRefreshTheTmaxLabel() {
    Params.Hard = Topology({{0}});
    GridMain window;
    window.ApplyHardConfig();
    window.LogInAdmin();
    window.Script().dialogs = {[](QDialog& dialog) {
        auto& d = dynamic_cast<TfmSetMaxT&>(dialog);
        d.edMaxT->setValue(41);
        d.accept();
        return d.result();
    }};
    window.acMaxT->trigger();
    QCOMPARE(Params.Tmax, 41);
    QCOMPARE(window.lMaxT->text(), "Максимальная температура 41 °C");
}

// The set-points dialog changes the limit of the cable grid's bands at once: a sensor at 35 °C is
// over a limit of 30 °C and under one of 40 °C.
void TestCableGridMain::setPointsRefreshTheBands() {
    Params.Hard = Topology({{0}});
    GridMain window;
    window.ApplyHardConfig();
    window.LogInAdmin();
    window.SiloBins().GetSiloBin(0).GetDevAt(0, 0).GetTIT(2)->AddValue(true, 35.0, 46369.5,
                                                                       ReadingRulesOf(Params));
    window.grDT->SetDrawingEnabled(true);
    // Sensor 3 of the six bands of block 1, cable 1, as the grid draws them.
    const auto band = [&window] {
        CableGridDelegate& painter = window.grDT->Painter();
        const int top = 1 + painter.TextHeight();
        QImage image(30, 42 + painter.TextHeight(), QImage::Format_RGB32);
        QPainter on(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        painter.paint(&on, option, window.grDT->Cables().index(0, 0));
        on.end();
        const QRgb pixel = image.pixel(10, top + 6 * 3 + 2);
        return TColor(qRed(pixel) | qGreen(pixel) << 8 | qBlue(pixel) << 16);
    };
    QCOMPARE(band(), Params.ColorMaxT);

    window.Script().dialogs = {[](QDialog& dialog) {
        auto& d = dynamic_cast<TfmSetMaxT&>(dialog);
        d.edMaxT->setValue(40);
        d.accept();
        return d.result();
    }};
    window.acMaxT->trigger();
    QCOMPARE(Params.Tmax, 40);
    QCOMPARE(band(), kBandNormal);
    QVERIFY(window.Script().unexpected.isEmpty());
}

// Editing in the window: a refused key sounds through the prompts (so no test hears it), a typed
// silo number is shown as typed while the editor stays open, and the administrator rule ends it.
void TestCableGridMain::editingFollowsTheAdministrator() {
    Params.Hard = Topology({{0}});
    GridMain window;
    window.ApplyHardConfig();
    window.LogInAdmin();
    window.acEdit->setChecked(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grDT->setFocus();
    QTest::keyClick(window.grDT, Qt::Key_A, {}, 'a');
    QCOMPARE(window.Script().beeps, 1);
    QVERIFY(!window.grDT->IsEditing());
    QTest::keyClick(window.grDT, Qt::Key_0, {}, '0'); // opens the editor with it
    QVERIFY(window.grDT->IsEditing());
    QLineEdit* editor = window.grDT->Painter().OpenEditor();
    QVERIFY(editor);
    QTest::keyClicks(editor, "07");
    QTest::keyClick(editor, Qt::Key_A, {}, 'a');
    QCOMPARE(window.Script().beeps, 2);
    QCOMPARE(editor->text(), "007");
    QCOMPARE(window.lDevName->text(), "СИЛОС: 007");

    // A user who is not an administrator logs in: the open editor closes, the check mark stays
    // and no key opens another.
    window.State().Users.push_back(std::make_unique<TUser>("Oper", "0oper"));
    window.State().CurrentUser = window.State().Users.back().get();
    window.updateCommandStates();
    QVERIFY(!window.grDT->IsEditing());
    QVERIFY(window.acEdit->isChecked());
    QTest::keyClick(window.grDT, Qt::Key_5, {}, '5');
    QVERIFY(!window.grDT->IsEditing());
}

// An error line shows the error list at the next idle turn, and the grid is laid out again in
// the smaller area; emptied, the list goes and the grid takes its area back.
void TestCableGridMain::errorListTakesItsRowFromTheGrid() {
    Params.Hard = Topology({{0, 1}});
    GridMain window;
    window.ApplyHardConfig();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    fixture::RunIdle();
    QVERIFY(window.lbErr->isHidden());
    const int gridHeight = window.grDT->height();
    const int rowHeight = window.grDT->rowHeight(0);

    window.ErrModel().Prepend(QStringLiteral("14.12.2026 10:00:00.000 : Ошибка"), 4);
    fixture::RunIdle();
    QVERIFY(!window.lbErr->isHidden());
    QCOMPARE(window.lbErr->height(), 118);
    QCOMPARE(window.grDT->height(), gridHeight - 118);
    // (H - 35) div 2 with H = height - 5: the row shrinks by half the list's height.
    QCOMPARE(window.grDT->rowHeight(0), rowHeight - 59);

    window.lbMsgDblClick(*window.lbErr);
    fixture::RunIdle();
    QVERIFY(window.lbErr->isHidden());
    QCOMPARE(window.grDT->rowHeight(0), rowHeight);
}

void TestCableGridMain::airLabelFollowsTheAirSensor_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("cable");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<bool>("shown");
    QTest::newRow("configured") << 0 << 0 << 0 << true;
    QTest::newRow("no block") << -1 << 0 << 0 << false;
    QTest::newRow("no cable") << 2 << -1 << 1 << false;
    QTest::newRow("no sensor") << 2 << 3 << -1 << false;
}

void TestCableGridMain::airLabelFollowsTheAirSensor() {
    QFETCH(int, block);
    QFETCH(int, cable);
    QFETCH(int, sensor);
    QFETCH(bool, shown);
    GridMain window;
    Params.Hard.AirBlock = block;
    Params.Hard.AirCable = cable;
    Params.Hard.AirSensor = sensor;
    fixture::RunIdle();
    QCOMPARE(!window.lbAirTemp->isHidden(), shown);
    Params.Hard.AirBlock = shown ? -1 : 0;
    Params.Hard.AirCable = shown ? cable : 0;
    Params.Hard.AirSensor = shown ? sensor : 0;
    fixture::RunIdle();
    QCOMPARE(!window.lbAirTemp->isHidden(), !shown);
}

QTEST_MAIN(TestCableGridMain)
#include "test_cable_grid_main.moc"
