// The main window's silo-body selection: applying a hardware configuration to the slider, the
// labels and the cable grid, and what a rebuilt tree leaves to the views.
#include "UiFixture.h"
#include "model/Parameters.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/models/CableGridModel.h"

#include <QLabel>
#include <QtTest>

namespace {

// The main window without its start-up: the grid's part runs as it is.
class GridMain : public TfmMain {
public:
    GridMain() : TfmMain({QStringLiteral("kelvo")}, std::make_unique<ScriptedPrompts>()) {}
    using TfmMain::ApplyHardConfig;
};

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

QTEST_MAIN(TestCableGridMain)
#include "test_cable_grid_main.moc"
