/*
 * Exposes the FT3 framing, exchange and decoding routines to C callers, each returning a status
 * code. An entry checks its pointers through Required, Bytes or InPlace, then copies the caller's
 * bytes into a DynByteArray. It runs the core routine on that copy and writes the result back
 * within the capacity the caller stated. Texts leave through PutText, which always reports the
 * full size so a caller can retry with a larger buffer, and FillEvent flattens events into
 * ft3_event. A port is a heap ft3_port made by ft3_port_open and destroyed by ft3_port_close.
 */
#include "exchange/export/ft3.h"

#include "exchange/CommPort.h"
#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Event.h"
#include "exchange/FT3Share.h"
#include "model/base/Format.h"
#include "model/base/KelvoError.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

// The C interface over the exchange core. Every entry runs its body under Guarded, which turns
// each exception into its status code and keeps the message for ft3_last_error; nothing the
// core allocates reaches the caller, whose arrays are copied in and out.

struct ft3_port {
    // The opaque handle owns the port, so deleting the handle in ft3_port_close also destroys this
    // port.
    TCommPort port;
};

namespace {

// The message of this thread's last failure. A fixed array: recording a failure must not fail
// for want of memory, and a library that is unloaded leaves no thread destructor behind. The
// longest message the core makes (an error code with every error bit of the state) takes about
// a thousand bytes.
constexpr std::size_t kLastErrorSize = 4096;
// Each thread sees only its own failures. A success never clears the message, so it holds the most
// recent failure, not the result of the last call.
thread_local char t_lastError[kLastErrorSize] = "";

// The longest prefix of `text` that fits `limit` bytes without splitting a UTF-8 character.
std::size_t Utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t n = limit;
    // Steps back over continuation bytes (10xxxxxx) at the cut. With limit 5 and bytes 4..5
    // forming one two-byte Cyrillic letter, text[5] is a continuation byte, so n drops to 4 and
    // the letter is left out whole.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n; // text[n] continues the character that starts before it
    }
    return n;
}

