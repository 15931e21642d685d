#include "exchange/FT3Share.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/Ft3TestBytes.h"
#include "model/base/KelvoError.h"

#include <QtTest>

#include <cmath>

// Answer checks, identifier and time decoders, and the accessors of the current-data answer.
class TestFT3Answers : public QObject {
    Q_OBJECT
private slots:
    void errorCodeTexts_data();
    void errorCodeTexts();
    void stateTexts();
    void answerCheck_data();
    void answerCheck();
    void identifiers_data();
    void identifiers();
    void time2a_data();
    void time2a();
    void shortAndPlacedTimes();
    void accessors14_data();
    void accessors14();
    void countCodes_data();
    void countCodes();
    void shortAnswers14_data();
    void shortAnswers14();
};

// The rows pin the mapping at its edges. Code 0 and codes from 240 up give empty text. A code
// without a text of its own, such as 13 or 239, falls back to a numbered message. Code 6 shares
// the text of code 3, and code 61 ends without the trailing blank the others carry.
void TestFT3Answers::errorCodeTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "";
    QTest::newRow("1") << 1 << "Тайм-аут сторожевого таймера. ";
    QTest::newRow("3") << 3 << "Ошибка процессора С165: переполнение стека вверх. ";
    QTest::newRow("6 repeats 3") << 6 << "Ошибка процессора С165: переполнение стека вверх. ";
    QTest::newRow("13") << 13 << "Ошибка №13. ";
    QTest::newRow("61 without blank")
        << 61 << "Попытка повторной активизации активной процедуры на канале управления";
    QTest::newRow("71") << 71
                        << "Канал с указанным логическим номером (индексом) отсутствует в "
                           "конфигурации данной станции (не определен). ";
    QTest::newRow("239") << 239 << "Ошибка №239. ";
    QTest::newRow("240") << 240 << "";
    QTest::newRow("255") << 255 << "";
}

void TestFT3Answers::errorCodeTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    // The int column is narrowed to a byte before the call, so each row has to stay within 0..255.
    QCOMPARE(QString::fromStdString(TestInputCod(std::uint8_t(code))), text);
}

void TestFT3Answers::stateTexts() {
    // The "С" of "С165" is Cyrillic: U+0421.
    QCOMPARE(QString::fromStdString(TestInputCod(2)).at(18), QChar(0x0421));
    QCOMPARE(QString::fromStdString(TestStateDev(0)), "");
    QCOMPARE(QString::fromStdString(TestStateDev(0x20)), "");
    // All eight bits set give seven lines, each ended by \r, because bit 5 adds no line, as the
    // 0x20 row shows. Two of the seven lines also lack the final period the others have.
    QCOMPARE(QString::fromStdString(TestStateDev(0xFF)),
             "Обнаружена ошибка при исполнении хотя бы одной из процедур.\r"
             "Хотя бы одна из пользовательских процедур активна (не завершена).\r"
             "Имеется системное событие.\r"
             "Переполнение архива событий.\r"
             "Имеется событие в буфере порта связи.\r"
             "Отсутствие или нарушение системного параметра\r"
             "Авария батареи питания ОЗУ\r");
}

