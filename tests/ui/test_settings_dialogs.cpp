// The settings dialogs and the chart-line dialog, run through a scripted runner that sets their
// controls as an operator would and then presses OK, Esc or the close box.

#include "UiFixture.h"
#include "model/Parameters.h"
#include "model/config/ConfigFile.h"
#include "ui/dialogs/AboutInfo.h"
#include "ui/dialogs/ColorButton.h"
#include "ui/dialogs/FAbout.h"
#include "ui/dialogs/FDetalTIT.h"
#include "ui/dialogs/FExecProc.h"
#include "ui/dialogs/FGraphParam.h"
#include "ui/dialogs/FPrecision.h"
#include "ui/dialogs/FProperties.h"
#include "ui/dialogs/FSetMaxT.h"
#include "ui/dialogs/FTimePeriod.h"
#include "ui/dialogs/RefusedNumbers.h"
#include "ui/dialogs/SettingsCommands.h"
#include "ui/dialogs/SettingsRules.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>
#include <tuple>

namespace {

// The three ways a scripted dialog can end: OK, the close box, or the Esc key, which QDialog
// treats as reject().
enum class End { Ok, CloseBox, Escape };

// Sets the controls of dialog type D with `set`, then ends it as told.
template <class D>
ScriptedPrompts::DialogScript Do(std::function<void(D&)> set, End end = End::Ok) {
    // Shows the dialog before the controls are set, so visibility checks and close() act as they
    // do on screen. An empty `set` means OK or closing with nothing touched.
    return [=](QDialog& dialog) {
        auto& d = dynamic_cast<D&>(dialog);
        d.show();
        if (set)
            set(d);
        switch (end) {
        case End::Ok:
            AcceptTakingNumbers(d); // as "Сохранить" or OK does
            break;
        case End::CloseBox:
            d.close();
            break;
        case End::Escape:
            QTest::keyClick(&d, Qt::Key_Escape);
            break;
        }
        return d.result();
    };
}

// The fields the settings dialogs edit.
auto Edited(const Parameters& p) {
    // Packs every scalar field the settings dialogs edit into a tuple, so one == compares them
    // all. The six chart lines are left out and are compared by SameLines.
    return std::make_tuple(p.Tmax, p.CheckT1, p.CheckT2, p.CheckT3, p.ColorMaxT, p.ColorCheckT1,
                           p.ColorCheckT2, p.ColorCheckT3, p.ColorX, p.ColorKz, p.ColorSpeed,
                           p.UseCheckSpeed, p.CheckSpeed, p.Requisites.District, p.Requisites.City,
                           p.Requisites.Elevator, p.Requisites.Region, p.AvgPeriod, p.ProcedureText,
                           p.Decimals, p.AxisMin, p.AxisMax);
}

// Compares width, colour, point display and point style of all six lines, one field at a time.
bool SameLines(const std::array<SeriesParam, 6>& a, const std::array<SeriesParam, 6>& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].LineWidth != b[i].LineWidth || a[i].Color != b[i].Color ||
            a[i].ShowPoints != b[i].ShowPoints || a[i].PointStyle != b[i].PointStyle)
            return false;
    }
    return true;
}

// Gives each edited field its own non-default value, so any change that leaks into the settings
// shows up as a difference.
Parameters Filled() {
    Parameters p;
    p.SetDefaults();
    p.Tmax = 30;
    p.CheckT1 = 10;
    p.CheckT2 = 20;
    p.CheckT3 = 25;
    p.ColorMaxT = 0x0000FF;
    p.ColorCheckT1 = 0x00FF00;
    p.ColorCheckT2 = 0xFF0000;
    p.ColorCheckT3 = 0x00FFFF;
    p.ColorX = 0x808080;
    p.ColorKz = 0x000080;
    p.ColorSpeed = 0xFF00FF;
    p.UseCheckSpeed = true;
    p.CheckSpeed = 1.3;
    p.Requisites = {"Район", "Город", "Элеватор", "Область"};
    p.AvgPeriod = 0;
    // The procedure is stored with CRLF line ends and a final break. procedureTypedText checks how
    // the editor shows it.
    p.ProcedureText = "begin\r\n  Result := Ri;\r\nend.\r\n";
    p.Decimals = 1;
    p.AxisMin = 5;
    p.AxisMax = 35;
    for (int i = 0; i < 6; ++i)
        p.Lines[size_t(i)] = SeriesParam{i + 1, TColor(0x10 * i), i % 2 == 0, i};
    return p;
}

