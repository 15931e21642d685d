// The history chart: the data of one cable, the axes, the point marks, the cursor line, the page
// commands and printing.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/TreeFixture.h"

#include "model/base/DateTime.h"
#include "model/base/FormatSettings.h"
#include "model/tree/TSiloBin.h"
#include "ui/FMain.h"
#include "ui/chart/ChartData.h"
#include "ui/chart/TempChart.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QPdfWriter>
#include <QPrinter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Builds archive points from the values in order, one day apart from 1 Dec 2026 10:00:
// Points({5.0, 25.0}) gives 5.0 on the 1st and 25.0 on the 2nd. An empty list gives an empty
// vector, which unusualFills uses as the starting point for its own times.
std::vector<ArchPoint> Points(std::initializer_list<double> values) {
    std::vector<ArchPoint> points;
    TDateTime time = EncodeDateTime(2026, 12, 1, 10, 0, 0, 0);
    for (double value : values) {
        points.push_back({value, time});
        time += 1.0;
    }
    return points;
}

// All six lines get the same width, colour, marks flag and shape; callers change single entries
// afterwards, as marks and unusualFills do.
std::array<SeriesParam, 6> Styles(int width, bool marks, int shape) {
    std::array<SeriesParam, 6> lines{};
    for (SeriesParam& line : lines)
        line = {width, 0x00FF00, marks, shape};
    return lines;
}

// The window with its chart hook callable, as start-up and the chart-line dialog call it.
struct ChartMain : ScriptedMain {
    using TfmMain::ApplyChartSettings;
};

} // namespace

// The slots share one silo body, m_bin, so history loaded by one slot is still there for later
// ones. fill loads device (2, 11), which pageCommandsAndPrint charts again;
// noDataPointOnAutomaticAxis uses (1, 0) and axes uses (1, 1), while (0, 0) and (0, 1) stay empty.
class TestChart : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fill();
    void emptyCable();
    void noDataPointOnAutomaticAxis();
    void thinning_data();
    void thinning();
    void manyPointsThinToThePlotWidth();
    void axes_data();
    void axes();
    void unusualFills_data();
    void unusualFills();
    void invertedRangeIsLogged();
    void marks();
    void markShapes();
    void cursor_data();
    void cursor();
    void cursorOnChart();
    void pageCommandsAndPrint();
    void printFillsThePage();
    void timeLabelsFitANarrowPlot();

private:
    // Created once in initTestCase. GetDevAt(2, 11) is the furthest device the slots reach; its
    // chart title reads 3:12, so the title counts from one.
    std::unique_ptr<TSiloBin> m_bin;
};

// Params is global. invertedRangeIsLogged changes it and calls SetDefaults again before it
// returns, so later slots see the same defaults as this one.
void TestChart::initTestCase() {
    Params.SetDefaults();
    m_bin = std::make_unique<TSiloBin>(1, TreeShape({{0, 1, 2}}, 12, 6));
}

