// A sensor's archive: adding and replacing points, the averaged points and the rate of change.
#include "TreeTestSupport.h"

#include "model/base/Cp1251.h"
#include "model/base/KelvoError.h"
#include "model/log/LogFile.h"
#include "model/tree/TSiloBin.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

struct PointRow {
    double time;
    double value;
};
Q_DECLARE_METATYPE(std::vector<PointRow>)

namespace {

constexpr TDateTime kDay = 45301.0; // 2024-01-10, the day the rate's five days end on
constexpr double kSecond = 1.0 / 86400.0;

TDateTime At(int dayOffset, int hour, int minute = 0) {
    return kDay + dayOffset + EncodeTime(hour, minute, 0, 0);
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// A poll's raw words U1..U4 = 300, 200, 10, 1000.
const DynByteArray kReading{0x2C, 0x01, 0xC8, 0x00, 0x0A, 0x00, 0xE8, 0x03};

} // namespace

class TestArchive : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameTime_data();
    void sameTime();
    void replacesFirstMatch();
    void keepsOrder();
    void untimedPoint();
    void failedPollStoresNoData();
    void averaging_data();
    void averaging();
    void periodNotATimeOfDay_data();
    void periodNotATimeOfDay();
    void oddTimesEndTheWalk();
    void incrementalMatchesRebuild_data();
    void incrementalMatchesRebuild();
    void deleteAndClear();
    void loadSorts();
    void speed_data();
    void speed();
    void speedTrace();
    void speedAlarmFromMeasurement();
    void speedAlarmSameDay();
    void speedLogFailureKeepsReading();
    void speedLogFile();

private:
    // Adds a point of `value` at `time` the way a poll does: one reading, then the point.
    void AddPoint(TTIT& tit, double value, TDateTime time);
    // Five believable days ending on kDay (10, 11, 13, 12, 14 °C: a rate of 1 °C a day), one
    // point a day at 10:mm, plus `extra` of a second.
    void AddFiveDays(TTIT& tit, int minute = 0, double extra = 0);

    ReadingRules m_rules;
    std::unique_ptr<TSiloBin> m_bin;
    TTIT* m_tit = nullptr;
};

void TestArchive::AddPoint(TTIT& tit, double value, TDateTime time) {
    tit.ClearValues();
    tit.AddValue(true, value, time, m_rules);
    tit.AddArchPoint(time, m_rules);
}

void TestArchive::AddFiveDays(TTIT& tit, int minute, double extra) {
    const double values[] = {10, 11, 13, 12, 14};
    for (int d = 0; d < 5; ++d)
        AddPoint(tit, values[d], At(d - 4, 10, minute) + extra);
}

void TestArchive::init() {
    m_rules = DefaultRules();
    m_bin = std::make_unique<TSiloBin>(1, SmallShape());
    m_tit = m_bin->GetDev(1).GetTIT(1); // shown as cable 4:2, sensor 1 (counted from 0)
}

void TestArchive::cleanup() {
    m_bin.reset();
    m_tit = nullptr;
}

void TestArchive::sameTime_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<int>("count");
    const TDateTime t = At(0, 10);
    QTest::newRow("0.05 s apart") << t << t + 0.05 * kSecond << 1;
    QTest::newRow("0.1 s apart") << t << t + 0.1 * kSecond << 2;
    QTest::newRow("0.05 s earlier") << t << t - 0.05 * kSecond << 1;
    // 2e-6 - 1e-6 is exactly 1e-6 in binary: the limit itself still matches.
    QTest::newRow("exactly 1e-6 days") << 1e-6 << 2e-6 << 1;
    QTest::newRow("same time") << t << t << 1;
}

void TestArchive::sameTime() {
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(int, count);
    AddPoint(*m_tit, 10.0, first);
    AddPoint(*m_tit, 11.0, second);
    QCOMPARE(m_tit->ArchCount(), count);
    if (count == 1) {
        // The later poll replaces the earlier point's value and time.
        QCOMPARE(m_tit->GetArchPoint(0)->Value, 11.0);
        QCOMPARE(m_tit->GetArchPoint(0)->Time, second);
    }
}

