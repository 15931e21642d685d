// Qt's own dialogs and standard buttons speak Russian through the system's Qt translations; texts
// the program sets on its buttons stay as set.
#include "ui/Application.h"
#include "ui/dialogs/FPassWord.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <array>

class TestQtTranslations : public QObject {
    Q_OBJECT
private slots:
    void qtTextsAreRussian_data();
    void qtTextsAreRussian();
    void standardButtons();
    void colourDialogLabels();
    void loginButtonsKeepTheirTexts();
};

void TestQtTranslations::qtTextsAreRussian_data() {
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    const std::array<std::array<const char*, 4>, 5> rows = {{
        {"colour: basic", "QColorDialog", "&Basic colors", "&Основные цвета"},
        {"colour: pick", "QColorDialog", "&Pick Screen Color", "&Взять цвет с экрана"},
        {"file: look in", "QFileDialog", "Look in:", "Перейти к:"},
        {"print", "QPrintDialog", "Print", "Печать"},
        {"page set-up", "QPageSetupWidget", "Paper", "Бумага"},
    }};
    for (const auto& [name, context, source, expected] : rows)
        QTest::newRow(name) << context << source << QString::fromUtf8(expected);
}

// Each text as Qt's own classes look it up; the translation's wording as Debian ships it.
void TestQtTranslations::qtTextsAreRussian() {
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(
        QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData()),
        expected);
}

void TestQtTranslations::standardButtons() {
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close |
                         QDialogButtonBox::Yes | QDialogButtonBox::No);
    const auto text = [&box](QDialogButtonBox::StandardButton which) {
        return box.button(which)->text().remove(QLatin1Char('&'));
    };
    QCOMPARE(text(QDialogButtonBox::Cancel), QStringLiteral("Отмена"));
    QCOMPARE(text(QDialogButtonBox::Close), QStringLiteral("Закрыть"));
    QCOMPARE(text(QDialogButtonBox::Yes), QStringLiteral("Да"));
    QCOMPARE(text(QDialogButtonBox::No), QStringLiteral("Нет"));
}

// The colour picker as the program opens it: none of its labels is left in English (the name of
// the "HTML" colour notation aside).
void TestQtTranslations::colourDialogLabels() {
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    QStringList texts;
    for (const auto* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const auto* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    QVERIFY(texts.contains(QStringLiteral("&Основные цвета")));
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    for (QString text : texts)
        QVERIFY2(!text.remove(QStringLiteral("HTML")).contains(english), qPrintable(text));
}

// The login's buttons are captioned "OK" and "Cancel", as the program names them.
void TestQtTranslations::loginButtonsKeepTheirTexts() {
    TfmPasswordDlg dialog;
    QCOMPARE(dialog.OKBtn->text(), QStringLiteral("OK"));
    QCOMPARE(dialog.CancelBtn->text(), QStringLiteral("Cancel"));
}

int main(int argc, char* argv[]) {
    TKelvoApplication app(argc, argv);
    TestQtTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qt_translations.moc"