// Sensor i gets the values 10+i, 11+i and 12+i. Only the first four series are shown, so the
// automatic axis runs from 10 (sensor 0's lowest) to 15 (sensor 3's highest). Sensors 4 and 5
// reach 17 but do not widen it.
void TestChart::fill() {
    TDev& dev = m_bin->GetDevAt(2, 11);
    for (int i = 0; i < 6; ++i)
        dev.GetTIT(i)->LoadArch(Points({10.0 + i, 11.0 + i, 12.0 + i}), DefaultRules());

    // The second argument is how many lines are visible: series 5 and 6 exist but are hidden,
    // although their sensors hold data.
    const ChartData data = ChartDataOf(dev, 4);
    QCOMPARE(data.Title, QStringLiteral("Температура термоподвески 3:12"));
    TempChart chart;
    chart.Fill(data);
    QCOMPARE(chart.Chart()->title(), data.Title);
    for (int k = 1; k <= 6; ++k) {
        QLineSeries* series = chart.Series(k);
        QCOMPARE(series->name(), QStringLiteral("№%1").arg(k));
        QCOMPARE(series->isVisible(), k <= 4);
        if (k <= 4) {
            QCOMPARE(series->count(), 3);
            QCOMPARE(series->at(0).y(), 10.0 + (k - 1)); // position k is sensor index k - 1
        }
    }
    // "№1" is drawn last, so it lies on top; the legend still lists it first.
    QCOMPARE(chart.Chart()->series().last()->name(), QStringLiteral("№1"));
    // The series list ends with №1 so that it is painted last; reversed legend markers put it back
    // at the top of the legend.
    QVERIFY(chart.Chart()->legend()->reverseMarkers());
    QCOMPARE(chart.ValueAxis()->min(), 10.0);
    QCOMPARE(chart.ValueAxis()->max(), 15.0);
    // Times come back through the axis unit unchanged.
    const TDateTime first = EncodeDateTime(2026, 12, 1, 10, 0, 0, 0);
    // The x value of a point is an axis unit; converting it back must give exactly the TDateTime
    // that was loaded, with no rounding.
    QCOMPARE(AxisToDateTime(chart.Series(1)->at(0).x()), first);
    QCOMPARE(chart.TimeAxis()->min(), QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
}

// Device (0, 0) never gets history. All six lines are visible and empty, yet both axes still need
// a range whose minimum is below its maximum.
void TestChart::emptyCable() {
    TDev& dev = m_bin->GetDevAt(0, 0);
    const ChartData data = ChartDataOf(dev, 6);
    TempChart chart;
    chart.Fill(data);
    for (int k = 1; k <= 6; ++k) {
        QVERIFY(chart.Series(k)->isVisible());
        QCOMPARE(chart.Series(k)->count(), 0);
    }
    // A finite, non-empty range, so the cursor still maps.
    QVERIFY(chart.ValueAxis()->min() < chart.ValueAxis()->max());
    QVERIFY(chart.TimeAxis()->min() < chart.TimeAxis()->max());
}

// The no-data value is kept as an ordinary point, so it pulls the automatic axis down to itself. A
// tick step of at least one degree limits how many ticks that wide range produces.
void TestChart::noDataPointOnAutomaticAxis() {
    TDev& dev = m_bin->GetDevAt(1, 0);
    dev.GetTIT(0)->LoadArch(Points({20.0, kNoData, 21.0}), DefaultRules());
    TempChart chart;
    // A minimum and maximum of 0 and 0 select the automatic value axis, as the last check in axes
    // confirms.
    chart.ApplySettings(0, 0, Styles(1, false, 0));
    chart.Fill(ChartDataOf(dev, 6));
    QCOMPARE(chart.Series(1)->at(1).y(), kNoData);
    QCOMPARE(chart.ValueAxis()->min(), kNoData);
    QCOMPARE(chart.ValueAxis()->max(), 21.0);
    QVERIFY(chart.ValueAxis()->tickInterval() >= 1.0);
}

// Points (x, y) with x = 0, 1, 2, ... over the times 0..xMax.
void TestChart::thinning_data() {
    // Each row feeds points whose x is their index and lists the indices ThinToColumns must keep.
    // A column holding at most four points keeps them all. A fuller column keeps its first,
    // highest, lowest and last points in their original order.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("xMax");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("kept"); // indices of the points kept

    QTest::newRow("at most four a column: whole") << QList<double>{1, 2, 3, 4, 5, 6, 7, 8} << 100.0
                                                  << 2 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // Ten values in one column: first index 0 (5), highest index 2 (9), lowest index 3 (1), last
    // index 9 (5). That gives {0, 2, 3, 9}.
    QTest::newRow("one column: first, highest, lowest, last in order")
        << QList<double>{5, 3, 9, 1, 7, 6, 2, 8, 4, 5} << 100.0 << 1 << QList<int>{0, 2, 3, 9};
    // In the flat run of 20s, the -999 point is the column's lowest, so it survives between the
    // first and the last point.
    QTest::newRow("no data point stays")
        << QList<double>{20, 20, 20, -999, 20, 20, 20} << 100.0 << 1 << QList<int>{0, 3, 6};
    // When the first point is also the lowest and the last also the highest, only two points
    // remain, because a point is not kept twice.
    QTest::newRow("first is the lowest, last the highest")
        << QList<double>{1, 5, 3, 4, 2, 9} << 100.0 << 1 << QList<int>{0, 5};
    // Times 0..4 and 5..9 fall into two columns: each keeps its own ends.
    QTest::newRow("two columns") << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << 10.0 << 2
                                 << QList<int>{0, 4, 5, 9};
}

void TestChart::thinning() {
    QFETCH(QList<double>, values);
    QFETCH(double, xMax);
    QFETCH(int, columns);
    QFETCH(QList<int>, kept);
    QList<QPointF> points;
    for (qsizetype i = 0; i < values.size(); ++i)
        points.append(QPointF(double(i), values[i]));
    QList<QPointF> expected;
    for (int i : kept)
        expected.append(points[i]);
    // The result must match the expected list exactly, in order, with no repeated points.
    QCOMPARE(ThinToColumns(points, 0.0, xMax, columns), expected);
}

// A long history on a plot some hundred pixels wide: at most four points a pixel column reach
// the line, its extremes among them; a wider plot takes more.
void TestChart::manyPointsThinToThePlotWidth() {
    // 10,000 hourly readings (i/24 days) cycle through 15 to 21, with a no-data reading at index
    // 5000. The chart is shown before Fill so that the plot area has a real pixel width to thin
    // against.
    TSiloBin bin(1, TreeShape({{0}}, 1, 1));
    TDev& dev = bin.GetDev(0);
    std::vector<ArchPoint> arch;
    const TDateTime start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
    for (int i = 0; i < 10000; ++i)
        arch.push_back({i == 5000 ? kNoData : 15.0 + (i % 7), start + i / 24.0});
    dev.GetTIT(0)->LoadArch(std::move(arch), DefaultRules());
    TempChart chart;
    chart.resize(500, 400);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.Fill(ChartDataOf(dev, 1));
    const int narrow = int(chart.Series(1)->count());
    // The plot width is rounded up, so a fractional last column still allows its four points.
    const int width = int(std::ceil(chart.Chart()->plotArea().width()));
    QVERIFY2(narrow > 0 && narrow <= 4 * width, qPrintable(QString::number(narrow)));
    const QList<QPointF> shown = chart.Series(1)->points();
    // Thinning must not drop the no-data point: as a column's lowest point it is kept, and it
    // still sets the axis minimum.
    QVERIFY(std::any_of(shown.begin(), shown.end(), [](QPointF p) { return p.y() == kNoData; }));
    QCOMPARE(chart.ValueAxis()->min(), kNoData);

    chart.resize(1000, 400);
    QCoreApplication::processEvents(); // the chart's layout runs from the event queue
    // Doubling the window's width must let more points through, so the series is thinned again
    // when the layout changes and not only in Fill.
    QVERIFY(chart.Series(1)->count() > narrow);
}

// Each row applies a first range and then a second one to a line whose points are 5 and 25. The
// pair 0, 0 means automatic, which returns to the data's own 5..25.
void TestChart::axes_data() {
    QTest::addColumn<double>("fromMin");
    QTest::addColumn<double>("fromMax");
    QTest::addColumn<double>("toMin");
    QTest::addColumn<double>("toMax");
    QTest::addColumn<double>("expectMin");
    QTest::addColumn<double>("expectMax");
    // From an automatic axis (points 5..25).
    QTest::newRow("automatic") << 0.0 << 0.0 << 0.0 << 0.0 << 5.0 << 25.0;
    QTest::newRow("automatic to -10..40") << 0.0 << 0.0 << -10.0 << 40.0 << -10.0 << 40.0;
    QTest::newRow("50..60 to -10..40") << 50.0 << 60.0 << -10.0 << 40.0 << -10.0 << 40.0;
    QTest::newRow("-10..40 to 50..60") << -10.0 << 40.0 << 50.0 << 60.0 << 50.0 << 60.0;
    QTest::newRow("50..60 to automatic") << 50.0 << 60.0 << 0.0 << 0.0 << 5.0 << 25.0;
}

void TestChart::axes() {
    QFETCH(double, fromMin);
    QFETCH(double, fromMax);
    QFETCH(double, toMin);
    QFETCH(double, toMax);
    QFETCH(double, expectMin);
    QFETCH(double, expectMax);
    TDev& dev = m_bin->GetDevAt(1, 1);
    dev.GetTIT(0)->LoadArch(Points({5.0, 25.0}), DefaultRules());
    TempChart chart;
    chart.Fill(ChartDataOf(dev, 1));
    // Both ranges must be accepted, which ApplySettings reports by returning an empty string.
    QCOMPARE(chart.ApplySettings(fromMin, fromMax, Styles(1, false, 0)), std::string());
    QCOMPARE(chart.ApplySettings(toMin, toMax, Styles(1, false, 0)), std::string());
    QCOMPARE(chart.ValueAxis()->min(), expectMin);
    QCOMPARE(chart.ValueAxis()->max(), expectMax);
    // The chart reports the automatic axis exactly when the last range applied was 0, 0.
    QCOMPARE(chart.AutomaticValueAxis(), toMin == 0.0 && toMax == 0.0);
}

// What a damaged file or a break reading can put before the chart. `before` is a fill that comes
// first (it leaves the axis with its step of 1 degree); `times` default to one point a day. Every
// state the temperature axis passes through is watched: a range that is not finite removes every
// label, and a range of 65,000 degrees with a step left at 1 makes 65,000 tick items and holds
// the window for minutes.
void TestChart::unusualFills_data() {
    // drawn counts what must remain of line №1. Values that are not finite and times that are not
    // finite or lie beyond year 9999 are dropped. The break value 64535, ±1e308 and the years 1
    // and 9999 are kept.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TDateTime day = EncodeDateTime(2026, 12, 1, 10, 0, 0, 0);
    QTest::addColumn<QList<double>>("before");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<double>("axisMin"); // both 0: automatic
    QTest::addColumn<double>("axisMax");
    QTest::addColumn<int>("drawn"); // points of line "№1"

    QTest::newRow("break value after a small range")
        << QList<double>{15, 16} << QList<double>{19, 64535} << QList<double>{} << 0.0 << 0.0 << 2;
    QTest::newRow("+Inf") << QList<double>{} << QList<double>{15, inf, 16} << QList<double>{} << 0.0
                          << 0.0 << 2;
    QTest::newRow("-Inf") << QList<double>{} << QList<double>{15, -inf, 16} << QList<double>{}
                          << 0.0 << 0.0 << 2;
    QTest::newRow("NaN") << QList<double>{} << QList<double>{15, nan, 16} << QList<double>{} << 0.0
                         << 0.0 << 2;
    QTest::newRow("±1e308") << QList<double>{} << QList<double>{1e308, -1e308} << QList<double>{}
                            << 0.0 << 0.0 << 2;
    QTest::newRow("manual -1e6..1e6 after a small range")
        << QList<double>{15, 16} << QList<double>{15, 16} << QList<double>{} << -1e6 << 1e6 << 2;
    QTest::newRow("manual -10..40, values ±1e308")
        << QList<double>{15, 16} << QList<double>{1e308, 20, -1e308} << QList<double>{} << -10.0
        << 40.0 << 3;
    QTest::newRow("manual axis from a damaged file: -1e300..1e300")
        << QList<double>{15, 16} << QList<double>{15, 16} << QList<double>{} << -1e300 << 1e300
        << 2;
    QTest::newRow("years 1 and 9999")
        << QList<double>{} << QList<double>{15, 16}
        << QList<double>{EncodeDate(1, 1, 1) + 0.5, EncodeDate(9999, 12, 31) + 0.5} << 0.0 << 0.0
        << 2;
    QTest::newRow("time not a number, not finite, beyond year 9999")
        << QList<double>{} << QList<double>{15, 16, 17, 18, 19}
        << QList<double>{day, nan, inf, 1e300, day + 1} << 0.0 << 0.0 << 2;
}

void TestChart::unusualFills() {
    QFETCH(QList<double>, before);
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, times);
    QFETCH(double, axisMin);
    QFETCH(double, axisMax);
    QFETCH(int, drawn);
    // Times default to one day per index from 1 Dec 2026 10:00. When a row gives times, it gives
    // one for each value.
    const auto points = [&](const QList<double>& ys, const QList<double>& ts) {
        std::vector<ArchPoint> arch = Points({});
        for (qsizetype i = 0; i < ys.size(); ++i)
            arch.push_back({ys[i], ts.isEmpty()
                                       ? EncodeDateTime(2026, 12, 1, 10, 0, 0, 0) + double(i)
                                       : ts[i]});
        return arch;
    };
    TSiloBin bin(1, TreeShape({{0}}, 1, 1));
    TDev& dev = bin.GetDev(0);
    TempChart chart;
    chart.resize(700, 500);
    chart.show();
    // The chart is shown so that its layout, tick placement and the grab at the end use real
    // widget geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    std::array<SeriesParam, 6> styles = Styles(2, false, 0);
    styles[0].Color = 0x0000FF; // red
    chart.ApplySettings(0, 0, styles);
    if (!before.isEmpty()) {
        dev.GetTIT(0)->LoadArch(points(before, {}), DefaultRules());
        chart.Fill(ChartDataOf(dev, 1));
        // This fill leaves a tick step of one degree. The row's fill must then replace that step
        // before the range grows, or the huge span would briefly hold tens of thousands of ticks.
        QCOMPARE(chart.ValueAxis()->tickInterval(), 1.0);
    }

    // Every state of the axis, as the chart lays out its ticks for it.
    QValueAxis& axis = *chart.ValueAxis();
    double mostTicks = 0.0;
    // Called on every range or step change. It records the tick count that state would lay out:
    // span divided by step, plus one. A range of 10..15 with step 1 gives 6. A count that is not
    // finite counts as 1e300, so the check below fails on it.
    const auto watch = [&] {
        const double span = axis.max() - axis.min();
        const double ticks = axis.tickInterval() > 0.0 ? span / axis.tickInterval() + 1.0 : 0.0;
        mostTicks = std::max(mostTicks, std::isfinite(ticks) ? ticks : 1e300);
    };
    // The chart is the connection's context, so the watchers are disconnected when the chart is
    // destroyed.
    QObject::connect(&axis, &QValueAxis::rangeChanged, &chart, watch);
    QObject::connect(&axis, &QValueAxis::tickIntervalChanged, &chart, watch);
    dev.GetTIT(0)->LoadArch(points(values, times), DefaultRules());
    chart.Fill(ChartDataOf(dev, 1));
    if (axisMin != 0.0 || axisMax != 0.0)
        QCOMPARE(chart.ApplySettings(axisMin, axisMax, styles), std::string());
    // The chart's deferred layout runs here, and any axis changes it makes also pass through
    // watch.
    QCoreApplication::processEvents();

    QVERIFY2(mostTicks <= 50.0, qPrintable(QString::number(mostTicks)));
    QVERIFY(std::isfinite(axis.min()) && std::isfinite(axis.max()) && axis.min() < axis.max());
    // The final axis must also show between 2 and 50 ticks.
    const double ticks = (axis.max() - axis.min()) / axis.tickInterval() + 1.0;
    QVERIFY2(ticks >= 2.0 && ticks <= 50.0, qPrintable(QString::number(ticks)));
    QVERIFY(chart.TimeAxis()->min() < chart.TimeAxis()->max());
    const QList<QPointF> shown = chart.Series(1)->points();
    QCOMPARE(int(shown.size()), drawn);
    for (const QPointF& p : shown)
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));

    // The line is drawn.
    const QImage image = chart.grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
}

