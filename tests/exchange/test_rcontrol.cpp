// The controller service commands against an in-memory port that records what is sent and plays
// scripted answers. Answer frames are built by the simulator's own framing, so the frame layer is
// checked against an independent implementation. The exchange runs through the commands' seam
// with a zero time-out (the answer is queued before the first read), which also records the
// time-out each command asked for: no test waits on the clock.
#include "exchange/RControl.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "exchange/Ft3TestBytes.h"
#include "fakes/FakePort.h"
#include "model/Parameters.h"
#include "model/base/DateTime.h"
#include "model/base/SystemClose.h"
#include "model/base/Variant.h"
#include "tools/simulator/ControllerSim.h"
#include "PostedLines.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// " D3 FE FA": the log's spelling of bytes, written out here on its own.
std::string LogHex(const DynByteArray& bytes) {
    std::string text;
    for (std::uint8_t b : bytes) {
        text += QString::asprintf(" %02X", b).toStdString();
    }
    return text;
}

DynByteArray Hex(const char* text) {
    return HexBytes(QString::fromLatin1(text));
}

// The commands by name, each run with fixed arguments: address 5 unless the case says otherwise.
enum Command {
    cmdReadID,
    cmdSetAddress,
    cmdSetTime,
    cmdReadTime,
    cmdSetParam,
    cmdReadParam,
    cmdClear,
    cmdReadArchive,
};

// Sunday, 5 March 2006, 14:07:09.250.
TDateTime SundayExample() {
    return EncodeDateTime(2006, 3, 5, 14, 7, 9, 250);
}

// A silo-number record on the wire: temperatures, number, digit count, time.
DynByteArray Record(const DynByteArray& temps, const DynByteArray& number, std::uint8_t digits,
                    const DynByteArray& time) {
    DynByteArray r = temps;
    r.insert(r.end(), number.begin(), number.end());
    r.push_back(digits);
    r.insert(r.end(), time.begin(), time.end());
    return r;
}

// 12:30:15.500 on 20 April 2021.
const char* const kRecordTime = "8C 3C 1E 0C 14 04 15";

} // namespace

Q_DECLARE_METATYPE(DynByteArray)

class TestRControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void payloadsAndLog_data();
    void payloadsAndLog();
    void exchangeErrorsPassThrough_data();
    void exchangeErrorsPassThrough();
    void nothingSentOnceTheSystemCloses_data();
    void nothingSentOnceTheSystemCloses();
    void setTime_data();
    void setTime();
    void readTime_data();
    void readTime();
    void setAddressTakesAnsweringAddress();
    void parameterRefused_data();
    void parameterRefused();
    void parameterNumberMismatch();
    void parameterBlockMissing_data();
    void parameterBlockMissing();
    void readParameterReplacesData();
    void archiveRecords();
    void archiveSiloNumberAndTemperatures();
    void clearTimeout_data();
    void clearTimeout();
    void clearLeavesBusyAfterTimeout();
    void clearWaitEndsAtSystemClose();
    void shortAnswers_data();
    void shortAnswers();

private:
    // A fresh port, log and results; the exchange seam stays.
    void Reset();
    // The next send is answered with this payload.
    void AnswerWith(const DynByteArray& payload);
    // Runs a command with the fixed arguments of its case.
    void Run(Command command);
    DynByteArray SentPayload() const;

    FakePort m_port;
    std::optional<PostedLines> m_log;
    std::vector<std::uint32_t> m_timeouts;
    ExchangeRoutine m_previous;

    // What Run gave back.
    std::uint8_t m_address = 0;
    TDateTime m_time = 0.0;
    DynByteArray m_data;
    DynArrayRec m_recs;
};

void TestRControl::init() {
    m_previous = SetExchangeRoutineForTesting(
        [this](IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs) {
            m_timeouts.push_back(timeOutMs);
            ExchangeFT3TO(port, buf, 0);
        });
    Reset();
}

void TestRControl::Reset() {
    m_port = FakePort();
    m_log.emplace();
    m_timeouts.clear();
    m_address = 0;
    m_time = 0.0;
    m_data.clear();
    m_recs.clear();
}

void TestRControl::cleanup() {
    SetExchangeRoutineForTesting(m_previous);
    m_log.reset();
}

