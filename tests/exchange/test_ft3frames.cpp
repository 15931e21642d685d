/*
 * Checks the FT3 framing and exchange routines against an in-memory port: checksums, frame sizes
 * and layouts, answer extraction with its error reports, the byte-by-byte leader search, and the
 * send-then-read exchanges. Expected frames are hex strings. Answers that only serve as input are
 * framed by the simulator's `SimFrame`, and the framer's output is decoded back with `SimPayload`,
 * so the two framings are checked against each other. Every exchange case uses a `FakePort`. Its
 * `OnSend` hook feeds the answer only once the request has gone out, and `ReadCalls` counts the
 * reads the code made.
 */
#include "exchange/FT3Share.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/ExchangeLock.h"
#include "exchange/Ft3TestBytes.h"
#include "fakes/FakePort.h"
#include "tools/simulator/ControllerSim.h"

#include <QtTest>

#include <thread>

// Frames, checksums, extraction, the leader search and the exchanges on an in-memory port.
// Expected frames come from a separate bit-by-bit calculation; inputs that are only a means
// (answers to extract) are built with the simulator's own framing.
class TestFT3Frames : public QObject {
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void checksumBounds();
    void frameLength_data();
    void frameLength();
    void frames_data();
    void frames();
    void controlBitInEitherMode();
    void refusedPayloads();
    void checksumTest();
    void extract_data();
    void extract();
    void extractOldLayoutOnly();
    void extractRefusesShortArrays_data();
    void extractRefusesShortArrays();
    void leaderSearch_data();
    void leaderSearch();
    void exchangeAnswer();
    void exchangeFailures_data();
    void exchangeFailures();
    void exchangeRepeatsSearchUntilTimeOut();
    void exchangeMeasuresAnswerTime();
    void exchangeHoldsLock();
};

namespace {

// Function 0x14 answer for channel 22 from controller 1: count code 1, format A2, words
// 300, 200, 10, 1000.
const char* const kAnswer14Payload = "88 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03";
// Leader A0 26, then L = 0x12 and the 18 payload bytes. The first block is L plus 15 payload bytes
// with checksum 87 E9; the second holds the last 3 bytes with checksum 2A 4A, 25 bytes in all.
const char* const kAnswer14Frame =
    "A0 26 12 88 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 87 E9 00 E8 03 2A 4A";
const char* const kRequest14Payload = "DB 01 FA 00 00 14 10 16 00 02";
// L = 0x0A with 10 payload bytes fills only 11 of the first block's 16 bytes, so five zero bytes
// pad it before the checksum 26 1A.
const char* const kRequest14Frame = "A0 26 0A DB 01 FA 00 00 14 10 16 00 02 00 00 00 00 00 26 1A";

// Builds a frame with the simulator's framing, so inputs to extraction do not depend on the framer
// under test.
DynByteArray Frame(const char* payloadHex) {
    return SimFrame(HexBytes(payloadHex));
}

} // namespace

void TestFT3Frames::checksum_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    QTest::newRow("catalogue check") << QByteArray("123456789") << 0xC2B7;
    // By hand: 0x0100 shifted out through the polynomial once gives 0x3D65, complemented.
    QTest::newRow("01") << QByteArray("\x01", 1) << 0xC29A;
    QTest::newRow("80") << QByteArray("\x80", 1) << 0x8593;
    // A register that starts at zero stays zero over zero bytes, so only the final complement
    // shows: 0xFFFF.
    QTest::newRow("zero block") << QByteArray(16, '\0') << 0xFFFF;
}

void TestFT3Frames::checksum() {
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    DynByteArray buf(data.begin(), data.end());
    QCOMPARE(int(CrcFT3Value(buf)), expected);

    // CRC_FT3 writes behind the counted bytes, high byte first, and nowhere else.
    buf.insert(buf.begin(), 0x55);
    buf.resize(buf.size() + 3, 0x77);
    CRC_FT3(buf, 1, std::int16_t(data.size()));
    QCOMPARE(int(buf[std::size_t(data.size()) + 1]), expected >> 8);
    QCOMPARE(int(buf[std::size_t(data.size()) + 2]), expected & 0xFF);
    QCOMPARE(int(buf[0]), 0x55);
    QCOMPARE(int(buf.back()), 0x77);
}

