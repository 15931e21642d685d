// Number fields read a decimal comma or point and show the program's comma, whatever the system's
// locale; a comma is never a thousands separator, and a text that is no number is refused.
#include "UiFixture.h"
#include "model/Parameters.h"
#include "ui/dialogs/ConnectionDialog.h"
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/FControllers.h"
#include "ui/dialogs/FDetalTIT.h"
#include "ui/dialogs/FGraphParam.h"
#include "ui/dialogs/FHardCfg.h"
#include "ui/dialogs/FParamCom.h"
#include "ui/dialogs/FPrecision.h"
#include "ui/dialogs/FSelTemperature.h"
#include "ui/dialogs/FSetMaxT.h"
#include "ui/dialogs/FTimePeriod.h"
#include "ui/dialogs/RefusedNumbers.h"
#include "ui/dialogs/SettingsCommands.h"
#include "ui/dialogs/WholeComboBox.h"
#include "ui/dialogs/WholeSpinBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QtTest>

#include <cmath>
#include <limits>
#include <map>

namespace {

// The system locales the table runs under, as LANG names them.
const char* const kSystemLocales[] = {"C.UTF-8", "ru_RU.UTF-8"};
// A field's value before the text is typed; a refused text leaves it.
constexpr double kBefore = 1.0;
const double kRefused = std::numeric_limits<double>::quiet_NaN();

// Types `text` over the field's whole text as one edit (as a paste does), then leaves the field.
void Enter(QAbstractSpinBox& field, const QString& text) {
    auto* edit = field.findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->selectAll();
    edit->insert(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &out);
}

// Types `text` key by key over the field's whole text, as the operator does: select all, erase,
// then one key a character. Answers what the field shows before it is left.
QString TypeKeys(QAbstractSpinBox& field, const QString& text) {
    auto* edit = field.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, text);
    return edit->text();
}

// Leaves the field with Tab, as the operator does.
void Leave(QAbstractSpinBox& field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&field, &out);
}

// One silo body with one block of 4 cables.
HardConfig OneBlock() {
    HardConfig hard;
    hard.SetSiloBinCount(1);
    hard.SetBlockCount(1);
    hard.SetCablesPerBlock(4);
    hard.SetSensorsPerCable(6);
    return hard;
}

// The controllers dialog's commands are never sent here; a write is noted.
class NoControllers final : public ControllerService {
public:
    int writes = 0;
    std::uint8_t ReadControllerID() override { return 0; }
    std::uint8_t SetControllerAddress(std::uint8_t, std::uint8_t address) override {
        ++writes;
        return address;
    }
    TDateTime ReadControllerTime(std::uint8_t) override { return 0; }
    void SetControllerTime(std::uint8_t, TDateTime) override {}
    void ClearMeasArchive(std::uint8_t, std::uint16_t) override {}
    DynByteArray ReadControllerParam(std::uint8_t, const DynByteArray&) override { return {}; }
    void SetControllerParam(std::uint8_t, const DynByteArray&) override { ++writes; }
};

// The system's locale, as Qt takes it from LANG, for the widgets made afterwards.
void UseSystemLocale(const QString& lang) {
    QLocale::setDefault(QLocale(lang.section(QLatin1Char('.'), 0, 0)));
}

// A dialog of the census, shown and active, with the button that takes its values.
struct OpenDialog {
    std::unique_ptr<QDialog> dialog;
    QAbstractButton* confirm = nullptr;
};

