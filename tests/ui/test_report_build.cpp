// The report's rows, cells and header from a small tree, and the report commands of the main
// window with a chosen poll time.
#include "PostedLines.h"
#include "UiFixture.h"
#include "fakes/TreeFixture.h"
#include "model/base/Format.h"
#include "model/log/LogFile.h"
#include "model/tree/TTIT.h"
#include "ui/Colors.h"
#include "ui/dialogs/FReportTime.h"
#include "ui/dialogs/FSelTemperature.h"
#include "ui/reports/ReportData.h"
#include "ui/reports/ReportFile.h"
#include "ui/reports/ReportPreview.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QMenu>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The poll time every archive point and report in this file uses unless a test passes another;
// manualTime expects the time dialog to open on it.
const TDateTime kT = EncodeDateTime(2024, 3, 5, 10, 15, 0, 0);
// NaN never equals anything, so callers test it with std::isnan rather than ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN(); // no averaged point

// Gives cable `dev` of silo body `bin` a silo number and, per sensor, one archive point at `time`
// (kNone: none).
void SetCable(SiloBinTree& tree, int bin, int dev, const char* siloNo, const QList<double>& values,
              TDateTime time = kT) {
    // Cables are counted through a silo body's blocks in the order TreeShape lists them: with 12
    // cables a block, dev 12 is cable 1 of the body's second listed block.
    TDev& cable = tree.GetSiloBin(bin).GetDev(dev);
    cable.SetSiloNo(PackSiloNo(siloNo));
    const ReadingRules rules = DefaultRules();
    // Stops at the shorter of the two lists: surplus values are dropped, and sensors past the end
    // of `values` get no point at all.
    for (int k = 0; k < values.size() && k < cable.TITCount(); ++k) {
        // A kNone entry loads nothing, so that sensor has no archive point at `time`, which
        // differs from loading a value such as -999.
        if (!std::isnan(values[k]))
            cable.GetTIT(k)->LoadArch({{values[k], time}}, rules);
    }
}

// Reads one QString field of every row, through a pointer to member, in the table's row order, so
// one helper serves No, SilNo and other text fields.
QStringList Column(const ReportTable& table, QString ReportRow::*field) {
    QStringList texts;
    for (const ReportRow& row : table.Rows())
        texts << row.*field;
    return texts;
}

// With the defaults, the error threshold is 30 and rows are not sorted by silo number.
ReportRules Rules(int tmax = 30, bool bySilo = false) {
    ReportRules rules;
    rules.Tmax = tmax;
    rules.SortBySilo = bySilo;
    return rules;
}

// The main window with a poll time chosen by the test.
class ReportMain : public ScriptedMain {
public:
    // An empty optional stands for no poll time chosen; SelectedPollTime hands this value to the
    // window's report code.
    std::optional<TDateTime> pollTime;
    // Counts the main-view command so the test can tell that closing the preview switched back
    // exactly once.
    int mainViews = 0;

protected:
    std::optional<TDateTime> SelectedPollTime() const override { return pollTime; }
    // Counts the call, then runs the window's own handler so the switch still happens.
    void acMainViewExecute() override {
        ++mainViews;
        TfmMain::acMainViewExecute();
    }
};

// Runs one of poppler's tools on a file and gives its standard output. A missing tool fails the
// test: the test set-up installs poppler-utils.
QString Poppler(const QString& tool, const QStringList& arguments) {
    // The tool is named without a path, so it must be found by the process search path.
    QProcess process;
    process.start(tool, arguments);
    // A timeout after 60 s, a crash or a non-zero exit gives an empty string, so the caller's
    // checks on the output fail instead of the test hanging.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), qPrintable(process.errorString()));
        return {};
    }
    // Decoded as UTF-8 because the report text is Cyrillic.
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString MemoText(ReportMain& window, const char* name) {
    // The text that the named memo of the window's current report holds, such as meTime or meTemp.
    return window.frReport().Memo(QString::fromLatin1(name)).Text;
}

} // namespace

class TestReportBuild : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so settings one test changes (CheckSpeed, Requisites) and
    // files it leaves do not reach the next.
    void init() {
        Params.SetDefaults();
        fixture::ClearProgramFolder();
    }

    void rowNumbersAndSorting();
    void filters_data();
    void filters();
    void everySiloBodyAndTimeSearch();
    void rateTraceFailure();
    void cells_data();
    void cells();
    void header();
    void rangeDialog();
    void windowCommands();
    void manualTime();
    void noPollTime();
    void findAndPrint();
    void checkChangeSpeed();
    void pdfText();
};

