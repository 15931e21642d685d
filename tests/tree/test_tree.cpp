// Silo bodies, cables and sensors: the layout, the sensor's state and its readings.
#include "TreeTestSupport.h"

#include "model/Parameters.h"
#include "model/base/KelvoError.h"
#include "model/tree/ModelLock.h"
#include "model/tree/SiloBinTree.h"
#include "model/tree/TSiloBin.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

// Tests the silo tree model, in which a silo body (TSiloBin) builds its cables (TDev) from a
// HardConfig, each cable owns its sensors (TTIT), and a SiloBinTree holds the bodies numbered from
// 1. The tests check the layout and each object's back-reference to its owner, range errors on bad
// indices, rebuilding from a new shape, a new sensor's defaults, validity and Tmax rules, and how
// an 8-byte payload becomes a calibrated temperature plus one data log line. They also check that
// a refused reading leaves the sensor untouched and how model lock guards nest. Every test starts
// from fresh rules set in init, so a change to Tmax, Resistor or the procedure stays within one
// row.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// The same eight bytes as the first measurement row, used where only the stored time matters.
const DynByteArray kPayload10203040{0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28, 0x00};

// Converts the model's std::string messages so that QCOMPARE prints both sides readably on
// failure.
QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

class TestTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void layout();
    void missingSiloBody();
    void treeRoot();
    void newSensor();
    void validity_data();
    void validity();
    void overTmax_data();
    void overTmax();
    void measurement_data();
    void measurement();
    void measurementTimeZeroTakesNow();
    void refusedReadingsChangeNothing_data();
    void refusedReadingsChangeNothing();
    void addValue();
    void guardsNest();

private:
    // Two silo bodies: the first has blocks 3 and 7, two cables each and three sensors per cable;
    // the second has two cables, the second of them on block 9.
    const HardConfig m_hard = SmallShape();
    // Copied afresh from DefaultRules before every test function and data row, because some tests
    // change fields of it.
    ReadingRules m_rules;
};

void TestTree::init() {
    m_rules = DefaultRules();
}

void TestTree::layout() {
    // Cables are stored block by block and, within a block, cable by cable, which is what the
    // table below expects.
    TSiloBin bin(1, m_hard);
    QCOMPARE(bin.No(), 1);
    QCOMPARE(bin.DevCount(), 4);
    // Outer: the blocks in list order; inner: the cables of each block.
    const int expected[4][2] = {{3, 0}, {3, 1}, {7, 0}, {7, 1}};
    for (int i = 0; i < 4; ++i) {
        TDev& dev = bin.GetDev(i);
        QCOMPARE(dev.Block(), expected[i][0]);
        QCOMPARE(dev.Cable(), expected[i][1]);
        QCOMPARE(&dev.Owner(), &bin);
        QCOMPARE(dev.TITCount(), 3);
        for (int s = 0; s < 3; ++s) {
            QCOMPARE(dev.GetTIT(s)->Index(), s);
            QCOMPARE(&dev.GetTIT(s)->Owner(), &dev);
        }
        // A sensor index past the end gives nullptr, while a bad cable index throws ERangeError.
        QVERIFY(dev.GetTIT(3) == nullptr);
    }
    // GetDevAt takes the block's position in the list, not its number: position 1 is block 7,
    // whose cables are at indices 2 and 3.
    QCOMPARE(&bin.GetDevAt(1, 0), &bin.GetDev(2));
    QCOMPARE(&bin.GetDevAt(1, 1), &bin.GetDev(3));
    try {
        bin.GetDev(4);
        QFAIL("no error for index 4");
    } catch (const ERangeError& e) {
        // The message carries the offending index.
        QCOMPARE(Text(e.Message()), QString("List index out of bounds (4)"));
    }
    QVERIFY_THROWS_EXCEPTION(ERangeError, bin.GetDev(-1));

    TSiloBin second(2, m_hard);
    QCOMPARE(second.No(), 2);
    QCOMPARE(second.DevCount(), 2);
    QCOMPARE(second.GetDev(1).Block(), 9);
}