// Copies `text` into the caller's buffer, terminated, cut at a character boundary; returns the
// size of the whole text with its terminator.
std::size_t PutText(std::string_view text, char* out, std::size_t size) {
    // A null buffer or size 0 writes nothing, which lets a caller ask for the size first. The
    // returned size counts the whole text plus terminator whatever the cut, so a result above size
    // means the text was cut.
    if (out != nullptr && size > 0) {
        const std::size_t n = Utf8Prefix(text, size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return text.size() + 1;
}

// Copies into the fixed thread array without allocating, so recording a failure cannot raise from
// inside a catch handler.
std::int32_t Fail(std::int32_t status, const char* message) noexcept {
    PutText(message, t_lastError, kLastErrorSize);
    return status;
}

// Handlers are tried in the order written, so each exchange error class gets its own status before
// std::exception takes the rest.
template <class Body> std::int32_t Guarded(Body&& body) noexcept {
    try {
        body();
        return FT3_OK;
    } catch (const EPortException& e) {
        return Fail(FT3_E_PORT, e.what());
    } catch (const EShareFT3Exception& e) {
        return Fail(FT3_E_SHARE, e.what());
    } catch (const ENoReply& e) {
        return Fail(FT3_E_NO_REPLY, e.what());
    } catch (const EErrCRC& e) {
        return Fail(FT3_E_CRC, e.what());
    } catch (const EDevState& e) {
        return Fail(FT3_E_DEV_STATE, e.what());
    } catch (const std::bad_alloc&) {
        // A fixed message is used for bad_alloc instead of its what().
        return Fail(FT3_E_OTHER, "Недостаточно памяти");
    } catch (const std::exception& e) {
        return Fail(FT3_E_OTHER, e.what());
    } catch (...) {
        // Anything that is not a std::exception still becomes FT3_E_OTHER, so no exception reaches
        // the C caller.
        return Fail(FT3_E_OTHER, "Неизвестная ошибка");
    }
}

// A caller's argument that is missing or contradicts itself.
class EArgument : public Exception {
public:
    using Exception::Exception;
};

// Returns the pointee, so an out parameter can be assigned in one expression; a null pointer
// raises EArgument naming the parameter.
template <class T> T& Required(T* p, const char* name) {
    if (p == nullptr) {
        throw EArgument(Format("Не задан аргумент %s", {name}));
    }
    return *p;
}

// The caller's bytes buf[0 .. len): buf may be NULL only for an empty array.
std::span<const std::uint8_t> Bytes(const std::uint8_t* buf, std::size_t len) {
    // A null pointer with length 0 gives an empty span, so callers may pass NULL, 0 for no bytes.
    if (buf == nullptr && len > 0) {
        throw EArgument("Не задан аргумент buf");
    }
    return {buf, len};
}

DynByteArray Copy(std::span<const std::uint8_t> bytes) {
    return DynByteArray(bytes.begin(), bytes.end());
}

void CheckCapacity(std::size_t needed, std::size_t capacity) {
    // The check is strict: needed 3 with capacity 3 passes, capacity 2 raises.
    if (needed > capacity) {
        throw EShareFT3Exception(
            Format("Ёмкость буфера %u байт меньше нужных %u", {capacity, needed}));
    }
}

// Runs `body` on a copy of the caller's array and writes the array back: after a failure as
// well, for the routines leave it at the stage they reached. A result that does not fit the
// capacity is not written; after a success that is a failure of its own.
template <class Body>
void InPlace(std::uint8_t* buf, std::size_t* len, std::size_t capacity, Body&& body) {
    std::size_t& length = Required(len, "len");
    // A length above the capacity cannot describe the caller's array, so it is refused before any
    // byte is read.
    if (length > capacity) {
        throw EArgument(Format("Длина %u больше ёмкости буфера %u", {length, capacity}));
    }
    // buf may be NULL only when capacity is 0, and the test above then forces length to 0 as well.
    if (buf == nullptr && capacity > 0) {
        throw EArgument("Не задан аргумент buf");
    }
    DynByteArray bytes = Copy(Bytes(buf, length));
    const auto writeBack = [&] {
        // memcpy is skipped for an empty result, since buf may be NULL then; length is still
        // written, so a routine that empties the array reports 0.
        if (!bytes.empty()) {
            std::memcpy(buf, bytes.data(), bytes.size());
        }
        length = bytes.size();
    };
    try {
        body(bytes);
    } catch (...) {
        // After a failure the partial array is written back only if it fits. An oversized one is
        // dropped, and the caller's bytes and length stay as they were.
        if (bytes.size() <= capacity) {
            writeBack();
        }
        throw;
    }
    // Tested before the write-back, so a success whose result outgrew the buffer (a 70-byte frame
    // in capacity 64) raises and leaves the caller's buffer untouched.
    CheckCapacity(bytes.size(), capacity);
    writeBack();
}

// The array of a routine that keeps its length.
template <class Body> void InPlace(std::uint8_t* buf, std::size_t len, Body&& body) {
    // Capacity equals len, and len is this function's own copy. A result that grows raises, and a
    // shorter result reaches buf without its new length reaching the caller.
    InPlace(buf, &len, len, std::forward<Body>(body));
}

IPortIO& PortOf(ft3_port* port) {
    return Required(port, "port").port;
}

// An exchange needs room for the longest answer before it sends anything.
void CheckExchangeCapacity(std::size_t capacity) {
    // FT3_FRAME_MAX is checked before the send, because InPlace learns the answer's size only
    // after the exchange, when it can no longer do anything but refuse it.
    CheckCapacity(FT3_FRAME_MAX, capacity);
}

// Pairs a type's runtime identity with its spelled name, so the map key and the text come from one
// token.
#define KELVO_EVENT_CLASS(T)                                                                       \
    { std::type_index(typeid(T)), #T }

const char* ClassName(const TEventFT3& ev) {
    static const std::unordered_map<std::type_index, const char*> kNames = {
        KELVO_EVENT_CLASS(TEventFT3),   KELVO_EVENT_CLASS(TEv00),     KELVO_EVENT_CLASS(TEv01),
        KELVO_EVENT_CLASS(TEv02),       KELVO_EVENT_CLASS(TEv03),     KELVO_EVENT_CLASS(TEv04),
        KELVO_EVENT_CLASS(TEv05),       KELVO_EVENT_CLASS(TEv06),     KELVO_EVENT_CLASS(TEv07),
        KELVO_EVENT_CLASS(TEv08),       KELVO_EVENT_CLASS(TEv09),     KELVO_EVENT_CLASS(TEv10),
        KELVO_EVENT_CLASS(TEv11),       KELVO_EVENT_CLASS(TEv12),     KELVO_EVENT_CLASS(TEv13),
        KELVO_EVENT_CLASS(TEv18),       KELVO_EVENT_CLASS(TEv28),     KELVO_EVENT_CLASS(TEv29),
        KELVO_EVENT_CLASS(TEvNotAcive), KELVO_EVENT_CLASS(TEv184),    KELVO_EVENT_CLASS(TEvTC128),
        KELVO_EVENT_CLASS(TEv129),      KELVO_EVENT_CLASS(TEv32),     KELVO_EVENT_CLASS(TEvTII136),
        KELVO_EVENT_CLASS(TEv161),      KELVO_EVENT_CLASS(TEv176),    KELVO_EVENT_CLASS(TEvTII141),
        KELVO_EVENT_CLASS(TEvTII143),   KELVO_EVENT_CLASS(TEvTIT159), KELVO_EVENT_CLASS(TEv192),
        KELVO_EVENT_CLASS(TEv193),      KELVO_EVENT_CLASS(TEv194),    KELVO_EVENT_CLASS(TEv195),
        KELVO_EVENT_CLASS(TEv196),      KELVO_EVENT_CLASS(TEv197),    KELVO_EVENT_CLASS(TEv198),
        KELVO_EVENT_CLASS(TEvTII137),   KELVO_EVENT_CLASS(TEvOneTIT), KELVO_EVENT_CLASS(TEvTIT144),
        KELVO_EVENT_CLASS(TEvTIT145),   KELVO_EVENT_CLASS(TEvTIT146), KELVO_EVENT_CLASS(TEvTIT147),
        KELVO_EVENT_CLASS(TEvTIT148),   KELVO_EVENT_CLASS(TEvTIT149), KELVO_EVENT_CLASS(TEvTIT150),
        KELVO_EVENT_CLASS(TEvTIT151),   KELVO_EVENT_CLASS(TEvTIT152), KELVO_EVENT_CLASS(TEvTIT153),
        KELVO_EVENT_CLASS(TEvTIT154),   KELVO_EVENT_CLASS(TEvTIT155), KELVO_EVENT_CLASS(TEvTIT156),
        KELVO_EVENT_CLASS(TEvTIT157),   KELVO_EVENT_CLASS(TEvTIT158), KELVO_EVENT_CLASS(TEvTIT163),
        KELVO_EVENT_CLASS(TEvTU169),    KELVO_EVENT_CLASS(TEvTU168),  KELVO_EVENT_CLASS(TEv178),
        KELVO_EVENT_CLASS(TEv179),
    };
    // typeid of a reference to a polymorphic event gives its dynamic type, so the exact class is
    // looked up. A class not listed, even one derived from a listed class, has no entry.
    const auto it = kNames.find(std::type_index(typeid(ev)));
    if (it == kNames.end()) {
        // name() is implementation-defined and serves only to show which class lacks an entry.
        throw EArgument(std::string("Класс события без имени: ") + typeid(ev).name());
    }
    return it->second;
}

#undef KELVO_EVENT_CLASS

// Copies a text into a fixed field of the event; the fields are sized for every text the
// decoder makes, so a cut would be a fault here.
template <std::size_t N> void PutField(char (&field)[N], const std::string& text) {
    // Refuses instead of cutting; the text must leave room for the terminator, so a 32-byte field
    // takes at most 31 bytes.
    if (text.size() >= N) {
        throw EArgument(Format("Текст длиной %u не помещается в поле события", {text.size()}));
    }
    PutText(text, field, N);
}

void FillEvent(const TEventFT3& ev, ft3_event& out) {
    // The event is built in a zeroed local and copied out only at the end, so a raise from
    // ClassName or PutField leaves the caller's event untouched.
    ft3_event e{};
    e.IsLong = ev.IsLong;
    e.Code = ev.Code;
    e.Source = ev.Source;
    e.Channel = ev.Channel;
    e.Time = ev.Time;
    e.Aux = ev.Aux;
    e.AuxByte = ev.AuxByte;
    // Each array is copied only as far as the smaller of source and field, and DataLen records how
    // many Data bytes were kept.
    std::copy_n(ev.AuxBytes.begin(), std::min(ev.AuxBytes.size(), sizeof e.AuxBytes), e.AuxBytes);
    e.DataLen = std::uint8_t(std::min(ev.Data.size(), sizeof e.Data));
    std::copy_n(ev.Data.begin(), e.DataLen, e.Data);
    // Only these two classes carry Index, and only TEv09 carries Byte11; for every other class
    // both stay 0 from the initialisation.
    if (const auto* restart = dynamic_cast<const TEv00*>(&ev)) {
        e.Index = restart->Index;
    } else if (const auto* clock = dynamic_cast<const TEv09*>(&ev)) {
        e.Index = clock->Index;
        e.Byte11 = clock->Byte11;
    }
    PutField(e.ClassName, ClassName(ev));
    // Only TEvTU169 fills Description; for other classes the field stays empty.
    if (const auto* output = dynamic_cast<const TEvTU169*>(&ev)) {
        PutField(e.Description, output->GetDescription());
    }
    out = e;
}

// A routine whose result is a text.
template <class Make>
std::int32_t TextResult(char* text, std::size_t size, std::size_t* needed, Make&& make) {
    return Guarded([&] {
        // NULL with size 0 is a size query: PutText writes nothing, and needed, when given,
        // receives the full size.
        if (text == nullptr && size > 0) {
            throw EArgument("Не задан аргумент text");
        }
        const std::size_t n = PutText(make(), text, size);
        if (needed != nullptr) {
            *needed = n;
        }
    });
}

} // namespace

extern "C" {

// With a null buffer or size 0, only returns the size this thread's last message needs, terminator
// included.
size_t ft3_last_error(char* text, size_t size) {
    return PutText(t_lastError, text, size);
}

int32_t ft3_port_open(int32_t number, const ft3_line* line, ft3_port** port) {
    return Guarded([&] {
        ft3_port*& result = Required(port, "port");
        // Checked before anything is built, since the number must fit the uint8_t that SetNumber
        // takes.
        if (number < 1 || number > 255) {
            throw EPortException(Format("Номер порта %d вне пределов 1..255", {number}));
        }
        TPortParametrs p;
        // A null line leaves the line values of a default-constructed TPortParametrs.
        if (line != nullptr) {
            p.BaudRate = line->BaudRate;
            p.ByteSize = line->ByteSize;
            p.Parity = line->Parity;
            p.StopBits = line->StopBits;
        }
        // A refusal quotes all four values as they were mapped, so the caller sees which
        // combination failed.
        if (!MapLineParameters(p)) {
            throw EPortException(Format("Параметры линии не допустимы: %u бод, %d бит, четность "
                                        "%d, стоп-биты %d",
                                        {p.BaudRate, p.ByteSize, p.Parity, p.StopBits}));
        }
        // The unique_ptr owns the port until it is enabled, so any raise on the way destroys it;
        // release hands it to the caller only on success.
        auto opened = std::make_unique<ft3_port>();
        opened->port.SetNumber(std::uint8_t(number));
        opened->port.SetParam(p);
        opened->port.SetEnable(true);
        // A failed enable is read from Enable() rather than raised, so it is tested here, and the
        // port's status text goes into the message.
        if (!opened->port.Enable()) {
            throw EPortException(Format("Com%d-%s", {number, opened->port.Status()}));
        }
        result = opened.release();
    });
}

int32_t ft3_port_close(ft3_port* port) {
    // delete of a null pointer does nothing, so closing a null handle returns FT3_OK.
    return Guarded([&] { delete port; });
}

int32_t CRC_FT3(uint8_t* buf, size_t len, int16_t start, int16_t count) {
    return Guarded(
        [&] { InPlace(buf, len, [&](DynByteArray& b) { ::CRC_FT3(b, start, count); }); });
}

int32_t CalcLenPackageFT3(uint8_t l, int16_t* frameLen) {
    return Guarded([&] { Required(frameLen, "frameLen") = ::CalcLenPackageFT3(l); });
}

int32_t NextPosFT3(uint8_t* buf, size_t len, int16_t* block, int16_t* pos, bool withCRC) {
    return Guarded([&] {
        std::int16_t& outBlock = Required(block, "block");
        std::int16_t& outPos = Required(pos, "pos");
        // block and pos are worked on as locals and written back only after the routine returns,
        // so a raise leaves the caller's values as they were, while buf is still written back by
        // InPlace.
        std::int16_t b = outBlock;
        std::int16_t p = outPos;
        InPlace(buf, len, [&](DynByteArray& bytes) { ::NextPosFT3(bytes, b, p, withCRC); });
        outBlock = b;
        outPos = p;
    });
}

int32_t MakePackageFT3(uint8_t* buf, size_t* len, size_t capacity, uint16_t mode) {
    return Guarded(
        [&] { InPlace(buf, len, capacity, [&](DynByteArray& b) { ::MakePackageFT3(b, mode); }); });
}

int32_t MakePackageFT31(uint8_t* buf, size_t* len, size_t capacity, uint16_t mode) {
    return Guarded(
        [&] { InPlace(buf, len, capacity, [&](DynByteArray& b) { ::MakePackageFT31(b, mode); }); });
}

int32_t TestNew(uint8_t c, bool* isNew) {
    return Guarded([&] { Required(isNew, "isNew") = ::TestNew(c); });
}

int32_t TestPackageCRC_FT3(uint8_t* buf, size_t len, uint16_t checkLen) {
    return Guarded(
        [&] { InPlace(buf, len, [&](DynByteArray& b) { ::TestPackageCRC_FT3(b, checkLen); }); });
}

int32_t ExtractPackageFT31(uint8_t* buf, size_t* len) {
    return Guarded([&] {
        // The capacity is the caller's own length, so extraction may shrink the array, but a
        // result longer than the input is refused.
        InPlace(buf, len, Required(len, "len"), [](DynByteArray& b) { ::ExtractPackageFT31(b); });
    });
}

int32_t ExtractPackageFT3(uint8_t* buf, size_t* len) {
    return Guarded([&] {
        InPlace(buf, len, Required(len, "len"), [](DynByteArray& b) { ::ExtractPackageFT3(b); });
    });
}

int32_t FindMessageFT3(ft3_port* port, uint8_t addr, uint8_t* buf, size_t* len, size_t capacity,
                       uint8_t maxBytes) {
    return Guarded([&] {
        IPortIO& io = PortOf(port);
        // Refuses a capacity below 3 bytes before the port is read at all.
        CheckCapacity(3, capacity);
        InPlace(buf, len, capacity,
                [&](DynByteArray& b) { ::FindMessageFT3(io, addr, b, maxBytes); });
    });
}

int32_t ExchangeFT3(ft3_port* port, uint8_t* buf, size_t* len, size_t capacity) {
    return Guarded([&] {
        IPortIO& io = PortOf(port);
        // The capacity check comes before InPlace, so a buffer too small for the longest answer
        // sends nothing.
        CheckExchangeCapacity(capacity);
        InPlace(buf, len, capacity, [&](DynByteArray& b) { ::ExchangeFT3(io, b); });
    });
}

int32_t ExchangeFT3Ex(ft3_port* port, uint8_t* buf, size_t* len, size_t capacity,
                      uint16_t timeOutMs, int64_t (*clock)(void* ctx), void* ctx,
                      int64_t* answerTime) {
    return Guarded([&] {
        IPortIO& io = PortOf(port);
        std::int64_t& result = Required(answerTime, "answerTime");
        CheckExchangeCapacity(capacity);
        std::function<std::int64_t()> tick;
        // The C function pointer and its context are bound into one callable; a null clock gives
        // an empty function.
        if (clock != nullptr) {
            tick = [clock, ctx] { return clock(ctx); };
        }
        std::int64_t elapsed = -1;
        InPlace(buf, len, capacity,
                [&](DynByteArray& b) { elapsed = ::ExchangeFT3Ex(io, b, timeOutMs, tick); });
        // Reached only when InPlace returns normally, so after a failure the caller's answerTime
        // is not written.
        result = elapsed;
    });
}

// The text routines share one pattern: a first call with NULL and 0 learns the size in needed, and
// a second call passes a buffer of that size.
int32_t TestInputCod(uint8_t code, char* text, size_t size, size_t* needed) {
    return TextResult(text, size, needed, [&] { return ::TestInputCod(code); });
}

int32_t TestStateDev(uint8_t state, char* text, size_t size, size_t* needed) {
    return TextResult(text, size, needed, [&] { return ::TestStateDev(state); });
}

int32_t DecodeIDDevFT3(uint32_t id, char* text, size_t size, size_t* needed) {
    return TextResult(text, size, needed, [&] { return ::DecodeIDDevFT3(id); });
}

int32_t Time2aToDateTime(const uint8_t t[7], double* dateTime) {
    return Guarded([&] {
        double& result = Required(dateTime, "dateTime");
        CP56Time2a record;
        // Reads exactly record.size() bytes starting at t, so the caller's array must hold all of
        // them.
        std::copy_n(&Required(t, "t"), record.size(), record.begin());
        result = ::Time2aToDateTime(record);
    });
}

int32_t DecodeTime_2a(const uint8_t* buf, size_t len, uint16_t pos, bool full, double* dateTime) {
    return Guarded(
        [&] { Required(dateTime, "dateTime") = ::DecodeTime_2a(Bytes(buf, len), pos, full); });
}

int32_t GetCountDT_14(const uint8_t* buf, size_t len, uint8_t* count) {
    return Guarded([&] { Required(count, "count") = ::GetCountDT_14(Bytes(buf, len)); });
}

int32_t GetAddrCH_14(const uint8_t* buf, size_t len, uint16_t* address) {
    return Guarded([&] { Required(address, "address") = ::GetAddrCH_14(Bytes(buf, len)); });
}

int32_t GetFormatDT_14(const uint8_t* buf, size_t len, uint8_t* format) {
    return Guarded([&] { Required(format, "format") = ::GetFormatDT_14(Bytes(buf, len)); });
}

int32_t IsLastTrust_14(const uint8_t* buf, size_t len, bool* trusted) {
    return Guarded([&] { Required(trusted, "trusted") = ::IsLastTrust_14(Bytes(buf, len)); });
}

int32_t IsFldPresent_14(const uint8_t* buf, size_t len, bool* present) {
    return Guarded([&] { Required(present, "present") = ::IsFldPresent_14(Bytes(buf, len)); });
}

int32_t GetPosDT_14(const uint8_t* buf, size_t len, uint8_t* pos) {
    return Guarded([&] { Required(pos, "pos") = ::GetPosDT_14(Bytes(buf, len)); });
}

int32_t LongEventLen(uint8_t* len) {
    return Guarded([&] { Required(len, "len") = ::LongEventLen(); });
}

int32_t ShortEventLen(uint8_t* len) {
    return Guarded([&] { Required(len, "len") = ::ShortEventLen(); });
}

int32_t GetEvntDT(const uint8_t* buf, size_t* len, uint8_t pos, bool freeBuf, bool isLong,
                  ft3_event* event) {
    return Guarded([&] {
        std::size_t& length = Required(len, "len");
        ft3_event& out = Required(event, "event");
        DynByteArray bytes = Copy(Bytes(buf, length));
        // The event is decoded from a local copy, and the unique_ptr frees it once FillEvent has
        // copied what ft3_event holds.
        const std::unique_ptr<TEventFT3> ev = ::GetEvntDT(bytes, pos, freeBuf, isLong);
        FillEvent(*ev, out);
        if (freeBuf) {
            length = 0; // the caller's memory stays the caller's; the array is empty
        }
    });
}

int32_t GetNameEvent(uint8_t code, char* text, size_t size, size_t* needed) {
    return TextResult(text, size, needed, [&] { return ::GetNameEvent(code); });
}

int32_t GetEventName(uint8_t code, char* text, size_t size, size_t* needed) {
    return TextResult(text, size, needed, [&] { return ::GetEventName(code); });
}

int32_t DecodeDevState(uint8_t state, char* text, size_t size, size_t* needed) {
    return TextResult(text, size, needed, [&] { return ::DecodeDevState(state); });
}

} // extern "C"