void TestReportBuild::rowNumbersAndSorting() {
    // Blocks 100, 9 and 10 (counted from 1) in one silo body, block 3 with 12 cables in another.
    SiloBinTree tree(TreeShape({{99, 8, 9}, {2}}, 12, 1));
    SetCable(tree, 0, 0, "10", {1});  // block 100, cable 1
    SetCable(tree, 0, 12, "9", {1});  // block 9
    SetCable(tree, 0, 24, "09", {1}); // block 10
    SetCable(tree, 1, 11, "1a", {1}); // silo body 2, block 3, cable 12
    ReportTable table;
    table.Fill(tree, kT, {}, Rules());
    // The expected order is the text order of No: "0110001" comes before "011001" because, after
    // the common "01100", '0' is below '1'. Block 100 takes three digits.
    QCOMPARE(Column(table, &ReportRow::No), QStringList({"010901", "0110001", "011001", "020312"}));
    // The silo number "1a" is not a number, so its integer form is -1; row 0's "9" gives 9.
    QCOMPARE(table.Rows()[3].SilNoInt, -1);
    QCOMPARE(table.Rows()[0].SilNoInt, 9);

    // By silo number the texts are compared: "09" < "10" < "1a" < "9".
    table.Fill(tree, kT, {}, Rules(30, true));
    QCOMPARE(Column(table, &ReportRow::SilNo), QStringList({"09", "10", "1a", "9"}));

    // Letter case does not count; equal keys keep the cables' order.
    SiloBinTree cased(TreeShape({{0}}, 3, 1));
    SetCable(cased, 0, 0, "b", {1});
    SetCable(cased, 0, 1, "A", {1});
    SetCable(cased, 0, 2, "B", {1});
    table.Fill(cased, kT, {}, Rules(30, true));
    // "b" and "B" compare equal and stay in cable order (cables 1 and 3) after "A" on cable 2.
    QCOMPARE(Column(table, &ReportRow::No), QStringList({"010102", "010101", "010103"}));
}

void TestReportBuild::filters_data() {
    // errorsOnly selects the error report; tmin and tmax give the temperature range, with 0 and 0
    // meaning no range.
    QTest::addColumn<bool>("errorsOnly");
    QTest::addColumn<int>("tmin");
    QTest::addColumn<int>("tmax");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<bool>("row");
    QTest::addColumn<QList<double>>("shown"); // kNone: empty cell

    // A short alias that keeps the expected lists readable.
    const double n = kNone;
    // With Tmax 30, only a reading above 30 is an error; exactly 30 is not, so the cable gets no
    // row.
    QTest::newRow("errors: 30 is not above")
        << true << 0 << 0 << QList{30.0, 20.0} << false << QList<double>{};
    // Once a cable qualifies, all its values are shown, including the 20 that is no error; the six
    // entries match the six sensors, and those without points are empty.
    QTest::newRow("errors: 30.1 shows all values")
        << true << 0 << 0 << QList{30.1, 20.0} << true << QList{30.1, 20.0, n, n, n, n};
    QTest::newRow("errors: break counts")
        << true << 0 << 0 << QList{70.01, 10.0} << true << QList{70.01, 10.0, n, n, n, n};
    // A short circuit (below -36) and the no-data value -999 do not make a cable count as an
    // error.
    QTest::newRow("errors: short circuit does not")
        << true << 0 << 0 << QList{-36.01, 10.0} << false << QList<double>{};
    QTest::newRow("errors: no data does not")
        << true << 0 << 0 << QList{-999.0, 10.0} << false << QList<double>{};
    // Both ends of the range are inclusive: 10 and 20 are shown, while 9.9 and 20.1 leave their
    // cells empty yet the row remains.
    QTest::newRow("range 10..20") << false << 10 << 20 << QList{10.0, 20.0, 9.9, 20.1} << true
                                  << QList{10.0, 20.0, n, n, n, n};
    QTest::newRow("range: nothing inside")
        << false << 10 << 20 << QList{5.0, 25.0} << false << QList<double>{};
    QTest::newRow("range 0..0 is full")
        << false << 0 << 0 << QList{-5.0, 50.0} << true << QList{-5.0, 50.0, n, n, n, n};
    // Once tmax is non-zero, tmin 0 is a real lower limit, so -3 is hidden.
    QTest::newRow("range 0..25 hides below 0")
        << false << 0 << 25 << QList{-3.0, 5.0} << true << QList{n, 5.0, n, n, n, n};
    QTest::newRow("one sensor, five empty")
        << false << 0 << 0 << QList{n, n, 15.0} << true << QList{n, n, 15.0, n, n, n};
    // A cable with no point at the poll time gives no row even with no filter.
    QTest::newRow("no value at the time")
        << false << 0 << 0 << QList{n, n} << false << QList<double>{};
}