void TestRControl::AnswerWith(const DynByteArray& payload) {
    m_port.OnSend = [this, payload](const DynByteArray&) { m_port.Feed(SimFrame(payload)); };
}

DynByteArray TestRControl::SentPayload() const {
    if (m_port.Sent.size() != 1) {
        return {};
    }
    return SimPayload(m_port.Sent.front()).value_or(DynByteArray{});
}

void TestRControl::Run(Command command) {
    switch (command) {
    case cmdReadID:
        m_address = ReadControllerID(m_port);
        break;
    case cmdSetAddress:
        m_address = 3;
        SetControllerAddress(m_port, m_address, 7);
        break;
    case cmdSetTime:
        SetControllerTime(m_port, 5, SundayExample());
        break;
    case cmdReadTime:
        m_time = ReadControllerTime(m_port, 5);
        break;
    case cmdSetParam: {
        // "W", parameter 301 (0x012D), sub-index 0, then a one-byte value.
        m_data = Hex("57 2D 01 00 00");
        SetControllerParam(m_port, 5, &m_data);
        break;
    }
    case cmdReadParam:
        m_data = Hex("2D 01 00 00 00");
        ReadControllerParam(m_port, 5, &m_data);
        break;
    case cmdClear:
        ClearMeasArchive(m_port, 5, 10);
        break;
    case cmdReadArchive:
        ReadArchiveData(m_port, 10, 5, 5, m_recs);
        break;
    }
}

void TestRControl::payloadsAndLog_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<DynByteArray>("sent");
    QTest::addColumn<DynByteArray>("answer");
    QTest::addColumn<QStringList>("ownLines");
    QTest::addColumn<quint32>("timeoutMs");

    const DynByteArray record =
        Record(Hex("0C FD 00 0F 10 11"), Hex("0C 00 00 00"), 2, Hex(kRecordTime));
    DynByteArray archiveAnswer = Hex("88 FA 05 00 00 0C");
    archiveAnswer.insert(archiveAnswer.end(), record.begin(), record.end());

    // Type identifier 0x07004C is "AB307C"; the resident date 30 min, 12 h, 15 June 2021.
    QTest::newRow("read identifier")
        << int(cmdReadID) << Hex("D3 FE FA 00 00 01")
        << Hex("88 FA 07 00 00 01 00 00 4C 00 07 1E 0C 0F 06 15")
        << QStringList{"Считать идентификатор контроллера", "Контроллер: AB307C",
                       "Дата резидента : 15.06.2021 12:30"}
        << 1000u;
    QTest::newRow("set address 3 to 7")
        << int(cmdSetAddress) << Hex("D3 03 FA 00 00 03 07") << Hex("88 FA 07 00 00 03 07")
        << QStringList{"Установить новый адрес"} << 1000u;
    QTest::newRow("set time") << int(cmdSetTime) << Hex("DB 05 FA 00 00 05 22 24 07 0E 25 03 06")
                              << Hex("88 FA 05 00 00 05")
                              << QStringList{"Установить время контроллера"} << 1000u;
    QTest::newRow("read time") << int(cmdReadTime) << Hex("DB 05 FA 00 00 3B")
                               << Hex("88 FA 05 00 00 3B 22 24 07 0E 25 03 06")
                               << QStringList{"Запрос времени контроллера"} << 1000u;
    QTest::newRow("set parameter 301")
        << int(cmdSetParam) << Hex("DB 05 FA 00 00 07 00 01 57 2D 01 00 00")
        << Hex("88 FA 05 00 00 07 00 01 57 2D 01 00 00") << QStringList{"Установить парвметр №301"}
        << 1000u;
    QTest::newRow("read parameter 301")
        << int(cmdReadParam) << Hex("DB 05 FA 00 00 25 00 01 2D 01 00 00 00")
        << Hex("88 FA 05 00 00 25 2D 01 00 00 2A") << QStringList{"Считать параметр №301"} << 1000u;
    QTest::newRow("clear archive")
        << int(cmdClear) << Hex("D3 05 FA 00 00 04") << Hex("88 FA 05 00 00 04")
        << QStringList{"Очистка архива измерений"} << 10000u;
    QTest::newRow("read archive, count 5 from 10")
        << int(cmdReadArchive) << Hex("D3 05 FA 00 00 0C 05 0A 00") << archiveAnswer
        << QStringList{"Запрос данных архива"} << 1000u;
}