void TestArchive::replacesFirstMatch() {
    const TDateTime t = At(0, 10);
    AddPoint(*m_tit, 1.0, t);
    AddPoint(*m_tit, 2.0, t + 1.5e-6);
    AddPoint(*m_tit, 3.0, t + 0.8e-6); // within 1e-6 of both: the first in the list goes
    QCOMPARE(m_tit->ArchCount(), 2);
    QCOMPARE(m_tit->GetArchPoint(0)->Value, 3.0);
    QCOMPARE(m_tit->GetArchPoint(0)->Time, t + 0.8e-6);
    QCOMPARE(m_tit->GetArchPoint(1)->Value, 2.0);
}

void TestArchive::keepsOrder() {
    const double times[] = {At(2, 0), At(0, 5), At(1, 0), At(3, 0), At(0, 1)};
    for (double t : times) {
        AddPoint(*m_tit, t - kDay, t);
    }
    QCOMPARE(m_tit->ArchCount(), 5);
    for (int i = 1; i < 5; ++i) {
        QVERIFY(m_tit->GetArchPoint(i - 1)->Time < m_tit->GetArchPoint(i)->Time);
    }
    QCOMPARE(m_tit->GetArchPoint(0)->Time, At(0, 1));
    QCOMPARE(m_tit->GetArchPoint(4)->Time, At(3, 0));
    // Moving a point later by a replacement keeps the order too.
    AddPoint(*m_tit, 7.0, At(0, 1) + 0.9e-6);
    QCOMPARE(m_tit->GetArchPoint(0)->Value, 7.0);
    QCOMPARE(m_tit->AvgCount(), 5);
    QVERIFY(m_tit->GetArchPoint(5) == nullptr);
}

void TestArchive::untimedPoint() {
    AddPoint(*m_tit, 1.0, At(0, 10));
    AddPoint(*m_tit, 2.0, 0.0);
    // Stays where it was put; the averaged points are not rebuilt.
    QCOMPARE(m_tit->ArchCount(), 2);
    QCOMPARE(m_tit->GetArchPoint(1)->Time, 0.0);
    QCOMPARE(m_tit->AvgCount(), 1);
    // The next timed point sorts it in front and rebuilds.
    AddPoint(*m_tit, 3.0, At(1, 10));
    QCOMPARE(m_tit->GetArchPoint(0)->Time, 0.0);
    QCOMPARE(m_tit->AvgCount(), 3);
    QCOMPARE(m_tit->GetAvgPoint(0)->Value, 2.0);
}

void TestArchive::failedPollStoresNoData() {
    m_tit->ClearValues();
    m_tit->SetValid(false);
    m_tit->AddArchPoint(At(0, 10), m_rules);
    QCOMPARE(m_tit->GetArchPoint(0)->Value, -999.0);
}

void TestArchive::averaging_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<std::vector<PointRow>>("points");
    QTest::addColumn<std::vector<PointRow>>("averaged");
    const std::vector<PointRow> three{
        {At(0, 0, 10), 1.0}, {At(0, 0, 50), 2.0}, {At(0, 2, 30), 4.0}};
    QTest::newRow("copies") << 0 << three << three;
    // No point is made for the empty window 01:00..02:00.
    QTest::newRow("hour") << 60 << three << std::vector<PointRow>{{At(0, 1), 1.5}, {At(0, 3), 4.0}};
    // A point on a boundary belongs to the earlier window; midnight itself to the first.
    QTest::newRow("boundaries") << 60
                                << std::vector<PointRow>{{At(0, 0), 2.0},
                                                         {At(0, 1), 4.0},
                                                         {At(0, 1, 30), 9.0},
                                                         {At(0, 2), 11.0}}
                                << std::vector<PointRow>{{At(0, 1), 3.0}, {At(0, 2), 10.0}};
    // Windows run on from the first point's midnight across days; -999 counts like any value.
    QTest::newRow("ninety minutes over two days")
        << 90
        << std::vector<PointRow>{{At(0, 1, 29), 10.0},
                                 {At(0, 1, 31), -999.0},
                                 {At(0, 2, 0), 1.0},
                                 {At(1, 0, 10), 5.0}}
        << std::vector<PointRow>{{At(0, 1, 30), 10.0}, {At(0, 3, 0), -499.0}, {At(1, 1, 30), 5.0}};
    QTest::newRow("longest period")
        << 1439 << std::vector<PointRow>{{At(0, 10), 1.0}, {At(0, 23, 58), 3.0}}
        << std::vector<PointRow>{{At(0, 23, 59), 2.0}};
}