// Each entry gives DT, a multiplier and R0, edited through edDT, edMul and edOff.
std::vector<SensorCorrection> ThreeSensors() {
    // Values with more digits than the fields show.
    return {{0.123456, 1.000012345, 100.004}, {-1.5, 0.98765432, 99.999}, {0.0, 1.0, 0.0}};
}

} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noChangeWithoutOk_data();
    void noChangeWithoutOk();
    void precision_data();
    void precision();
    void setPoints();
    void setPointsKeepUnpickedColour();
    void procedureText_data();
    void procedureText();
    void procedureTypedText();
    void procedureLimit();
    void highlighter_data();
    void highlighter();
    void particularsKeepBlanks();
    void sensorCorrection();
    void sensorCorrectionKeepsExactValues();
    void averagingPeriod();
    void aboutBox();
    void chartAxisOnOpen_data();
    void chartAxisOnOpen();
    void chartAxisBoxCleared();
    void chartMinimumTypedAboveMaximum();
    void chartLinesAcrossTabs();
    void chartColourWithoutSwitch();
    void chartWidthAndStyleOutOfRange();

private:
    // Stays alive across tests. init clears its dialog and unexpected lists, but only
    // procedureLimit clears its boxes.
    ScriptedPrompts m_runner;
    // The colour the stubbed chooser hands back on any ColorButton click.
    TColor m_picked = 0;
};

void TestSettingsDialogs::init() {
    m_runner.dialogs.clear();
    m_runner.unexpected.clear();
    // The stub ignores the parent and the current colour and always returns m_picked, so clicking
    // a colour button sets that colour with no dialog shown.
    ColorButton::SetChooser([this](QWidget*, TColor) { return std::optional<TColor>(m_picked); });
}

void TestSettingsDialogs::cleanup() {
    // Fails the test if any dialog opened without a script, or if a script was left unused.
    QVERIFY2(m_runner.unexpected.isEmpty(), qPrintable(m_runner.unexpected.join("; ")));
    QVERIFY(m_runner.dialogs.empty());
    ColorButton::SetChooser({});
}

void TestSettingsDialogs::noChangeWithoutOk_data() {
    QTest::addColumn<int>("end");
    QTest::newRow("close box") << int(End::CloseBox);
    QTest::newRow("Esc") << int(End::Escape);
}

// Every control changed, then the dialog closed without OK: nothing reaches the settings.
void TestSettingsDialogs::noChangeWithoutOk() {
    QFETCH(int, end);
    const End how = End(end);
    // A picked colour different from every stored one, so a colour click that leaked through would
    // change p.
    m_picked = 0x123456;
    Parameters p = Filled();
    const Parameters snapshot = p;

    m_runner.dialogs.push_back(Do<TfmSetMaxT>(
        [](TfmSetMaxT& d) {
            for (QSpinBox* f : {d.edMaxT, d.edCheckT1, d.edCheckT2, d.edCheckT3})
                f->setValue(-7);
            for (ColorButton* b : {d.cpMaxT, d.cpCheckT1, d.cpCheckT2, d.cpCheckT3, d.cpColorX,
                                   d.cpColorKz, d.cpColorSpeed})
                b->click();
            d.chUseSpeed->setChecked(false);
            d.edCheckSpeed->setValue(4.4);
        },
        how));
    // A dialog that is not accepted makes the Run function report false.
    QVERIFY(!RunSetMaxT(m_runner, p, nullptr));

    m_runner.dialogs.push_back(Do<TfmProperties>(
        [](TfmProperties& d) {
            for (QLineEdit* e : {d.edRegion, d.edArea, d.edCity, d.edElevator})
                e->setText("x");
        },
        how));
    QVERIFY(!RunProperties(m_runner, p, nullptr));

    m_runner.dialogs.push_back(
        Do<TfmExecProc>([](TfmExecProc& d) { d.Memo->setPlainText("other"); }, how));
    QVERIFY(!RunExecProc(m_runner, p, nullptr));

    m_runner.dialogs.push_back(
        Do<TfmTimePeriod>([](TfmTimePeriod& d) { d.edAvarage->setValue(30); }, how));
    QVERIFY(!RunTimePeriod(m_runner, p, nullptr));

    m_runner.dialogs.push_back(Do<TfmPrecision>(
        [](TfmPrecision& d) {
            d.chPrecission05->setChecked(true);
            d.edPrecision->setValue(3);
        },
        how));
    QVERIFY(!RunPrecision(m_runner, p, nullptr));

    m_runner.dialogs.push_back(Do<TfmGraphParam>(
        [](TfmGraphParam& d) {
            d.AxisAutoCheck->setChecked(true);
            d.edLine->setValue(9);
            d.cpSeries->click();
            d.chPoint->setChecked(false);
            d.rgPointButtons->button(6)->setChecked(true);
            d.tcSeries->setCurrentIndex(3);
            d.edLine->setValue(11);
        },
        how));
    QVERIFY(!RunGraphParam(m_runner, p, nullptr));

    m_runner.dialogs.push_back(Do<TfmDetalTIT>(
        [](TfmDetalTIT& d) {
            d.edDT[0]->setValue(5);
            d.edMul[1]->setValue(2);
            d.edOff[2]->setValue(50);
            d.chAllDev->setChecked(true);
        },
        how));
    // The correction dialog works on its own list of sensors rather than on p, so only its empty
    // result is checked.
    QVERIFY(!RunDetalTIT(m_runner, ThreeSensors(), nullptr));

    // Compared with the copy taken before any dialog ran.
    QVERIFY(Edited(p) == Edited(snapshot));
    QVERIFY(SameLines(p.Lines, snapshot.Lines));
}