// Every command's request on the line and its log on success: title, "<- " with the frame,
// "-> " with the answer payload, its own lines, "Ok".
void TestRControl::payloadsAndLog() {
    QFETCH(int, command);
    QFETCH(DynByteArray, sent);
    QFETCH(DynByteArray, answer);
    QFETCH(QStringList, ownLines);
    QFETCH(quint32, timeoutMs);

    AnswerWith(answer);
    Run(Command(command));

    QCOMPARE(ToHex(SentPayload()), ToHex(sent));
    QCOMPARE(ToHex(m_port.Sent.front()), ToHex(SimFrame(sent)));
    QCOMPARE(m_timeouts, std::vector<std::uint32_t>{timeoutMs});

    Lines expected{{lkData, ownLines.front().toStdString()},
                   {lkTrace, "<- " + LogHex(SimFrame(sent))},
                   {lkTrace, "-> " + LogHex(answer)}};
    for (qsizetype i = 1; i < ownLines.size(); ++i) {
        expected.emplace_back(lkData, ownLines[i].toStdString());
    }
    expected.emplace_back(lkData, "Ok");
    QCOMPARE(m_log->Take(), expected);
}

void TestRControl::exchangeErrorsPassThrough_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("silent");
    for (int c = cmdReadID; c <= cmdReadArchive; ++c) {
        QTest::addRow("checksum, command %d", c) << c << false;
        QTest::addRow("silence, command %d", c) << c << true;
    }
}

// An exchange error reaches the caller as the frame layer raised it; the log holds the title and
// the "<- " line only.
void TestRControl::exchangeErrorsPassThrough() {
    QFETCH(int, command);
    QFETCH(bool, silent);

    DynByteArray answerFrame = SimFrame(Hex("88 FA 05 00 00 01 00 00 00 00 00 00"));
    answerFrame[19] ^= 0x5A; // the first block's checksum
    if (!silent) {
        m_port.OnSend = [&](const DynByteArray&) { m_port.Feed(answerFrame); };
    }
    QString raised;
    QString type;
    try {
        Run(Command(command));
    } catch (const EErrCRC& e) {
        raised = QString::fromStdString(e.Message());
        type = "EErrCRC";
    } catch (const ENoReply& e) {
        raised = QString::fromStdString(e.Message());
        type = "ENoReply";
    }
    QCOMPARE(type, silent ? "ENoReply" : "EErrCRC");

    // The same exchange on the frame layer alone.
    FakePort direct;
    if (!silent) {
        direct.Feed(answerFrame);
    }
    DynByteArray request = m_port.Sent.front();
    const QString alone = silent ? MessageOf<ENoReply>([&] { ExchangeFT3TO(direct, request, 0); })
                                 : MessageOf<EErrCRC>([&] { ExchangeFT3TO(direct, request, 0); });
    QCOMPARE(raised, alone);

    const Lines lines = m_log->Take();
    QCOMPARE(lines.size(), std::size_t(2));
    QCOMPARE(lines[0].first, int(lkData));
    QCOMPARE(lines[1], std::make_pair(int(lkTrace), "<- " + LogHex(m_port.Sent.front())));
}

void TestRControl::nothingSentOnceTheSystemCloses_data() {
    QTest::addColumn<int>("command");
    for (int c = cmdReadID; c <= cmdReadArchive; ++c)
        QTest::addRow("command %d", c) << c;
}

// Once the system has asked the program to end, no command reaches the port, whatever its
// caller asked before: each ends with its refusal instead of a frame.
void TestRControl::nothingSentOnceTheSystemCloses() {
    QFETCH(int, command);
    const auto reset = qScopeGuard([] { ResetSystemCloseForTesting(); });
    BeginSystemClose();
    AnswerWith(Hex("88 FA 05 00 00 01"));
    const QString refusal = MessageOf<Exception>([&] { Run(Command(command)); });
    QCOMPARE(refusal, QString::fromUtf8(kRefusedAtSystemClose));
    QVERIFY(m_port.Sent.empty());
    QVERIFY(m_timeouts.empty());
}

