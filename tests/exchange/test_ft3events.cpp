/*
 * Checks how GetEvntDT decodes controller event records: which TEventFT3 subclass each code
 * yields, the fields of long and short records, the refusals and their messages, and the texts for
 * names, device states and output events. Records come from spaced hex text through HexBytes, or
 * from Record, which sets the code, the source and a two-byte channel on an array of zeros. A
 * short record's time comes from the clock, so init installs kClock through SetClockForTesting
 * before every slot and cleanup passes nullptr after it. The shortRecord check of Time depends on
 * that pairing.
 */
#include "exchange/FT3Event.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "exchange/Ft3TestBytes.h"
#include "model/base/DateTime.h"

#include <QtTest>

#include <functional>
#include <typeinfo>

// Controller event records: the class of each code, the long and the short format, the refusals,
// the names, the state texts and the output-event descriptions.
class TestFT3Events : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void classesByCode();
    void longRecord();
    void shortRecord();
    void ownFieldsOfRestartAndClock();
    void refusals_data();
    void refusals();
    void freeBuf();
    void names_data();
    void names();
    void devState_data();
    void devState();
    void outputDescriptions_data();
    void outputDescriptions();
};

namespace {

constexpr TDateTime kClock = 46005.5; // the decoding time of short records in these tests

// A record of `len` bytes with the code, the source and the channel set and the rest zero.
DynByteArray Record(std::uint8_t code, std::size_t len, std::uint8_t source = 0,
                    std::uint16_t channel = 0) {
    DynByteArray r(len, 0);
    r[0] = code;
    r[1] = source;
    // The channel is stored low byte first: channel 5 gives 05 00, and the 0x0102 of longRecord
    // appears as 02 01.
    r[2] = std::uint8_t(channel);
    r[3] = std::uint8_t(channel >> 8);
    return r;
}

// The buffer is taken by value and false is passed as the third argument, so the caller's array
// stays as it was. freeBuf shows that true empties it.
std::unique_ptr<TEventFT3> Decode(DynByteArray buf, bool isLong, std::uint8_t pos = 0) {
    return GetEvntDT(buf, pos, false, isLong);
}

// Is accepts the class or any subclass of it, unlike the typeid checks, which match one exact
// class.
template <class T> bool Is(const TEventFT3& ev) {
    return dynamic_cast<const T*>(&ev) != nullptr;
}

} // namespace

void TestFT3Events::init() {
    SetClockForTesting([] { return kClock; });
}

void TestFT3Events::cleanup() {
    SetClockForTesting(nullptr);
}

