// The poll's two requests and the reading of the data answer, against bytes written out by hand.
#include "exchange/ExchangeErrors.h"
#include "exchange/PollRequests.h"

#include <QTest>

#include <array>

// Lets DynByteArray values sit in QTest data columns and be compared with QCOMPARE in the rows
// below.
Q_DECLARE_METATYPE(DynByteArray)

class TestPollRequests : public QObject {
    Q_OBJECT
private slots:
    void switchPayload_data();
    void switchPayload();
    void dataRequestPayload_data();
    void dataRequestPayload();
    void decodeAnswer_data();
    void decodeAnswer();
    void shortAnswer_data();
    void shortAnswer();
    void answerFunction_data();
    void answerFunction();
};

void TestPollRequests::switchPayload_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<DynByteArray>("payload");
    // The first six bytes are the same in every row; then come the block, 01 for on or 00 for off,
    // and the attempt number, each one byte.
    QTest::newRow("block 5 on, second attempt")
        << 5 << true << 1 << DynByteArray{0xDB, 0x00, 0xFA, 0x00, 0x00, 0x50, 0x05, 0x01, 0x01};
    // Attempt 14 is written as 0x0E.
    QTest::newRow("block 0 off, last attempt")
        << 0 << false << 14 << DynByteArray{0xDB, 0x00, 0xFA, 0x00, 0x00, 0x50, 0x00, 0x00, 0x0E};
    QTest::newRow("block 255 on, first attempt")
        << 255 << true << 0 << DynByteArray{0xDB, 0x00, 0xFA, 0x00, 0x00, 0x50, 0xFF, 0x01, 0x00};
}

void TestPollRequests::switchPayload() {
    QFETCH(int, block);
    QFETCH(bool, on);
    QFETCH(int, attempt);
    QFETCH(DynByteArray, payload);
    QCOMPARE(MakeSwitchPayload(block, on, attempt), payload);
}

// The channel is cable × 6 + sensor, written low byte first in bytes 7 and 8; bytes 0–6 and the
// trailing 0x02 are the same in every row.
void TestPollRequests::dataRequestPayload_data() {
    QTest::addColumn<int>("cable");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<DynByteArray>("payload");
    QTest::newRow("cable 3 sensor 4 is channel 22")
        << 3 << 4 << DynByteArray{0xDB, 0x01, 0xFA, 0x00, 0x00, 0x14, 0x10, 0x16, 0x00, 0x02};
    QTest::newRow("first channel")
        << 0 << 0 << DynByteArray{0xDB, 0x01, 0xFA, 0x00, 0x00, 0x14, 0x10, 0x00, 0x00, 0x02};
    // 11 × 6 + 5 = 71 = 0x47.
    QTest::newRow("cable 11 sensor 5 is channel 71")
        << 11 << 5 << DynByteArray{0xDB, 0x01, 0xFA, 0x00, 0x00, 0x14, 0x10, 0x47, 0x00, 0x02};
    // Six channels per cable whatever the sensors per cable: 50 × 6 = 300 = 0x012C.
    QTest::newRow("channel above 255")
        << 50 << 0 << DynByteArray{0xDB, 0x01, 0xFA, 0x00, 0x00, 0x14, 0x10, 0x2C, 0x01, 0x02};
}

void TestPollRequests::dataRequestPayload() {
    QFETCH(int, cable);
    QFETCH(int, sensor);
    QFETCH(DynByteArray, payload);
    QCOMPARE(MakeDataRequestPayload(cable, sensor), payload);
}