OpenDialog Open(const QString& name, Prompts& prompts, HardConfig& hard,
                ControllerService& service) {
    OpenDialog open;
    if (name == "setPoints") {
        open.dialog = std::make_unique<TfmSetMaxT>();
    } else if (name == "correction") {
        auto dialog = std::make_unique<TfmDetalTIT>();
        dialog->CopyIn(std::vector<SensorCorrection>(6));
        open.dialog = std::move(dialog);
    } else if (name == "chartLines") {
        auto dialog = std::make_unique<TfmGraphParam>();
        dialog->CopyIn(0, 40, {});
        open.dialog = std::move(dialog);
    } else if (name == "period") {
        open.dialog = std::make_unique<TfmTimePeriod>();
    } else if (name == "precision") {
        open.dialog = std::make_unique<TfmPrecision>();
    } else if (name == "range") {
        open.dialog = std::make_unique<TfmSelTemperature>();
    } else if (name == "hardware") {
        open.dialog = std::make_unique<TfmHardCfg>(prompts, hard);
    } else if (name.startsWith("controllers")) {
        auto dialog = std::make_unique<TfmControllers>(
            service, [](QWidget&, const QString&) { return false; });
        dialog->PageControl->setCurrentIndex(name == "controllers" ? 0 : 1);
        dialog->edTOGetData->setObjectName("edTOGetData");
        dialog->edAddr->setObjectName("edAddr");
        dialog->ed300->setObjectName("ed300");
        if (name == "controllers: write")
            open.confirm = dialog->btWrite;
        else if (name == "controllers: address")
            open.confirm = dialog->BitBtn3;
        open.dialog = std::move(dialog);
    } else if (name == "port") {
        TPortParametrs param;
        param.BaudRate = 9600;
        open.dialog = std::make_unique<TfmParamCom>(3, param);
    } else if (name == "connection") {
        open.dialog = std::make_unique<ConnectionDialog>(
            nullptr, prompts, QStringLiteral("driver=postgresql;host=h"));
    }
    if (!open.confirm)
        for (QPushButton* button : open.dialog->findChildren<QPushButton*>())
            if (button->text() == "OK" || button->text() == QStringLiteral("Сохранить"))
                open.confirm = button;
    TellRefusedNumbers(*open.dialog, prompts);
    open.dialog->show();
    open.dialog->activateWindow();
    return open;
}

// What a dialog of the census needs around it: the boxes, a hardware configuration, the
// controllers.
struct Census {
    ScriptedPrompts prompts;
    HardConfig hard = OneBlock();
    NoControllers service;
    OpenDialog open;

    // The named dialog, shown and active; null when it is not.
    template <class D = QDialog> D* Show(const QString& name) {
        open = Open(name, prompts, hard, service);
        if (!QTest::qWaitForWindowActive(open.dialog.get()))
            return nullptr;
        return dynamic_cast<D*>(open.dialog.get());
    }
};

double ValueOf(const QWidget& field) {
    if (const auto* list = qobject_cast<const WholeComboBox*>(&field))
        return list->Value();
    return field.property("value").toDouble();
}

} // namespace

class TestNumberFields : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void typedTexts_data();
    void typedTexts();
    void dialogFields_data();
    void dialogFields();
    void wholeDegrees_data();
    void wholeDegrees();
    void axisBoundsShowAComma();
    void typedKeyByKey_data();
    void typedKeyByKey();
    void wholeFieldsTypedKeyByKey_data();
    void wholeFieldsTypedKeyByKey();
    void refusalIsToldByEachCommand_data();
    void refusalIsToldByEachCommand();
    void enterRefusesAndTheDialogStaysOpen();
    void confirmedInTheSameTurn_data();
    void confirmedInTheSameTurn();
    void refusalLeavesTheDialogAsItWas();
    void portDefaultAcceptedWithEnter();
    void onlyLeavingTakesTheText();
};

void TestNumberFields::typedTexts_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    const std::pair<const char*, double> cases[] = {
        {"3,1416", 3.1416},    {"3.1416", 3.1416},    {"0,1234", 0.1234},    {"0.1234", 0.1234},
        {"-10,5", -10.5},      {"-10.5", -10.5},      {"1000,25", 1000.25},  {"21", 21.0},
        {"3,", 3.0},           {",5", 0.5},           {"1,234,5", kRefused}, {"1.234,5", kRefused},
        {"1,234.5", kRefused}, {"1 234,5", kRefused}, {"3,14159", kRefused}, {"abc", kRefused},
        {"12abc", kRefused},   {"1e3", kRefused},     {"", kRefused},        {",", kRefused},
        {"-", kRefused},       {"2555e-3", kRefused}, {"1e-5", kRefused},
    };
    for (const char* lang : kSystemLocales)
        for (const auto& [text, expected] : cases)
            QTest::addRow("%s: \"%s\"", lang, text) << lang << QString::fromUtf8(text) << expected;
}

