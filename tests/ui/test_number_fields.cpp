// Number fields read a decimal comma or point and show the program's comma, whatever the system's
// locale; a comma is never a thousands separator, and a text that is no number is refused.
#include "ui/dialogs/DecimalSpinBox.h"
#include "ui/dialogs/FDetalTIT.h"
#include "ui/dialogs/FGraphParam.h"
#include "ui/dialogs/FSetMaxT.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>

#include <cmath>
#include <limits>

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

// The system's locale, as Qt takes it from LANG, for the widgets made afterwards.
void UseSystemLocale(const QString& lang) {
    QLocale::setDefault(QLocale(lang.section(QLatin1Char('.'), 0, 0)));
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
        {"12abc", kRefused},   {"1e3", 1000.0},       {"", kRefused},        {",", kRefused},
        {"-", kRefused},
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

QTEST_MAIN(TestNumberFields)
#include "test_number_fields.moc"