void TestReportBuild::filters() {
    QFETCH(bool, errorsOnly);
    QFETCH(int, tmin);
    QFETCH(int, tmax);
    QFETCH(QList<double>, values);
    QFETCH(bool, row);
    QFETCH(QList<double>, shown);
    // One silo body with one block holding one cable of six sensors.
    SiloBinTree tree(TreeShape({{0}}, 1, 6));
    SetCable(tree, 0, 0, "5", values);
    ReportTable table;
    // The filter is passed as {errorsOnly, tmin, tmax}; Rules(30) sets the error threshold.
    table.Fill(tree, kT, {errorsOnly, tmin, tmax}, Rules(30));
    QCOMPARE(table.Rows().size(), size_t(row ? 1 : 0));
    if (!row)
        return;
    const ReportRow& r = table.Rows()[0];
    for (int k = 0; k < kReportSensors; ++k) {
        // Each cell is checked: it holds a value exactly where `shown` is not kNone, and Alarm is
        // filled exactly where TD is.
        QCOMPARE(r.TD[k].has_value(), !std::isnan(shown[k]));
        QCOMPARE(r.Alarm[k].has_value(), r.TD[k].has_value());
        if (r.TD[k])
            QCOMPARE(*r.TD[k], shown[k]);
    }
}

void TestReportBuild::everySiloBodyAndTimeSearch() {
    // Two silo bodies, each of one block with two one-sensor cables; the second body's block is
    // numbered 2.
    SiloBinTree tree(TreeShape({{0}, {1}}, 2, 1));
    SetCable(tree, 0, 0, "1", {11});
    SetCable(tree, 1, 0, "0", {33});                // not installed
    SetCable(tree, 0, 1, "3", {44}, kT + 1.0 / 24); // another poll
    // 0.9e-6 of a day is about 0.078 s, so this point is matched to the poll at kT.
    SetCable(tree, 1, 1, "2", {22}, kT + 0.9e-6);   // the same poll, 0.08 s later
    ReportTable table;
    table.Fill(tree, kT, {}, Rules());
    // At kT: cable 1 of the first body, and cable 2 of body 2's block 2 ("020202"); the silo-"0"
    // cable is left out and the hour-later point does not match.
    QCOMPARE(Column(table, &ReportRow::No), QStringList({"010101", "020202"}));
    table.Fill(tree, kT + 1.0 / 24, {}, Rules());
    // One hour later, only the cable whose point was loaded at that time appears.
    QCOMPARE(Column(table, &ReportRow::No), QStringList({"010102"}));
}

// A rate trace that cannot be written costs one error line per build; the rates still mark the
// alarms.
void TestReportBuild::rateTraceFailure() {
    SiloBinTree tree(TreeShape({{0}}, 1, 2));
    const ReadingRules rules = DefaultRules();
    TDev& cable = tree.GetSiloBin(0).GetDev(0);
    cable.SetSiloNo(PackSiloNo("7"));
    for (int k = 0; k < 2; ++k) {
        std::vector<ArchPoint> days;
        // Five daily points: sensor 0 runs 16, 17, 18, 19, 20 (+1 a day) and sensor 1 runs 12, 14,
        // 16, 18, 20 (+2 a day).
        for (int d = 4; d >= 0; --d)
            days.push_back({20.0 - d * (k + 1), DateOf(kT) - d + 0.1}); // +1 and +2 °C a day
        // Points sit at 0.1 of a day past midnight; the last is moved onto kT so the report finds
        // a reading at the poll time.
        days.back().Time = kT;
        cable.GetTIT(k)->LoadArch(days, rules);
    }
    int writes = 0;
    // A trace writer that counts its calls and always throws, as a log file that cannot be opened
    // would.
    SetSpeedTraceWriterForTesting([&](const std::string&) {
        ++writes;
        throw ELogFileError("Не удалось открыть speed.log");
    });
    PostedLines posted;
    ReportTable table;
    ReportRules report = Rules(30);
    report.UseCheckSpeed = true;
    // A limit of 1.5 a day: sensor 0's +1 is within it, sensor 1's +2 is beyond it, so the alarms
    // below are false and true.
    report.CheckSpeed = 1.5;
    table.Fill(tree, kT, {}, report);
    // Reset before the checks, so a failing QCOMPARE, which returns early, cannot leave the
    // throwing writer for later tests.
    SetSpeedTraceWriterForTesting({});
    QCOMPARE(table.Rows().size(), size_t(1));
    QCOMPARE(table.Rows()[0].Alarm[0], std::optional<bool>(false));
    QCOMPARE(table.Rows()[0].Alarm[1], std::optional<bool>(true));
    // One write attempt and one error line for the whole build, although the table is still
    // filled.
    QCOMPARE(writes, 1);
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0], std::make_pair(int(lkError), std::string("Не удалось открыть speed.log")));
}