void TestRControl::setTime_data() {
    QTest::addColumn<double>("time");
    QTest::addColumn<DynByteArray>("data");
    // Weekday × 32 + day: Sunday counts 1, Saturday 7.
    QTest::newRow("Sunday 5 March 2006 14:07:09.250")
        << SundayExample() << Hex("22 24 07 0E 25 03 06");
    QTest::newRow("Monday 6 March 2006")
        << EncodeDateTime(2006, 3, 6, 0, 0, 0, 0) << Hex("00 00 00 00 46 03 06");
    QTest::newRow("Saturday 11 March 2006 23:59:59.999")
        << EncodeDateTime(2006, 3, 11, 23, 59, 59, 999) << Hex("5F EA 3B 17 EB 03 06");
    QTest::newRow("Thursday 31 December 2099")
        << EncodeDateTime(2099, 12, 31, 1, 2, 3, 4) << Hex("BC 0B 02 01 BF 0C 63");
}

void TestRControl::setTime() {
    QFETCH(double, time);
    QFETCH(DynByteArray, data);
    AnswerWith(Hex("88 FA 05 00 00 05"));
    SetControllerTime(m_port, 5, time);
    const DynByteArray sent = SentPayload();
    QCOMPARE(ToHex(DynByteArray(sent.begin() + 6, sent.end())), ToHex(data));
}

void TestRControl::readTime_data() {
    QTest::addColumn<DynByteArray>("timeBytes");
    QTest::addColumn<double>("expected");
    QTest::newRow("Sunday example") << Hex("22 24 07 0E 25 03 06") << SundayExample();
    QTest::newRow("weekday bits ignored") << Hex("22 24 07 0E E5 03 06") << SundayExample();
    QTest::newRow("month 0") << Hex("22 24 07 0E 25 00 06") << 0.0;
    QTest::newRow("61 seconds") << Hex("48 EE 07 0E 25 03 06") << 0.0;
    QTest::newRow("30 February") << Hex("00 00 00 00 1E 02 06") << 0.0;
    QTest::newRow("six time bytes") << Hex("22 24 07 0E 25 03") << 0.0;
    QTest::newRow("no time bytes") << DynByteArray{} << 0.0;
}

// A clock that does not decode reads as 0 and the command still ends with "Ok".
void TestRControl::readTime() {
    QFETCH(DynByteArray, timeBytes);
    QFETCH(double, expected);
    DynByteArray answer = Hex("88 FA 05 00 00 3B");
    answer.insert(answer.end(), timeBytes.begin(), timeBytes.end());
    AnswerWith(answer);
    QCOMPARE(ReadControllerTime(m_port, 5), expected);
    QCOMPARE(m_log->Take().back(), std::make_pair(int(lkData), std::string("Ok")));
}

void TestRControl::setAddressTakesAnsweringAddress() {
    std::uint8_t addr = 3;
    AnswerWith(Hex("88 FA 09 00 00 03 07"));
    SetControllerAddress(m_port, addr, 7);
    QCOMPARE(addr, std::uint8_t(9));
}

void TestRControl::parameterRefused_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<DynByteArray>("answer");
    QTest::newRow("write") << int(cmdSetParam) << Hex("D1 FA 05 00 00 07 00 01 57 2D 01 00 00");
    QTest::newRow("read") << int(cmdReadParam) << Hex("D1 FA 05 00 00 25 2D 01 00 00 2A");
    QTest::newRow("read, control 0x81")
        << int(cmdReadParam) << Hex("81 FA 05 00 00 25 2D 01 00 00 2A");
}

void TestRControl::parameterRefused() {
    QFETCH(int, command);
    QFETCH(DynByteArray, answer);
    AnswerWith(answer);
    QCOMPARE(MessageOf<EPortException>([&] { Run(Command(command)); }), "Данные не приняты");
    if (command == cmdReadParam) {
        QCOMPARE(ToHex(m_data), "2D 01 00 00 00");
    }
    QVERIFY(m_log->Take().back() != std::make_pair(int(lkData), std::string("Ok")));
}

// 301 asked, 302 answered: both numbers in the text; the read keeps the caller's block.
void TestRControl::parameterNumberMismatch() {
    AnswerWith(Hex("88 FA 05 00 00 07 00 01 57 2E 01 00 00"));
    QCOMPARE(MessageOf<EPortException>([&] { Run(cmdSetParam); }),
             "При выполнении команды \"Записать параметр 301\", принят код параметра 302");

    AnswerWith(Hex("88 FA 05 00 00 25 2E 01 00 00 2A"));
    QCOMPARE(MessageOf<EPortException>([&] { Run(cmdReadParam); }),
             "При выполнении команды \"Считать параметр 301\", принят код параметра 302");
    QCOMPARE(ToHex(m_data), "2D 01 00 00 00");
}