void TestNumberFields::typedTexts() {
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(double, expected);
    UseSystemLocale(lang);
    DecimalSpinBox field;
    field.setDecimals(4);
    field.setRange(-1e9, 1e9);
    field.setValue(kBefore);
    Enter(field, text);
    QCOMPARE(field.value(), std::isnan(expected) ? kBefore : expected);
    QVERIFY2(!field.text().contains(QLatin1Char('.')), qPrintable(field.text()));
}

// Each fraction field of the settings and chart-line dialogs, under either system locale.
void TestNumberFields::dialogFields_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    const std::tuple<const char*, const char*, double> cases[] = {
        {"edCheckSpeed", "2,5", 2.5},
        {"edCheckSpeed", "2.5", 2.5},
        {"edCheckSpeed", "2,5,0", kRefused},
        {"edDT1", "0,25", 0.25},
        {"edDT1", "-0.25", -0.25},
        {"edMul1", "1,0042", 1.0042},
        {"edMul1", "1.0042", 1.0042},
        {"edOff1", "100,5", 100.5},
        {"edOff1", "1,000", 1.0},
        {"AxisMinEdit", "-10,5", -10.5},
        {"AxisMaxEdit", "40.25", 40.25},
        {"AxisMaxEdit", "4,0,25", kRefused},
    };
    for (const char* lang : kSystemLocales)
        for (const auto& [field, text, expected] : cases)
            QTest::addRow("%s: %s \"%s\"", lang, field, text)
                << lang << field << QString::fromUtf8(text) << expected;
}

void TestNumberFields::dialogFields() {
    QFETCH(QString, lang);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, expected);
    UseSystemLocale(lang);
    TfmSetMaxT setPoints;
    TfmDetalTIT correction;
    TfmGraphParam chartLines;
    QDoubleSpinBox* edit = nullptr;
    for (QWidget* dialog : std::initializer_list<QWidget*>{&setPoints, &correction, &chartLines})
        if (!edit)
            edit = dialog->findChild<QDoubleSpinBox*>(field);
    QVERIFY(edit);
    edit->setValue(kBefore);
    Enter(*edit, text);
    QCOMPARE(edit->value(), std::isnan(expected) ? kBefore : expected);
}

// The set points are whole degrees: a comma is refused, not read as a thousands separator.
void TestNumberFields::wholeDegrees_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    const std::pair<const char*, int> cases[] = {
        {"21", 21},   {"-5", -5},  {"1000", 1000}, {"1,000", 1},
        {"1.000", 1}, {"21,5", 1}, {"1 000", 1},   {"abc", 1},
    };
    for (const char* lang : kSystemLocales)
        for (const auto& [text, expected] : cases)
            QTest::addRow("%s: \"%s\"", lang, text) << lang << QString::fromUtf8(text) << expected;
}

void TestNumberFields::wholeDegrees() {
    QFETCH(QString, lang);
    QFETCH(QString, text);
    QFETCH(int, expected);
    UseSystemLocale(lang);
    TfmSetMaxT dialog;
    for (QSpinBox* field : {dialog.edMaxT, dialog.edCheckT1, dialog.edCheckT2, dialog.edCheckT3}) {
        field->setValue(1);
        Enter(*field, text);
        QCOMPARE(field->value(), expected);
    }
}

void TestNumberFields::axisBoundsShowAComma() {
    for (const char* lang : kSystemLocales) {
        UseSystemLocale(QString::fromLatin1(lang));
        TfmGraphParam dialog;
        dialog.AxisMinEdit->setValue(-10);
        dialog.AxisMaxEdit->setValue(40.5);
        QCOMPARE(dialog.AxisMinEdit->text(), QStringLiteral("-10,00"));
        QCOMPARE(dialog.AxisMaxEdit->text(), QStringLiteral("40,50"));
    }
}