void TestFT3Frames::checksumBounds() {
    const QString bounds = "Выход за границы массива";
    // 18 bytes hold exactly 16 counted bytes plus their 2 checksum bytes, so (0, 16) is the
    // largest count that fits from index 0.
    DynByteArray buf(18, 0);
    auto crc = [&](int start, int count) {
        return MessageOf<EShareFT3Exception>(
            [&] { CRC_FT3(buf, std::int16_t(start), std::int16_t(count)); });
    };
    QCOMPARE(crc(0, 16), "<none>");
    QCOMPARE(crc(1, 16), bounds); // its checksum would lie behind the end
    QCOMPARE(crc(0, 17), bounds);
    QCOMPARE(crc(-1, 4), bounds);
    QCOMPARE(crc(0, 0), bounds);
    DynByteArray big(300, 0);
    // 258 bytes would fit in 300, so this count is refused for its own size, not for the buffer's
    // end.
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { CRC_FT3(big, 0, 256); }), bounds);
}

void TestFT3Frames::frameLength_data() {
    QTest::addColumn<int>("l");
    QTest::addColumn<int>("length");
    // Size is 2 leader bytes, plus L and the payload (padded to at least 16), plus 2 checksum
    // bytes per block of up to 16. For l = 0 that is 2 + 16 + 2 = 20.
    QTest::newRow("0") << 0 << 20;
    QTest::newRow("15") << 15 << 20;
    QTest::newRow("16") << 16 << 23;
    QTest::newRow("17") << 17 << 24;
    QTest::newRow("31") << 31 << 38;
    // l = 32 makes 33 bytes, three blocks (16, 16, 1): 2 + 33 + 6 = 41, while l = 31 fits two
    // blocks for 38.
    QTest::newRow("32") << 32 << 41;
    QTest::newRow("255") << 255 << 290;
}

void TestFT3Frames::frameLength() {
    QFETCH(int, l);
    QFETCH(int, length);
    QCOMPARE(int(CalcLenPackageFT3(std::uint8_t(l))), length);

    DynByteArray payload;
    for (int i = 0; i < l; ++i) {
        payload.push_back(std::uint8_t(i * 7 + 3));
    }
    // The framed payload must decode back through the simulator's decoder, which pins the framer
    // and the simulator to one layout.
    DynByteArray buf = payload;
    MakePackageFT3(buf, 0);
    QCOMPARE(int(buf.size()), length);
    auto decoded = SimPayload(buf);
    QVERIFY(decoded);
    QCOMPARE(*decoded, payload);
}

void TestFT3Frames::frames_data() {
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("frame");
    QTest::newRow("empty") << ""
                           << "A0 26 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF";
    QTest::newRow("data request cable 3 sensor 4") << kRequest14Payload << kRequest14Frame;
    QTest::newRow("switch block 5 on, attempt 1")
        << "DB 00 FA 00 00 50 05 01 01"
        << "A0 26 09 DB 00 FA 00 00 50 05 01 01 00 00 00 00 00 00 4C 76";
    // With L the 17 bytes overflow the first block by one: 0x0F goes alone into a second block
    // with its own checksum 9B 89.
    QTest::newRow("16 bytes") << "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"
                              << "A0 26 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 16 6C "
                                 "0F 9B 89";
}

void TestFT3Frames::frames() {
    QFETCH(QString, payload);
    QFETCH(QString, frame);
    DynByteArray buf = HexBytes(payload);
    MakePackageFT3(buf, 0);
    QCOMPARE(ToHex(buf), frame);

    // Mode 1 takes the caller's own L byte and gives the same frame.
    DynByteArray withL = HexBytes(payload);
    // Prepends the payload length as the L byte, which mode 1 expects at the head of the buffer.
    withL.insert(withL.begin(), std::uint8_t(withL.size()));
    MakePackageFT3(withL, 1);
    QCOMPARE(ToHex(withL), frame);
}