void TestArchive::averaging() {
    QFETCH(int, period);
    QFETCH(std::vector<PointRow>, points);
    QFETCH(std::vector<PointRow>, averaged);
    m_rules.AvgPeriod = period;
    for (const PointRow& p : points) {
        AddPoint(*m_tit, p.value, p.time);
    }
    QCOMPARE(m_tit->AvgCount(), int(averaged.size()));
    for (int i = 0; i < m_tit->AvgCount(); ++i) {
        const ArchPoint& got = *m_tit->GetAvgPoint(i);
        QVERIFY2(std::fabs(got.Time - averaged[size_t(i)].time) < 1e-9,
                 qPrintable(QString::number(i)));
        QCOMPARE(got.Value, averaged[size_t(i)].value);
    }
}

void TestArchive::periodNotATimeOfDay_data() {
    QTest::addColumn<int>("period");
    QTest::newRow("a whole day") << 1440;
    QTest::newRow("negative") << -5;
}

void TestArchive::periodNotATimeOfDay() {
    QFETCH(int, period);
    AddPoint(*m_tit, 1.0, At(0, 1));
    QCOMPARE(m_tit->AvgCount(), 1);
    m_rules.AvgPeriod = period;
    m_tit->AddValue(true, 2.0, At(0, 5), m_rules);
    try {
        m_tit->AddArchPoint(At(0, 5), m_rules);
        QFAIL("no error");
    } catch (const EConvertError& e) {
        QCOMPARE(Text(e.Message()), QString("Invalid argument to time encode"));
    }
    // The point itself is stored; the averaged points are gone.
    QCOMPARE(m_tit->ArchCount(), 2);
    QCOMPARE(m_tit->AvgCount(), 0);
    QVERIFY_THROWS_EXCEPTION(EConvertError, m_tit->DeleteArchPoint(0, m_rules));
    QCOMPARE(m_tit->ArchCount(), 1);
    // A valid period again rebuilds everything.
    m_rules.AvgPeriod = 0;
    m_tit->Recalc(m_rules);
    QCOMPARE(m_tit->AvgCount(), 1);
}

void TestArchive::oddTimesEndTheWalk() {
    // Times a foreign file may carry: before 1899-12-30 (a negative day count), not a number, or
    // infinite. Averaging must come back, skipping the times that are not finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    m_rules.AvgPeriod = 60;
    m_tit->LoadArch({{5.0, -1.5}, {5.0, nan}, {5.0, -1.25}, {5.0, inf}, {5.0, -inf}, {5.0, 2.75}},
                    m_rules);
    QCOMPARE(m_tit->ArchCount(), 6);
    QVERIFY(m_tit->AvgCount() >= 2);
    for (const ArchPoint& p : m_tit->Avg()) {
        QCOMPARE(p.Value, 5.0);
        QVERIFY(std::isfinite(p.Time));
    }
    // Sorted with the times that are not numbers last.
    QCOMPARE(m_tit->GetArchPoint(0)->Time, -inf);
    QVERIFY(std::isnan(m_tit->GetArchPoint(5)->Time));
    AddPoint(*m_tit, 5.0, 3.0);
    QCOMPARE(m_tit->ArchCount(), 7);
    m_rules.AvgPeriod = 0;
    m_tit->Recalc(m_rules);
    QCOMPARE(m_tit->AvgCount(), 7);
}

void TestArchive::incrementalMatchesRebuild_data() {
    QTest::addColumn<int>("period");
    QTest::newRow("copies") << 0;
    QTest::newRow("hour") << 60;
    QTest::newRow("ninety minutes") << 90;
    QTest::newRow("longest") << 1439;
}

