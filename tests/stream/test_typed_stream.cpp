/*
 * Checks the byte encoding that TypedWriter produces and TypedReader consumes, mostly by writing
 * values into bytes through the Written helper, comparing them with expected hex, and reading the
 * same bytes back. Each data-driven slot pairs a _data method that fills QTest columns with a test
 * method that fetches one row at a time. Integers take a one-, two- or four-byte tagged form where
 * they fit and an eight-byte form otherwise. Reals travel as double, date or 80-bit extended
 * forms, and variants add null, empty, booleans, currency, bytes and three text forms. Other slots
 * cover error messages, read-ahead given back to the device, values split across read blocks, and
 * write failures.
 */
#include "StreamTestSupport.h"

#include "model/stream/StreamErrors.h"
#include "model/stream/TypedReader.h"
#include "model/stream/TypedWriter.h"

#include <QBuffer>
#include <QtTest>

#include <bit>
#include <cmath>
#include <functional>

// Lets Variant be a QTest column type for addColumn<Variant> and QFETCH in the variant tables.
Q_DECLARE_METATYPE(Variant)

namespace {


// QBuffer takes a non-const array, so the reader works on a private copy and the caller's bytes
// stay untouched. Bytes left over only raise a warning, not a failure, so rows that test one value
// are not failed by it.
template <class T> T ReadOne(const QByteArray& bytes, T (TypedReader::*read)()) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TypedReader reader(buffer);
    // Calls whichever reader method the caller passed in, so one helper serves ReadInteger,
    // ReadDouble, ReadDate, ReadFloat and ReadVariant.
    const T value = (reader.*read)();
    if (!reader.AtEnd()) {
        qWarning("bytes left after the value");
    }
    return value;
}

// Comparing bit patterns tells apart values that == would not, such as 0 and -0 or two NaNs with
// different payloads.
quint64 Bits(double value) {
    return std::bit_cast<quint64>(value);
}

} // namespace

class TestTypedStream : public QObject {
    Q_OBJECT
private slots:
    void integers_data();
    void integers();
    void reals();
    void doubleToExtended_data();
    void doubleToExtended();
    void extendedToDouble_data();
    void extendedToDouble();
    void coefficientExample();
    void variantWrite_data();
    void variantWrite();
    void variantRead_data();
    void variantRead();
    void readerErrors_data();
    void readerErrors();
    void readAheadIsGivenBack();
    void valuesAcrossBlocks();
    void writeFailure();
};

// Each row pairs a value with its expected encoding: a tag byte, then the little-endian value in
// the smallest signed width that holds it.
void TestTypedStream::integers_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("5") << qint64(5) << Hex("02 05");
    QTest::newRow("200") << qint64(200) << Hex("03 C8 00");
    QTest::newRow("-1") << qint64(-1) << Hex("02 FF");
    QTest::newRow("40000") << qint64(40000) << Hex("04 40 9C 00 00");
    // 127 is the largest int8, so 128 moves to the two-byte tag 03, giving 0x0080 as 80 00.
    QTest::newRow("127") << qint64(127) << Hex("02 7F");
    QTest::newRow("128") << qint64(128) << Hex("03 80 00");
    QTest::newRow("-128") << qint64(-128) << Hex("02 80");
    // -129 no longer fits in int8; as int16 it is 0xFF7F, written little-endian as 7F FF.
    QTest::newRow("-129") << qint64(-129) << Hex("03 7F FF");
    QTest::newRow("-32768") << qint64(-32768) << Hex("03 00 80");
    QTest::newRow("32768") << qint64(32768) << Hex("04 00 80 00 00");
    QTest::newRow("int32 min") << qint64(-2147483648LL) << Hex("04 00 00 00 80");
    // 0x2000000C written little-endian gives 0C 00 00 20.
    QTest::newRow("packed silo 12") << qint64(0x2000000C) << Hex("04 0C 00 00 20");
    // 2^31 is one above INT32_MAX, so it takes tag 13 with eight bytes.
    QTest::newRow("2^31 takes 8 bytes")
        << qint64(2147483648LL) << Hex("13 00 00 00 80 00 00 00 00");
}