void TestFT3Frames::controlBitInEitherMode() {
    // The caller's control byte lacks bit 7; both modes must set it on the control byte, never
    // on the L byte that leads the buffer in mode 1.
    DynByteArray mode0 = HexBytes("5B 01 FA 00 00 14 10 16 00 02");
    MakePackageFT31(mode0, 0);
    QCOMPARE(ToHex(mode0), QString(kRequest14Frame));

    DynByteArray mode1 = HexBytes("0A 5B 01 FA 00 00 14 10 16 00 02");
    MakePackageFT31(mode1, 1);
    QCOMPARE(ToHex(mode1), QString(kRequest14Frame));

    // Neither an empty buffer in mode 0 nor a lone L byte in mode 1 has a control byte to mark, so
    // both are refused.
    DynByteArray empty;
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { MakePackageFT31(empty, 0); }),
             "Выход за границы массива");
    DynByteArray onlyL{0};
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { MakePackageFT31(onlyL, 1); }),
             "Выход за границы массива");
}

void TestFT3Frames::refusedPayloads() {
    // L is one byte: 256 payload bytes cannot be described, so no frame is made.
    DynByteArray big(256, 0x11);
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { MakePackageFT3(big, 0); }),
             "Выход за границы массива");
    QCOMPARE(big.size(), std::size_t(256)); // untouched

    // 256 bytes follow the L byte, more than any one-byte L can count, so mode 1 refuses as well.
    DynByteArray bigWithL(257, 0x11);
    bigWithL[0] = 0xFF;
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { MakePackageFT3(bigWithL, 1); }),
             "Выход за границы массива");
}

void TestFT3Frames::checksumTest() {
    DynByteArray good = HexBytes(kAnswer14Frame);
    TestPackageCRC_FT3(good, 0);
    QCOMPARE(ToHex(good), QString(kAnswer14Frame));
    // A count of 20 covers leader, first block and its checksum, so the damaged-free second block
    // is not needed to pass.
    TestPackageCRC_FT3(good, 20); // the first block alone

    // Second block damaged: its values are reported as little-endian readings, the computed
    // checksum replaces the received one and byte 7 carries the failure mark.
    DynByteArray bad = HexBytes(kAnswer14Frame);
    // Byte 24 is the low-address half of... the second block's checksum pair 2A 4A; changing it to
    // 4B gives the received reading 4B2A.
    bad[24] = 0x4B;
    QCOMPARE(MessageOf<EErrCRC>([&] { TestPackageCRC_FT3(bad, 0); }),
             "Ошибка CRC.\rНадо : 4A2A\rПолучили : 4B2A");
    QCOMPARE(int(bad[7]), 0xF3);
    QCOMPARE(int(bad[24]), 0x4A);

    // A last block that cannot hold a data byte and its checksum, or a count past the end.
    DynByteArray ragged = HexBytes(kAnswer14Frame);
    // 21 bytes leave one byte after the first checksum, too few for a data byte plus two checksum
    // bytes.
    ragged.resize(21);
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { TestPackageCRC_FT3(ragged, 0); }),
             "Выход за границы массива");
    DynByteArray shortFrame = HexBytes(kAnswer14Frame);
    // 26 exceeds the frame's 25 bytes.
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { TestPackageCRC_FT3(shortFrame, 26); }),
             "Выход за границы массива");
}

