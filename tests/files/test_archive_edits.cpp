/*
 * Checks two archive edits of DataFileCommands on a small silo tree. ClearRetro empties every
 * sensor's archive, averaged points and current readings, but keeps the silo number and selection
 * set on a cable and each sensor's calibration and flags. DelTM removes the archive points in a
 * window ending at a selected time. Each test builds a fresh SiloBinTree, loads archives and
 * readings into chosen sensors, runs one command, then checks both the tree and the command's
 * Modified flag. init() resets m_params to defaults before each test and each data row, because
 * delTM changes the averaging period.
 */
#include "PostedLines.h"

#include "fakes/TreeFixture.h"
#include "model/Parameters.h"
#include "model/base/KelvoError.h"
#include "model/files/ArchiveEdits.h"
#include "model/files/DataFileCommands.h"
#include "model/tree/SiloBinTree.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The poll time every test works around; TDateTime counts in days, so kPoll - 1 is the same moment
// a day earlier.
const TDateTime kPoll = EncodeDateTime(2024, 2, 1, 12, 0, 0, 0);

// Silo body 0 has one block and silo body 1 has two, each block with 2 cables of 3 sensors, so
// only silo body 1 has cables up to GetDev(3).
HardConfig TwoSiloBodies() {
    return TreeShape({{0}, {1, 2}}, 2, 3);
}

// Silo body, cable and sensor are indices counted from 0 and must exist in the tree's shape, since
// the pointer GetTIT returns is dereferenced at once.
TTIT& Sensor(const SiloBinTree& tree, int siloBin, int cable, int sensor) {
    return *tree.GetSiloBin(siloBin).GetDev(cable).GetTIT(sensor);
}

TDateTime At(int hour, int minute, int second, int msec) {
    return EncodeDateTime(2024, 2, 1, hour, minute, second, msec);
}

// The neighbouring doubles of a time: the same millisecond for every practical purpose.
TDateTime Below(TDateTime time) {
    return std::nextafter(time, 0.0);
}
TDateTime Above(TDateTime time) {
    return std::nextafter(time, std::numeric_limits<double>::infinity());
}

// Installs a writer that drops the speed trace for as long as the object lives and hands back an
// empty writer when destroyed, so clearRetro's rate alarm writes no trace.
class NoSpeedTrace {
public:
    NoSpeedTrace() {
        SetSpeedTraceWriterForTesting([](const std::string&) {});
    }
    ~NoSpeedTrace() { SetSpeedTraceWriterForTesting({}); }
};

} // namespace

class TestArchiveEdits : public QObject {
    Q_OBJECT
private slots:
    void init();
    void clearRetro_data();
    void clearRetro();
    void delTM_data();
    void delTM();
    void delTMWithoutSelection();
    void delTMPeriodOfADay();

private:
    Parameters m_params;
};

void TestArchiveEdits::init() {
    m_params = Parameters();
    m_params.SetDefaults();
}

void TestArchiveEdits::clearRetro_data() {
    QTest::addColumn<bool>("withPoints");
    QTest::newRow("archive already empty") << false;
    QTest::newRow("archive with points") << true;
}