void TestTypedStream::integers() {
    QFETCH(qint64, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Written([&](TypedWriter& w) { w.WriteInteger(value); }), bytes);
    // ReadInteger accepts only the int32 range. The eight-byte form must be refused with the
    // wrong-kind message and must not be truncated.
    if (value >= INT32_MIN && value <= INT32_MAX) {
        QCOMPARE(qint64(ReadOne(bytes, &TypedReader::ReadInteger)), value);
    } else {
        QCOMPARE(ReadError(bytes, [](TypedReader& r) { r.ReadInteger(); }),
                 QString("Invalid property value"));
    }
    // Every integer form is also taken where a double or a date-time is expected.
    QCOMPARE(ReadOne(bytes, &TypedReader::ReadDouble), double(value));
    QCOMPARE(ReadOne(bytes, &TypedReader::ReadDate), double(value));
}

// -999 as a double is 0xC08F380000000000, stored after tag 15 in little-endian order.
void TestTypedStream::reals() {
    // -999 (no data) as the archive writes a point's value.
    QCOMPARE(Written([](TypedWriter& w) { w.WriteDouble(-999.0); }),
             Hex("15 00 00 00 00 00 38 8F C0"));
    QCOMPARE(ReadOne(Hex("15 00 00 00 00 00 38 8F C0"), &TypedReader::ReadDouble), -999.0);
    // 1.25 days: 31.12.1899 06:00.
    QCOMPARE(Written([](TypedWriter& w) { w.WriteDate(1.25); }), Hex("11 00 00 00 00 00 00 F4 3F"));
    QCOMPARE(ReadOne(Hex("11 00 00 00 00 00 00 F4 3F"), &TypedReader::ReadDate), 1.25);
    // An extended is expected: a double or an integer will do too.
    QCOMPARE(ReadOne(Hex("15 00 00 00 00 00 38 8F C0"), &TypedReader::ReadFloat), -999.0);
    QCOMPARE(ReadOne(Hex("02 FF"), &TypedReader::ReadFloat), -1.0);
}

