// The sensor grid, the poll-time list and the outside-air label of the main window: the list's
// rebuild and the chosen time's application, the grid's cells, the correction dialog and the
// Delete key.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/TreeFixture.h"
#include "model/base/DateTime.h"
#include "model/tree/TDev.h"
#include "model/tree/TSiloBin.h"
#include "model/tree/TTIT.h"
#include "ui/dialogs/FDetalTIT.h"
#include "ui/grids/CableGridView.h"
#include "ui/grids/PollTimeListView.h"
#include "ui/grids/SensorGridView.h"
#include "ui/grids/SiloBinSlider.h"
#include "ui/models/CableGridModel.h"
#include "ui/models/PollTimeList.h"
#include "ui/models/PollTimeModel.h"
#include "ui/models/SensorGridModel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QtTest>

#include <random>

namespace {

// The main window without its start-up.
class SensorMain : public ScriptedMain {
public:
    using TfmMain::ApplyHardConfig;
    using TfmMain::RecalcShownSiloBin;
    using TfmMain::RefreshSelection;
    using TfmMain::SelectedPollTime;
};

// 2026-12-`day` hh:mm:ss.ms, plus `extraMs` (fractions of a millisecond allowed).
TDateTime At(int day, int h, int m, int s, int ms = 0, double extraMs = 0.0) {
    // Dividing by kMSecsPerDay turns milliseconds into the day fraction that TDateTime counts: 0.6
    // ms adds 0.6 / kMSecsPerDay.
    return EncodeDateTime(2026, 12, day, h, m, s, ms) + extraMs / kMSecsPerDay;
}

// The archive of one sensor, points as given (the averaged points copy them).
void Points(TTIT& tit, std::vector<ArchPoint> points) {
    // The rules come from the global Params, so the settings made in init apply.
    tit.LoadArch(std::move(points), ReadingRulesOf(Params));
}

TTIT& Sensor(TfmMain& window, int bin, int blockPos, int cable, int index) {
    // Goes through the window's own tree, so the values the window applies are the ones read back.
    return *window.SiloBins().GetSiloBin(bin).GetDevAt(blockPos, cable).GetTIT(index);
}

QStringList Texts(const TfmMain& window) {
    QStringList texts;
    for (const PollTimeEntry& entry : window.PollTimes().Entries())
        texts << QString::fromStdString(entry.Text);
    return texts;
}

void Choose(TfmMain& window, int row) {
    // Making a row current is what applies its poll time to the sensors, as the tests read
    // straight after.
    window.lbExchgTime->selectionModel()->setCurrentIndex(window.PollTimes().index(row),
                                                          QItemSelectionModel::ClearAndSelect);
}

// The entries of the literal rule: every point's text compared with every entry's text, the
// first point met kept, then sorted newest first.
std::vector<PollTimeEntry> LiteralPollTimes(const std::vector<const TDev*>& devs) {
    std::vector<PollTimeEntry> entries;
    for (const TDev* dev : devs)
        for (int i = 0; i < dev->TITCount(); ++i)
            for (const ArchPoint& p : dev->GetTIT(i)->Avg()) {
                const std::string text = FormatDateTime("dd.mm.yy hh:nn:ss", p.Time);
                bool known = false;
                for (const PollTimeEntry& e : entries)
                    known = known || e.Text == text;
                // The first point met keeps its exact time, so walk order decides which time an
                // entry within one shown second carries.
                if (!known)
                    entries.push_back({text, p.Time});
            }
    // Newest first, the order of the window's list.
    std::sort(entries.begin(), entries.end(),
              [](const PollTimeEntry& a, const PollTimeEntry& b) { return a.Time > b.Time; });
    return entries;
}

QColor Pixel(const QImage& image, const QRect& cell) {
    // Sampled 3 pixels in from the corner to miss the grid lines.
    return image.pixelColor(cell.topLeft() + QPoint(3, 3));
}

int BluePixels(const QImage& image, const QRect& cell) {
    // Counts only exact pure-blue pixels, the colour of the selected cell's text.
    int n = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == QColor(0, 0, 255))
                ++n;
    return n;
}

} // namespace

