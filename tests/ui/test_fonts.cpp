// The font table: every Windows family the windows name resolves to an installed face, both
// through UiFont and through the substitutions a font asked for by its Windows name relies on.

#include "ui/Fonts.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>

class TestFonts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallFontSubstitutions(); }

    void Resolves_data() {
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("serif") << "Times New Roman"
                               << "Liberation Serif";
        QTest::newRow("ms sans") << "MS Sans Serif"
                                 << "Liberation Sans";
        QTest::newRow("arial") << "Arial"
                               << "Liberation Sans";
        QTest::newRow("small") << "Small Fonts"
                               << "DejaVu Sans Condensed";
        QTest::newRow("fixedsys") << "Fixedsys"
                                  << "DejaVu Sans Mono";
        QTest::newRow("tahoma") << "Tahoma"
                                << "DejaVu Sans";
        QTest::newRow("courier") << "Courier New"
                                 << "Liberation Mono";
    }
    void Resolves() {
        QFETCH(QString, windows);
        QFETCH(QString, expected);
        QCOMPARE(FontFamily(windows), expected);
        QCOMPARE(QFontInfo(UiFont(windows, 13)).family(), expected);
        QCOMPARE(QFontInfo(UiFontPt(windows, 10)).family(), expected);
        // A font asked for by its Windows name, as a stored setting would.
        QCOMPARE(QFontInfo(QFont(windows, 10)).family(), expected);
    }

    void SizesKept() {
        QCOMPARE(UiFont(u"Tahoma", 11).pixelSize(), 11);
        QCOMPARE(UiFontPt(u"Tahoma", 12).pointSize(), 12);
    }

    void UnknownPassesThrough() {
        QCOMPARE(FontFamily(u"Wingdings"), QStringLiteral("Wingdings"));
        QCOMPARE(UiFont(u"Liberation Serif", 10).family(), QStringLiteral("Liberation Serif"));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    TestFonts test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fonts.moc"