void TestFT3Frames::extract_data() {
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("payload"); // empty when an error is expected
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("message");

    const QString answer14 = kAnswer14Payload;
    QTest::newRow("new layout") << kAnswer14Frame << answer14 << ""
                                << "";
    // The old layout puts the address at byte 1, FA at byte 2 and the function at byte 3.
    // Conversion swaps bytes 1 and 2 and moves the function to byte 5, after the two state bytes;
    // the control byte 08 stays.
    QTest::newRow("old layout converted")
        << "A0 26 12 08 01 FA 14 00 00 01 16 00 A2 2C 01 C8 00 0A 8F EC 00 E8 03 2A 4A"
        << "08 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 00 E8 03"
        << ""
        << "";

    DynByteArray crc2 = HexBytes(kAnswer14Frame);
    // Flipping bit 0 of byte 23 makes the received pair 2B 4A, read little-endian as 4A2B.
    crc2[23] ^= 0x01;
    QTest::newRow("checksum, second block")
        << ToHex(crc2) << ""
        << "EErrCRC"
        << "Ошибка CRC.\rНадо : 4A2A\rПолучили : 4A2B при ответе от контроллера с адресом 1";
    // Address 9 sits in the answer, not the request, so the message must take the answering
    // controller from the frame.
    DynByteArray crcOther = Frame("88 FA 09 00 00 14 01 16 00 A2");
    crcOther[19] ^= 0xFF;
    QTest::newRow("checksum names the answering address")
        << ToHex(crcOther) << ""
        << "EErrCRC"
        << QString("Ошибка CRC.\rНадо : %1\rПолучили : %2 при ответе от контроллера с адресом 9")
               .arg(QString::asprintf("%02X%02X", crcOther[19] ^ 0xFF, crcOther[18]),
                    QString::asprintf("%02X%02X", crcOther[19], crcOther[18]));

    DynByteArray oneBlock = HexBytes(kAnswer14Frame);
    oneBlock.resize(20); // L says 18 bytes, the blocks end after 15
    QTest::newRow("blocks end before the payload")
        << ToHex(oneBlock) << ""
        << "ENoReply"
        << "Выход за границы массива при ответе от контроллера с адресом 1";
    DynByteArray ragged = HexBytes(kAnswer14Frame);
    ragged.resize(21);
    QTest::newRow("ragged last block") << ToHex(ragged) << ""
                                       << "EErrCRC"
                                       << "Выход за границы массива при ответе от контроллера "
                                          "с адресом 1";
    // Five bytes end before the source address, so this error has no controller suffix.
    QTest::newRow("too short to name a controller") << "A0 26 00 88 FA"
                                                    << ""
                                                    << "EShareFT3Exception"
                                                    << "Выход за границы массива";

    QTest::newRow("error code and state")
        << ToHex(Frame("88 FA 03 0A 08 94")) << ""
        << "EDevState"
        << "Ошибка ОЗУ. \rПереполнение архива событий.\r\rпри ответе от контроллера с адресом 3";
    // Error code and state bytes alone raise nothing: the function byte 0x14 lacks bit 7, so the
    // payload passes through unchanged.
    QTest::newRow("error byte without bit 7")
        << ToHex(Frame("88 FA 03 0A 08 14")) << "88 FA 03 0A 08 14"
        << ""
        << "";
    QTest::newRow("data not available")
        << ToHex(Frame("89 FA 01 00 00 94")) << ""
        << "EDevState"
        << "Запрашиваемые данные не могут быть переданы при ответе от контроллера с адресом 1";
    QTest::newRow("data not available without bit 7")
        << ToHex(Frame("89 FA 01 00 00 14")) << "89 FA 01 00 00 14"
        << ""
        << "";
    // Old layout: address 4 at byte 1, function 94 at byte 3 and error code 0A at byte 4. The
    // state 00 adds no line.
    QTest::newRow("old layout error") << ToHex(Frame("08 04 FA 94 0A 00")) << ""
                                      << "EDevState"
                                      << "Ошибка ОЗУ. \rпри ответе от контроллера с адресом 4";
}

void TestFT3Frames::extract() {
    QFETCH(QString, frame);
    QFETCH(QString, payload);
    QFETCH(QString, errorClass);
    QFETCH(QString, message);
    DynByteArray buf = HexBytes(frame);
    QString raised;
    QString raisedClass;
    try {
        // Catches the four classes in this order; the row names the first of them that matches.
        ExtractPackageFT31(buf);
    } catch (const EErrCRC& e) {
        raisedClass = "EErrCRC", raised = e.what();
    } catch (const ENoReply& e) {
        raisedClass = "ENoReply", raised = e.what();
    } catch (const EDevState& e) {
        raisedClass = "EDevState", raised = e.what();
    } catch (const EShareFT3Exception& e) {
        raisedClass = "EShareFT3Exception", raised = e.what();
    }
    QCOMPARE(raisedClass, errorClass);
    QCOMPARE(raised, message);
    if (errorClass.isEmpty()) {
        QCOMPARE(ToHex(buf), payload);
    }
}

void TestFT3Frames::extractOldLayoutOnly() {
    // Always checked, with flag 0: "data not available" is not tested, the state is.
    DynByteArray notAvailable = Frame("09 04 FA 14 00 00 01");
    ExtractPackageFT3(notAvailable);
    QCOMPARE(ToHex(notAvailable), "09 04 FA 14 00 00 01"); // not converted

    // Here the state byte 01 raises even though the function byte 0x14 lacks bit 7, unlike the
    // flagged routine's rows above.
    DynByteArray stateError = Frame("08 04 FA 14 00 01");
    QCOMPARE(MessageOf<EDevState>([&] { ExtractPackageFT3(stateError); }),
             "Обнаружена ошибка при исполнении хотя бы одной из процедур.\r\rпри ответе от "
             "контроллера с адресом 4");
}