class TestSensorGrid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pollTimeText_data();
    void pollTimeText();
    void twoPollsMakeTwoEntriesNewestFirst();
    void tenthsOfOneSecondMakeOneEntry();
    void positionPastTheRebuiltListSelectsNothing();
    void noPointAtTheTimeShowsNoData();
    void failedSensorIsValidAgain();
    void unwritableTimesKeepTheList();
    void fastRebuildEqualsTheLiteralRule();
    void oneApplicationPerChoiceAndRebuild();
    void recalcRebuildsTheShownSiloBodyOnly();

    void cells();
    void temperatureText_data();
    void temperatureText();
    void airLabel();

    void correctionShowsTheCablesRows();
    void correctionCancelChangesNothing();
    void correctionCopiesToMarkedCables();
    void siloBodyWithoutBlocksShowsNoSensor();

    void deleteKey_data();
    void deleteKey();
};

void TestSensorGrid::init() {
    // Each test starts from an empty program folder and default parameters, then sets one decimal,
    // switches the T1 to T3 checks off and sets Tmax to 30.
    fixture::ClearProgramFolder();
    Params.SetDefaults();
    Params.Decimals = 1;
    Params.CheckT1 = Params.CheckT2 = Params.CheckT3 = 0;
    Params.Tmax = 30;
}

void TestSensorGrid::cleanup() {
    // A test may install a writer that captures one of its locals by reference; resetting it here
    // stops later code from calling it after that local is gone.
    SetSpeedTraceWriterForTesting({});
}

void TestSensorGrid::pollTimeText_data() {
    QTest::addColumn<TDateTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << At(1, 9, 5, 7) << "01.12.26 09:05:07";
    // 999.49 ms rounds to 999 ms and the second stays; 999.6 ms rounds to 1000 ms and carries into
    // the next second, minute or day, as the next rows show.
    QTest::newRow("half a millisecond below a second stays")
        << At(1, 10, 0, 0, 999, 0.49) << "01.12.26 10:00:00";
    QTest::newRow("rounds up to the next second")
        << At(1, 10, 0, 59, 999, 0.6) << "01.12.26 10:01:00";
    QTest::newRow("rounds up into the next day")
        << At(1, 23, 59, 59, 999, 0.6) << "02.12.26 00:00:00";
}

void TestSensorGrid::pollTimeText() {
    QFETCH(TDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(PollTimeText(time)), text);
}

void TestSensorGrid::twoPollsMakeTwoEntriesNewestFirst() {
    fixture::UseTreeShape({{0}}, 3, 2);
    SensorMain window;
    window.ApplyHardConfig();
    const TDateTime first = At(1, 10, 0, 0, 100);
    Points(Sensor(window, 0, 0, 0, 0), {{5.0, first}});
    Points(Sensor(window, 0, 0, 1, 1), {{6.0, At(1, 10, 0, 0, 200)}});
    Points(Sensor(window, 0, 0, 2, 0), {{7.0, At(1, 10, 1, 0)}});
    window.RefreshSelection();
    // The 100 ms and 200 ms points both read 10:00:00 and share one entry; 10:01:00 is newer and
    // comes first.
    QCOMPARE(Texts(window), QStringList({"01.12.26 10:01:00", "01.12.26 10:00:00"}));
    // The shared entry keeps the first point met, at 100 ms.
    QCOMPARE(window.PollTimes().Entries()[1].Time, first);
    // Position 0 is selected again and applied: the newest poll's values.
    QCOMPARE(window.SelectedPollTime().value_or(0.0), At(1, 10, 1, 0));
    QCOMPARE(Sensor(window, 0, 0, 2, 0).Value(), 7.0);
    // The first sensor has nothing within tolerance of 10:01:00, so it shows no data.
    QCOMPARE(Sensor(window, 0, 0, 0, 0).Value(), kNoData);
}

void TestSensorGrid::tenthsOfOneSecondMakeOneEntry() {
    fixture::UseTreeShape({{0}}, 2, 1);
    SensorMain window;
    window.ApplyHardConfig();
    // Column 1 is walked first, so its point names the entry.
    Points(Sensor(window, 0, 0, 0, 0), {{5.0, At(1, 10, 0, 0, 900)}});
    Points(Sensor(window, 0, 0, 1, 0), {{6.0, At(1, 10, 0, 0, 300)}});
    window.RefreshSelection();
    QCOMPARE(Texts(window), QStringList({"01.12.26 10:00:00"}));
    QCOMPARE(window.SelectedPollTime().value_or(0.0), At(1, 10, 0, 0, 900));
    QCOMPARE(Sensor(window, 0, 0, 0, 0).Value(), 5.0);
    QCOMPARE(Sensor(window, 0, 0, 1, 0).Value(), kNoData); // 0.6 s away
}