void TestTree::missingSiloBody() {
    // Silo numbers start at 1, so 3 is past the two bodies in the shape and 0 is below the first.
    QVERIFY_THROWS_EXCEPTION(ERangeError, TSiloBin(3, m_hard));
    QVERIFY_THROWS_EXCEPTION(ERangeError, TSiloBin(0, m_hard));
}

void TestTree::treeRoot() {
    SiloBinTree tree(m_hard);
    QCOMPARE(tree.Count(), 2);
    QCOMPARE(tree.Bins().size(), std::size_t(2));
    int no = 0;
    // Iteration follows GetSiloBin order, and the numbers run 1, 2 with no gaps.
    for (TSiloBin* bin : tree) {
        QCOMPARE(bin, &tree.GetSiloBin(no));
        QCOMPARE(bin->No(), ++no);
    }
    QCOMPARE(tree.GetSiloBin(0).DevCount(), 4);
    QCOMPARE(tree.GetSiloBin(1).GetDev(1).Block(), 9);
    QVERIFY_THROWS_EXCEPTION(ERangeError, tree.GetSiloBin(2));
    QVERIFY_THROWS_EXCEPTION(ERangeError, tree.GetSiloBin(-1));

    // Built anew from another topology: new silo bodies, cables and sensors throughout.
    tree.GetSiloBin(0).GetDev(0).GetTIT(0)->SetCalibration(1.0, 2.0, 3.0);
    // Three bodies; the third, with blocks 4 and 5, gets two cables, and each cable gets two
    // sensors.
    tree.Rebuild(TreeShape({{1}, {2}, {4, 5}}, 1, 2));
    QCOMPARE(tree.Count(), 3);
    QCOMPARE(tree.Hard().SiloBinCount(), 3);
    QCOMPARE(tree.Bins()[2]->No(), 3);
    QCOMPARE(tree.GetSiloBin(2).DevCount(), 2);
    QCOMPARE(tree.GetSiloBin(0).GetDev(0).TITCount(), 2);
    QCOMPARE(tree.GetSiloBin(0).GetDev(0).GetTIT(0)->R0(), 0.0);

    // An empty configuration leaves no bodies, and begin equals end; a default-built tree is empty
    // too.
    tree.Rebuild(HardConfig());
    QCOMPARE(tree.Count(), 0);
    QVERIFY(tree.begin() == tree.end());
    QCOMPARE(SiloBinTree().Count(), 0);
}

void TestTree::newSensor() {
    TSiloBin bin(1, m_hard);
    TDev& dev = bin.GetDev(0);
    QVERIFY(!dev.Selected());
    QCOMPARE(dev.SiloNo().Type(), VarType::UInt8);
    QCOMPARE(Text(SiloNoToStr(dev.SiloNo())), QString("0"));
    const TTIT& tit = *dev.GetTIT(0);
    QCOMPARE(tit.K(), 1.0);
    QCOMPARE(tit.R0(), 0.0);
    QCOMPARE(tit.DT(), 0.0);
    QCOMPARE(tit.Flags(), 0);
    QCOMPARE(tit.LastTime(), 0.0);
    QVERIFY(!tit.SpeedAlarm());
    QVERIFY(tit.Values().empty());
    QCOMPARE(tit.ArchCount(), 0);
    QCOMPARE(tit.AvgCount(), 0);
    QVERIFY(tit.GetArchPoint(0) == nullptr);
    QVERIFY(tit.GetAvgPoint(0) == nullptr);
    // -999 marks "no data", and its text is empty.
    QCOMPARE(tit.Value(), -999.0);
    QCOMPARE(Text(tit.ValueText(m_rules)), QString());
}

