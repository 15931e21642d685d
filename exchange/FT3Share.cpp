/*
 * Builds and reads FT3 frames: a payload is split into 16-byte blocks, each closed by a
 * complemented table-driven CRC, and an answer frame is checked block by block and cut back to its
 * payload. Exchange sends the request while holding ExchangeLock, finds the A0 26 L leader with
 * FindMessageFT3, reads the rest of the frame up to the length CalcLenPackageFT3 gives, and hands
 * it to ExtractPackageFT31. ExtractPackageFT31 checks the CRCs, moves an old-layout answer into
 * the new layout, tests the device's error and state bytes and keeps only the payload. NextPosFT3
 * is the position stepper shared by framing and unpacking; block starts at 2 and pos at 0, or at 1
 * when L occupies the first data byte. The decoders for device IDs, CP56Time2a times and function
 * 0x14 answers work on payload bytes and check their own bounds.
 */
#include "exchange/FT3Share.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/ExchangeLock.h"
#include "model/base/Format.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Every bound failure in this file raises through here with the same code; TakePayload rewraps it
// as ENoReply.
[[noreturn]] void RaiseOutOfBounds() {
    throw EShareFT3Exception(kOutOfBounds);
}

// The high and the low byte of the MSB-first CRC table for polynomial 0x3D65.
struct CrcTables {
    std::array<std::uint8_t, 256> hi{};
    std::array<std::uint8_t, 256> lo{};
};

// Built at compile time: entry i is the register after byte i has been shifted through eight
// polynomial steps from zero. The entry is split into its high and low bytes so that CrcOf can
// work byte by byte.
constexpr CrcTables MakeCrcTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x3D65) : (crc << 1);
        }
        t.hi[i] = std::uint8_t(crc >> 8);
        t.lo[i] = std::uint8_t(crc);
    }
    return t;
}

constexpr CrcTables kCrc = MakeCrcTables();

// Returns the stored form: complemented, high byte in the upper half.
std::uint16_t CrcOf(const std::uint8_t* data, std::size_t count) {
    std::uint8_t hi = 0;
    std::uint8_t lo = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte is folded into the high register byte, the table gives the effect of eight
        // shifts, and the old low byte moves up. A count of 0 returns 0xFFFF, the complement of
        // the zero initial value.
        std::uint8_t t = data[i] ^ hi;
        hi = kCrc.hi[t] ^ lo;
        lo = kCrc.lo[t];
    }
    return std::uint16_t(std::uint8_t(~hi) << 8 | std::uint8_t(~lo));
}

std::string AnswerTail(std::uint8_t addr) {
    return " при ответе от контроллера с адресом " + IntToStr(addr);
}

// Copies the L payload bytes of a checked frame, skipping checksums, and makes them the buffer.
// The stream must stay inside the frame: a frame whose blocks end before its payload does raises
// ENoReply.
void TakePayload(DynByteArray& buf, std::uint8_t addr) {
    // n is L from frame byte 2, capped at size-1. Stepping starts at block 2, pos 1, the byte
    // after L, and NextPosFT3 without CRC only skips each block's two checksum bytes. Example: for
    // L 20 the payload comes from frame bytes 3..17 and then 20..24.
    std::size_t n = std::min<std::size_t>(buf[2], buf.size() - 1);
    DynByteArray payload;
    payload.reserve(n);
    std::int16_t block = 2;
    std::int16_t pos = 1;
    try {
        for (std::size_t i = 0; i < n; ++i) {
            // This check is needed because NextPosFT3 checks the index before wrapping to a new
            // block, so the first byte of the next block (18 further on) has not been checked yet.
            if (std::size_t(block + pos) >= buf.size()) {
                RaiseOutOfBounds();
            }
            payload.push_back(buf[std::size_t(block + pos)]);
            NextPosFT3(buf, block, pos, false);
        }
    } catch (const EShareFT3Exception& e) {
        throw ENoReply(e.Message() + AnswerTail(addr));
    }
    buf = std::move(payload);
}