// The extended form is tag 05, then a 64-bit mantissa with an explicit leading bit, then a 16-bit
// sign and exponent biased by 16383, all little-endian. For example, 1.0 has mantissa
// 0x8000000000000000 and exponent 0x3FFF.
void TestTypedStream::doubleToExtended_data() {
    // Expected bytes computed with exact rational arithmetic, independently of this code.
    QTest::addColumn<quint64>("bits");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("0") << quint64(0) << Hex("05 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("-0") << 0x8000000000000000ULL << Hex("05 00 00 00 00 00 00 00 00 00 80");
    QTest::newRow("1") << 0x3FF0000000000000ULL << Hex("05 00 00 00 00 00 00 00 80 FF 3F");
    // 999 is about 1.95 times 2^9, so the exponent is 0x3FFF + 9 = 0x4008. With the sign bit set
    // this gives C008, written as 08 C0.
    QTest::newRow("-999") << 0xC08F380000000000ULL << Hex("05 00 00 00 00 00 00 C0 F9 08 C0");
    QTest::newRow("0.1") << 0x3FB999999999999AULL << Hex("05 00 D0 CC CC CC CC CC CC FB 3F");
    QTest::newRow("45000.5") << 0x40E5F91000000000ULL << Hex("05 00 00 00 00 00 80 C8 AF 0E 40");
    // The smallest subnormal, 2^-1074, becomes a normalised extended with exponent 16383 - 1074 =
    // 15309 = 0x3BCD.
    QTest::newRow("min subnormal") << 1ULL << Hex("05 00 00 00 00 00 00 00 80 CD 3B");
    QTest::newRow("min normal") << 0x0010000000000000ULL << Hex("05 00 00 00 00 00 00 00 80 01 3C");
    QTest::newRow("max") << 0x7FEFFFFFFFFFFFFFULL << Hex("05 00 F8 FF FF FF FF FF FF FE 43");
    QTest::newRow("+inf") << 0x7FF0000000000000ULL << Hex("05 00 00 00 00 00 00 00 80 FF 7F");
    QTest::newRow("-inf") << 0xFFF0000000000000ULL << Hex("05 00 00 00 00 00 00 00 80 FF FF");
    QTest::newRow("quiet NaN") << 0x7FF8000000000000ULL << Hex("05 00 00 00 00 00 00 00 C0 FF 7F");
    // The payload bit survives: it is shifted up by the 11 extra mantissa bits, giving 0x0800 in
    // the low word.
    QTest::newRow("NaN payload") << 0x7FF0000000000001ULL
                                 << Hex("05 00 08 00 00 00 00 00 80 FF 7F");
}

// The write and read-back must both be bit-exact, so every double, including zeros, infinities and
// NaNs, survives the round trip.
void TestTypedStream::doubleToExtended() {
    QFETCH(quint64, bits);
    QFETCH(QByteArray, bytes);
    const double value = std::bit_cast<double>(bits);
    QCOMPARE(Written([&](TypedWriter& w) { w.WriteFloat(value); }), bytes);
    QCOMPARE(Bits(ReadOne(bytes, &TypedReader::ReadFloat)), bits);
}

// The extended mantissa carries 64 bits and a double carries 53, so 11 low bits are rounded away.
// A low word of 0x0400 (2^10) is exactly half a double ulp.
void TestTypedStream::extendedToDouble_data() {
    // Expected doubles from exact rational arithmetic rounded to nearest, ties to even.
    // "overflow": finite but beyond a double, which the reader refuses.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tie rounds down to even")
        << Hex("00 04 00 00 00 00 00 80 FF 3F") << "0x3FF0000000000000";
    // 0x0C00 is 1.5 ulp, a tie between 1 and 2 ulp, so it rounds to the even 2, giving ...0002.
    QTest::newRow("tie rounds up to even")
        << Hex("00 0C 00 00 00 00 00 80 FF 3F") << "0x3FF0000000000002";
    QTest::newRow("above tie") << Hex("01 04 00 00 00 00 00 80 FF 3F") << "0x3FF0000000000001";
    // Rounding up an all-ones mantissa carries into the exponent, giving exactly 2.0.
    QTest::newRow("carry into exponent")
        << Hex("00 FC FF FF FF FF FF FF FF 3F") << "0x4000000000000000";
    // An exponent of 0 with the leading bit set is still read as a value far below double range,
    // so it becomes 0.
    QTest::newRow("pseudo-denormal")
        << Hex("00 00 00 00 00 00 00 80 00 00") << "0x0000000000000000";
    QTest::newRow("denormal") << Hex("01 00 00 00 00 00 00 00 00 00") << "0x0000000000000000";
    // The leading bit is clear and the next bit is set under exponent 0x3FFF, so the value is 0.5,
    // which is 0x3FE0000000000000.
    QTest::newRow("unnormal") << Hex("00 00 00 00 00 00 00 40 FF 3F") << "0x3FE0000000000000";
    QTest::newRow("half min subnormal")
        << Hex("00 00 00 00 00 00 00 80 CC 3B") << "0x0000000000000000";
    QTest::newRow("above half min subnormal")
        << Hex("01 00 00 00 00 00 00 80 CC 3B") << "0x0000000000000001";
    QTest::newRow("3/4 min subnormal")
        << Hex("00 00 00 00 00 00 00 C0 CC 3B") << "0x0000000000000001";
    QTest::newRow("subnormal tie to even")
        << Hex("00 00 00 00 00 00 00 C0 CD 3B") << "0x0000000000000002";
    QTest::newRow("rounds up to min normal")
        << Hex("FF FF FF FF FF FF FF FF 00 3C") << "0x0010000000000000";
    QTest::newRow("below overflow tie")
        << Hex("FF FB FF FF FF FF FF FF FE 43") << "0x7FEFFFFFFFFFFFFF";
    QTest::newRow("negative far underflow")
        << Hex("00 00 00 00 00 00 00 80 01 80") << "0x8000000000000000";
    QTest::newRow("NaN with low payload only")
        << Hex("01 00 00 00 00 00 00 80 FF 7F") << "0x7FF0000000000001";
    // Exponent 0x7FFF with the leading bit clear is not read as infinity; the expected result is
    // the quiet NaN.
    QTest::newRow("pseudo-infinity is NaN")
        << Hex("00 00 00 00 00 00 00 40 FF 7F") << "0x7FF8000000000000";
    // Rounding to even here would carry past the largest double, so the value counts as overflow
    // and is refused rather than made infinite.
    QTest::newRow("overflow tie") << Hex("00 FC FF FF FF FF FF FF FE 43") << "overflow";
    QTest::newRow("far overflow") << Hex("00 00 00 00 00 00 00 80 FE 7F") << "overflow";
}

// The rows hold only the ten extended bytes, so the tag 05 is prepended here.
void TestTypedStream::extendedToDouble() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QByteArray value = Hex("05") + bytes;
    // An overflowing extended must be refused in the same way whether it is read as a float or as
    // a variant.
    if (expected == "overflow") {
        QCOMPARE(ReadError(value, [](TypedReader& r) { r.ReadFloat(); }),
                 QString("Invalid property value"));
        QCOMPARE(ReadError(value, [](TypedReader& r) { r.ReadVariant(); }),
                 QString("Invalid property value"));
        return;
    }
    QCOMPARE(Bits(ReadOne(value, &TypedReader::ReadFloat)), expected.toULongLong(nullptr, 16));
}