void TestSettingsDialogs::precision_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<int>("fieldShown");
    // In the rows, the box is ticked for stored values of 4 and above, with the field showing 1.
    // OK with the box ticked stores 5 whatever the field holds. For example, a stored 7 shows
    // ticked and 1, and comes back as 5.
    QTest::addColumn<int>("boxSet");   // -1: leave the box, 0: clear it
    QTest::addColumn<int>("fieldSet"); // -1: leave the field
    QTest::addColumn<int>("expected");
    QTest::newRow("half degree stays") << 4 << true << 1 << -1 << -1 << 5;
    QTest::newRow("two decimals") << 2 << false << 2 << -1 << -1 << 2;
    QTest::newRow("above 4 is half degree") << 7 << true << 1 << -1 << -1 << 5;
    QTest::newRow("box cleared, 0") << 4 << true << 1 << 0 << 0 << 0;
    QTest::newRow("three to half degree") << 3 << false << 3 << 1 << -1 << 5;
}

void TestSettingsDialogs::precision() {
    QFETCH(int, stored);
    QFETCH(bool, boxShown);
    QFETCH(int, fieldShown);
    QFETCH(int, boxSet);
    QFETCH(int, fieldSet);
    QFETCH(int, expected);
    Parameters p = Filled();
    p.Decimals = stored;
    m_runner.dialogs.push_back(Do<TfmPrecision>([=](TfmPrecision& d) {
        QCOMPARE(d.chPrecission05->isChecked(), boxShown);
        QCOMPARE(d.edPrecision->value(), fieldShown);
        // The field can be edited only while the half-degree box is clear.
        QCOMPARE(d.edPrecision->isEnabled(), !boxShown);
        if (boxSet >= 0) {
            d.chPrecission05->setChecked(boxSet == 1);
            // Ticking the box disables the field, and clearing it enables the field again.
            QCOMPARE(d.edPrecision->isEnabled(), boxSet == 0);
        }
        if (fieldSet >= 0)
            d.edPrecision->setValue(fieldSet);
    }));
    QVERIFY(RunPrecision(m_runner, p, nullptr));
    QCOMPARE(p.Decimals, expected);
}

void TestSettingsDialogs::setPoints() {
    Parameters p = Filled();
    // Masked to 24 bits, so the value is 0xC0FFEE, the colour checked below.
    m_picked = 0x00C0FFEE & 0xFFFFFF;
    m_runner.dialogs.push_back(Do<TfmSetMaxT>([](TfmSetMaxT& d) {
        QCOMPARE(d.edMaxT->value(), 30);
        QCOMPARE(d.edCheckSpeed->value(), 1.3);
        d.edMaxT->setValue(40);
        // A negative set point is accepted as typed.
        d.edCheckT1->setValue(-5);
        d.edCheckT2->setValue(0);
        // The rate check box frames the row but never disables it.
        d.chUseSpeed->setChecked(false);
        QVERIFY(d.edCheckSpeed->isEnabled());
        QVERIFY(d.cpColorSpeed->isEnabled());
        // The framed row's picker lines up with the pickers above it.
        QCOMPARE(d.cpColorSpeed->width(), d.cpMaxT->width());
        // Set to 0.3, the rate comes back below as 0.5.
        d.edCheckSpeed->setValue(0.3);
        d.cpCheckT3->click();
    }));
    QVERIFY(RunSetMaxT(m_runner, p, nullptr));
    QCOMPARE(p.Tmax, 40);
    QCOMPARE(p.CheckT1, -5);
    QCOMPARE(p.CheckT2, 0);
    // CheckT3 keeps 25, because only its colour button was clicked. ColorMaxT keeps its value too,
    // because its button was never clicked.
    QCOMPARE(p.CheckT3, 25);
    QCOMPARE(p.ColorCheckT3, TColor(0xC0FFEE));
    QCOMPARE(p.ColorMaxT, TColor(0x0000FF));
    QCOMPARE(p.UseCheckSpeed, false);
    QCOMPARE(p.CheckSpeed, 0.5);

    // The picked colour opens as it was stored.
    m_runner.dialogs.push_back(Do<TfmSetMaxT>([](TfmSetMaxT& d) {
        QCOMPARE(d.cpCheckT3->Color(), TColor(0xC0FFEE));
        QCOMPARE(d.edCheckT1->value(), -5);
    }));
    QVERIFY(RunSetMaxT(m_runner, p, nullptr));
    QCOMPARE(p.ColorCheckT3, TColor(0xC0FFEE));
}