// Each case pairs a code with a predicate. Combined predicates fix the hierarchy: for example, 168
// decodes to a TEvTU168 that is also a TEvTU169, while 169 is exactly TEvTU169.
void TestFT3Events::classesByCode() {
    struct Case {
        int code;
        std::function<bool(const TEventFT3&)> is;
    };
    // The plain predicate marks codes with no class of their own (14, 162, 170, 199 and 255); they
    // decode to the base TEventFT3.
    const auto plain = [](const TEventFT3& ev) { return typeid(ev) == typeid(TEventFT3); };
    const Case cases[] = {
        {0, Is<TEv00>},
        {9, Is<TEv09>},
        {13, [](const TEventFT3& ev) { return Is<TEv13>(ev) && Is<TEvSystem>(ev); }},
        {14, plain},
        {29, Is<TEv29>},
        {32, [](const TEventFT3& ev) { return Is<TEv32>(ev) && Is<TEvTC128>(ev); }},
        {128, [](const TEventFT3& ev) { return typeid(ev) == typeid(TEvTC128); }},
        {136, [](const TEventFT3& ev) { return typeid(ev) == typeid(TEvTII136); }},
        {137, [](const TEventFT3& ev) { return Is<TEvTII137>(ev) && !Is<TEvTII136>(ev); }},
        {144, [](const TEventFT3& ev) { return Is<TEvTIT144>(ev) && Is<TEvOneTIT>(ev); }},
        {158, Is<TEvTIT158>},
        {159, [](const TEventFT3& ev) { return Is<TEvTIT159>(ev) && Is<TEvLongPack>(ev); }},
        {160, [](const TEventFT3& ev) { return typeid(ev) == typeid(TEvOneTIT); }},
        {161, [](const TEventFT3& ev) { return Is<TEv161>(ev) && !Is<TEvTII136>(ev); }},
        {162, plain},
        {163, [](const TEventFT3& ev) { return Is<TEvTIT163>(ev) && Is<TEvOneTIT>(ev); }},
        {168, [](const TEventFT3& ev) { return Is<TEvTU168>(ev) && Is<TEvTU169>(ev); }},
        {169, [](const TEventFT3& ev) { return typeid(ev) == typeid(TEvTU169); }},
        {170, plain},
        {177, [](const TEventFT3& ev) { return Is<TEvNotAcive>(ev) && Is<TEvSystem>(ev); }},
        {184, Is<TEv184>},
        {192, [](const TEventFT3& ev) { return Is<TEv192>(ev) && Is<TEvSEVCD>(ev); }},
        {196, Is<TEv196>},
        {198, [](const TEventFT3& ev) { return Is<TEv198>(ev) && Is<TEvTII136>(ev); }},
        {199, plain},
        {255, plain},
    };
    for (const Case& c : cases) {
        // Every record is 20 zero bytes in the long format, so only the code decides the class,
        // and the decoded Code must equal the input.
        const auto ev = Decode(Record(std::uint8_t(c.code), 20), true);
        QVERIFY2(c.is(*ev), qPrintable(QStringLiteral("code %1").arg(c.code)));
        QCOMPARE(ev->Code, std::uint8_t(c.code));
    }
}

void TestFT3Events::longRecord() {
    // At position 3 of a longer array: code 145, source 0xC7, channel 0x0102, 2026-12-25
    // 13:07:12.345 (the flag bits of the time are ignored), aux word 0xBEEF, aux byte 0x55.
    const DynByteArray buf = HexBytes("FF FF FF 91 C7 02 01 39 30 87 8D F9 0C 9A EF BE 55 "
                                      "10 20 30 40 50 60 77");
    // Position 3 skips the three FF bytes, so every field offset counts from the 0x91 code byte.
    const auto ev = Decode(buf, true, 3);
    QVERIFY(ev->IsLong);
    QCOMPARE(ev->Code, std::uint8_t(145));
    QCOMPARE(ev->Source, std::uint8_t(0xC7));
    QCOMPARE(ev->Channel, std::uint16_t(0x0102));
    QCOMPARE(ev->Time, 46381 + (13 * 3600 + 7 * 60 + 12.345) / 86400.0);
    QCOMPARE(ev->Aux, std::uint16_t(0xBEEF));
    QCOMPARE(ev->AuxByte, std::uint8_t(0x55));
    // AuxBytes covers the last time byte, Aux and AuxByte, so it overlaps those fields.
    QCOMPARE(ev->AuxBytes, HexBytes("9A EF BE 55"));
    // Data takes the six bytes after AuxByte and leaves out the final 0x77. A long record thus
    // spans 20 bytes, from 3 to 22.
    QCOMPARE(ev->Data, HexBytes("10 20 30 40 50 60"));

    // An impossible time stamp (month 0) is no error: the time is 0.
    DynByteArray bad = Record(145, 20);
    bad[8] = 1; // day 1, month 0
    // Here the bad stamp gives 0.0, whereas Time2aToDateTime raises EConvertError for the same
    // month 0 in TestFT3Answers.
    QCOMPARE(Decode(bad, true)->Time, 0.0);
}