// Every kind of number field, typed key by key under either system locale: what the field keeps,
// or the refusal that brings its last value back with a message. A typed comma or point stays in
// sight until the field is left.
void TestNumberFields::typedKeyByKey_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("message");
    const QString notWhole = QStringLiteral("«%1» не является целым числом. Оставлено прежнее "
                                            "значение 3.");
    const QString notNumber = QStringLiteral("«%1» не является числом. Оставлено прежнее значение "
                                             "3,00.");
    const QString notNumber4 =
        QString(notNumber).replace(QLatin1String("3,00"), QLatin1String("3,0000"));
    const QString none = QStringLiteral("Число не введено. Оставлено прежнее значение %1.");
    const QString decimals = QStringLiteral("В числе «%1» больше 2 знаков после запятой. Оставлено "
                                            "прежнее значение 3,00.");
    const QString speedRange = QStringLiteral("Число «%1» вне пределов от 0,50 до 5,00. Оставлено "
                                              "прежнее значение 3,00.");
    struct Case {
        const char* field;
        const char* text;
        double expected;
        QString message; // %1: the text as typed
    };
    const Case cases[] = {
        // A set point: whole degrees.
        {"edCheckT1", "21", 21, {}},
        {"edCheckT1", "-5", -5, {}},
        {"edCheckT1", "21,5", kRefused, notWhole},
        {"edCheckT1", "21.5", kRefused, notWhole},
        {"edMaxT", "1,000", kRefused, notWhole},
        {"edCheckT1", "1,234,5", kRefused, notWhole},
        {"edCheckT1", "4,0,25", kRefused, notWhole},
        {"edCheckT1", "-0,5", kRefused, notWhole},
        {"edCheckT1", "abc", kRefused, notWhole},
        {"edCheckT1", "", kRefused, none.arg(3)},
        // The rate check: 0,50..5,00, two decimals.
        {"edCheckSpeed", "2,5", 2.5, {}},
        {"edCheckSpeed", "4.5", 4.5, {}},
        {"edCheckSpeed", "21,5", kRefused, speedRange},
        {"edCheckSpeed", "1,000", kRefused, decimals},
        {"edCheckSpeed", "1,234,5", kRefused, notNumber},
        {"edCheckSpeed", "4,0,25", kRefused, notNumber},
        {"edCheckSpeed", "-0,5", kRefused, speedRange},
        {"edCheckSpeed", "abc", kRefused, notNumber},
        {"edCheckSpeed", "", kRefused, none.arg("3,00")},
        // The sensor correction: the additive one with two decimals, the multiplier with four.
        {"edDT1", "21,5", 21.5, {}},
        {"edDT1", "-0,5", -0.5, {}},
        {"edDT1", "1,000", kRefused, decimals},
        {"edDT1", "1,234,5", kRefused, notNumber},
        {"edDT1", "abc", kRefused, notNumber},
        {"edDT1", "", kRefused, none.arg("3,00")},
        {"edMul1", "1,000", 1.0, {}},
        {"edMul1", "1.0042", 1.0042, {}},
        {"edMul1", "1,234,5", kRefused, notNumber4},
        {"edMul1", "4,0,25", kRefused, notNumber4},
        // The chart-line axis bounds.
        {"AxisMaxEdit", "21,5", 21.5, {}},
        {"AxisMinEdit", "-0,5", -0.5, {}},
        {"AxisMaxEdit", "4,0,25", kRefused, notNumber},
        {"AxisMaxEdit", "1,234,5", kRefused, notNumber},
        {"AxisMaxEdit", "1,000", kRefused, decimals},
        {"AxisMaxEdit", "abc", kRefused, notNumber},
    };
    for (const char* lang : kSystemLocales)
        for (const Case& c : cases)
            QTest::addRow("%s: %s \"%s\"", lang, c.field, c.text)
                << lang << c.field << QString::fromUtf8(c.text) << c.expected
                << (c.message.contains(QLatin1String("%1"))
                        ? c.message.arg(QString::fromUtf8(c.text))
                        : c.message);
}