void TestReportBuild::cells_data() {
    QTest::addColumn<double>("value"); // kNone: null
    QTest::addColumn<bool>("alarm");
    QTest::addColumn<int>("checkT1");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("fill"); // invalid: none

    // An invalid QColor means the cell gets no fill; plain readings expect white.
    const QColor none;
    const QColor window = Qt::white;
    QTest::newRow("null") << kNone << false << 0 << true << "" << none;
    // -999 is the no-data value: empty text on grey.
    QTest::newRow("no data") << -999.0 << false << 0 << true << "" << QColor(192, 192, 192);
    // -36 itself is still a reading; the text has one decimal with a comma and is padded to five
    // characters, as in " 70,0" and "  5,0".
    QTest::newRow("-36 is a reading") << -36.0 << false << 0 << true << "-36,0" << window;
    QTest::newRow("short circuit")
        << -36.01 << false << 0 << true << "КЗ" << ToQColor(MakeColor(1, 0, 0));
    // 70 itself is a reading; with the alarm set it takes the speed colour.
    QTest::newRow("70 is a reading")
        << 70.0 << true << 0 << true << " 70,0" << ToQColor(MakeColor(0, 0, 7));
    // A break is shown as the Cyrillic letter Х (U+0425), not the Latin X.
    QTest::newRow("break, Cyrillic Х")
        << 70.01 << false << 0 << true << "\u0425" << ToQColor(MakeColor(2, 0, 0));
    QTest::newRow("over CheckT2") << 25.0 << false << 0 << true << " 25,0"
                                  << ToQColor(MakeColor(0, 2, 0));
    // 35 is above both CheckT2 (20) and Tmax (30); the Tmax colour wins, and an alarm beats both.
    QTest::newRow("over Tmax beats CheckT2")
        << 35.0 << false << 0 << true << " 35,0" << ToQColor(MakeColor(0, 0, 3));
    QTest::newRow("alarm beats Tmax")
        << 35.0 << true << 0 << true << " 35,0" << ToQColor(MakeColor(0, 0, 7));
    // CheckT1 0 turns that check off, so 5 stays white; with CheckT1 4, 5 is above it and takes
    // its colour.
    QTest::newRow("CheckT1 0 never") << 5.0 << false << 0 << true << "  5,0" << window;
    QTest::newRow("CheckT1 4") << 5.0 << false << 4 << true << "  5,0"
                               << ToQColor(MakeColor(0, 1, 0));
    // With colour printing off no cell is filled, not even the grey of no data, while the text
    // stays the same.
    QTest::newRow("colour off") << 35.0 << true << 0 << false << " 35,0" << none;
    QTest::newRow("colour off, no data") << -999.0 << false << 0 << false << "" << none;
    // What a damaged archive might still hold: a break or a short circuit, never an empty report.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("+Inf") << inf << false << 0 << true << "\u0425" << ToQColor(MakeColor(2, 0, 0));
    QTest::newRow("1e308") << 1e308 << false << 0 << true << "\u0425"
                           << ToQColor(MakeColor(2, 0, 0));
    QTest::newRow("-Inf") << -inf << false << 0 << true << "КЗ" << ToQColor(MakeColor(1, 0, 0));
    QTest::newRow("-1e308") << -1e308 << false << 0 << true << "КЗ" << ToQColor(MakeColor(1, 0, 0));
}