void TestFT3Events::shortRecord() {
    // Bits 0..5 of byte 1 are ignored; the source is its top two bits.
    const auto ev = Decode(HexBytes("91 FF 05 00 0A 0B 0C 0D"), false);
    QVERIFY(!ev->IsLong);
    // 0xFF keeps bits 6 and 7, giving source 3. 0x7F in the last line keeps only bit 6, giving 1.
    QCOMPARE(ev->Source, std::uint8_t(3));
    QCOMPARE(ev->Channel, std::uint16_t(5));
    QCOMPARE(ev->Time, kClock);
    QCOMPARE(ev->Aux, std::uint16_t(0));
    QCOMPARE(ev->AuxByte, std::uint8_t(0));
    QCOMPARE(ev->AuxBytes, DynByteArray(4, 0));
    // The four bytes after the channel become the first Data bytes, padded with two zeros to the
    // six of a long record. Aux, AuxByte and AuxBytes stay zero.
    QCOMPARE(ev->Data, HexBytes("0A 0B 0C 0D 00 00"));
    QCOMPARE(Decode(HexBytes("91 7F 05 00 0A 0B 0C 0D"), false)->Source, std::uint8_t(1));
}

void TestFT3Events::ownFieldsOfRestartAndClock() {
    DynByteArray clockSet = Record(9, 20);
    clockSet[11] = 0x21;
    clockSet[12] = 4;
    clockSet[19] = 0x66;
    // For code 9, Index is byte 12 minus 1 (4 gives 3), and Byte11 keeps byte 11 as it is.
    auto ev = Decode(clockSet, true);
    auto* clock = dynamic_cast<TEv09*>(ev.get());
    QVERIFY(clock);
    QCOMPARE(clock->Index, 3);
    QCOMPARE(clock->Byte11, 0x21);
    // Data for TEv09 is seven bytes, counted from byte 14, so the 0x66 in byte 19 lands at index
    // 5.
    QCOMPARE(clock->Data, HexBytes("00 00 00 00 00 66 00"));

    // A restart's index is byte 12 minus 1, so 0 gives -1.
    ev = Decode(Record(0, 20), true);
    QCOMPARE(dynamic_cast<TEv00&>(*ev).Index, -1);

    // The short format still reads bytes 11 and 12 when the array has them, and counts them as
    // 0 when it does not.
    ev = Decode(clockSet, false);
    QCOMPARE(dynamic_cast<TEv09&>(*ev).Index, 3);
    QCOMPARE(dynamic_cast<TEv09&>(*ev).Byte11, 0x21);
    // In the short format Data stays seven zeros, even though the 20-byte array holds 0x66 in byte
    // 19.
    QCOMPARE(ev->Data, DynByteArray(7, 0));
    ev = Decode(Record(9, 8), false);
    // An eight-byte record has no byte 12, so Index is 0 minus 1.
    QCOMPARE(dynamic_cast<TEv09&>(*ev).Index, -1);
    QCOMPARE(dynamic_cast<TEv09&>(*ev).Byte11, 0);
    ev = Decode(Record(0, 12), false); // byte 11 is there, byte 12 is not
    QCOMPARE(dynamic_cast<TEv00&>(*ev).Index, -1);

    // Near position 255 the record's offsets must not wrap around the byte: bytes 11 and 12 of a
    // record at 250 are 261 and 262, not 5 and 6.
    DynByteArray nearEnd(258, 0);
    nearEnd[5] = 0x33;
    nearEnd[6] = 0x44;
    nearEnd[250] = 9;
    // The 258 bytes give the record at 250 its eight short bytes (250 to 257) but not bytes 261 or
    // 262. Bytes 5 and 6 hold nonzero values only so that a wrapped offset would show.
    ev = Decode(nearEnd, false, 250);
    QCOMPARE(dynamic_cast<TEv09&>(*ev).Index, -1);
    QCOMPARE(dynamic_cast<TEv09&>(*ev).Byte11, 0);
}