void TestFT3Frames::extractRefusesShortArrays_data() {
    QTest::addColumn<int>("size");
    // Leader and one full block make the shortest frame: 20 bytes.
    for (int size = 0; size < 20; ++size) {
        QTest::addRow("%d bytes", size) << size;
    }
}

void TestFT3Frames::extractRefusesShortArrays() {
    // The start of a good answer, cut: no block can be checked, so nothing is read or written.
    QFETCH(int, size);
    DynByteArray cut = HexBytes(kAnswer14Frame);
    cut.resize(std::size_t(size));
    const QString original = ToHex(cut);
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { ExtractPackageFT31(cut); }),
             "Выход за границы массива");
    // Both routines must refuse before changing any byte, checked after each call.
    QCOMPARE(ToHex(cut), original);
    QCOMPARE(MessageOf<EShareFT3Exception>([&] { ExtractPackageFT3(cut); }),
             "Выход за границы массива");
    QCOMPARE(ToHex(cut), original);
}

void TestFT3Frames::leaderSearch_data() {
    QTest::addColumn<int>("noise");     // bytes 0x55 in front
    QTest::addColumn<QString>("bytes"); // then these
    QTest::addColumn<int>("l");         // -1: an error is expected
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("reads");
    QTest::newRow("clean") << 0 << "A0 26 12" << 0x12 << "" << 3;
    // The lone 26 and A0 00 do not form a leader. The search resumes at the next A0 and reads 8
    // bytes in all.
    QTest::newRow("noise") << 0 << "00 FF 26 A0 00 A0 26 05" << 5 << "" << 8;
    // A second A0 right after the first must still count as the start of the leader, or 26 would
    // be missed.
    QTest::newRow("double A0") << 0 << "A0 A0 26 07" << 7 << "" << 4;
    QTest::newRow("253 noise bytes") << 253 << "A0 26 09" << 9 << "" << 256;
    // The search stops after 256 reads, so with 254 noise bytes the leader and L would need reads
    // 255 to 257. Running out is reported as no leader, while an empty read reports no answer.
    QTest::newRow("254 noise bytes")
        << 254 << "A0 26 09" << -1 << "Нет лидера в ответе от контроллера с адресом 7" << 256;
    QTest::newRow("nothing") << 0 << "" << -1 << "Нет ответа от контроллера с адресом 7" << 1;
    QTest::newRow("leader without L")
        << 0 << "A0 26" << -1 << "Нет ответа от контроллера с адресом 7" << 3;
}

void TestFT3Frames::leaderSearch() {
    QFETCH(int, noise);
    QFETCH(QString, bytes);
    QFETCH(int, l);
    QFETCH(QString, message);
    QFETCH(int, reads);
    FakePort port;
    port.Feed(DynByteArray(std::size_t(noise), 0x55));
    port.Feed(HexBytes(bytes));
    // A full request frame goes in, and only leader and L come out. On failure the request's L 0A
    // stays, so the buffer's remainder is cut in either case.
    DynByteArray buf = HexBytes(kRequest14Frame);
    QString raised = MessageOf<ENoReply>([&] { FindMessageFT3(port, 7, buf, 255); });
    QCOMPARE(port.ReadCalls, reads); // one byte per read
    if (l < 0) {
        QCOMPARE(raised, message);
        QCOMPARE(ToHex(buf), "A0 26 0A"); // the request's L stays until one arrives
    } else {
        QCOMPARE(raised, "<none>");
        QCOMPARE(ToHex(buf), QString::asprintf("A0 26 %02X", l));
    }
}

void TestFT3Frames::exchangeAnswer() {
    FakePort port;
    port.OnSend = [&](const DynByteArray&) {
        // A stray A0 ahead of the real leader must not throw the search off.
        port.Feed(HexBytes("00 A0 13"));
        port.Feed(HexBytes(kAnswer14Frame));
    };
    DynByteArray buf = HexBytes(kRequest14Payload);
    MakePackageFT31(buf, 0);
    ExchangeFT3TO(port, buf, 700);
    QCOMPARE(port.Sent.size(), std::size_t(1));
    QCOMPARE(ToHex(port.Sent[0]), QString(kRequest14Frame));
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
    // The exchange consumed exactly the answer's bytes, leaving nothing for the next exchange.
    QCOMPARE(port.Pending(), std::size_t(0));

    buf = HexBytes(kRequest14Frame);
    // The buffer already holds a framed request, so it is sent as it stands and the hook feeds the
    // same answer again.
    ExchangeFT3(port, buf);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
}