void TestTypedStream::coefficientExample() {
    // One cable of silo number "12" (packed 0x2000000C) with one sensor of DT 0, K 1.0, R0 0.
    const QByteArray bytes = Written([](TypedWriter& w) {
        w.WriteInteger(1);
        w.WriteVariant(Variant::Int32(0x2000000C));
        w.WriteInteger(1);
        // 0.0 as an extended is ten zero bytes after the tag. 1.0 below gives 80 FF 3F in its last
        // three bytes.
        w.WriteFloat(0.0);
        w.WriteFloat(1.0);
        w.WriteFloat(0.0);
    });
    QCOMPARE(bytes, Hex("02 01  04 0C 00 00 20  02 01"
                        "05 00 00 00 00 00 00 00 00 00 00"
                        "05 00 00 00 00 00 00 00 80 FF 3F"
                        "05 00 00 00 00 00 00 00 00 00 00"));
}

// Unsigned and 64-bit integers are written in the smallest signed form that holds them. A uint16
// of 40000 therefore needs the four-byte tag, and 0xFFFFFFFF needs the eight-byte tag 13.
void TestTypedStream::variantWrite_data() {
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("new cable's 0") << Variant::Int(VarType::UInt8, 0) << Hex("02 00");
    QTest::newRow("empty") << Variant() << Hex("0D");
    QTest::newRow("null") << Variant::Null() << Hex("00");
    QTest::newRow("uint16 40000") << Variant::Int(VarType::UInt16, 40000) << Hex("04 40 9C 00 00");
    QTest::newRow("uint32 above int32")
        << Variant::Int(VarType::UInt32, 0xFFFFFFFFLL) << Hex("13 FF FF FF FF 00 00 00 00");
    QTest::newRow("int64 in int32 range") << Variant::Int(VarType::Int64, -2) << Hex("02 FE");
    QTest::newRow("int64 beyond") << Variant::Int(VarType::Int64, 0x100000000LL)
                                  << Hex("13 00 00 00 00 01 00 00 00");
    QTest::newRow("false") << Variant::Bool(false) << Hex("08");
    QTest::newRow("true") << Variant::Bool(true) << Hex("09");
    QTest::newRow("single 1.5") << Variant::Real(VarType::Single, 1.5) << Hex("0F 00 00 C0 3F");
    // A double variant is written as an extended (tag 05), not as tag 15.
    QTest::newRow("double as extended")
        << Variant::Real(VarType::Double, 1.0) << Hex("05 00 00 00 00 00 00 00 80 FF 3F");
    // The currency value 15000 stands for 1.5 and is stored as a little-endian 64-bit integer,
    // 0x3A98 = 98 3A.
    QTest::newRow("currency 1.5") << Variant::Currency(15000) << Hex("10 98 3A 00 00 00 00 00 00");
    QTest::newRow("date") << Variant::Real(VarType::Date, 1.25)
                          << Hex("11 00 00 00 00 00 00 F4 3F");
    // Tag 0A is followed by a four-byte little-endian length, then the raw bytes.
    QTest::newRow("bytes") << Variant::Bytes("\x01\x02") << Hex("0A 02 00 00 00 01 02");
    // Text in its three forms.
    QTest::newRow("short text") << Variant::Text("12-3") << Hex("06 04 31 32 2D 33");
    QTest::newRow("empty text") << Variant::Text("") << Hex("06 00");
    // 256 characters exceed a one-byte length, so the long form 0C with the four-byte length 0x100
    // is used.
    QTest::newRow("long text") << Variant::Text(std::string(256, 'a'))
                               << Hex("0C 00 01 00 00") + QByteArray(256, 'a');
    // Non-ASCII narrow text goes out as UTF-8 under tag 14, with its byte count: two Cyrillic
    // letters give 4 bytes.
    QTest::newRow("cyrillic text in UTF-8")
        << Variant::Text("Ёж") << Hex("14 04 00 00 00 D0 81 D0 B6");
    // For "Ёж" both UTF-8 and UTF-16 take 4 bytes. With that tie the wide form 12 is kept, counted
    // in UTF-16 units (2).
    QTest::newRow("wide cyrillic")
        << Variant::Text("Ёж", VarType::WideString) << Hex("12 02 00 00 00 01 04 36 04");
    QTest::newRow("wide ASCII as text")
        << Variant::Text("ab", VarType::WideString) << Hex("06 02 61 62");
    // "aЖ" is 3 bytes in UTF-8 against 4 in UTF-16, so UTF-8 is chosen.
    QTest::newRow("wide mixed, UTF-8 shorter")
        << Variant::Text("aЖ", VarType::WideString) << Hex("14 03 00 00 00 61 D0 96");
    QTest::newRow("wide empty") << Variant::Text("", VarType::WideString) << Hex("12 00 00 00 00");
}