void TestSensorGrid::positionPastTheRebuiltListSelectsNothing() {
    fixture::UseTreeShape({{0}}, 1, 1);
    SensorMain window;
    window.ApplyHardConfig();
    TTIT& tit = Sensor(window, 0, 0, 0, 0);
    std::vector<ArchPoint> five;
    for (int day = 1; day <= 5; ++day)
        five.push_back({double(day), At(day, 10, 0, 0)});
    Points(tit, five);
    window.RefreshSelection();
    // Of five days listed newest first, row 3 is day 2, with value 2.0.
    Choose(window, 3);
    QCOMPARE(tit.Value(), 2.0);

    // Index 3 is deleted before index 1, so the second deletion still finds its point at index 1.
    tit.DeleteArchPoint(3, ReadingRulesOf(Params)); // two polls deleted
    tit.DeleteArchPoint(1, ReadingRulesOf(Params));
    window.RefreshSelection();
    QCOMPARE(window.PollTimes().rowCount(), 3);
    // The old position 3 is past the three remaining rows, so nothing is selected.
    QVERIFY(!window.SelectedPollTime());
    // With nothing selected, nothing is applied and the sensor keeps its earlier value.
    QCOMPARE(tit.Value(), 2.0);
}

void TestSensorGrid::noPointAtTheTimeShowsNoData() {
    fixture::UseTreeShape({{0}}, 2, 1);
    SensorMain window;
    window.ApplyHardConfig();
    Points(Sensor(window, 0, 0, 0, 0), {{1.0, At(1, 10, 0, 0)}, {2.0, At(2, 10, 0, 0)}});
    Points(Sensor(window, 0, 0, 1, 0), {{3.0, At(1, 10, 0, 0)}});
    window.RefreshSelection();
    // Row 1 is day 1, the older poll, and row 0 is day 2.
    Choose(window, 1);
    QCOMPARE(Sensor(window, 0, 0, 1, 0).Value(), 3.0);
    Choose(window, 0);
    QCOMPARE(Sensor(window, 0, 0, 0, 0).Value(), 2.0);
    // The second sensor has no day-2 point, so choosing day 2 sets it to kNoData, whose text is
    // empty.
    QCOMPARE(Sensor(window, 0, 0, 1, 0).Value(), kNoData);
    QVERIFY(Sensor(window, 0, 0, 1, 0).ValueText(ReadingRulesOf(Params)).empty());
}

// Times that cannot be written, beside good ones: they make no entry, the good ones keep theirs
// and are applied, and no cable selection logs an error.
void TestSensorGrid::unwritableTimesKeepTheList() {
    fixture::UseTreeShape({{0}}, 2, 2);
    SensorMain window;
    window.ApplyHardConfig();
    PostedLines posted;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Points(Sensor(window, 0, 0, 0, 0),
           {{1.0, At(1, 10, 0, 0)}, {2.0, nan}, {3.0, 2e9}, {4.0, -inf}, {5.0, At(2, 10, 0, 0)}});
    Points(Sensor(window, 0, 0, 0, 1), {{inf, At(2, 10, 0, 0)}, {6.0, inf}});
    Points(Sensor(window, 0, 0, 1, 0),
           {{7.0, EncodeDate(9999, 12, 31)}, {8.0, EncodeDate(1, 1, 1)}});
    window.RefreshSelection();
    // Order is by time, not text, so the year-9999 poll comes first despite reading "99".
    QCOMPARE(Texts(window), QStringList({"31.12.99 00:00:00", "02.12.26 10:00:00",
                                         "01.12.26 10:00:00", "01.01.01 00:00:00"}));
    // The rebuild applies position 0, the year-9999 poll.
    QCOMPARE(Sensor(window, 0, 0, 1, 0).Value(), 7.0);
    Choose(window, 1);
    QCOMPARE(Sensor(window, 0, 0, 0, 0).Value(), 5.0);
    // An infinite value shows as "Х", the same text a break gets.
    QCOMPARE(Sensor(window, 0, 0, 0, 1).ValueText(ReadingRulesOf(Params)), std::string("Х"));
    // Selecting cables rebuilds the list; it must keep four entries and post no error line.
    window.grDT->SelectCell(2, 1);
    window.grDT->SelectCell(1, 1);
    QCOMPARE(window.PollTimes().rowCount(), 4);
    QVERIFY(posted.Take().empty());
}