// Both extractions start here. An array shorter than the shortest frame (leader and one full
// block: 20 bytes) holds no block to check; refused before anything is read or written, it stays
// as the caller gave it.
void RefuseShortFrame(const DynByteArray& buf) {
    if (buf.size() < std::size_t(CalcLenPackageFT3(0))) {
        RaiseOutOfBounds();
    }
}

// The checksum step of both extractions: every failure comes back as EErrCRC naming the address
// of the controller that answered.
void CheckAnswerCrc(DynByteArray& buf, std::uint8_t addr) {
    try {
        TestPackageCRC_FT3(buf, 0);
    } catch (const Exception& e) {
        throw EErrCRC(e.Message() + AnswerTail(addr));
    }
}

std::string ForController(const std::string& message, std::uint8_t addr) {
    return message + " для контроллера с адресом " + IntToStr(addr) + "\r";
}

// Once propagates the first failed search unchanged; UntilTimeOut repeats the search until the
// time-out passes or giveUp returns true.
enum class LeaderSearch { Once, UntilTimeOut };

std::int64_t Exchange(IPortIO& port, DynByteArray& buf, LeaderSearch search,
                      std::uint32_t timeOutMs, const std::function<std::int64_t()>* clock,
                      const std::function<bool()>* giveUp = nullptr) {
    // Byte 4 is the second payload byte of a mode-0 request, its destination. It must be read
    // before buf is overwritten by the answer.
    if (buf.size() < 5) {
        RaiseOutOfBounds();
    }
    const std::uint8_t addr = buf[4]; // the request's destination
    std::int64_t answerTime = -1;
    std::size_t len = 0;
    int bodyRead = 0;
    {
        // The lock spans the send, the leader search and the body read, so no other exchange that
        // takes this lock can interleave bytes between a request and its answer.
        ExchangeGuard guard(ExchangeLock());
        try {
            port.Send(buf.data(), buf.size());
        } catch (const std::exception& e) {
            throw ENoReply(ForController(e.what(), addr));
        }
        // t0 is taken after the send returns, so the time-out counts from the end of the send.
        const auto t0 = std::chrono::steady_clock::now();
        // With a null pointer or an empty std::function, answerTime stays at -1, which is what
        // ExchangeFT3Ex then returns.
        if (clock && *clock) {
            answerTime = (*clock)();
        }
        if (search == LeaderSearch::Once) {
            FindMessageFT3(port, addr, buf, 255);
        } else {
            for (;;) {
                try {
                    FindMessageFT3(port, addr, buf, 255);
                    break;
                } catch (const ENoReply& e) {
                    auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - t0)
                                         .count();
                    // Elapsed time is tested only after a search fails, so a single search can run
                    // past timeOutMs. With timeOutMs 0, one full search still happens.
                    if (elapsedMs >= timeOutMs || (giveUp && (*giveUp)())) {
                        throw ENoReply(ForController(e.Message(), addr));
                    }
                }
                // Pausing 1 ms between failed searches keeps the loop from busy-waiting.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // L is now in buf[2]. The A0 26 L already read stay at 0..2 and the rest is read in behind
        // them. Example: L 20 gives a length of 27, so 24 more bytes are read.
        len = std::size_t(CalcLenPackageFT3(buf[2]));
        buf.resize(len);
        bodyRead = port.Read(buf.data() + 3, len - 3);
        // The difference is taken after the body read, so the answer time covers the whole frame.
        if (answerTime >= 0) {
            answerTime = (*clock)() - answerTime;
        }
    }
    // This is checked after the lock is released. A short read means the frame is incomplete, so
    // no CRC check is tried.
    if (bodyRead < 0 || std::size_t(bodyRead) != len - 3) {
        throw ENoReply(Format("Не совпала длина при ответе от контроллера с адресом %d", {addr}));
    }
    // CRC checks, layout normalisation, device checks and the cut to the payload all happen here.
    ExtractPackageFT31(buf);
    return answerTime;
}

void Need(std::span<const std::uint8_t> buf, std::size_t count) {
    if (buf.size() < count) {
        RaiseOutOfBounds();
    }
}

// 1 when the 0x14 answer carries its channel count in byte 7, which moves the rest up by one.
std::size_t Shift14(std::span<const std::uint8_t> buf) {
    Need(buf, 7);
    return (buf[6] & 0x0F) == 15 ? 1 : 0;
}

std::uint8_t FormatByte14(std::span<const std::uint8_t> buf) {
    std::size_t at = 9 + Shift14(buf);
    Need(buf, at + 1);
    return buf[at];
}

} // namespace