void TestTypedStream::variantWrite() {
    QFETCH(Variant, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Written([&](TypedWriter& w) { w.WriteVariant(value); }), bytes);
}

void TestTypedStream::variantRead_data() {
    // What the reader makes of each tag, and how that value is written back.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Variant>("value");
    QTest::addColumn<QByteArray>("writtenBack");
    // A one-byte integer comes back typed Int8, although the writer took a UInt8 for the same
    // bytes.
    QTest::newRow("silo 0") << Hex("02 00") << Variant::Int(VarType::Int8, 0) << Hex("02 00");
    QTest::newRow("int16") << Hex("03 C8 00") << Variant::Int(VarType::Int16, 200)
                           << Hex("03 C8 00");
    QTest::newRow("int32") << Hex("04 0C 00 00 20") << Variant::Int32(0x2000000C)
                           << Hex("04 0C 00 00 20");
    QTest::newRow("int64") << Hex("13 00 00 00 00 01 00 00 00")
                           << Variant::Int(VarType::Int64, 0x100000000LL)
                           << Hex("13 00 00 00 00 01 00 00 00");
    QTest::newRow("null") << Hex("00") << Variant::Null() << Hex("00");
    QTest::newRow("empty") << Hex("0D") << Variant() << Hex("0D");
    QTest::newRow("false") << Hex("08") << Variant::Bool(false) << Hex("08");
    QTest::newRow("true") << Hex("09") << Variant::Bool(true) << Hex("09");
    QTest::newRow("extended") << Hex("05 00 00 00 00 00 00 00 80 FF 3F")
                              << Variant::Real(VarType::Double, 1.0)
                              << Hex("05 00 00 00 00 00 00 00 80 FF 3F");
    // A double read from tag 15 is written back as an extended, so writtenBack differs from the
    // input here.
    QTest::newRow("double") << Hex("15 00 00 00 00 00 38 8F C0")
                            << Variant::Real(VarType::Double, -999.0)
                            << Hex("05 00 00 00 00 00 00 C0 F9 08 C0");
    QTest::newRow("single") << Hex("0F 00 00 C0 3F") << Variant::Real(VarType::Single, 1.5)
                            << Hex("0F 00 00 C0 3F");
    QTest::newRow("currency") << Hex("10 98 3A 00 00 00 00 00 00") << Variant::Currency(15000)
                              << Hex("10 98 3A 00 00 00 00 00 00");
    QTest::newRow("date") << Hex("11 00 00 00 00 00 00 F4 3F") << Variant::Real(VarType::Date, 1.25)
                          << Hex("11 00 00 00 00 00 00 F4 3F");
    // Short text under tag 06 is decoded as code page 1251 and written back as UTF-8.
    QTest::newRow("text in code page 1251")
        << Hex("06 02 CA C7") << Variant::Text("КЗ") << Hex("14 04 00 00 00 D0 9A D0 97");
    // Long-form text short enough for a one-byte length is written back in the short form 06.
    QTest::newRow("long text") << Hex("0C 03 00 00 00 31 32 33") << Variant::Text("123")
                               << Hex("06 03 31 32 33");
    // UTF-8 text is read as WideString and goes back out as tag 12, because UTF-8 is not shorter
    // for these two letters.
    QTest::newRow("UTF-8 text") << Hex("14 04 00 00 00 D0 81 D0 B6")
                                << Variant::Text("Ёж", VarType::WideString)
                                << Hex("12 02 00 00 00 01 04 36 04");
    QTest::newRow("wide text") << Hex("12 02 00 00 00 01 04 36 04")
                               << Variant::Text("Ёж", VarType::WideString)
                               << Hex("12 02 00 00 00 01 04 36 04");
    QTest::newRow("bytes stay bytes")
        << Hex("0A 03 00 00 00 00 FF 10") << Variant::Bytes({"\0\xFF\x10", 3})
        << Hex("0A 03 00 00 00 00 FF 10");
}