// After each single change only the tail of the averaged points is made again; it must equal a
// rebuild from scratch, point for point.
void TestArchive::incrementalMatchesRebuild() {
    QFETCH(int, period);
    m_rules.AvgPeriod = period;
    std::mt19937 random(period + 7);
    std::uniform_real_distribution<double> offset(0.0, 6.0); // six days
    std::uniform_real_distribution<double> value(-10.0, 40.0);
    std::uniform_int_distribution<int> action(0, 9);
    double latest = kDay;
    for (int step = 0; step < 400; ++step) {
        const int a = action(random);
        if (a < 5) {
            latest += offset(random) / 50.0; // a later poll, the usual case
            AddPoint(*m_tit, value(random), latest);
        } else if (a < 7) {
            AddPoint(*m_tit, value(random), kDay + offset(random)); // anywhere
        } else if (a < 8 && m_tit->ArchCount() > 0) {
            const ArchPoint near =
                *m_tit->GetArchPoint(int(random() % unsigned(m_tit->ArchCount())));
            AddPoint(*m_tit, value(random), near.Time + 0.5e-6); // replaces a point
        } else if (a < 9 && m_tit->ArchCount() > 0) {
            m_tit->DeleteArchPoint(int(random() % unsigned(m_tit->ArchCount())), m_rules);
        } else {
            AddPoint(*m_tit, value(random), 0.0); // untimed: no rebuild until the next change
            continue;
        }
        const std::vector<ArchPoint> incremental(m_tit->Avg().begin(), m_tit->Avg().end());
        m_tit->Recalc(m_rules);
        QCOMPARE(m_tit->AvgCount(), int(incremental.size()));
        for (size_t i = 0; i < incremental.size(); ++i) {
            QCOMPARE(incremental[i].Time, m_tit->Avg()[i].Time);
            QCOMPARE(incremental[i].Value, m_tit->Avg()[i].Value);
        }
    }
}

void TestArchive::deleteAndClear() {
    m_rules.AvgPeriod = 60;
    AddPoint(*m_tit, 1.0, At(0, 0, 10));
    AddPoint(*m_tit, 3.0, At(0, 0, 20));
    AddPoint(*m_tit, 8.0, At(0, 2, 20));
    QCOMPARE(m_tit->AvgCount(), 2);
    m_tit->DeleteArchPoint(0, m_rules);
    QCOMPARE(m_tit->ArchCount(), 2);
    QCOMPARE(m_tit->GetAvgPoint(0)->Value, 3.0);
    QVERIFY_THROWS_EXCEPTION(ERangeError, m_tit->DeleteArchPoint(2, m_rules));
    m_tit->ClearAvg();
    QCOMPARE(m_tit->AvgCount(), 0);
    QCOMPARE(m_tit->ArchCount(), 2);
    m_tit->AddValue(true, 4.0, 0.0, m_rules);
    m_tit->Clear();
    QCOMPARE(m_tit->ArchCount(), 0);
    QCOMPARE(m_tit->AvgCount(), 0);
    QVERIFY(m_tit->Values().empty());
}

void TestArchive::loadSorts() {
    m_tit->AddValue(true, 4.0, 0.0, m_rules);
    m_tit->LoadArch({{3.0, At(2, 0)}, {2.0, At(1, 0)}, {1.0, At(0, 0)}, {1.5, At(1, 0)}}, m_rules);
    QVERIFY(m_tit->Values().empty());
    QCOMPARE(m_tit->ArchCount(), 4); // equal times are not merged while loading
    QCOMPARE(m_tit->GetArchPoint(0)->Value, 1.0);
    QCOMPARE(m_tit->GetArchPoint(3)->Value, 3.0);
    QCOMPARE(m_tit->AvgCount(), 4);
    // Unsorted (an import stopped half-way): as given, without averaged points.
    m_tit->LoadArch({{3.0, At(2, 0)}, {1.0, At(0, 0)}}, m_rules, false);
    QCOMPARE(m_tit->GetArchPoint(0)->Value, 3.0);
    QCOMPARE(m_tit->AvgCount(), 0);
    AddPoint(*m_tit, 2.0, At(1, 0));
    QCOMPARE(m_tit->GetArchPoint(0)->Value, 1.0);
    QCOMPARE(m_tit->GetArchPoint(2)->Value, 3.0);
    QCOMPARE(m_tit->AvgCount(), 3);
}