void TestRControl::parameterBlockMissing_data() {
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("absent");
    QTest::addColumn<DynByteArray>("block");
    QTest::newRow("write, absent") << true << true << DynByteArray{};
    QTest::newRow("write, empty") << true << false << DynByteArray{};
    QTest::newRow("write, lead byte and one number byte") << true << false << Hex("57 2D");
    QTest::newRow("read, absent") << false << true << DynByteArray{};
    QTest::newRow("read, one number byte") << false << false << Hex("2D");
}

// A block that is absent or cannot name its number: the plain error, nothing sent or logged.
void TestRControl::parameterBlockMissing() {
    QFETCH(bool, write);
    QFETCH(bool, absent);
    QFETCH(DynByteArray, block);
    const QString text =
        write ? "Нет дополнительной информации для формирования команды \"Установить параметр\""
              : "Нет дополнительной информации для формирования команды \"считать параметр\"";
    DynByteArray* data = absent ? nullptr : &block;
    QCOMPARE(MessageOf<Exception>([&] {
                 if (write) {
                     SetControllerParam(m_port, 5, data);
                 } else {
                     ReadControllerParam(m_port, 5, data);
                 }
             }),
             text);
    QVERIFY(m_port.Sent.empty());
    QVERIFY(m_log->Take().empty());
}

void TestRControl::readParameterReplacesData() {
    // The answer's bytes from 8 on replace the block; an answer of exactly 8 bytes leaves it
    // empty and its number is not tested.
    AnswerWith(Hex("88 FA 05 00 00 25 2D 01 03 00 2A 01"));
    Run(cmdReadParam);
    QCOMPARE(ToHex(m_data), "03 00 2A 01");

    AnswerWith(Hex("88 FA 05 00 00 25 2E 01"));
    Run(cmdReadParam);
    QVERIFY(m_data.empty());
}

void TestRControl::archiveRecords() {
    const DynByteArray time = Hex(kRecordTime);
    const TDateTime stamp = EncodeDateTime(2021, 4, 20, 12, 30, 15, 500);
    const DynByteArray a = Record(Hex("01 02 03 04 05 06"), Hex("07 00 00 00"), 1, time);
    // Month 13: its time does not decode.
    const DynByteArray b =
        Record(Hex("0A 0B 0C 0D 0E 0F"), Hex("08 00 00 00"), 1, Hex("8C 3C 1E 0C 14 0D 15"));
    const DynByteArray header = Hex("88 FA 05 00 00 0C");

    // 42 bytes: two records, the second with a bad time.
    DynByteArray answer = header;
    answer.insert(answer.end(), a.begin(), a.end());
    answer.insert(answer.end(), b.begin(), b.end());
    QCOMPARE(answer.size(), std::size_t(42));
    m_recs.push_back(ArchiveRec{}); // a record already held stays; the new ones follow it
    AnswerWith(answer);
    ReadArchiveData(m_port, 0, 5, 5, m_recs);
    QCOMPARE(m_recs.size(), std::size_t(3));
    QCOMPARE(m_recs[1].SiloNo, 0x10000007u);
    QCOMPARE(m_recs[1].Time, stamp);
    QCOMPARE(m_recs[2].SiloNo, 0x10000008u);
    QCOMPARE(m_recs[2].Time, 0.0);
    QCOMPARE(m_recs[2].Temps[5], std::int8_t(15));

    // 30 bytes: one record and six bytes of the next, which are not read.
    m_recs.clear();
    answer = header;
    answer.insert(answer.end(), a.begin(), a.end());
    answer.insert(answer.end(), b.begin(), b.begin() + 6);
    AnswerWith(answer);
    ReadArchiveData(m_port, 0, 5, 5, m_recs);
    QCOMPARE(m_recs.size(), std::size_t(1));
    QCOMPARE(m_recs[0].Temps[0], std::int8_t(1));

    // The header alone: no record.
    m_recs.clear();
    AnswerWith(header);
    ReadArchiveData(m_port, 0, 5, 5, m_recs);
    QVERIFY(m_recs.empty());
}