void TestSensorGrid::failedSensorIsValidAgain() {
    fixture::UseTreeShape({{0}}, 1, 1);
    SensorMain window;
    window.ApplyHardConfig();
    TTIT& tit = Sensor(window, 0, 0, 0, 0);
    Points(tit, {{12.0, At(1, 10, 0, 0)}});
    tit.AddValue(false, 20.0, At(2, 10, 0, 0), ReadingRulesOf(Params));
    // AddValue with false leaves the sensor invalid.
    QVERIFY(!tit.IsValid());
    window.RefreshSelection();
    // The rebuild applies the newest entry, day 1, which makes the sensor valid again with value
    // 12.
    QVERIFY(tit.IsValid());
    QCOMPARE(tit.Value(), 12.0);
}

// Random polls, many within one second, some rounding up to the next second, and one date a
// century away that reads the same.
void TestSensorGrid::fastRebuildEqualsTheLiteralRule() {
    // A fixed seed gives the same random archives on every run.
    std::mt19937 random(20261214);
    SiloBinTree tree(TreeShape({{3, 1, 2}}, 4, 3));
    std::vector<TDateTime> polls;
    for (int i = 0; i < 40; ++i)
        polls.push_back(At(1 + i % 28, i % 24, i % 60, i % 3 == 0 ? 59 : 7));
    polls.push_back(At(1, 0, 0, 7));
    // With a two-digit year this formats like 2026-12-01 00:00:07, so the literal rule merges the
    // two by their text.
    polls.push_back(EncodeDateTime(1926, 12, 1, 0, 0, 7, 0));
    std::uniform_int_distribution<int> poll(0, int(polls.size()) - 1);
    std::uniform_real_distribution<double> msOffset(0.0, 1999.0);
    const ReadingRules rules = DefaultRules();
    for (int d = 0; d < tree.GetSiloBin(0).DevCount(); ++d) {
        TDev& dev = tree.GetSiloBin(0).GetDev(d);
        for (int i = 0; i < dev.TITCount(); ++i) {
            std::vector<ArchPoint> points;
            for (int k = 0; k < 12; ++k)
                points.push_back({double(k), polls[std::size_t(poll(random))] +
                                                 msOffset(random) / kMSecsPerDay});
            dev.GetTIT(i)->LoadArch(points, rules);
        }
    }
    // The grid's walk: column by column.
    std::vector<const TDev*> walk;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            walk.push_back(&tree.GetSiloBin(0).GetDevAt(r, c));
    const std::vector<PollTimeEntry> expected = LiteralPollTimes(walk);
    // More than 40 entries shows that the offsets produced many distinct shown seconds.
    QVERIFY(expected.size() > 40);
    QCOMPARE(BuildPollTimes(walk), expected);

    // The first point within the tolerance, as a scan in list order finds it.
    for (const TDev* dev : walk)
        for (int i = 0; i < dev->TITCount(); ++i) {
            const auto avg = dev->GetTIT(i)->Avg();
            for (const PollTimeEntry& entry : expected) {
                // Shifts are in days: 0.9e-6 is about 78 ms and 1.2e-6 about 104 ms, probing times
                // near each entry and further away.
                for (const double shift : {0.0, 0.9e-6, -0.9e-6, 1.2e-6}) {
                    const TDateTime t = entry.Time + shift;
                    const ArchPoint* literal = nullptr;
                    for (const ArchPoint& p : avg)
                        if (!literal && std::fabs(p.Time - t) <= kPollTimeTolerance)
                            literal = &p;
                    // FindPointAt must return the same pointer as the scan, i.e. the first point
                    // in list order, not just any close one.
                    QCOMPARE(FindPointAt(avg, t), literal);
                }
            }
        }
}