void TestSettingsDialogs::setPointsKeepUnpickedColour() {
    Parameters p = Filled();
    // A value no colour dialog would give back (a system-colour code).
    p.ColorX = 0x80000005;
    p.ColorKz = 0x02FFFFFF;
    // OK with nothing touched. A button never clicked must give back the stored value bit for bit,
    // high bits included.
    m_runner.dialogs.push_back(Do<TfmSetMaxT>({}));
    QVERIFY(RunSetMaxT(m_runner, p, nullptr));
    QCOMPARE(p.ColorX, TColor(0x80000005));
    QCOMPARE(p.ColorKz, TColor(0x02FFFFFF));
}

void TestSettingsDialogs::procedureText_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");
    // Every line end becomes CRLF, and a final break is added where missing. An empty text stays
    // empty.
    QTest::newRow("last line without break") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("ended") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("lone LF") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("cyrillic") << QByteArray("// расчёт\r\nend.")
                              << QByteArray("// расчёт\r\nend.\r\n");
}

// OK through the editor, three times: the first pass gives the expected text, later ones keep it.
void TestSettingsDialogs::procedureText() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);
    Parameters p = Filled();
    p.ProcedureText = stored.toStdString();
    // Each pass feeds the stored result back into the editor, so the later passes check that
    // normalising twice changes nothing.
    for (int pass = 0; pass < 3; ++pass) {
        m_runner.dialogs.push_back(Do<TfmExecProc>({}));
        QVERIFY(RunExecProc(m_runner, p, nullptr));
        QCOMPARE(QByteArray::fromStdString(p.ProcedureText), expected);
    }
}

void TestSettingsDialogs::procedureTypedText() {
    Parameters p = Filled();
    // Nothing is compiled here: a text that cannot compile is stored as typed.
    m_runner.dialogs.push_back(Do<TfmExecProc>([](TfmExecProc& d) {
        // The editor shows LF line ends and no final break for the stored CRLF text.
        QCOMPARE(d.Memo->toPlainText(), QStringLiteral("begin\n  Result := Ri;\nend."));
        d.Memo->setPlainText("begin Result := ; { open\n");
    }));
    QVERIFY(RunExecProc(m_runner, p, nullptr));
    // The single LF typed becomes one CRLF, and no second break is added.
    QCOMPARE(p.ProcedureText, std::string("begin Result := ; { open\r\n"));
}