void TestReportBuild::cells() {
    QFETCH(double, value);
    QFETCH(bool, alarm);
    QFETCH(int, checkT1);
    QFETCH(bool, colour);
    QFETCH(QString, text);
    QFETCH(QColor, fill);
    ReportCellRules rules;
    rules.ColorPrint = colour;
    rules.Decimals = 1;
    rules.Tmax = 30;
    rules.CheckT1 = checkT1;
    rules.CheckT2 = 20;
    rules.UseCheckSpeed = true;
    // Each rule gets its own colour, so the fill tells which rule chose it.
    rules.ColorKz = MakeColor(1, 0, 0);
    rules.ColorX = MakeColor(2, 0, 0);
    rules.ColorCheckT1 = MakeColor(0, 1, 0);
    rules.ColorCheckT2 = MakeColor(0, 2, 0);
    rules.ColorMaxT = MakeColor(0, 0, 3);
    rules.ColorSpeed = MakeColor(0, 0, 7);
    ReportRow row;
    const int k = 4;
    // kNone leaves both TD and Alarm of sensor k empty, which is the null case.
    if (!std::isnan(value)) {
        row.TD[k] = value;
        row.Alarm[k] = alarm;
    }
    const ReportCell cell = ReportCellOf(row, k, rules);
    QCOMPARE(cell.Text, text);
    QCOMPARE(cell.Fill.has_value(), fill.isValid());
    if (fill.isValid())
        QCOMPARE(*cell.Fill, fill);
}

void TestReportBuild::header() {
    const ElevatorProperty props{"Д", "Г", "Э", "О"};
    // An empty filter hides the range and error lines.
    ReportHeader h = MakeReportHeader(EncodeDateTime(2024, 2, 1, 8, 30, 0, 0), {}, props);
    QCOMPARE(h.Time, QStringLiteral("Протокол температур на 01.02.24 08:30:00"));
    QVERIFY(!h.TempVisible);
    QVERIFY(!h.ErrorVisible);
    // The fields of ElevatorProperty come in the order region, city, elevator, area: "Д" goes to
    // Район, "Г" to Город, "Э" to Элеватор and "О" to Область.
    QCOMPARE(QStringList({h.Region, h.Area, h.City, h.Elevator}),
             QStringList({"Район: Д", "Область: О", "Город: Г", "Элеватор: Э"}));
    // The filter {true, 10, 20} shows both lines, and the range text uses degree signs.
    h = MakeReportHeader(kT, {true, 10, 20}, props);
    QVERIFY(h.TempVisible);
    QVERIFY(h.ErrorVisible);
    QCOMPARE(h.Temp, QStringLiteral("Диапазон температур от 10° до 20°"));
}

void TestReportBuild::rangeDialog() {
    TfmSelTemperature dialog;
    QCOMPARE(dialog.edMin->value(), 0);
    QCOMPARE(dialog.edMax->value(), 0);
    QCOMPARE(dialog.edMax->maximum(), 100);
    dialog.edMax->setValue(25);
    // Raising the minimum past the maximum (40 over 25) pushes the maximum up to 40.
    dialog.edMin->setValue(40);
    QCOMPARE(dialog.edMax->value(), 40);
    dialog.edMin->setValue(10);
    // Lowering the minimum again leaves the maximum where it was pushed.
    QCOMPARE(dialog.edMax->value(), 40);
    dialog.edMax->setValue(20); // the limit stays at 40
    QCOMPARE(dialog.edMax->value(), 40);
}