void TestTree::validity_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("valid");
    // With the failed flag set, the sensor still counts as valid when it has no values or its
    // value is outside -36..70 (a break or a short circuit). Only an in-range reading under the
    // flag is invalid.
    QTest::newRow("no values, failed") << std::vector<double>{} << true << true;
    QTest::newRow("break, failed") << std::vector<double>{75.0} << true << true;
    QTest::newRow("short circuit, failed") << std::vector<double>{-36.5} << true << true;
    QTest::newRow("reading, failed") << std::vector<double>{20.0} << true << false;
    QTest::newRow("lowest reading, failed") << std::vector<double>{-36.0} << true << false;
    QTest::newRow("highest reading, failed") << std::vector<double>{70.0} << true << false;
    QTest::newRow("reading") << std::vector<double>{20.0} << false << true;
}

void TestTree::validity() {
    QFETCH(std::vector<double>, values);
    QFETCH(bool, failed);
    QFETCH(bool, valid);
    TSiloBin bin(1, m_hard);
    TTIT& tit = *bin.GetDev(0).GetTIT(0);
    for (double v : values) {
        tit.AddValue(true, v, 0.0, m_rules);
    }
    // SetValid(false) sets kFailedFlag (bit value 1), and SetValid(true) leaves it clear.
    tit.SetValid(!failed);
    QCOMPARE(tit.Flags() & TTIT::kFailedFlag, failed ? 1 : 0);
    QCOMPARE(tit.IsValid(), valid);
}

void TestTree::overTmax_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<bool>("over");
    QTest::newRow("none") << std::vector<double>{} << false;
    // The comparison is strictly greater than Tmax, and it uses the mean: (29 + 31.2) / 2 = 30.1 >
    // 30.
    QTest::newRow("at Tmax") << std::vector<double>{30.0} << false;
    QTest::newRow("above") << std::vector<double>{30.01} << true;
    QTest::newRow("mean above") << std::vector<double>{29.0, 31.2} << true;
}

void TestTree::overTmax() {
    QFETCH(std::vector<double>, values);
    QFETCH(bool, over);
    m_rules.Tmax = 30;
    TSiloBin bin(1, m_hard);
    TTIT& tit = *bin.GetDev(0).GetTIT(0);
    for (double v : values) {
        tit.AddValue(true, v, 0.0, m_rules);
    }
    QCOMPARE(tit.IsOverTmax(m_rules), over);
}

void TestTree::measurement_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("ri");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("r0");
    QTest::addColumn<double>("dt");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("dataLine");
    // The default procedure gives (U4 - 2·U3) / ((U1 - U2) / Ri), or 65535 when the divisor is 0.
    // The resistors are chosen so that (U1 - U2) / Ri is a whole number.
    // 10, 20, 30, 40, Ri 10: (40 - 60) / -1 = 20; calibrated (20 - 100) · 0.25 + 1 = -19.
    QTest::newRow("words 10 20 30 40")
        << QByteArray("\x0A\x00\x14\x00\x1E\x00\x28\x00", 8) << 10 << 0.25 << 100.0 << 1.0 << -19.0
        << "4.2.1 : U1=10 U2=20 U3=30 U4=40 T=20,000";
    // 300, 200, 10, 1000, Ri 100: 980 / 1 = 980, uncalibrated.
    QTest::newRow("words 300 200 10 1000")
        << QByteArray("\x2C\x01\xC8\x00\x0A\x00\xE8\x03", 8) << 100 << 1.0 << 0.0 << 0.0 << 980.0
        << "4.2.1 : U1=300 U2=200 U3=10 U4=1000 T=980,000";
    // FF FF is -1: 980 / (-201 / 201) = -980; bytes after the eighth are ignored.
    QTest::newRow("negative word")
        << QByteArray("\xFF\xFF\xC8\x00\x0A\x00\xE8\x03\x55", 9) << 201 << 1.0 << 0.0 << 0.0
        << -980.0 << "4.2.1 : U1=-1 U2=200 U3=10 U4=1000 T=-980,000";
    // U1 = U2: the procedure's own guard gives 65535.
    QTest::newRow("equal words") << QByteArray("\x05\x00\x05\x00\x00\x00\x00\x00", 8) << 100 << 1.0
                                 << 0.0 << 0.0 << 65535.0
                                 << "4.2.1 : U1=5 U2=5 U3=0 U4=0 T=65535,000";
}