// Each application recomputes the rate alarm once per sensor with a value, and a found rate
// writes its "speed" trace: the trace counts the applications.
void TestSensorGrid::oneApplicationPerChoiceAndRebuild() {
    Params.UseCheckSpeed = true;
    fixture::UseTreeShape({{0}}, 1, 2);
    SensorMain window;
    window.ApplyHardConfig();
    TTIT& tit = Sensor(window, 0, 0, 0, 1);
    std::vector<ArchPoint> days;
    for (int day = 1; day <= 6; ++day)
        days.push_back({10.0 + day, At(day, 10, 0, 0)});
    Points(tit, days);
    int lines = 0;
    SetSpeedTraceWriterForTesting([&lines](const std::string&) { ++lines; });
    // A value at the last day's time has five days behind it, so the rate is found; the lines this
    // writes set the count for one application.
    tit.AddValue(true, 16.0, days.back().Time, ReadingRulesOf(Params));
    const int perApplication = lines;
    QVERIFY(perApplication > 0);

    lines = 0;
    window.RefreshSelection();
    // A rebuild applies position 0 exactly once.
    QCOMPARE(lines, perApplication);
    lines = 0;
    Choose(window, 5);
    QCOMPARE(lines, 0); // the first day has no five days behind it: no rate
    Choose(window, 0);
    // Choosing the newest day again applies once more.
    QCOMPARE(lines, perApplication);
    lines = 0;
    window.grTIT->setCurrentIndex(window.grTIT->Sensors().index(1, 1)); // the operator's move
    QCOMPARE(lines, perApplication);
}

// Four polls six hours apart averaged over a day make one point, in the shown silo body only.
void TestSensorGrid::recalcRebuildsTheShownSiloBodyOnly() {
    fixture::UseTreeShape({{0}, {1}}, 1, 1);
    SensorMain window;
    window.ApplyHardConfig();
    std::vector<ArchPoint> day;
    for (int h = 0; h < 24; h += 6)
        day.push_back({double(h), At(1, h, 0, 0)});
    Points(Sensor(window, 0, 0, 0, 0), day);
    Points(Sensor(window, 1, 0, 0, 0), day);
    // Set after loading, so only RecalcShownSiloBin can use the new period.
    Params.AvgPeriod = 1439;
    window.RecalcShownSiloBin();
    // Body 0 is shown and rebuilt to one averaged point, while body 1 keeps its four.
    QCOMPARE(Sensor(window, 0, 0, 0, 0).AvgCount(), 1);
    QCOMPARE(Sensor(window, 1, 0, 0, 0).AvgCount(), 4);
}

void TestSensorGrid::cells() {
    SiloBinTree tree(TreeShape({{0}}, 1, 3));
    TDev& dev = tree.GetSiloBin(0).GetDev(0);
    const ReadingRules rules = DefaultRules();
    dev.GetTIT(0)->AddValue(true, 5.0, At(1, 10, 0, 0), rules); // R0 0: never polled
    for (int i = 1; i < 3; ++i) {
        // Sensors 1 and 2 get a calibration; sensor 0 has none.
        dev.GetTIT(i)->SetCalibration(0.0, 1.0, 100.0);
        dev.GetTIT(i)->AddValue(true, 5.0, At(1, 10, 0, 0), rules);
    }
    SensorGridView grid;
    grid.SetRows(3);
    grid.SetDev(&dev);
    grid.SetCurrentRow(0);
    // Three rows of 41 pixels plus 3.
    QCOMPARE(grid.height(), 41 * 3 + 3);
    const SensorGridModel& model = grid.Sensors();
    // Rows are reversed: row 2 holds sensor 0, labelled "1", and row 0 holds sensor 2.
    QCOMPARE(model.index(2, 0).data().toString(), "1");
    QCOMPARE(model.SensorAt(2), dev.GetTIT(0));
    QCOMPARE(model.SensorAt(0), dev.GetTIT(2));

    grid.resize(grid.size());
    const QImage image = grid.grab().toImage();
    auto cell = [&](int row, int column) {
        // visualRect is in viewport coordinates; adding the viewport's offset maps it into the
        // grabbed image.
        return grid.visualRect(model.index(row, column)).translated(grid.viewport()->pos());
    };
    // The uncalibrated sensor draws grey, and the calibrated ones draw lime.
    QCOMPARE(Pixel(image, cell(2, 1)), QColor(0xC0, 0xC0, 0xC0)); // "Нет"
    QCOMPARE(Pixel(image, cell(1, 1)), QColor(0, 255, 0));        // lime
    QCOMPARE(Pixel(image, cell(0, 1)), QColor(0, 255, 0));
    // Row 0 is current, so only its text is blue.
    QVERIFY(BluePixels(image, cell(0, 1)) > 0); // the selected cell's text
    QCOMPARE(BluePixels(image, cell(1, 1)), 0);

    // With no device, every row draws grey.
    grid.SetDev(nullptr);
    const QImage empty = grid.grab().toImage();
    for (int row = 0; row < 3; ++row)
        QCOMPARE(Pixel(empty, cell(row, 1)), QColor(0xC0, 0xC0, 0xC0));
}