void CRC_FT3(DynByteArray& buf, std::int16_t start, std::int16_t count) {
    // The count travels as one byte in the exported interface; 0 and anything above 255 would
    // be meaningless there, and a negative start would reach in front of the array.
    if (start < 0 || count < 1 || count > 255 ||
        buf.size() < std::size_t(start) + std::size_t(count) + 2) {
        RaiseOutOfBounds();
    }
    // For count 16 at start 2 the checksum lands at 18 and 19, between the first and second data
    // blocks.
    std::uint16_t crc = CrcOf(buf.data() + start, std::size_t(count));
    buf[std::size_t(start + count)] = std::uint8_t(crc >> 8);
    buf[std::size_t(start + count + 1)] = std::uint8_t(crc);
}

std::uint16_t CrcFT3Value(std::span<const std::uint8_t> bytes) {
    return CrcOf(bytes.data(), bytes.size());
}

std::int16_t CalcLenPackageFT3(std::uint8_t l) {
    // n counts L plus the payload and is at least 16 because the first block is always full. Each
    // started block adds two checksum bytes, and the leader adds 2. Traced: L 16 gives n 17 and
    // two blocks, so 2 + 17 + 4 = 23.
    int n = l < 16 ? 16 : l + 1;
    return std::int16_t(2 + n + 2 * ((n + 15) / 16));
}

void NextPosFT3(DynByteArray& buf, std::int16_t& block, std::int16_t& pos, bool withCRC) {
    // pos is incremented before the check. At pos 16 the checked index is the first checksum byte,
    // which must exist before the block is closed.
    ++pos;
    int at = block + pos;
    if (at < 0 || std::size_t(at) >= buf.size()) {
        RaiseOutOfBounds();
    }
    if (pos >= 16) {
        if (withCRC) {
            CRC_FT3(buf, block, 16);
        }
        // 18 is 16 data bytes plus two checksum bytes.
        block = std::int16_t(block + 18);
        pos = 0;
    }
}

void MakePackageFT3(DynByteArray& buf, std::uint16_t mode) {
    // L is one byte: a longer payload would give a frame whose L contradicts its length.
    if (buf.size() > (mode == 0 ? 255u : 256u)) {
        RaiseOutOfBounds();
    }
    // 512 zero bytes exceed the longest frame (290), so writes stay inside before the final
    // resize; the zeros also pad a short first block.
    DynByteArray work(512, 0);
    work[0] = kFT3Leader1;
    work[1] = kFT3Leader2;
    std::int16_t block = 2;
    std::int16_t pos = 0;
    if (mode == 0) {
        pos = 1;
        work[2] = std::uint8_t(buf.size());
    }
    for (std::uint8_t b : buf) {
        work[std::size_t(block + pos)] = b;
        NextPosFT3(work, block, pos, true);
    }
    // Example: mode 0 with 3 bytes ends at block 2, pos 4. Forcing pos 16 makes the checksum cover
    // frame bytes 2..17, and the frame becomes 20 bytes long.
    if (block + pos < 20) {
        pos = 16; // the first block is always full; the zero bytes fill it
    }
    // pos 0 means the last byte filled a block whose checksum NextPosFT3 already wrote, so no
    // empty block is added.
    if (pos > 0) {
        CRC_FT3(work, block, pos);
        pos = std::int16_t(pos + 2);
    }
    work.resize(std::size_t(block + pos));
    buf = std::move(work);
}