// The row without points runs the command on an already empty archive, which must still mark the
// data modified.
void TestArchiveEdits::clearRetro() {
    QFETCH(bool, withPoints);
    NoSpeedTrace noTrace;
    SiloBinTree tree(TwoSiloBodies());
    ReadingRules rules = DefaultRules();
    // The silo number and selection are set on the cable so the checks can show ClearRetro keeps
    // them.
    TDev& dev = tree.GetSiloBin(1).GetDev(3);
    dev.SetSiloNo(Variant::Int32(0x2000000C));
    dev.SetSelected(true);
    TTIT& tit = *dev.GetTIT(2);
    tit.SetCalibration(0.5, 1.25, 1000.0);
    if (withPoints) {
        // A rise of 1 °C a day over five days raises the rate alarm; then the poll fails.
        std::vector<ArchPoint> days;
        for (int d = 0; d < 5; ++d) {
            // For d from 0 to 4 this gives values 10 to 14 at 4.1 down to 0.1 days before kPoll,
            // so the reading of 14.0 at kPoll continues a rise of 1 °C a day, twice the 0.5 limit
            // set below.
            days.push_back({10.0 + d, kPoll - 4 + d - 0.1});
        }
        tit.LoadArch(days, rules);
        rules.UseCheckSpeed = true;
        rules.CheckSpeed = 0.5;
        tit.AddValue(true, 14.0, kPoll, rules);
        QVERIFY(tit.SpeedAlarm());
        // A point in a sensor of the other silo body, so the clear is shown to reach both silo
        // bodies.
        Sensor(tree, 0, 0, 0).LoadArch({{20.0, kPoll}}, rules);
    }
    // The failed flag set here must be the only flag left after the clear.
    tit.SetValid(false);
    DataFileCommands commands(tree, m_params);
    commands.ClearRetro();

    QVERIFY(commands.Modified());
    // Every sensor of both silo bodies must end with no archive points, no averaged points and no
    // current readings.
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j) {
                const TTIT& each = *siloBin->GetDev(i).GetTIT(j);
                QCOMPARE(each.ArchCount(), 0);
                QCOMPARE(each.AvgCount(), 0);
                QVERIFY(each.Values().empty());
            }
        }
    }
    QVERIFY(dev.SiloNo() == Variant::Int32(0x2000000C));
    QVERIFY(dev.Selected());
    // The calibration given above comes back unchanged, and the speed alarm stays as it was before
    // the clear: set only in the row with points.
    QCOMPARE(tit.DT(), 0.5);
    QCOMPARE(tit.K(), 1.25);
    QCOMPARE(tit.R0(), 1000.0);
    QCOMPARE(tit.Flags(), TTIT::kFailedFlag);
    QCOMPARE(tit.SpeedAlarm(), withPoints);
}

void TestArchiveEdits::delTM_data() {
    QTest::addColumn<int>("period"); // the averaging period, minutes
    QTest::addColumn<TDateTime>("selected");
    QTest::addColumn<TDateTime>("point");
    QTest::addColumn<bool>("removed");
    const TDateTime second = kPoll + EncodeTime(0, 0, 1, 0);
    // The rows pin down the window DelTM removes, from `period` minutes before the selected second
    // to the end of that second. With period 0 and kPoll selected, 12:00:00.000 to 12:00:00.999
    // goes, while 12:00:01.000 and 11:59:59.999 stay. Times one double-step off count as the
    // millisecond they were made from. Period 5 reaches back to 11:55:00.000, and period 1439
    // reaches back to 12:01 of the day before.
    QTest::newRow("12:00:00.000") << 0 << kPoll << kPoll << true;
    QTest::newRow("12:00:00.999") << 0 << kPoll << At(12, 0, 0, 999) << true;
    QTest::newRow("12:00:00.000 a bit below") << 0 << kPoll << Below(kPoll) << true;
    QTest::newRow("selected a bit below 12:00:00") << 0 << Below(kPoll) << kPoll << true;
    QTest::newRow("12:00:01.000") << 0 << kPoll << second << false;
    QTest::newRow("12:00:01.000 a bit below") << 0 << kPoll << Below(second) << false;
    QTest::newRow("12:00:01.000 a bit above") << 0 << kPoll << Above(second) << false;
    QTest::newRow("11:59:59.999") << 0 << kPoll << At(11, 59, 59, 999) << false;
    QTest::newRow("period 5: 11:55:00.000") << 5 << kPoll << At(11, 55, 0, 0) << true;
    QTest::newRow("period 5: 11:54:59.999") << 5 << kPoll << At(11, 54, 59, 999) << false;
    QTest::newRow("period 1439: 12:01 of the day before")
        << 1439 << kPoll << kPoll - 1 + EncodeTime(0, 1, 0, 0) << true;
}