// Each row must raise EShareFT3Exception with its text. In the no-data rows the bytes from pos
// number fewer than a record needs: eight for short, twenty for long.
void TestFT3Events::refusals_data() {
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<int>("pos");
    QTest::addColumn<bool>("isLong");
    QTest::addColumn<QString>("text");
    const QString noData = "Нет данных для формирования события";
    const QString short136 = "Событие 136 типа не поддерживает короткий формат";
    QTest::newRow("empty array") << "" << 0 << false << noData;
    QTest::newRow("position at the end") << "00 00 00 00 00 00 00 00" << 8 << false << noData;
    QTest::newRow("short record one byte short") << "01 00 00 00 00 00 00" << 0 << false << noData;
    QTest::newRow("long record one byte short")
        << "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" << 0 << true << noData;
    // From position 1, twenty bytes leave nineteen. The row at 250 makes the same count with 269
    // bytes, which only a position sum wider than a byte gets right.
    QTest::newRow("long record from a later position")
        << "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" << 1 << true << noData;
    // 250 + 20 would wrap to 14 in a byte.
    QTest::newRow("long record at 250 one byte short")
        << QString("00 ").repeated(269).trimmed() << 250 << true << noData;
    // The long-only check comes before the length check, and the 136 family names 136.
    QTest::newRow("short 136") << "88" << 0 << false << short136;
    // 0x8F, 0x9F, 0xC0 and 0xC6 are codes 143, 159, 192 and 198, all answered with the 136 text.
    // 0xA1 is code 161, which names itself.
    QTest::newRow("short 143") << "8F 00 00 00 00 00 00 00" << 0 << false << short136;
    QTest::newRow("short 159") << "9F 00 00 00 00 00 00 00" << 0 << false << short136;
    QTest::newRow("short 192") << "C0 00 00 00 00 00 00 00" << 0 << false << short136;
    QTest::newRow("short 198") << "C6 00 00 00 00 00 00 00" << 0 << false << short136;
    QTest::newRow("short 161") << "A1 00 00 00 00 00 00 00" << 0 << false
                               << "Событие 161 типа не поддерживает короткий формат";
}

void TestFT3Events::refusals() {
    QFETCH(QString, bytes);
    QFETCH(int, pos);
    QFETCH(bool, isLong);
    QFETCH(QString, text);
    DynByteArray buf = HexBytes(bytes);
    // The copy lets the test show that a refusal leaves buf unchanged, even though true asks
    // GetEvntDT to free it.
    const DynByteArray before = buf;
    QCOMPARE(MessageOf<EShareFT3Exception>(
                 [&] { (void)GetEvntDT(buf, std::uint8_t(pos), true, isLong); }),
             text);
    QCOMPARE(buf, before); // a refused record leaves the caller's array alone
}

void TestFT3Events::freeBuf() {
    DynByteArray buf = Record(1, 8);
    // With false the eight-byte array keeps its size after a successful decode; with true it comes
    // back empty.
    QVERIFY(GetEvntDT(buf, 0, false, false));
    QCOMPARE(buf.size(), std::size_t(8));
    QVERIFY(GetEvntDT(buf, 0, true, false));
    QVERIFY(buf.empty());
}

// Codes without a name (13, 200 and 255) come back as their decimal number. Code 170 has a name
// but decodes to the plain base class in classesByCode.
void TestFT3Events::names_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Рестарт";
    QTest::newRow("13 has none") << 13 << "13";
    QTest::newRow("28 with ё") << 28 << "Установка времени в подчинённом устройстве";
    QTest::newRow("127") << 127 << "Состояние порта связи";
    QTest::newRow("163 quotes")
        << 163
        << "Отклонение значения параметра относительно ранее переданного значения превысило "
           "значение \"мертвой\" зоны (апертурное отклонение)";
    QTest::newRow("170 has a name, not a class")
        << 170 << "Изменение значения параметра аналогового выхода";
    QTest::newRow("200 has none") << 200 << "200";
    QTest::newRow("204") << 204 << "Контекст потери синхронизации устройства Sepam";
    QTest::newRow("255") << 255 << "255";
}