void TestSensorGrid::temperatureText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("short circuit") << -40.0 << "КЗ";
    QTest::newRow("no data") << -999.0 << "???";
    QTest::newRow("break") << 70.5 << "Х";
    // One decimal with a comma, padded to five characters: " 21,5".
    QTest::newRow("one decimal, five wide") << 21.46 << " 21,5°C";
    // -36.0 is a reading, unlike -40.0, which shows as a short circuit.
    QTest::newRow("limit is a reading") << -36.0 << "-36,0°C";
}

void TestSensorGrid::temperatureText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    SensorMain window;
    QCOMPARE(window.TemperatureText(value), text);
}

void TestSensorGrid::airLabel() {
    fixture::UseTreeShape({{0}, {4, 5}}, 2, 2);
    // Block 5 is position 1 among body 2's blocks {4, 5}; with cable 1 and sensor 1 this is the
    // sensor whose archive Points fills below.
    Params.Hard.AirBlock = 5;
    Params.Hard.AirCable = 1;
    Params.Hard.AirSensor = 1;
    SensorMain window;
    window.ApplyHardConfig();
    Points(Sensor(window, 1, 1, 1, 1), {{21.46, At(1, 10, 0, 0)}, {-40.0, At(2, 10, 0, 0)}});
    Points(Sensor(window, 0, 0, 0, 0), {{1.0, At(3, 10, 0, 0)}});
    window.RefreshSelection();
    // Only body 1's single poll is listed, so the air sensor in body 2 has nothing at that time.
    QCOMPARE(window.PollTimes().rowCount(), 1); // silo body 1 is shown
    QCOMPARE(window.lbAirTemp->text(), "Температура наружного воздуха - нет данных");

    // Showing body 2 rebuilds the list from its two polls: row 1 is day 1 and row 0 is day 2.
    window.tbSelSilBin->setValue(2);
    Choose(window, 1);
    // The two spaces are the colon's space plus the padding of the five-wide " 21,5".
    QCOMPARE(window.lbAirTemp->text(), "Температура наружного воздуха:  21,5°C");
    Choose(window, 0);
    QCOMPARE(window.lbAirTemp->text(), "Температура наружного воздуха: КЗ");

    // The cable has two sensors, so sensor 2 names none and the label reports no data.
    Params.Hard.AirSensor = 2; // no such sensor on the cable
    Choose(window, 1);
    QCOMPARE(window.lbAirTemp->text(), "Температура наружного воздуха - нет данных");
}

namespace {

TfmDetalTIT& Detal(QDialog& dialog) {
    // Throws std::bad_cast if the scripted dialog is not the correction dialog.
    return dynamic_cast<TfmDetalTIT&>(dialog);
}

} // namespace