void TestNumberFields::typedKeyByKey() {
    QFETCH(QString, lang);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, expected);
    QFETCH(QString, message);
    UseSystemLocale(lang);
    TfmSetMaxT setPoints;
    TfmDetalTIT correction;
    TfmGraphParam chartLines;
    QAbstractSpinBox* edit = nullptr;
    for (QWidget* dialog : std::initializer_list<QWidget*>{&setPoints, &correction, &chartLines})
        if (!edit)
            edit = dialog->findChild<QAbstractSpinBox*>(field);
    QVERIFY(edit);
    auto* whole = qobject_cast<WholeSpinBox*>(edit);
    auto* decimal = qobject_cast<DecimalSpinBox*>(edit);
    QVERIFY(whole || decimal);
    const auto value = [&] { return whole ? double(whole->value()) : decimal->value(); };
    if (whole)
        whole->setValue(3);
    else
        decimal->setValue(3);
    QSignalSpy refused(edit, SIGNAL(Refused(QString)));

    // Every key stays in sight, a point shown as the decimal comma where the field has one.
    QString shown = text;
    if (decimal)
        shown.replace(QLatin1Char('.'), QLatin1Char(','));
    QCOMPARE(TypeKeys(*edit, text), shown);
    Leave(*edit);
    QCOMPARE(value(), std::isnan(expected) ? 3.0 : expected);
    QCOMPARE(refused.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(refused.first().first().toString(), message);
}

// The other whole-number fields: a poll time-out, a count of the hardware configuration and the
// database port, whose 0 means the driver's default port.
void TestNumberFields::wholeFieldsTypedKeyByKey_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: refused, 3 kept
    const std::pair<const char*, const char*> cases[] = {
        {"edTOGetData", "12"}, {"edTOGetData", "1,5"}, {"edDevCount", "12"}, {"edDevCount", "1,5"},
        {"sePort", "12"},      {"sePort", "1.5"},      {"sePort", "0"},
    };
    for (const char* lang : kSystemLocales)
        for (const auto& [field, text] : cases) {
            bool whole = false;
            const int expected = QString::fromLatin1(text).toInt(&whole);
            QTest::addRow("%s: %s \"%s\"", lang, field, text)
                << lang << field << QString::fromLatin1(text) << (whole ? expected : -1);
        }
}

void TestNumberFields::wholeFieldsTypedKeyByKey() {
    QFETCH(QString, lang);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, expected);
    UseSystemLocale(lang);
    NoControllers service;
    TfmControllers controllers(service, [](QWidget&, const QString&) { return false; });
    ScriptedPrompts prompts;
    HardConfig hard = OneBlock();
    TfmHardCfg hardware(prompts, hard);
    ConnectionDialog connection(nullptr, prompts, QStringLiteral("driver=postgresql;host=h"));
    const std::map<QString, QSpinBox*> fields = {{"edTOGetData", controllers.edTOGetData},
                                                 {"edDevCount", hardware.edDevCount},
                                                 {"sePort", connection.sePort}};
    QSpinBox* edit = fields.at(field);
    edit->setValue(3);
    QSignalSpy refused(edit, SIGNAL(Refused(QString)));

    QCOMPARE(TypeKeys(*edit, text), text);
    Leave(*edit);
    QCOMPARE(edit->value(), expected < 0 ? 3 : expected);
    if (expected < 0) {
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toString(),
                 QStringLiteral("«%1» не является целым числом. Оставлено прежнее значение 3.")
                     .arg(text));
    } else {
        QCOMPARE(refused.size(), 0);
    }
    if (field == "sePort" && expected == 0)
        QCOMPARE(edit->text(), QStringLiteral("по умолчанию"));
}

// Each command that opens a dialog with a whole-number field tells a refused text in a box, and
// stores the value from before the typing.
void TestNumberFields::refusalIsToldByEachCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("hardware configuration") << "hardware";
    QTest::newRow("averaging period") << "period";
    QTest::newRow("precision") << "precision";
}