void TestFT3Frames::exchangeFailures_data() {
    QTest::addColumn<int>("routine"); // 0 ExchangeFT3, 1 ExchangeFT3TO(0), 2 ExchangeFT3Ex(0)
    QTest::addColumn<QString>("sendError");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("errorClass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("bufAfter");

    const QString request = kRequest14Frame;
    for (int routine : {0, 1, 2}) {
        QByteArray tag = QByteArray::number(routine) + " ";
        QTest::newRow(tag + "send fails")
            << routine << "Тайм-аут при передаче"
            << ""
            << "ENoReply"
            << "Тайм-аут при передаче для контроллера с адресом 1\r" << request;
        // After leader and L, 8 body bytes arrive where L = 0x12 needs 22 (25 − 3), and the
        // message reports both counts.
        QTest::newRow(tag + "cut-off answer") << routine << ""
                                              << "A0 26 12 88 FA 01 00 00 14 01 16"
                                              << "EPortException"
                                              << "Принято 8 байт ожидалось 22 байта"
                                              << "";
        // Source address changed under the first block's checksum.
        DynByteArray bad = HexBytes(kAnswer14Frame);
        // The source address changes from 1 to 2 inside the first block, so that block's checksum
        // fails and the message names address 2.
        bad[5] = 0x02;
        // SimCrc16 over bytes 2 to 17 is L plus the first 15 payload bytes, the whole first block.
        const std::uint16_t computed = SimCrc16(bad.data() + 2, 16);
        DynByteArray after = bad; // computed checksum in place, failure mark in byte 7
        // The computed value replaces the received pair high byte first, as CRC_FT3 writes it.
        after[18] = std::uint8_t(computed >> 8);
        after[19] = std::uint8_t(computed & 0xFF);
        after[7] = 0xF3;
        // The message reads each pair little-endian: the computed one low byte first, and the
        // received 87 E9 as E987.
        QTest::newRow(tag + "checksum")
            << routine << "" << ToHex(bad) << "EErrCRC"
            << QString("Ошибка CRC.\rНадо : %1\rПолучили : E987 при ответе от контроллера с "
                       "адресом 2")
                   .arg(QString::asprintf("%02X%02X", computed & 0xFF, computed >> 8))
            << ToHex(after);
    }
    // Only the repeating routines add the "for controller" suffix with its CR. The single search
    // ends with the bare no-answer text.
    QTest::newRow("single search, no answer") << 0 << ""
                                              << ""
                                              << "ENoReply"
                                              << "Нет ответа от контроллера с адресом 1"
                                              << "A0 26 0A";
    QTest::newRow("repeated search, no answer")
        << 1 << ""
        << ""
        << "ENoReply"
        << "Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r"
        << "A0 26 0A";
    QTest::newRow("Ex, no answer")
        << 2 << ""
        << ""
        << "ENoReply"
        << "Нет ответа от контроллера с адресом 1 для контроллера с адресом 1\r"
        << "A0 26 0A";
}

void TestFT3Frames::exchangeFailures() {
    QFETCH(int, routine);
    QFETCH(QString, sendError);
    QFETCH(QString, answer);
    QFETCH(QString, errorClass);
    QFETCH(QString, message);
    QFETCH(QString, bufAfter);
    FakePort port;
    port.SendError = sendError.toStdString();
    port.OnSend = [&](const DynByteArray&) { port.Feed(HexBytes(answer)); };
    DynByteArray buf = HexBytes(kRequest14Frame);
    QString raisedClass;
    QString raised;
    try {
        if (routine == 0) {
            ExchangeFT3(port, buf);
        } else if (routine == 1) {
            ExchangeFT3TO(port, buf, 0);
        } else {
            ExchangeFT3Ex(port, buf, 0, {});
        }
    } catch (const ENoReply& e) {
        raisedClass = "ENoReply", raised = e.what();
    } catch (const EErrCRC& e) {
        raisedClass = "EErrCRC", raised = e.what();
    } catch (const EPortException& e) {
        raisedClass = "EPortException", raised = e.what();
    }
    QCOMPARE(raisedClass, errorClass);
    QCOMPARE(raised, message);
    if (!bufAfter.isEmpty()) {
        QCOMPARE(ToHex(buf), bufAfter);
    }
}

void TestFT3Frames::exchangeRepeatsSearchUntilTimeOut() {
    FakePort once;
    DynByteArray buf = HexBytes(kRequest14Frame);
    // A time-out of 0 makes a single search: one empty read and the exchange gives up.
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3TO(once, buf, 0); }) != "<none>");
    QCOMPARE(once.ReadCalls, 1);

    FakePort repeated;
    buf = HexBytes(kRequest14Frame);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(MessageOf<ENoReply>([&] { ExchangeFT3TO(repeated, buf, 30); }) != "<none>");
    QVERIFY(timer.elapsed() >= 30);
    QVERIFY(repeated.ReadCalls > 1);

    // The answer that arrives during the repetitions is taken.
    int reads = 0;
    // Feeds the answer only at the fifth read, after a few empty searches, to show that a later
    // repetition still takes it.
    struct LatePort : FakePort {
        int* reads;
        int Read(std::uint8_t* b, std::size_t n) override {
            if (++*reads == 5) {
                Feed(HexBytes(kAnswer14Frame));
            }
            return FakePort::Read(b, n);
        }
    } port;
    port.reads = &reads;
    buf = HexBytes(kRequest14Frame);
    ExchangeFT3TO(port, buf, 1000);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
}

