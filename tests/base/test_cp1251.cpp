/*
 * Checks both directions of the Windows-1251 conversion: known bytes, a full round trip, and how
 * unmappable or broken input becomes "?".
 */
#include "model/base/Cp1251.h"

#include <QtTest>

class TestCp1251 : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void knownBytes();
    void unmappable();
};

void TestCp1251::knownBytes() {
    // Bytes from the code page's published table.
    QCOMPARE(Utf8ToCp1251("Дтчиков"), std::string("\xC4\xF2\xF7\xE8\xEA\xEE\xE2"));
    QCOMPARE(Utf8ToCp1251("Ёё№"), std::string("\xA8\xB8\xB9"));
    QCOMPARE(Utf8ToCp1251("A-z 0"), std::string("A-z 0"));
    QCOMPARE(Cp1251ToUtf8("\xCA\xC7"), std::string("КЗ"));
    QCOMPARE(Cp1251ToUtf8("\xD5"), std::string("Х"));
}

void TestCp1251::roundTrip() {
    std::string all;
    // Byte 0 and 0x98 are left out. The test below expects 0x98 to come back as "?", so it cannot
    // round-trip.
    for (int b = 1; b < 256; ++b) {
        if (b != 0x98) {
            all.push_back(char(b));
        }
    }
    QCOMPARE(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

void TestCp1251::unmappable() {
    QCOMPARE(Utf8ToCp1251("a\xE2\x82\xAC"), std::string("a\x88")); // the euro sign is 0x88
    QCOMPARE(Utf8ToCp1251("中"), std::string("?"));
    QCOMPARE(Utf8ToCp1251("\xD0"), std::string("?"));     // cut-off sequence
    // A bad lead byte costs one "?", and decoding resumes at the next byte.
    QCOMPARE(Utf8ToCp1251("\xFF\x41"), std::string("?A")); // invalid lead byte
    QCOMPARE(Cp1251ToUtf8("\x98"), std::string("?"));
}

QTEST_APPLESS_MAIN(TestCp1251)
#include "test_cp1251.moc"