void TestNumberFields::refusalIsToldByEachCommand() {
    QFETCH(QString, command);
    Params.SetDefaults();
    Params.AvgPeriod = 3;
    Params.Decimals = 2;
    HardConfig hard = OneBlock();
    ScriptedPrompts prompts;
    prompts.dialogs = {[](QDialog& dialog) {
        const QList<QSpinBox*> found = dialog.findChildren<QSpinBox*>(
            QRegularExpression(QStringLiteral("^(edDevCount|edAvarage|edPrecision)$")));
        if (found.size() != 1)
            return int(QDialog::Rejected);
        QSpinBox* field = found.first();
        dialog.show();
        field->setFocus();
        TypeKeys(*field, QStringLiteral("1,5"));
        Leave(*field);
        QCoreApplication::processEvents(); // the box comes after the focus change
        dialog.accept();
        return dialog.result();
    }};
    int kept = 0;
    if (command == "hardware") {
        ExecuteHardCfg(prompts, hard, {}, nullptr);
        kept = 4;
        QCOMPARE(hard.CablesPerBlock, kept);
    } else if (command == "period") {
        QVERIFY(RunTimePeriod(prompts, Params, nullptr));
        kept = 3;
        QCOMPARE(Params.AvgPeriod, kept);
    } else {
        QVERIFY(RunPrecision(prompts, Params, nullptr));
        kept = 2;
        QCOMPARE(Params.Decimals, kept);
    }
    QCOMPARE(
        prompts.Texts(),
        QStringList{QStringLiteral("«1,5» не является целым числом. Оставлено прежнее значение %1.")
                        .arg(kept)});
    QVERIFY(prompts.unexpected.isEmpty());
}

// Enter on a refused set point brings the last value back with a message and leaves the dialog
// open; nothing reaches the settings until "Сохранить". A cancelled dialog tells nothing.
void TestNumberFields::enterRefusesAndTheDialogStaysOpen() {
    Params.SetDefaults();
    Params.CheckT1 = 20;
    ScriptedPrompts prompts;
    bool stayedOpen = false;
    prompts.dialogs = {[&](QDialog& dialog) {
        auto& d = dynamic_cast<TfmSetMaxT&>(dialog);
        d.show();
        d.edCheckT1->setFocus();
        TypeKeys(*d.edCheckT1, QStringLiteral("21,5"));
        QTest::keyClick(d.edCheckT1, Qt::Key_Return);
        stayedOpen = d.isVisible() && d.result() == QDialog::Rejected;
        QCoreApplication::processEvents(); // the box comes after the key
        d.accept();
        return d.result();
    }};
    QVERIFY(RunSetMaxT(prompts, Params, nullptr));
    QVERIFY(stayedOpen);
    QCOMPARE(Params.CheckT1, 20);
    QCOMPARE(prompts.Texts(),
             QStringList{QStringLiteral(
                 "«21,5» не является целым числом. Оставлено прежнее значение 20.")});

    // Cancelled with the text still in the field: nothing is stored, nothing is told.
    prompts.boxes.clear();
    prompts.dialogs = {[](QDialog& dialog) {
        auto& d = dynamic_cast<TfmSetMaxT&>(dialog);
        TypeKeys(*d.edCheckT1, QStringLiteral("21,5"));
        d.reject();
        Leave(*d.edCheckT1);
        QCoreApplication::processEvents();
        return d.result();
    }};
    QVERIFY(!RunSetMaxT(prompts, Params, nullptr));
    QCOMPARE(Params.CheckT1, 20);
    QVERIFY(prompts.boxes.empty());
    QVERIFY(prompts.unexpected.isEmpty());
}