// An inverted range from a hand-edited file: one error line naming both values, the axis
// automatic, the line styles applied all the same, nothing raised.
void TestChart::invertedRangeIsLogged() {
    // Through the window's hook, Params.AxisMin above AxisMax must post exactly one kind-4 line
    // naming both bounds. The axis falls back to automatic, and the width-3 style with marks still
    // reaches line №1.
    PostedLines posted;
    ChartMain window;
    Params.AxisMin = 40;
    Params.AxisMax = -10;
    Params.Lines = Styles(3, true, 1);
    window.ApplyChartSettings();
    const auto errors = posted.OfKind(4);
    QCOMPARE(int(errors.size()), 1);
    QVERIFY(QString::fromStdString(errors[0]).contains(QStringLiteral("40")));
    QVERIFY(QString::fromStdString(errors[0]).contains(QStringLiteral("-10")));
    QVERIFY(window.Chart->AutomaticValueAxis());
    QCOMPARE(window.Chart->Series(1)->pen().width(), 3);
    // The marker size is the line width plus two: width 3 gives 5, as width 1 gives 3 in marks.
    QCOMPARE(window.Chart->Series(1)->markerSize(), 5.0);
    // Params is global; restoring the defaults keeps this slot's range and styles out of the slots
    // that follow.
    Params.SetDefaults();
}