void MakePackageFT31(DynByteArray& buf, std::uint16_t mode) {
    // In mode 0 the control byte is the first payload byte; otherwise it follows the caller's L.
    std::size_t c = mode == 0 ? 0 : 1;
    if (buf.size() <= c) {
        RaiseOutOfBounds();
    }
    // The bit is set in the caller's array before framing, so the framed control byte carries it;
    // TestNew reads it back in answers.
    buf[c] |= 0x80;
    MakePackageFT3(buf, mode);
}

bool TestNew(std::uint8_t c) {
    return (c & 0x80) != 0;
}

void TestPackageCRC_FT3(DynByteArray& buf, std::uint16_t len) {
    std::size_t end = len == 0 ? buf.size() : len;
    if (end > buf.size()) {
        RaiseOutOfBounds();
    }
    std::size_t block = 2;
    while (block < end) {
        // A full block needs 18 bytes before end; otherwise what remains, less its two checksum
        // bytes, is the last block. Example: end 23 gives 16, then 23 - 20 - 2 = 1.
        long count = block + 18 <= end ? 16 : long(end) - long(block) - 2;
        // A remainder of 0..2 bytes cannot hold a data byte plus its checksum and is refused.
        if (count < 1 || buf.size() < block + std::size_t(count) + 2) {
            RaiseOutOfBounds();
        }
        std::size_t at = block + std::size_t(count);
        std::uint8_t receivedHi = buf[at];
        std::uint8_t receivedLo = buf[at + 1];
        std::uint16_t crc = CrcOf(buf.data() + block, std::size_t(count));
        // The computed checksum is written before the comparison, so every checked block ends up
        // holding the computed value, matched or not.
        buf[at] = std::uint8_t(crc >> 8);
        buf[at + 1] = std::uint8_t(crc);
        if (buf[at] != receivedHi || buf[at + 1] != receivedLo) {
            // The fail mark overwrites frame byte 7 before the raise, so the caller's buf shows
            // it.
            if (buf.size() > 7) {
                buf[7] = kFT3CrcFailMark;
            }
            // Both values are shown as the little-endian reading of their two stored bytes, so
            // a checksum C2 B7 reads B7C2; people comparing with the log are used to that.
            throw EErrCRC(Format("Ошибка CRC.\rНадо : %4.4X\rПолучили : %4.4X",
                                 {unsigned(buf[at]) | unsigned(buf[at + 1]) << 8,
                                  unsigned(receivedHi) | unsigned(receivedLo) << 8}));
        }
        block = at + 2;
    }
}

void ExtractPackageFT31(DynByteArray& buf) {
    RefuseShortFrame(buf);
    // The layout is decided by C in frame byte 3. The answer's source is at byte 5 in the new
    // layout and byte 4 in the old one.
    const std::uint8_t addr = TestNew(buf[3]) ? buf[5] : buf[4]; // the answer's source
    CheckAnswerCrc(buf, addr);
    if (!TestNew(buf[3])) {
        // The three swaps turn the old order (4 controller, 5 other, 6 function, 7 error, 8 state)
        // into the new one (4 other, 5 controller, 6 error, 7 state, 8 function). The third swap
        // depends on the second having moved the function into byte 7.
        std::swap(buf[4], buf[5]);
        std::swap(buf[6], buf[7]);
        std::swap(buf[7], buf[8]);
    }
    // After the swaps, buf[8] is the function byte in both layouts. Flag 1 also enables the test
    // for "data not available".
    if (buf[8] & 0x80) {
        TestAnswerFT3(addr, buf[3], buf[6], buf[7], 1);
    }
    TakePayload(buf, addr);
}