void TestSensorGrid::correctionShowsTheCablesRows() {
    fixture::UseTreeShape({{0}}, 1, 4);
    SensorMain window;
    window.ApplyHardConfig();
    TDev& dev = window.SiloBins().GetSiloBin(0).GetDev(0);
    for (int i = 0; i < 4; ++i)
        dev.GetTIT(i)->SetCalibration(0.25 * i, 1.0 + i, 100.0 + i);
    int visible = 0;
    double shownR0 = 0.0;
    window.Script().dialogs.push_back([&](QDialog& dialog) {
        TfmDetalTIT& d = Detal(dialog);
        for (int i = 0; i < TfmDetalTIT::kRows; ++i)
            visible += d.edDT[std::size_t(i)]->isVisibleTo(&d) ? 1 : 0;
        shownR0 = d.edOff[3]->value();
        d.edDT[2]->setValue(7.5);
        d.accept();
        return d.result();
    });
    // A right click on the sensor grid opens the correction dialog, which the scripted function
    // answers.
    QTest::mouseClick(window.grTIT->viewport(), Qt::RightButton);
    QCOMPARE(visible, 4);
    // 103 is sensor 3's R0, shown in row 3's offset field.
    QCOMPARE(shownR0, 103.0);
    QCOMPARE(dev.GetTIT(2)->DT(), 7.5);
    QCOMPARE(dev.GetTIT(3)->R0(), 103.0);
    // Sensor 1's K stays 2.0, so fields left unedited are written back unchanged.
    QCOMPARE(dev.GetTIT(1)->K(), 2.0);
    // No dialog appeared beyond the scripted one.
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestSensorGrid::correctionCancelChangesNothing() {
    fixture::UseTreeShape({{0}}, 1, 2);
    SensorMain window;
    window.ApplyHardConfig();
    TDev& dev = window.SiloBins().GetSiloBin(0).GetDev(0);
    dev.GetTIT(0)->SetCalibration(1.0, 2.0, 3.0);
    window.Script().dialogs.push_back([](QDialog& dialog) {
        TfmDetalTIT& d = Detal(dialog);
        d.edDT[0]->setValue(9.0);
        // Even with copying to marked cables checked, rejecting must not write anything.
        d.chAllDev->setChecked(true);
        d.reject();
        return d.result();
    });
    window.grTITMouseUp();
    QCOMPARE(dev.GetTIT(0)->DT(), 1.0);
    QCOMPARE(dev.GetTIT(0)->K(), 2.0);
}

void TestSensorGrid::correctionCopiesToMarkedCables() {
    fixture::UseTreeShape({{0}, {1}}, 2, 2);
    SensorMain window;
    window.ApplyHardConfig();
    TDev& source = window.SiloBins().GetSiloBin(0).GetDevAt(0, 1);
    TDev& sameBody = window.SiloBins().GetSiloBin(0).GetDevAt(0, 0);
    TDev& otherBody = window.SiloBins().GetSiloBin(1).GetDevAt(0, 1);
    TDev& unmarked = window.SiloBins().GetSiloBin(1).GetDevAt(0, 0);
    // Marks three cables across two bodies; `unmarked` is left out.
    for (TDev* dev : {&source, &sameBody, &otherBody})
        dev->SetSelected(true);
    // Makes `source` the shown cable, whose values the dialog edits.
    window.grDT->SelectCell(2, 1);
    window.Script().dialogs.push_back([](QDialog& dialog) {
        TfmDetalTIT& d = Detal(dialog);
        d.edDT[0]->setValue(1.5);
        d.edMul[1]->setValue(1.25);
        d.edOff[1]->setValue(98.0);
        d.chAllDev->setChecked(true);
        d.accept();
        return d.result();
    });
    window.grTITMouseUp();
    for (TDev* dev : {&source, &sameBody, &otherBody}) {
        QCOMPARE(dev->GetTIT(0)->DT(), 1.5);
        // Fields not edited are copied as the source has them, here K 1.0.
        QCOMPARE(dev->GetTIT(0)->K(), 1.0);
        QCOMPARE(dev->GetTIT(1)->K(), 1.25);
        QCOMPARE(dev->GetTIT(1)->R0(), 98.0);
    }
    // The unmarked cable keeps its zeros.
    QCOMPARE(unmarked.GetTIT(0)->DT(), 0.0);
    QCOMPARE(unmarked.GetTIT(1)->R0(), 0.0);
}

// A silo body without blocks has no cable to select: "СИЛОС:" names none, the sensor grid shows no
// sensor and the poll-time list, which covers the shown silo body, is empty. A right click on
// the sensor grid then opens the correction dialog with every row hidden, and OK changes nothing.
void TestSensorGrid::siloBodyWithoutBlocksShowsNoSensor() {
    fixture::UseTreeShape({{0}, {}}, 2, 1);
    SensorMain window;
    window.ApplyHardConfig();
    TDev& shown = window.SiloBins().GetSiloBin(0).GetDevAt(0, 0);
    shown.SetSiloNo(PackSiloNo("12"));
    TDev& marked = window.SiloBins().GetSiloBin(0).GetDevAt(0, 1);
    marked.SetSelected(true);
    Points(*shown.GetTIT(0), {{5.0, At(1, 10, 0, 0)}});
    window.grDT->SelectCell(1, 1);
    QCOMPARE(window.lDevName->text(), QStringLiteral("СИЛОС: 12"));
    QCOMPARE(window.PollTimes().rowCount(), 1);

    window.tbSelSilBin->setValue(2);
    QCOMPARE(window.grDT->Cables().rowCount(), 0);
    QCOMPARE(window.lDevName->text(), QStringLiteral("СИЛОС: "));
    QCOMPARE(window.grTIT->Sensors().Dev(), nullptr);
    QCOMPARE(window.PollTimes().rowCount(), 0);
    QVERIFY(!window.SelectedPollTime());
    window.RefreshSelection();
    QCOMPARE(window.PollTimes().rowCount(), 0);

    bool anyRow = true;
    window.Script().dialogs.push_back([&](QDialog& dialog) {
        TfmDetalTIT& d = Detal(dialog);
        anyRow = std::any_of(d.edDT.begin(), d.edDT.end(),
                             [&](const QDoubleSpinBox* e) { return e->isVisibleTo(&d); });
        d.chAllDev->setChecked(true);
        d.accept();
        return d.result();
    });
    window.grTITMouseUp();
    QVERIFY(!anyRow);
    // OK with no rows writes nothing, not even to the marked cable.
    QCOMPARE(shown.GetTIT(0)->DT(), 0.0);
    QCOMPARE(marked.GetTIT(0)->DT(), 0.0);

    // Back on silo body 1, its cable is shown again.
    window.tbSelSilBin->setValue(1);
    QCOMPARE(window.lDevName->text(), QStringLiteral("СИЛОС: 12"));
    QCOMPARE(window.grTIT->Sensors().Dev(), &shown);
    QCOMPARE(window.PollTimes().rowCount(), 1);
}

void TestSensorGrid::deleteKey_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<int>("entriesAfter");
    QTest::newRow("not an administrator") << false << false << 2;
    QTest::newRow("administrator") << true << false << 1;
    // A release flagged as auto-repeat comes from a held key and must not delete.
    QTest::newRow("repeated release of a held key") << true << true << 2;
}