// The census of the fields the operator types a number into: the text typed key by key, then the
// dialog's command clicked (press and release) with no event processed in between, as a quick
// click does. A refused text is taken by nothing: the command does not run, the dialog stays open
// and the box tells why; a taken one is the value the command took.
void TestNumberFields::confirmedInTheSameTurn_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    struct Field {
        const char* dialog;
        const char* field;
        double commaHalf;  // "21,5"
        double commaThree; // "1,000"
        const char* taken; // a text the field takes
        double takenValue;
    };
    const double R = kRefused;
    const Field fields[] = {
        {"setPoints", "edMaxT", R, R, "21", 21},
        {"setPoints", "edCheckT2", R, R, "-5", -5},
        {"setPoints", "edCheckSpeed", R, R, "2,5", 2.5},
        {"correction", "edDT1", 21.5, R, "-0.25", -0.25},
        {"correction", "edMul1", 21.5, 1, "1,0042", 1.0042},
        {"correction", "edOff1", 21.5, R, "100", 100},
        {"chartLines", "AxisMaxEdit", 21.5, R, "40,25", 40.25},
        {"chartLines", "edLine", R, R, "5", 5},
        {"period", "edAvarage", R, R, "21", 21},
        {"precision", "edPrecision", R, R, "2", 2},
        {"range", "edMin", R, R, "21", 21},
        {"range", "edMax", R, R, "21", 21},
        {"hardware", "edDevCount", R, R, "5", 5},
        {"controllers", "edTOGetData", R, R, "21", 21},
        {"controllers: address", "edAddr", R, R, "21", 21},
        {"controllers: write", "ed300", R, R, "21", 21},
        {"port", "cbBaudRate", R, R, "19200", 19200},
        {"connection", "sePort", R, R, "5433", 5433},
    };
    for (const Field& f : fields) {
        const std::pair<const char*, double> cases[] = {
            {"21,5", f.commaHalf},  {"1,000", f.commaThree}, {"1,234,5", R}, {"1e3", R}, {"", R},
            {f.taken, f.takenValue}};
        for (const auto& [text, expected] : cases)
            QTest::addRow("%s: %s \"%s\"", f.dialog, f.field, text)
                << f.dialog << f.field << QString::fromUtf8(text) << expected;
    }
}

void TestNumberFields::confirmedInTheSameTurn() {
    QFETCH(QString, dialog);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, expected);
    Census census;
    QDialog* shown = census.Show(dialog);
    QVERIFY(shown);
    QAbstractButton* confirm = census.open.confirm;
    QVERIFY(confirm);
    const ScriptedPrompts& prompts = census.prompts;
    auto* edit = shown->findChild<QWidget*>(field);
    QVERIFY(edit);
    edit->setProperty("value", 3);
    if (auto* list = qobject_cast<WholeComboBox*>(edit))
        list->SetValue(3);
    QCOMPARE(ValueOf(*edit), 3.0);
    QSignalSpy accepted(shown, &QDialog::accepted);
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    QCoreApplication::processEvents();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);

    QTest::mouseClick(confirm, Qt::LeftButton);
    const bool taken = !accepted.isEmpty() || census.service.writes > 0 || !shown->isVisible();
    const double value = ValueOf(*edit);
    QCoreApplication::processEvents(); // the box comes after the click
    if (std::isnan(expected)) {
        QVERIFY(!taken);
        QVERIFY(shown->isVisible());
        QCOMPARE(value, 3.0);
        QCOMPARE(prompts.Texts().size(), 1);
    } else {
        QVERIFY(taken);
        QCOMPARE(value, expected);
        QCOMPARE(prompts.Texts(), QStringList{});
    }
}

