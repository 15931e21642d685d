// A break reading through the whole program: the controller simulator answers U1 = U2, the real
// polling window polls the marked cable, and the main window's refresh shows "Х" in both grids
// and a chart whose temperature axis has a few dozen ticks at most.
#include "BreakReading.h"
#include "PostedLines.h"
#include "ui/chart/TempChart.h"
#include "ui/dialogs/ColorButton.h"
#include "ui/grids/SensorGridDelegate.h"
#include "ui/grids/SensorGridView.h"
#include "ui/models/CableGridModel.h"
#include "ui/models/SensorGridModel.h"

#include <QAction>
#include <QLineSeries>
#include <QValueAxis>
#include <QtTest>

#include <cmath>

namespace {

class BreakMain : public ScriptedMain {
public:
    using TfmMain::ApplyHardConfig;
};

} // namespace

class TestBreakReading : public QObject {
    Q_OBJECT
private slots:
    void init();
    void pollShowsTheBreak();
};

void TestBreakReading::init() {
    fixture::ClearProgramFolder();
    BreakReading::UseSettings();
}

void TestBreakReading::pollShowsTheBreak() {
    BreakMain window;
    window.ApplyHardConfig();
    BreakReading line(window);
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    line.ShowSmallRange();
    QValueAxis& axis = *window.Chart->ValueAxis();
    QCOMPARE(axis.tickInterval(), 1.0);

    // Every state the temperature axis passes through during the refresh.
    double mostTicks = 0.0;
    const auto watch = [&] {
        const double ticks = (axis.max() - axis.min()) / axis.tickInterval() + 1.0;
        mostTicks = std::max(mostTicks, std::isfinite(ticks) ? ticks : 1e300);
    };
    QObject::connect(&axis, &QValueAxis::rangeChanged, &window, watch);
    QObject::connect(&axis, &QValueAxis::tickIntervalChanged, &window, watch);

    window.acReadyUpdate();
    QVERIFY(window.acFullExchg->isEnabled());
    PostedLines posted;
    line.Poll();

    QVERIFY(window.Script().dialogs.empty()); // the polling window ran
    QVERIFY2(posted.OfKind(4).empty(), posted.OfKind(4).empty() ? "" : posted.OfKind(4)[0].c_str());
    QVERIFY(line.sim.RequestCount() > 0);
    const TTIT& sensor = *line.Cable().GetTIT(0);
    QCOMPARE(sensor.ArchCount(), 3);
    QCOMPARE(sensor.Value(), BreakReading::kBreakValue);
    // Sensor 1 sits in the lowest row of the sensor grid.
    const SensorGridModel& sensors = window.grTIT->Sensors();
    QCOMPARE(sensors.Dev(), &line.Cable());
    // The text the sensor grid writes for each of its rows, on the break's colour. (The window's
    // start-up, which would open its drawing, is not run here.)
    window.grTIT->Painter().SetDrawGate([] { return true; });
    const QImage grid = window.grTIT->grab().toImage();
    for (int row = 0; row < BreakReading::kSensors; ++row) {
        QCOMPARE(QString::fromStdString(sensors.SensorAt(row)->ValueText(ReadingRulesOf(Params))),
                 QStringLiteral("Х"));
        const QRect cell = window.grTIT->visualRect(sensors.index(row, 1))
                               .translated(window.grTIT->viewport()->pos());
        QCOMPARE(grid.pixelColor(cell.topLeft() + QPoint(3, 3)), ToQColor(Params.ColorX));
    }
    QVERIFY(window.Modified());

    QVERIFY2(mostTicks <= 50.0, qPrintable(QString::number(mostTicks)));
    QCOMPARE(axis.min(), 15.0);
    QCOMPARE(axis.max(), BreakReading::kBreakValue);
    QVERIFY(axis.tickInterval() >= 1000.0);
    QCOMPARE(window.Chart->Series(1)->count(), 3);
    QVERIFY(window.Script().unexpected.isEmpty());
}

QTEST_MAIN(TestBreakReading)
#include "test_break_reading.moc"
