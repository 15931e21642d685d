// The controllers dialog's rules without widgets: the K search, the parameter blocks, reading
// answers, the captions and the settings copied in and out.
#include "ui/dialogs/ControllerRules.h"

#include "exchange/ExchangeErrors.h"

#include <QtTest>

#include <random>

namespace {

// Formats bytes as upper-case hex pairs separated by spaces, so {0x2D, 0x01} reads "2D 01" and
// each expected block can be written as text.
QByteArray Hex(const DynByteArray& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
        .toHex(' ')
        .toUpper();
}

} // namespace

class TestControllersRules : public QObject {
    Q_OBJECT

private slots:
    // Each row gives K and the P/Q pair the search must return; K values outside reach end at
    // 65534 on one side, as 70000, -1 and the largest int value show.
    void KSearch_data() {
        QTest::addColumn<double>("k");
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::newRow("0.5") << 0.5 << 1 << 2;
        QTest::newRow("2") << 2.0 << 2 << 1;
        QTest::newRow("1") << 1.0 << 1 << 1;
        QTest::newRow("0.3333") << 0.3333 << 1 << 3;
        // 10/81 lies 5.7×10⁻⁵ from 0.1234, while 9/73, with a smaller denominator, lies 1.1×10⁻⁴
        // from it.
        QTest::newRow("0.1234") << 0.1234 << 10 << 81;
        QTest::newRow("1.2346") << 1.2346 << 100 << 81;
        // 333/106 lies 9.1×10⁻⁵ from 3.1416, just past 9×10⁻⁵, while 355/113 lies 7×10⁻⁶ from it.
        QTest::newRow("3.1416") << 3.1416 << 355 << 113;
        // 1/11111 lies 9.00009×10⁻⁵ from 0, just past 9×10⁻⁵, while 1/11112 lies 8.9993×10⁻⁵ from
        // it.
        QTest::newRow("0: first 1/q within reach") << 0.0 << 1 << 11112;
        QTest::newRow("above the bound") << 70000.0 << 65534 << 1;
        QTest::newRow("-1") << -1.0 << 1 << 65534;
        QTest::newRow("40000.3") << 40000.3 << 40000 << 1;
        QTest::newRow("largest field value") << 2147483647.0 << 65534 << 1;
    }
    void KSearch() {
        QFETCH(double, k);
        QFETCH(int, p);
        QFETCH(int, q);
        QCOMPARE(FindKFraction(k), (KFraction{p, q}));
    }

    // The fast search against trying every pair, under a bound small enough to try them all.
    void KSearchEqualsLiteral() {
        constexpr int kBound = 200;
        // A fixed seed makes every run try the same K values, so a failure repeats.
        std::mt19937 random(20261214);
        std::uniform_real_distribution<double> wide(-2.0, 250.0);
        std::uniform_int_distribution<int> whole(1, kBound);
        // Offsets up to 3×10⁻⁴ put K on both sides of the 9×10⁻⁵ edge around a fraction.
        std::uniform_real_distribution<double> offset(-3e-4, 3e-4);
        for (int i = 0; i < 10000; ++i) {
            double k = 0;
            switch (i % 4) {
            case 0: // anywhere
                k = wide(random);
                break;
            case 1: // an exact fraction
                k = double(whole(random)) / double(whole(random));
                break;
            default: // near a fraction, on either side of 9×10⁻⁵
                k = double(whole(random)) / double(whole(random)) + offset(random);
                break;
            }
            const KFraction fast = FindKFraction(k, kBound);
            const KFraction literal = FindKFractionLiteral(k, kBound);
            // On a mismatch the message prints K with 17 significant digits, enough to rebuild the
            // exact double.
            if (!(fast == literal)) {
                QFAIL(qPrintable(QStringLiteral("K %1: %2/%3, literal %4/%5")
                                     .arg(k, 0, 'g', 17)
                                     .arg(fast.P)
                                     .arg(fast.Q)
                                     .arg(literal.P)
                                     .arg(literal.Q)));
            }
        }
        // Exactly at the edges of 9×10⁻⁵ from 1/3.
        for (double k : {1.0 / 3 + 9e-5, 1.0 / 3 - 9e-5, 1.0 / 3 + 9.0001e-5, 0.0, -5.0, 1e9}) {
            QCOMPARE(FindKFraction(k, kBound), FindKFractionLiteral(k, kBound));
        }
    }

    void KField() {
        QCOMPARE(KOf(355, 113), 355.0 / 113.0);
        // A zero denominator gives the largest int value instead of a division by zero.
        QCOMPARE(KOf(7, 0), 2147483647.0);
    }