// OK refuses a procedure longer than the configuration file keeps: a box says so and the editor
// stays open with the text, so nothing is lost; at the limit OK closes it.
void TestSettingsDialogs::procedureLimit() {
    // Builds `count` lines, each ending in "\n".
    const auto lines = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("x := %1;\n").arg(i);
        return text;
    };
    // Starts the box count at zero, because boxes is not cleared by init.
    m_runner.boxes.clear();
    Parameters p = Filled();
    const std::string before = p.ProcedureText;
    bool stayedOpen = false;
    m_runner.dialogs.push_back([&](QDialog& dialog) {
        auto& d = dynamic_cast<TfmExecProc&>(dialog);
        d.show();
        d.Memo->setPlainText(lines(kMaxProcedureLines + 1));
        // A plain accept(), so the check inside the dialog runs. The dialog is then tested for
        // still being open with the text intact, and rejected so the runner can return.
        d.accept();
        stayedOpen = d.isVisible() && d.Memo->toPlainText() == lines(kMaxProcedureLines + 1);
        d.reject();
        return d.result();
    });
    QVERIFY(!RunExecProc(m_runner, p, nullptr));
    QVERIFY(stayedOpen);
    QCOMPARE(p.ProcedureText, before);
    // The one error box names both the line count typed and the limit.
    QCOMPARE(m_runner.boxes.size(), size_t(1));
    QCOMPARE(m_runner.boxes[0].icon, PromptIcon::Error);
    QVERIFY2(m_runner.boxes[0].text.contains(QString::number(kMaxProcedureLines + 1)) &&
                 m_runner.boxes[0].text.contains(QString::number(kMaxProcedureLines)),
             qPrintable(m_runner.boxes[0].text));

    m_runner.dialogs.push_back(
        Do<TfmExecProc>([&](TfmExecProc& d) { d.Memo->setPlainText(lines(kMaxProcedureLines)); }));
    // At exactly the limit, OK closes the editor and stores the text. The box count stays at 1, so
    // no new box appeared.
    QVERIFY(RunExecProc(m_runner, p, nullptr));
    QCOMPARE(ProcedureLineCount(p.ProcedureText), kMaxProcedureLines);
    QCOMPARE(m_runner.boxes.size(), size_t(1));
}

void TestSettingsDialogs::highlighter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("kind"); // comment, string, number, symbol, reserved, plain
    // Lines and columns count from 0 within each block. In "b } y", column 4 is the y after the
    // closing brace. In "s := 'it''s'", column 9 is the second of the doubled quotes, which still
    // belongs to the string. In "x := $FF;", column 6 is the first F and column 8 the semicolon.
    QTest::newRow("brace comment across lines") << "x { a\nb } y" << 1 << 0 << "comment";
    QTest::newRow("after the brace comment") << "x { a\nb } y" << 1 << 4 << "plain";
    QTest::newRow("paren comment across lines") << "(* a\n\nb *) begin" << 2 << 0 << "comment";
    QTest::newRow("after the paren comment") << "(* a\n\nb *) begin" << 2 << 5 << "reserved";
    QTest::newRow("line comment ends with the line") << "// a {\nbegin" << 1 << 0 << "reserved";
    QTest::newRow("brace inside a string") << "s := '{'; x" << 0 << 10 << "plain";
    QTest::newRow("string") << "s := 'it''s'" << 0 << 9 << "string";
    QTest::newRow("hex number") << "x := $FF;" << 0 << 6 << "number";
    QTest::newRow("symbol") << "x := $FF;" << 0 << 8 << "symbol";
    QTest::newRow("reserved word in any case") << "BeGiN" << 0 << 2 << "reserved";
    QTest::newRow("identifier") << "Ri" << 0 << 1 << "plain";
}

// The colour classes: olive italic comments, purple strings, navy numbers, blue symbols, bold
// reserved words.
void TestSettingsDialogs::highlighter() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, kind);
    ProcedureEdit edit;
    edit.setPlainText(text);
    const QTextBlock block = edit.document()->findBlockByNumber(line);
    QTextCharFormat format;
    // The format in force is the last range that covers the column. A column in no range keeps the
    // default format and counts as plain.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (column >= range.start && column < range.start + range.length)
            format = range.format;
    }
    const QColor colour = format.foreground().color();
    QString found = "plain";
    // A comment needs both italic and olive. Bold is checked last, so a coloured class always wins
    // over bold.
    if (format.fontItalic() && colour == QColor(0x80, 0x80, 0x00))
        found = "comment";
    else if (colour == QColor(0x80, 0x00, 0x80))
        found = "string";
    else if (colour == QColor(0x00, 0x00, 0x80))
        found = "number";
    else if (colour == QColor(0x00, 0x00, 0xFF))
        found = "symbol";
    else if (format.fontWeight() == QFont::Bold)
        found = "reserved";
    QCOMPARE(found, kind);
}

void TestSettingsDialogs::particularsKeepBlanks() {
    Parameters p = Filled();
    m_runner.dialogs.push_back(Do<TfmProperties>([](TfmProperties& d) {
        // Region shows the fourth Requisites entry and Area the first (District), the mapping that
        // the checks below depend on.
        QCOMPARE(d.edRegion->text(), QStringLiteral("Область"));
        QCOMPARE(d.edArea->text(), QStringLiteral("Район"));
        d.edRegion->setText("  Курская ");
        d.edArea->setText("");
        d.edCity->setText(" ");
        d.edElevator->setText("№ 2\t");
    }));
    // Leading, trailing and lone blanks and the tab are stored untrimmed, and an empty field
    // stores an empty string.
    QVERIFY(RunProperties(m_runner, p, nullptr));
    QCOMPARE(p.Requisites.Region, std::string("  Курская "));
    QCOMPARE(p.Requisites.District, std::string());
    QCOMPARE(p.Requisites.City, std::string(" "));
    QCOMPARE(p.Requisites.Elevator, std::string("№ 2\t"));
}