void TestRControl::archiveSiloNumberAndTemperatures() {
    // The top four bits of byte 9 are dropped; the digit count's byte gives bits 28..31.
    DynByteArray answer = Hex("88 FA 05 00 00 0C");
    const DynByteArray r =
        Record(Hex("F6 7F 80 00 FF 01"), Hex("0C 00 00 F0"), 0x02, Hex(kRecordTime));
    answer.insert(answer.end(), r.begin(), r.end());
    AnswerWith(answer);
    ReadArchiveData(m_port, 0, 5, 1, m_recs);
    QCOMPARE(m_recs.size(), std::size_t(1));
    QCOMPARE(m_recs[0].SiloNo, 0x2000000Cu);
    QCOMPARE(SiloNoToStr(Variant::Int32(std::int32_t(m_recs[0].SiloNo))), std::string("12"));
    const std::array<std::int8_t, 6> temps{-10, 127, -128, 0, -1, 1};
    QCOMPARE(m_recs[0].Temps, temps);

    // Only the low four bits of the digit-count byte are taken.
    m_recs.clear();
    answer = Hex("88 FA 05 00 00 0C");
    const DynByteArray s =
        Record(Hex("00 00 00 00 00 00"), Hex("FF FF FF FF"), 0xF3, Hex(kRecordTime));
    answer.insert(answer.end(), s.begin(), s.end());
    AnswerWith(answer);
    ReadArchiveData(m_port, 0, 5, 1, m_recs);
    QCOMPARE(m_recs[0].SiloNo, 0x3FFFFFFFu);
}

void TestRControl::clearTimeout_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<quint32>("timeoutMs");
    QTest::newRow("10 s") << 10 << 10000u;
    QTest::newRow("65 s, the largest a 16-bit count could hold") << 65 << 65000u;
    QTest::newRow("100 s") << 100 << 100000u;
    QTest::newRow("300 s") << 300 << 300000u;
    QTest::newRow("65535 s") << 65535 << 65535000u;
}

void TestRControl::clearTimeout() {
    QFETCH(int, seconds);
    QFETCH(quint32, timeoutMs);
    AnswerWith(Hex("88 FA 05 00 00 04"));
    ClearMeasArchive(m_port, 5, std::uint16_t(seconds));
    QCOMPARE(m_timeouts, std::vector<std::uint32_t>{timeoutMs});
}

// The busy hook is entered before the request goes out and left after the time-out, whose error
// reaches the caller.
void TestRControl::clearLeavesBusyAfterTimeout() {
    class Recorder : public BusyHook {
    public:
        explicit Recorder(FakePort& port) : m_port(port) {}
        void Enter() override { events.push_back(m_port.Sent.size() == 0 ? "enter" : "late"); }
        void Leave() override { events.push_back("leave"); }
        std::vector<std::string> events;

    private:
        FakePort& m_port;
    } busy(m_port);

    QVERIFY(MessageOf<ENoReply>([&] { ClearMeasArchive(m_port, 5, 10, &busy); }) != "<none>");
    QCOMPARE(busy.events, (std::vector<std::string>{"enter", "leave"}));

    busy.events.clear();
    m_port.Sent.clear();
    AnswerWith(Hex("88 FA 05 00 00 04"));
    ClearMeasArchive(m_port, 5, 10, &busy);
    QCOMPARE(busy.events, (std::vector<std::string>{"enter", "leave"}));
}

// A clear sent before the system asked the program to end: the wait for its answer (a silent
// line, 30 s) ends at once instead of holding the close up.
void TestRControl::clearWaitEndsAtSystemClose() {
    const ExchangeRoutine seam = SetExchangeRoutineForTesting({}); // the frame layer's own wait
    const auto restore = qScopeGuard([&seam] {
        ResetSystemCloseForTesting();
        SetExchangeRoutineForTesting(seam);
    });
    m_port.OnSend = [](const DynByteArray&) { BeginSystemClose(); };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(MessageOf<ENoReply>([&] { ClearMeasArchive(m_port, 5, 30); }) != "<none>");
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_port.Sent.size(), std::size_t(1));
}