void ExtractPackageFT3(DynByteArray& buf) {
    RefuseShortFrame(buf);
    const std::uint8_t addr = buf[4];
    CheckAnswerCrc(buf, addr);
    // Old layout, no swaps: the error is frame byte 7 and the state byte 8. Flag 0 skips the
    // control-field test.
    TestAnswerFT3(addr, buf[3], buf[7], buf[8], 0);
    TakePayload(buf, addr);
}

void FindMessageFT3(IPortIO& port, std::uint8_t addr, DynByteArray& buf, std::uint8_t maxBytes) {
    buf.resize(3); // byte 2 keeps what it held until L arrives
    buf[0] = kFT3Leader1;
    buf[1] = kFT3Leader2;
    ExchangeGuard guard(ExchangeLock());
    int state = 0;
    // i runs from 0 to maxBytes inclusive: with 255 that is up to 256 single-byte reads.
    for (int i = 0; i <= maxBytes; ++i) {
        std::uint8_t b = 0;
        int got = 0;
        try {
            got = port.Read(&b, 1);
        } catch (const std::exception&) {
            got = 0; // the port's own text says less than ours
        }
        if (got != 1) {
            throw ENoReply("Нет ответа от контроллера с адресом " + IntToStr(addr));
        }
        switch (state) {
        case 0:
            state = b == kFT3Leader1 ? 1 : 0;
            break;
        case 1:
            // A0 after A0 keeps state 1, so A0 A0 26 is still found; any other byte restarts the
            // search.
            state = b == kFT3Leader2 ? 2 : (b == kFT3Leader1 ? 1 : 0);
            break;
        default:
            // The byte after A0 26 is taken as L without any further check.
            buf[2] = b;
            return;
        }
    }
    throw ENoReply("Нет лидера в ответе от контроллера с адресом " + IntToStr(addr));
}

void ExchangeFT3(IPortIO& port, DynByteArray& buf) {
    // Once search: the time-out argument is unused, so the wait is a single leader search.
    Exchange(port, buf, LeaderSearch::Once, 0, nullptr);
}

void ExchangeFT3TO(IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs) {
    Exchange(port, buf, LeaderSearch::UntilTimeOut, timeOutMs, nullptr);
}

void ExchangeFT3TO(IPortIO& port, DynByteArray& buf, std::uint32_t timeOutMs,
                   const std::function<bool()>& giveUp) {
    Exchange(port, buf, LeaderSearch::UntilTimeOut, timeOutMs, nullptr, &giveUp);
}

std::int64_t ExchangeFT3Ex(IPortIO& port, DynByteArray& buf, std::uint16_t timeOutMs,
                           const std::function<std::int64_t()>& clock) {
    // The 16-bit time-out widens to 32 bits; there is no giveUp.
    return Exchange(port, buf, LeaderSearch::UntilTimeOut, timeOutMs, &clock);
}

// --- Answer checks -------------------------------------------------------------------------------