void TestArchive::speed_data() {
    QTest::addColumn<std::vector<PointRow>>("points");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("traceLines");
    const std::vector<PointRow> five{{At(-4, 10), 10.0},
                                     {At(-3, 10), 11.0},
                                     {At(-2, 10), 13.0},
                                     {At(-1, 10), 12.0},
                                     {At(0, 10), 14.0}};
    QTest::newRow("five days") << five << 1.0 << 7;
    auto without = [&](int i) {
        std::vector<PointRow> p = five;
        p.erase(p.begin() + i);
        return p;
    };
    QTest::newRow("first day missing") << without(0) << 0.0 << 0;
    QTest::newRow("middle day missing") << without(2) << 0.0 << 0;
    QTest::newRow("own day missing") << without(4) << 0.0 << 0;
    std::vector<PointRow> outside = five;
    outside[2].value = 70.0; // 70 itself is not a believable rate point (-36 < x < 70)
    QTest::newRow("limit value") << outside << 0.0 << 0;
    // Two believable points on one day: only the earlier counts; an unbelievable one is passed
    // over. The rate is (x4 - x0) / 4, so the extra points sit on the first and the last day.
    std::vector<PointRow> extra = five;
    extra.push_back({At(-4, 9), -50.0});
    extra.push_back({At(-4, 11), 30.0});
    extra.push_back({At(0, 9), 75.0});
    extra.push_back({At(0, 11), 22.0});
    QTest::newRow("earliest believable of a day") << extra << 1.0 << 7;
    std::vector<PointRow> older = five;
    older.push_back({At(-6, 10), 0.0});
    older.push_back({At(-5, 23, 59), 30.0});
    older.push_back({At(1, 0, 1), 40.0});
    QTest::newRow("days outside the five") << older << 1.0 << 7;
    QTest::newRow("empty") << std::vector<PointRow>{} << 0.0 << 0;
    std::vector<PointRow> falling = five;
    for (PointRow& p : falling) {
        p.value = -p.value;
    }
    QTest::newRow("falling") << falling << -1.0 << 7;
}

void TestArchive::speed() {
    QFETCH(std::vector<PointRow>, points);
    QFETCH(double, expected);
    QFETCH(int, traceLines);
    SpeedTrace trace;
    for (const PointRow& p : points) {
        AddPoint(*m_tit, p.value, p.time);
    }
    QCOMPARE(m_tit->Speed(At(0, 12)), expected);
    QCOMPARE(int(trace.Take().size()), traceLines);
}

void TestArchive::speedTrace() {
    SpeedTrace trace;
    AddFiveDays(*m_tit, 5, 0.123 * kSecond);
    QCOMPARE(m_tit->Speed(At(0, 12)), 1.0);
    const std::vector<std::string> lines = trace.Take();
    QCOMPARE(lines.size(), size_t(7));
    QCOMPARE(Text(lines[0]),
             QString("Термоподвеска 4:2 датчик 1 за период времени с 06.01.2024 по 10.01.2024"));
    QCOMPARE(Text(lines[1]), QString("06.01.24 10:05:00.123 0 - 10,000"));
    QCOMPARE(Text(lines[2]), QString("07.01.24 10:05:00.123 1 - 11,000 dlt = 1,000"));
    QCOMPARE(Text(lines[3]), QString("08.01.24 10:05:00.123 2 - 13,000 dlt = 2,000"));
    QCOMPARE(Text(lines[4]), QString("09.01.24 10:05:00.123 3 - 12,000 dlt = -1,000"));
    QCOMPARE(Text(lines[5]), QString("10.01.24 10:05:00.123 4 - 14,000 dlt = 2,000"));
    QCOMPARE(Text(lines[6]), QString("Полученная дельта = 1,000"));
}