// The expected count of 2 is one point from each of the two loaded sensors.
void TestArchiveEdits::delTM() {
    QFETCH(int, period);
    QFETCH(TDateTime, selected);
    QFETCH(TDateTime, point);
    QFETCH(bool, removed);
    m_params.AvgPeriod = period;
    const ReadingRules rules = ReadingRulesOf(m_params);
    // The point in two silo bodies, each time between two that stay; every sensor has a current
    // reading.
    SiloBinTree tree(TwoSiloBodies());
    // before and after lie a day on either side of kPoll, outside the window of every row, so they
    // stay in each case.
    const TDateTime before = kPoll - 1;
    const TDateTime after = kPoll + 1;
    for (TTIT* tit : {&Sensor(tree, 0, 1, 2), &Sensor(tree, 1, 3, 0)}) {
        tit->LoadArch({{1.0, before}, {2.0, point}, {3.0, after}}, rules);
    }
    // Every sensor gets a current reading; the checks below show DelTM clears all of them, also
    // when no point is removed.
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j) {
                siloBin->GetDev(i).GetTIT(j)->AddValue(true, 15.0, before, rules);
            }
        }
    }
    DataFileCommands commands(tree, m_params);
    QCOMPARE(commands.DelTM(selected), removed ? 2 : 0);

    // Modified follows the removal alone; clearing the readings does not set it.
    QCOMPARE(commands.Modified(), removed);
    for (TTIT* tit : {&Sensor(tree, 0, 1, 2), &Sensor(tree, 1, 3, 0)}) {
        QCOMPARE(tit->ArchCount(), removed ? 2 : 3);
        QCOMPARE(tit->Arch().front().Time, before);
        QCOMPARE(tit->Arch().back().Time, after);
        // The averaged points follow the archive.
        QVERIFY(tit->AvgCount() > 0);
        // In every row the last averaged value is 3.0, the point at `after`.
        QCOMPARE(tit->Avg().back().Value, 3.0);
    }
    for (TSiloBin* siloBin : tree) {
        for (int i = 0; i < siloBin->DevCount(); ++i) {
            for (int j = 0; j < siloBin->GetDev(i).TITCount(); ++j) {
                QVERIFY(siloBin->GetDev(i).GetTIT(j)->Values().empty());
            }
        }
    }
}

// With no selected time nothing is removed and even the current reading stays, so the data is not
// marked modified.
void TestArchiveEdits::delTMWithoutSelection() {
    SiloBinTree tree(TwoSiloBodies());
    const ReadingRules rules = ReadingRulesOf(m_params);
    TTIT& tit = Sensor(tree, 1, 0, 0);
    tit.LoadArch({{2.0, kPoll}}, rules);
    tit.AddValue(true, 15.0, kPoll, rules);
    DataFileCommands commands(tree, m_params);
    QCOMPARE(commands.DelTM(std::nullopt), 0);
    QCOMPARE(tit.ArchCount(), 1);
    QCOMPARE(tit.Values().size(), size_t(1));
    QVERIFY(!commands.Modified());
}

void TestArchiveEdits::delTMPeriodOfADay() {
    // The window's start cannot be formed: the command stops before anything changes.
    m_params.AvgPeriod = 1440;
    SiloBinTree tree(TwoSiloBodies());
    const ReadingRules rules = DefaultRules();
    TTIT& tit = Sensor(tree, 0, 0, 0);
    tit.LoadArch({{2.0, kPoll}}, rules);
    tit.AddValue(true, 15.0, kPoll, rules);
    DataFileCommands commands(tree, m_params);
    try {
        // 1440 minutes is a whole day, which the time encoding rejects with the message checked
        // below; the archive, the reading and the Modified flag must be as before the call.
        commands.DelTM(kPoll);
        QFAIL("no error");
    } catch (const EConvertError& e) {
        QCOMPARE(QString::fromStdString(e.Message()), QString("Invalid argument to time encode"));
    }
    QCOMPARE(tit.ArchCount(), 1);
    QCOMPARE(tit.Values().size(), size_t(1));
    QVERIFY(!commands.Modified());
}

QTEST_APPLESS_MAIN(TestArchiveEdits)
#include "test_archive_edits.moc"