void TestTree::measurement() {
    QFETCH(QByteArray, payload);
    QFETCH(int, ri);
    QFETCH(double, k);
    QFETCH(double, r0);
    QFETCH(double, dt);
    QFETCH(double, expected);
    QFETCH(QString, dataLine);
    // Ri in the procedure's formula.
    m_rules.Resistor = ri;
    PostedLines posted;
    TSiloBin bin(1, m_hard);
    TTIT& tit = *bin.GetDev(1).GetTIT(1); // block 3 (shown 4), cable 1 (shown 2), sensor 1
    tit.SetCalibration(dt, k, r0);
    // The flag is set first, so the later check that Flags() is 0 shows that a successful
    // measurement clears it.
    tit.SetValid(false);
    const TDateTime stamp = EncodeDateTime(2024, 1, 10, 12, 0, 0, 0);
    const DynByteArray bytes(payload.begin(), payload.end());
    tit.AddMeasurement(bytes, stamp, m_rules);

    QCOMPARE(tit.Values().size(), size_t(1));
    QVERIFY(std::fabs(tit.Values()[0] - expected) < 1e-9);
    QCOMPARE(tit.LastTime(), stamp);
    QCOMPARE(tit.Flags(), 0);
    QVERIFY(!tit.SpeedAlarm());
    // Each accepted measurement posts exactly one line, of kind lkData, with the shown cable
    // numbers, the four words and the formatted value.
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkData));
    QCOMPARE(Text(lines[0].second), dataLine);
}

void TestTree::measurementTimeZeroTakesNow() {
    const TDateTime now = EncodeDateTime(2024, 3, 1, 8, 30, 0, 0);
    // A time of 0 makes AddMeasurement take the clock's current time.
    FixedClock clock(now);
    PostedLines posted;
    TSiloBin bin(1, m_hard);
    TTIT& tit = *bin.GetDev(0).GetTIT(0);
    tit.AddMeasurement(kPayload10203040, 0.0, m_rules);
    QCOMPARE(tit.LastTime(), now);
    // AddValue stores the given time as it is, even when it is 0.
    tit.AddValue(true, 5.0, 0.0, m_rules);
    QCOMPARE(tit.LastTime(), 0.0);
}

void TestTree::refusedReadingsChangeNothing_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<double>("k");
    QTest::addColumn<QString>("error"); // empty: only that it raises
    const QByteArray good("\x0A\x00\x14\x00\x1E\x00\x28\x00", 8);
    QTest::newRow("seven bytes") << good.left(7) << QString() << 1.0 << "нет данных";
    QTest::newRow("no bytes") << QByteArray() << QString() << 1.0 << "нет данных";
    QTest::newRow("procedure does not compile") << good << "U1 +* 2" << 1.0 << "";
    QTest::newRow("run-time error") << good << "Ln(0)" << 1.0 << "";
    // A result that cannot be converted to a number, also one that only looks like one.
    const QString notANumber("Could not convert variant of type (String) into type (Double)");
    QTest::newRow("result text") << good << "result := 'abc';" << 1.0 << notANumber;
    QTest::newRow("result NAN") << good << "result := 'NAN';" << 1.0 << notANumber;
    QTest::newRow("result overflows") << good << "result := '1e999';" << 1.0 << notANumber;
    // Calibration that turns a good quantity into a non-number: the value is refused.
    QTest::newRow("calibration overflows")
        << good << QString() << 1e308 << "Температура после коррекции не является числом: INF";
    QTest::newRow("calibration not a number")
        << good << QString() << std::numeric_limits<double>::quiet_NaN()
        << "Температура после коррекции не является числом: NAN";
}