void TestSettingsDialogs::sensorCorrection() {
    m_runner.dialogs.push_back(Do<TfmDetalTIT>([](TfmDetalTIT& d) {
        for (int i = 0; i < TfmDetalTIT::kRows; ++i) {
            // Only as many rows as there are sensors (three here) are visible out of kRows.
            QCOMPARE(d.lbSensor[i]->isVisible(), i < 3);
            QCOMPARE(d.edDT[i]->isVisible(), i < 3);
            QCOMPARE(d.edDT[i]->decimals(), 2);
            QCOMPARE(d.edMul[i]->decimals(), 4);
            QCOMPARE(d.edOff[i]->decimals(), 2);
        }
        QCOMPARE(d.lbSensor[2]->text(), QStringLiteral("Датчик №3"));
        // The check box and the button follow the top shown row.
        QVERIFY(d.chAllDev->y() < d.JvBitBtn1->y());
        QVERIFY(d.lbSensor[0]->y() < d.chAllDev->y());
        QVERIFY(d.chAllDev->y() - d.lbSensor[0]->y() < 4 * d.lbSensor[0]->height());
        // Along each row from the top shown row down, then the box, then the button.
        QList<QWidget*> expected;
        // Row 2 is the top row, so the Tab order runs through rows 2, 1 and 0, in the order DT,
        // multiplier, offset within each row.
        for (int i = 2; i >= 0; --i)
            expected << d.edDT[i] << d.edMul[i] << d.edOff[i];
        expected << d.chAllDev << d.JvBitBtn1;
        d.edDT[2]->setFocus();
        QWidget* w = d.edDT[2];
        for (int k = 1; k < expected.size(); ++k) {
            // Skips widgets that take no Tab focus, hidden ones, and children that hand their
            // focus to a proxy, so only the stops a user reaches with Tab are compared.
            do {
                w = w->nextInFocusChain();
            } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() ||
                     w->focusProxy() != nullptr);
            QCOMPARE(w, expected[k]);
        }
        d.edDT[1]->setValue(-2.25);
        d.chAllDev->setChecked(true);
    }));
    // The result is empty unless the dialog was accepted. It holds the edited sensors and whether
    // the correction goes to all devices.
    const auto result = RunDetalTIT(m_runner, ThreeSensors(), nullptr);
    QVERIFY(result);
    QCOMPARE(result->Sensors.size(), size_t(3));
    QCOMPARE(result->Sensors[1].DT, -2.25);
    QVERIFY(result->AllDevices);
}

// Fields shown rounded give back the exact stored values when nobody edits them.
void TestSettingsDialogs::sensorCorrectionKeepsExactValues() {
    m_runner.dialogs.push_back(Do<TfmDetalTIT>([](TfmDetalTIT& d) {
        // The fields show the values rounded to their decimals: 0.123456 to 0.12 with 2 places,
        // and 0.98765432 to 0.9877 with 4.
        QCOMPARE(d.edDT[0]->value(), 0.12);
        QCOMPARE(d.edMul[1]->value(), 0.9877);
        d.edOff[0]->setValue(101.5);
    }));
    const auto result = RunDetalTIT(m_runner, ThreeSensors(), nullptr);
    QVERIFY(result);
    std::vector<SensorCorrection> expected = ThreeSensors();
    expected[0].R0 = 101.5;
    // Fields that were not edited come back unrounded, for example 1.000012345, not 1.0000. Only
    // R0 of the first sensor changes.
    QVERIFY(result->Sensors == expected);
    QVERIFY(!result->AllDevices);
}

void TestSettingsDialogs::averagingPeriod() {
    Parameters p = Filled();
    m_runner.dialogs.push_back(Do<TfmTimePeriod>([](TfmTimePeriod& d) {
        // Filled stores a period of 0, so the field opens at 0.
        QCOMPARE(d.edAvarage->value(), 0);
        QCOMPARE(d.edAvarage->maximum(), 1439);
        d.edAvarage->setValue(30);
    }));
    QVERIFY(RunTimePeriod(m_runner, p, nullptr));
    QCOMPARE(p.AvgPeriod, 30);
}