    void Blocks() {
        ControllerParamValues values;
        // 301 is 0x12D, which appears low byte first as "2D 01".
        QCOMPARE(Hex(ReadParamBlock(301, values)), QByteArray("2D 01 00 00 00"));
        values.Correction[2] = -5;
        // -5 becomes the single byte FB, its two's complement; Correction[2] is the value that
        // 3053 writes.
        QCOMPARE(Hex(WriteParamBlock(3053, values)), QByteArray("57 31 01 03 00 FB"));
        values.KNumerator = 355;
        values.KDenominator = 113;
        // 355 = 0x163 and 113 = 0x71 appear as "63 01" and "71 00", two bytes each, low byte
        // first.
        QCOMPARE(Hex(WriteParamBlock(304, values)), QByteArray("57 30 01 00 00 63 01 71 00"));
        values.Port = 2;
        values.PortAddress = 17;
        // PortAddress 17 is written as 0x11.
        QCOMPARE(Hex(WriteParamBlock(332, values)), QByteArray("57 4C 01 02 00 11"));
        QCOMPARE(Hex(ReadParamBlock(332, values)), QByteArray("4C 01 02 00 00"));
        QCOMPARE(Hex(ReadParamBlock(3056, values)), QByteArray("31 01 06 00 00"));
    }

    void Decoding() {
        ControllerParamValues values;
        const DynByteArray correction{0x31, 0x01, 0xC8};
        // 0xC8 is taken as a signed byte, so Correction[3], which 3054 reads into, becomes -56.
        ApplyReadAnswer(3054, correction, values);
        QCOMPARE(values.Correction[3], -56);
        const DynByteArray divider{0x2D, 0x01, 0xE8, 0x03};
        // E8 03, low byte first, is 0x3E8 = 1000.
        ApplyReadAnswer(301, divider, values);
        QCOMPARE(values.R301, 1000);
        const DynByteArray k{0x30, 0x01, 0x07, 0x00, 0x00, 0x00};
        ApplyReadAnswer(304, k, values);
        QCOMPARE(values.KNumerator, 7);
        QCOMPARE(values.KDenominator, 1);
        QCOMPARE(KOf(values.KNumerator, values.KDenominator), 7.0);
    }

    void ShortAnswer_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("length");
        // Each length falls short of the answer its parameter needs, down to an empty answer.
        QTest::newRow("332 without its byte") << 332 << 2;
        QTest::newRow("303 with one byte") << 303 << 3;
        QTest::newRow("304 without the denominator") << 304 << 5;
        QTest::newRow("3051 empty") << 3051 << 0;
    }
    void ShortAnswer() {
        QFETCH(int, number);
        QFETCH(int, length);
        ControllerParamValues values;
        values.PortAddress = 9;
        values.R303 = 1234;
        values.KNumerator = 5;
        values.KDenominator = 3;
        values.Correction[0] = 4;
        // Every byte is 0xAA, so a partial decode would visibly change the preset values.
        const DynByteArray answer(std::size_t(length), 0xAA);
        try {
            ApplyReadAnswer(number, answer, values);
            QFAIL("no error");
        } catch (const EPortException& e) {
            QCOMPARE(
                QString::fromStdString(e.Message()),
                QStringLiteral("Неполный ответ на команду \"Считать параметр %1\"").arg(number));
        }
        // The preset values must all survive: a short answer changes nothing in values.
        QCOMPARE(values.PortAddress, 9);
        QCOMPARE(values.R303, 1234);
        QCOMPARE(values.KNumerator, 5);
        QCOMPARE(values.KDenominator, 3);
        QCOMPARE(values.Correction[0], 4);
    }

    void Captions() {
        QCOMPARE(ReadParamCaption(0), QStringLiteral("Cчитать параметр\r"));
        // The first letter is checked on its own, since a Latin C and a Cyrillic С look alike.
        QCOMPARE(ReadParamCaption(0).at(0), QLatin1Char('C'));
        // A negative number gives the same bare caption as 0.
        QCOMPARE(ReadParamCaption(-1), QStringLiteral("Cчитать параметр\r"));
        // Parts of a caption are joined with \r; 3054 names channel №4.
        QCOMPARE(ReadParamCaption(303),
                 QStringLiteral("Cчитать параметр\r\"Сопротивление измерительного\rшунта\""));
        QCOMPARE(WriteParamCaption(3054),
                 QStringLiteral("Записать параметр\r\"Коэффициент коррекции\rканал №4\""));
        QCOMPARE(WriteParamCaption(332), QStringLiteral("Записать параметр\r\"Адрес порта\""));
    }

    void Settings() {
        Parameters params;
        params.ControllerMode = 7;
        params.PauseOn = 1000;
        params.ArchSilosPerRequest = 7;
        params.PollsPerMeasure = 0;
        params.ArchAddress = 250;
        ControllerSettings shown = ControllerSettings::From(params);
        // From clamps the stored values it shows: mode 7 becomes 0, 7 silo bodies per request
        // become 5, 0 polls become 1, and address 250 becomes 249.
        QCOMPARE(shown.Mode, 0);
        QCOMPARE(shown.ArchSilosPerRequest, 5);
        QCOMPARE(shown.PollsPerMeasure, 1);
        QCOMPARE(shown.ArchAddress, 249);
        shown.PauseOn = 70000;
        shown.Mode = 1;
        shown.StoreTo(params);
        QCOMPARE(params.ControllerMode, 1);
        // StoreTo clamps the shown pause of 70000 to 65535 and writes back the values that From
        // had already clamped.
        QCOMPARE(int(params.PauseOn), 65535);
        QCOMPARE(int(params.ArchSilosPerRequest), 5);
        QCOMPARE(int(params.ArchAddress), 249);
    }
};

QTEST_GUILESS_MAIN(TestControllersRules)
#include "test_controllers_rules.moc"