// The marks are drawn as light-marker images whose side is the line width plus two. The built-in
// point drawing stays off even though ShowPoints is set.
void TestChart::marks() {
    TempChart chart;
    std::array<SeriesParam, 6> lines = Styles(1, true, 0);
    lines[1].LineWidth = 3;
    chart.ApplySettings(0, 0, lines);
    QCOMPARE(chart.Series(1)->markerSize(), 3.0);
    QCOMPARE(chart.Series(1)->lightMarker().size(), QSize(3, 3));
    QCOMPARE(chart.Series(2)->markerSize(), 5.0);
    QCOMPARE(chart.Series(2)->lightMarker().size(), QSize(5, 5));
    QVERIFY(!chart.Series(1)->pointsVisible());

    // A shape of -1, or ShowPoints off, leaves the series with a null light marker. Render must
    // still draw the chart without one.
    lines[0].PointStyle = -1; // no shape chosen
    lines[1].ShowPoints = false;
    chart.ApplySettings(0, 0, lines);
    QVERIFY(chart.Series(1)->lightMarker().isNull());
    QVERIFY(chart.Series(2)->lightMarker().isNull());
    QImage image(200, 150, QImage::Format_ARGB32);
    QPainter painter(&image);
    chart.Render(painter, image.rect()); // draws without a mark
}