void TestSettingsDialogs::aboutBox() {
    int result = -1;
    m_runner.dialogs.push_back(Do<TAboutForm>([&result](TAboutForm& d) {
        QCOMPARE(d.ProductName->text(), QString::fromUtf8(about_info::kProduct));
        QCOMPARE(d.Version->text(),
                 QStringLiteral("Версия : ") + QString::fromUtf8(about_info::kFileVersion));
        QCOMPARE(d.Copyright->text(),
                 QStringLiteral("Торговый знак : ") + QString::fromUtf8(about_info::kTrademark));
        QCOMPARE(d.Comments->text(),
                 QStringLiteral("Права : ") + QString::fromUtf8(about_info::kRights));
        QCOMPARE(d.Email->text(), QString::fromUtf8(about_info::kEmail));
        QCOMPARE(d.BitBtn1->text(), QStringLiteral("ОК"));
        // The about box has a fixed size of 240 by 146.
        QCOMPARE(d.size(), QSize(240, 146));

        // The icon is there to be double-clicked, application icon or not.
        QVERIFY(!d.AppIcon->pixmap().isNull());
        QVERIFY(d.AppIcon->width() >= 16 && d.AppIcon->height() >= 16);
        // The icon must be the topmost child at its own centre, or the double-click below would
        // land on something else.
        QCOMPARE(d.SecretPanel1->childAt(d.AppIcon->geometry().center()), d.AppIcon);
        QVERIFY(!d.SecretPanel1->Active());
        // A double-click on the icon starts the panel, and Step moves its offset by one. A
        // double-click on the panel stops it and clears the tooltip.
        QTest::mouseDClick(d.AppIcon, Qt::LeftButton);
        QVERIFY(d.SecretPanel1->Active());
        QCOMPARE(d.SecretPanel1->toolTip(), QStringLiteral("Выход - двойное нажатие мышки"));
        d.SecretPanel1->Step();
        QCOMPARE(d.SecretPanel1->Offset(), 1);
        QTest::mouseDClick(d.SecretPanel1, Qt::LeftButton);
        QVERIFY(!d.SecretPanel1->Active());
        QVERIFY(d.SecretPanel1->toolTip().isEmpty());
        d.BitBtn1->click();
        result = d.result();
    }));
    // The return value of RunAbout is not used here; the script records the dialog result after OK
    // instead.
    RunAbout(m_runner, nullptr);
    QCOMPARE(result, int(QDialog::Accepted));
}

void TestSettingsDialogs::chartAxisOnOpen_data() {
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("shownMin");
    QTest::addColumn<double>("shownMax");
    QTest::addColumn<bool>("automatic");
    QTest::newRow("automatic") << 0.0 << 0.0 << 0.0 << 0.0 << true;
    // Min and max both 0 open as automatic. A minimum above the maximum opens lowered to the
    // maximum, so 30 and 10 show as 10 and 10. A 0 maximum alone, as in -10 and 0, is a fixed
    // axis.
    QTest::newRow("minimum above maximum") << 30.0 << 10.0 << 10.0 << 10.0 << false;
    QTest::newRow("fixed") << -5.5 << 35.25 << -5.5 << 35.25 << false;
    QTest::newRow("only maximum 0") << -10.0 << 0.0 << -10.0 << 0.0 << false;
}