void TestSensorGrid::deleteKey() {
    QFETCH(bool, admin);
    QFETCH(bool, autoRepeat);
    QFETCH(int, entriesAfter);
    fixture::UseTreeShape({{0}}, 1, 1);
    SensorMain window;
    window.ApplyHardConfig();
    TTIT& tit = Sensor(window, 0, 0, 0, 0);
    Points(tit, {{1.0, At(1, 10, 0, 0)}, {2.0, At(2, 10, 0, 0)}});
    // The two user cases differ only in the password string chosen by `admin`.
    window.State().Users.push_back(std::make_unique<TUser>("user", admin ? "1pw" : "0pw"));
    window.State().CurrentUser = window.State().Users.back().get();
    window.RefreshSelection();
    // Command states are refreshed after the user change, so the delete command follows the new
    // rights.
    window.updateCommandStates();

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), autoRepeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier, QString(), autoRepeat);
    // Both press and release go to the list; the counts show at most one deletion.
    QApplication::sendEvent(window.lbExchgTime, &press);
    QApplication::sendEvent(window.lbExchgTime, &release);
    QCOMPARE(window.PollTimes().rowCount(), entriesAfter);
    // Deleting the entry also removes the point from the sensor's archive.
    QCOMPARE(tit.ArchCount(), entriesAfter);
    if (entriesAfter == 1) {
        QCOMPARE(Texts(window), QStringList({"01.12.26 10:00:00"}));
        QCOMPARE(tit.Value(), 1.0); // the remaining poll at position 0, applied
    }
}

QTEST_MAIN(TestSensorGrid)
#include "test_sensor_grid.moc"