void TestFT3Frames::exchangeMeasuresAnswerTime() {
    FakePort port;
    port.OnSend = [&](const DynByteArray&) { port.Feed(HexBytes(kAnswer14Frame)); };
    DynByteArray buf = HexBytes(kRequest14Frame);
    // Without a clock function the answer time is not measured and -1 comes back, while the answer
    // is still taken.
    QCOMPARE(ExchangeFT3Ex(port, buf, 100, {}), std::int64_t(-1));

    std::int64_t ticks[] = {1000, 1042};
    int calls = 0;
    buf = HexBytes(kRequest14Frame);
    // The clock is read once before the send and once after the answer, giving 1042 − 1000 = 42.
    QCOMPARE(ExchangeFT3Ex(port, buf, 100, [&] { return ticks[calls++]; }), std::int64_t(42));
    QCOMPARE(calls, 2);
    QCOMPARE(ToHex(buf), QString(kAnswer14Payload));
}

void TestFT3Frames::exchangeHoldsLock() {
    // From the send until the answer has been read, no other thread may take the lock.
    bool otherGotLockDuringSend = true;
    bool otherGotLockDuringRead = true;
    struct Probe : FakePort {
        bool* duringRead;
        int Read(std::uint8_t* b, std::size_t n) override {
            // The leader search reads one byte at a time, so a longer read is the body after the
            // leader, taken while the lock should still be held.
            if (n > 1) {
                // A separate thread probes the lock because the exchanging thread itself holds it.
                // The join makes the flag set before the read goes on.
                std::thread([&] {
                    bool got = ExchangeLock().try_lock();
                    if (got) {
                        ExchangeLock().unlock();
                    }
                    *duringRead = got;
                }).join();
            }
            return FakePort::Read(b, n);
        }
    } port;
    port.duringRead = &otherGotLockDuringRead;
    port.OnSend = [&](const DynByteArray&) {
        std::thread([&] {
            bool got = ExchangeLock().try_lock();
            if (got) {
                ExchangeLock().unlock();
            }
            otherGotLockDuringSend = got;
        }).join();
        port.Feed(HexBytes(kAnswer14Frame));
    };
    DynByteArray buf = HexBytes(kRequest14Frame);
    ExchangeFT3TO(port, buf, 100);
    QVERIFY(!otherGotLockDuringSend);
    QVERIFY(!otherGotLockDuringRead);
    // The exchange must release the lock when it returns, or the next exchange on any thread would
    // block.
    QVERIFY(ExchangeLock().try_lock()); // and it is free again afterwards
    ExchangeLock().unlock();
}

QTEST_APPLESS_MAIN(TestFT3Frames)
#include "test_ft3frames.moc"