// Each row checks the type, the value, and the bytes that writing the read value produces again.
void TestTypedStream::variantRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(Variant, value);
    QFETCH(QByteArray, writtenBack);
    const Variant read = ReadOne(bytes, &TypedReader::ReadVariant);
    QCOMPARE(int(read.Type()), int(value.Type()));
    QVERIFY(read == value);
    QCOMPARE(Written([&](TypedWriter& w) { w.WriteVariant(read); }), writtenBack);
}

// Running short of bytes, or hitting a tag that has no value form, gives the read-error message. A
// complete value of the wrong kind gives the invalid-property message.
void TestTypedStream::readerErrors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expect"); // i integer, f extended, d double, t date-time, v variant
    QTest::addColumn<QString>("message");
    const QString readError = "Stream read error";
    const QString wrongKind = "Invalid property value";
    QTest::newRow("empty stream") << QByteArray() << "i" << readError;
    QTest::newRow("cut integer") << Hex("03 C8") << "i" << readError;
    QTest::newRow("cut double") << Hex("15 00 00 00") << "d" << readError;
    QTest::newRow("cut extended") << Hex("05 00 00 00 00 00 00 00 80 FF") << "f" << readError;
    // Integers are taken wherever a real is expected, but no real form is taken for an integer.
    QTest::newRow("double for integer") << Hex("15 00 00 00 00 00 38 8F C0") << "i" << wrongKind;
    QTest::newRow("int64 for integer") << Hex("13 00 00 00 00 01 00 00 00") << "i" << wrongKind;
    QTest::newRow("text for integer") << Hex("06 01 31") << "i" << wrongKind;
    QTest::newRow("unknown tag for integer") << Hex("FF") << "i" << wrongKind;
    QTest::newRow("extended for double")
        << Hex("05 00 00 00 00 00 00 00 80 FF 3F") << "d" << wrongKind;
    QTest::newRow("date for double") << Hex("11 00 00 00 00 00 00 F4 3F") << "d" << wrongKind;
    QTest::newRow("double for date") << Hex("15 00 00 00 00 00 38 8F C0") << "t" << wrongKind;
    QTest::newRow("date for extended") << Hex("11 00 00 00 00 00 00 F4 3F") << "f" << wrongKind;
    QTest::newRow("list tag") << Hex("01") << "v" << readError;
    QTest::newRow("ident tag") << Hex("07 01 41") << "v" << readError;
    QTest::newRow("set tag") << Hex("0B") << "v" << readError;
    QTest::newRow("collection tag") << Hex("0E") << "v" << readError;
    QTest::newRow("tag 22") << Hex("16") << "v" << readError;
    QTest::newRow("cut text") << Hex("06 05 31 32") << "v" << readError;
    // The length 0x7FFFFFFF is followed by only two bytes, so the read must fail cleanly and must
    // not try to read that many.
    QTest::newRow("huge text length") << Hex("0C FF FF FF 7F 31 32") << "v" << readError;
    // The length 0x80000000 is negative as a signed 32-bit value.
    QTest::newRow("negative length") << Hex("0A 00 00 00 80 31") << "v" << readError;
    QTest::newRow("huge wide count") << Hex("12 FF FF FF 7F 31 00") << "v" << readError;
    QTest::newRow("cut wide text") << Hex("12 02 00 00 00 31 00 32") << "v" << readError;
}