void TestPollRequests::decodeAnswer_data() {
    QTest::addColumn<DynByteArray>("answer");
    QTest::addColumn<int>("channel");
    QTest::addColumn<DynByteArray>("data");
    // Every row expects these eight bytes back, so only their position in the answer varies.
    const DynByteArray words{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // C, dest, source, error, state, function, count code, channel lo/hi, format, words.
    QTest::newRow("count code 1, data from byte 10")
        << DynByteArray{0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x01, 0x16, 0x00, 0x02,
                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}
        << 22 << words;
    // Channel bytes 2C 01 read as 300, which shows the low byte comes first; the 99 AA after the
    // eight words are not taken into Data.
    QTest::newRow("count code 1, surplus bytes after the words")
        << DynByteArray{0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x01, 0x2C, 0x01, 0x02,
                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA}
        << 300 << words;
    // Code 15 puts the channel count in byte 7: address and words move up by one byte.
    QTest::newRow("count code 15, data from byte 11")
        << DynByteArray{0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x0F, 0x01, 0x16, 0x00, 0x02,
                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}
        << 22 << words;
    // Byte 6 is 0xF1, yet it is read as code 1 because only its low four bits count, so the
    // channel is taken from bytes 7–8 and is 7.
    QTest::newRow("count code in the low four bits only")
        << DynByteArray{0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0xF1, 0x07, 0x00, 0x02,
                        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}
        << 7 << words;
}

void TestPollRequests::decodeAnswer() {
    QFETCH(DynByteArray, answer);
    QFETCH(int, channel);
    QFETCH(DynByteArray, data);
    // The channel and the words are both read from the same answer, so a wrong offset for one
    // shows in the other.
    const DataAnswer decoded = DecodeDataAnswer(answer);
    QCOMPARE(int(decoded.Channel), channel);
    // Data is copied into a DynByteArray so that it can be compared with the expected row.
    QCOMPARE(DynByteArray(decoded.Data.begin(), decoded.Data.end()), data);
}

void TestPollRequests::shortAnswer_data() {
    QTest::addColumn<DynByteArray>("answer");
    const DynByteArray full{0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x01, 0x16, 0x00, 0x02,
                            0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    // Each row stops before a field the decoder must read: the function and count bytes, the
    // second channel byte, the words, and the last word byte.
    QTest::newRow("empty") << DynByteArray{};
    QTest::newRow("header only") << DynByteArray(full.begin(), full.begin() + 6);
    QTest::newRow("half an address") << DynByteArray(full.begin(), full.begin() + 8);
    QTest::newRow("address, no words") << DynByteArray(full.begin(), full.begin() + 10);
    QTest::newRow("one byte of the words short") << DynByteArray(full.begin(), full.end() - 1);
    // Complete for count code 1, one byte short once the count byte is accounted for.
    DynByteArray code15 = full;
    // With code 15 the same 18 bytes need 19, because the count byte pushes the channel and the
    // words up by one.
    code15[6] = 0x0F;
    QTest::newRow("count code 15 one byte short") << code15;
}

void TestPollRequests::shortAnswer() {
    QFETCH(DynByteArray, answer);
    // Any short answer must throw; the message is compared so that the test can tell the bounds
    // error from other failures.
    try {
        DecodeDataAnswer(answer);
        // This line is reached only when the decoder returned without throwing.
        QFAIL("a short answer was read");
    } catch (const EShareFT3Exception& e) {
        QCOMPARE(QString::fromStdString(e.Message()), QString("Выход за границы массива"));
    }
}

void TestPollRequests::answerFunction_data() {
    QTest::addColumn<DynByteArray>("answer");
    QTest::addColumn<int>("function"); // of the request
    QTest::addColumn<QString>("error"); // empty: accepted
    // Function code is byte 5 and the answering address is byte 2: 0x50 from address 0 here, 0x14
    // from address 1 in the data answer.
    const DynByteArray switchAnswer{0x88, 0xFA, 0x00, 0x00, 0x00, 0x50, 0x02, 0x01, 0x00};
    const DynByteArray dataAnswer{0x88, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x01, 0x16, 0x00, 0x02,
                                  0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    QTest::newRow("switch answer to a switch") << switchAnswer << 0x50 << "";
    QTest::newRow("data answer to a data request") << dataAnswer << 0x14 << "";
    // Bit 7: error and state were to be tested; the frame layer passed them.
    DynByteArray checked = dataAnswer;
    // 0x94 differs from 0x14 only in bit 7, and the row below expects it to be accepted.
    checked[5] = 0x94;
    QTest::newRow("bit 7 set") << checked << 0x14 << "";
    QTest::newRow("data answer to a switch")
        << dataAnswer << 0x50
        << "Ответ с кодом функции 0x14 вместо 0x50 от контроллера с адресом 1";
    QTest::newRow("switch answer to a data request")
        << switchAnswer << 0x14
        << "Ответ с кодом функции 0x50 вместо 0x14 от контроллера с адресом 0";
    // The check ignores bit 7, but the message still shows the byte as it was received, 0x94.
    QTest::newRow("named as received, bit 7 too")
        << checked << 0x50
        << "Ответ с кодом функции 0x94 вместо 0x50 от контроллера с адресом 1";
    // Five bytes end before byte 5, so the bounds error comes before any comparison of function
    // codes.
    QTest::newRow("too short for a function code")
        << DynByteArray(switchAnswer.begin(), switchAnswer.begin() + 5) << 0x50
        << "Выход за границы массива";
}

void TestPollRequests::answerFunction() {
    QFETCH(DynByteArray, answer);
    QFETCH(int, function);
    QFETCH(QString, error);
    // Stays empty when CheckAnswerFunction returns, which the rows mark with an empty expected
    // error.
    QString raised;
    try {
        // The requested code is narrowed to one byte, the width of the answer's function field.
        CheckAnswerFunction(answer, std::uint8_t(function));
    } catch (const ENoReply& e) {
        raised = QString::fromStdString(e.Message());
    } catch (const EShareFT3Exception& e) {
        raised = QString::fromStdString(e.Message());
    }
    QCOMPARE(raised, error);
}

QTEST_APPLESS_MAIN(TestPollRequests)
#include "test_pollrequests.moc"