std::string TestInputCod(std::uint8_t code) {
    switch (code) {
    case 0:
        return {};
    case 1:
        return "Тайм-аут сторожевого таймера. ";
    case 2:
        return "Ошибка процессора С165: немаскируемое прерывание. ";
    case 3:
        return "Ошибка процессора С165: переполнение стека вверх. ";
    case 4:
        return "Ошибка процессора С165: переполнение стека вниз. ";
    case 5:
        return "Ошибка процессора С165 класса B. ";
    case 6:
        return "Ошибка процессора С165: переполнение стека вверх. ";
    case 7:
        return "Ошибка часов: нет доступа. ";
    case 8:
        return "Ошибка часов: недостоверное значение времени. ";
    case 9:
        return "Ошибка часов: расхождение опорных частот генераторов. ";
    case 10:
        return "Ошибка ОЗУ. ";
    case 11:
        return "Ошибка ПЗУ: нарушение контрольной суммы. ";
    case 12:
        return "Ошибка ПЗУ: ошибка записи/стирания. ";
    case 50:
        return "Код доступа первичной станции не опознан. Директива игнорирована. ";
    case 51:
        return "Код доступа для категории пользователя не опознан. Директива игнорирована. ";
    case 52:
        return "Данной первичной станции не санкционирован доступ в части активизации любых "
               "директив. Директива игнорирована. ";
    case 53:
        return "Данной первичной станции не санкционирован доступ в части активизации "
               "вызываемой директивы. Директива игнорирована. ";
    case 54:
        return "Данной первичной станции не санкционирован доступ по сетевой инициализации "
               "данного устройства. ";
    case 55:
        return "Объект директивы или запроса не определён в конфигурации станции. ";
    case 56:
        return "Нарушение формата параметров директивы или запроса. ";
    case 57:
        return "Ошибка ограничения выделенной области ОЗУ. ";
    case 58:
        return "Ошибка данных системного параметра (обнаружена ошибка CRC системного "
               "параметра). ";
    case 59:
        return "Ошибка бита FCV поля управления. ";
    case 60:
        return "Переполнение буфера ошибок. ";
    case 61:
        return "Попытка повторной активизации активной процедуры на канале управления";
    case 62:
        return "Попытка обращения к несуществующему физическому каналу";
    case 70:
        return "Превышение допустимого числа логических номеров (индексов) каналов данной "
               "станции. ";
    case 71:
        return "Канал с указанным логическим номером (индексом) отсутствует в конфигурации "
               "данной станции (не определен). ";
    default:
        break;
    }
    // Codes below 240 that have no text fall through to a numbered message.
    if (code >= 240) {
        return {}; // reserved for the controllers' own use; they carry no error
    }
    return "Ошибка №" + IntToStr(code) + ". ";
}

std::string TestStateDev(std::uint8_t state) {
    static const std::pair<std::uint8_t, const char*> kBits[] = {
        {0x01, "Обнаружена ошибка при исполнении хотя бы одной из процедур."},
        {0x02, "Хотя бы одна из пользовательских процедур активна (не завершена)."},
        {0x04, "Имеется системное событие."},
        {0x08, "Переполнение архива событий."},
        {0x10, "Имеется событие в буфере порта связи."},
        {0x40, "Отсутствие или нарушение системного параметра"},
        {0x80, "Авария батареи питания ОЗУ"},
    };
    std::string text;
    // Bits are tested in ascending order, so their texts appear in that order; bit 5 has no entry
    // and adds nothing.
    for (const auto& [mask, bitText] : kBits) {
        if (state & mask) {
            text += bitText;
            text += '\r';
        }
    }
    return text;
}

void TestAnswerFT3(std::uint8_t addr, std::uint8_t c, std::uint8_t error, std::uint8_t state,
                   std::uint8_t flag) {
    // Bits 1, 2 and 4 of the state only inform; bit 5 counts as an error but has no text, so on
    // its own it passes.
    constexpr std::uint8_t kErrorStateBits = 0xE9;
    // Error 0 gives no text, and codes 240..255 also give none, so on their own they pass.
    std::string text = error != 0 ? TestInputCod(error) : std::string();
    if (state & kErrorStateBits) {
        if (!text.empty()) {
            text += '\r';
        }
        // Only the error bits are passed on, so the informative bits never add text.
        text += TestStateDev(state & kErrorStateBits);
    }
    if (!text.empty()) {
        throw EDevState(text + "\rпри ответе от контроллера с адресом " + IntToStr(addr));
    }
    // Function 9 of the control field (IEC 60870-5-2): requested data not available.
    if (flag == 1 && (c & 0x0F) == 9) {
        throw EDevState(
            "Запрашиваемые данные не могут быть переданы при ответе от контроллера с адресом " +
            IntToStr(addr));
    }
}