void TestRControl::shortAnswers_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<DynByteArray>("answer");
    DynByteArray archive = Hex("88 FA 05 00 00 0C");
    for (int i = 0; i < 2; ++i) {
        const DynByteArray r =
            Record(Hex("01 02 03 04 05 06"), Hex("07 00 00 00"), 1, Hex(kRecordTime));
        archive.insert(archive.end(), r.begin(), r.end());
    }
    QTest::newRow("read identifier")
        << int(cmdReadID) << Hex("88 FA 07 00 00 01 00 00 4C 00 07 1E 0C 0F 06 15");
    QTest::newRow("set address") << int(cmdSetAddress) << Hex("88 FA 07 00 00 03 07");
    QTest::newRow("set time") << int(cmdSetTime) << Hex("88 FA 05 00 00 05");
    QTest::newRow("read time") << int(cmdReadTime) << Hex("88 FA 05 00 00 3B 22 24 07 0E 25 03 06");
    QTest::newRow("set parameter")
        << int(cmdSetParam) << Hex("88 FA 05 00 00 07 00 01 57 2E 01 00 00");
    QTest::newRow("read parameter") << int(cmdReadParam) << Hex("88 FA 05 00 00 25 2E 01 00 00 2A");
    QTest::newRow("clear") << int(cmdClear) << Hex("88 FA 05 00 00 04");
    QTest::newRow("read archive") << int(cmdReadArchive) << archive;
}

// Every answer cut before each byte its command reads: the command raises "Неполный ответ" where
// it cannot go on, and otherwise does what the bytes that are there allow. Under AddressSanitizer
// a read past the answer's end fails the test.
void TestRControl::shortAnswers() {
    QFETCH(int, command);
    QFETCH(DynByteArray, answer);
    for (std::size_t length = 0; length <= answer.size(); ++length) {
        Reset();
        const DynByteArray cut(answer.begin(), answer.begin() + long(length));
        AnswerWith(cut);
        QString error;
        try {
            Run(Command(command));
        } catch (const Exception& e) {
            error = QString::fromStdString(e.Message());
        }
        const Lines lines = m_log->Take();
        std::vector<std::string> own;
        for (std::size_t i = 3; i < lines.size(); ++i) {
            own.push_back(lines[i].second);
        }
        const QByteArray where = QByteArray::number(qulonglong(length)) + " bytes";

        switch (command) {
        case cmdReadID:
            if (length < 3) {
                QVERIFY2(error == "Неполный ответ от контроллера с адресом 254", where);
                break;
            }
            QVERIFY2(error.isEmpty(), where);
            QVERIFY2(m_address == 7, where);
            QVERIFY2(own.size() == 1u + (length >= 11) + (length >= 16), where);
            QVERIFY2((length >= 11) == (own.front() == "Контроллер: AB307C"), where);
            break;
        case cmdSetAddress:
            if (length < 3) {
                QVERIFY2(error == "Неполный ответ от контроллера с адресом 3", where);
                QVERIFY2(m_address == 3, where);
            } else {
                QVERIFY2(error.isEmpty() && m_address == 7, where);
            }
            break;
        case cmdReadTime:
            QVERIFY2(error.isEmpty(), where);
            QVERIFY2(m_time == (length == 13 ? SundayExample() : 0.0), where);
            break;
        case cmdSetParam:
            if (length == 0) {
                QVERIFY2(error == "Неполный ответ от контроллера с адресом 5", where);
            } else if (length < 11) {
                QVERIFY2(error.isEmpty(), where);
            } else {
                QVERIFY2(error.contains("принят код параметра 302"), where);
            }
            break;
        case cmdReadParam:
            if (length == 0) {
                QVERIFY2(error == "Неполный ответ от контроллера с адресом 5", where);
            } else if (length < 9) {
                QVERIFY2(error.isEmpty() && m_data.empty(), where);
            } else {
                QVERIFY2(error.contains("принят код параметра 302"), where);
                QVERIFY2(ToHex(m_data) == "2D 01 00 00 00", where);
            }
            break;
        case cmdReadArchive:
            QVERIFY2(error.isEmpty(), where);
            QVERIFY2(m_recs.size() == (length < 24 ? 0u : length < 42 ? 1u : 2u), where);
            break;
        default:
            QVERIFY2(error.isEmpty(), where);
            break;
        }
    }
}

QTEST_GUILESS_MAIN(TestRControl)
#include "test_rcontrol.moc"