// OK without touching anything stores what the dialog showed.
void TestSettingsDialogs::chartAxisOnOpen() {
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, shownMin);
    QFETCH(double, shownMax);
    QFETCH(bool, automatic);
    Parameters p = Filled();
    p.AxisMin = min;
    p.AxisMax = max;
    m_runner.dialogs.push_back(Do<TfmGraphParam>([=](TfmGraphParam& d) {
        QCOMPARE(d.AxisMinEdit->value(), shownMin);
        QCOMPARE(d.AxisMaxEdit->value(), shownMax);
        QCOMPARE(d.AxisAutoCheck->isChecked(), automatic);
        QCOMPARE(d.AxisMinEdit->isEnabled(), !automatic);
        QCOMPARE(d.AxisMaxEdit->isEnabled(), !automatic);
        QCOMPARE(d.tcSeries->currentIndex(), 0);
    }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    QCOMPARE(p.AxisMin, shownMin);
    QCOMPARE(p.AxisMax, shownMax);
    QVERIFY(SameLines(p.Lines, Filled().Lines));
}

void TestSettingsDialogs::chartAxisBoxCleared() {
    Parameters p = Filled();
    p.AxisMin = 0;
    p.AxisMax = 0;
    m_runner.dialogs.push_back(Do<TfmGraphParam>([](TfmGraphParam& d) {
        // A real mouse click, so the box's click handling runs: clearing it fills the fields with
        // -1 and 1 and enables them.
        QTest::mouseClick(d.AxisAutoCheck, Qt::LeftButton);
        QCOMPARE(d.AxisMinEdit->value(), -1.0);
        QCOMPARE(d.AxisMaxEdit->value(), 1.0);
        QVERIFY(d.AxisMinEdit->isEnabled());
    }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    QCOMPARE(p.AxisMin, -1.0);
    QCOMPARE(p.AxisMax, 1.0);

    // Set again: the automatic axis.
    m_runner.dialogs.push_back(Do<TfmGraphParam>([](TfmGraphParam& d) {
        // Ticking the box again stores 0 for both ends, the automatic axis.
        d.AxisAutoCheck->setChecked(true);
        QVERIFY(!d.AxisMaxEdit->isEnabled());
    }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    QCOMPARE(p.AxisMin, 0.0);
    QCOMPARE(p.AxisMax, 0.0);
}

void TestSettingsDialogs::chartMinimumTypedAboveMaximum() {
    Parameters p = Filled();
    p.AxisMin = 0;
    p.AxisMax = 40;
    m_runner.dialogs.push_back(Do<TfmGraphParam>([](TfmGraphParam& d) {
        d.AxisMinEdit->selectAll();
        // The typed text reaches the value only when OK runs AcceptTakingNumbers. The 50 is then
        // above the maximum of 40 and is lowered to it, so both ends come back as 40.
        QTest::keyClicks(d.AxisMinEdit, "50");
        QCOMPARE(d.AxisMinEdit->value(), 0.0); // taken by "Сохранить", not key by key
    }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    QCOMPARE(p.AxisMin, 40.0);
    QCOMPARE(p.AxisMax, 40.0);
}

void TestSettingsDialogs::chartLinesAcrossTabs() {
    Parameters p = Filled();
    m_runner.dialogs.push_back(Do<TfmGraphParam>([](TfmGraphParam& d) {
        d.tcSeries->setCurrentIndex(1);
        QCOMPARE(d.edLine->value(), 2);
        QVERIFY(!d.chPoint->isChecked());
        QVERIFY(!d.rgPoint->isEnabled());
        d.edLine->setValue(7);
        // A disabled group keeps its entry, and it is stored.
        d.rgPointButtons->button(4)->setChecked(true);
        d.tcSeries->setCurrentIndex(4);
        QCOMPARE(d.edLine->value(), 5);
        QCOMPARE(d.rgPointButtons->checkedId(), 4);
        QVERIFY(d.rgPoint->isEnabled());
        d.chPoint->setChecked(false);
        QVERIFY(!d.rgPoint->isEnabled());
    }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    std::array<SeriesParam, 6> expected = Filled().Lines;
    expected[1].LineWidth = 7;
    expected[1].PointStyle = 4;
    expected[4].ShowPoints = false;
    QVERIFY(SameLines(p.Lines, expected));
}

void TestSettingsDialogs::chartColourWithoutSwitch() {
    Parameters p = Filled();
    m_picked = 0x00ABCDEF;
    m_runner.dialogs.push_back(Do<TfmGraphParam>([](TfmGraphParam& d) { d.cpSeries->click(); }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    QCOMPARE(p.Lines[0].Color, TColor(0xABCDEF));
    QCOMPARE(p.Lines[1].Color, Filled().Lines[1].Color);
}

void TestSettingsDialogs::chartWidthAndStyleOutOfRange() {
    Parameters p = Filled();
    p.Lines[0].LineWidth = 25;
    p.Lines[0].PointStyle = 9;
    m_runner.dialogs.push_back(Do<TfmGraphParam>([](TfmGraphParam& d) {
        // A stored width of 25 opens at 20, and style 9 has no button, so no button is checked
        // (-1).
        QCOMPARE(d.edLine->value(), 20);
        QCOMPARE(d.rgPointButtons->checkedId(), -1);
        // A width of -3 is held at 0 by the field.
        d.edLine->setValue(-3);
        QCOMPARE(d.edLine->value(), 0);
        d.edLine->setValue(20);
    }));
    QVERIFY(RunGraphParam(m_runner, p, nullptr));
    QCOMPARE(p.Lines[0].LineWidth, 20);
    // With no style button checked, OK stores -1 as the style.
    QCOMPARE(p.Lines[0].PointStyle, -1);
}

QTEST_MAIN(TestSettingsDialogs)
#include "test_settings_dialogs.moc"