// The expected message is the error-code text and \r, then any state lines with their own \r, then
// the address tail. For example, code 10 with state 0x08 gives the code-10 text, "\r", the
// archive-overflow line and its "\r", one more "\r", then the tail. An empty message means the
// check passes.
void TestFT3Answers::answerCheck_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("message"); // empty: passes

    const QString tail = "при ответе от контроллера с адресом 5";
    QTest::newRow("code 10, state 08")
        << 10 << 0x08 << 0x88 << 1 << "Ошибка ОЗУ. \rПереполнение архива событий.\r\r" + tail;
    QTest::newRow("code 13") << 13 << 0 << 0x88 << 1 << "Ошибка №13. \r" + tail;
    // Code 0xF3 is above 240, so its text is empty. With a clean state the answer passes, and with
    // state bit 0 only the state line is reported.
    QTest::newRow("code F3, clean state") << 0xF3 << 0 << 0x88 << 1 << "";
    QTest::newRow("code F3, state 01")
        << 0xF3 << 0x01 << 0x88 << 1
        << "Обнаружена ошибка при исполнении хотя бы одной из процедур.\r\r" + tail;
    // State 0x16 (bits 1, 2 and 4) and bit 5 alone raise nothing, while 0xE9 (bits 0, 3, 5, 6 and
    // 7) lists four lines. So only some state bits count as errors in the check.
    QTest::newRow("informing bits 16") << 0 << 0x16 << 0x88 << 1 << "";
    QTest::newRow("bit 5 alone") << 0 << 0x20 << 0x88 << 1 << "";
    QTest::newRow("error bits E9")
        << 0 << 0xE9 << 0x88 << 1
        << "Обнаружена ошибка при исполнении хотя бы одной из процедур.\rПереполнение архива "
           "событий.\rОтсутствие или нарушение системного параметра\rАвария батареи питания "
           "ОЗУ\r\r" +
               tail;
    // The not-available text runs straight into the address tail, with no \r between them.
    const QString notAvailable =
        "Запрашиваемые данные не могут быть переданы при ответе от контроллера с адресом 5";
    // Control bytes 0x89 and 0x19 both trigger it, so a low nibble of 9 decides. Flag 0 suppresses
    // the message.
    QTest::newRow("not available") << 0 << 0 << 0x89 << 1 << notAvailable;
    QTest::newRow("not available, low nibble only") << 0 << 0x16 << 0x19 << 1 << notAvailable;
    QTest::newRow("not available, flag 0") << 0 << 0 << 0x89 << 0 << "";
    // A nonzero error code wins: this row carries the not-available control byte yet reports only
    // the code-10 text.
    QTest::newRow("error before not available") << 10 << 0 << 0x89 << 1 << "Ошибка ОЗУ. \r" + tail;
}

void TestFT3Answers::answerCheck() {
    QFETCH(int, error);
    QFETCH(int, state);
    QFETCH(int, control);
    QFETCH(int, flag);
    QFETCH(QString, message);
    QString raised = MessageOf<EDevState>([&] {
        TestAnswerFT3(5, std::uint8_t(control), std::uint8_t(error), std::uint8_t(state),
                      std::uint8_t(flag));
    });
    QCOMPARE(raised, message.isEmpty() ? QString("<none>") : message);
}

void TestFT3Answers::identifiers_data() {
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("text");
    // 'C' (2 << 11), 'A', number 3, 07, "C"
    QTest::newRow("number") << uint(0x7100C) << "CA307C";
    // 'B', 'D', bits 2..5 = 15 with bits 0..1 = 1 and bits 20..22 = 2: 'A' + 8 + 2 = 'K'; 12; "E"
    QTest::newRow("letter") << uint(0xAC08FD) << "BDK12E";
    // 14 << 2 places 14 in bits 2..5. It prints as two digits, while the zero id prints a single
    // 0, so the number field has no fixed width.
    QTest::newRow("number 14") << uint(14 << 2) << "AA1400C";
    QTest::newRow("zero") << uint(0) << "AA000C";
}

void TestFT3Answers::identifiers() {
    QFETCH(uint, id);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(DecodeIDDevFT3(id)), text);
}

void TestFT3Answers::time2a_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<double>("expected"); // days since 1899-12-30; NaN: refused
    const double nan = std::nan("");
    // 2026-12-25 is day 46381; the flag bits (invalid, summer time, day of week, bit 7 of the
    // year) are ignored.
    QTest::newRow("flags ignored")
        << "39 30 87 8D F9 0C 9A" << 46381 + (13 * 3600 + 7 * 60 + 12.345) / 86400.0;
    // 2099-12-31 is day 73050.
    QTest::newRow("last millisecond")
        << "5F EA 3B 17 1F 0C 63" << 73050 + (86400 - 0.001) / 86400.0;
    // Each refused row breaks one field and keeps the rest valid: month 0, day 0, a day past the
    // month's end, 29 February in a non-leap year, and hour, minute or milliseconds one past their
    // maximum.
    QTest::newRow("month 0") << "00 00 00 00 01 00 1A" << nan;
    QTest::newRow("day 0") << "00 00 00 00 00 01 1A" << nan;
    QTest::newRow("31 April") << "00 00 00 00 1F 04 1A" << nan;
    QTest::newRow("29 February 2025") << "00 00 00 00 1D 02 19" << nan;
    QTest::newRow("hour 24") << "00 00 00 18 01 01 1A" << nan;
    QTest::newRow("minute 60") << "00 00 3C 00 01 01 1A" << nan;
    QTest::newRow("60000 ms") << "60 EA 00 00 01 01 1A" << nan;
}