// --- Decoders ------------------------------------------------------------------------------------

std::string DecodeIDDevFT3(std::uint32_t id) {
    std::string text;
    // Two letters come from the 5-bit fields at bits 11..15 and 6..10, then a number from bits
    // 2..5. Number 15 is replaced by a letter from bits 0..1 (times 8) plus bits 20..22. Bits
    // 16..19 give two digits and bit 23 picks E over C. Example: 0x7004C gives A, B, 3, 07, C.
    text += char('A' + ((id >> 11) & 0x1F));
    text += char('A' + ((id >> 6) & 0x1F));
    unsigned number = (id >> 2) & 0x0F;
    if (number != 15) {
        text += IntToStr(number);
    } else {
        text += char('A' + (id & 0x03) * 8 + ((id >> 20) & 0x07));
    }
    text += Format("%2.2d", {unsigned((id >> 16) & 0x0F)});
    text += (id & 0x800000) ? "E" : "C";
    return text;
}

TDateTime Time2aToDateTime(const CP56Time2a& t) {
    // Bytes 0..1 hold milliseconds within the minute, little-endian. Example: 0x88 0x13 is 5000,
    // which gives 5 s and 0 ms. The masks keep only each field's value bits.
    int ms = t[0] | t[1] << 8;
    return EncodeDateTime(2000 + (t[6] & 0x7F), t[5] & 0x0F, t[4] & 0x1F, t[3] & 0x1F, t[2] & 0x3F,
                          ms / 1000, ms % 1000);
}

TDateTime DecodeTime_2a(std::span<const std::uint8_t> buf, std::uint16_t pos, bool full) {
    const std::size_t size = full ? 7 : 5;
    Need(buf, std::size_t(pos) + size);
    CP56Time2a t{};
    // The short form fills t[2..6] and leaves the millisecond bytes zero.
    std::copy_n(buf.begin() + pos, size, t.begin() + (full ? 0 : 2));
    return Time2aToDateTime(t);
}

// --- Function 0x14 answer ------------------------------------------------------------------------

std::uint8_t GetCountDT_14(std::span<const std::uint8_t> buf) {
    Need(buf, 7);
    // Codes 1..5 map to fixed counts. Code 15 takes the count from byte 7, which is why Shift14
    // moves the later fields up. Codes 0 and 6..14 are refused.
    std::uint8_t code = buf[6] & 0x0F;
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 8;
    case 3:
        return 16;
    case 4:
        return 32;
    case 5:
        return 64;
    case 15:
        Need(buf, 8);
        return buf[7];
    default:
        throw EShareFT3Exception(Format("Код числа каналов %d не поддерживается", {code}));
    }
}

std::uint16_t GetAddrCH_14(std::span<const std::uint8_t> buf) {
    std::size_t at = 7 + Shift14(buf);
    Need(buf, at + 2);
    // Little-endian, at 7..8, or at 8..9 when byte 7 holds the count.
    return std::uint16_t(buf[at] | buf[at + 1] << 8);
}

std::uint8_t GetFormatDT_14(std::span<const std::uint8_t> buf) {
    // The low nibble of the format byte; bits 5 and 7 of the same byte are read by the next two
    // functions.
    return FormatByte14(buf) & 0x0F;
}

bool IsLastTrust_14(std::span<const std::uint8_t> buf) {
    return (FormatByte14(buf) & 0x20) != 0;
}

bool IsFldPresent_14(std::span<const std::uint8_t> buf) {
    return (FormatByte14(buf) & 0x80) != 0;
}

std::uint8_t GetPosDT_14(std::span<const std::uint8_t> buf) {
    // Only byte 6 is checked; whether any data bytes exist at the returned index is not.
    return std::uint8_t(10 + Shift14(buf));
}