void TestTypedStream::readerErrors() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expect);
    QFETCH(QString, message);
    const QString got = ReadError(bytes, [&](TypedReader& r) {
        // Only the first letter of the column matters; 'v' and any other letter fall through to
        // ReadVariant.
        switch (expect.at(0).toLatin1()) {
        case 'i':
            r.ReadInteger();
            break;
        case 'f':
            r.ReadFloat();
            break;
        case 'd':
            r.ReadDouble();
            break;
        case 't':
            r.ReadDate();
            break;
        default:
            r.ReadVariant();
            break;
        }
    });
    QCOMPARE(got, message);
}

// The bytes hold three integers of 2, 3 and 2 bytes. The first reader takes two of them and may
// read further ahead.
void TestTypedStream::readAheadIsGivenBack() {
    QByteArray bytes = Hex("02 01 03 C8 00 02 07");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    {
        TypedReader reader(buffer);
        QCOMPARE(reader.ReadInteger(), 1);
        QCOMPARE(reader.ReadInteger(), 200);
    }
    // Once the first reader is destroyed, the device must stand just after the five consumed
    // bytes, so a second reader can continue at 02 07.
    QCOMPARE(buffer.pos(), qint64(5));
    TypedReader next(buffer);
    QCOMPARE(next.ReadInteger(), 7);
    QVERIFY(next.AtEnd());
}

void TestTypedStream::valuesAcrossBlocks() {
    // Far more than one read block, with a value split at every possible offset somewhere.
    const std::string blob(100000, '\x5A');
    const QByteArray bytes = Written([&](TypedWriter& w) {
        for (int i = 0; i < 30000; ++i) {
            // The integers take different widths as i changes, so the pairs of values drift across
            // block boundaries.
            w.WriteInteger(i * 37 - 500000);
            w.WriteDouble(i * 0.25);
        }
        // The 100000-byte blob alone spans many blocks, and the date after it checks the reader's
        // position past the blob.
        w.WriteVariant(Variant::Bytes(blob));
        w.WriteDate(2.5);
    });
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TypedReader reader(buffer);
    for (int i = 0; i < 30000; ++i) {
        QCOMPARE(reader.ReadInteger(), i * 37 - 500000);
        QCOMPARE(reader.ReadDouble(), i * 0.25);
    }
    QVERIFY(reader.ReadVariant() == Variant::Bytes(blob));
    QCOMPARE(reader.ReadDate(), 2.5);
    QVERIFY(reader.AtEnd());
}

void TestTypedStream::writeFailure() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A read-only buffer makes every write fail, which is how the write error is produced here.
    buffer.open(QIODevice::ReadOnly); // refuses every write
    TypedWriter writer(buffer);
    // No exception is expected from WriteInteger itself; the failure only shows up at Flush.
    writer.WriteInteger(1);
    // The device's own Qt warning is expected and silenced, so it does not fail the test.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY_THROWS_EXCEPTION(EWriteError, writer.Flush());
    // An array variant has no form in the encoding; the other kinds all do.
    QByteArray ok;
    QBuffer okBuffer(&ok);
    okBuffer.open(QIODevice::WriteOnly);
    TypedWriter okWriter(okBuffer);
    // Text "x" is written in the short form: tag 06, length 1, then 0x78.
    okWriter.WriteVariant(Variant::Text("x"));
    okWriter.Flush();
    QCOMPARE(ok, Hex("06 01 78"));
}

// The tests create no QApplication object; QBuffer needs none.
QTEST_APPLESS_MAIN(TestTypedStream)
#include "test_typed_stream.moc"