void TestFT3Answers::time2a() {
    QFETCH(QString, bytes);
    QFETCH(double, expected);
    DynByteArray raw = HexBytes(bytes);
    CP56Time2a t{};
    // Each row holds the seven bytes of a CP56Time2a, so the copy fills the fixed structure
    // exactly.
    std::copy(raw.begin(), raw.end(), t.begin());
    // NaN never compares equal, so std::isnan picks the branch. Both decoders must refuse with an
    // EConvertError whose text starts with "Invalid": Time2aToDateTime on the structure, and
    // DecodeTime_2a on the raw array in its long form.
    if (std::isnan(expected)) {
        QVERIFY(MessageOf<EConvertError>([&] { Time2aToDateTime(t); }).startsWith("Invalid"));
        QVERIFY(
            MessageOf<EConvertError>([&] { DecodeTime_2a(raw, 0, true); }).startsWith("Invalid"));
    } else {
        // Results are day counts held as doubles, so a tolerance of 1e-9 day (about 86
        // microseconds) stands in for exact equality.
        QVERIFY(std::abs(Time2aToDateTime(t) - expected) < 1e-9);
        QVERIFY(std::abs(DecodeTime_2a(raw, 0, true) - expected) < 1e-9);
    }
}

void TestFT3Answers::shortAndPlacedTimes() {
    const double at1307 = 46381 + (13 * 3600 + 7 * 60) / 86400.0;
    // From position 1 this buffer leaves five bytes. The short form (false) reads them and takes 0
    // ms, while the long form reads seven bytes, milliseconds included.
    DynByteArray buf = HexBytes("FF 87 8D F9 0C 1A");
    QVERIFY(std::abs(DecodeTime_2a(buf, 1, false) - at1307) < 1e-9); // 0 ms
    DynByteArray placed = HexBytes("EE EE 39 30 87 8D F9 0C 1A");
    QVERIFY(std::abs(DecodeTime_2a(placed, 2, true) - (at1307 + 12.345 / 86400.0)) < 1e-9);

    const QString bounds = "Выход за границы массива";
    // Six bytes from position 2 leave four, too few for the five-byte short form. Six bytes from 0
    // are one short of seven, and nine bytes from 3 leave six. Each case raises EShareFT3Exception
    // with the bounds text, not EConvertError.
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { DecodeTime_2a(buf, 2, false); }), bounds);
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { DecodeTime_2a(buf, 0, true); }), bounds);
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { DecodeTime_2a(placed, 3, true); }), bounds);
}

// Each row gives an answer buffer and what each accessor must read from it. Code-15 rows put the
// data one byte later, at 11 instead of 10.
void TestFT3Answers::accessors14_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("lastTrust");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("dataPos");
    QTest::newRow("code 1") << "88 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03" << 1 << 22
                            << 2 << true << true << 10;
    QTest::newRow("code 15") << "88 FA 01 00 00 14 0F 05 2A 01 22 11 11" << 5 << 0x012A << 2 << true
                             << false << 11;
    // 0xF1 still counts as code 1, so only the low bits of the code byte choose the count.
    QTest::newRow("code in low bits")
        << "88 FA 01 00 00 14 F1 06 00 83 00 00" << 1 << 6 << 3 << false << true << 10;
}