void TestArchive::speedAlarmFromMeasurement() {
    m_rules.UseCheckSpeed = true;
    m_rules.CheckSpeed = 0.5;
    // Five believable days ending on the poll's day, and a later point, so that the newest point
    // is not of the poll's day.
    AddFiveDays(*m_tit);
    AddPoint(*m_tit, 15.0, At(1, 10));
    SpeedTrace trace;
    PostedLines posted;
    m_tit->ClearValues();
    m_tit->AddMeasurement(kReading, At(0, 12), m_rules);
    QVERIFY(m_tit->SpeedAlarm());
    QCOMPARE(trace.Take().size(), size_t(7));
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(lines[0].first, int(lkData));
    QCOMPARE(lines[1].first, int(lkError));
    QCOMPARE(Text(lines[1].second),
             QString("Термоподвеска 4:2 датчик 1 за период времени с 06.01.2024 по 10.01.2024 "
                     "температура изменилась на 1,000"));

    // At the set point itself there is no alarm; the rate is compared strictly.
    m_rules.CheckSpeed = 1.0;
    m_tit->AddValue(true, 14.0, At(0, 12), m_rules);
    QVERIFY(!m_tit->SpeedAlarm());
    m_rules.CheckSpeed = 0.5;
    m_tit->AddValue(true, 14.0, At(0, 12), m_rules);
    QVERIFY(m_tit->SpeedAlarm());
    QCOMPARE(trace.Take().size(), size_t(14));
    // Switched off: cleared without computing.
    m_rules.UseCheckSpeed = false;
    m_tit->AddValue(true, 14.0, At(0, 12), m_rules);
    QVERIFY(!m_tit->SpeedAlarm());
    m_tit->AddMeasurement(kReading, At(0, 12), m_rules);
    QVERIFY(!m_tit->SpeedAlarm());
    QVERIFY(trace.Take().empty());
}

void TestArchive::speedAlarmSameDay() {
    m_rules.UseCheckSpeed = true;
    m_rules.CheckSpeed = 0.5;
    AddFiveDays(*m_tit);
    SpeedTrace trace;
    PostedLines posted;
    m_tit->AddValue(true, 14.0, At(0, 12), m_rules);
    QVERIFY(m_tit->SpeedAlarm());
    // The newest point lies on the poll's day: the poll's reading clears the alarm unseen.
    m_tit->AddMeasurement(kReading, At(0, 12), m_rules);
    QVERIFY(!m_tit->SpeedAlarm());
    // A poll of the next day finds no point of its own day: rate 0, no alarm.
    m_tit->AddMeasurement(kReading, At(1, 12), m_rules);
    QVERIFY(!m_tit->SpeedAlarm());
    QCOMPARE(trace.Take().size(), size_t(7)); // only AddValue's
}

void TestArchive::speedLogFailureKeepsReading() {
    m_rules.UseCheckSpeed = true;
    m_rules.CheckSpeed = 0.5;
    AddFiveDays(*m_tit);
    AddPoint(*m_tit, 15.0, At(1, 10));
    SetSpeedTraceWriterForTesting(
        [](const std::string&) { throw ELogFileError("Не удалось открыть speed.log"); });
    PostedLines posted;
    m_tit->ClearValues();
    m_tit->SetValid(false);
    m_tit->AddMeasurement(kReading, At(0, 12), m_rules);
    // The reading stands, with its alarm; the log failure is an error line.
    QCOMPARE(m_tit->Values(), std::vector<double>{980.0});
    QCOMPARE(m_tit->Flags(), 0);
    QVERIFY(m_tit->SpeedAlarm());
    auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(3));
    QCOMPARE(lines[1], std::make_pair(int(lkError), std::string("Не удалось открыть speed.log")));
    QCOMPARE(lines[2].first, int(lkError));

    m_tit->AddValue(true, 14.0, At(0, 12), m_rules);
    QCOMPARE(m_tit->Values().size(), size_t(2));
    lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    // Asked for directly (a report), the failure is the caller's.
    QVERIFY_THROWS_EXCEPTION(ELogFileError, m_tit->Speed(At(0, 12)));
    SetSpeedTraceWriterForTesting({});
}

void TestArchive::speedLogFile() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string path = folder.path().toStdString();
    const LogFolderProvider previous = SetLogFolderProvider([path] { return path; });
    FixedClock clock(EncodeDateTime(2024, 1, 10, 12, 0, 1, 2));
    AddFiveDays(*m_tit);
    QCOMPARE(m_tit->Speed(At(0, 12)), 1.0);
    SetLogFolderProvider(previous);
    QFile file(folder.filePath("speed.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 8); // seven lines, each ending in CR LF
    QCOMPARE(Text(Cp1251ToUtf8(lines[6].toStdString())),
             QString("10.01.2024 12:00:01.002 : Полученная дельта = 1,000\r"));
}

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