void TestFT3Events::names() {
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdString(GetNameEvent(std::uint8_t(code))), name);
    // GetNameEvent and GetEventName must agree on every code.
    QCOMPARE(QString::fromStdString(GetEventName(std::uint8_t(code))), name);
}

// One sentence per set bit is joined with no separator, lowest bit first. 0xFF gives all eight
// sentences, one more than TestStateDev lists, and 0 gives a normal-state text instead of an empty
// one.
void TestFT3Events::devState_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "Нормальное состояние";
    QTest::newRow("bits 0 and 5, no blank")
        << 0x21 << "Обнаружена ошибка процедуры.Рестарт вторичной станции.";
    QTest::newRow("bit 7") << 0x80 << "Авария питания.";
    QTest::newRow("all")
        << 0xFF
        << "Обнаружена ошибка процедуры.Есть активная процедура.Зарегистрировано системное "
           "событие.Переполнение архива событий.Есть события в буфере порта связи.Рестарт "
           "вторичной станции.Отсутствие или нарушение параметра.Авария питания.";
}

void TestFT3Events::devState() {
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(DecodeDevState(std::uint8_t(state))), text);
}

void TestFT3Events::outputDescriptions_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("data"); // record bytes 14..19
    QTest::addColumn<QString>("text");
    const QString device = " (Порт: 2, Адр:   7, Канал: 268)";
    const QString details = " (ошибка=\"Да \", во время ТУ=\"Да \", № выхода=  5)";
    // The first two rows differ only in byte 18 (0C against 00), and only the first prints the
    // device part.
    QTest::newRow("169 with device") << 169 << "01 80 85 07 0C 21"
                                     << "Процедура  Вкл, Канал=    5" + device + details;
    QTest::newRow("169 without device") << 169 << "01 80 85 07 00 21"
                                        << "Процедура  Вкл, Канал=    5" + details;
    QTest::newRow("169 off, no error")
        << 169 << "02 00 3F 00 00 00"
        << "Процедура Откл, Канал=    5 (ошибка=\"Нет\", во время ТУ=\"Нет\", № выхода= 63)";
    // Procedure names are right-aligned in four characters, and an unknown procedure prints as two
    // hex digits, 0A in the next row. The channel is padded to five characters and the output
    // number to three.
    QTest::newRow("169 act") << 169 << "17 00 00 00 00 00"
                             << "Процедура  Акт, Канал=    5 (ошибка=\"Нет\", во время "
                                "ТУ=\"Нет\", № выхода=  0)";
    QTest::newRow("169 other procedure in hex")
        << 169 << "0A 00 00 00 00 00"
        << "Процедура   0A, Канал=    5 (ошибка=\"Нет\", во время ТУ=\"Нет\", № выхода=  0)";
    // Code 168 gives the procedure and device text without the bracketed details, though it is
    // read through the TEvTU169 cast below.
    QTest::newRow("168: procedure and device only") << 168 << "01 80 85 07 0C 21"
                                                    << "Процедура  Вкл, Канал=    5" + device;
}

void TestFT3Events::outputDescriptions() {
    QFETCH(int, code);
    QFETCH(QString, data);
    QFETCH(QString, text);
    // Fourteen bytes hold the header with channel 5. Appending the six data bytes makes the 20
    // that a long record needs.
    DynByteArray buf = Record(std::uint8_t(code), 14, 0, 5);
    const DynByteArray tail = HexBytes(data);
    buf.insert(buf.end(), tail.begin(), tail.end());
    const auto ev = Decode(buf, true);
    const auto* output = dynamic_cast<const TEvTU169*>(ev.get());
    QVERIFY(output);
    QCOMPARE(QString::fromStdString(output->GetDescription()), text);
}

QTEST_GUILESS_MAIN(TestFT3Events)
#include "test_ft3events.moc"