void TestFT3Answers::accessors14() {
    QFETCH(QString, payload);
    QFETCH(int, count);
    QFETCH(int, address);
    QFETCH(int, format);
    QFETCH(bool, lastTrust);
    QFETCH(bool, present);
    QFETCH(int, dataPos);
    DynByteArray buf = HexBytes(payload);
    QCOMPARE(int(GetCountDT_14(buf)), count);
    QCOMPARE(int(GetAddrCH_14(buf)), address);
    QCOMPARE(int(GetFormatDT_14(buf)), format);
    QCOMPARE(IsLastTrust_14(buf), lastTrust);
    QCOMPARE(IsFldPresent_14(buf), present);
    QCOMPARE(int(GetPosDT_14(buf)), dataPos);
}

// For codes 2..5 the count doubles per step, 2 to the power code+1, so code 3 gives 16. Codes 0
// and 7 are refused.
void TestFT3Answers::countCodes_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("count"); // -1: refused
    QTest::newRow("2") << 2 << 8;
    QTest::newRow("3") << 3 << 16;
    QTest::newRow("4") << 4 << 32;
    QTest::newRow("5") << 5 << 64;
    QTest::newRow("0") << 0 << -1;
    QTest::newRow("7") << 7 << -1;
}

void TestFT3Answers::countCodes() {
    QFETCH(int, code);
    QFETCH(int, count);
    DynByteArray buf = HexBytes("88 FA 01 00 00 14 00 16 00 A2");
    // Byte 6 holds the count code. Each row overwrites it in one fixed buffer whose address, 22,
    // and data position, 10, match the code 1 row.
    buf[6] = std::uint8_t(code);
    if (count < 0) {
        // Only GetCountDT_14 refuses these codes, and its text carries the code as a decimal
        // number.
        QCOMPARE(MessageOf<EShareFT3Exception>([&] { GetCountDT_14(buf); }),
                 QString("Код числа каналов %1 не поддерживается").arg(code));
        // The other accessors only ask whether the code is 15.
        QCOMPARE(int(GetAddrCH_14(buf)), 22);
        QCOMPARE(int(GetPosDT_14(buf)), 10);
    } else {
        QCOMPARE(int(GetCountDT_14(buf)), count);
    }
}

// validUpTo counts how many of the six accessors, in the array order below, still return. The row
// thus fixes the exact point where a truncated buffer stops being readable.
void TestFT3Answers::shortAnswers14_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<int>("validUpTo"); // accessors in table order that still work
    // Order: GetPosDT_14, GetCountDT_14, GetAddrCH_14, GetFormatDT_14 (with the two flags).
    QTest::newRow("error answer without data") << "88 FA 01 0A 00 94" << 0;
    QTest::newRow("count only") << "88 FA 01 00 00 14 01" << 2;
    // With code 15 the position can still be found, but the count byte after the code is missing.
    QTest::newRow("code 15 without count") << "88 FA 01 00 00 14 0F" << 1;
    QTest::newRow("code 15, address cut") << "88 FA 01 00 00 14 0F 05 2A" << 2;
    QTest::newRow("code 1 without format") << "88 FA 01 00 00 14 01 16 00" << 3;
    // In every row the format and both flags fail together.
    QTest::newRow("code 15 without format") << "88 FA 01 00 00 14 0F 05 2A 01" << 3;
}

void TestFT3Answers::shortAnswers14() {
    QFETCH(QString, payload);
    QFETCH(int, validUpTo);
    const DynByteArray buf = HexBytes(payload);
    // std::function gives the six lambdas one array type, so the loop can index them. Each lambda
    // captures buf by reference and discards the result.
    const std::function<void()> accessors[] = {
        [&] { GetPosDT_14(buf); },    [&] { GetCountDT_14(buf); },  [&] { GetAddrCH_14(buf); },
        [&] { GetFormatDT_14(buf); }, [&] { IsLastTrust_14(buf); }, [&] { IsFldPresent_14(buf); },
    };
    for (int i = 0; i < 6; ++i) {
        QString raised = MessageOf<EShareFT3Exception>(accessors[i]);
        // Every accessor from validUpTo on must raise the bounds text, so an accessor that still
        // works after an earlier one failed also fails the test.
        QCOMPARE(raised, i < validUpTo ? QString("<none>") : QString("Выход за границы массива"));
    }
}

// No application object is created; these checks need no event loop.
QTEST_APPLESS_MAIN(TestFT3Answers)
#include "test_ft3answers.moc"
