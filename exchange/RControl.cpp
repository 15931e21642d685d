#include "exchange/RControl.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "model/base/Format.h"
#include "model/base/KelvoError.h"
#include "model/base/SharedHook.h"
#include "model/base/SystemClose.h"
#include "model/log/Log.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>

namespace {

constexpr std::uint32_t kCommandTimeoutMs = 1000;
constexpr std::uint8_t kBroadcast = 0xFE;

// Control bytes; framing sets bit 7, so 0x53 goes out as 0xD3.
constexpr std::uint8_t kControl53 = 0x53;
constexpr std::uint8_t kControlDB = 0xDB;
constexpr std::uint8_t kControlD3 = 0xD3;

SharedHook<ExchangeRoutine> g_exchange;

// A request: the six header bytes, then `fields` and `tail`. The block is sized once and filled
// in place, never grown.
DynByteArray Request(std::uint8_t control, std::uint8_t addr, std::uint8_t function,
                     std::initializer_list<std::uint8_t> fields = {},
                     std::span<const std::uint8_t> tail = {}) {
    const std::uint8_t header[] = {control, addr, kFT3OwnAddress, 0x00, 0x00, function};
    DynByteArray buf(std::size(header) + fields.size() + tail.size());
    auto at = std::copy(std::begin(header), std::end(header), buf.begin());
    at = std::copy(fields.begin(), fields.end(), at);
    std::copy(tail.begin(), tail.end(), at);
    return buf;
}

std::uint16_t Word(const DynByteArray& bytes, std::size_t at) {
    return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// The byte an answer must hold for the command to go on at all.
void NeedAnswerByte(const DynByteArray& answer, std::size_t index, std::uint8_t addr) {
    if (answer.size() <= index) {
        throw ENoReply(Format("Неполный ответ от контроллера с адресом %d", {addr}));
    }
}

// Steps 3 to 5 of every command: frame and log the request, exchange it, log the answer.
// `buf` holds the payload before and the answer payload after.
void Exchange(IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs) {
    // Nothing goes to a controller once the system has asked the program to end: its clock,
    // address, parameters or archive are not changed on the way out, whatever question or
    // command was under way when the close began. Looked at here, right before the send.
    if (SystemCloseBegun()) {
        throw Exception(kRefusedAtSystemClose);
    }
    MakePackageFT31(buf, 0);
    PostLog("<- " + BytesToHex(buf), lkTrace);
    if (auto routine = g_exchange.Get()) {
        (*routine)(port, buf, timeOutMs);
    } else {
        // No event is served while a command waits here, on the main thread up to the minutes
        // of a clear: a close that the system asks for meanwhile ends the wait as a time-out.
        ExchangeFT3TO(port, buf, timeOutMs, [] { return SystemCloseBegun(); });
    }
    PostLog("-> " + BytesToHex(buf), lkTrace);
}

// A controller refuses a parameter with 1 in the low four bits of its control byte.
void TestRefusal(const DynByteArray& answer, std::uint8_t addr) {
    NeedAnswerByte(answer, 0, addr);
    if ((answer[0] & 0x0F) == 1) {
        throw EPortException("Данные не приняты");
    }
}

class BusyScope {
public:
    explicit BusyScope(BusyHook* hook) : m_hook(hook) {
        if (m_hook) {
            m_hook->Enter();
        }
    }
    ~BusyScope() {
        if (m_hook) {
            m_hook->Leave();
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    BusyHook* m_hook;
};

} // namespace

std::uint8_t ReadControllerID(IPortIO& port) {
    PostLog("Считать идентификатор контроллера", lkData);
    DynByteArray buf = Request(kControl53, kBroadcast, 0x01);
    Exchange(port, buf, kCommandTimeoutMs);
    NeedAnswerByte(buf, 2, kBroadcast);
    const std::uint8_t answered = buf[2];
    if (buf.size() >= 11) {
        const std::uint32_t id = buf[8] | buf[9] << 8 | std::uint32_t(buf[10]) << 16;
        PostLog("Контроллер: " + DecodeIDDevFT3(id), lkData);
    }
    if (buf.size() >= 16) {
        // Minutes, hours, day, month, year: the resident program's build date.
        const TDateTime resident = DecodeTime_2a(buf, 11, false);
        PostLog(FormatDateTime("Дата резидента : ddddd t", resident), lkData);
    }
    PostLog("Ok", lkData);
    return answered;
}

void SetControllerAddress(IPortIO& port, std::uint8_t& addr, std::uint8_t newAddr) {
    PostLog("Установить новый адрес", lkData);
    DynByteArray buf = Request(kControl53, addr, 0x03, {newAddr});
    Exchange(port, buf, kCommandTimeoutMs);
    NeedAnswerByte(buf, 2, addr);
    addr = buf[2];
    PostLog("Ok", lkData);
}

void SetControllerTime(IPortIO& port, std::uint8_t addr, TDateTime time) {
    PostLog("Установить время контроллера", lkData);
    DateParts date;
    TimeParts clock;
    DecodeDateTime(time, date, clock);
    const unsigned msOfMinute = unsigned(clock.second * 1000 + clock.msec);
    // The weekday counts 1 = Sunday .. 7 = Saturday here, not Monday = 1.
    const int weekday = DayOfWeek(EncodeDate(date.year, date.month, date.day));
    const unsigned dayByte = unsigned(date.day) + (unsigned(weekday) << 5);
    DynByteArray buf =
        Request(kControlDB, addr, 0x05,
                {std::uint8_t(msOfMinute & 0xFF), std::uint8_t(msOfMinute >> 8),
                 std::uint8_t(clock.minute), std::uint8_t(clock.hour), std::uint8_t(dayByte),
                 std::uint8_t(date.month), std::uint8_t(date.year % 100)});
    Exchange(port, buf, kCommandTimeoutMs);
    PostLog("Ok", lkData);
}

TDateTime ReadControllerTime(IPortIO& port, std::uint8_t addr) {
    PostLog("Запрос времени контроллера", lkData);
    DynByteArray buf = Request(kControlDB, addr, 0x3B);
    Exchange(port, buf, kCommandTimeoutMs);
    TDateTime result = 0.0;
    if (buf.size() >= 13) {
        try {
            result = DecodeTime_2a(buf, 6, true);
        } catch (const Exception&) {
            result = 0.0; // a clock that does not form a date reads as 0
        }
    }
    PostLog("Ok", lkData);
    return result;
}

void SetControllerParam(IPortIO& port, std::uint8_t addr, const DynByteArray* data) {
    // Byte 0 is the caller's lead byte; the number follows it.
    if (!data || data->size() < 3) {
        throw Exception(
            "Нет дополнительной информации для формирования команды \"Установить параметр\"");
    }
    const std::uint16_t number = Word(*data, 1);
    PostLog(Format("Установить парвметр №%d", {number}), lkData);
    DynByteArray buf = Request(kControlDB, addr, 0x07, {0x00, 0x01}, *data);
    Exchange(port, buf, kCommandTimeoutMs);
    TestRefusal(buf, addr);
    if (buf.size() >= 11 && Word(buf, 9) != number) {
        throw EPortException(
            Format("При выполнении команды \"Записать параметр %d\", принят код параметра %d",
                   {number, Word(buf, 9)}));
    }
    PostLog("Ok", lkData);
}

void ReadControllerParam(IPortIO& port, std::uint8_t addr, DynByteArray* data) {
    if (!data || data->size() < 2) {
        throw Exception(
            "Нет дополнительной информации для формирования команды \"считать параметр\"");
    }
    const std::uint16_t number = Word(*data, 0);
    PostLog(Format("Считать параметр №%d", {number}), lkData);
    DynByteArray buf = Request(kControlDB, addr, 0x25, {0x00, 0x01}, *data);
    Exchange(port, buf, kCommandTimeoutMs);
    TestRefusal(buf, addr);
    if (buf.size() >= 9 && Word(buf, 6) != number) {
        throw EPortException(
            Format("При выполнении команды \"Считать параметр %d\", принят код параметра %d",
                   {number, Word(buf, 6)}));
    }
    if (buf.size() > 8) {
        data->assign(buf.begin() + 8, buf.end());
    } else {
        data->clear();
    }
    PostLog("Ok", lkData);
}

void ClearMeasArchive(IPortIO& port, std::uint8_t addr, std::uint16_t timeOutSec, BusyHook* busy) {
    BusyScope scope(busy);
    PostLog("Очистка архива измерений", lkData);
    DynByteArray buf = Request(kControl53, addr, 0x04);
    Exchange(port, buf, std::uint32_t(timeOutSec) * 1000u);
    PostLog("Ok", lkData);
}

void ReadArchiveData(IPortIO& port, std::uint16_t index, std::uint8_t addr, std::uint8_t count,
                     DynArrayRec& recs) {
    PostLog("Запрос данных архива", lkData);
    DynByteArray buf = Request(kControlD3, addr, 0x0C,
                               {count, std::uint8_t(index & 0xFF), std::uint8_t(index >> 8)});
    Exchange(port, buf, kCommandTimeoutMs);
    // Whole records only: the bytes of a partial one at the end are not read.
    for (std::size_t at = 6; at + kArchiveRecordBytes <= buf.size(); at += kArchiveRecordBytes) {
        ArchiveRec rec;
        for (std::size_t i = 0; i < rec.Temps.size(); ++i) {
            rec.Temps[i] = std::int8_t(buf[at + i]);
        }
        const std::uint32_t number =
            buf[at + 6] | buf[at + 7] << 8 | buf[at + 8] << 16 | std::uint32_t(buf[at + 9]) << 24;
        rec.SiloNo = (number & 0x0FFFFFFFu) | std::uint32_t(buf[at + 10]) << 28;
        try {
            rec.Time = DecodeTime_2a(buf, std::uint16_t(at + 11), true);
        } catch (const Exception&) {
            rec.Time = 0.0; // kept, with time 0; the next record is read as usual
        }
        recs.push_back(rec);
    }
    PostLog("Ok", lkData);
}

ExchangeRoutine SetExchangeRoutineForTesting(ExchangeRoutine routine) {
    return g_exchange.Set(std::move(routine));
}