// Shapes 0 to 6 must give seven images that differ byte for byte. Shapes -1 and 7 lie outside that
// range and give null images.
void TestChart::markShapes() {
    std::set<QByteArray> shapes;
    for (int shape = 0; shape <= 6; ++shape) {
        const QImage image = MarkImage(shape, 9, Qt::black);
        QVERIFY(!image.isNull());
        shapes.insert(
            QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(int(shapes.size()), 7);
    QVERIFY(MarkImage(-1, 9, Qt::black).isNull());
    QVERIFY(MarkImage(7, 9, Qt::black).isNull());
}

// The expected texts use a comma decimal separator and no leading zero on the hour. The value is
// right-aligned in a fixed width, and a midnight time shows the date alone. With 5 decimals the
// first row still expects one digit, while 0 rounds 21.5 to 22.
void TestChart::cursor_data() {
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    const double at = EncodeDateTime(2026, 12, 13, 8, 5, 3, 0);
    QTest::newRow("half degrees") << at << 21.5 << 5
                                  << QStringLiteral(
                                         "время: 13.12.2026 8:05:03; значение:  21,5°C ");
    QTest::newRow("no decimals") << at << 21.5 << 0
                                 << QStringLiteral("время: 13.12.2026 8:05:03; значение:    22°C ");
    QTest::newRow("three decimals")
        << at << -3.25 << 3 << QStringLiteral("время: 13.12.2026 8:05:03; значение: -3,250°C ");
    QTest::newRow("midnight") << EncodeDate(2026, 12, 13) << 7.0 << 1
                              << QStringLiteral("время: 13.12.2026; значение:   7,0°C ");
}

void TestChart::cursor() {
    QFETCH(double, time);
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(CursorText(time, value, decimals)), expected);
}

// Before any fill, the label shows its outside-the-plot text. After an empty fill, a mouse
// position outside the plot area still maps through the widened axes to a time. No infinity, NaN
// or 1899 date may appear in the label.
void TestChart::cursorOnChart() {
    TDev& dev = m_bin->GetDevAt(0, 1);
    TempChart chart;
    chart.resize(800, 500);
    QCOMPARE(chart.CursorLabel()->text(), QStringLiteral("(вне графика)"));
    chart.show();
    chart.Fill(ChartDataOf(dev, 6)); // no points: the widened axes still map
    chart.MouseMoveAt(QPoint(5, 5)); // outside the plot area
    const QString text = chart.CursorLabel()->text();
    QVERIFY2(text.startsWith(QStringLiteral("время: ")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("INF"), Qt::CaseInsensitive) &&
                 !text.contains(QStringLiteral("NAN"), Qt::CaseInsensitive) &&
                 !text.contains(QStringLiteral("1899")),
             qPrintable(text));
}

// Printing the graph is enabled only while the graph page is current. The FillChart title relies
// on the history and device chosen in fill.
void TestChart::pageCommandsAndPrint() {
    ScriptedMain window;
    QVERIFY(!window.acPrintGraph->isEnabled());
    window.acGraphView->trigger();
    QCOMPARE(window.pcMain->currentWidget(), window.tsGraph);
    QVERIFY(window.acPrintGraph->isEnabled());
    window.FillChart(&m_bin->GetDevAt(2, 11));
    QCOMPARE(window.Chart->Chart()->title(), QStringLiteral("Температура термоподвески 3:12"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    {
        // The printer lives in its own block so that its destructor finishes writing the PDF
        // before the file is read.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        window.PrintChart(printer);
    }
    QFile pdf(path);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // The page-object marker is counted with each of the three possible following characters, so
    // the check demands exactly one page. More than 2000 bytes means the page has drawn content.
    QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") +
                 bytes.count("/Type /Page "),
             1);
    QVERIFY(bytes.size() > 2000);

    window.acMainView->trigger();
    QVERIFY(!window.acPrintGraph->isEnabled());
}

// A page far wider than the window: the chart takes the page's proportions and covers it to the
// right edge, and the window's chart keeps its size.
void TestChart::printFillsThePage() {
    // The window's chart is 500 by 500, while the page is 1500 by 600 and starts black. Any black
    // left after Render shows an area the chart did not cover.
    TempChart chart;
    chart.resize(500, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.Fill(ChartDataOf(m_bin->GetDevAt(0, 0), 6));
    const QSizeF shown = chart.Chart()->size();

    QImage page(1500, 600, QImage::Format_RGB32);
    page.fill(Qt::black);
    {
        QPainter painter(&page);
        chart.Render(painter, page.rect());
    }
    // Both sampled points fall outside the plot area but inside the chart, so they show its white
    // background.
    QCOMPARE(page.pixelColor(1470, 300), QColor(Qt::white)); // right of the plot
    QCOMPARE(page.pixelColor(750, 575), QColor(Qt::white));  // under the time labels
    // Rendering to the page must give the chart back its window size afterwards.
    QCOMPARE(chart.Chart()->size(), shown);
}

// Every date-time label keeps its full text: a narrow plot gets fewer of them, each at least as
// far from the next as the label is wide.
void TestChart::timeLabelsFitANarrowPlot() {
    TempChart chart;
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.Fill(ChartDataOf(m_bin->GetDevAt(0, 0), 6));
    const QFontMetrics metrics(chart.TimeAxis()->labelsFont());
    // This sample label's width stands for every date-time label's width in the spacing check.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("28.12.2026 18:00"));
    for (int width : {1200, 700, 420, 250}) {
        chart.resize(width, 400);
        // Posted events are delivered so that the chart takes the new width before it is measured.
        QCoreApplication::sendPostedEvents();
        QVERIFY(std::abs(chart.Chart()->size().width() - width) < 10);
        const double plot = chart.Chart()->plotArea().width();
        const int ticks = chart.TimeAxis()->tickCount();
        // A plot too narrow for the spacing is allowed just its two end ticks. At 1200 pixels the
        // full kTimeTicks fit.
        QVERIFY2(ticks == 2 || plot / (ticks - 1) >= labelWidth,
                 qPrintable(QStringLiteral("%1 ticks on %2 px").arg(ticks).arg(plot)));
        if (width == 1200)
            QCOMPARE(ticks, TempChart::kTimeTicks);
    }
}

QTEST_MAIN(TestChart)
#include "test_chart.moc"