void TestTree::refusedReadingsChangeNothing() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, procedure);
    QFETCH(double, k);
    QFETCH(QString, error);
    if (!procedure.isEmpty()) {
        m_rules.ProcedureText = procedure.toStdString();
    }
    // The speed check is on, so a refused reading must not touch the speed state either.
    m_rules.UseCheckSpeed = true;
    PostedLines posted;
    TSiloBin bin(1, m_hard);
    TTIT& tit = *bin.GetDev(0).GetTIT(0);
    tit.SetCalibration(0.0, k, 0.0);
    // A known prior state: one value of 12 at time 3 and the failed flag set, with the lines this
    // posted drained, so the checks below see only what the refused call leaves.
    tit.AddValue(true, 12.0, 3.0, m_rules);
    tit.SetValid(false);
    posted.Take();

    const DynByteArray bytes(payload.begin(), payload.end());
    try {
        tit.AddMeasurement(bytes, EncodeDate(2024, 1, 10), m_rules);
        // A reading that is not refused counts as a failure; any Exception counts as refused.
        QFAIL("the reading was not refused");
    } catch (const Exception& e) {
        if (!error.isEmpty()) {
            QCOMPARE(Text(e.Message()), error);
        }
    }
    // The old value, time and flag survive, and no log line was posted.
    QCOMPARE(tit.Values(), std::vector<double>{12.0});
    QCOMPARE(tit.LastTime(), 3.0);
    QCOMPARE(tit.Flags(), TTIT::kFailedFlag);
    QVERIFY(posted.Take().empty());
}

void TestTree::addValue() {
    TSiloBin bin(1, m_hard);
    TTIT& tit = *bin.GetDev(0).GetTIT(2);
    // A reading added as not valid sets the failed flag but is still stored with its time.
    tit.AddValue(false, 21.0, 45000.25, m_rules);
    QCOMPARE(tit.Values(), std::vector<double>{21.0});
    QCOMPARE(tit.LastTime(), 45000.25);
    QCOMPARE(tit.Flags(), TTIT::kFailedFlag);
    QVERIFY(!tit.IsValid());
    tit.AddValue(true, 20.0, 45000.5, m_rules);
    // Two values give their plain mean, (21 + 20) / 2 = 20.5, and the valid reading clears the
    // flag.
    QCOMPARE(tit.Value(), 20.5);
    QCOMPARE(tit.Flags(), 0);
    m_rules.Decimals = 1;
    QCOMPARE(Text(tit.ValueText(m_rules)), QString(" 20,5"));
    tit.ClearValues();
    // After ClearValues the value is back to "no data".
    QCOMPARE(tit.Value(), -999.0);
}

void TestTree::guardsNest() {
    {
        ModelWriteGuard outer;
        // Write guards nest on one thread, and a read guard inside a write guard is let in.
        ModelWriteGuard inner;
        ModelReadGuard read;
        QVERIFY(ModelLockHeldByThisThread());
    }
    {
        ModelReadGuard outer;
        ModelReadGuard inner;
        // Changing the model under one's own read guard would deadlock: refused at once.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ModelWriteGuard());
    }
    // Once every guard has left scope, this thread holds no part of the lock.
    QVERIFY(!ModelLockHeldByThisThread());
    // The sensor's changing operations take the write side themselves, also inside a write guard.
    TSiloBin bin(1, m_hard);
    ModelWriteGuard guard;
    // Must return rather than block, although AddValue takes the write side itself under this
    // thread's own write guard.
    bin.GetDev(0).GetTIT(0)->AddValue(true, 1.0, 1.0, m_rules);
}

QTEST_GUILESS_MAIN(TestTree)
#include "test_tree.moc"