void TestReportBuild::windowCommands() {
    ReportMain window;
    window.SiloBins().Rebuild(TreeShape({{0}}, 1, 1));
    SetCable(window.SiloBins(), 0, 0, "4", {12.5});
    // Without a poll time the report commands stay disabled.
    window.updateCommandStates();
    QVERIFY(!window.acPreview->isEnabled());
    window.pollTime = kT;
    window.updateCommandStates();
    QVERIFY(window.acPreview->isEnabled() && window.acPevewErr->isEnabled() &&
            window.acPrevewSelTemp->isEnabled());

    // The options: the stored sort by silo number, cleared by its own click; the radio partner.
    QVERIFY(window.acSortByNo->isChecked());
    // Clicking the checked sort option unchecks it and leaves neither option checked, and the
    // window's state follows.
    window.acSortByNo->trigger();
    QVERIFY(!window.acSortByNo->isChecked() && !window.acSortByMB->isChecked());
    QVERIFY(!window.State().SortByNo);
    window.acSortByMB->trigger();
    // The two sort options exclude each other: checking one unchecks the other.
    window.acSortByNo->trigger();
    QVERIFY(window.acSortByNo->isChecked() && !window.acSortByMB->isChecked());
    window.acColorPrint->trigger();
    QVERIFY(window.State().ColorPrint);

    // A view command shows its report without the page change building another.
    window.acPevewErr->trigger();
    QCOMPARE(window.pcMain->currentWidget(), window.tsPreView);
    QVERIFY(window.frReport().Memo("meError").Visible);
    QCOMPARE(window.dmReport().Rows().size(), size_t(0));
    // The report menu is disabled while the preview page is up and enabled again once it closes.
    QVERIFY(!window.mnReport->menuAction()->isEnabled());
    QCOMPARE(window.frPreview1->Report().Pages.size(), size_t(1));
    window.frPreview1->acClosePreview->trigger();
    // Closing the preview runs the main-view command once.
    QCOMPARE(window.mainViews, 1);
    QVERIFY(window.mnReport->menuAction()->isEnabled());

    // Brought to front otherwise, the page shows the full report.
    window.pcMain->setCurrentWidget(window.tsPreView);
    QVERIFY(!window.frReport().Memo("meError").Visible);
    QCOMPARE(window.dmReport().Rows().size(), size_t(1));

    // The range report; Cancel builds nothing.
    window.Script().dialogs.push_back(script::Cancel());
    window.acPrevewSelTemp->trigger();
    QVERIFY(!window.frReport().Memo("meTemp").Visible);
    // Accepts the range 10 to 20 and returns the dialog's result as its exec would.
    window.Script().dialogs.push_back([](QDialog& d) {
        auto& range = dynamic_cast<TfmSelTemperature&>(d);
        range.edMin->setValue(10);
        range.edMax->setValue(20);
        range.accept();
        return range.result();
    });
    window.acPrevewSelTemp->trigger();
    QVERIFY(window.frReport().Memo("meTemp").Visible);
    QCOMPARE(MemoText(window, "meTemp"), QStringLiteral("Диапазон температур от 10° до 20°"));

    // Colour printing ticked, then cleared: the next report has no fills.
    auto fills = [&] {
        int n = 0;
        for (const PreparedBox& box : window.frPreview1->Report().Pages[0].Boxes)
            n += box.Fill.has_value();
        return n;
    };
    // Going back to the main view first makes acPreview build a new report; colour printing was
    // switched on above, so the one reading is filled.
    window.acMainView->trigger();
    window.acPreview->trigger();
    QCOMPARE(fills(), 1);
    window.acMainView->trigger();
    // The second trigger switches colour printing off again, so the new report has no fills.
    window.acColorPrint->trigger();
    window.acPreview->trigger();
    QCOMPARE(fills(), 0);
    // The script's unexpected list stays empty.
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestReportBuild::manualTime() {
    ReportMain window;
    window.SiloBins().Rebuild(TreeShape({{0}}, 1, 1));
    window.pollTime = kT;
    // Ticked and hidden (no administrator logged in), the item still takes effect.
    window.miReportTimeManual->setChecked(true);
    QVERIFY(!window.miReportTimeManual->isVisible());
    QString shown;
    // Records the date the dialog opens with, then sets a date on edDate and a clock time on
    // edTime.
    window.Script().dialogs.push_back([&](QDialog& d) {
        auto& time = dynamic_cast<TfmReportTime&>(d);
        shown = time.edDate->dateTime().toString("dd.MM.yyyy HH:mm:ss");
        time.edDate->setDateTime(QDateTime(QDate(2024, 2, 1), QTime(17, 45, 12)));
        time.edTime->setDateTime(QDateTime(QDate(1999, 5, 5), QTime(8, 30, 0)));
        time.accept();
        return time.result();
    });
    // As in pdfText, false builds the full report and 0, 0 sets no range.
    window.BuildReport(false, 0, 0);
    QCOMPARE(shown, QStringLiteral("05.03.2024 10:15:00"));
    // Only the date of edDate and only the clock time of edTime are used: edDate's 17:45:12 and
    // edTime's date are dropped.
    QCOMPARE(MemoText(window, "meTime"),
             QStringLiteral("Протокол температур на 01.02.24 08:30:00"));

    // Cancelling the time dialog keeps the poll time in the header.
    window.Script().dialogs.push_back(script::Cancel());
    window.BuildReport(false, 0, 0);
    QCOMPARE(MemoText(window, "meTime"),
             QStringLiteral("Протокол температур на 05.03.24 10:15:00"));
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestReportBuild::noPollTime() {
    ReportMain window;
    window.SiloBins().Rebuild(TreeShape({{0}}, 1, 1));
    SetCable(window.SiloBins(), 0, 0, "4", {12.5});
    window.pollTime = kT;
    window.BuildReport(false, 0, 0);
    const PreparedReport before = window.frPreview1->Report();
    const QString time = MemoText(window, "meTime");

    // The poll time is dropped after a good build, so the next build has nothing to show.
    window.pollTime.reset();
    PostedLines posted;
    window.pcMain->setCurrentWidget(window.tsPreView); // the page-change path
    // The page change posts a single error line and leaves the header, the rows and the preview
    // exactly as before.
    QCOMPARE(posted.Take(),
             (std::vector<std::pair<int, std::string>>{{int(lkError), "Не выбрано время опроса"}}));
    QCOMPARE(MemoText(window, "meTime"), time);
    QCOMPARE(window.dmReport().Rows().size(), size_t(1));
    QVERIFY(window.frPreview1->Report() == before);
}

void TestReportBuild::findAndPrint() {
    ReportMain window;
    // Six blocks of 12 cables with six sensors give 72 cables, and the loop gives each a silo
    // number and six readings.
    window.SiloBins().Rebuild(TreeShape({{0, 1, 2, 3, 4, 5}}, 12, 6));
    for (int d = 0; d < 72; ++d)
        SetCable(window.SiloBins(), 0, d, "1", {1, 2, 3, 4, 5, 6});
    window.pollTime = kT;
    window.updateCommandStates();
    window.acPreview->trigger();
    ReportPreview& preview = *window.frPreview1;
    QVERIFY(preview.Report().Pages.size() >= 2);
    // "010612" is body 1, block 6, cable 12, the last cable, so finding it turns to the last page.
    QVERIFY(preview.Find("010612")); // the last cable
    QCOMPARE(preview.CurrentPage(), int(preview.Report().Pages.size()));
    // A repeat search for the same text finds nothing more, yet a different text is then found on
    // page 1.
    QVERIFY(!preview.Find("010612")); // no further hit
    QVERIFY(preview.Find("010101"));
    QCOMPARE(preview.CurrentPage(), 1);

    // acPrint: a damaged file is one error line, and neither preview loses its report.
    QTemporaryDir folder;
    const PreparedReport shown = preview.Report();
    const QString bad = folder.filePath("bad.frp");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only the first 100 bytes of a saved report are written, so the file cannot be read back
    // whole.
    file.write(WritePreparedReport(shown).left(100));
    file.close();
    // openName answers the window's file-open dialog.
    window.Script().openName = bad;
    PostedLines posted;
    window.acPrint->trigger();
    const auto lines = posted.Take();
    QCOMPARE(lines.size(), size_t(1));
    QCOMPARE(lines[0].first, int(lkError));
    QVERIFY(preview.Report() == shown);

    // A good file opens in a modal preview of its own.
    const QString good = folder.filePath("good.frp");
    // A whole copy of the shown report, which acPrint opens in its own modal dialog.
    SavePreparedReport(good, shown);
    window.Script().openName = good;
    PreparedReport inDialog;
    // Takes the report from the dialog's preview and closes it as accepted.
    window.Script().dialogs.push_back([&](QDialog& d) {
        inDialog = d.findChild<ReportPreview*>()->Report();
        return int(QDialog::Accepted);
    });
    window.acPrint->trigger();
    QVERIFY(inDialog == shown);
    // The main window's preview is left as it was.
    QVERIFY(preview.Report() == shown);
    QVERIFY(window.Script().unexpected.isEmpty());
}

void TestReportBuild::checkChangeSpeed() {
    ReportMain window;
    // Blocks 1 and 5 of one silo body, each with two cables of three sensors; dev 3 is cable 2 of
    // block 5.
    window.SiloBins().Rebuild(TreeShape({{0, 4}}, 2, 3));
    Params.CheckSpeed = 0.5;
    const ReadingRules rules = DefaultRules();
    auto fiveDays = [&](TTIT& tit, double perDay) {
        std::vector<ArchPoint> days;
        for (int d = 4; d >= 0; --d)
            days.push_back({10.0 - d * perDay, kT - d});
        tit.LoadArch(days, rules);
    };
    TSiloBin& bin = window.SiloBins().GetSiloBin(0);
    fiveDays(*bin.GetDev(3).GetTIT(2), -0.75); // block 5, cable 2, sensor 2
    fiveDays(*bin.GetDev(0).GetTIT(0), 0.5);   // not beyond
    // A "speed" log that cannot be written costs one error line, not the scan.
    SetSpeedTraceWriterForTesting(
        [](const std::string&) { throw ELogFileError("Не удалось открыть speed.log"); });
    PostedLines posted;
    window.CheckChangeSpeed(kT);
    SetSpeedTraceWriterForTesting({});
    // The failing trace costs one error line, and the scan still reports the sensor in a warning
    // box.
    QCOMPARE(posted.Take().size(), size_t(1));
    QCOMPARE(window.Script().Texts(),
             QStringList({"Термоподвеска 5:2 датчик 2 за период времени с 01.03.2024 по "
                          "05.03.2024 температура изменилась на -0,750"}));
    QCOMPARE(window.Script().boxes[0].icon, PromptIcon::Warning);

    // No line, no box; the hidden item does nothing without a poll time.
    window.Script().boxes.clear();
    // With a limit of 1, neither sensor is beyond it, so no box appears.
    Params.CheckSpeed = 1;
    window.CheckChangeSpeed(kT);
    // No poll time was set in this test, so the hidden item does nothing.
    window.miCheckChangeSpeed->trigger();
    QVERIFY(window.Script().boxes.empty());
    QVERIFY(!window.miCheckChangeSpeed->isVisible());
}

// The PDF a user gets from the print dialog's file output, read back by poppler: A4, the title
// once, the page header and the sensor columns on every page, the page numbers in the footer.
void TestReportBuild::pdfText() {
    ReportMain window;
    window.SiloBins().Rebuild(TreeShape({{0, 1, 2, 3, 4, 5}}, 12, 6));
    // 70 of the 72 cables get readings, enough to fill more than one page.
    for (int d = 0; d < 70; ++d)
        SetCable(window.SiloBins(), 0, d, "1", {1, 2, 3, 4, 5, 6});
    window.pollTime = kT;
    // Gives the header its region line, which is counted below.
    Params.Requisites = ElevatorProperty{"Заречный", "Красный", "Северный", "Южная"};
    QTemporaryDir folder;
    // Renders the preview's current report to a PDF in the temporary folder and gives its path.
    auto toPdf = [&](const QString& name) {
        const QString path = folder.filePath(name);
        QPdfWriter writer(path);
        RenderReport(writer, window.frPreview1->Report());
        return path;
    };

    window.BuildReport(false, 0, 0);
    const QString full = toPdf(QStringLiteral("full.pdf"));
    const QString info = Poppler(QStringLiteral("pdfinfo"), {full});
    // A4 is 595 by about 842 points; the pattern accepts 841 or 842 and a fraction.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x "
                                                             "84[12](\\.\\d+)? pts"))),
             qPrintable(info));
    // If the line is missing, toInt gives 0 and the next check fails.
    const int pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    QVERIFY(pages >= 2);
    const QString text = Poppler(QStringLiteral("pdftotext"), {full, QStringLiteral("-")});
    // The region line belongs to the title, which appears only on the first page.
    QVERIFY2(text.count(QStringLiteral("Район: ")) == 1, qPrintable(text.left(600)));
    QVERIFY(!text.contains(QStringLiteral("Аварийные измерения")));
    for (int page = 1; page <= pages; ++page) {
        const QString number = QString::number(page);
        // -f and -l limit the text to one page, so each page's header, six sensor columns and page
        // number are checked on their own.
        const QString onPage = Poppler(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                        full, QStringLiteral("-")});
        QVERIFY2(onPage.contains(QStringLiteral("Протокол температур на")), qPrintable(number));
        for (int k = 1; k <= 6; ++k)
            QVERIFY2(onPage.contains(QStringLiteral("ТД №%1").arg(k)), qPrintable(number));
        QVERIFY2(onPage.contains(QStringLiteral("Страница № %1").arg(page)), qPrintable(number));
    }

    // true builds the error report, whose heading the full report lacks.
    window.BuildReport(true, 0, 0);
    const QString errors = Poppler(QStringLiteral("pdftotext"),
                                   {toPdf(QStringLiteral("errors.pdf")), QStringLiteral("-")});
    QVERIFY(errors.contains(QStringLiteral("Аварийные измерения")));
}

// QTEST_MAIN supplies main and the application object the widgets need.
QTEST_MAIN(TestReportBuild)
#include "test_report_build.moc"