// A refused text leaves every field as it was: the range report's maximum and its lower limit,
// the fraction K stands for, the chart line's width and the tab on show.
void TestNumberFields::refusalLeavesTheDialogAsItWas() {
    Census census;
    const ScriptedPrompts& prompts = census.prompts;
    {
        auto* shown = census.Show<TfmSelTemperature>("range");
        QVERIFY(shown);
        TfmSelTemperature& range = *shown;
        range.edMax->setFocus();
        TypeKeys(*range.edMax, "30");
        range.edMin->setFocus(); // leaves the maximum with its 30
        TypeKeys(*range.edMin, "35,5");
        range.edMax->setFocus();
        QCOMPARE(range.edMin->value(), 0);
        QCOMPARE(range.edMax->value(), 30);
        QCOMPARE(range.edMax->minimum(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(prompts.Texts().size(), 1);
    }
    {
        auto* shown = census.Show<TfmControllers>("controllers: write");
        QVERIFY(shown);
        TfmControllers& controllers = *shown;
        controllers.ed304_1->setValue(1);
        controllers.ed304_2->setValue(11112); // K shows 0,0001
        controllers.edK->setFocus();
        TypeKeys(*controllers.edK, "1,000,5");
        controllers.ed300->setFocus();
        QCOMPARE(controllers.ed304_1->value(), 1);
        QCOMPARE(controllers.ed304_2->value(), 11112);
        QCOMPARE(controllers.edK->text(), QStringLiteral("0,0001"));
        QCoreApplication::processEvents();
        QCOMPARE(prompts.Texts().size(), 2);
    }
    {
        auto* shown = census.Show<TfmGraphParam>("chartLines");
        QVERIFY(shown);
        TfmGraphParam& chart = *shown;
        std::array<SeriesParam, 6> lines{};
        for (SeriesParam& line : lines)
            line.LineWidth = 1;
        chart.CopyIn(0, 40, lines);
        chart.edLine->setFocus();
        TypeKeys(*chart.edLine, "3,5"); // the tabs take no focus: the field is never left
        chart.tcSeries->setCurrentIndex(1);
        QCOMPARE(chart.tcSeries->currentIndex(), 0);
        QCOMPARE(chart.edLine->value(), 1);
        chart.tcSeries->setCurrentIndex(1);
        chart.tcSeries->setCurrentIndex(0);
        QCOMPARE(chart.Series()[0].LineWidth, 1);
        QCoreApplication::processEvents();
        QCOMPARE(prompts.Texts().size(), 3);
    }
}

// The database port's "по умолчанию" is its default, 0: Enter on it accepts the dialog.
void TestNumberFields::portDefaultAcceptedWithEnter() {
    Census census;
    auto* shown = census.Show<ConnectionDialog>("connection");
    QVERIFY(shown);
    ConnectionDialog& connection = *shown;
    QCOMPARE(connection.sePort->text(), QStringLiteral("по умолчанию"));
    QSignalSpy accepted(&connection, &QDialog::accepted);
    connection.sePort->setFocus();
    QTest::keyClick(connection.sePort, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(connection.sePort->value(), 0);
    QCOMPARE(census.prompts.Texts(), QStringList{});

    // A refusal names the kept value as the field shows it.
    WholeSpinBox port;
    port.setRange(0, 65535);
    port.setSpecialValueText(QStringLiteral("по умолчанию"));
    QSignalSpy refused(&port, &WholeSpinBox::Refused);
    TypeKeys(port, "54,32");
    Leave(port);
    QCOMPARE(port.text(), QStringLiteral("по умолчанию"));
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().first().toString(),
             QStringLiteral("«54,32» не является целым числом. Оставлено прежнее значение по "
                            "умолчанию."));
}

// A context menu over the field or a switch to another window leaves the text as typed and
// untaken; a move to another control takes it. The narrowest field still shows "2,5" whole.
void TestNumberFields::onlyLeavingTakesTheText() {
    TfmPrecision dialog;
    dialog.edPrecision->setValue(1);
    auto* field = static_cast<WholeSpinBox*>(dialog.edPrecision);
    QSignalSpy refused(field, &WholeSpinBox::Refused);
    TypeKeys(*field, "2,5");
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(field, &out);
        QCOMPARE(field->text(), QStringLiteral("2,5"));
        QCOMPARE(refused.size(), 0);
    }
    Leave(*field);
    QCOMPARE(field->value(), 1);
    QCOMPARE(refused.size(), 1);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = field->findChild<QLineEdit*>();
    QVERIFY(QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("2,5")) <
            edit->contentsRect().width() - 4);
}

QTEST_MAIN(TestNumberFields)
#include "test_number_fields.moc"
